"""Shared pieces of the mesh stand-in: the audit log and the tables every mesh module reads."""

from __future__ import annotations

import re
import time
from datetime import datetime, timezone

from ..server import HttpError
from ..lazy_pattern import LazyPattern

AUDIT_KEEP = 2000
FINGERPRINT_RE = LazyPattern(r"^[A-Za-z0-9._-]{1,256}$")


def body_text(body, key, required=True, limit=None):
    """A text member of a request body; 400 when missing (or empty when required) or over `limit`."""
    value = body.get(key)
    if not isinstance(value, str) or (required and not value) or (limit is not None and len(value) > limit):
        raise HttpError(400, key + " is required")
    return value


def now_text() -> str:
    return datetime.now(timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")


def migrate_audit(app):
    app.migrate("mesh_audit", [
        "CREATE TABLE IF NOT EXISTS mesh_audit ("
        " id INTEGER PRIMARY KEY AUTOINCREMENT, ts TEXT NOT NULL, type TEXT NOT NULL, dir TEXT NOT NULL,"
        " peer TEXT NOT NULL, peer_name TEXT NOT NULL, summary TEXT NOT NULL, conversation_id TEXT NOT NULL,"
        " body TEXT NOT NULL)",
    ])


def audit(app, kind: str, direction: str, peer: str, peer_name: str, summary: str, body: str = "",
          conversation_id: str = "") -> None:
    """Records one row of mesh traffic; the log keeps only the newest rows."""
    with app.db.transaction() as conn:
        conn.execute("INSERT INTO mesh_audit (ts, type, dir, peer, peer_name, summary, conversation_id, body)"
                     " VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                     (now_text(), kind, direction, peer, peer_name, summary, conversation_id, body))
        conn.execute("DELETE FROM mesh_audit WHERE id NOT IN (SELECT id FROM mesh_audit ORDER BY id DESC LIMIT ?)",
                     (AUDIT_KEEP,))


def peer_name(app, fingerprint: str) -> str:
    row = app.db.query_one("SELECT hostname, nickname FROM mesh_known_peers WHERE fingerprint = ?", (fingerprint,))
    if row is None:
        return ""
    return row["nickname"] or row["hostname"]


def stamp() -> float:
    return time.time()
