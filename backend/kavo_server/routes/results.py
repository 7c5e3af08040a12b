"""Results: the deliverables agents produce, kept as projects with numbered revisions.

Every revision's content is an artifact file under ~/Documents/Kavo/Results/<project>/, written
before the reply that names it, whole or not at all: it is written under a hidden temporary name
and renamed, and a revision whose row cannot be stored leaves no file (the temporary files a killed
backend left are cleared at the next start). Without a "project_id" a commit adds a revision to the
conversation's newest project (a new project when it has none); content equal to the project's
newest revision is answered as "deduped". A deliverable the window could title only by its type
("Generated page") takes the page's own title, and a new project the conversation's title. A rename publishes "results_project_renamed" on the
conversation's chat stream. The model saves through the same commit with its
"commit_results_deliverable" tool; a new revision it saves is announced as "display_window" on the
conversation's stream and the sidebar's, so the window shows it as it shows its own commits.
"""

from __future__ import annotations

import json
import os
import re
import sqlite3
import time
from datetime import datetime, timezone
from pathlib import Path

from .. import chat_agent, logs
from ..server import HttpError, Response
from ..storage import DISK_FULL_TEXT, is_disk_full
from ..tool_events import ToolCard
from .chat import SIDEBAR_THREAD, channel
from ..lazy_pattern import LazyPattern
from ..lazy_module import hashlib, secrets, shutil, uuid

TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import List, Optional


REVISION_LIMIT = 200
CATALOG_LIMIT_MAX = 500
SEARCH_LIMIT = 120
EXTENSIONS = {"html": "html", "markdown": "md", "text": "txt"}
SOURCES = {"html": "html_fence", "markdown": "markdown_fence", "text": "text_fence"}
CONTENT_KEYS = {"html": "inline_html", "markdown": "inline_markdown", "text": "inline_body"}
COMMIT_TOOL = "commit_results_deliverable"
TITLE_LIMIT = 300
# A deliverable is a document a person reads: 2 MB of UTF-8 text is far beyond one.
MAX_DELIVERABLE_BYTES = 2 * 1024 * 1024
TOO_LARGE_TEXT = "content is larger than 2 MB, the most a deliverable may hold"
# The model's tool has no typed form: this pattern matches no message.
NO_SLASH_FORM = LazyPattern(r"(?!)")
WRITE_FAILED_TEXT = "the deliverable's file could not be written, so nothing was saved"
TEMPORARY_SUFFIX = ".tmp"
# What the window titles a deliverable it found in a reply when the reply names it no better: by
# its type alone, so every page would be "Generated page".
PLACEHOLDER_TITLES = {"html_fence": "Generated page", "markdown_fence": "Report", "text_fence": "Document"}

log = logs.get("kavo.results")


def iso_time(seconds: float) -> str:
    return datetime.fromtimestamp(seconds, timezone.utc).isoformat(timespec="milliseconds").replace("+00:00", "Z")


def results_root(app) -> Path:
    return app.config.kavo_documents_dir / "Results"


def parse_revision_number(text: str) -> Optional[int]:
    # "007" and "7" name the same revision.
    if not text.isdigit() or len(text) > 9:
        return None
    return int(text)


def escape_like(text: str) -> str:
    return text.replace("\\", "\\\\").replace("%", "\\%").replace("_", "\\_")


def write_whole(path: Path, content: str) -> None:
    """Writes `path` whole or not at all: a full disk or a kill mid-write leaves at most a hidden
    temporary file beside it, never a cut-off revision under its own name."""
    tmp = path.with_name("." + path.name + "." + secrets.token_hex(4) + TEMPORARY_SUFFIX)
    try:
        with open(tmp, "x", encoding="utf-8") as f:
            f.write(content)
            f.flush()
            os.fsync(f.fileno())
        os.replace(tmp, path)
    except BaseException:
        tmp.unlink(missing_ok=True)
        raise


def clear_temporary_files(root: Path) -> None:
    """Removes what writes that never finished left in the project folders."""
    try:
        folders = [entry for entry in root.iterdir() if entry.is_dir() and not entry.is_symlink()]
    except OSError:
        return
    for folder in folders:
        try:
            for leftover in folder.glob(".*" + TEMPORARY_SUFFIX):
                if leftover.is_file() and not leftover.is_symlink():
                    leftover.unlink()
        except OSError:
            log.warning("could not clear unfinished files in a results folder")


