"""What a workspace chat has in view, and the vault's asking threads.

The knowledge, vault and Results panes send a focus with each message: "knowledge_focus"
({"folder", "source"}), "vault_focus" ({"note_id", "title"} or {"project_id", "project_name"})
and "results_focus" ({"project_id", "title", "revision"}). The chat keeps them with the user
message and asks `describe_focus` for what they name: a document excerpt, a note body, a
result title. Ids only ever select rows through bound parameters.
"""

from __future__ import annotations

from ..server import HttpError
from ._asking_threads import stable_asking_thread

TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Any, Dict, List

FOCUS_KEYS = ("knowledge_focus", "vault_focus", "results_focus")
EXCERPT_CHARACTERS = 1200
MAX_ID_LENGTH = 200


def _text(value: Any) -> str:
    return value.strip() if isinstance(value, str) else ""


def _excerpt(text: str) -> str:
    text = " ".join(text.split())
    if len(text) > EXCERPT_CHARACTERS:
        text = text[:EXCERPT_CHARACTERS - 1] + "\u2026"
    return text


def focus_of(body: Dict[str, Any]) -> Dict[str, dict]:
    """The focus dictionaries of a send body; anything that is not an object is left out."""
    return {key: body[key] for key in FOCUS_KEYS if isinstance(body.get(key), dict)}


def register(app):
    app.migrate("workspace_focus", [
        "CREATE TABLE IF NOT EXISTS vault_conversations ("
        " subject TEXT PRIMARY KEY, thread_id TEXT NOT NULL, created_at REAL NOT NULL)",
    ])

    def table_exists(name: str) -> bool:
        return app.db.query_one("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", (name,)) is not None

    def knowledge_lines(focus: dict) -> List[str]:
        folder = _text(focus.get("folder"))
        if not folder or not table_exists("knowledge_corpora"):
            return []
        row = app.db.query_one("SELECT label FROM knowledge_corpora WHERE slug = ?", (folder,))
        label = row["label"] if row is not None else folder
        source = _text(focus.get("source"))
        if not source:
            return ["Knowledge folder in view: %s" % label]
        doc = app.db.query_one("SELECT filename, display_title, text FROM knowledge_documents"
                               " WHERE corpus_slug = ? AND doc_id = ?", (folder, source))
        if doc is None:
            return ["Knowledge folder in view: %s" % label, "Document in view: %s (not found)" % source]
        name = doc["display_title"] or doc["filename"]
        lines = ["Knowledge folder in view: %s" % label, "Document in view: %s" % name]
        if doc["text"].strip():
            lines.append("Document excerpt: %s" % _excerpt(doc["text"]))
        return lines

    def vault_lines(focus: dict) -> List[str]:
        note_id = _text(focus.get("note_id"))
        if note_id and table_exists("vault_captures"):
            row = app.db.query_one("SELECT title, text FROM vault_captures WHERE id = ? AND deleted_at IS NULL",
                                   (note_id,))
            title = _text(focus.get("title")) or (row["title"] if row is not None else "") or note_id
            lines = ["Vault note in view: %s" % title]
            if row is not None and row["text"].strip():
                lines.append("Note body: %s" % _excerpt(row["text"]))
            return lines
        project_id = _text(focus.get("project_id"))
        if project_id:
            name = _text(focus.get("project_name"))
            if not name and table_exists("capture_projects"):
                row = app.db.query_one("SELECT name FROM capture_projects WHERE id = ?", (project_id,))
                name = row["name"] if row is not None else ""
            return ["Vault project in view: %s" % (name or project_id)]
        return []

    def results_lines(focus: dict) -> List[str]:
        project_id = _text(focus.get("project_id"))
        if not project_id:
            return []
        title = _text(focus.get("title"))
        if not title and table_exists("results_projects"):
            row = app.db.query_one("SELECT title FROM results_projects WHERE id = ?", (project_id,))
            title = row["title"] if row is not None else ""
        line = "Result in view: %s" % (title or project_id)
        revision = focus.get("revision")
        if isinstance(revision, int) and not isinstance(revision, bool):
            line += " (revision %d)" % revision
        return [line]

    def describe_focus(focus: Dict[str, dict]) -> List[str]:
        """Plain lines naming what the focus points at; empty when it names nothing."""
        lines: List[str] = []
        if isinstance(focus.get("knowledge_focus"), dict):
            lines += knowledge_lines(focus["knowledge_focus"])
        if isinstance(focus.get("vault_focus"), dict):
            lines += vault_lines(focus["vault_focus"])
        if isinstance(focus.get("results_focus"), dict):
            lines += results_lines(focus["results_focus"])
        return lines

    app.state["describe_focus"] = describe_focus

    def subject_of(body: dict) -> str:
        note_id = _text(body.get("note_id"))
        if note_id:
            if len(note_id) > MAX_ID_LENGTH:
                raise HttpError(400, "note_id is too long")
            return "note:" + note_id
        project_id = _text(body.get("project_id"))
        if project_id:
            if len(project_id) > MAX_ID_LENGTH:
                raise HttpError(400, "project_id is too long")
            return "project:" + project_id
        return "vault"

    def title_of(subject: str) -> str:
        kind, _, ident = subject.partition(":")
        if kind == "note" and table_exists("vault_captures"):
            row = app.db.query_one("SELECT title, text FROM vault_captures WHERE id = ?", (ident,))
            name = (row["title"] or row["text"].split("\n", 1)[0]).strip() if row is not None else ""
            return "Ask · %s" % (name[:80] or "Note")
        if kind == "project" and table_exists("capture_projects"):
            row = app.db.query_one("SELECT name FROM capture_projects WHERE id = ?", (ident,))
            return "Ask · %s" % (row["name"] if row is not None else "Project")
        return "Ask the Vault"

    def name_asking_thread(thread_id: str) -> None:
        # A note may have been titled since its thread was made ("Ask · Untitled").
        row = app.db.query_one("SELECT subject FROM vault_conversations WHERE thread_id = ?", (thread_id,))
        if row is not None:
            app.db.execute("UPDATE chat_conversations SET title = ? WHERE id = ?", (title_of(row["subject"]), thread_id))

    app.state["name_asking_thread"] = name_asking_thread

    @app.post("vault/conversation")
    def vault_conversation(req):
        """One stable asking thread per note, per project and for the whole vault."""
        subject = subject_of(req.json_object(allow_empty=True))
        title = title_of(subject)
        with app.db.transaction() as conn:
            return stable_asking_thread(conn, "vault_conversations", "subject", subject, title, with_created_at=True)
