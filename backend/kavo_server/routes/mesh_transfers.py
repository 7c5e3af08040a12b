"""Mesh sessions and outbound file transfers.

There is no second computer here: connected sessions are rows a test host adds, and a committed
transfer is recorded, not sent.

POST mesh/file_transfers/send                 {"session_id", "receiver_fingerprint", "paths"} -> {"ok", "transfer_id"}:
                                               the files are copied into the simulated peer's folder
                                               ~/.kavo/mesh/peers/<fingerprint>/<transfer_id>/
GET  mesh/file_transfers/inbound/pending      -> {"pending": [{"transfer_id", "sender_hostname", "sender_fingerprint",
                                                  "session_id"?, "files": [{"relpath", "size"}]}]}
POST mesh/file_transfers/inbound/decline      {"transfer_id", "session_id"?}
POST mesh/file_transfers/inbound/accept_prepare {"transfer_id", "destination_dir", "session_id"?}
                                               -> {"ok", "files": [{"id", "local_name", "relpath"}], "total_files"}
POST mesh/file_transfers/inbound/accept_file  {"transfer_id", "file_id", "session_id"?} -> {"ok", "paths_written"}:
                                               every path written so far; each relpath stays inside the chosen
                                               folder and never replaces an existing file
POST mesh/file_transfers/prepare              {"session_id", "receiver_fingerprint", "paths": [...],
                                               "client_source"} -> {"ok": true, "transfer_id"};
                                               404 unknown session, 400 bad body or unreadable path
POST mesh/file_transfers/commit               {"transfer_id", "session_id"} -> {"ok": true};
                                               404 unknown transfer, 409 when not prepared any more
POST mesh/file_transfers/outbound/cancel      {"session_id", "transfer_id", "notify_peer"} -> {"ok": true}
Test hosts only:
POST test/mesh/sessions                       {"peer_hostname", "peer_nickname", "mesh_intro_hint"} -> {"session_id"}
GET  test/mesh/file_transfers                 -> {"transfers": [{"transfer_id", "session_id", "paths", "status", ...}]}
POST test/mesh/file_transfers/inbound         {"sender_hostname", "sender_fingerprint", "session_id"?,
                                               "files": [{"relpath", "content"}], "total_files"?} -> {"transfer_id"}
GET  test/mesh/file_transfers/inbound/<id>    -> {"status", "destination_dir"}
POST test/mesh/file_transfers/throttle        {"count"}: the next `count` accept_file requests answer 429
"""

from __future__ import annotations

import json
import os
import threading
import time
from pathlib import Path

from ..server import HttpError
from ._mesh_store import audit, body_text, migrate_audit, peer_name
from ..lazy_module import secrets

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
        "ALTER TABLE mesh_sessions ADD COLUMN peer_address TEXT NOT NULL DEFAULT ''",
        "ALTER TABLE mesh_sessions ADD COLUMN peer_port INTEGER NOT NULL DEFAULT 0",
    ])
    register_inbound(app)
    register_send(app)

    def session(session_id):
        row = app.db.query_one("SELECT * FROM mesh_sessions WHERE session_id = ?", (session_id,))
        if row is None:
            raise HttpError(404, "unknown mesh session")
        return row

    @app.post("mesh/file_transfers/prepare")
    def prepare(req):
        body = req.json_object()
        row = session(body_text(body, "session_id"))
        fingerprint = body_text(body, "receiver_fingerprint")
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
        row = transfer(body_text(body, "transfer_id"), body_text(body, "session_id"))
        if row["status"] != "prepared":
            raise HttpError(409, "transfer is " + row["status"])
        app.db.execute("UPDATE mesh_file_transfers SET status = 'committed', updated_at = ? WHERE transfer_id = ?",
                       (time.time(), row["transfer_id"]))
        return {"ok": True}

    @app.post("mesh/file_transfers/outbound/cancel")
    def cancel(req):
        body = req.json_object()
        row = transfer(body_text(body, "transfer_id"), body_text(body, "session_id"))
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


MAX_INBOUND_FILES = 500
MAX_RELPATH = 1024


