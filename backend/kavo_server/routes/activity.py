"""Agent activity: what the agent and the stand-in's own machinery are doing.

Every event published on the bus channel "activity" (by this module, by other modules through
app.state["activity_record"], or by the test host's "test/publish/activity") is stamped with
"seq" and "ts_ms" when it has none, stored in SQLite and streamed.

GET "activity/status" answers {"active": [...], "recent": [...], "backend_id": ...}: the latest
event of every job that has not ended (stale started/progress/info events left out) and the
last 300 events, oldest first. GET "activity/stream" streams new events.

Chat turns and their tools become events of source "agent" (one run id per turn; a failed tool call
is a "failed" event of the run, and the run's last event tells whether the reply finished, failed,
was stopped or was cut off by the backend stopping, when Kavo stopped it or otherwise), shell commands events of source "shell" and
approval requests events of source "approvals". A failed tool call other than a command (which has
its shell entry) is also an "error" entry of its own (run id "tool_<call id>"), naming the tool and
the reason, so it stays listed after the reply ends.
"""

from __future__ import annotations

import json
import threading
import time

from .. import approvals as approval_center
from ..lazy_module import secrets

TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Dict, Optional

CHANNEL = "activity"
TERMINAL_STATES = {"completed", "error", "cancelled", "stopped"}
STALE_PRONE_STATES = {"started", "progress", "info"}
STALE_SECONDS = 30
RECENT_LIMIT = 300
KEEP_ROWS = 2000
# The sources whose work lives only as long as this process: a chat turn, its commands and questions.
TURN_SOURCES = ("agent", "shell", "approvals")
ENDED_BY_RESTART_TEXT = "Stopped when the backend restarted"
# What each turn source's entry says when a restart ends it: a reply and its question end at once.
ENDED_BY_RESTART_TEXTS = {
    "agent": "Reply stopped when the backend restarted",
    "shell": "Command stopped when the backend restarted",
    "approvals": "Question closed when the backend restarted",
}
REPLY_STOPPED_TEXT = "Reply stopped"
REPLY_INTERRUPTED_TEXT = "Reply interrupted: the backend stopped"
REPLY_INTERRUPTED_BY_APP_TEXT = "Reply interrupted: Kavo stopped the backend"
FAILURE_REASON_LIMIT = 200


def _text(event: dict, key: str) -> str:
    value = event.get(key)
    return value.strip() if isinstance(value, str) else ""


def group_key(event: dict) -> str:
    """The app's grouping of events: one entry per job (the run for "agent"), else per thread."""
    source = event.get("source")
    source = source.strip() if isinstance(source, str) else "unknown"
    job = _text(event, "job_id")
    run = _text(event, "run_id")
    job_key = run if source.lower() == "agent" and run else job
    if job_key:
        return source + ":" + job_key
    thread = _text(event, "thread_id")
    if thread:
        return source + ":thread:" + thread
    return source + ":global"


def tool_label(name: str) -> str:
    """A tool's name as a person reads it: "commit_results_deliverable" is "Commit results deliverable"."""
    words = name.replace("_", " ").strip()
    return words[:1].upper() + words[1:].lower() if words else "Tool"


def failure_reason(summary: str) -> str:
    """The first line of a failed tool's result, without the "Error: " the model reads; a JSON
    reply gives its "error"."""
    text = summary.strip()
    try:
        reply = json.loads(text) if text.startswith("{") else None
    except ValueError:
        reply = None
    if isinstance(reply, dict) and isinstance(reply.get("error"), str):
        text = reply["error"].strip()
    text = text.splitlines()[0].strip() if text else ""
    if text.startswith("Error: "):
        text = text[len("Error: "):].strip()
    if len(text) > FAILURE_REASON_LIMIT:
        text = text[:FAILURE_REASON_LIMIT].rstrip() + "…"
    return text or "no reason given"


def _number(value) -> bool:
    return isinstance(value, (int, float)) and not isinstance(value, bool)


