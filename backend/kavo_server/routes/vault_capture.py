"""Vault captures: notes filed into the Vault, and attachments uploaded before their capture.

POST "vault/attachments" (multipart: "note_id", "project_id", the file as "file" or "files") stores one file
under ~/.kavo/vault_attachments and answers {"ok": true, "attachment": {"id": <UUID>, ...}}; with
the "note_id" of a stored note the file joins that note's attachments (413 over the size limit).
GET "vault/attachments/<id>" answers the file's bytes with its MIME type (404 when unknown).
DELETE "vault/attachments/<id>" removes an attachment, from its note too (404 when unknown).
GET "captures/<id>" answers {"capture": row, "attachments": [{"id", "mime_type", "created_at",
"metadata": {"original_filename"}}], "backlinks": [{"src_id"}]}; backlinks are the notes whose
body links [[its title]] (letter case ignored).
POST "captures" (JSON) stores a note; "attachment_refs" must name uploaded, unused attachments. A note
without a title is headed by the first line of its text.
GET "captures" lists the notes, newest first, with their attachments; the query narrows it
("status", "triage_state", "unfiled=true" for notes outside every project, "project_id",
"thread_id") and pages it ("limit" up to 500, "offset"); the reply says "has_more". Notes in the
trash ("deleted_at" set) are left out, or listed alone with "deleted_only=true".

PATCH "captures/<id>" changes "status" ("inbox", "filed", "archived"), "title", "body", "tags" and
"attachment_refs"; DELETE moves the note to the trash; POST "captures/<id>/file" ({"project_id",
"section"}), "/unfile" and "/restore" file, unfile and restore it. Each answers {"capture": row}.
A note's text, title or body longer than MAX_TEXT_CHARS is refused with 413 and an "error" that
names the limit.
POST "captures/process" ({"ids", "limit"}) marks notes processed (no model work on notes).
The path id "_invalid_id_" (what the app sends for an id it refuses) is answered with 400.

Every capture row carries the inbox's keys: "id", "title", "body", "kind", "source",
"created_at", "updated_at" (RFC 3339), "reason", "status", "project_id", "project_name", "tags",
"section", "metadata" (with "processing_state"), "deleted_at" (null or RFC 3339).
"""

from __future__ import annotations

import json
import re
import time

from ..server import HttpError, Response
from ._rfc3339 import rfc3339
from .chat import read_multipart
from ..lazy_pattern import LazyPattern
from ..lazy_module import secrets, uuid

ATTACHMENT_ID = LazyPattern(r"[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")
WIKILINK = LazyPattern(r"\[\[([^\]\n]+)\]\]")
CAPTURE_STATUSES = ("inbox", "filed", "archived")
INVALID_ID = "_invalid_id_"
# Notes are kept whole up to this many characters (a pasted log or book chapter of several MB);
# a longer one is refused with a text that says so and names the limit.
MAX_TEXT_CHARS = 16_000_000
HEADING_CHARS = 80


def too_long_text(what: str) -> str:
    """The refusal of a text longer than MAX_TEXT_CHARS: what was too long, and the limit."""
    return "%s is too long (the limit is %s characters)" % (what, format(MAX_TEXT_CHARS, ","))