def safe_relpath_parts(relpath):
    """The components of an offered relative path, or None when it could leave its folder."""
    if not isinstance(relpath, str) or not relpath or len(relpath) > MAX_RELPATH or "\0" in relpath:
        return None
    if relpath.startswith("/") or relpath.startswith("\\"):
        return None
    parts = [p for p in relpath.replace("\\", "/").split("/") if p not in ("", ".")]
    if not parts or any(p == ".." for p in parts):
        return None
    return parts


def refused(message):
    return HttpError(400, message, payload={"ok": False, "error": message})


def unused_path(path: Path) -> Path:
    """`path`, or "name (n).ext" beside it when something already has that name."""
    if not os.path.lexists(path):
        return path
    stem, suffix = path.stem, path.suffix
    for n in range(1, 10000):
        candidate = path.with_name("%s (%d)%s" % (stem, n, suffix))
        if not os.path.lexists(candidate):
            return candidate
    raise HttpError(409, "too many files named " + path.name, payload={"ok": False, "error": "too many files named " + path.name})


def write_confined(root: Path, parts, data: bytes) -> Path:
    """Writes `data` under `root` at `parts`, refusing anything that resolves outside it."""
    real_root = Path(os.path.realpath(root))
    folder = real_root
    for part in parts[:-1]:
        folder = folder / part
        if os.path.islink(folder):
            raise refused("the offered path crosses a link")
        folder.mkdir(exist_ok=True)
        if not Path(os.path.realpath(folder)).is_relative_to(real_root):
            raise refused("the offered path leaves the folder")
    target = unused_path(folder / parts[-1])
    if not Path(os.path.realpath(target.parent)).is_relative_to(real_root):
        raise refused("the offered path leaves the folder")
    fd = os.open(target, os.O_WRONLY | os.O_CREAT | os.O_EXCL | getattr(os, "O_NOFOLLOW", 0), 0o644)
    with os.fdopen(fd, "wb") as out:
        out.write(data)
    return target


