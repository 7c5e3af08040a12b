"""System events the app posts, such as the note that the backend came back after a crash.

Each is stored and published to the "system_events" channel as a chat-stream event of type
"system_event" with its text, source and time stamp.
"""

import time

from ..server import HttpError

MAX_TEXT_LENGTH = 10_000
MAX_SOURCE_LENGTH = 200


def register(app):
    app.migrate("system_event", [
        "CREATE TABLE IF NOT EXISTS system_events ("
        " id INTEGER PRIMARY KEY AUTOINCREMENT, text TEXT NOT NULL, source TEXT,"
        " timestamp REAL NOT NULL)",
    ])

    @app.post("system_event")
    def post_system_event(req):
        body = req.json_object()
        text = body.get("text")
        source = body.get("source")
        if not isinstance(text, str) or not text.strip():
            raise HttpError(400, "text is required")
        if source is not None and not isinstance(source, str):
            raise HttpError(400, "source must be text")
        if len(text) > MAX_TEXT_LENGTH or (source is not None and len(source) > MAX_SOURCE_LENGTH):
            raise HttpError(400, "too long")
        now = time.time()
        with app.db.transaction() as conn:
            cur = conn.execute(
                "INSERT INTO system_events (text, source, timestamp) VALUES (?, ?, ?)", (text, source, now))
            event_id = cur.lastrowid
        event = {"type": "system_event", "text": text, "timestamp": now}
        if source is not None:
            event["source"] = source
        app.bus.publish("system_events", event)
        return 200, {"ok": True, "id": event_id}

    if not app.config.test_host:
        return

    @app.get("system_event")
    def list_system_events(req):
        rows = app.db.query("SELECT id, text, source, timestamp FROM system_events ORDER BY id")
        return 200, {"events": [
            {"id": r["id"], "text": r["text"], "source": r["source"], "timestamp": r["timestamp"]} for r in rows
        ]}
