"""Where the agent saves what it downloads: the operational part of the download settings.

GET  preferences/downloads -> {"operational": {"downloads_dir_override": path or null}}
POST preferences/downloads {"downloads_dir_override": path or null} -> the same reply
The value lives in the preferences file, in the "_config_downloads" section.
"""

from __future__ import annotations

import os

from ..server import HttpError

SECTION = "_config_downloads"
KEY = "downloads_dir_override"


def _usable_folder(value) -> bool:
    return isinstance(value, str) and value.strip() != "" and os.path.isabs(os.path.expanduser(value.strip()))


def register(app):
    def reply():
        section = app.prefs.load().get(SECTION)
        value = section.get(KEY) if isinstance(section, dict) else None
        return {"operational": {KEY: value.strip() if _usable_folder(value) else None}}

    @app.get("preferences/downloads")
    def get_downloads(req):
        return 200, reply()

    @app.post("preferences/downloads")
    def save_downloads(req):
        body = req.json_object()
        value = body.get(KEY)
        if value is not None and not _usable_folder(value):
            raise HttpError(400, "downloads_dir_override must be an absolute folder path or null")
        app.prefs.update({SECTION: {KEY: value.strip() if value is not None else None}})
        return 200, reply()
