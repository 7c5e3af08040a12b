"""Kavo's own list of recently used files, as the quick panel reports it.

POST recents {"items": [{"path", "name", "last_opened"?, "is_icloud_placeholder"?}]}: the latest
list (at most 20 entries kept) replaces the stored one. The paths are only stored; the backend
never opens them. GET recents answers the stored list.
"""

from __future__ import annotations

import time

from ..server import HttpError

MAX_ITEMS = 20
MAX_TEXT = 4096


def register(app):
    app.migrate("recents", [
        "CREATE TABLE IF NOT EXISTS recent_files ("
        " position INTEGER PRIMARY KEY, path TEXT NOT NULL, name TEXT NOT NULL, last_opened TEXT,"
        " is_icloud_placeholder INTEGER NOT NULL DEFAULT 0, reported_at REAL NOT NULL)",
    ])

    @app.post("recents")
    def report(req):
        items = req.json_object().get("items")
        if not isinstance(items, list):
            raise HttpError(400, "items must be a list")
        kept = []
        for item in items:
            if not isinstance(item, dict):
                raise HttpError(400, "items must be objects")
            path, name = item.get("path"), item.get("name")
            if not isinstance(path, str) or not path or len(path) > MAX_TEXT \
                    or not isinstance(name, str) or len(name) > MAX_TEXT:
                raise HttpError(400, "path and name are required")
            last = item.get("last_opened") if isinstance(item.get("last_opened"), str) else None
            kept.append((path, name, last, 1 if item.get("is_icloud_placeholder") is True else 0))
        now = time.time()
        with app.db.transaction() as db:
            db.execute("DELETE FROM recent_files")
            for position, (path, name, last, placeholder) in enumerate(kept[:MAX_ITEMS]):
                db.execute("INSERT INTO recent_files (position, path, name, last_opened, is_icloud_placeholder,"
                           " reported_at) VALUES (?, ?, ?, ?, ?, ?)", (position, path, name, last, placeholder, now))
        return {"ok": True, "count": min(len(kept), MAX_ITEMS)}

    @app.get("recents")
    def listed(req):
        rows = app.db.query("SELECT * FROM recent_files ORDER BY position")
        out = []
        for r in rows:
            entry = {"path": r["path"], "name": r["name"]}
            if r["last_opened"] is not None:
                entry["last_opened"] = r["last_opened"]
            if r["is_icloud_placeholder"]:
                entry["is_icloud_placeholder"] = True
            out.append(entry)
        return {"items": out}
