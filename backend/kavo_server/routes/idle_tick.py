"""The idle tick: while the user leaves the app alone, the agent may carry on by itself.

GET  idle_tick/status -> {"enabled", "idle_minutes", "agent_plane_enabled"}; "enabled" follows
     the preference "idle_in_chat_tick_enabled" (off unless set true)
POST idle_tick {"thread_id"} -> {"ok": true} and one follow-up agent turn in that conversation;
     {"ok": false} when idle ticks are off or the conversation is busy or empty
"""

from __future__ import annotations

from ..server import HttpError
from .chat import valid_thread_id

DEFAULT_IDLE_MINUTES = 5


def register(app):
    def status() -> dict:
        prefs = app.prefs.load()
        minutes = prefs.get("idle_in_chat_tick_minutes", DEFAULT_IDLE_MINUTES)
        if isinstance(minutes, bool) or not isinstance(minutes, (int, float)) or minutes < 0:
            minutes = DEFAULT_IDLE_MINUTES
        return {"enabled": prefs.get("idle_in_chat_tick_enabled") is True, "idle_minutes": minutes,
                "agent_plane_enabled": True}

    @app.get("idle_tick/status")
    def idle_status(req):
        return status()

    @app.post("idle_tick")
    def idle_tick(req):
        body = req.json_object(allow_empty=True)
        tid = body.get("thread_id")
        if not valid_thread_id(tid) or tid == "_invalid_id_":
            raise HttpError(400, "invalid thread id")
        if not status()["enabled"]:
            return {"ok": False}
        is_running = app.state.get("chat_turn_running")
        follow_up = app.state.get("chat_follow_up_turn")
        if follow_up is None or (is_running is not None and is_running(tid)):
            return {"ok": False}
        if app.db.query_one("SELECT 1 FROM chat_messages WHERE thread_id = ? LIMIT 1", (tid,)) is None:
            return {"ok": False}
        follow_up(tid)
        return {"ok": True}
