"""About You: the counts the user-model settings pane shows.

GET "about_you/status" answers {"recent_count", "excluded_count"}: the lines the
agent added to the profile in the last seven days and the texts the user told it never to
record. It needs no unlock ticket and reveals no profile text. The profile itself (unlocking,
reading and correcting it) is not served yet. Test hosts add rows with POST
"test/about_you/recent" {"text"} and "test/about_you/exclusion" {"text", "off_limits"}.
"""

from __future__ import annotations

import time

from ..server import HttpError

RECENT_SECONDS = 7 * 24 * 3600


def register(app):
    app.migrate("about_you", [
        "CREATE TABLE IF NOT EXISTS about_you_recent ("
        " id INTEGER PRIMARY KEY AUTOINCREMENT, text TEXT NOT NULL, section TEXT NOT NULL DEFAULT '',"
        " at REAL NOT NULL)",
        "CREATE TABLE IF NOT EXISTS about_you_exclusions ("
        " text TEXT PRIMARY KEY, off_limits INTEGER NOT NULL DEFAULT 0, at REAL NOT NULL)",
    ])

    @app.get("about_you/status")
    def status(req):
        since = time.time() - RECENT_SECONDS
        recent = app.db.query_one("SELECT COUNT(*) AS n FROM about_you_recent WHERE at >= ?", (since,))["n"]
        excluded = app.db.query_one("SELECT COUNT(*) AS n FROM about_you_exclusions")["n"]
        return 200, {"recent_count": int(recent), "excluded_count": int(excluded)}

    if app.config.test_host:
        @app.post("test/about_you/recent")
        def add_recent(req):
            text = req.json_object().get("text")
            if not isinstance(text, str) or not text.strip():
                raise HttpError(400, "text must be a non-empty string")
            app.db.execute("INSERT INTO about_you_recent (text, at) VALUES (?, ?)", (text.strip(), time.time()))
            return 200, {"ok": True}

        @app.post("test/about_you/exclusion")
        def add_exclusion(req):
            body = req.json_object()
            text = body.get("text")
            if not isinstance(text, str) or not text.strip():
                raise HttpError(400, "text must be a non-empty string")
            app.db.execute("INSERT OR IGNORE INTO about_you_exclusions (text, off_limits, at) VALUES (?, ?, ?)",
                           (text.strip(), int(body.get("off_limits") is True), time.time()))
            return 200, {"ok": True}
