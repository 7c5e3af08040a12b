"""The This Mac diary: settings the agent changed on this computer, and putting one back.

GET "this_mac/changes" answers {"changes": [...]}, newest first, each with "id", "what", "before",
"was_unset", "after", "when" (UTC, whole seconds, "Z") and "verified". POST "this_mac/changes/undo"
{"id"} puts one back: {"ok", "was_unset", "restored", "verified"}, or "ok" false with a "detail".
Nothing on the system changes: the stand-in only keeps the diary. Test hosts add entries with
POST "test/this_mac/changes" {"changes": [...]} (an entry may script its undo with "undo_verified"
and "undo_detail", a refusal).

The "_config_this_mac" preference section keeps "enabled" and "folder_roots"; "forget_all" true in
a save erases the diary and is never stored; "status_label", "status_symbol" and "one_liner" are
computed for every read once the section exists, and never stored.
"""

from __future__ import annotations

import datetime
import time

from ..server import HttpError
from ._audio_runtime import add_preference_view
from ..lazy_module import uuid

SECTION_NAME = "this_mac"
SECTION = "_config_" + SECTION_NAME
COMPUTED_KEYS = ("status_label", "status_symbol", "one_liner")
# The status line's fixed set: (label, symbol).
STATUS_REMEMBERING = ("Remembering", "checkmark.circle")
STATUS_PAUSED = ("Paused", "moon.zzz")
MAX_FOLDER_ROOTS = 50
MAX_PATH_LENGTH = 1024
MAX_TEXT = 500


