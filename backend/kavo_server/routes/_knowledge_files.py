"""The knowledge library's files on disk, its search index and the jobs that add documents to a
folder, each read through `_knowledge_extract` (also the chat's digest of a folder,
`app.knowledge_digest_path`).
"""

from __future__ import annotations

import os
import socket
import threading
import time
import types
import unicodedata
import urllib.parse
from pathlib import Path

from .. import http_client
from ..server import HttpError
from ._allowed_dirs import forbidden_reason, granted_path
from ._knowledge_extract import extract_document, html_text, pdf_page_count
from ..lazy_module import uuid

# A new folder's path outside the workspace and the granted folders, until the user allows it.
OUTSIDE_REFUSAL = "That folder is outside the folders Kavo can already use."

DOCUMENT_COLUMNS = ("corpus_slug, doc_id, filename, display_title, path, status, last_error, page_count, position,"
                    " text, file_mtime")

# Files a code repository digest skips ("repo" profile).
CODE_SUFFIXES = frozenset((".py", ".c", ".h", ".cpp", ".hpp", ".cc", ".js", ".ts", ".tsx", ".jsx", ".go", ".rs",
                           ".java", ".kt", ".swift", ".rb", ".php", ".cs", ".m", ".mm", ".sh", ".cmake", ".sql"))
WEB_PAGE_LIMIT = 8 * 1024 * 1024


class WebPage:
    """A web address read into a folder like a file: its host and path name it."""

    def __init__(self, url: str):
        self.url = url
        parsed = urllib.parse.urlsplit(url)
        stem = Path(parsed.path).name or parsed.hostname or "page"
        self.name = stem if stem.lower().endswith((".html", ".htm")) else stem + ".html"
        self.stem = Path(self.name).stem

    def __str__(self) -> str:
        return self.url

    def text(self) -> str:
        if urllib.parse.urlsplit(self.url).scheme.lower() not in ("http", "https"):
            raise OSError("only web pages can be read")
        request = http_client.Request(self.url, headers={"User-Agent": "Kavo knowledge library"})
        try:
            with http_client.urlopen(request, timeout=20) as reply:
                raw = reply.read(WEB_PAGE_LIMIT)
                charset = reply.headers.get_content_charset() or "utf-8"
                kind = reply.headers.get_content_type()
        except (http_client.URLError, ValueError, TimeoutError) as exc:
            raise OSError(web_page_failure(self.url, exc)) from exc
        body = raw.decode(charset, "replace")
        return html_text(body) if "html" in kind else body


def web_page_failure(url: str, exc: Exception) -> str:
    """The sentence a document row shows for a web page that could not be fetched."""
    host = urllib.parse.urlsplit(url).hostname or url
    if isinstance(exc, http_client.HTTPError):
        return "The page could not be read: %s answered %d (%s)." % (host, exc.code, exc.reason)
    reason = getattr(exc, "reason", exc)
    if isinstance(reason, socket.gaierror):
        return "Could not look up %s; this computer may be offline." % host
    if isinstance(reason, ConnectionRefusedError):
        return "Nothing answers at %s." % host
    if isinstance(reason, TimeoutError):
        return "%s did not answer in time." % host
    if isinstance(reason, OSError) and reason.strerror:
        return "The page could not be read: %s." % reason.strerror
    return "The page could not be read: %s." % reason


# Words of the knowledge routes that a folder slug may never be.
ROUTE_WORDS = frozenset(("list", "topics", "search", "connections", "gaps", "embedding_reindex", "embeddings",
                         "export", "digest", "folders", "conversation", "graph", "_invalid_id_"))
def normalized_slug(label: str, limit: int = 60) -> str:
    """The folder slug of a name: ASCII letters, digits and "-", other runs as one "_"."""
    decomposed = unicodedata.normalize("NFKD", label.strip())
    out = []
    for ch in decomposed:
        if ord(ch) > 0x7F:
            continue
        if ch.isascii() and (ch.isalnum() or ch == "-"):
            out.append(ch.lower())
        elif not out or out[-1] != "_":
            out.append("_")
    slug = "".join(out).strip("_")[:limit].strip("_")
    return slug or "folder"


def page_count_of(path: Path, text: str) -> int:
    """Pages of a PDF (form feeds separate them); other files have no page index."""
    return pdf_page_count(text) if path.suffix.lower() == ".pdf" else 0


