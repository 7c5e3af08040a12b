"""Discussing an inbox item: each engage route opens a conversation seeded with the item.

POST "captures/<id>/engage", "action_cards/<id>/engage" and "proactive/engage" ({"item_id"})
start an agent turn in a new conversation about the note, card or observation and answer
{"ok": true, "thread_id", "title", "created_at"}. Failures: 400 "invalid_id" for the app's
"_invalid_id_"; 404 "not_found" for an unknown, deleted or handled-away item; 409
"already_handled" for a card or observation that was already acted on; 400
"deliverable_use_approve" for a download offer (it is saved or studied through Approve); 500
"agent_start_failed" when no turn can be started (an item without text).

Test hosts make the next engage requests answer a chosen status and error with POST
"test/engage/refuse" {"status", "error", "count"} (for example 409 "busy").
"""

from __future__ import annotations

import json
import threading
import time

from .chat import SIDEBAR_THREAD, channel
from .conversations import iso_time
from ..lazy_module import uuid

INVALID_ID = "_invalid_id_"
TITLE_LIMIT = 80
DELIVERABLE_ACTIONS = {"vault_save_deliverable", "knowledge_digest_deliverable"}
DELIVERABLE_MESSAGE = "Use Save or Study for this download offer."


def register(app):
    refusals = []
    refusals_lock = threading.Lock()

    def failure(status: int, error: str, message: str = ""):
        body = {"ok": False, "error": error}
        if message:
            body["message"] = message
        return status, body

    def scripted_refusal():
        with refusals_lock:
            if not refusals:
                return None
            status, error = refusals[0]["status"], refusals[0]["error"]
            refusals[0]["count"] -= 1
            if refusals[0]["count"] <= 0:
                refusals.pop(0)
        return failure(status, error)

    def short_title(text: str, fallback: str) -> str:
        line = " ".join(text.split())
        if len(line) > TITLE_LIMIT:
            line = line[:TITLE_LIMIT - 1].rstrip() + "\u2026"
        return line or fallback

    def open_conversation(title: str, context: str):
        """Starts the turn in a new conversation; the reply body, or None when no turn can start."""
        start = app.state.get("chat_start_turn")
        if start is None or not context.strip():
            return None
        thread_id = str(uuid.uuid4())
        now = time.time()
        with app.db.transaction() as conn:
            conn.execute("INSERT INTO chat_conversations (id, title, created_at, updated_at) VALUES (?, ?, ?, ?)",
                         (thread_id, title, now, now))
        start(thread_id, "Let's talk about this item from my inbox:\n\n" + context.strip())
        app.bus.publish(channel(SIDEBAR_THREAD), {"type": "conversations_changed", "thread_id": SIDEBAR_THREAD})
        return {"ok": True, "thread_id": thread_id, "title": title, "created_at": iso_time(now)}

    def table_exists(name: str) -> bool:
        return app.db.query_one("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?", (name,)) is not None

    @app.post("captures/<id>/engage")
    def engage_capture(req):
        refused = scripted_refusal()
        if refused:
            return refused
        capture_id = req.params["id"]
        if capture_id == INVALID_ID:
            return failure(400, "invalid_id")
        row = None
        if table_exists("vault_captures"):
            row = app.db.query_one("SELECT * FROM vault_captures WHERE id = ? AND deleted_at IS NULL", (capture_id,))
        if row is None:
            return failure(404, "not_found")
        title = short_title(row["title"] or row["text"], "Inbox note")
        opened = open_conversation(title, row["text"] or row["title"])
        if opened is None:
            return failure(500, "agent_start_failed", "The agent could not be started.")
        return opened

    @app.post("action_cards/<id>/engage")
    def engage_card(req):
        refused = scripted_refusal()
        if refused:
            return refused
        card_id = req.params["id"]
        if card_id == INVALID_ID:
            return failure(400, "invalid_id")
        row = None
        if table_exists("action_cards"):
            row = app.db.query_one("SELECT * FROM action_cards WHERE id = ?", (card_id,))
        if row is None:
            return failure(404, "not_found")
        if row["state"] != "suggested":
            return failure(409, "already_handled")
        title = short_title(row["title"], "Suggested action")
        opened = open_conversation(title, "\n\n".join(t for t in (row["title"], row["body"]) if t.strip()))
        if opened is None:
            return failure(500, "agent_start_failed", "The agent could not be started.")
        app.db.execute("UPDATE action_cards SET state = 'accepted' WHERE id = ?", (card_id,))
        return opened

    @app.post("proactive/engage")
    def engage_observation(req):
        refused = scripted_refusal()
        if refused:
            return refused
        item_id = req.json_object().get("item_id")
        if not isinstance(item_id, str) or not item_id or item_id == INVALID_ID:
            return failure(400, "invalid_id")
        row = None
        if table_exists("proactive_entries"):
            row = app.db.query_one("SELECT * FROM proactive_entries WHERE id = ?", (item_id,))
        if row is None:
            return failure(404, "not_found")
        if row["handled"] is not None:
            return failure(409, "already_handled")
        observation = json.loads(row["observation"]) if row["observation"] else {}
        action = observation.get("action") if isinstance(observation.get("action"), dict) else {}
        if action.get("type") in DELIVERABLE_ACTIONS:
            return failure(400, "deliverable_use_approve", DELIVERABLE_MESSAGE)
        work = observation.get("proposed_work") if isinstance(observation.get("proposed_work"), str) else ""
        title = short_title(row["content"], "Observation")
        opened = open_conversation(title, "\n\n".join(t for t in (row["content"], work) if t.strip()))
        if opened is None:
            return failure(500, "agent_start_failed", "The agent could not be started.")
        app.db.execute("UPDATE proactive_entries SET handled = 'engaged' WHERE id = ?", (item_id,))
        return opened

    if not app.config.test_host:
        return

    @app.post("test/engage/refuse")
    def refuse(req):
        body = req.json_object()
        status = body.get("status")
        error = body.get("error") if isinstance(body.get("error"), str) else ""
        count = body.get("count") if isinstance(body.get("count"), int) and body.get("count") > 0 else 1
        if not isinstance(status, int) or not 400 <= status <= 599:
            return failure(400, "invalid_status")
        with refusals_lock:
            refusals.append({"status": status, "error": error, "count": count})
        return {"ok": True}
