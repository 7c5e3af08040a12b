"""Mesh sessions and outbound file transfers.

There is no second computer here: connected sessions are rows a test host adds, and a committed
transfer is recorded, not sent.

GET  mesh/peers                               -> {"sessions": [{"session_id", "peer_fingerprint",
                                                  "peer_hostname", "peer_nickname", "mesh_intro_hint"}]}
POST mesh/file_transfers/prepare              {"session_id", "receiver_fingerprint", "paths": [...],
                                               "client_source"} -> {"ok": true, "transfer_id"};
                                               404 unknown session, 400 bad body or unreadable path
POST mesh/file_transfers/commit               {"transfer_id", "session_id"} -> {"ok": true};
                                               404 unknown transfer, 409 when not prepared any more
POST mesh/file_transfers/outbound/cancel      {"session_id", "transfer_id", "notify_peer"} -> {"ok": true}
Test hosts only:
POST test/mesh/sessions                       {"peer_hostname", "peer_nickname", "mesh_intro_hint"} -> {"session_id"}
GET  test/mesh/file_transfers                 -> {"transfers": [{"transfer_id", "session_id", "paths", "status", ...}]}
"""

from __future__ import annotations

import json
import os
import secrets
import time

from ..server import HttpError

MAX_PATHS = 200


def register(app):
    app.migrate("mesh_transfers", [
        "CREATE TABLE IF NOT EXISTS mesh_sessions ("
        " session_id TEXT PRIMARY KEY, peer_fingerprint TEXT NOT NULL, peer_hostname TEXT NOT NULL,"
        " peer_nickname TEXT NOT NULL, mesh_intro_hint TEXT NOT NULL, created_at REAL NOT NULL)",
        "CREATE TABLE IF NOT EXISTS mesh_file_transfers ("
        " transfer_id TEXT PRIMARY KEY, session_id TEXT NOT NULL, receiver_fingerprint TEXT NOT NULL,"
        " paths TEXT NOT NULL, client_source TEXT NOT NULL, status TEXT NOT NULL, notify_peer INTEGER,"
        " created_at REAL NOT NULL, updated_at REAL NOT NULL)",
    ])

    def text_field(body, key, required=True):
        value = body.get(key)
        if not isinstance(value, str) or (required and not value):
            raise HttpError(400, key + " is required")
        return value

    def session(session_id):
        row = app.db.query_one("SELECT * FROM mesh_sessions WHERE session_id = ?", (session_id,))
        if row is None:
            raise HttpError(404, "unknown mesh session")
        return row

    @app.get("mesh/peers")
    def peers(req):
        rows = app.db.query("SELECT * FROM mesh_sessions ORDER BY created_at, session_id")
        return {"sessions": [{"session_id": r["session_id"], "peer_fingerprint": r["peer_fingerprint"],
                              "peer_hostname": r["peer_hostname"], "peer_nickname": r["peer_nickname"],
                              "mesh_intro_hint": r["mesh_intro_hint"]} for r in rows]}

    @app.post("mesh/file_transfers/prepare")
    def prepare(req):
        body = req.json_object()
        row = session(text_field(body, "session_id"))
        fingerprint = text_field(body, "receiver_fingerprint")
        if fingerprint != row["peer_fingerprint"]:
            raise HttpError(400, "receiver does not match the session")
        paths = body.get("paths")
        if not isinstance(paths, list) or not paths or len(paths) > MAX_PATHS \
                or not all(isinstance(p, str) and p for p in paths):
            raise HttpError(400, "paths are required")
        for path in paths:
            if not os.path.isabs(path) or not os.path.isfile(path) or not os.access(path, os.R_OK):
                raise HttpError(400, "cannot read " + os.path.basename(path))
        source = body.get("client_source") if isinstance(body.get("client_source"), str) else ""
        transfer_id = "mxfer_" + secrets.token_hex(12)
        now = time.time()
        app.db.execute(
            "INSERT INTO mesh_file_transfers (transfer_id, session_id, receiver_fingerprint, paths, client_source,"
            " status, notify_peer, created_at, updated_at) VALUES (?, ?, ?, ?, ?, 'prepared', NULL, ?, ?)",
            (transfer_id, row["session_id"], fingerprint, json.dumps(paths), source, now, now))
        return {"ok": True, "transfer_id": transfer_id}

    def transfer(transfer_id, session_id):
        row = app.db.query_one("SELECT * FROM mesh_file_transfers WHERE transfer_id = ? AND session_id = ?",
                               (transfer_id, session_id))
        if row is None:
            raise HttpError(404, "unknown transfer")
        return row

    @app.post("mesh/file_transfers/commit")
    def commit(req):
        body = req.json_object()
        row = transfer(text_field(body, "transfer_id"), text_field(body, "session_id"))
        if row["status"] != "prepared":
            raise HttpError(409, "transfer is " + row["status"])
        app.db.execute("UPDATE mesh_file_transfers SET status = 'committed', updated_at = ? WHERE transfer_id = ?",
                       (time.time(), row["transfer_id"]))
        return {"ok": True}

    @app.post("mesh/file_transfers/outbound/cancel")
    def cancel(req):
        body = req.json_object()
        row = transfer(text_field(body, "transfer_id"), text_field(body, "session_id"))
        notify = body.get("notify_peer")
        app.db.execute("UPDATE mesh_file_transfers SET status = 'cancelled', notify_peer = ?, updated_at = ?"
                       " WHERE transfer_id = ?",
                       (None if not isinstance(notify, bool) else int(notify), time.time(), row["transfer_id"]))
        return {"ok": True}

    if not app.config.test_host:
        return

    @app.post("test/mesh/sessions")
    def add_session(req):
        body = req.json_object(allow_empty=True)
        fields = {}
        for key in ("peer_hostname", "peer_nickname", "mesh_intro_hint"):
            value = body.get(key, "")
            fields[key] = value if isinstance(value, str) else ""
        session_id = "msess_" + secrets.token_hex(8)
        fingerprint = body.get("peer_fingerprint") if isinstance(body.get("peer_fingerprint"), str) \
            and body.get("peer_fingerprint") else "fp_" + secrets.token_hex(16)
        app.db.execute(
            "INSERT INTO mesh_sessions (session_id, peer_fingerprint, peer_hostname, peer_nickname, mesh_intro_hint,"
            " created_at) VALUES (?, ?, ?, ?, ?, ?)",
            (session_id, fingerprint, fields["peer_hostname"], fields["peer_nickname"], fields["mesh_intro_hint"],
             time.time()))
        return {"session_id": session_id, "peer_fingerprint": fingerprint}

    @app.get("test/mesh/file_transfers")
    def list_transfers(req):
        rows = app.db.query("SELECT * FROM mesh_file_transfers ORDER BY created_at, transfer_id")
        return {"transfers": [{"transfer_id": r["transfer_id"], "session_id": r["session_id"],
                               "paths": json.loads(r["paths"]), "client_source": r["client_source"],
                               "status": r["status"],
                               "notify_peer": None if r["notify_peer"] is None else bool(r["notify_peer"])}
                              for r in rows]}
