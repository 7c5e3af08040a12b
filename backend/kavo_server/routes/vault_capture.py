"""Vault captures: notes filed into the Vault, and attachments uploaded before their capture.

POST "vault/attachments" (multipart: "note_id", "project_id", the file as "files") stores one file
under ~/.kavo/vault_attachments and answers {"ok": true, "attachment": {"id": "vatt_<hex>", ...}}.
DELETE "vault/attachments/<id>" removes an attachment that no capture references yet.
POST "captures" (JSON) stores a note; "attachment_refs" must name uploaded, unused attachments.
GET "captures" lists the notes, newest first, with their attachments; the query narrows it
("status", "triage_state", "unfiled=true" for notes outside every project, "project_id",
"thread_id", "limit"). Notes in the trash ("deleted_at" set) are left out.

Every capture row carries the inbox's keys: "id", "title", "body", "kind", "source",
"created_at", "updated_at" (RFC 3339), "reason", "status", "project_id", "project_name", "tags",
"section", "metadata" (with "processing_state"), "deleted_at" (null or RFC 3339).
"""

from __future__ import annotations

import json
import re
import secrets
import time

from ..server import HttpError
from ._rfc3339 import rfc3339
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
        "ALTER TABLE vault_captures ADD COLUMN title TEXT NOT NULL DEFAULT ''",
        "ALTER TABLE vault_captures ADD COLUMN kind TEXT NOT NULL DEFAULT 'raw'",
        "ALTER TABLE vault_captures ADD COLUMN reason TEXT NOT NULL DEFAULT ''",
        "ALTER TABLE vault_captures ADD COLUMN project_id TEXT NOT NULL DEFAULT ''",
        "ALTER TABLE vault_captures ADD COLUMN triage_state TEXT NOT NULL DEFAULT 'inbox'",
        "ALTER TABLE vault_captures ADD COLUMN updated_at REAL",
        "ALTER TABLE vault_captures ADD COLUMN deleted_at REAL",
        "UPDATE vault_captures SET triage_state = status WHERE status IN ('filed', 'inbox')",
    ])
    upload_dir = app.config.kavo_dir / "vault_attachments"

    def attachment_json(row) -> dict:
        return {"id": row["id"], "filename": row["filename"], "size": row["size"]}

    def project_name(project_id: str) -> str:
        if not project_id:
            return ""
        try:
            row = app.db.query_one("SELECT name FROM capture_projects WHERE id = ?", (project_id,))
        except Exception:
            return ""  # no project store yet
        return row["name"] if row else ""

    def capture_json(row) -> dict:
        refs = app.db.query(
            "SELECT a.* FROM vault_capture_attachments c JOIN vault_attachments a ON a.id = c.attachment_id"
            " WHERE c.capture_id = ? ORDER BY c.position", (row["id"],))
        metadata = json.loads(row["metadata"])
        metadata.setdefault("processing_state", "raw")
        updated = row["updated_at"] if row["updated_at"] is not None else row["created_at"]
        return {
            "id": row["id"], "item_type": "capture", "text": row["text"], "source": row["source"],
            "thread_id": row["thread_id"], "metadata": metadata, "tags": json.loads(row["tags"]),
            "section": row["section"], "status": row["status"], "ts": row["created_at"],
            "attachments": [attachment_json(a) for a in refs],
            "title": row["title"], "body": row["text"], "kind": row["kind"], "reason": row["reason"],
            "triage_state": row["triage_state"], "project_id": row["project_id"],
            "project_name": project_name(row["project_id"]),
            "created_at": rfc3339(row["created_at"]), "updated_at": rfc3339(updated),
            "deleted_at": rfc3339(row["deleted_at"]) if row["deleted_at"] is not None else None,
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
        capture = store_capture(req.json_object())
        return {"ok": True, "capture": capture}

    def store_capture(body: dict) -> dict:
        """Stores one note from a request body and returns its row; raises HttpError when refused."""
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
        title = body.get("title") if isinstance(body.get("title"), str) else ""
        kind = body.get("kind") if isinstance(body.get("kind"), str) and body.get("kind") else "raw"
        reason = body.get("reason") if isinstance(body.get("reason"), str) else ""
        project_id = body.get("project_id") if isinstance(body.get("project_id"), str) else ""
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
            now = time.time()
            db.execute(
                "INSERT INTO vault_captures (id, text, source, thread_id, metadata, tags, section, status, created_at,"
                " title, kind, reason, project_id, triage_state, updated_at)"
                " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                (capture_id, text, source, thread_id, json.dumps(metadata), json.dumps(tags), section, status,
                 now, title, kind, reason, project_id, status, now))
            for position, ref in enumerate(refs):
                db.execute("INSERT INTO vault_capture_attachments (capture_id, attachment_id, position) VALUES (?, ?, ?)",
                           (capture_id, ref, position))
        row = app.db.query_one("SELECT * FROM vault_captures WHERE id = ?", (capture_id,))
        capture = capture_json(row)
        app.bus.publish("captures", {"type": "capture_created", "capture_id": capture_id})
        return capture

    app.state["vault_create_capture"] = store_capture

    @app.get("captures")
    def list_captures(req):
        # Each narrowing is a fixed clause with a bound value; nothing of the query enters the SQL text.
        clauses = ["deleted_at IS NULL"]
        params = []
        for name in ("status", "triage_state", "thread_id", "project_id"):
            value = req.query.get(name)
            if value is not None:
                clauses.append(name + " = ?")
                params.append(value)
        if req.query.get("unfiled") == "true":
            clauses.append("project_id = ''")
        limit = req.query.get("limit")
        sql = "SELECT * FROM vault_captures WHERE " + " AND ".join(clauses) + " ORDER BY created_at DESC, rowid DESC"
        if limit is not None:
            if not limit.isdigit() or not 0 < int(limit) <= 500:
                raise HttpError(400, "invalid limit")
            sql += " LIMIT ?"
            params.append(int(limit))
        return {"captures": [capture_json(r) for r in app.db.query(sql, tuple(params))]}
