"""Capture projects: the named groups that vault notes are filed into.

GET "capture_projects" lists them in their stored order as {"projects": [...]}; POST
"capture_projects" ({"name", "description"}) makes one and answers {"project": row}. A row holds
"id", "name", "description", "archived_at", "created_at", "updated_at" and "metadata" with
"vault_folder_paths".

POST "capture_projects/reorder" ({"project_ids"}) stores a new order (ids it does not know are
refused); POST "capture_projects/<id>/delete" removes a project and unfiles its notes. A project's
vault folders are logical paths ("a/b/c"; every component checked, none empty, "." or "..") kept in
its metadata: POST "capture_projects/<id>/vault_folders" ({"parent_path", "name"}) adds one,
".../vault_folders/move" ({"from_path", "to_parent_path"}) moves a folder with its subfolders, and
".../vault_folders/delete" ({"folder_path"}) removes it with its subfolders; both answer
{"project": row}. The path id "_invalid_id_" is answered with 400.
"""

from __future__ import annotations

import json
import time

from ..server import HttpError
from ._rfc3339 import rfc3339
from ..lazy_module import secrets

MAX_NAME_CHARS = 200
MAX_FOLDER_COMPONENT_CHARS = 120
MAX_FOLDER_DEPTH = 16
INVALID_ID = "_invalid_id_"


def folder_components(path, allow_root: bool = False) -> list:
    """The checked components of a logical folder path; raises HttpError for anything else."""
    if not isinstance(path, str):
        raise HttpError(400, "invalid folder path")
    trimmed = path.strip("/")
    if not trimmed:
        if allow_root:
            return []
        raise HttpError(400, "invalid folder path")
    parts = trimmed.split("/")
    if len(parts) > MAX_FOLDER_DEPTH or not all(valid_folder_name(p) for p in parts):
        raise HttpError(400, "invalid folder path")
    return parts


def valid_folder_name(name) -> bool:
    return (isinstance(name, str) and name.strip() == name and 0 < len(name) <= MAX_FOLDER_COMPONENT_CHARS
            and name not in (".", "..") and not any(c in name for c in "/\\\0") and name.isprintable())


