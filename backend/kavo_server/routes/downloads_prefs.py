"""Where the agent saves what it downloads, and what saves and summaries use: the operational
download settings.

GET   preferences/downloads -> {"operational": {five strings}}
PATCH preferences/downloads {"operational": {any of the five}} -> the same reply; a refused
      value answers 400 {"detail": text} and stores nothing
POST  preferences/downloads {"downloads_dir_override": path or null} -> the same reply (older form)
POST  deliverable_pipeline/mark_handled {"artifact_path": path} -> {"ok": true}; the path's offer
      is not made again
GET   deliverable_pipeline/handled -> {"artifact_paths": [path, ...]}, the handled paths, most
      recently handled first
The values live in the preferences file, in the "_config_downloads" section.
"""

from __future__ import annotations

import os

from ..server import HttpError
from ..lazy_module import uuid

SECTION_NAME = "downloads"
SECTION = "_config_" + SECTION_NAME
KEY = "downloads_dir_override"
DEFAULTS = {
    KEY: "",
    "video_quality": "best",
    "subtitles": "off",
    "default_results_project_id": "",
    "summary_language": "",
}
CHOICES = {"video_quality": ("best", "mp4"), "subtitles": ("off", "on")}
PROTECTED = ("/etc", "/bin", "/usr/bin", "/proc", "/sys", "/root")


def _refusal(text: str) -> HttpError:
    return HttpError(400, text, payload={"detail": text})


def _normalised_folder(value: str) -> str:
    text = value.strip()
    return os.path.normpath(text) if text else ""


def _folder_problem(value: str):
    if value == "":
        return None
    expanded = os.path.realpath(os.path.expanduser(value))
    if not os.path.isabs(os.path.expanduser(value)):
        return "Downloads folder must be an absolute path or start with ~/"
    home = os.path.realpath(os.path.expanduser("~"))
    if expanded == "/" or home == expanded or home.startswith(expanded + os.sep):
        return "Downloads folder cannot be your home folder or one of its parents"
    lowered = expanded.lower()
    if any(lowered == p or lowered.startswith(p + "/") for p in PROTECTED) or "keychain" in lowered:
        return "Downloads folder cannot be a system folder"
    for hidden in (".ssh", ".gnupg", ".aws", ".kube", ".docker"):
        root = os.path.join(home, hidden)
        if expanded == root or expanded.startswith(root + os.sep):
            return "Downloads folder cannot be a credentials folder"
    return None


def register(app):
    app.migrate("deliverable_pipeline", [
        "CREATE TABLE IF NOT EXISTS handled_deliverables (artifact_path TEXT PRIMARY KEY, handled_at REAL NOT NULL)",
    ])

    def current() -> dict:
        section = app.prefs.section(SECTION_NAME)
        values = {}
        for key, default in DEFAULTS.items():
            value = section.get(key)
            values[key] = value.strip() if isinstance(value, str) else default
        return values

    def reply():
        return {"operational": current()}

    def store(values: dict):
        app.prefs.update({SECTION: values})

    def project_exists(project_id: str) -> bool:
        row = app.db.query_one("SELECT id FROM results_projects WHERE id = ?", (project_id,))
        return row is not None

    @app.get("preferences/downloads")
    def get_downloads(req):
        return 200, reply()

    @app.patch("preferences/downloads")
    def patch_downloads(req):
        body = req.json_object()
        changes = body.get("operational")
        if not isinstance(changes, dict):
            raise _refusal("operational must be an object")
        values = current()
        for key in DEFAULTS:
            if key not in changes:
                continue
            value = changes[key]
            if not isinstance(value, str):
                raise _refusal(f"{key} must be a string")
            values[key] = value.strip()
        values[KEY] = _normalised_folder(values[KEY])
        problem = _folder_problem(values[KEY])
        if problem:
            raise _refusal(problem)
        for key, allowed in CHOICES.items():
            if values[key] not in allowed:
                raise _refusal(f"{key} must be one of {', '.join(allowed)}")
        project_id = values["default_results_project_id"]
        if project_id:
            try:
                uuid.UUID(project_id)
            except ValueError:
                raise _refusal("Results project id must be a UUID")
            if not project_exists(project_id):
                raise _refusal("Results project not found")
        if len(values["summary_language"]) > 64:
            raise _refusal("Summary language is too long")
        store(values)
        return 200, reply()

    @app.post("preferences/downloads")
    def save_downloads(req):
        body = req.json_object()
        value = body.get(KEY)
        if value is not None and not isinstance(value, str):
            raise _refusal("downloads_dir_override must be a folder path or null")
        folder = _normalised_folder(value or "")
        if folder and not os.path.isabs(os.path.expanduser(folder)):
            raise _refusal("downloads_dir_override must be an absolute folder path or null")
        values = current()
        values[KEY] = folder
        store(values)
        return 200, reply()

    @app.post("deliverable_pipeline/mark_handled")
    def mark_handled(req):
        path = req.json_object().get("artifact_path")
        if not isinstance(path, str) or not path.strip():
            raise _refusal("artifact_path is required")
        app.db.execute(
            "INSERT OR REPLACE INTO handled_deliverables (artifact_path, handled_at) VALUES (?, strftime('%s','now'))",
            (path,))
        return 200, {"ok": True}

    @app.get("deliverable_pipeline/handled")
    def handled(req):
        rows = app.db.query("SELECT artifact_path FROM handled_deliverables ORDER BY handled_at DESC, rowid DESC")
        return 200, {"artifact_paths": [row["artifact_path"] for row in rows]}
