"""The watchlist of web pages and the list of RSS/Atom feed subscriptions.

Both are edited from the heartbeat settings. Entries live in SQLite; the
stand-in does not fetch the pages or feeds itself.
"""

import secrets
import time
from urllib.parse import urlsplit

from ..server import HttpError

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


def register(app):
    app.migrate("watchlist_feeds", [
        "CREATE TABLE IF NOT EXISTS watch_targets ("
        " id TEXT PRIMARY KEY, url TEXT NOT NULL UNIQUE, label TEXT NOT NULL,"
        " created_ts REAL NOT NULL, last_checked_ts REAL)",
        "CREATE TABLE IF NOT EXISTS feed_subscriptions ("
        " id TEXT PRIMARY KEY, url TEXT NOT NULL UNIQUE, label TEXT NOT NULL,"
        " created_ts REAL NOT NULL)",
    ])

    # -- watchlist -----------------------------------------------------------

    @app.get("watchlist")
    def list_targets(req):
        rows = app.db.query("SELECT * FROM watch_targets ORDER BY created_ts, id")
        return 200, {"targets": [_row_to_target(r) for r in rows]}

    @app.post("watchlist")
    def add_target(req):
        url, label, problem = _clean_entry(req)
        if problem:
            return problem
        with app.db.transaction() as conn:
            if conn.execute("SELECT 1 FROM watch_targets WHERE url = ?", (url,)).fetchone():
                return 409, {"error": "duplicate", "message": "Already watching this page"}
            target_id = secrets.token_hex(8)
            conn.execute("INSERT INTO watch_targets (id, url, label, created_ts, last_checked_ts)"
                         " VALUES (?, ?, ?, ?, NULL)", (target_id, url, label, time.time()))
        row = app.db.query_one("SELECT * FROM watch_targets WHERE id = ?", (target_id,))
        return 200, {"ok": True, "message": "Watching " + (label or url), "target": _row_to_target(row)}

    @app.delete("watchlist/<id>")
    def remove_target(req):
        cursor = app.db.execute("DELETE FROM watch_targets WHERE id = ?", (req.params["id"],))
        if cursor.rowcount == 0:
            return 404, {"error": "not found", "message": "No such watch target"}
        return 200, {"ok": True, "message": "Removed"}

    # -- feeds ---------------------------------------------------------------

    @app.get("feeds")
    def list_feeds(req):
        rows = app.db.query("SELECT * FROM feed_subscriptions ORDER BY created_ts, id")
        return 200, {"feeds": [_row_to_feed(r) for r in rows]}

    @app.post("feeds")
    def add_feed(req):
        url, label, problem = _clean_entry(req)
        if problem:
            return problem
        with app.db.transaction() as conn:
            if conn.execute("SELECT 1 FROM feed_subscriptions WHERE url = ?", (url,)).fetchone():
                return 409, {"error": "duplicate", "message": "Already subscribed to this feed"}
            feed_id = secrets.token_hex(8)
            conn.execute("INSERT INTO feed_subscriptions (id, url, label, created_ts) VALUES (?, ?, ?, ?)",
                         (feed_id, url, label, time.time()))
        row = app.db.query_one("SELECT * FROM feed_subscriptions WHERE id = ?", (feed_id,))
        return 200, {"ok": True, "message": "Subscribed to " + (label or url), "feed": _row_to_feed(row)}

    @app.delete("feeds/<id>")
    def remove_feed(req):
        cursor = app.db.execute("DELETE FROM feed_subscriptions WHERE id = ?", (req.params["id"],))
        if cursor.rowcount == 0:
            return 404, {"error": "not found", "message": "No such feed"}
        return 200, {"ok": True, "message": "Removed"}
