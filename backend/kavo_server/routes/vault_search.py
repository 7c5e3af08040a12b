"""Vault note search over an FTS5 index of the notes' titles and bodies.

GET "vault/search" ("q", "limit_notes" up to 100, default 40, "hits_per_note" up to 10, default 3,
"project_id" to stay in one project, "semantic" "true" or "false") answers
{"ok": true, "results": [{"note_id", "title", "hits": [{"snippet", "snippet_segments":
[{"role": "context" | "match", "text"}]}]}], "total_indexed", "searched_all", "scan_truncated"}.
Notes in the trash and archived notes are not searched. The words of "q" are each quoted as one
FTS5 phrase and bound as a parameter, so no query text is read as FTS5 syntax or SQL; all words
must match. With "semantic" true, notes that share at least one word come after the full
matches ("related"). "total_indexed" is the true number of notes in the searched scope.
"""

from __future__ import annotations

import re

from ..server import HttpError
from ..lazy_pattern import LazyPattern

WORD = LazyPattern(r"\w+", re.UNICODE)
CONTEXT_CHARS = 48


def fts_phrase(word: str) -> str:
    # A quoted phrase with a prefix star: the word itself, never an FTS5 operator.
    return '"' + word.replace('"', '""') + '"*'


def bounded_int(value, default: int, upper: int) -> int:
    if value is None:
        return default
    if not value.isdigit() or not 0 < int(value) <= upper:
        raise HttpError(400, "invalid limit")
    return int(value)


def note_hits(title: str, body: str, words, limit: int) -> list:
    """Up to limit passages of the body around the words, each as context / match segments."""
    lowered = body.lower()
    spans = []
    for word in words:
        start = 0
        needle = word.lower()
        while True:
            at = lowered.find(needle, start)
            if at < 0:
                break
            spans.append((at, at + len(needle)))
            start = at + len(needle)
    spans.sort()
    hits = []
    last_end = -1
    for begin, end in spans:
        if begin < last_end:
            continue
        lead_start = max(0, begin - CONTEXT_CHARS)
        tail_end = min(len(body), end + CONTEXT_CHARS)
        lead = ("…" if lead_start > 0 else "") + body[lead_start:begin]
        tail = body[end:tail_end] + ("…" if tail_end < len(body) else "")
        segments = []
        if lead:
            segments.append({"role": "context", "text": lead})
        segments.append({"role": "match", "text": body[begin:end]})
        if tail:
            segments.append({"role": "context", "text": tail})
        hits.append({"snippet": "".join(s["text"] for s in segments), "snippet_segments": segments})
        last_end = tail_end
        if len(hits) >= limit:
            break
    if not hits:
        # A match in the title alone: the start of the body tells what the note is.
        opening = body[:CONTEXT_CHARS * 2].strip() or title
        hits.append({"snippet": opening, "snippet_segments": [{"role": "context", "text": opening}]})
    return hits


def register(app):
    app.migrate("vault_search", [
        "CREATE VIRTUAL TABLE IF NOT EXISTS vault_captures_fts USING fts5("
        " title, text, content='vault_captures', content_rowid='rowid', tokenize='unicode61 remove_diacritics 2')",
        "CREATE TRIGGER IF NOT EXISTS vault_captures_fts_insert AFTER INSERT ON vault_captures BEGIN"
        " INSERT INTO vault_captures_fts(rowid, title, text) VALUES (new.rowid, new.title, new.text); END",
        "CREATE TRIGGER IF NOT EXISTS vault_captures_fts_delete AFTER DELETE ON vault_captures BEGIN"
        " INSERT INTO vault_captures_fts(vault_captures_fts, rowid, title, text)"
        " VALUES ('delete', old.rowid, old.title, old.text); END",
        "CREATE TRIGGER IF NOT EXISTS vault_captures_fts_update AFTER UPDATE OF title, text ON vault_captures BEGIN"
        " INSERT INTO vault_captures_fts(vault_captures_fts, rowid, title, text)"
        " VALUES ('delete', old.rowid, old.title, old.text);"
        " INSERT INTO vault_captures_fts(rowid, title, text) VALUES (new.rowid, new.title, new.text); END",
        "INSERT INTO vault_captures_fts(vault_captures_fts) VALUES ('rebuild')",
        # The true count of the searched notes reads this small index instead of every body.
        "CREATE INDEX IF NOT EXISTS vault_captures_search_scope ON vault_captures(project_id, deleted_at, status)",
    ])

    @app.get("vault/search")
    def search_vault(req):
        query = req.query.get("q", "")
        limit_notes = bounded_int(req.query.get("limit_notes"), 40, 100)
        hits_per_note = bounded_int(req.query.get("hits_per_note"), 3, 10)
        project_id = req.query.get("project_id")
        semantic = req.query.get("semantic", "true") == "true"
        words = WORD.findall(query)[:16]

        scope = "c.deleted_at IS NULL AND c.status != 'archived'"
        scope_params = []
        if project_id:
            scope += " AND c.project_id = ?"
            scope_params.append(project_id)
        total = app.db.query_one("SELECT COUNT(*) AS n FROM vault_captures c WHERE " + scope,
                                 tuple(scope_params))["n"]
        reply = {"ok": True, "results": [], "total_indexed": total, "searched_all": True,
                 "scan_truncated": False}
        if not words:
            return reply

        def matching(expression: str, limit: int, exclude: set) -> list:
            rows = app.db.query(
                "SELECT c.id, c.title, c.text FROM vault_captures_fts f JOIN vault_captures c ON c.rowid = f.rowid"
                " WHERE vault_captures_fts MATCH ? AND " + scope + " ORDER BY f.rank LIMIT ?",
                (expression, *scope_params, limit + len(exclude)))
            return [r for r in rows if r["id"] not in exclude][:limit]

        phrases = [fts_phrase(w) for w in words]
        rows = matching(" AND ".join(phrases), limit_notes, set())
        if semantic and len(rows) < limit_notes and len(words) > 1:
            rows += matching(" OR ".join(phrases), limit_notes - len(rows), {r["id"] for r in rows})
        for row in rows:
            reply["results"].append({"note_id": row["id"], "title": row["title"] or row["text"][:80],
                                     "hits": note_hits(row["title"], row["text"], words, hits_per_note)})
        return reply
