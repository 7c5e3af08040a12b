"""Export and import of the chat encryption key.

GET  encryption/key/export  -> {"key"}: the key (made once when there is none yet)
POST encryption/key/import  {"key"} -> {"ok": true}; 400 {"error"} when the key is malformed
"""

from __future__ import annotations

from .. import known_secrets
from ._encryption_key import current_key, is_valid_key, replace_key, stored_key

MALFORMED_KEY_TEXT = "The encryption key is malformed."


def register(app):
    known_secrets.add_source(app, lambda: [("the chat encryption key", stored_key(app.config.kavo_dir) or "")])

    @app.get("encryption/key/export")
    def export_key(req):
        return {"key": current_key(app.config.kavo_dir)}

    @app.post("encryption/key/import")
    def import_key(req):
        body = req.json_object(allow_empty=True)
        key = body.get("key")
        if not is_valid_key(key):
            return 400, {"error": MALFORMED_KEY_TEXT}
        replace_key(app.config.kavo_dir, key)
        return {"ok": True}
