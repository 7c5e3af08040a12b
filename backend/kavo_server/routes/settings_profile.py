"""The workspace profile: how the assistant presents itself, and who the user is.

GET "workspace/profile" answers one document, {"assistant": {"name", "creature", "vibe", "emoji"},
"user": {"name", "call_as"}}. PUT "workspace/profile" with {"assistant": {...}} stores the four
assistant texts (all of them, as typed); the user part is kept in the preferences'
"workspace_profile" and changed by the About You window.
"""

from __future__ import annotations

import json

from ..server import HttpError

ASSISTANT_KEYS = ("name", "creature", "vibe", "emoji")
MAX_FIELD = 200


def register(app):
    app.migrate("settings_profile", [
        "CREATE TABLE IF NOT EXISTS assistant_profile (id INTEGER PRIMARY KEY CHECK (id = 1), document TEXT NOT NULL)",
    ])

    def assistant():
        row = app.db.execute("SELECT document FROM assistant_profile WHERE id = 1").fetchone()
        try:
            stored = json.loads(row[0]) if row else {}
        except ValueError:
            stored = {}
        stored = stored if isinstance(stored, dict) else {}
        return {key: stored[key] for key in ASSISTANT_KEYS if isinstance(stored.get(key), str)}

    def user():
        section = app.prefs.object_at("workspace_profile")
        return {k: v for k, v in section.items() if k in ("name", "call_as") and isinstance(v, str)}

    @app.get("workspace/profile")
    def profile(req):
        return {"assistant": assistant(), "user": user()}

    @app.put("workspace/profile")
    def save_profile(req):
        body = req.json_object()
        fields = body.get("assistant")
        if not isinstance(fields, dict):
            raise HttpError(400, "assistant must be an object")
        document = {}
        for key in ASSISTANT_KEYS:
            value = fields.get(key, "")
            if not isinstance(value, str):
                raise HttpError(422, "%s must be text" % key)
            if len(value) > MAX_FIELD:
                raise HttpError(422, "%s is longer than %d characters" % (key, MAX_FIELD))
            document[key] = value
        app.db.execute("INSERT INTO assistant_profile (id, document) VALUES (1, ?)"
                       " ON CONFLICT(id) DO UPDATE SET document = excluded.document", (json.dumps(document),))
        return {"ok": True, "assistant": document}