def library_files(app, workspace: Path, library_root: Path, publish_status):
    """The library's files, its search index and the jobs that add documents, over the library's
    workspace; `publish_status(slug)` tells the digest stream of a folder's change."""
    def inside_allowed(path: Path) -> bool:
        """Whether the library may read `path` without asking: inside its workspace or a granted folder."""
        resolved, root = path.resolve(), workspace.resolve()
        if resolved == root or root in resolved.parents:
            return True
        return granted_path(str(path), app.prefs.load()) is not None

    def folder_dir(slug: str) -> Path:
        # Slugs come from normalized_slug or the checked test seeding, never from a path.
        return library_root / slug

    def index_document(conn, slug: str, doc_id: str, text: str) -> None:
        conn.execute("DELETE FROM knowledge_fts WHERE corpus_slug = ? AND doc_id = ?", (slug, doc_id))
        conn.execute("INSERT INTO knowledge_fts (text, corpus_slug, doc_id) VALUES (?, ?, ?)", (text, slug, doc_id))

    def unindex_folder(conn, slug: str) -> None:
        conn.execute("DELETE FROM knowledge_fts WHERE corpus_slug = ?", (slug,))

    def job_running(slug: str) -> bool:
        row = app.db.query_one("SELECT job_running FROM knowledge_corpora WHERE slug = ?", (slug,))
        return bool(row and row["job_running"])

    def refuse_while_adding(slug: str, what: str) -> None:
        if job_running(slug):
            raise HttpError(409, "Wait for adding to finish before %s." % what)

    def unique_slug(label: str) -> str:
        base = normalized_slug(label)
        if base in ROUTE_WORDS:
            base += "_folder"
        slug, n = base, 2
        while app.db.query_one("SELECT 1 FROM knowledge_corpora WHERE slug = ?", (slug,)) is not None:
            slug, n = "%s_%d" % (base, n), n + 1
        return slug

    def create_corpus(label: str, slug: str = "", source_path: str = "") -> str:
        slug = slug or unique_slug(label)
        app.db.execute("INSERT OR IGNORE INTO knowledge_corpora (slug, label, source_path, digest_status, created_at)"
                       " VALUES (?, ?, ?, 'complete', ?)", (slug, label, source_path, time.time()))
        folder_dir(slug).mkdir(mode=0o700, parents=True, exist_ok=True)
        return slug

    def folder_files(path: Path, unreadable=None):
        """A folder's files at every depth in path order, hidden files and folders left out.
        The folders that could not be opened are appended to `unreadable`, not passed over unsaid."""
        def refused(error: OSError) -> None:
            if unreadable is not None and error.filename:
                unreadable.append(Path(error.filename))

        files = []
        for folder, folders, names in os.walk(path, onerror=refused):
            folders[:] = [name for name in folders if not name.startswith(".")]
            files += [Path(folder) / name for name in names
                      if not name.startswith(".") and (Path(folder) / name).is_file()]
        return sorted(files)

    def folder_titles(root: Path, files):
        """The names of the files inside folders of `root`: their path from it, so that the folder's
        own folders show in its list and two files of one name in two of them stay apart."""
        titles = {}
        for path in files:
            try:
                inner = path.relative_to(root)
            except ValueError:
                continue
            if len(inner.parts) > 1:
                titles[path] = inner.as_posix()
        return titles

    def start_adding(slug: str, files, titles=None) -> str:
        """Marks the folder as adding and reads `files` into it in the background; answers the slug.
        `titles`: the names some files are listed by, in place of their own."""
        app.db.execute("UPDATE knowledge_corpora SET job_running = 1, job_kind = 'digest', digest_status = 'running',"
                       " job_progress = 'Starting' WHERE slug = ?", (slug,))
        publish_status(slug)
        threading.Thread(target=add_files, args=(slug, files, titles), daemon=True, name="knowledge-add").start()
        return slug

    def add_files(slug: str, files, titles=None) -> None:
        """Reads the accepted files one by one into the folder, then marks the job complete."""
        titles = titles or {}
        final_status = "complete"
        added = unread = 0
        app.db.execute("UPDATE knowledge_corpora SET job_summary = '' WHERE slug = ?", (slug,))
        try:
            for index, path in enumerate(files):
                app.db.execute("UPDATE knowledge_corpora SET job_current_file = ?, job_progress = ? WHERE slug = ?",
                               (path.name, "%d/%d" % (index + 1, len(files)), slug))
                publish_status(slug)
                if pause_requested.pop(slug, False):
                    app.db.execute("UPDATE knowledge_corpora SET resumable = 1 WHERE slug = ?", (slug,))
                    final_status = "partial"
                    break
                try:
                    if isinstance(path, WebPage):
                        text, status, error, mtime = path.text(), "done", "", 0.0
                        pages = page_count_of(Path(path.name), text)
                    else:
                        text, pages, error = extract_document(path)
                        # A file that gave no text, or only part of it, says so on its row.
                        status = "failed" if error else "done"
                        mtime = path.stat().st_mtime
                except OSError as exc:
                    text, status, error, mtime, pages = "", "failed", exc.strerror or str(exc) or "unreadable", 0.0, 0
                doc_id = normalized_slug(path.stem) + "_" + uuid.uuid4().hex[:6]
                with app.db.transaction() as conn:
                    position = conn.execute("SELECT COUNT(*) FROM knowledge_documents WHERE corpus_slug = ?",
                                            (slug,)).fetchone()[0]
                    conn.execute("INSERT INTO knowledge_documents (%s) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
                                 % DOCUMENT_COLUMNS,
                                 (slug, doc_id, path.name, titles.get(path, ""), str(path), status, error,
                                  pages, position, text, mtime))
                    index_document(conn, slug, doc_id, text)
                for keep in getattr(app, "knowledge_document_added_hooks", ()):
                    keep(slug, doc_id, path)
                # Every file read becomes a row of the folder, and the closing line counts the rows.
                added += 1
                if status != "done":
                    unread += 1
        finally:
            app.db.execute("UPDATE knowledge_corpora SET job_running = 0, job_kind = '', job_progress = '',"
                           " job_current_file = '', digest_status = ?, job_summary = ? WHERE slug = ?",
                           (final_status, added_summary(slug, added, unread) if final_status == "complete" else "",
                            slug))
            publish_status(slug)

    def added_summary(slug: str, added: int, unread: int) -> str:
        """The closing line of a finished add, which the library shows in place of its progress."""
        row = app.db.query_one("SELECT label FROM knowledge_corpora WHERE slug = ?", (slug,))
        label = row["label"] if row is not None else slug
        text = "Added %d document%s to \u201c%s\u201d." % (added, "" if added == 1 else "s", label)
        if unread:
            text += " %d could not be read." % unread
        return text

    pause_requested = {}

    def digest_path(path_text: str, label: str, profile: str, allow_outside: bool = False) -> str:
        """Starts a job reading one folder, file or web page into a new folder; answers its slug.
        `allow_outside`: the user allowed this one path outside the folders the library may read."""
        titles = {}
        if path_text.lower().startswith(("http://", "https://")):
            files = [WebPage(path_text)]
        else:
            path = Path(path_text).expanduser()
            if not path.is_absolute() or not path.exists():
                raise HttpError(404, "No such file or folder: %s" % path_text)
            if not inside_allowed(path):
                # No consent covers a place no folder grant may cover, so none is asked for.
                refusal = forbidden_reason(str(path))
                if refusal:
                    raise HttpError(403, refusal)
                if not allow_outside:
                    raise HttpError(403, OUTSIDE_REFUSAL)
            if path.is_dir():
                files = folder_files(path)
                if profile == "repo":
                    files = [p for p in files if p.suffix.lower() not in CODE_SUFFIXES]
                titles = folder_titles(path, files)
            else:
                files = [path]
        slug = create_corpus(label)
        app.db.execute("UPDATE knowledge_corpora SET source_path = ?, job_running = 1, job_kind = 'digest',"
                       " digest_status = 'running', job_progress = 'Starting' WHERE slug = ?", (path_text, slug))
        publish_status(slug)
        threading.Thread(target=add_files, args=(slug, files, titles), daemon=True, name="knowledge-digest").start()
        return slug

    app.knowledge_digest_path = digest_path

    return types.SimpleNamespace(
        create_corpus=create_corpus, folder_dir=folder_dir, folder_files=folder_files, folder_titles=folder_titles, index_document=index_document, inside_allowed=inside_allowed, job_running=job_running, pause_requested=pause_requested, refuse_while_adding=refuse_while_adding, start_adding=start_adding, unindex_folder=unindex_folder)
