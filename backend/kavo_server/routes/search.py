"""Search across every conversation's messages and across the agent's memory notes.

GET conversations/search?q=...  -> [{"thread_id", "title", "message_index", "role", "snippet"
                                    [, "parent_thread_id"]}, ...], newest messages first
GET memory/search?q=...         -> {"query", "text"}: per memory file with matches (the hub
                                    ~/.kavo/MEMORY.md, then the notes under ~/.kavo/memory/ in name
                                    order) a line "**<path>**" with its path under ~/.kavo, the
                                    matching lines "<line>: <text>" and a blank line

A branch starts as a copy of the messages it was made from; a copied message is one hit, the one of
the conversation the copy came from (the root, else the oldest branch holding it), while what a
branch added after its start is a hit of its own.

The message index is a full-text index (FTS5, kept in step with the chat's messages table by
triggers); without FTS5 in this SQLite the search falls back to an escaped LIKE. A tool call is
stored as a JSON record: it is a hit only when what its card shows (title, detail, arguments,
output other than a JSON reply) matches, and its snippet is taken from that text. Conversations in
the trash are left out; archived ones are searched like any other.
"""

from __future__ import annotations

import json
import re
import sqlite3
from pathlib import Path

from ..server import HttpError
from .conversations import NEW_TITLE, title_from_message
from ..lazy_pattern import LazyPattern

TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import List, Optional

MAX_CONVERSATION_HITS = 500
MAX_MEMORY_LINES = 1000
SNIPPET_RADIUS = 60
MAX_MEMORY_FILE_BYTES = 4 * 1024 * 1024

# Columns the conversation store may carry for a branch's parent, in order of preference.
_PARENT_COLUMNS = ("parent_thread_id", "parent_id")


def _fts5_available(app) -> bool:
    # The modules of the app's own connection answer at once; a connection of its own to make a
    # table in costs a noticeable part of a start.
    try:
        return app.db.query_one("SELECT 1 FROM pragma_module_list WHERE name = 'fts5'") is not None
    except sqlite3.Error:
        pass  # a SQLite that does not list its modules
    try:
        conn = sqlite3.connect(":memory:")
        try:
            conn.execute("CREATE VIRTUAL TABLE probe USING fts5(x)")
        finally:
            conn.close()
        return True
    except sqlite3.Error:
        return False


def fts_query(text: str) -> str:
    """Every word as a quoted prefix term, all of them required; nothing for no words."""
    terms = []
    for word in text.split():
        terms.append('"' + word.replace('"', '""') + '"*')
    return " ".join(terms)


def like_pattern(text: str) -> str:
    escaped = text.replace("\\", "\\\\").replace("%", "\\%").replace("_", "\\_")
    return "%" + escaped + "%"


def snippet_of(content: str, query: str) -> str:
    """A window of the message around the first word of the query that it contains."""
    flat = " ".join(content.split())
    lowered = flat.lower()
    at = -1
    for word in query.lower().split():
        at = lowered.find(word)
        if at >= 0:
            break
    if at < 0:
        at = 0
    start = max(0, at - SNIPPET_RADIUS)
    end = min(len(flat), at + SNIPPET_RADIUS * 2)
    piece = flat[start:end]
    if start > 0:
        piece = "…" + piece
    if end < len(flat):
        piece = piece + "…"
    return piece


# The parts of a stored tool call the conversation shows, in the order its card shows them.
_TOOL_TEXT_KEYS = ("display_verb", "display_detail", "args_summary", "result_preview")


def tool_row_text(content: str) -> str:
    """What a stored tool call shows, as plain text: its title, detail, arguments and output.

    The row is stored as a JSON record; its key names and the machine replies some tools give
    (a JSON object) are no text of the conversation."""
    try:
        record = json.loads(content)
    except ValueError:
        return content
    if not isinstance(record, dict):
        return content
    parts = []
    for key in _TOOL_TEXT_KEYS:
        value = record.get(key)
        if not isinstance(value, str) or not value.strip():
            if key == "display_verb" and isinstance(record.get("tool_name"), str):
                parts.append(record["tool_name"].replace("_", " ").strip())
            continue
        if key == "result_preview" and _is_json_document(value):
            continue
        # The detail often repeats the arguments word for word.
        if value.strip() not in parts:
            parts.append(value.strip())
    return "\n".join(part for part in parts if part)