def register_inbound(app):
    app.migrate("mesh_inbound", [
        "CREATE TABLE IF NOT EXISTS mesh_inbound_offers ("
        " transfer_id TEXT PRIMARY KEY, sender_hostname TEXT NOT NULL, sender_fingerprint TEXT NOT NULL,"
        " session_id TEXT, total_files INTEGER, status TEXT NOT NULL, destination_dir TEXT,"
        " paths_written TEXT NOT NULL DEFAULT '[]', created_at REAL NOT NULL)",
        "CREATE TABLE IF NOT EXISTS mesh_inbound_files ("
        " transfer_id TEXT NOT NULL, file_id TEXT NOT NULL, position INTEGER NOT NULL, relpath TEXT NOT NULL,"
        " content BLOB NOT NULL, PRIMARY KEY (transfer_id, file_id))",
    ])
    migrate_audit(app)
    throttle = {"count": 0}
    lock = threading.Lock()

    def offer(body):
        transfer_id = body.get("transfer_id")
        if not isinstance(transfer_id, str) or not transfer_id:
            raise HttpError(400, "transfer_id is required")
        row = app.db.query_one("SELECT * FROM mesh_inbound_offers WHERE transfer_id = ?", (transfer_id,))
        if row is None:
            raise HttpError(404, "unknown transfer")
        session_id = body.get("session_id")
        if row["session_id"] and session_id is not None and session_id != row["session_id"]:
            raise HttpError(400, "session does not match the transfer")
        return row

    def files_of(transfer_id):
        return app.db.query("SELECT file_id, relpath, length(content) AS size FROM mesh_inbound_files"
                            " WHERE transfer_id = ? ORDER BY position", (transfer_id,))

    @app.get("mesh/file_transfers/inbound/pending")
    def inbound_pending(req):
        rows = app.db.query("SELECT * FROM mesh_inbound_offers WHERE status IN ('pending', 'accepting')"
                            " ORDER BY created_at, transfer_id")
        pending = []
        for r in rows:
            item = {"transfer_id": r["transfer_id"], "sender_hostname": r["sender_hostname"],
                    "sender_fingerprint": r["sender_fingerprint"],
                    "files": [{"relpath": f["relpath"], "size": f["size"]} for f in files_of(r["transfer_id"])]}
            if r["session_id"]:
                item["session_id"] = r["session_id"]
            pending.append(item)
        return {"pending": pending}

    @app.post("mesh/file_transfers/inbound/decline")
    def inbound_decline(req):
        row = offer(req.json_object())
        app.db.execute("UPDATE mesh_inbound_offers SET status = 'declined' WHERE transfer_id = ?", (row["transfer_id"],))
        audit(app, "file_transfer", "in", row["sender_fingerprint"], row["sender_hostname"], "Declined incoming files.")
        return {"ok": True}

    @app.post("mesh/file_transfers/inbound/accept_prepare")
    def inbound_prepare(req):
        body = req.json_object()
        row = offer(body)
        if row["status"] not in ("pending", "accepting"):
            return 409, {"ok": False, "error": "This offer is no longer open."}
        destination = body.get("destination_dir")
        if not isinstance(destination, str) or not os.path.isabs(destination) or not os.path.isdir(destination):
            return 400, {"ok": False, "error": "Choose an existing folder."}
        destination = os.path.realpath(destination)
        app.db.execute("UPDATE mesh_inbound_offers SET status = 'accepting', destination_dir = ?, paths_written = '[]'"
                       " WHERE transfer_id = ?", (destination, row["transfer_id"]))
        files = files_of(row["transfer_id"])
        listed = [{"id": f["file_id"], "local_name": f["relpath"].replace("\\", "/").rsplit("/", 1)[-1],
                   "relpath": f["relpath"]} for f in files]
        total = row["total_files"] if row["total_files"] is not None else len(listed)
        return {"ok": True, "files": listed, "total_files": total}

    @app.post("mesh/file_transfers/inbound/accept_file")
    def inbound_file(req):
        body = req.json_object()
        with lock:
            if throttle["count"] > 0:
                throttle["count"] -= 1
                return 429, {"ok": False, "error": "Too many requests."}
        row = offer(body)
        if row["status"] != "accepting" or not row["destination_dir"]:
            return 409, {"ok": False, "error": "Prepare the transfer first."}
        file_id = body.get("file_id")
        item = app.db.query_one("SELECT * FROM mesh_inbound_files WHERE transfer_id = ? AND file_id = ?",
                                (row["transfer_id"], file_id if isinstance(file_id, str) else ""))
        if item is None:
            return 404, {"ok": False, "error": "Unknown file."}
        parts = safe_relpath_parts(item["relpath"])
        if parts is None:
            return 400, {"ok": False, "error": "Refused an unsafe file path: " + item["relpath"]}
        root = Path(row["destination_dir"])
        if not root.is_dir():
            return 400, {"ok": False, "error": "The chosen folder is gone."}
        written = write_confined(root, parts, bytes(item["content"]))
        paths = json.loads(row["paths_written"]) + [str(written)]
        count = len(files_of(row["transfer_id"]))
        status = "accepted" if len(paths) >= count else "accepting"
        app.db.execute("UPDATE mesh_inbound_offers SET paths_written = ?, status = ? WHERE transfer_id = ?",
                       (json.dumps(paths), status, row["transfer_id"]))
        if status == "accepted":
            audit(app, "file_transfer", "in", row["sender_fingerprint"], row["sender_hostname"],
                  "Received %d file(s)." % len(paths))
        return {"ok": True, "paths_written": paths}

    if not app.config.test_host:
        return

    @app.post("test/mesh/file_transfers/inbound")
    def stage_offer(req):
        body = req.json_object(allow_empty=True)
        files = body.get("files")
        if not isinstance(files, list) or len(files) > MAX_INBOUND_FILES:
            raise HttpError(400, "files must be a list")
        transfer_id = "inxfer_" + secrets.token_hex(8)
        session_id = body.get("session_id") if isinstance(body.get("session_id"), str) else None
        total = body.get("total_files") if isinstance(body.get("total_files"), int) else None
        with app.db.transaction() as conn:
            conn.execute("INSERT INTO mesh_inbound_offers (transfer_id, sender_hostname, sender_fingerprint, session_id,"
                         " total_files, status, created_at) VALUES (?, ?, ?, ?, ?, 'pending', ?)",
                         (transfer_id, body.get("sender_hostname") if isinstance(body.get("sender_hostname"), str) else "",
                          body.get("sender_fingerprint") if isinstance(body.get("sender_fingerprint"), str) else "",
                          session_id, total, time.time()))
            for position, entry in enumerate(files):
                if not isinstance(entry, dict) or not isinstance(entry.get("relpath"), str):
                    raise HttpError(400, "each file needs a relpath")
                content = entry.get("content", "")
                conn.execute("INSERT INTO mesh_inbound_files (transfer_id, file_id, position, relpath, content)"
                             " VALUES (?, ?, ?, ?, ?)",
                             (transfer_id, "f%d" % position, position, entry["relpath"],
                              (content if isinstance(content, str) else "").encode("utf-8")))
        return {"transfer_id": transfer_id}

    @app.get("test/mesh/file_transfers/inbound/<id>")
    def offer_status(req):
        row = app.db.query_one("SELECT * FROM mesh_inbound_offers WHERE transfer_id = ?", (req.params["id"],))
        if row is None:
            raise HttpError(404, "unknown transfer")
        return {"status": row["status"], "destination_dir": row["destination_dir"],
                "paths_written": json.loads(row["paths_written"])}

    @app.post("test/mesh/file_transfers/throttle")
    def set_throttle(req):
        count = req.json_object(allow_empty=True).get("count")
        with lock:
            throttle["count"] = count if isinstance(count, int) and count >= 0 else 0
        return {"ok": True}


