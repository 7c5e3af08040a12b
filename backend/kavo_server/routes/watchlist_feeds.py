"""The watchlist of web pages and the list of RSS/Atom feed subscriptions.

Both are edited from the heartbeat settings. Entries live in SQLite; the
stand-in does not fetch the pages or feeds itself.
"""

import time
from urllib.parse import urlsplit

from ..lazy_module import secrets

MAX_URL_LENGTH = 2048
MAX_LABEL_LENGTH = 200


def _clean_entry(req):
    body = req.json_object()
    url = body.get("url")
    label = body.get("label", "")
    if not isinstance(url, str) or not isinstance(label, str):
        return None, None, (400, {"error": "invalid body", "message": "URL and label must be text"})
    url = url.strip()
    label = label.strip()
    parts = urlsplit(url)
    if parts.scheme.lower() not in ("http", "https") or not parts.netloc or len(url) > MAX_URL_LENGTH:
        return None, None, (400, {"error": "invalid url", "message": "Enter an http or https address"})
    if len(label) > MAX_LABEL_LENGTH:
        return None, None, (400, {"error": "label too long", "message": "Label is too long"})
    return url, label, None


def _row_to_target(row):
    return {
        "id": row["id"],
        "url": row["url"],
        "label": row["label"],
        "created_ts": row["created_ts"],
        "last_checked_ts": row["last_checked_ts"],
    }


def _row_to_feed(row):
    return {
        "id": row["id"],
        "url": row["url"],
        "label": row["label"],
        "created_ts": row["created_ts"],
    }


# path, table, list key, item key, row reader, duplicate text, "added" prefix, missing text.
# Table names are fixed here, never taken from a request.
_COLLECTIONS = (
    ("watchlist", "watch_targets", "targets", "target", _row_to_target,
     "Already watching this page", "Watching ", "No such watch target"),
    ("feeds", "feed_subscriptions", "feeds", "feed", _row_to_feed,
     "Already subscribed to this feed", "Subscribed to ", "No such feed"),
)


def _register_collection(app, path, table, list_key, item_key, to_dict, duplicate, added, missing):
    @app.get(path)
    def list_entries(req):
        rows = app.db.query(f"SELECT * FROM {table} ORDER BY created_ts, id")
        return 200, {list_key: [to_dict(r) for r in rows]}

    @app.post(path)
    def add_entry(req):
        url, label, problem = _clean_entry(req)
        if problem:
            return problem
        with app.db.transaction() as conn:
            if conn.execute(f"SELECT 1 FROM {table} WHERE url = ?", (url,)).fetchone():
                return 409, {"error": "duplicate", "message": duplicate}
            entry_id = secrets.token_hex(8)
            conn.execute(f"INSERT INTO {table} (id, url, label, created_ts) VALUES (?, ?, ?, ?)",
                         (entry_id, url, label, time.time()))
        row = app.db.query_one(f"SELECT * FROM {table} WHERE id = ?", (entry_id,))
        return 200, {"ok": True, "message": added + (label or url), item_key: to_dict(row)}

    @app.delete(path + "/<id>")
    def remove_entry(req):
        cursor = app.db.execute(f"DELETE FROM {table} WHERE id = ?", (req.params["id"],))
        if cursor.rowcount == 0:
            return 404, {"error": "not found", "message": missing}
        return 200, {"ok": True, "message": "Removed"}


def register(app):
    app.migrate("watchlist_feeds", [
        "CREATE TABLE IF NOT EXISTS watch_targets ("
        " id TEXT PRIMARY KEY, url TEXT NOT NULL UNIQUE, label TEXT NOT NULL,"
        " created_ts REAL NOT NULL, last_checked_ts REAL)",
        "CREATE TABLE IF NOT EXISTS feed_subscriptions ("
        " id TEXT PRIMARY KEY, url TEXT NOT NULL UNIQUE, label TEXT NOT NULL,"
        " created_ts REAL NOT NULL)",
    ])
    for collection in _COLLECTIONS:
        _register_collection(app, *collection)