def _is_json_document(text: str) -> bool:
    stripped = text.strip()
    if not stripped.startswith(("{", "[")):
        return False
    try:
        json.loads(stripped)
    except ValueError:
        return False
    return True


def matches_every_word(text: str, query: str) -> bool:
    """The index's rule on a text of its own: every word of the query begins a word of the text."""
    words = _WORD.findall(text.lower())
    for term in _WORD.findall(query.lower()):
        if not any(word.startswith(term) for word in words):
            return False
    return True


_WORD = LazyPattern(r"\w+")


def _memory_files(kavo_dir: Path) -> List[Path]:
    files: List[Path] = []
    hub = kavo_dir / "MEMORY.md"
    if hub.is_file() and not hub.is_symlink():
        files.append(hub)
    root = kavo_dir / "memory"
    if root.is_dir():
        files.extend(p for p in sorted(root.rglob("*.md")) if p.is_file() and not p.is_symlink())
    return files


def memory_lines(kavo_dir: Path, query: str) -> List[str]:
    """The search reply's lines: a bold path line per memory file with matches (case-insensitive),
    its matching lines numbered, and a blank line after each file."""
    needle = query.lower()
    out: List[str] = []
    if not needle:
        return out
    count = 0
    for path in _memory_files(kavo_dir):
        try:
            if path.stat().st_size > MAX_MEMORY_FILE_BYTES:
                continue
            text = path.read_text(encoding="utf-8", errors="replace")
        except OSError:
            continue
        matches = ["%d: %s" % (number, line.strip())
                   for number, line in enumerate(text.splitlines(), start=1) if needle in line.lower()]
        if not matches:
            continue
        out.append("**%s**" % path.relative_to(kavo_dir).as_posix())
        out.extend(matches)
        out.append("")
        count += len(matches)
        if count >= MAX_MEMORY_LINES:
            break
    return out


def search_text(req) -> str:
    """The trimmed "q" of a search; a NUL cannot reach the index (SQLite refuses it mid-query)."""
    query = req.query.get("q", "").strip()
    if "\x00" in query:
        raise HttpError(400, "q must not contain a NUL character")
    return query


