"""The mesh of the user's computers as this backend sees it.

There is no second computer here: known peers, discovered entries, connection requests and proposals
are rows that a test host stages; every action changes the stored state and writes an audit row.

GET    mesh/peers                      -> {"peers", "sessions", "discovered", "muted"}
GET    mesh/peers/pending              -> {"pending": [{"request_id", "hostname", "fingerprint"}]}
POST   mesh/peers/pending/<id>         {"action": "allow"|"deny"} -> {"ok", "status"}; 404 unknown, 409 answered
DELETE mesh/peers/<fingerprint>        forgets a known peer (and its sessions)
POST   mesh/peers/<fingerprint>/nickname   {"nickname", "clear_intro_hint"?}
POST   mesh/peers/<fingerprint>/task_trust {"trusted_for_tasks"}
POST   mesh/peers/mute | unmute        {"fingerprint"}
GET    mesh/debug/discovery            -> {"identity": {"hostname"}, "discovery": {"running", "advertised_addresses", "last_error"}}
POST   mesh/connect                    {"address", "port"} -> 200 {"ok": true, "status": "connected", "session_id"}
                                        | 202 {"ok": false, "status": "pending"} | 502 {"ok": false, "error"}
GET    mesh/audit?limit=               -> {"rows": [...]}, oldest first; DELETE mesh/audit empties it
GET    mesh/proposals?state=&limit=    -> {"proposals", "feature_enabled"}
GET    mesh/proposals/export           -> {"exported_at", "proposals": [...]} (every state)
DELETE mesh/proposals; POST mesh/proposals/dismiss | promote {"proposal_id"}
GET/PUT mesh/relationships/settings    rapport settings; DELETE mesh/relationships empties the ledger
POST   mesh/relationships/rapport_mute {"fingerprint", "muted"}
Test hosts only:
POST test/mesh/peers/pending   {"hostname"|"host_name", "fingerprint"} -> {"id", "request_id"}
GET  test/mesh/peers/pending/<id> -> {"status"}
POST test/mesh/known_peers     {"fingerprint"?, "hostname", "nickname", "mesh_intro_hint", "address", "port",
                                "trusted_for_tasks"} -> {"fingerprint"}
POST test/mesh/discovered      {"fingerprint", "hostname", "address", "port", "requires_approval"}
POST test/mesh/proposals       {"peer_fingerprint", "payload"} -> {"proposal_id"}
POST test/mesh/audit           {"type", "dir", "peer", "peer_name", "summary", "body", "conversation_id"}
POST test/mesh/discovery       {"running", "last_error"}
"""

from __future__ import annotations

import json
import socket

from ..server import HttpError
from ._mesh_store import FINGERPRINT_RE, audit, body_text, migrate_audit, now_text, peer_name, stamp
from ..lazy_module import secrets

ACTIONS = {"allow": "allowed", "deny": "denied"}
MAX_TEXT = 253
MAX_AUDIT_LIMIT = 1000
DEFAULT_RAPPORT = {"mesh_rapport_memory_enabled": True, "mesh_rapport_digest_in_main_chat": False,
                   "mesh_rapport_digest_style": "normal"}


