"""Vault captures: notes filed into the Vault, and attachments uploaded before their capture.

POST "vault/attachments" (multipart: "note_id", "project_id", the file as "files") stores one file
under ~/.kavo/vault_attachments and answers {"ok": true, "attachment": {"id": "vatt_<hex>", ...}}.
DELETE "vault/attachments/<id>" removes an attachment that no capture references yet.
POST "captures" (JSON) stores a note; "attachment_refs" must name uploaded, unused attachments.
GET "captures" lists the notes, newest first, with their attachments.
"""

from __future__ import annotations

import json
import re
import secrets
import time

from ..server import HttpError
from .chat import read_multipart

ATTACHMENT_ID = re.compile(r"vatt_[0-9a-f]{32}")
MAX_TEXT_CHARS = 200_000


def register(app):
    app.migrate("vault_capture", [
        "CREATE TABLE IF NOT EXISTS vault_attachments ("
        " id TEXT PRIMARY KEY, stored TEXT NOT NULL, filename TEXT NOT NULL, size INTEGER NOT NULL,"
        " note_id TEXT NOT NULL DEFAULT '', project_id TEXT NOT NULL DEFAULT '', created_at REAL NOT NULL)",
        "CREATE TABLE IF NOT EXISTS vault_captures ("
        " id TEXT PRIMARY KEY, text TEXT NOT NULL, source TEXT NOT NULL, thread_id TEXT NOT NULL,"
        " metadata TEXT NOT NULL, tags TEXT NOT NULL, section TEXT NOT NULL, status TEXT NOT NULL,"
        " created_at REAL NOT NULL)",
        "CREATE TABLE IF NOT EXISTS vault_capture_attachments ("
        " capture_id TEXT NOT NULL, attachment_id TEXT NOT NULL UNIQUE, position INTEGER NOT NULL)",
    ])
    upload_dir = app.config.kavo_dir / "vault_attachments"

    def attachment_json(row) -> dict:
        return {"id": row["id"], "filename": row["filename"], "size": row["size"]}

    def capture_json(row) -> dict:
        refs = app.db.query(
            "SELECT a.* FROM vault_capture_attachments c JOIN vault_attachments a ON a.id = c.attachment_id"
            " WHERE c.capture_id = ? ORDER BY c.position", (row["id"],))
        return {
            "id": row["id"], "item_type": "capture", "text": row["text"], "source": row["source"],
            "thread_id": row["thread_id"], "metadata": json.loads(row["metadata"]), "tags": json.loads(row["tags"]),
            "section": row["section"], "status": row["status"], "ts": row["created_at"],
            "attachments": [attachment_json(a) for a in refs],
        }

    @app.post("vault/attachments")
    def upload_attachment(req):
        fields, files, errors = read_multipart(req, upload_dir)
        if len(files) != 1:
            for f in files:
                (upload_dir / f["stored"]).unlink(missing_ok=True)
            raise HttpError(413 if errors else 400, errors[0] if errors else "exactly one file expected")
        f = files[0]
        attachment_id = "vatt_" + secrets.token_hex(16)
        app.db.execute(
            "INSERT INTO vault_attachments (id, stored, filename, size, note_id, project_id, created_at)"
            " VALUES (?, ?, ?, ?, ?, ?, ?)",
            (attachment_id, f["stored"], f["filename"], f["size"], fields.get("note_id", ""),
             fields.get("project_id", ""), time.time()))
        row = app.db.query_one("SELECT * FROM vault_attachments WHERE id = ?", (attachment_id,))
        return {"ok": True, "attachment": attachment_json(row)}

    @app.delete("vault/attachments/<id>")
    def delete_attachment(req):
        attachment_id = req.params["id"]
        row = app.db.query_one("SELECT * FROM vault_attachments WHERE id = ?", (attachment_id,))
        if row is None:
            raise HttpError(404, "not found")
        if app.db.query_one("SELECT 1 FROM vault_capture_attachments WHERE attachment_id = ?", (attachment_id,)):
            raise HttpError(409, "attachment belongs to a capture")
        app.db.execute("DELETE FROM vault_attachments WHERE id = ?", (attachment_id,))
        (upload_dir / row["stored"]).unlink(missing_ok=True)

    @app.post("captures")
    def create_capture(req):
        body = req.json_object()
        text = body.get("text")
        if not isinstance(text, str) or not text.strip():
            raise HttpError(400, "text is required")
        if len(text) > MAX_TEXT_CHARS:
            raise HttpError(413, "text too long")
        source = body.get("source") if isinstance(body.get("source"), str) else "vault"
        thread_id = body.get("thread_id") if isinstance(body.get("thread_id"), str) else ""
        metadata = body.get("metadata") if isinstance(body.get("metadata"), dict) else {}
        tags = [t for t in body.get("tags", []) if isinstance(t, str)] if isinstance(body.get("tags"), list) else []
        section = body.get("section") if isinstance(body.get("section"), str) else ""
        refs = body.get("attachment_refs", [])
        if not isinstance(refs, list) or not all(isinstance(r, str) and ATTACHMENT_ID.fullmatch(r) for r in refs):
            raise HttpError(400, "invalid attachment_refs")
        if len(set(refs)) != len(refs):
            raise HttpError(400, "invalid attachment_refs")
        status = "filed" if metadata.get("triage_state") == "filed" else "inbox"
        capture_id = "cap_" + secrets.token_hex(12)
        with app.db.transaction() as db:
            if metadata.get("allow_duplicate") is not True:
                same = db.execute("SELECT 1 FROM vault_captures WHERE text = ? AND source = ? AND status != 'archived'",
                                  (text, source)).fetchone()
                if same:
                    raise HttpError(409, "duplicate capture")
            for ref in refs:
                if db.execute("SELECT 1 FROM vault_attachments WHERE id = ?", (ref,)).fetchone() is None:
                    raise HttpError(400, "unknown attachment")
                if db.execute("SELECT 1 FROM vault_capture_attachments WHERE attachment_id = ?", (ref,)).fetchone():
                    raise HttpError(409, "attachment already used")
            db.execute(
                "INSERT INTO vault_captures (id, text, source, thread_id, metadata, tags, section, status, created_at)"
                " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                (capture_id, text, source, thread_id, json.dumps(metadata), json.dumps(tags), section, status,
                 time.time()))
            for position, ref in enumerate(refs):
                db.execute("INSERT INTO vault_capture_attachments (capture_id, attachment_id, position) VALUES (?, ?, ?)",
                           (capture_id, ref, position))
        row = app.db.query_one("SELECT * FROM vault_captures WHERE id = ?", (capture_id,))
        capture = capture_json(row)
        app.bus.publish("captures", {"type": "capture_created", "capture_id": capture_id})
        return {"ok": True, "capture": capture}

    @app.get("captures")
    def list_captures(req):
        rows = app.db.query("SELECT * FROM vault_captures ORDER BY created_at DESC, rowid DESC")
        thread_id = req.query.get("thread_id")
        return {"captures": [capture_json(r) for r in rows if thread_id is None or r["thread_id"] == thread_id]}