def register(app):
    use_fts = _fts5_available(app)
    app.state["search_uses_fts"] = use_fts
    if use_fts:
        app.migrate("search", [
            "CREATE VIRTUAL TABLE IF NOT EXISTS chat_messages_fts USING fts5("
            " content, content='chat_messages', content_rowid='id')",
            "CREATE TRIGGER IF NOT EXISTS chat_messages_fts_insert AFTER INSERT ON chat_messages BEGIN"
            " INSERT INTO chat_messages_fts (rowid, content) VALUES (new.id, new.content); END",
            "CREATE TRIGGER IF NOT EXISTS chat_messages_fts_delete AFTER DELETE ON chat_messages BEGIN"
            " INSERT INTO chat_messages_fts (chat_messages_fts, rowid, content)"
            " VALUES ('delete', old.id, old.content); END",
            "CREATE TRIGGER IF NOT EXISTS chat_messages_fts_update AFTER UPDATE OF content ON chat_messages BEGIN"
            " INSERT INTO chat_messages_fts (chat_messages_fts, rowid, content)"
            " VALUES ('delete', old.id, old.content);"
            " INSERT INTO chat_messages_fts (rowid, content) VALUES (new.id, new.content); END",
            # Messages stored before the index existed.
            "INSERT INTO chat_messages_fts (chat_messages_fts) VALUES ('rebuild')",
        ])

    def conversation_columns() -> set:
        return {row["name"] for row in app.db.query("PRAGMA table_info(chat_conversations)")}

    def parent_column(columns: set) -> Optional[str]:
        for name in _PARENT_COLUMNS:
            if name in columns:
                return name
        return None

    def matching_messages(query: str, columns: set):
        # Hits in trashed conversations are filtered in the same query, so they never use up the limit.
        not_trashed = " AND c.trashed_at IS NULL" if "trashed_at" in columns else ""
        if use_fts:
            match = fts_query(query)
            if not match:
                return []
            # Newest first straight from the index (rowid order), so a common word stays cheap.
            return app.db.query(
                "SELECT m.id, m.thread_id, m.role, m.content, m.timestamp FROM chat_messages_fts f"
                " JOIN chat_messages m ON m.id = f.rowid"
                " LEFT JOIN chat_conversations c ON c.id = m.thread_id"
                " WHERE chat_messages_fts MATCH ?" + not_trashed +
                " ORDER BY f.rowid DESC LIMIT ?",
                (match, MAX_CONVERSATION_HITS))
        return app.db.query(
            "SELECT m.id, m.thread_id, m.role, m.content, m.timestamp FROM chat_messages m"
            " LEFT JOIN chat_conversations c ON c.id = m.thread_id"
            " WHERE m.content LIKE ? ESCAPE '\\'" + not_trashed +
            " ORDER BY m.id DESC LIMIT ?",
            (like_pattern(query), MAX_CONVERSATION_HITS))

    def display_title(thread_id: str, stored: str) -> str:
        """The sidebar's title: the stored one, else the first user message's first line."""
        if stored:
            return stored
        first = app.db.query_one(
            "SELECT content FROM chat_messages WHERE thread_id = ? AND role = 'user' AND trim(content) != ''"
            " ORDER BY id LIMIT 1", (thread_id,))
        return (title_from_message(first["content"]) if first else "") or NEW_TITLE

    @app.get("conversations/search")
    def search_conversations(req):
        query = search_text(req)
        if not query:
            return []
        columns = conversation_columns()
        hits = matching_messages(query, columns)
        if not hits:
            return []
        parent = parent_column(columns)
        created = ", created_at" if "created_at" in columns else ""
        threads = {}
        kept = {}  # copy key -> (position in out, rank of the conversation holding it)
        out = []
        for hit in hits:
            text = hit["content"]
            if hit["role"] == "tool":
                # The index holds the stored record; a tool call is found by what it shows.
                text = tool_row_text(text)
                found = matches_every_word(text, query) if use_fts else query.lower() in text.lower()
                if not found:
                    continue
            tid = hit["thread_id"]
            if tid not in threads:
                columns_wanted = "title" + (", " + parent if parent else "") + created
                row = app.db.query_one("SELECT " + columns_wanted + " FROM chat_conversations WHERE id = ?", (tid,))
                threads[tid] = (row, display_title(tid, row["title"] if row is not None else ""))
            conversation, title = threads[tid]
            index = app.db.query_one(
                "SELECT COUNT(*) AS n FROM chat_messages WHERE thread_id = ? AND id < ?", (tid, hit["id"]))["n"]
            item = {"thread_id": tid, "title": title, "message_index": index, "role": hit["role"],
                    "snippet": snippet_of(text, query)}
            parent_id = conversation[parent] if parent and conversation is not None else None
            if parent_id:
                item["parent_thread_id"] = parent_id
            # Branches are filed under their root; a copy keeps its place, role, text and time.
            key = (parent_id or tid, index, hit["role"], hit["content"], hit["timestamp"])
            rank = (1 if parent_id else 0,
                    conversation["created_at"] if created and conversation is not None else 0, hit["id"])
            if key in kept:
                position, held = kept[key]
                if rank < held:
                    out[position] = item
                    kept[key] = (position, rank)
                continue
            kept[key] = (len(out), rank)
            out.append(item)
        return out

    @app.get("memory/search")
    def search_memory(req):
        query = search_text(req)
        lines = memory_lines(app.config.kavo_dir, query)
        return {"query": query, "text": "\n".join(lines).rstrip("\n")}