def _iso_utc(seconds: float) -> str:
    return datetime.datetime.fromtimestamp(int(seconds), datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")


def _text(entry: dict, key: str, default: str = "") -> str:
    value = entry.get(key, default)
    if not isinstance(value, str) or len(value) > MAX_TEXT:
        raise HttpError(400, "invalid_" + key)
    return value


def _flag(entry: dict, key: str, default: bool) -> bool:
    value = entry.get(key, default)
    if not isinstance(value, bool):
        raise HttpError(400, "invalid_" + key)
    return value


def _checked_section(section) -> dict:
    """The section as it may be stored: typed keys only; the command and computed keys removed."""
    if not isinstance(section, dict):
        raise HttpError(400, "invalid_this_mac", payload={"error": "invalid_this_mac",
                                                          "message": "The This Computer settings are not an object."})
    kept = {key: value for key, value in section.items() if key not in COMPUTED_KEYS and key != "forget_all"}
    if "enabled" in kept and not isinstance(kept["enabled"], bool):
        raise HttpError(400, "invalid_enabled", payload={"error": "invalid_enabled", "message": "enabled must be true or false."})
    if "folder_roots" in kept:
        roots = kept["folder_roots"]
        message = "Folders to include must be absolute paths."
        if not isinstance(roots, list) or len(roots) > MAX_FOLDER_ROOTS:
            raise HttpError(400, "invalid_folder_roots", payload={"error": "invalid_folder_roots", "message": message})
        for root in roots:
            if (not isinstance(root, str) or not root.startswith("/") or len(root) > MAX_PATH_LENGTH
                    or "\x00" in root):
                raise HttpError(400, "invalid_folder_roots", payload={"error": "invalid_folder_roots", "message": message})
    return kept


def register(app):
    app.migrate("settings_this_mac", [
        "CREATE TABLE IF NOT EXISTS this_mac_changes (seq INTEGER PRIMARY KEY AUTOINCREMENT,"
        " id TEXT NOT NULL UNIQUE, what TEXT NOT NULL, before_value TEXT NOT NULL, was_unset INTEGER NOT NULL,"
        " after_value TEXT NOT NULL, changed_at INTEGER NOT NULL, verified INTEGER NOT NULL,"
        " undo_verified INTEGER NOT NULL DEFAULT 1, undo_detail TEXT)",
    ])

    def change_count() -> int:
        return app.db.execute("SELECT COUNT(*) FROM this_mac_changes").fetchone()[0]

    def status_view():
        section = app.prefs.section(SECTION_NAME, missing=None)
        if section is None:
            # The diary has not been set up from the pane yet: the app shows its own "Not running".
            return {}
        enabled = section.get("enabled", True) is not False
        label, symbol = STATUS_REMEMBERING if enabled else STATUS_PAUSED
        roots = section.get("folder_roots")
        folders = len(roots) if isinstance(roots, list) else 0
        one_liner = ""
        if enabled:
            changes = change_count()
            one_liner = "%d setting%s changed by Kavo, %d folder%s included." % (
                changes, "" if changes == 1 else "s", folders, "" if folders == 1 else "s")
        merged = dict(section)
        merged.update({"status_label": label, "status_symbol": symbol, "one_liner": one_liner})
        return {SECTION: merged}

    add_preference_view(app, status_view)

    def before_save(changes: dict) -> None:
        if SECTION not in changes:
            return
        section = changes[SECTION]
        forget = isinstance(section, dict) and section.get("forget_all") is True
        changes[SECTION] = _checked_section(section)
        if forget:
            # A command, not a setting: the diary goes, the switch and folders stay as sent.
            app.db.execute("DELETE FROM this_mac_changes")

    hooks = getattr(app, "preference_save_hooks", None)
    if hooks is None:
        hooks = []
        app.preference_save_hooks = hooks
    hooks.append(before_save)

    def row_json(row) -> dict:
        return {"id": row[0], "what": row[1], "before": row[2], "was_unset": bool(row[3]), "after": row[4],
                "when": _iso_utc(row[5]), "verified": bool(row[6])}

    @app.get("this_mac/changes")
    def list_changes(req):
        rows = app.db.execute("SELECT id, what, before_value, was_unset, after_value, changed_at, verified"
                              " FROM this_mac_changes ORDER BY changed_at DESC, seq DESC").fetchall()
        return {"changes": [row_json(row) for row in rows]}

    @app.post("this_mac/changes/undo")
    def undo_change(req):
        body = req.json_object(allow_empty=True)
        change_id = body.get("id")
        if not isinstance(change_id, str) or not change_id.strip():
            return 400, {"ok": False, "detail": "Which change should be put back?"}
        row = app.db.execute("SELECT what, before_value, was_unset, undo_verified, undo_detail"
                             " FROM this_mac_changes WHERE id = ?", (change_id,)).fetchone()
        if row is None:
            return 404, {"ok": False, "detail": "That change is no longer in the list."}
        what, before, was_unset, undo_verified, undo_detail = row
        if undo_detail is not None:
            return 409, {"ok": False, "detail": undo_detail}
        app.db.execute("DELETE FROM this_mac_changes WHERE id = ?", (change_id,))
        return {"ok": True, "was_unset": bool(was_unset), "restored": "" if was_unset else before,
                "verified": bool(undo_verified)}

    if not app.config.test_host:
        return

    @app.post("test/this_mac/changes")
    def add_changes(req):
        entries = req.json_object().get("changes")
        if not isinstance(entries, list):
            raise HttpError(400, "changes must be a list")
        now = int(time.time())
        ids = []
        for entry in entries:
            if not isinstance(entry, dict):
                raise HttpError(400, "each change must be an object")
            change_id = _text(entry, "id", uuid.uuid4().hex[:12])
            at = entry.get("seconds_ago", 0)
            if isinstance(at, bool) or not isinstance(at, int) or at < 0:
                raise HttpError(400, "invalid_seconds_ago")
            detail = entry.get("undo_detail")
            if detail is not None and not isinstance(detail, str):
                raise HttpError(400, "invalid_undo_detail")
            app.db.execute(
                "INSERT INTO this_mac_changes (id, what, before_value, was_unset, after_value, changed_at, verified,"
                " undo_verified, undo_detail) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                (change_id, _text(entry, "what"), _text(entry, "before"), int(_flag(entry, "was_unset", False)),
                 _text(entry, "after"), now - at, int(_flag(entry, "verified", True)),
                 int(_flag(entry, "undo_verified", True)), detail))
            ids.append(change_id)
        return {"ok": True, "ids": ids}
