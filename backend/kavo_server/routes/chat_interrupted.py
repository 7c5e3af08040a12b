"""Replies cut off: a stored "interrupted" reply is dismissed, and the part of a reply that only the
app still holds (the backend died under it, or its turn failed) is handed over and stored.

The turns themselves are the chat's (`chat.py`), which shares its thread lookup and whether a
conversation's turn runs through `app.state`.
"""

from __future__ import annotations

import json
import time

from ..chat_agent import display_time, escape_markers
from ..server import HttpError
from .chat import DISMISSED_INTERRUPTED_KIND, INTERRUPTED_KIND, valid_thread_id

# Bounds of a cut-off reply the app hands over (its text is capped at 2 MB when it streams).
MAX_KEPT_PARTS = 200
MAX_KEPT_TEXT_LENGTH = 3 * 1024 * 1024
MAX_KEPT_FIELD_LENGTH = 10_000


def register(app):
    @app.post("chat/dismiss_interrupted")
    def dismiss_interrupted(req):
        # The dismissal outlives the window: the stored reply stops asking to be tried again.
        body = req.json_object()
        tid = app.state["chat_thread_from"](body.get("thread_id"))
        cur = app.db.execute("UPDATE chat_messages SET kind = ? WHERE thread_id = ? AND kind = ?",
                             (DISMISSED_INTERRUPTED_KIND, tid, INTERRUPTED_KIND))
        return {"ok": True, "dismissed": cur.rowcount}

    def kept_part(item) -> dict:
        """One bubble of a reply the app hands over, checked: {"role", "content", "timestamp"}
        rows as the turn stores them, with the tool's fields for a "tool" one."""
        if not isinstance(item, dict) or item.get("role") not in ("assistant", "tool"):
            raise HttpError(400, "invalid reply")
        timestamp = item.get("timestamp")
        moment = None
        if not isinstance(timestamp, str) or not timestamp.strip() or len(timestamp) > 64:
            moment = time.time()
            timestamp = display_time(moment)
        if item["role"] == "assistant":
            content = item.get("content", "")
            if not isinstance(content, str) or len(content) > MAX_KEPT_TEXT_LENGTH:
                raise HttpError(400, "invalid reply")
            # What the app shows is outside text here: it never carries a live offer marker.
            return {"role": "assistant", "content": escape_markers(content), "timestamp": timestamp, "moment": moment}
        fields = {}
        for name in ("tool_name", "args_summary", "result_preview", "display_verb", "display_detail",
                     "display_icon", "tool_call_id"):
            value = item.get(name, "")
            limit = MAX_KEPT_TEXT_LENGTH if name == "result_preview" else MAX_KEPT_FIELD_LENGTH
            if not isinstance(value, str) or len(value) > limit:
                raise HttpError(400, "invalid reply")
            fields[name] = escape_markers(value)
        fields["tool_name"] = fields["tool_name"] or "tool"
        # A tool the reply was cut in never finished.
        fields["success"] = item.get("success") is True
        return {"role": "tool", "content": json.dumps(fields), "timestamp": timestamp, "moment": moment,
                "call_id": fields["tool_call_id"], "name": fields["tool_name"], "preview": fields["result_preview"]}

    @app.post("chat/keep_interrupted")
    def keep_interrupted(req):
        # A reply the backend died under lives on only in the app, which hands over what it showed
        # once the backend is back: what is not stored yet is, and the reply is marked cut off.
        body = req.json_object()
        tid = body.get("thread_id")
        if not valid_thread_id(tid):
            raise HttpError(400, "invalid thread id")
        question = body.get("question")
        items = body.get("reply")
        if not isinstance(question, str) or not isinstance(items, list) or len(items) > MAX_KEPT_PARTS:
            raise HttpError(400, "invalid reply")
        parts = [kept_part(item) for item in items]
        kind = DISMISSED_INTERRUPTED_KIND if body.get("dismissed") is True else INTERRUPTED_KIND
        with app.db.transaction() as conn:
            # A running turn keeps its own reply; the app asks again later.
            if app.state["chat_turn_running"](tid):
                return {"ok": False, "running": True}
            stored = conn.execute("SELECT role, content, kind FROM chat_messages WHERE thread_id = ? ORDER BY id",
                                  (tid,)).fetchall()
            users = [i for i, r in enumerate(stored) if r["role"] == "user"]
            # The reply answers the newest question, or the conversation has moved on without it.
            if not users or stored[users[-1]]["content"].strip() != escape_markers(question).strip():
                return {"ok": True, "stored": 0}
            after = stored[users[-1] + 1:]
            if any(r["role"] == "assistant" and r["kind"] in (INTERRUPTED_KIND, DISMISSED_INTERRUPTED_KIND)
                   for r in after):
                return {"ok": True, "stored": 0}
            texts = [r["content"].strip() for r in after if r["role"] == "assistant"]
            calls, plain_tools = set(), set()
            for r in after:
                if r["role"] != "tool":
                    continue
                try:
                    row = json.loads(r["content"])
                except ValueError:
                    continue
                if isinstance(row, dict):
                    if row.get("tool_call_id"):
                        calls.add(row.get("tool_call_id"))
                    else:
                        plain_tools.add((row.get("tool_name"), row.get("result_preview")))
            # What the backend kept of the reply itself (a text before a round of tools, finished
            # tools, the whole reply) is not stored twice.
            missing = []
            matched = False
            for part in parts:
                if part["role"] == "assistant":
                    text = part["content"].strip()
                    if not text:
                        continue
                    if any(t.startswith(text) for t in texts):
                        matched = True
                        continue
                elif part["call_id"] and part["call_id"] in calls:
                    matched = True
                    continue
                elif not part["call_id"] and (part["name"], part["preview"]) in plain_tools:
                    matched = True
                    continue
                missing.append(part)
            finished = bool(after) and after[-1]["role"] == "assistant" and after[-1]["kind"] is None
            if not missing and finished:
                return {"ok": True, "stored": 0}  # the reply was stored whole
            if finished and not matched:
                # Another reply answers the question now (it was tried again meanwhile): the cut-off
                # one is not brought back under it.
                return {"ok": True, "stored": 0}
            now = time.time()
            if missing and missing[-1]["role"] == "assistant":
                missing[-1]["kind"] = kind
            else:
                missing.append({"role": "assistant", "content": "", "timestamp": display_time(now), "moment": now,
                                "kind": kind})
            for part in missing:
                conn.execute(
                    "INSERT INTO chat_messages (thread_id, role, content, timestamp, kind, created_at, moment)"
                    " VALUES (?, ?, ?, ?, ?, ?, ?)",
                    (tid, part["role"], part["content"], part["timestamp"], part.get("kind"), now, part.get("moment")))
            conn.execute("UPDATE chat_conversations SET updated_at = ? WHERE id = ?", (now, tid))
        return {"ok": True, "stored": len(missing)}
