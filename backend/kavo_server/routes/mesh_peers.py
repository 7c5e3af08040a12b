"""Pending mesh connection requests: another computer asks to join; the user allows or denies.

GET  mesh/peers/pending        -> {"requests": [{"id", "host_name"}]}: the unanswered ones
POST mesh/peers/pending/<id>   {"action": "allow" | "deny"} -> {"ok": true, "status"};
                                404 for an unknown request, 409 when it was already answered
Test hosts only:
POST test/mesh/peers/pending   {"host_name"} -> {"id"}: raises a request
GET  test/mesh/peers/pending/<id> -> {"status"}
"""

from __future__ import annotations

import secrets
import time

from ..server import HttpError

ACTIONS = {"allow": "allowed", "deny": "denied"}
MAX_HOST_NAME = 253


def register(app):
    app.migrate("mesh_peers", [
        "CREATE TABLE IF NOT EXISTS mesh_pending_peers ("
        " id TEXT PRIMARY KEY, host_name TEXT NOT NULL, status TEXT NOT NULL, created_at REAL NOT NULL,"
        " answered_at REAL)",
    ])

    @app.get("mesh/peers/pending")
    def list_pending(req):
        rows = app.db.query("SELECT id, host_name FROM mesh_pending_peers WHERE status = 'pending' ORDER BY created_at")
        return {"requests": [{"id": r["id"], "host_name": r["host_name"]} for r in rows]}

    @app.post("mesh/peers/pending/<id>")
    def answer(req):
        body = req.json_object(allow_empty=True)
        status = ACTIONS.get(body.get("action"))
        if status is None:
            raise HttpError(400, "action must be \"allow\" or \"deny\"")
        with app.db.transaction() as conn:
            row = conn.execute("SELECT status FROM mesh_pending_peers WHERE id = ?", (req.params["id"],)).fetchone()
            if row is None:
                return 404, {"error": "No such connection request."}
            if row["status"] != "pending":
                return 409, {"error": "This connection request was already answered."}
            conn.execute("UPDATE mesh_pending_peers SET status = ?, answered_at = ? WHERE id = ?",
                         (status, time.time(), req.params["id"]))
        return {"ok": True, "status": status}

    if not app.config.test_host:
        return

    @app.post("test/mesh/peers/pending")
    def raise_request(req):
        body = req.json_object(allow_empty=True)
        host = body.get("host_name")
        if not isinstance(host, str) or len(host) > MAX_HOST_NAME:
            host = ""
        request_id = "peer-" + secrets.token_hex(6)
        app.db.execute("INSERT INTO mesh_pending_peers (id, host_name, status, created_at) VALUES (?, ?, 'pending', ?)",
                       (request_id, host, time.time()))
        return {"id": request_id}

    @app.get("test/mesh/peers/pending/<id>")
    def request_status(req):
        row = app.db.query_one("SELECT status FROM mesh_pending_peers WHERE id = ?", (req.params["id"],))
        if row is None:
            raise HttpError(404, "No such connection request.")
        return {"status": row["status"]}