def register(app):
    app.migrate("capture_projects", [
        "CREATE TABLE IF NOT EXISTS capture_projects ("
        " id TEXT PRIMARY KEY, name TEXT NOT NULL, description TEXT NOT NULL DEFAULT '',"
        " metadata TEXT NOT NULL DEFAULT '{}', position INTEGER NOT NULL, archived_at REAL,"
        " created_at REAL NOT NULL, updated_at REAL NOT NULL)",
    ])

    def project_json(row) -> dict:
        metadata = json.loads(row["metadata"])
        metadata.setdefault("vault_folder_paths", [])
        return {"id": row["id"], "name": row["name"], "description": row["description"], "metadata": metadata,
                "archived_at": rfc3339(row["archived_at"]) if row["archived_at"] is not None else None,
                "created_at": rfc3339(row["created_at"]), "updated_at": rfc3339(row["updated_at"])}

    @app.get("capture_projects")
    def list_projects(req):
        rows = app.db.query("SELECT * FROM capture_projects ORDER BY position, created_at")
        return {"projects": [project_json(r) for r in rows]}

    @app.post("capture_projects")
    def create_project(req):
        body = req.json_object()
        name = body.get("name")
        if not isinstance(name, str) or not name.strip() or len(name) > MAX_NAME_CHARS:
            raise HttpError(400, "name is required")
        description = body.get("description") if isinstance(body.get("description"), str) else ""
        project_id = "proj_" + secrets.token_hex(8)
        now = time.time()
        with app.db.transaction() as db:
            position = db.execute("SELECT COALESCE(MAX(position), -1) + 1 FROM capture_projects").fetchone()[0]
            db.execute("INSERT INTO capture_projects (id, name, description, position, created_at, updated_at)"
                       " VALUES (?, ?, ?, ?, ?, ?)", (project_id, name.strip(), description, position, now, now))
        return {"ok": True, "project": project_json(app.db.query_one("SELECT * FROM capture_projects WHERE id = ?",
                                                                   (project_id,)))}

    def stored_project(project_id: str):
        if project_id == INVALID_ID:
            raise HttpError(400, "invalid id")
        row = app.db.query_one("SELECT * FROM capture_projects WHERE id = ?", (project_id,))
        if row is None:
            raise HttpError(404, "not found")
        return row

    def save_folders(project_id: str, metadata: dict, paths: list) -> dict:
        metadata["vault_folder_paths"] = paths
        app.db.execute("UPDATE capture_projects SET metadata = ?, updated_at = ? WHERE id = ?",
                       (json.dumps(metadata), time.time(), project_id))
        return {"ok": True, "project": project_json(stored_project(project_id))}

    def project_folders(row):
        metadata = json.loads(row["metadata"])
        paths = [p for p in metadata.get("vault_folder_paths", []) if isinstance(p, str)]
        return metadata, paths

    @app.post("capture_projects/reorder")
    def reorder_projects(req):
        ids = req.json_object().get("project_ids")
        if not isinstance(ids, list) or not all(isinstance(i, str) for i in ids) or len(set(ids)) != len(ids):
            raise HttpError(400, "project_ids must be distinct strings")
        with app.db.transaction() as db:
            known = {r[0] for r in db.execute("SELECT id FROM capture_projects").fetchall()}
            if not set(ids) <= known:
                raise HttpError(404, "unknown project")
            # Listed ids first, in the given order; the others keep their relative order after them.
            rest = [r[0] for r in db.execute("SELECT id FROM capture_projects ORDER BY position, created_at")
                    if r[0] not in set(ids)]
            for position, project_id in enumerate(ids + rest):
                db.execute("UPDATE capture_projects SET position = ? WHERE id = ?", (position, project_id))

    @app.post("capture_projects/<id>/delete")
    def delete_project(req):
        project_id = req.params["id"]
        stored_project(project_id)
        with app.db.transaction() as db:
            db.execute("DELETE FROM capture_projects WHERE id = ?", (project_id,))
            try:
                db.execute("UPDATE vault_captures SET project_id = '', section = '', status = 'inbox',"
                           " triage_state = 'inbox' WHERE project_id = ?", (project_id,))
            except Exception:
                pass  # no capture store yet

    @app.post("capture_projects/<id>/vault_folders")
    def create_folder(req):
        project_id = req.params["id"]
        row = stored_project(project_id)
        body = req.json_object()
        parent = folder_components(body.get("parent_path", ""), allow_root=True)
        name = body.get("name")
        if not valid_folder_name(name):
            raise HttpError(400, "invalid folder name")
        metadata, paths = project_folders(row)
        path = "/".join(parent + [name])
        if len(parent) + 1 > MAX_FOLDER_DEPTH:
            raise HttpError(400, "invalid folder path")
        if path in paths:
            raise HttpError(409, "folder exists")
        return save_folders(project_id, metadata, paths + [path])

    @app.post("capture_projects/<id>/vault_folders/move")
    def move_folder(req):
        project_id = req.params["id"]
        row = stored_project(project_id)
        body = req.json_object()
        source = "/".join(folder_components(body.get("from_path")))
        parent = folder_components(body.get("to_parent_path", ""), allow_root=True)
        metadata, paths = project_folders(row)
        if not any(p == source or p.startswith(source + "/") for p in paths):
            raise HttpError(404, "folder not found")
        target_parent = "/".join(parent)
        if target_parent == source or target_parent.startswith(source + "/"):
            raise HttpError(400, "cannot move a folder into itself")
        target = "/".join(parent + [source.split("/")[-1]])
        moved = []
        for p in paths:
            if p == source or p.startswith(source + "/"):
                p = target + p[len(source):]
            if p not in moved:
                moved.append(p)
        if any(len(p.split("/")) > MAX_FOLDER_DEPTH for p in moved):
            raise HttpError(400, "invalid folder path")
        return save_folders(project_id, metadata, moved)

    @app.post("capture_projects/<id>/vault_folders/delete")
    def delete_folder(req):
        project_id = req.params["id"]
        row = stored_project(project_id)
        path = "/".join(folder_components(req.json_object().get("folder_path")))
        metadata, paths = project_folders(row)
        kept = [p for p in paths if p != path and not p.startswith(path + "/")]
        if len(kept) == len(paths):
            raise HttpError(404, "folder not found")
        return save_folders(project_id, metadata, kept)
