"""Pending workflow updates: proposed new versions of the user's workflow files.

A workflow lives in ~/.kavo/skills/<name>/SKILL.md. GET evolution/pending_skills lists the
pending proposals (summaries, newest first) with their "count"; GET evolution/pending_skills/<id>
answers the whole record, "stale" when the workflow file changed after the proposal was made.
POST .../<id>/accept writes the proposed file (409 when stale) and records it in the workflow
folder's git history when there is one, else answers a "git_error" note; POST .../<id>/reject and
POST .../reject_all drop proposals. Test hosts add proposals with POST test/pending_skills.
"""

from __future__ import annotations

import json
import re
import subprocess
import time
from datetime import datetime, timezone
from pathlib import Path

from ..private_files import write_private_atomic
from ..server import HttpError
from ..lazy_pattern import LazyPattern
from ..lazy_module import hashlib, uuid

SKILL_NAME = LazyPattern(r"^[A-Za-z0-9][A-Za-z0-9_.-]{0,127}$")


def _digest(text: str) -> str:
    return hashlib.sha256(text.encode("utf-8")).hexdigest()


def register(app):
    app.migrate("pending_skills", [
        "CREATE TABLE IF NOT EXISTS pending_skills ("
        " id TEXT PRIMARY KEY, skill_name TEXT NOT NULL, created_at TEXT NOT NULL, metrics TEXT,"
        " baseline_content TEXT NOT NULL, proposed_content TEXT NOT NULL, baseline_digest TEXT NOT NULL,"
        " position REAL NOT NULL)",
    ])
    skills_root = app.config.kavo_dir / "skills"
    # The Advanced pane's metrics report how many proposals wait for review.
    app.state["pending_skills_count"] = lambda: app.db.query_one("SELECT COUNT(*) AS n FROM pending_skills")["n"]

    def skill_file(name: str) -> Path:
        if not SKILL_NAME.match(name) or ".." in name:
            raise HttpError(400, "Invalid workflow name.")
        return skills_root / name / "SKILL.md"

    def current_text(name: str) -> str:
        try:
            return skill_file(name).read_text(encoding="utf-8")
        except (FileNotFoundError, NotADirectoryError):
            return ""

    def record(row, full: bool) -> dict:
        item = {"id": row["id"], "skill_name": row["skill_name"], "created_at": row["created_at"]}
        if row["metrics"]:
            item["metrics"] = json.loads(row["metrics"])
        if full:
            item["baseline_content"] = row["baseline_content"]
            item["proposed_content"] = row["proposed_content"]
            item["stale"] = _digest(current_text(row["skill_name"])) != row["baseline_digest"]
        return item

    def find(proposal_id: str):
        row = app.db.query_one("SELECT * FROM pending_skills WHERE id = ?", (proposal_id,))
        if row is None:
            raise HttpError(404, "Proposal not found.")
        return row

    def commit_to_history(folder: Path, name: str) -> str:
        """An empty text when recorded, else the note the app shows."""
        if not (folder / ".git").exists() and not (skills_root / ".git").exists():
            return "No version history for this workflow (not a git repository)."
        try:
            subprocess.run(["git", "add", "SKILL.md"], cwd=str(folder), check=True,
                           capture_output=True, timeout=15)
            subprocess.run(["git", "-c", "user.name=Kavo", "-c", "user.email=kavo@localhost", "commit",
                            "-m", "Update workflow %s" % name, "--", "SKILL.md"],
                           cwd=str(folder), check=True, capture_output=True, timeout=15)
        except (OSError, subprocess.SubprocessError):
            return "The new version was written but could not be recorded in git."
        return ""

    @app.get("evolution/pending_skills")
    def listing(req):
        rows = app.db.query("SELECT * FROM pending_skills ORDER BY position DESC")
        return {"proposals": [record(row, False) for row in rows], "count": len(rows)}

    @app.post("evolution/pending_skills/reject_all")
    def reject_all(req):
        with app.db.transaction() as db:
            count = db.execute("DELETE FROM pending_skills").rowcount
        return {"ok": True, "rejected": count}

    @app.get("evolution/pending_skills/<id>")
    def detail(req):
        return record(find(req.params["id"]), True)

    @app.post("evolution/pending_skills/<id>/accept")
    def accept(req):
        row = find(req.params["id"])
        name = row["skill_name"]
        target = skill_file(name)
        if _digest(current_text(name)) != row["baseline_digest"]:
            raise HttpError(409, "The workflow file changed since this proposal was created.")
        target.parent.mkdir(parents=True, exist_ok=True)
        write_private_atomic(target, row["proposed_content"].encode("utf-8"))
        with app.db.transaction() as db:
            db.execute("DELETE FROM pending_skills WHERE id = ?", (row["id"],))
        note = commit_to_history(target.parent, name)
        reply = {"ok": True, "skill_name": name}
        if note:
            reply["git_error"] = note
        return reply

    @app.post("evolution/pending_skills/<id>/reject")
    def reject(req):
        row = find(req.params["id"])
        with app.db.transaction() as db:
            db.execute("DELETE FROM pending_skills WHERE id = ?", (row["id"],))
        return {"ok": True}

    if not app.config.test_host:
        return

    @app.post("test/pending_skills")
    def add_proposal(req):
        body = req.json_object()
        name = body.get("skill_name")
        proposed = body.get("proposed_content")
        if not isinstance(name, str) or not isinstance(proposed, str):
            raise HttpError(400, "\"skill_name\" and \"proposed_content\" are required.")
        skill_file(name)
        baseline = current_text(name)
        metrics = body.get("metrics")
        proposal_id = body.get("id") if isinstance(body.get("id"), str) else uuid.uuid4().hex
        created = datetime.now(timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")
        with app.db.transaction() as db:
            db.execute("INSERT INTO pending_skills (id, skill_name, created_at, metrics, baseline_content,"
                       " proposed_content, baseline_digest, position) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                       (proposal_id, name, created, json.dumps(metrics) if isinstance(metrics, dict) else None,
                        baseline, proposed, _digest(baseline), time.time()))
        return {"ok": True, "id": proposal_id}
