"""The task board's scripted events, worker behaviour, clock and attempts, for the app's integration
tests (test hosts only). The board itself is `kanban.py`, which shares its state and task rows
through `app.state["kanban"]`.
"""

from __future__ import annotations

import json

from ..server import HttpError
from ._kanban_fields import body_text, utc_stamp
from .kanban import CHANNEL, STATUSES, WORKER_MODES
from ..lazy_module import secrets


def register(app):
    kb = app.state["kanban"]
    load = kb.load
    released = kb.released
    require = kb.require
    state = kb.state
    update = kb.update

    @app.post("test/kanban/event")
    def scripted_event(req):
        event = req.json_object()
        event.setdefault("type", "kanban_event")
        # A move the event announces is stored first, so a client that reads the task back after
        # the event sees what the event said, as it would after a real move.
        task_id, status = event.get("task_id"), event.get("to_status")
        if isinstance(task_id, str) and status in STATUSES and load(task_id) is not None:
            update(task_id, status=status)
        app.bus.publish(CHANNEL, event)
        return {"ok": True}

    @app.post("test/kanban/worker_mode")
    def worker_mode(req):
        mode = body_text(req.json_object(), "mode", limit=20)
        if mode not in WORKER_MODES:
            raise HttpError(400, "unknown mode")
        state["worker_mode"] = mode
        if mode == "hold":
            released.clear()
        else:
            released.set()
        return {"ok": True, "mode": mode}

    @app.post("test/kanban/run")
    def scripted_run(req):
        """Records a finished attempt with the given fields, for the drawer's run list."""
        body = req.json_object()
        task = require(body_text(body, "task_id", limit=100))
        attempt = body.get("attempt", 1)
        if not isinstance(attempt, int) or isinstance(attempt, bool):
            raise HttpError(400, "attempt must be an integer")
        progress_log = body.get("progress_log", [])
        if not isinstance(progress_log, list) or not all(isinstance(entry, dict) for entry in progress_log):
            raise HttpError(400, "progress_log must be a list of objects")
        metadata = json.dumps({"progress_log": progress_log} if progress_log else {})
        run_id = "run_" + secrets.token_hex(6)
        app.db.execute("INSERT INTO kanban_runs VALUES (?, ?, ?, ?, ?, ?, '', ?, ?, ?, ?, ?, ?, 0, ?, ?)",
                       (run_id, task["id"], attempt, body_text(body, "outcome", limit=40), task["assignee"],
                        task["assignee_display"], body_text(body, "summary"), metadata, body_text(body, "error"),
                        body_text(body, "typed_reason", limit=100), body_text(body, "next_action"),
                        body_text(body, "tail_excerpt"), utc_stamp(), utc_stamp()))
        return 201, {"id": run_id}

    @app.post("test/kanban/clock")
    def dispatcher_clock(req):
        """Fixes the dispatcher's time (seconds since the epoch), or gives it the real clock back with null."""
        fixed = req.json_object().get("now")
        if fixed is not None and (isinstance(fixed, bool) or not isinstance(fixed, (int, float))):
            raise HttpError(400, "now must be a number or null")
        state["now"] = fixed
        state["nudged"].set()
        return {"ok": True}

    @app.get("test/kanban/ticks")
    def dispatcher_ticks(req):
        """How many passes the dispatcher has made, so a test can tell that it looked again."""
        return {"ticks": state["ticks"]}

    @app.post("test/kanban/release")
    def release(req):
        released.set()
        return {"ok": True}