def register_send(app):
    @app.post("mesh/file_transfers/send")
    def send(req):
        body = req.json_object()
        session_id = body.get("session_id")
        fingerprint = body.get("receiver_fingerprint")
        paths = body.get("paths")
        if not isinstance(session_id, str) or not isinstance(fingerprint, str):
            return 400, {"ok": False, "error": "session_id and receiver_fingerprint are required"}
        row = app.db.query_one("SELECT * FROM mesh_sessions WHERE session_id = ?", (session_id,))
        if row is None:
            return 404, {"ok": False, "error": "No live session with that peer. Reconnect and try again."}
        if row["peer_fingerprint"] != fingerprint:
            return 400, {"ok": False, "error": "receiver does not match the session"}
        if not isinstance(paths, list) or not paths or len(paths) > MAX_PATHS \
                or not all(isinstance(p, str) and p for p in paths):
            return 400, {"ok": False, "error": "Choose at least one file."}
        for path in paths:
            if not os.path.isabs(path) or not os.path.isfile(path) or not os.access(path, os.R_OK):
                return 400, {"ok": False, "error": "Cannot read " + os.path.basename(path) + "."}
        transfer_id = "mxfer_" + secrets.token_hex(12)
        safe_fingerprint = "".join(c for c in fingerprint if c.isalnum() or c in "._-")[:128] or "peer"
        folder = app.config.kavo_dir / "mesh" / "peers" / safe_fingerprint / transfer_id
        folder.mkdir(parents=True, exist_ok=True)
        for path in paths:
            target = unused_path(folder / os.path.basename(path))
            with open(path, "rb") as source, open(target, "xb") as out:
                out.write(source.read())
        now = time.time()
        app.db.execute(
            "INSERT INTO mesh_file_transfers (transfer_id, session_id, receiver_fingerprint, paths, client_source,"
            " status, notify_peer, created_at, updated_at) VALUES (?, ?, ?, ?, 'send_sheet', 'sent', NULL, ?, ?)",
            (transfer_id, session_id, fingerprint, json.dumps(paths), now, now))
        audit(app, "file_transfer", "out", fingerprint, row["peer_nickname"] or row["peer_hostname"]
              or peer_name(app, fingerprint), "Sent %d file(s)." % len(paths))
        return {"ok": True, "transfer_id": transfer_id}
