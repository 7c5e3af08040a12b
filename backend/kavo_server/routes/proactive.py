"""The proactive inbox: offers and notices the agent raises on its own.

GET "proactive/pending" lists entries not yet notified ("include_notified=true": every entry not
yet handled), with the backend's stable "backend_id". POST "proactive/mark_notified" and
"proactive/mark_processed" take {"ids": [...]}. POST "proactive/dismiss" and "proactive/approve"
take {"item_id"} (approve also "thread_id"). Approving an observation carries out its tier:
"in_thread" starts a chat turn, a "direct_action" of type "vault_save" stores a capture; work
that needs a service this stand-in lacks (the task board, captions, posting) answers the failure
the app expects, never a success.

Test hosts add entries with POST "test/proactive/entries".
"""

from __future__ import annotations

import json
import time

from ..server import HttpError
from ._rfc3339 import rfc3339
from .chat import valid_thread_id
from .trust import record_decision, short_detail
from ..lazy_module import secrets, uuid

INVALID_ID = "_invalid_id_"
MAX_IDS = 1000


def register(app):
    app.migrate("proactive", [
        "CREATE TABLE IF NOT EXISTS proactive_entries ("
        " position INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT NOT NULL UNIQUE, content TEXT NOT NULL,"
        " kind TEXT NOT NULL, source TEXT NOT NULL, observation TEXT, approval TEXT NOT NULL DEFAULT '{}',"
        " notified INTEGER NOT NULL DEFAULT 0, handled TEXT, created_at REAL NOT NULL)",
    ])

    def entry_json(row) -> dict:
        entry = {"id": row["id"], "content": row["content"], "kind": row["kind"], "source": row["source"],
                 "ts": rfc3339(row["created_at"]), "approval": json.loads(row["approval"])}
        if row["observation"] is not None:
            entry["observation"] = json.loads(row["observation"])
        return entry

    def find(item_id: str):
        return app.db.query_one("SELECT * FROM proactive_entries WHERE id = ?", (item_id,))

    def read_ids(req) -> list:
        ids = req.json_object().get("ids")
        if not isinstance(ids, list) or len(ids) > MAX_IDS or not all(isinstance(i, str) for i in ids):
            raise HttpError(400, "ids must be a list of strings")
        return ids

    def read_item_id(body: dict) -> str:
        item_id = body.get("item_id")
        if not isinstance(item_id, str) or not item_id or item_id == INVALID_ID:
            raise HttpError(400, "invalid id")
        return item_id

    def set_approval(item_id: str, handled, **changes) -> None:
        with app.db.transaction() as db:
            row = db.execute("SELECT approval FROM proactive_entries WHERE id = ?", (item_id,)).fetchone()
            approval = json.loads(row["approval"]) if row else {}
            approval.update(changes)
            db.execute("UPDATE proactive_entries SET approval = ?, handled = COALESCE(?, handled) WHERE id = ?",
                       (json.dumps(approval), handled, item_id))

    @app.get("proactive/pending")
    def pending(req):
        everything = req.query.get("include_notified") == "true"
        sql = "SELECT * FROM proactive_entries WHERE handled IS NULL"
        if not everything:
            sql += " AND notified = 0"
        rows = app.db.query(sql + " ORDER BY position")
        return {"entries": [entry_json(r) for r in rows], "backend_id": app.state.get("backend_id", "")}

    @app.post("proactive/mark_notified")
    def mark_notified(req):
        ids = read_ids(req)
        with app.db.transaction() as db:
            updated = sum(db.execute("UPDATE proactive_entries SET notified = 1 WHERE id = ?", (i,)).rowcount for i in ids)
        return {"ok": True, "updated": updated}

    @app.post("proactive/mark_processed")
    def mark_processed(req):
        ids = read_ids(req)
        with app.db.transaction() as db:
            updated = sum(db.execute("UPDATE proactive_entries SET handled = 'processed' WHERE id = ? AND handled IS NULL",
                                     (i,)).rowcount for i in ids)
        return {"ok": True, "updated": updated}

    @app.post("proactive/dismiss")
    def dismiss(req):
        item_id = read_item_id(req.json_object())
        row = find(item_id)
        if row is None:
            raise HttpError(404, "not_found")
        if row["handled"] is not None:
            raise HttpError(409, "already_handled")
        app.db.execute("UPDATE proactive_entries SET handled = 'dismissed' WHERE id = ?", (item_id,))
        record_decision(app, "dismiss", "Dismissed an activity item", detail=short_detail(row["content"]),
                        source_label="Activity")
        return {"ok": True}

    def failure(status: int, error: str, message: str = "", **extra):
        body = {"ok": False, "error": error}
        if message:
            body["message"] = message
        body.update(extra)
        return status, body

    @app.post("proactive/approve")
    def approve(req):
        body = req.json_object()
        item_id = read_item_id(body)
        row = find(item_id)
        if row is None:
            return failure(404, "not_found")
        if row["handled"] is not None:
            return failure(409, "already_handled")
        approval = json.loads(row["approval"])
        if approval.get("status") == "running":
            return failure(409, "in_progress")
        if row["kind"] != "observation" or row["observation"] is None:
            return failure(400, "invalid_observation_source", "Only the agent's observations can be approved.")
        observation = json.loads(row["observation"])
        tier = observation.get("suggested_tier")
        tier = tier.strip().lower() if isinstance(tier, str) else ""
        work = observation.get("proposed_work") if isinstance(observation.get("proposed_work"), str) else ""
        text = work.strip() or row["content"].strip()

        if tier == "in_thread":
            thread_id = body.get("thread_id")
            if not (isinstance(thread_id, str) and thread_id and thread_id != INVALID_ID and valid_thread_id(thread_id)):
                thread_id = str(uuid.uuid4())
            running = app.state.get("chat_turn_running")
            if running is not None and running(thread_id):
                return failure(409, "busy", reason="agent_busy")
            start = app.state.get("chat_start_turn")
            if start is None or not text:
                set_approval(item_id, None, status="pending", error_summary="The agent could not be started.")
                return failure(500, "agent_start_failed", "The agent could not be started.")
            start(thread_id, text)
            set_approval(item_id, "approved", status="approved", mode="in_thread", error_summary="")
            record_decision(app, "approve", "Approved an activity item", detail=short_detail(text),
                            source_label="Activity")
            return {"ok": True, "tier": "in_thread", "thread_id": thread_id, "message": "Started in a conversation."}

        if tier == "direct_action":
            action = observation.get("action") if isinstance(observation.get("action"), dict) else {}
            action_type = action.get("type") if isinstance(action.get("type"), str) else ""
            if action_type == "vault_save":
                create = app.state.get("vault_create_capture")
                note = observation.get("body") if isinstance(observation.get("body"), str) and observation["body"].strip() else text
                if create is None or not note:
                    return failure(502, "deliverable_action_failed", "The note could not be saved.")
                capture = create({"text": note, "source": "proactive", "metadata": {"allow_duplicate": True}})
                set_approval(item_id, "approved", status="approved", mode="direct_action", error_summary="")
                record_decision(app, "approve", "Approved an activity item", detail=short_detail(text),
                                source_label="Activity")
                return {"ok": True, "tier": "direct_action", "message": "Saved to your vault.", "capture_id": capture["id"]}
            if action_type == "extract_captions":
                return failure(400, "captions_extract_unavailable",
                               "Extracting captions needs a video service that this backend does not have.")
            if action_type in ("post_tweet", "publish_tweet"):
                return failure(502, "deliverable_action_failed",
                               "Posting to X needs a connected account, and none is connected.")
            return failure(400, "invalid_deliverable_action", "This backend cannot carry out that action.")

        if tier in ("kanban", "background"):
            kanban = app.prefs.section("kanban")
            if not (isinstance(kanban, dict) and kanban.get("enabled") is True):
                return failure(503, "kanban_disabled")
            # The board itself belongs to a later part of the backend.
            return failure(500, "kanban_create_failed", "The task board is not available in this backend.")

        return failure(400, "invalid_tier", "That way of running approved work is not known.")

    if not app.config.test_host:
        return

    @app.post("test/proactive/entries")
    def add_entry(req):
        body = req.json_object()
        item_id = body.get("id") if isinstance(body.get("id"), str) and body.get("id") else "pe_" + secrets.token_hex(8)
        content = body.get("content") if isinstance(body.get("content"), str) else ""
        kind = body.get("kind") if isinstance(body.get("kind"), str) else "notification"
        source = body.get("source") if isinstance(body.get("source"), str) else "heartbeat"
        observation = body.get("observation") if isinstance(body.get("observation"), dict) else None
        approval = body.get("approval") if isinstance(body.get("approval"), dict) else {}
        app.db.execute(
            "INSERT INTO proactive_entries (id, content, kind, source, observation, approval, created_at)"
            " VALUES (?, ?, ?, ?, ?, ?, ?)",
            (item_id, content, kind, source, json.dumps(observation) if observation is not None else None,
             json.dumps(approval), time.time()))
        return {"entry": entry_json(find(item_id))}
