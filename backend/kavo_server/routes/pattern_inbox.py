"""The pattern inbox of capture projects: suggested action cards and connections between notes.

GET "action_cards" ({"cards": [...]}, narrowed by "state", "project_id", "limit"), PATCH
"action_cards/<id>" ({"state"}, answers {"card": row}); GET "connections" ({"connections": [...]},
narrowed by "status", "project_id", "limit"). The stand-in draws no patterns itself: test hosts
add rows with POST "test/action_cards" and "test/connections".
"""

from __future__ import annotations

import json
import time

from ..server import HttpError
from ._rfc3339 import rfc3339
from ..lazy_module import secrets

INVALID_ID = "_invalid_id_"
CARD_STATES = {"suggested", "accepted", "dismissed", "done"}


def register(app):
    app.migrate("pattern_inbox", [
        "CREATE TABLE IF NOT EXISTS action_cards ("
        " id TEXT PRIMARY KEY, title TEXT NOT NULL, body TEXT NOT NULL, action_type TEXT NOT NULL,"
        " state TEXT NOT NULL, project_id TEXT NOT NULL, source_ids TEXT NOT NULL, created_at REAL NOT NULL)",
        "CREATE TABLE IF NOT EXISTS pattern_connections ("
        " id TEXT PRIMARY KEY, summary TEXT NOT NULL, why TEXT NOT NULL, scope TEXT NOT NULL,"
        " status TEXT NOT NULL, project_id TEXT NOT NULL, source_ids TEXT NOT NULL, created_at REAL NOT NULL)",
    ])

    def card_json(row) -> dict:
        return {"id": row["id"], "title": row["title"], "body": row["body"], "action_type": row["action_type"],
                "state": row["state"], "project_id": row["project_id"], "source_ids": json.loads(row["source_ids"]),
                "created_at": rfc3339(row["created_at"])}

    def connection_json(row) -> dict:
        return {"id": row["id"], "summary": row["summary"], "why": row["why"], "scope": row["scope"],
                "status": row["status"], "project_id": row["project_id"], "source_ids": json.loads(row["source_ids"]),
                "created_at": rfc3339(row["created_at"])}

    def narrowed(table: str, state_column: str, req):
        clauses, params = [], []
        for name, column in ((state_column, state_column), ("project_id", "project_id")):
            value = req.query.get(name)
            if value is not None:
                clauses.append(column + " = ?")
                params.append(value)
        sql = "SELECT * FROM " + table + (" WHERE " + " AND ".join(clauses) if clauses else "") + " ORDER BY created_at DESC"
        limit = req.query.get("limit")
        if limit is not None:
            if not limit.isdigit() or not 0 < int(limit) <= 500:
                raise HttpError(400, "invalid limit")
            sql += " LIMIT ?"
            params.append(int(limit))
        return app.db.query(sql, tuple(params))

    @app.get("action_cards")
    def list_cards(req):
        return {"cards": [card_json(r) for r in narrowed("action_cards", "state", req)]}

    @app.patch("action_cards/<id>")
    def update_card(req):
        card_id = req.params["id"]
        if card_id == INVALID_ID:
            raise HttpError(400, "invalid id")
        state = req.json_object().get("state")
        if not isinstance(state, str) or state not in CARD_STATES:
            raise HttpError(400, "invalid state")
        if app.db.execute("UPDATE action_cards SET state = ? WHERE id = ?", (state, card_id)).rowcount == 0:
            raise HttpError(404, "not found")
        return {"ok": True, "card": card_json(app.db.query_one("SELECT * FROM action_cards WHERE id = ?", (card_id,)))}

    @app.get("connections")
    def list_connections(req):
        return {"connections": [connection_json(r) for r in narrowed("pattern_connections", "status", req)]}

    if not app.config.test_host:
        return

    def text(body: dict, key: str, fallback: str = "") -> str:
        value = body.get(key)
        return value if isinstance(value, str) else fallback

    def ids(body: dict) -> str:
        values = body.get("source_ids")
        return json.dumps([v for v in values if isinstance(v, str)] if isinstance(values, list) else [])

    @app.post("test/action_cards")
    def add_card(req):
        body = req.json_object()
        card_id = text(body, "id") or "card_" + secrets.token_hex(8)
        app.db.execute("INSERT INTO action_cards VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                       (card_id, text(body, "title"), text(body, "body"), text(body, "action_type", "explain"),
                        text(body, "state", "suggested"), text(body, "project_id"), ids(body), time.time()))
        return {"card": card_json(app.db.query_one("SELECT * FROM action_cards WHERE id = ?", (card_id,)))}

    @app.post("test/connections")
    def add_connection(req):
        body = req.json_object()
        connection_id = text(body, "id") or "conn_" + secrets.token_hex(8)
        app.db.execute("INSERT INTO pattern_connections VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                       (connection_id, text(body, "summary"), text(body, "why"), text(body, "scope", "connection"),
                        text(body, "status", "suggested"), text(body, "project_id"), ids(body), time.time()))
        return {"connection": connection_json(
            app.db.query_one("SELECT * FROM pattern_connections WHERE id = ?", (connection_id,)))}