def register(app):
    app.migrate("results", [
        "CREATE TABLE IF NOT EXISTS results_projects ("
        " id TEXT PRIMARY KEY, thread_id TEXT NOT NULL, title TEXT NOT NULL,"
        " created_at REAL NOT NULL, updated_at REAL NOT NULL)",
        "CREATE TABLE IF NOT EXISTS results_revisions ("
        " project_id TEXT NOT NULL, number INTEGER NOT NULL, title TEXT NOT NULL,"
        " content_type TEXT NOT NULL, artifact_relpath TEXT NOT NULL, content_hash TEXT NOT NULL,"
        " created_at REAL NOT NULL, PRIMARY KEY (project_id, number))",
        "CREATE INDEX IF NOT EXISTS results_projects_thread ON results_projects (thread_id, updated_at)",
        "CREATE INDEX IF NOT EXISTS results_projects_updated ON results_projects (updated_at)",
    ])

    clear_temporary_files(results_root(app))

    def project_record(row) -> dict:
        stats = app.db.query_one(
            "SELECT COUNT(*) AS count, MAX(number) AS latest FROM results_revisions WHERE project_id = ?",
            (row["id"],))
        return {
            "id": row["id"],
            "thread_id": row["thread_id"],
            "title": row["title"],
            "latest_revision": stats["latest"] or 0,
            "revision_count": stats["count"],
            "updated_at": iso_time(row["updated_at"]),
        }

    def revision_record(row) -> dict:
        return {
            "number": row["number"],
            "title": row["title"],
            "content_type": row["content_type"],
            "artifact_relpath": row["artifact_relpath"],
            "content_hash": row["content_hash"],
            "created_at": iso_time(row["created_at"]),
        }

    def project_row(project_id: str):
        row = app.db.query_one("SELECT * FROM results_projects WHERE id = ?", (project_id,))
        if row is None:
            raise HttpError(404, "project not found")
        return row

    def revision_row(project_id: str, which: str):
        if which == "latest":
            row = app.db.query_one(
                "SELECT * FROM results_revisions WHERE project_id = ? ORDER BY number DESC LIMIT 1", (project_id,))
        else:
            number = parse_revision_number(which)
            if number is None:
                raise HttpError(400, "invalid revision")
            row = app.db.query_one(
                "SELECT * FROM results_revisions WHERE project_id = ? AND number = ?", (project_id, number))
        if row is None:
            raise HttpError(404, "revision not found")
        return row

    def artifact_path(relpath: str) -> Optional[Path]:
        root = results_root(app).resolve()
        path = (root / relpath).resolve()
        return path if root in path.parents else None

    def remove_artifact(relpath: str) -> None:
        path = artifact_path(relpath)
        if path is not None and path.is_file():
            path.unlink()

    def remove_project_folder(project_id: str) -> None:
        folder = artifact_path(project_id)
        if folder is not None and folder.is_dir():
            shutil.rmtree(folder, ignore_errors=True)

    # -- reads -----------------------------------------------------------------

    @app.get("results/threads/<thread_id>/latest")
    def latest_for_thread(req):
        project = app.db.query_one(
            "SELECT p.* FROM results_projects p WHERE p.thread_id = ? AND EXISTS"
            " (SELECT 1 FROM results_revisions r WHERE r.project_id = p.id)"
            " ORDER BY p.updated_at DESC LIMIT 1", (req.params["thread_id"],))
        if project is None:
            raise HttpError(404, "no results for this conversation")
        revision = revision_row(project["id"], "latest")
        return {"project": project_record(project), "revision": revision_record(revision)}

    @app.get("results/projects")
    def catalog(req):
        try:
            limit = int(req.query.get("limit", "50"))
            offset = int(req.query.get("offset", "0"))
        except ValueError:
            raise HttpError(400, "limit and offset must be integers")
        limit = min(max(limit, 1), CATALOG_LIMIT_MAX)
        offset = max(offset, 0)
        query = req.query.get("q", "").strip()[:SEARCH_LIMIT]
        where, params = "", []
        if query:
            where = " WHERE title LIKE ? ESCAPE '\\'"
            params.append("%" + escape_like(query) + "%")
        total = app.db.query_one("SELECT COUNT(*) AS n FROM results_projects" + where, params)["n"]
        rows = app.db.query(
            "SELECT * FROM results_projects" + where + " ORDER BY updated_at DESC, id LIMIT ? OFFSET ?",
            params + [limit, offset])
        return {
            "projects": [project_record(row) for row in rows],
            "total_count": total,
            "has_more": offset + len(rows) < total,
        }

    @app.get("results/projects/<project_id>")
    def project(req):
        row = project_row(req.params["project_id"])
        revisions = app.db.query(
            "SELECT * FROM results_revisions WHERE project_id = ? ORDER BY number", (row["id"],))
        return {"project": project_record(row), "revisions": [revision_record(r) for r in revisions]}

    @app.get("results/projects/<project_id>/revisions/<number>")
    def revision(req):
        row = project_row(req.params["project_id"])
        return {"project": project_record(row), "revision": revision_record(revision_row(row["id"], req.params["number"]))}

    @app.get("results/projects/<project_id>/revisions/<number>/docx")
    def revision_docx(req):
        row = project_row(req.params["project_id"])
        revision_entry = revision_row(row["id"], req.params["number"])
        if revision_entry["content_type"] not in EXTENSIONS:
            raise HttpError(422, "only text, Markdown and HTML revisions become Word documents")
        path = artifact_path(revision_entry["artifact_relpath"])
        if path is None or not path.is_file():
            raise HttpError(404, "the revision's file is missing")
        try:
            text = path.read_text(encoding="utf-8")
        except (OSError, UnicodeDecodeError):
            raise HttpError(500, "the revision's file could not be read")
        from ._docx import build_docx

        return Response.bytes(
            build_docx(text, revision_entry["content_type"]),
            content_type="application/vnd.openxmlformats-officedocument.wordprocessingml.document")

    # -- changes ---------------------------------------------------------------

    @app.post("results/commit")
    def commit(req):
        return commit_deliverable(req.json_object())

    def commit_deliverable(body: dict, tools=()) -> dict:
        """Saves the body's deliverable as a revision; HttpError for a body it cannot take. `tools`
        names the tool that saved it, when one did."""
        thread_id = body.get("thread_id")
        title = body.get("title")
        content_type = body.get("content_type")
        if not isinstance(thread_id, str) or not thread_id.strip():
            raise HttpError(400, "thread_id is required")
        if not isinstance(title, str):
            raise HttpError(400, "title is required")
        if not isinstance(content_type, str) or content_type not in CONTENT_KEYS:
            raise HttpError(400, "unsupported content type")
        content = body.get(CONTENT_KEYS[content_type])
        if not isinstance(content, str) or not content.strip():
            raise HttpError(400, "content is required")
        encoded = content.encode("utf-8")
        if len(encoded) > MAX_DELIVERABLE_BYTES:
            raise HttpError(413, TOO_LARGE_TEXT)
        project_id = body.get("project_id")
        if project_id is not None and not isinstance(project_id, str):
            raise HttpError(400, "project_id must be text")
        conversation_title = body.get("conversation_title")
        conversation_title = conversation_title.strip() if isinstance(conversation_title, str) else ""
        # A deliverable the window could only title by its type is named by what it holds: a
        # page by its own title, else the result by its conversation.
        source = body.get("source")
        placeholder = isinstance(source, str) and PLACEHOLDER_TITLES.get(source) == title.strip()
        own_title = ""
        if placeholder and content_type == "html":
            from ._page_title import page_title

            own_title = page_title(content)[:TITLE_LIMIT]
        revision_title = own_title or title
        content_hash = hashlib.sha256(encoded).hexdigest()
        now = time.time()
        written: List[Path] = []
        try:
            with app.db.transaction() as conn:
                if project_id:
                    project = conn.execute("SELECT * FROM results_projects WHERE id = ?", (project_id,)).fetchone()
                    if project is None:
                        raise HttpError(404, "project not found")
                else:
                    project = conn.execute(
                        "SELECT * FROM results_projects WHERE thread_id = ? ORDER BY updated_at DESC LIMIT 1",
                        (thread_id,)).fetchone()
                if project is not None:
                    latest = conn.execute(
                        "SELECT * FROM results_revisions WHERE project_id = ? ORDER BY number DESC LIMIT 1",
                        (project["id"],)).fetchone()
                    # A reply's fence the window hands in again (it does at every start) is saved
                    # once: an older revision with the same content keeps a later one, such as
                    # the user's edit, the newest.
                    fence_saved_before = (
                        latest is not None and not project_id and source in PLACEHOLDER_TITLES
                        and conn.execute(
                            "SELECT 1 FROM results_revisions WHERE project_id = ? AND content_hash = ? LIMIT 1",
                            (project["id"], content_hash)).fetchone() is not None)
                    if latest is not None and (latest["content_hash"] == content_hash or fence_saved_before):
                        deduped = (project["id"], latest["number"])
                        # The reply names the revision's file, so it must be there (the documents
                        # folder may have moved since it was written).
                        kept = artifact_path(latest["artifact_relpath"])
                        if latest["content_hash"] == content_hash and kept is not None and not kept.exists():
                            kept.parent.mkdir(parents=True, exist_ok=True)
                            write_whole(kept, content)
                    else:
                        deduped = None
                        count = conn.execute("SELECT COUNT(*) FROM results_revisions WHERE project_id = ?",
                                             (project["id"],)).fetchone()[0]
                        if count >= REVISION_LIMIT:
                            raise HttpError(409, "revision limit reached")
                    new_id = project["id"]
                    number = (latest["number"] + 1) if latest is not None else 1
                else:
                    deduped = None
                    new_id = str(uuid.uuid4())
                    name = own_title or ("" if placeholder else title.strip()) or conversation_title or title.strip()
                    conn.execute(
                        "INSERT INTO results_projects (id, thread_id, title, created_at, updated_at) VALUES (?, ?, ?, ?, ?)",
                        (new_id, thread_id, name or "Results", now, now))
                    number = 1
                if deduped is None:
                    relpath = "%s/rev-%03d.%s" % (new_id, number, EXTENSIONS[content_type])
                    path = artifact_path(relpath)
                    path.parent.mkdir(parents=True, exist_ok=True)
                    written.append(path)
                    write_whole(path, content)
                    conn.execute(
                        "INSERT INTO results_revisions (project_id, number, title, content_type, artifact_relpath,"
                        " content_hash, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
                        (new_id, number, revision_title, content_type, relpath, content_hash, now))
                    conn.execute("UPDATE results_projects SET updated_at = ? WHERE id = ?", (now, new_id))
                    number_out = number
                else:
                    number_out = deduped[1]
        except BaseException:
            # A revision whose row was not stored keeps no file, nor an empty folder of a new project.
            for path in written:
                path.unlink(missing_ok=True)
                try:
                    path.parent.rmdir()
                except OSError:
                    pass
            raise
        row = project_row(new_id)
        recorder = app.state.get("activity_record")
        if deduped is None and recorder is not None:
            # A saved deliverable is part of what the agent did, beside its turns and tools.
            recorder("agent", "completed", "Saved to Results: %s, revision %d" % (row["title"], number_out),
                     thread_id=thread_id, run_id="results_%s_%d" % (new_id, number_out),
                     meta={"project_id": new_id, "revision": number_out})
        receipt = app.state.get("trust_record_receipt")
        if deduped is None and receipt is not None:
            # The trust center's recent actions list every save.
            receipt("Saved \u201c%s\u201d" % revision_title.strip(),
                    "Revision %d of \u201c%s\u201d" % (number_out, row["title"]), where="Results",
                    where_kind="results", tools=tools, source=source if isinstance(source, str) else "agent")
        return {
            "ok": True,
            "deduped": deduped is not None,
            "project": project_record(row),
            "revision": revision_record(revision_row(new_id, str(number_out))),
        }

    # -- the model's tool --------------------------------------------------------------------

    def commit_model_tool(ctx, arguments):
        title = chat_agent.text_argument(arguments, "title", limit=TITLE_LIMIT)
        content_type = chat_agent.text_argument(arguments, "content_type", limit=20)
        if content_type not in CONTENT_KEYS:
            raise chat_agent.ToolArgumentError('"content_type" is one of: %s.' % ", ".join(CONTENT_KEYS))
        content = arguments.get("content")
        if not isinstance(content, str) or not content.strip():
            raise chat_agent.ToolArgumentError('"content" must be a non-empty text.')
        project_id = chat_agent.text_argument(arguments, "project_id", limit=64, required=False)
        body = {"thread_id": ctx.thread_id, "title": title, "content_type": content_type,
                CONTENT_KEYS[content_type]: content, "project_id": project_id or None}
        # The title is the detail line already; the arguments would only repeat it.
        card = ToolCard(ctx.publish, COMMIT_TOOL, "Saving to Results", title, "doc.richtext", "")
        try:
            reply, ok = commit_deliverable(body, tools=(COMMIT_TOOL,)), True
        except HttpError as exc:
            reply, ok = {"ok": False, "error": str(exc)}, False
        except (OSError, sqlite3.Error) as exc:
            if not (isinstance(exc, OSError) or is_disk_full(exc)):
                raise
            log.warning("a deliverable could not be stored: %s", type(exc).__name__)
            reply, ok = {"ok": False, "error": DISK_FULL_TEXT if is_disk_full(exc) else WRITE_FAILED_TEXT}, False
        if ok:
            number = reply["revision"]["number"]
            title_shown = reply["project"]["title"]
            reply["summary"] = (unchanged_summary(title_shown, number) if reply["deduped"]
                                else saved_summary(title_shown, number))
        # The client reads the reply object itself: project, revision and whether it was new.
        text = json.dumps(reply, ensure_ascii=False)
        card.finish(text, ok)
        if ok and not reply["deduped"]:
            announce_revision(ctx.thread_id, reply["project"], reply["revision"])
        return text

    def saved_summary(title: str, number: int) -> str:
        # A first revision is a new deliverable, not an update of one.
        tail = " in Results — open Results → **Export…** for the file."
        if number <= 1:
            return "Saved **%s**%s" % (title, tail)
        return "Updated **%s** (rev %d)%s" % (title, number, tail)

    def unchanged_summary(title: str, number: int) -> str:
        # Nothing was saved: the reply says so rather than reading as a new save.
        return "**%s** (rev %d) already holds this same content in Results, so nothing new was saved." % (
            title, number)

    def announce_revision(thread_id: str, project: dict, revision: dict) -> None:
        # The window shows a new revision the way it shows one it committed itself: on the
        # conversation's stream, and on the sidebar's for a conversation not open in the chat.
        event = {"type": "display_window", "thread_id": thread_id, "title": revision["title"],
                 "user_initiated": False, "results_project_id": project["id"],
                 "results_project_title": project["title"], "results_revision": revision["number"],
                 "results_revision_count": project["revision_count"],
                 "results_artifact_relpath": revision["artifact_relpath"]}
        app.bus.publish(channel(thread_id), event)
        app.bus.publish(channel(SIDEBAR_THREAD), event)

    chat_agent.register_chat_tool(
        NO_SLASH_FORM, lambda tid, match, publish: None, name=COMMIT_TOOL,
        description="Save a finished deliverable (a report, a plan, a document) in the user's Results, as a new "
                    "revision of this conversation's result, or of the project named by project_id.",
        parameters=chat_agent.object_schema({
            "title": {"type": "string", "description": "the deliverable's title"},
            "content_type": {"type": "string", "enum": list(CONTENT_KEYS)},
            "content": {"type": "string", "description": "the whole deliverable, in that format"},
            "project_id": {"type": "string", "description": "optional: the results project to add a revision to"},
        }, ["title", "content_type", "content"]),
        handler=commit_model_tool)

    @app.patch("results/projects/<project_id>")
    def rename(req):
        row = project_row(req.params["project_id"])
        title = req.json_object().get("title")
        if not isinstance(title, str) or not title.strip():
            raise HttpError(400, "title is required")
        title = " ".join(title.split())
        now = time.time()
        app.db.execute("UPDATE results_projects SET title = ?, updated_at = ? WHERE id = ?", (title, now, row["id"]))
        record = project_record(project_row(row["id"]))
        app.bus.publish(channel(row["thread_id"]), {
            "type": "results_project_renamed",
            "thread_id": row["thread_id"],
            "results_project_id": row["id"],
            "results_project_title": record["title"],
            "results_project_updated_at": record["updated_at"],
        })
        return {"project": record}

    @app.delete("results/projects/<project_id>")
    def delete_project(req):
        row = project_row(req.params["project_id"])
        with app.db.transaction() as conn:
            conn.execute("DELETE FROM results_revisions WHERE project_id = ?", (row["id"],))
            conn.execute("DELETE FROM results_projects WHERE id = ?", (row["id"],))
        remove_project_folder(row["id"])
        return {"ok": True}

    @app.delete("results/projects/<project_id>/revisions/<number>")
    def delete_revision(req):
        row = project_row(req.params["project_id"])
        revision = revision_row(row["id"], req.params["number"])
        with app.db.transaction() as conn:
            conn.execute("DELETE FROM results_revisions WHERE project_id = ? AND number = ?",
                         (row["id"], revision["number"]))
            conn.execute("UPDATE results_projects SET updated_at = ? WHERE id = ?", (time.time(), row["id"]))
        remove_artifact(revision["artifact_relpath"])
        return {"ok": True}