def register(app):
    app.migrate("mesh_peers_v2", [
        "CREATE TABLE IF NOT EXISTS mesh_connection_requests ("
        " request_id TEXT PRIMARY KEY, hostname TEXT NOT NULL, fingerprint TEXT NOT NULL, status TEXT NOT NULL,"
        " created_at REAL NOT NULL, answered_at REAL)",
        "CREATE TABLE IF NOT EXISTS mesh_known_peers ("
        " fingerprint TEXT PRIMARY KEY, hostname TEXT NOT NULL, nickname TEXT NOT NULL,"
        " mesh_intro_hint TEXT NOT NULL, trusted_for_tasks INTEGER NOT NULL, address TEXT NOT NULL,"
        " port INTEGER NOT NULL, muted INTEGER NOT NULL DEFAULT 0, rapport_muted INTEGER NOT NULL DEFAULT 0,"
        " created_at REAL NOT NULL)",
        "CREATE TABLE IF NOT EXISTS mesh_discovered ("
        " fingerprint TEXT PRIMARY KEY, hostname TEXT NOT NULL, address TEXT NOT NULL, port INTEGER NOT NULL,"
        " requires_approval INTEGER NOT NULL, seen_at REAL NOT NULL)",
        "CREATE TABLE IF NOT EXISTS mesh_proposals ("
        " proposal_id TEXT PRIMARY KEY, peer_fingerprint TEXT NOT NULL, payload TEXT NOT NULL, state TEXT NOT NULL,"
        " created_at REAL NOT NULL)",
        "CREATE TABLE IF NOT EXISTS mesh_settings (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
        "CREATE TABLE IF NOT EXISTS mesh_rapport_ledger (fingerprint TEXT PRIMARY KEY, last_seen TEXT NOT NULL)",
    ])
    migrate_audit(app)

    def setting(key, default):
        row = app.db.query_one("SELECT value FROM mesh_settings WHERE key = ?", (key,))
        return default if row is None else json.loads(row["value"])

    def set_setting(key, value):
        app.db.execute("INSERT INTO mesh_settings (key, value) VALUES (?, ?)"
                       " ON CONFLICT(key) DO UPDATE SET value = excluded.value", (key, json.dumps(value)))

    def text(body, key, required=True):
        return body_text(body, key, required, MAX_TEXT)

    def known_peer(fingerprint):
        row = app.db.query_one("SELECT * FROM mesh_known_peers WHERE fingerprint = ?", (fingerprint,))
        if row is None:
            raise HttpError(404, "unknown peer")
        return row

    def peer_record(r):
        return {"fingerprint": r["fingerprint"], "hostname": r["hostname"], "nickname": r["nickname"],
                "mesh_intro_hint": r["mesh_intro_hint"], "trusted_for_tasks": bool(r["trusted_for_tasks"]),
                "address": r["address"], "port": r["port"]}

    @app.get("mesh/peers")
    def peers(req):
        known = app.db.query("SELECT * FROM mesh_known_peers ORDER BY created_at, fingerprint")
        sessions = app.db.query("SELECT * FROM mesh_sessions ORDER BY created_at, session_id")
        discovered = app.db.query("SELECT * FROM mesh_discovered ORDER BY seen_at, fingerprint")
        return {
            "peers": [peer_record(r) for r in known],
            "sessions": [{"session_id": r["session_id"], "peer_fingerprint": r["peer_fingerprint"],
                          "peer_hostname": r["peer_hostname"], "peer_nickname": r["peer_nickname"],
                          "mesh_intro_hint": r["mesh_intro_hint"], "peer_address": r["peer_address"],
                          "peer_port": r["peer_port"]} for r in sessions],
            "discovered": [{"fingerprint": r["fingerprint"], "hostname": r["hostname"], "address": r["address"],
                            "port": r["port"]} for r in discovered],
            "muted": [r["fingerprint"] for r in known if r["muted"]],
        }

    @app.get("mesh/peers/pending")
    def list_pending(req):
        rows = app.db.query("SELECT * FROM mesh_connection_requests WHERE status = 'pending' ORDER BY created_at")
        return {"pending": [{"request_id": r["request_id"], "hostname": r["hostname"], "fingerprint": r["fingerprint"]}
                            for r in rows]}

    @app.post("mesh/peers/pending/<id>")
    def answer(req):
        body = req.json_object(allow_empty=True)
        action = body.get("action")
        status = ACTIONS.get(action) if isinstance(action, str) else None
        if status is None:
            raise HttpError(400, "action must be \"allow\" or \"deny\"")
        with app.db.transaction() as conn:
            row = conn.execute("SELECT * FROM mesh_connection_requests WHERE request_id = ?",
                               (req.params["id"],)).fetchone()
            if row is None:
                return 404, {"error": "No such connection request."}
            if row["status"] != "pending":
                return 409, {"error": "This connection request was already answered."}
            conn.execute("UPDATE mesh_connection_requests SET status = ?, answered_at = ? WHERE request_id = ?",
                         (status, stamp(), row["request_id"]))
            if status == "allowed" and row["fingerprint"]:
                conn.execute("INSERT OR IGNORE INTO mesh_known_peers (fingerprint, hostname, nickname, mesh_intro_hint,"
                             " trusted_for_tasks, address, port, created_at) VALUES (?, ?, '', '', 0, '', 0, ?)",
                             (row["fingerprint"], row["hostname"], stamp()))
        audit(app, "pairing", "in", row["fingerprint"], row["hostname"], "Connection request " + status + ".")
        return {"ok": True, "status": status}

    @app.delete("mesh/peers/<fingerprint>")
    def forget(req):
        row = known_peer(req.params["fingerprint"])
        with app.db.transaction() as conn:
            conn.execute("DELETE FROM mesh_known_peers WHERE fingerprint = ?", (row["fingerprint"],))
            conn.execute("DELETE FROM mesh_sessions WHERE peer_fingerprint = ?", (row["fingerprint"],))
        audit(app, "trust", "out", row["fingerprint"], row["nickname"] or row["hostname"], "Peer removed.")
        return {"ok": True}

    @app.post("mesh/peers/<fingerprint>/nickname")
    def nickname(req):
        row = known_peer(req.params["fingerprint"])
        body = req.json_object()
        name = text(body, "nickname", required=False).strip()
        clear_hint = body.get("clear_intro_hint") is True
        app.db.execute("UPDATE mesh_known_peers SET nickname = ?, mesh_intro_hint = CASE WHEN ? THEN '' ELSE"
                       " mesh_intro_hint END WHERE fingerprint = ?", (name, int(clear_hint), row["fingerprint"]))
        app.db.execute("UPDATE mesh_sessions SET peer_nickname = ? WHERE peer_fingerprint = ?",
                       (name, row["fingerprint"]))
        return {"ok": True}

    @app.post("mesh/peers/<fingerprint>/task_trust")
    def task_trust(req):
        row = known_peer(req.params["fingerprint"])
        trusted = req.json_object().get("trusted_for_tasks")
        if not isinstance(trusted, bool):
            raise HttpError(400, "trusted_for_tasks must be a boolean")
        app.db.execute("UPDATE mesh_known_peers SET trusted_for_tasks = ? WHERE fingerprint = ?",
                       (int(trusted), row["fingerprint"]))
        return {"ok": True}

    def set_muted(req, muted):
        row = known_peer(text(req.json_object(), "fingerprint"))
        app.db.execute("UPDATE mesh_known_peers SET muted = ? WHERE fingerprint = ?", (int(muted), row["fingerprint"]))
        return {"ok": True}

    app.post("mesh/peers/mute")(lambda req: set_muted(req, True))
    app.post("mesh/peers/unmute")(lambda req: set_muted(req, False))

    @app.get("mesh/debug/discovery")
    def discovery(req):
        return {"identity": {"hostname": socket.gethostname()},
                "discovery": {"running": setting("discovery_running", True),
                              "advertised_addresses": ["127.0.0.1"],
                              "last_error": setting("discovery_last_error", "")}}

    @app.post("mesh/connect")
    def connect(req):
        body = req.json_object()
        address = text(body, "address").strip()
        port = body.get("port")
        if not isinstance(port, int) or isinstance(port, bool) or not 0 < port < 65536:
            raise HttpError(400, "port must be a port number")
        row = app.db.query_one("SELECT * FROM mesh_discovered WHERE address = ? AND port = ?", (address, port))
        if row is None:
            known = app.db.query_one("SELECT * FROM mesh_known_peers WHERE address = ? AND port = ?", (address, port))
            if known is None:
                return 502, {"ok": False, "error": "Could not reach %s:%d." % (address, port)}
            row = {"fingerprint": known["fingerprint"], "hostname": known["hostname"], "requires_approval": 0}
        trusted = app.db.query_one("SELECT * FROM mesh_known_peers WHERE fingerprint = ?", (row["fingerprint"],))
        if trusted is None and row["requires_approval"]:
            audit(app, "pairing", "out", row["fingerprint"], row["hostname"], "Asked to connect; waiting for approval.")
            return 202, {"ok": False, "status": "pending"}
        now = stamp()
        with app.db.transaction() as conn:
            if trusted is None:
                conn.execute("INSERT INTO mesh_known_peers (fingerprint, hostname, nickname, mesh_intro_hint,"
                             " trusted_for_tasks, address, port, created_at) VALUES (?, ?, '', '', 0, ?, ?, ?)",
                             (row["fingerprint"], row["hostname"], address, port, now))
            else:
                conn.execute("UPDATE mesh_known_peers SET address = ?, port = ? WHERE fingerprint = ?",
                             (address, port, row["fingerprint"]))
            existing = conn.execute("SELECT session_id FROM mesh_sessions WHERE peer_fingerprint = ?",
                                    (row["fingerprint"],)).fetchone()
            if existing is None:
                session_id = "msess_" + secrets.token_hex(8)
                peer = conn.execute("SELECT * FROM mesh_known_peers WHERE fingerprint = ?",
                                    (row["fingerprint"],)).fetchone()
                conn.execute("INSERT INTO mesh_sessions (session_id, peer_fingerprint, peer_hostname, peer_nickname,"
                             " mesh_intro_hint, created_at, peer_address, peer_port) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                             (session_id, row["fingerprint"], peer["hostname"], peer["nickname"],
                              peer["mesh_intro_hint"], now, address, port))
            else:
                session_id = existing["session_id"]
        audit(app, "session", "out", row["fingerprint"], row["hostname"], "Connected.")
        return {"ok": True, "status": "connected", "session_id": session_id}

    @app.get("mesh/audit")
    def audit_rows(req):
        try:
            limit = int(req.query.get("limit", "200"))
        except ValueError:
            limit = 200
        limit = max(1, min(limit, MAX_AUDIT_LIMIT))
        rows = app.db.query("SELECT * FROM (SELECT * FROM mesh_audit ORDER BY id DESC LIMIT ?) ORDER BY id", (limit,))
        return {"rows": [{"ts": r["ts"], "type": r["type"], "dir": r["dir"], "peer": r["peer"],
                          "peer_name": r["peer_name"], "summary": r["summary"],
                          "conversation_id": r["conversation_id"], "body": r["body"]} for r in rows]}

    @app.delete("mesh/audit")
    def clear_audit(req):
        app.db.execute("DELETE FROM mesh_audit")
        return {"ok": True}

    def proposal_record(r):
        return {"proposal_id": r["proposal_id"], "peer_fingerprint": r["peer_fingerprint"],
                "payload": json.loads(r["payload"]), "state": r["state"]}

    @app.get("mesh/proposals")
    def proposals(req):
        state = req.query.get("state", "")
        try:
            limit = max(1, min(int(req.query.get("limit", "200")), MAX_AUDIT_LIMIT))
        except ValueError:
            limit = 200
        if state:
            rows = app.db.query("SELECT * FROM mesh_proposals WHERE state = ? ORDER BY created_at LIMIT ?",
                                (state, limit))
        else:
            rows = app.db.query("SELECT * FROM mesh_proposals ORDER BY created_at LIMIT ?", (limit,))
        return {"proposals": [proposal_record(r) for r in rows], "feature_enabled": True}

    @app.get("mesh/proposals/export")
    def export_proposals(req):
        rows = app.db.query("SELECT * FROM mesh_proposals ORDER BY created_at")
        return {"exported_at": now_text(), "proposals": [proposal_record(r) for r in rows]}

    @app.delete("mesh/proposals")
    def clear_proposals(req):
        app.db.execute("DELETE FROM mesh_proposals")
        return {"ok": True}

    def change_proposal(req, state):
        proposal_id = text(req.json_object(), "proposal_id")
        row = app.db.query_one("SELECT * FROM mesh_proposals WHERE proposal_id = ?", (proposal_id,))
        if row is None:
            raise HttpError(404, "unknown proposal")
        app.db.execute("UPDATE mesh_proposals SET state = ? WHERE proposal_id = ?", (state, proposal_id))
        return {"ok": True}

    app.post("mesh/proposals/dismiss")(lambda req: change_proposal(req, "dismissed"))
    app.post("mesh/proposals/promote")(lambda req: change_proposal(req, "promoted"))

    def rapport_settings():
        values = {key: setting(key, default) for key, default in DEFAULT_RAPPORT.items()}
        muted = app.db.query("SELECT fingerprint FROM mesh_known_peers WHERE rapport_muted = 1 ORDER BY fingerprint")
        ledger = app.db.query("SELECT last_seen FROM mesh_rapport_ledger ORDER BY last_seen DESC")
        values["rapport_muted_fingerprints"] = [r["fingerprint"] for r in muted]
        values["stats"] = {"relationship_ledger_peer_count": len(ledger),
                           "relationship_ledger_last_seen": ledger[0]["last_seen"] if ledger else ""}
        return values

    @app.get("mesh/relationships/settings")
    def get_rapport(req):
        return rapport_settings()

    @app.put("mesh/relationships/settings")
    def put_rapport(req):
        body = req.json_object()
        for key in ("mesh_rapport_memory_enabled", "mesh_rapport_digest_in_main_chat"):
            if key in body:
                if not isinstance(body[key], bool):
                    raise HttpError(400, key + " must be a boolean")
                set_setting(key, body[key])
        if "mesh_rapport_digest_style" in body:
            if body["mesh_rapport_digest_style"] not in ("normal", "brief"):
                raise HttpError(400, "mesh_rapport_digest_style must be normal or brief")
            set_setting("mesh_rapport_digest_style", body["mesh_rapport_digest_style"])
        return rapport_settings()

    @app.delete("mesh/relationships")
    def clear_ledger(req):
        app.db.execute("DELETE FROM mesh_rapport_ledger")
        return {"ok": True}

    @app.post("mesh/relationships/rapport_mute")
    def rapport_mute(req):
        body = req.json_object()
        row = known_peer(text(body, "fingerprint"))
        if not isinstance(body.get("muted"), bool):
            raise HttpError(400, "muted must be a boolean")
        app.db.execute("UPDATE mesh_known_peers SET rapport_muted = ? WHERE fingerprint = ?",
                       (int(body["muted"]), row["fingerprint"]))
        return {"ok": True}

    if not app.config.test_host:
        return

    def fingerprint_of(body, key="fingerprint"):
        value = body.get(key)
        if isinstance(value, str) and FINGERPRINT_RE.match(value):
            return value
        return "fp_" + secrets.token_hex(16)

    def short_text(body, key):
        value = body.get(key, "")
        return value if isinstance(value, str) and len(value) <= MAX_TEXT else ""

    def port_of(body):
        port = body.get("port")
        return port if isinstance(port, int) and not isinstance(port, bool) and 0 <= port < 65536 else 0

    @app.post("test/mesh/peers/pending")
    def raise_request(req):
        body = req.json_object(allow_empty=True)
        host = short_text(body, "hostname") or short_text(body, "host_name")
        request_id = "peer-" + secrets.token_hex(6)
        fingerprint = fingerprint_of(body)
        app.db.execute("INSERT INTO mesh_connection_requests (request_id, hostname, fingerprint, status, created_at)"
                       " VALUES (?, ?, ?, 'pending', ?)", (request_id, host, fingerprint, stamp()))
        return {"id": request_id, "request_id": request_id, "fingerprint": fingerprint}

    @app.get("test/mesh/peers/pending/<id>")
    def request_status(req):
        row = app.db.query_one("SELECT status FROM mesh_connection_requests WHERE request_id = ?", (req.params["id"],))
        if row is None:
            raise HttpError(404, "No such connection request.")
        return {"status": row["status"]}

    @app.post("test/mesh/known_peers")
    def add_known(req):
        body = req.json_object(allow_empty=True)
        fingerprint = fingerprint_of(body)
        app.db.execute("INSERT OR REPLACE INTO mesh_known_peers (fingerprint, hostname, nickname, mesh_intro_hint,"
                       " trusted_for_tasks, address, port, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                       (fingerprint, short_text(body, "hostname"), short_text(body, "nickname"),
                        short_text(body, "mesh_intro_hint"), int(body.get("trusted_for_tasks") is True),
                        short_text(body, "address"), port_of(body), stamp()))
        app.db.execute("INSERT OR REPLACE INTO mesh_rapport_ledger (fingerprint, last_seen) VALUES (?, ?)",
                       (fingerprint, now_text()))
        return {"fingerprint": fingerprint}

    @app.post("test/mesh/discovered")
    def add_discovered(req):
        body = req.json_object(allow_empty=True)
        fingerprint = fingerprint_of(body)
        app.db.execute("INSERT OR REPLACE INTO mesh_discovered (fingerprint, hostname, address, port,"
                       " requires_approval, seen_at) VALUES (?, ?, ?, ?, ?, ?)",
                       (fingerprint, short_text(body, "hostname"), short_text(body, "address"), port_of(body),
                        int(body.get("requires_approval") is True), stamp()))
        return {"fingerprint": fingerprint}

    @app.post("test/mesh/proposals")
    def add_proposal(req):
        body = req.json_object(allow_empty=True)
        payload = body.get("payload") if isinstance(body.get("payload"), dict) else {}
        proposal_id = "prop_" + secrets.token_hex(6)
        app.db.execute("INSERT INTO mesh_proposals (proposal_id, peer_fingerprint, payload, state, created_at)"
                       " VALUES (?, ?, ?, 'pending', ?)",
                       (proposal_id, fingerprint_of(body, "peer_fingerprint"), json.dumps(payload), stamp()))
        return {"proposal_id": proposal_id}

    @app.post("test/mesh/audit")
    def add_audit(req):
        body = req.json_object(allow_empty=True)
        audit(app, short_text(body, "type") or "message", short_text(body, "dir"), short_text(body, "peer"),
              short_text(body, "peer_name") or peer_name(app, short_text(body, "peer")),
              body.get("summary") if isinstance(body.get("summary"), str) else "",
              body.get("body") if isinstance(body.get("body"), str) else "",
              short_text(body, "conversation_id"))
        return {"ok": True}

    @app.post("test/mesh/discovery")
    def set_discovery(req):
        body = req.json_object(allow_empty=True)
        if isinstance(body.get("running"), bool):
            set_setting("discovery_running", body["running"])
        if isinstance(body.get("last_error"), str):
            set_setting("discovery_last_error", body["last_error"])
        return {"ok": True}