def register(app):
    app.migrate("activity", [
        "CREATE TABLE IF NOT EXISTS activity_events ("
        " seq INTEGER PRIMARY KEY AUTOINCREMENT, event TEXT NOT NULL, group_key TEXT NOT NULL,"
        " state TEXT NOT NULL, ts_ms INTEGER NOT NULL)",
        "CREATE INDEX IF NOT EXISTS activity_events_group ON activity_events (group_key, seq)",
        "CREATE TABLE IF NOT EXISTS backend_identity (singleton INTEGER PRIMARY KEY CHECK (singleton = 1), id TEXT NOT NULL)",
    ])
    identity = app.db.query_one("SELECT id FROM backend_identity WHERE singleton = 1")
    if identity is None:
        # Only a new home makes one: a later start reads it back without asking for randomness.
        app.db.execute("INSERT OR IGNORE INTO backend_identity (singleton, id) VALUES (1, ?)",
                       ("kb_" + secrets.token_hex(12),))
        identity = app.db.query_one("SELECT id FROM backend_identity WHERE singleton = 1")
    backend_id = identity["id"]
    app.state["backend_id"] = backend_id
    lock = threading.Lock()

    def stamp(event):
        """Stores one event on its way to the stream, adding "seq" and "ts_ms" when missing."""
        if not isinstance(event, dict):
            return event
        event = dict(event)
        if not _number(event.get("ts_ms")):
            event["ts_ms"] = int(time.time() * 1000)
        state = event.get("state")
        state = state.strip().lower() if isinstance(state, str) else "info"
        ts_ms = int(event["ts_ms"]) if abs(event["ts_ms"]) < 9e18 else int(time.time() * 1000)
        with lock, app.db.transaction() as db:
            cur = db.execute("INSERT INTO activity_events (event, group_key, state, ts_ms) VALUES ('{}', ?, ?, ?)",
                             (group_key(event), state, ts_ms))
            seq = cur.lastrowid
            if not (isinstance(event.get("seq"), int) and not isinstance(event.get("seq"), bool)):
                event["seq"] = seq
            db.execute("UPDATE activity_events SET event = ? WHERE seq = ?", (json.dumps(event), seq))
            db.execute("DELETE FROM activity_events WHERE seq <= ?", (seq - KEEP_ROWS,))
        return event

    app.bus.add_publish_hook(CHANNEL, stamp)

    def record(source: str, state: str, summary: str, **fields) -> None:
        event = {"source": source, "state": state, "summary": summary}
        event.update({k: v for k, v in fields.items() if v not in (None, "")})
        app.bus.publish(CHANNEL, event)

    app.state["activity_record"] = record

    def close_work_of_an_earlier_process() -> None:
        """Turns, commands and questions die with the process that ran them: a restarted backend
        ends their open entries, so they do not read as running for good."""
        rows = app.db.query(
            "SELECT a.event, a.state FROM activity_events a"
            " WHERE a.seq = (SELECT MAX(b.seq) FROM activity_events b WHERE b.group_key = a.group_key)"
            " ORDER BY a.seq")
        for row in rows:
            if row["state"] in TERMINAL_STATES:
                continue
            try:
                event = json.loads(row["event"])
            except ValueError:
                continue
            if not isinstance(event, dict) or event.get("source") not in TURN_SOURCES:
                continue
            record(event["source"], "stopped", ENDED_BY_RESTART_TEXTS.get(event["source"], ENDED_BY_RESTART_TEXT),
                   **{key: event.get(key) for key in ("job_id", "run_id", "thread_id")})

    close_work_of_an_earlier_process()

    @app.get("activity/status")
    def status(req):
        now_ms = time.time() * 1000
        active = []
        rows = app.db.query(
            "SELECT a.event, a.state, a.ts_ms FROM activity_events a"
            " WHERE a.seq = (SELECT MAX(b.seq) FROM activity_events b WHERE b.group_key = a.group_key)"
            " ORDER BY a.seq")
        for row in rows:
            if row["state"] in TERMINAL_STATES:
                continue
            if row["state"] in STALE_PRONE_STATES and now_ms - row["ts_ms"] > STALE_SECONDS * 1000:
                continue
            active.append(json.loads(row["event"]))
        recent_rows = app.db.query("SELECT event FROM activity_events ORDER BY seq DESC LIMIT ?", (RECENT_LIMIT,))
        recent = [json.loads(r["event"]) for r in reversed(recent_rows)]
        return {"active": active, "recent": recent, "backend_id": backend_id}

    @app.get("activity/stream")
    def stream(req):
        return app.bus.stream(CHANNEL)

    # -- the stand-in's own work -------------------------------------------------------------

    runs_lock = threading.Lock()
    runs: Dict[str, dict] = {}  # thread id -> {"run": run id}
    shell_calls: Dict[str, tuple] = {}  # tool call id -> (thread id, the command shown)

    def on_chat_event(channel: str, event) -> None:
        if not channel.startswith("chat:") or not isinstance(event, dict):
            return
        thread_id = channel[len("chat:"):]
        if thread_id.startswith("__"):
            return  # the sidebar's channel
        kind = event.get("type")
        if kind == "send_button" and event.get("state") == "stop":
            run_id = "run_" + secrets.token_hex(8)
            with runs_lock:
                runs[thread_id] = {"run": run_id}
            record("agent", "started", "Working on a reply", thread_id=thread_id, run_id=run_id, tags=["chat"])
            return
        with runs_lock:
            current = runs.get(thread_id)
        run_id = current["run"] if current else None
        if kind == "tool_start":
            name = event.get("tool_name") if isinstance(event.get("tool_name"), str) else "tool"
            call_id = event.get("tool_call_id") if isinstance(event.get("tool_call_id"), str) else ""
            record("agent", "progress", "Tool: " + name, thread_id=thread_id, run_id=run_id,
                   meta={"tool": name, "tool_call_id": call_id})
            if name == "shell" and call_id:
                # The command starts once it is approved ("tool_progress" "running").
                detail = event.get("display_detail") if isinstance(event.get("display_detail"), str) else ""
                with runs_lock:
                    shell_calls[call_id] = (thread_id, detail)
        elif kind == "tool_progress" and event.get("phase") == "running":
            call_id = event.get("tool_call_id") if isinstance(event.get("tool_call_id"), str) else ""
            with runs_lock:
                shell_call = shell_calls.get(call_id) if call_id else None
            if shell_call is not None:
                detail = shell_call[1]
                record("shell", "started", ("Running command: " + detail) if detail else "Running command",
                       thread_id=shell_call[0], job_id=call_id, run_id=run_id)
        elif kind == "tool_result":
            name = event.get("tool_name") if isinstance(event.get("tool_name"), str) else "tool"
            call_id = event.get("tool_call_id") if isinstance(event.get("tool_call_id"), str) else ""
            ok = event.get("success", True) is not False
            # A declined call is the user's choice, not a failure.
            declined = event.get("declined") is True
            outcome = "declined" if declined else "completed" if ok else "failed"
            # A failed call counts among the recent failures; the state does not end the run.
            record("agent", "failed" if outcome == "failed" else "progress", "Tool: %s: %s" % (name, outcome),
                   thread_id=thread_id, run_id=run_id, meta={"tool": name, "tool_call_id": call_id})
            with runs_lock:
                shell_call = shell_calls.pop(call_id, None) if call_id else None
            if outcome == "failed" and shell_call is None:
                # The run's entry ends as the reply does; the failure keeps an entry of its own,
                # as a failed command has.
                summary = event.get("summary") if isinstance(event.get("summary"), str) else ""
                record("agent", "error", "%s failed: %s" % (tool_label(name), failure_reason(summary)),
                       thread_id=thread_id, run_id="tool_" + (call_id or secrets.token_hex(8)),
                       meta={"tool": name, "tool_call_id": call_id})
            if shell_call is not None:
                shell_thread, detail = shell_call
                summary = event.get("summary") if isinstance(event.get("summary"), str) else ""
                summary = summary.strip().splitlines()[0] if summary.strip() else ""  # the head, not the output
                if declined:
                    record("shell", "cancelled", ("Declined: " + detail) if detail else "Declined",
                           thread_id=shell_thread, job_id=call_id, run_id=run_id)
                else:
                    record("shell", "completed" if ok else "error",
                           summary or ("Command finished" if ok else "Command failed"),
                           thread_id=shell_thread, job_id=call_id, run_id=run_id)

    app.bus.add_observer(on_chat_event)

    def on_turn_end(thread_id: str, outcome: str, error: Optional[str]) -> None:
        with runs_lock:
            finished = runs.pop(thread_id, None)
        if finished is None:
            return
        run_id = finished["run"]
        if outcome == "failed":
            record("agent", "error", "Reply failed: " + (error or "The reply failed."), thread_id=thread_id, run_id=run_id)
        elif outcome == "stopped":
            record("agent", "stopped", REPLY_STOPPED_TEXT, thread_id=thread_id, run_id=run_id)
        elif outcome == "interrupted":
            record("agent", "stopped", REPLY_INTERRUPTED_TEXT, thread_id=thread_id, run_id=run_id)
        elif outcome == "interrupted_by_app":
            record("agent", "stopped", REPLY_INTERRUPTED_BY_APP_TEXT, thread_id=thread_id, run_id=run_id)
        else:
            record("agent", "completed", "Reply finished", thread_id=thread_id, run_id=run_id)

    app.state.setdefault("chat_turn_end_listeners", []).append(on_turn_end)

    def on_approval(request, phase: str) -> None:
        label = request.kind or request.type
        if phase == "raised":
            record("approvals", "started", "Waiting for approval: " + label, job_id=request.id,
                   thread_id=request.thread_id or "", meta={"kind": label})
            return
        if request.state == "answered":
            record("approvals", "completed", "Approval answered: " + label, job_id=request.id,
                   thread_id=request.thread_id or "", meta={"kind": label, "choice": request.choice or ""})
        else:
            record("approvals", "cancelled", "Approval %s: %s" % (request.state.replace("_", " "), label),
                   job_id=request.id, thread_id=request.thread_id or "", meta={"kind": label})

    approval_center.install(app).listeners.append(on_approval)
