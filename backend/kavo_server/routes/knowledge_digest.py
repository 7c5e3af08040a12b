"""Knowledge digest of a chat attachment: files an uploaded file into a knowledge folder.

A digest names the attachment by the last part of its URL (an "att_<n>" id, or a stored upload
name) and the conversation it was sent in; it goes into a new folder (label, ingest profile) or an existing
one (folder slug). Folders and items are stored in SQLite; the digest itself reads the file in
the background and records its size and a short excerpt.
"""

from __future__ import annotations

import json
import re
import threading
import time

from ..server import HttpError
from ..lazy_pattern import LazyPattern

_ATTACHMENT_ID = LazyPattern(r"^(att_[0-9]{1,18}|[0-9a-f]{32}(\.[A-Za-z0-9]{1,10})?)$")
_STORED_NAME = LazyPattern(r"^[0-9a-f]{32}(\.[A-Za-z0-9]{1,10})?$")
MAX_LABEL_LENGTH = 120
EXCERPT_BYTES = 2000


def slug_for(label: str) -> str:
    slug = re.sub(r"[^a-z0-9]+", "-", label.lower()).strip("-")
    return slug[:60] or "folder"


def register(app):
    app.migrate("knowledge_digest", [
        "CREATE TABLE IF NOT EXISTS knowledge_digest_folders ("
        " slug TEXT PRIMARY KEY, label TEXT NOT NULL, ingest_profile TEXT NOT NULL, created_at REAL NOT NULL)",
        "CREATE TABLE IF NOT EXISTS knowledge_digest_items ("
        " folder_slug TEXT NOT NULL, attachment_id TEXT NOT NULL, thread_id TEXT NOT NULL,"
        " filename TEXT NOT NULL, status TEXT NOT NULL, size INTEGER NOT NULL DEFAULT 0,"
        " excerpt TEXT NOT NULL DEFAULT '', updated_at REAL NOT NULL,"
        " PRIMARY KEY (folder_slug, attachment_id))",
    ])
    upload_dir = app.config.kavo_dir / "uploads"

    def attachment_of(thread_id: str, attachment_id: str):
        """The attachment's file name when it was sent in that conversation, else None."""
        rows = app.db.query(
            "SELECT file_attachments FROM chat_messages WHERE thread_id = ? AND role = 'user'"
            " AND file_attachments != '[]'", (thread_id,))
        for row in rows:
            for item in json.loads(row["file_attachments"] or "[]"):
                url = item.get("url", "") if isinstance(item, dict) else ""
                if url.rsplit("/", 1)[-1] == attachment_id:
                    return item.get("filename") or attachment_id
        return None

    def stored_name(attachment_id: str):
        """The upload's stored file name; an "att_<n>" id is looked up, never used as a path."""
        if _STORED_NAME.match(attachment_id):
            return attachment_id
        resolve = app.state.get("chat_attachment_stored_name")
        stored = resolve(attachment_id) if resolve is not None else None
        return stored if stored and _STORED_NAME.match(stored) else None

    def record_job(slug: str, attachment_id: str, thread_id: str, state: str, summary: str) -> None:
        # The digest is a job run of the agent's background machinery: the activity feed shows it.
        record = app.state.get("activity_record")
        if record is not None:
            record("knowledge_digest", state, summary, job_id="digest:%s:%s" % (slug, attachment_id),
                   thread_id=thread_id, meta={"folder": slug})

    def digest(slug: str, attachment_id: str, thread_id: str = "") -> None:
        try:
            stored = stored_name(attachment_id)
            if stored is None:
                raise OSError("the upload is gone")
            path = upload_dir / stored
            size = path.stat().st_size
            with open(path, "rb") as f:
                excerpt = f.read(EXCERPT_BYTES).decode("utf-8", "replace")
            status = "done"
        except OSError:
            size, excerpt, status = 0, "", "failed"
        app.db.execute("UPDATE knowledge_digest_items SET status = ?, size = ?, excerpt = ?, updated_at = ?"
                       " WHERE folder_slug = ? AND attachment_id = ?",
                       (status, size, excerpt, time.time(), slug, attachment_id))
        if status == "done":
            record_job(slug, attachment_id, thread_id, "completed", "Digested a file into %s" % slug)
        else:
            record_job(slug, attachment_id, thread_id, "error", "Could not digest a file into %s" % slug)

    @app.post("knowledge/digest")
    def start_digest(req):
        body = req.json_object()
        if "attachment_id" not in body and isinstance(body.get("path"), str):
            # A folder, file or web page of the library's Add Documents sheet.
            path = body["path"].strip()
            label = body.get("label")
            if not path:
                raise HttpError(400, "path is required")
            if not isinstance(label, str) or not label.strip():
                raise HttpError(400, "Folder name is required.")
            profile = body.get("ingest_profile") if body.get("ingest_profile") in ("repo", "docs") else "auto"
            allow_outside = body.get("allow_outside_workspace") is True
            return {"ok": True, "slug": app.knowledge_digest_path(path, label.strip()[:MAX_LABEL_LENGTH], profile,
                                                                   allow_outside)}
        attachment_id = body.get("attachment_id")
        thread_id = body.get("thread_id")
        if not isinstance(attachment_id, str) or not isinstance(thread_id, str) or not thread_id.strip():
            raise HttpError(400, "Attachment is required.")
        if not _ATTACHMENT_ID.match(attachment_id):
            raise HttpError(400, "Unknown attachment.")
        filename = attachment_of(thread_id, attachment_id)
        stored = stored_name(attachment_id)
        if filename is None or stored is None or not (upload_dir / stored).is_file():
            raise HttpError(404, "Attachment not found in this conversation.")

        folder_slug = body.get("folder_slug")
        update = body.get("update") is True
        if isinstance(folder_slug, str) and folder_slug.strip():
            slug = folder_slug.strip()
            if app.db.query_one("SELECT 1 FROM knowledge_digest_folders WHERE slug = ?", (slug,)) is None:
                raise HttpError(404, "Folder not found.")
        else:
            label = body.get("label")
            if not isinstance(label, str) or not label.strip():
                raise HttpError(400, "Folder name is required.")
            label = label.strip()[:MAX_LABEL_LENGTH]
            profile = "repo" if body.get("ingest_profile") == "repo" else "docs"
            slug = slug_for(label)
            app.db.execute("INSERT OR IGNORE INTO knowledge_digest_folders VALUES (?, ?, ?, ?)",
                           (slug, label, profile, time.time()))

        existing = app.db.query_one(
            "SELECT status FROM knowledge_digest_items WHERE folder_slug = ? AND attachment_id = ?",
            (slug, attachment_id))
        if existing is not None and not update:
            return 409, {"ok": False, "error": "%s already exists in this folder. Send update=true to "
                                               "refresh/update it." % filename}
        app.db.execute("INSERT OR REPLACE INTO knowledge_digest_items"
                       " (folder_slug, attachment_id, thread_id, filename, status, updated_at)"
                       " VALUES (?, ?, ?, ?, 'queued', ?)",
                       (slug, attachment_id, thread_id, filename, time.time()))
        record_job(slug, attachment_id, thread_id, "started", "Digesting %s into %s" % (filename, slug))
        threading.Thread(target=digest, args=(slug, attachment_id, thread_id), daemon=True, name="digest").start()
        return {"ok": True, "slug": slug}

    @app.get("knowledge/digest/<slug>")
    def digest_status(req):
        slug = req.params["slug"]
        folder = app.db.query_one("SELECT label, ingest_profile FROM knowledge_digest_folders WHERE slug = ?", (slug,))
        if folder is None:
            raise HttpError(404, "Folder not found.")
        items = app.db.query(
            "SELECT attachment_id, filename, status, size FROM knowledge_digest_items WHERE folder_slug = ?"
            " ORDER BY updated_at", (slug,))
        return {"slug": slug, "label": folder["label"], "ingest_profile": folder["ingest_profile"],
                "items": [dict(r) for r in items]}
