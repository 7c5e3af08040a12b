"""Hands-free voice sessions.

The app recognises speech itself and sends text; no audio reaches the stand-in.

POST voice_session/start {"thread_id", "sample_rate", "channels", "codec"} stores a session and answers
{"session_id", "resume_token", "tts": the speech preferences, "service"}. POST voice_session/stop and
voice_session/interrupt take {"session_id"} (404 when unknown); stop ends the session, both stop the
conversation's running reply.

The WebSocket voice_session/stream (token in "X-Auth-Token" or "auth_token") carries one JSON object per
text frame. "start" {"thread_id", "resume_session_id", "resume_token"} attaches to a stored session and
answers "session_state" "started"; "text_chunk" {"text"} answers "stt_partial"; "end_utterance"
{"text"} answers "stt_final" and starts a chat turn of the session's conversation with that text (its
reply streams on chat/stream like a typed message's); "cancel" stops that reply. An unknown, ended or
expired session answers "error" "session_expired"; a start for another conversation "thread_mismatch".

Test hosts: POST test/voice_session/expire {"session_id"} ends a session as if it had timed out and
POST test/voice_session/drop {"session_id"} closes its stream with code 1011.
"""

from __future__ import annotations

import json
import threading
import time

from ..server import HttpError
from .chat import valid_thread_id
from ..lazy_module import hmac, secrets

TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Dict, Optional

SESSION_SECONDS = 30 * 60
FORCED_FINALIZE_DEFAULT_MS = 500
MAX_UTTERANCE = 20000
SPEECH_KEYS = ("tts_engine", "tts_voice_identifier", "speak_agent_replies", "voice_duplex_barge_in_enabled",
               "voice_prefer_on_device", "voice_duplex_forced_finalize_ms", "tts_prewarm_error")


def speech_prefs(prefs: dict) -> dict:
    """The "tts" object of a start reply: the speech keys that are set, with defaults."""
    out = {"tts_engine": "apple", "voice_duplex_barge_in_enabled": True, "voice_prefer_on_device": False,
           "voice_duplex_forced_finalize_ms": FORCED_FINALIZE_DEFAULT_MS}
    for key in SPEECH_KEYS:
        if key in prefs and prefs[key] is not None:
            out[key] = prefs[key]
    # Chatterbox has no runtime here, every other engine answers at once.
    out["tts_ready"] = out.get("tts_engine") != "chatterbox"
    return out