def heading_of(text: str) -> str:
    """The first non-blank line of a text, cut to HEADING_CHARS."""
    line = next((part.strip() for part in text.splitlines() if part.strip()), "")
    if len(line) <= HEADING_CHARS:
        return line
    return line[:HEADING_CHARS - 1].rstrip() + "\u2026"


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
        # The app sends the file as "file"; "files" stays accepted for older clients.
        fields, files, errors = read_multipart(req, upload_dir, file_fields=("file", "files"))
        if len(files) != 1:
            for f in files:
                (upload_dir / f["stored"]).unlink(missing_ok=True)
            raise HttpError(413 if errors else 400, errors[0] if errors else "exactly one file expected")
        f = files[0]
        attachment_id = str(uuid.uuid4())
        note_id = fields.get("note_id", "")
        try:
            with app.db.transaction() as db:
                db.execute(
                    "INSERT INTO vault_attachments (id, stored, filename, size, note_id, project_id, created_at)"
                    " VALUES (?, ?, ?, ?, ?, ?, ?)",
                    (attachment_id, f["stored"], f["filename"], f["size"], note_id,
                     fields.get("project_id", ""), time.time()))
                if note_id and db.execute("SELECT 1 FROM vault_captures WHERE id = ? AND deleted_at IS NULL",
                                          (note_id,)).fetchone() is not None:
                    position = db.execute("SELECT COUNT(*) FROM vault_capture_attachments WHERE capture_id = ?",
                                          (note_id,)).fetchone()[0]
                    db.execute("INSERT INTO vault_capture_attachments (capture_id, attachment_id, position)"
                               " VALUES (?, ?, ?)", (note_id, attachment_id, position))
        except Exception:
            # An attachment that was not recorded keeps no file.
            (upload_dir / f["stored"]).unlink(missing_ok=True)
            raise
        row = app.db.query_one("SELECT * FROM vault_attachments WHERE id = ?", (attachment_id,))
        return {"ok": True, "attachment": attachment_json(row)}

    @app.get("vault/attachments/<id>")
    def download_attachment(req):
        row = app.db.query_one("SELECT * FROM vault_attachments WHERE id = ?", (req.params["id"],))
        path = upload_dir / row["stored"] if row is not None else None
        if path is None or not path.is_file():
            raise HttpError(404, "not found")
        import mimetypes  # not at start: only a served file needs it

        content_type = mimetypes.guess_type(row["filename"])[0] or "application/octet-stream"
        return Response.bytes(path.read_bytes(), content_type=content_type)

    @app.delete("vault/attachments/<id>")
    def delete_attachment(req):
        attachment_id = req.params["id"]
        row = app.db.query_one("SELECT * FROM vault_attachments WHERE id = ?", (attachment_id,))
        if row is None:
            raise HttpError(404, "not found")
        with app.db.transaction() as db:
            db.execute("DELETE FROM vault_capture_attachments WHERE attachment_id = ?", (attachment_id,))
            db.execute("DELETE FROM vault_attachments WHERE id = ?", (attachment_id,))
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
            raise HttpError(413, too_long_text("the note"))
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
        if title.strip():
            # A text that only repeats the title (a new note's "Untitled") is a title with no body yet.
            stored_body = "" if text.strip() == title.strip() else text
        else:
            # The inbox lists a note under its title and passes over one without: a thought saved
            # with no title is headed by its first line.
            title = heading_of(text)
            stored_body = text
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
                (capture_id, stored_body, source, thread_id, json.dumps(metadata), json.dumps(tags), section, status,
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
        clauses = ["deleted_at IS NOT NULL" if req.query.get("deleted_only") == "true" else "deleted_at IS NULL"]
        params = []
        for name in ("status", "triage_state", "thread_id", "project_id"):
            value = req.query.get(name)
            if value is not None:
                clauses.append(name + " = ?")
                params.append(value)
        if req.query.get("unfiled") == "true":
            clauses.append("project_id = ''")
        limit = req.query.get("limit")
        offset = req.query.get("offset", "0")
        if not offset.isdigit():
            raise HttpError(400, "invalid offset")
        sql = "SELECT * FROM vault_captures WHERE " + " AND ".join(clauses) + " ORDER BY created_at DESC, rowid DESC"
        if limit is not None:
            if not limit.isdigit() or not 0 < int(limit) <= 500:
                raise HttpError(400, "invalid limit")
            # One row more than asked tells whether another page follows.
            sql += " LIMIT ? OFFSET ?"
            params.extend([int(limit) + 1, int(offset)])
        elif int(offset):
            sql += " LIMIT -1 OFFSET ?"
            params.append(int(offset))
        rows = app.db.query(sql, tuple(params))
        has_more = limit is not None and len(rows) > int(limit)
        if has_more:
            rows = rows[:int(limit)]
        return {"ok": True, "captures": [capture_json(r) for r in rows], "has_more": has_more}

    def stored_capture(capture_id: str, include_deleted: bool = False):
        if capture_id == INVALID_ID:
            raise HttpError(400, "invalid id")
        row = app.db.query_one("SELECT * FROM vault_captures WHERE id = ?", (capture_id,))
        if row is None or (row["deleted_at"] is not None and not include_deleted):
            raise HttpError(404, "not found")
        return row

    def reply_with(capture_id: str, event: str) -> dict:
        capture = capture_json(app.db.query_one("SELECT * FROM vault_captures WHERE id = ?", (capture_id,)))
        app.bus.publish("captures", {"type": event, "capture_id": capture_id})
        return {"ok": True, "capture": capture}

    def detail_attachment_json(row) -> dict:
        import mimetypes  # not at start: only a served file needs it

        mime_type = mimetypes.guess_type(row["filename"])[0] or "application/octet-stream"
        return {"id": row["id"], "mime_type": mime_type, "created_at": rfc3339(row["created_at"]),
                "metadata": {"original_filename": row["filename"]}}

    def backlinks_of(row) -> list:
        title = (row["title"] or "").strip().lower()
        if not title:
            return []
        links = []
        for other in app.db.query("SELECT id, text FROM vault_captures WHERE id != ? AND deleted_at IS NULL"
                                  " ORDER BY created_at, id", (row["id"],)):
            targets = {m.group(1).split("|")[0].strip().lower() for m in WIKILINK.finditer(other["text"])}
            if title in targets:
                links.append({"src_id": other["id"]})
        return links

    @app.get("captures/<id>")
    def capture_detail(req):
        row = stored_capture(req.params["id"])
        attachments = app.db.query(
            "SELECT a.* FROM vault_capture_attachments c JOIN vault_attachments a ON a.id = c.attachment_id"
            " WHERE c.capture_id = ? ORDER BY c.position", (row["id"],))
        return {"ok": True, "capture": capture_json(row),
                "attachments": [detail_attachment_json(a) for a in attachments],
                "backlinks": backlinks_of(row)}

    @app.patch("captures/<id>")
    def update_capture(req):
        capture_id = req.params["id"]
        stored_capture(capture_id)
        body = req.json_object()
        changes = {}
        status = body.get("status")
        if status is not None:
            if status not in CAPTURE_STATUSES:
                raise HttpError(400, "invalid status")
            changes["status"] = status
            changes["triage_state"] = status
        for key, column, name in (("title", "title", "the title"), ("body", "text", "the note")):
            if key in body:
                if not isinstance(body[key], str):
                    raise HttpError(400, "invalid " + key)
                if len(body[key]) > MAX_TEXT_CHARS:
                    raise HttpError(413, too_long_text(name))
                changes[column] = body[key]
        if "tags" in body:
            tags = body["tags"]
            if not isinstance(tags, list) or not all(isinstance(t, str) for t in tags):
                raise HttpError(400, "invalid tags")
            changes["tags"] = json.dumps(tags)
        refs = body.get("attachment_refs")
        if refs is not None and (not isinstance(refs, list)
                                 or not all(isinstance(r, str) and ATTACHMENT_ID.fullmatch(r) for r in refs)
                                 or len(set(refs)) != len(refs)):
            raise HttpError(400, "invalid attachment_refs")
        with app.db.transaction() as db:
            if refs is not None:
                for ref in refs:
                    if db.execute("SELECT 1 FROM vault_attachments WHERE id = ?", (ref,)).fetchone() is None:
                        raise HttpError(400, "unknown attachment")
                    owner = db.execute("SELECT capture_id FROM vault_capture_attachments WHERE attachment_id = ?",
                                       (ref,)).fetchone()
                    if owner is not None and owner[0] != capture_id:
                        raise HttpError(409, "attachment already used")
                db.execute("DELETE FROM vault_capture_attachments WHERE capture_id = ?", (capture_id,))
                for position, ref in enumerate(refs):
                    db.execute("INSERT INTO vault_capture_attachments (capture_id, attachment_id, position)"
                               " VALUES (?, ?, ?)", (capture_id, ref, position))
            changes["updated_at"] = time.time()
            # Column names come from the fixed table above, never from the request.
            assignments = ", ".join(column + " = ?" for column in changes)
            db.execute("UPDATE vault_captures SET " + assignments + " WHERE id = ?",
                       tuple(changes.values()) + (capture_id,))
        return reply_with(capture_id, "capture_updated")

    @app.delete("captures/<id>")
    def delete_capture(req):
        capture_id = req.params["id"]
        stored_capture(capture_id)
        app.db.execute("UPDATE vault_captures SET deleted_at = ?, updated_at = ? WHERE id = ?",
                       (time.time(), time.time(), capture_id))
        return reply_with(capture_id, "capture_deleted")

    @app.post("captures/<id>/restore")
    def restore_capture(req):
        capture_id = req.params["id"]
        row = stored_capture(capture_id, include_deleted=True)
        if row["deleted_at"] is None:
            raise HttpError(409, "not deleted")
        app.db.execute("UPDATE vault_captures SET deleted_at = NULL, updated_at = ? WHERE id = ?",
                       (time.time(), capture_id))
        return reply_with(capture_id, "capture_restored")

    @app.post("captures/<id>/file")
    def file_capture(req):
        capture_id = req.params["id"]
        stored_capture(capture_id)
        body = req.json_object()
        project_id = body.get("project_id")
        if not isinstance(project_id, str) or not project_id:
            raise HttpError(400, "project_id is required")
        if not project_name(project_id):
            raise HttpError(404, "project not found")
        section = body.get("section", "")
        if not isinstance(section, str):
            raise HttpError(400, "invalid section")
        app.db.execute("UPDATE vault_captures SET project_id = ?, section = ?, status = 'filed', triage_state = 'filed',"
                       " updated_at = ? WHERE id = ?", (project_id, section.strip(), time.time(), capture_id))
        return reply_with(capture_id, "capture_filed")

    @app.post("captures/<id>/unfile")
    def unfile_capture(req):
        capture_id = req.params["id"]
        stored_capture(capture_id)
        app.db.execute("UPDATE vault_captures SET project_id = '', section = '', status = 'inbox',"
                       " triage_state = 'inbox', updated_at = ? WHERE id = ?", (time.time(), capture_id))
        return reply_with(capture_id, "capture_unfiled")

    @app.post("captures/process")
    def process_captures(req):
        body = req.json_object()
        ids = body.get("ids")
        limit = body.get("limit", 50)
        if not isinstance(ids, list) or not all(isinstance(i, str) for i in ids):
            raise HttpError(400, "ids must be a list of strings")
        if not isinstance(limit, int) or isinstance(limit, bool) or limit < 1:
            raise HttpError(400, "invalid limit")
        processed = []
        for capture_id in ids[:limit]:
            row = app.db.query_one("SELECT metadata FROM vault_captures WHERE id = ? AND deleted_at IS NULL",
                                   (capture_id,))
            if row is None:
                continue
            metadata = json.loads(row["metadata"])
            # The stand-in has no model for notes: processing records the state and nothing else.
            metadata["processing_state"] = "processed"
            app.db.execute("UPDATE vault_captures SET metadata = ?, updated_at = ? WHERE id = ?",
                           (json.dumps(metadata), time.time(), capture_id))
            processed.append(capture_id)
        return {"ok": True, "processed": processed}
