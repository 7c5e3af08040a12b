"""Capture projects: the named groups that vault notes are filed into.

GET "capture_projects" lists them in their stored order as {"projects": [...]}; POST
"capture_projects" ({"name", "description"}) makes one and answers {"project": row}. A row holds
"id", "name", "description", "archived_at", "created_at", "updated_at" and "metadata" with
"vault_folder_paths".
"""

from __future__ import annotations

import json
import secrets
import time

from ..server import HttpError
from ._rfc3339 import rfc3339

MAX_NAME_CHARS = 200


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