def register(app):
    app.migrate("voice_session", [
        "CREATE TABLE IF NOT EXISTS voice_sessions ("
        " session_id TEXT PRIMARY KEY, thread_id TEXT NOT NULL, resume_token TEXT NOT NULL,"
        " state TEXT NOT NULL, utterances INTEGER NOT NULL DEFAULT 0, last_text TEXT NOT NULL DEFAULT '',"
        " created_at REAL NOT NULL, expires_at REAL NOT NULL)",
    ])
    lock = threading.Lock()
    sockets: Dict[str, object] = {}

    def session_row(session_id) -> Optional[dict]:
        if not isinstance(session_id, str) or not session_id:
            return None
        row = app.db.query_one("SELECT * FROM voice_sessions WHERE session_id = ?", (session_id,))
        return dict(row) if row is not None else None

    def live(row: Optional[dict]) -> bool:
        return row is not None and row["state"] == "active" and row["expires_at"] > time.time()

    def stop_reply(thread_id: str) -> None:
        stop = app.state.get("chat_stop_turn")
        if stop is not None:
            stop(thread_id, False)

    def session_from_body(req) -> dict:
        body = req.json_object()
        row = session_row(body.get("session_id"))
        if row is None:
            raise HttpError(404, "unknown voice session")
        return row

    @app.post("voice_session/start")
    def start(req):
        body = req.json_object()
        thread_id = body.get("thread_id")
        thread_id = thread_id.strip() if isinstance(thread_id, str) else thread_id
        if not valid_thread_id(thread_id):
            raise HttpError(400, "invalid thread id")
        session_id = "vs_" + secrets.token_hex(12)
        resume_token = secrets.token_urlsafe(24)
        now = time.time()
        app.db.execute(
            "INSERT INTO voice_sessions (session_id, thread_id, resume_token, state, created_at, expires_at)"
            " VALUES (?, ?, ?, 'active', ?, ?)", (session_id, thread_id, resume_token, now, now + SESSION_SECONDS))
        return {"session_id": session_id, "resume_token": resume_token, "tts": speech_prefs(app.prefs.public()),
                "service": {"available": True, "warmed": True, "detail": ""}}

    @app.post("voice_session/stop")
    def stop(req):
        row = session_from_body(req)
        app.db.execute("UPDATE voice_sessions SET state = 'ended' WHERE session_id = ?", (row["session_id"],))
        stop_reply(row["thread_id"])
        return {"ok": True}

    @app.post("voice_session/interrupt")
    def interrupt(req):
        row = session_from_body(req)
        stop_reply(row["thread_id"])
        return {"ok": True}

    @app.get("voice_session/sessions/<id>")
    def describe(req):
        row = session_row(req.params["id"])
        if row is None:
            raise HttpError(404, "unknown voice session")
        return {"session_id": row["session_id"], "thread_id": row["thread_id"], "state": row["state"],
                "utterances": row["utterances"], "last_text": row["last_text"]}

    @app.websocket("voice_session/stream")
    def stream(req):
        def session(ws):
            bound: Dict[str, str] = {}

            def send(obj: dict) -> None:
                ws.send_json(obj)

            def error(code: str, message: str) -> None:
                send({"type": "error", "code": code, "message": message})

            def current() -> Optional[dict]:
                row = session_row(bound.get("session_id"))
                return row if live(row) else None

            try:
                for message in ws:
                    if isinstance(message, bytes):
                        message = message.decode("utf-8", "replace")
                    try:
                        payload = json.loads(message)
                    except (ValueError, RecursionError):
                        continue
                    if not isinstance(payload, dict) or not isinstance(payload.get("type"), str):
                        continue
                    kind = payload["type"]
                    if kind == "start":
                        row = session_row(payload.get("resume_session_id"))
                        token = payload.get("resume_token")
                        if not live(row) or not isinstance(token, str) or not hmac.compare_digest(
                                token.encode(), row["resume_token"].encode()):
                            error("session_expired", "The voice session has ended. Start hands-free voice again.")
                            continue
                        if payload.get("thread_id") != row["thread_id"]:
                            error("thread_mismatch", "The voice session belongs to another conversation.")
                            continue
                        bound["session_id"] = row["session_id"]
                        with lock:
                            sockets[row["session_id"]] = ws
                        send({"type": "session_state", "state": "started", "session_id": row["session_id"]})
                        continue
                    row = current()
                    if row is None or payload.get("session_id") not in (None, row["session_id"]):
                        error("session_expired", "The voice session has ended. Start hands-free voice again.")
                        continue
                    text = payload.get("text")
                    text = text[:MAX_UTTERANCE] if isinstance(text, str) else ""
                    if kind == "text_chunk":
                        app.db.execute("UPDATE voice_sessions SET last_text = ? WHERE session_id = ?",
                                       (text, row["session_id"]))
                        send({"type": "stt_partial", "text": text, "session_id": row["session_id"]})
                    elif kind == "end_utterance":
                        final = text.strip() or row["last_text"].strip()
                        app.db.execute("UPDATE voice_sessions SET last_text = '', utterances = utterances + 1"
                                       " WHERE session_id = ?", (row["session_id"],))
                        send({"type": "stt_final", "text": final, "session_id": row["session_id"]})
                        start_turn = app.state.get("chat_start_turn")
                        if final and start_turn is not None:
                            start_turn(row["thread_id"], final)
                    elif kind == "cancel":
                        stop_reply(row["thread_id"])
            finally:
                with lock:
                    if sockets.get(bound.get("session_id", "")) is ws:
                        sockets.pop(bound["session_id"], None)

        return req.websocket(session)

    if app.config.test_host:
        @app.post("test/voice_session/expire")
        def expire(req):
            row = session_from_body(req)
            app.db.execute("UPDATE voice_sessions SET expires_at = 0 WHERE session_id = ?", (row["session_id"],))
            return {"ok": True}

        @app.post("test/voice_session/drop")
        def drop(req):
            row = session_from_body(req)
            with lock:
                ws = sockets.pop(row["session_id"], None)
            if ws is None:
                return {"dropped": False}
            ws.close(1011, "voice service restarted")
            return {"dropped": True}
