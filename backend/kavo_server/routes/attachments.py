"""Files uploaded with chat messages, served by attachment id: GET "attachment/id/att_<n>".

Each uploaded file gets a stable id "att_<n>" the first time it is seen: either when the chat
registers it (through app.state["chat_register_attachment"]) or when a request asks for an id
that is not known yet and the stored messages are indexed again. Only files that a stored message
names are served; the file is always taken from the uploads folder under its stored name, never
from anything in the request. An optional "thread_id" query item must name the file's own
conversation.
"""

from __future__ import annotations

import json
import re
import time

from ..server import HttpError
from .chat import _FileResponse
from ..lazy_pattern import LazyPattern

TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Optional

ATTACHMENT_ID = LazyPattern(r"att_([0-9]{1,18})")
STORED_NAME = LazyPattern(r"[0-9a-f]{32}(\.[A-Za-z0-9]{1,10})?")
UPLOAD_URL = LazyPattern(r"/chat/uploads/([0-9a-f]{32}(?:\.[A-Za-z0-9]{1,10})?)$")
# Types served with their own content type; everything else is a download.
INLINE_TYPES = {"image/png", "image/jpeg", "image/gif", "image/webp", "image/bmp", "application/pdf", "text/plain"}


def content_type_for(filename: str) -> str:
    import mimetypes  # not at start: only a served file needs it

    guessed, _ = mimetypes.guess_type(filename, strict=False)
    if guessed in INLINE_TYPES:
        return guessed
    return "application/octet-stream"


def register(app):
    app.migrate("attachments", [
        "CREATE TABLE IF NOT EXISTS chat_attachments ("
        " id INTEGER PRIMARY KEY AUTOINCREMENT, stored TEXT NOT NULL UNIQUE, filename TEXT NOT NULL,"
        " thread_id TEXT NOT NULL, created_at REAL NOT NULL)",
    ])
    upload_dir = app.config.kavo_dir / "uploads"

    def register_attachment(thread_id: str, stored: str, filename: str) -> Optional[str]:
        """The id of an uploaded file, assigned on first sight; None for a name that is no upload."""
        if not STORED_NAME.fullmatch(stored or ""):
            return None
        app.db.execute(
            "INSERT OR IGNORE INTO chat_attachments (stored, filename, thread_id, created_at) VALUES (?, ?, ?, ?)",
            (stored, filename or "file", thread_id, time.time()))
        row = app.db.query_one("SELECT id FROM chat_attachments WHERE stored = ?", (stored,))
        return "att_%d" % row["id"] if row else None

    def index_stored_messages() -> None:
        """Assigns ids to the uploads that stored messages name, in message order."""
        try:
            rows = app.db.query("SELECT thread_id, file_attachments FROM chat_messages ORDER BY id")
        except Exception:  # the chat's table is not there (yet)
            return
        for row in rows:
            try:
                attachments = json.loads(row["file_attachments"] or "[]")
            except ValueError:
                continue
            for attachment in attachments if isinstance(attachments, list) else []:
                if not isinstance(attachment, dict) or not isinstance(attachment.get("url"), str):
                    continue
                m = UPLOAD_URL.search(attachment["url"])
                if m:
                    register_attachment(row["thread_id"], m.group(1), str(attachment.get("filename") or "file"))

    def lookup(attachment_id: str):
        m = ATTACHMENT_ID.fullmatch(attachment_id)
        if not m:
            return None
        row = app.db.query_one("SELECT * FROM chat_attachments WHERE id = ?", (int(m.group(1)),))
        if row is None:
            index_stored_messages()
            row = app.db.query_one("SELECT * FROM chat_attachments WHERE id = ?", (int(m.group(1)),))
        return row

    app.state["chat_register_attachment"] = register_attachment

    def stored_name(attachment_id: str) -> Optional[str]:
        row = lookup(attachment_id)
        return row["stored"] if row is not None else None

    app.state["chat_attachment_stored_name"] = stored_name

    @app.get("attachment/id/<id>")
    def get_attachment(req):
        row = lookup(req.params["id"])
        if row is None or not STORED_NAME.fullmatch(row["stored"]):
            raise HttpError(404, "not found")
        thread_id = req.query.get("thread_id")
        if thread_id is not None and thread_id != row["thread_id"]:
            raise HttpError(404, "not found")
        try:
            f = open(upload_dir / row["stored"], "rb")
        except OSError:
            raise HttpError(404, "not found")
        response = _FileResponse(f)
        response.content_type = content_type_for(row["filename"])
        return response

    @app.get("chat/attachments")
    def list_attachments(req):
        thread_id = req.query.get("thread_id", "")
        if not thread_id:
            raise HttpError(400, "thread_id is required")
        index_stored_messages()
        port = req.handler.server.server_address[1]
        rows = app.db.query("SELECT id, filename FROM chat_attachments WHERE thread_id = ? ORDER BY id", (thread_id,))
        return {"attachments": [{"id": "att_%d" % r["id"], "filename": r["filename"],
                                 "url": "http://127.0.0.1:%d/attachment/id/att_%d" % (port, r["id"])}
                                for r in rows]}
