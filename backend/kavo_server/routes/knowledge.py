"""The knowledge library: folders ("corpora") of documents with their digest and search state.

Folders and documents live in SQLite. The app reads the folder list, the topics shared between
folders, one folder's status payload (the same shape the digest stream carries) and a folder's
catalog. Folders made from chat attachments (routes/knowledge_digest.py) appear in the list too.

Searching and asking are `knowledge_search.py`, keeping the folders and their documents
`knowledge_library.py`, the connections and the document graph `knowledge_graph.py`: each
builds on what this module shares in `app.state["knowledge"]`.

Test hosts also get routes that seed folders, documents and job states the app cannot create
yet, script faults per route, and count the requests each route served.
"""

from __future__ import annotations

import collections
import io
import json
import os
import re
import threading
import time
import types

from ..server import HttpError, Response
from ._knowledge_files import DOCUMENT_COLUMNS, library_files, normalized_slug
from ._knowledge_summaries import Summaries
from ..lazy_pattern import LazyPattern

# Words too common to name a topic.
_STOP_WORDS = frozenset("""
about after again also because been before being between both could does doing down during each
from further have having here into itself just more most other over same should some such than that
their them then there these they this those through under until very what when where which while
with would your yours the and for are was were will not but can has had its our out off
""".split())
_WORD = LazyPattern(r"[a-z][a-z0-9]{3,}")
TOPICS_PER_FOLDER = 6

# Route names that faults and request counts are kept under.
ROUTE_NAMES = ("list", "topics", "status", "catalog", "synthesis", "source", "search", "conversation",
               "folders", "sources_add", "move_all", "delete_source", "delete_folder", "reconcile", "export",
               "digest_stream", "reindex", "reindex_status", "check_staleness", "connections", "gaps",
               "gaps_resolve", "rename_source", "refresh", "graph_subgraph", "graph_focus", "graph_suggestions", "graph_refresh", "graph_edges",
               "repair", "repair_save", "rename_folder", "source_order", "related", "move_source",
               "upgrade_summaries", "connections_rebuild", "store_originals", "main_cleanup")
# The event-bus channel of folder status changes ("knowledge/digest/stream").
DIGEST_CHANNEL = "knowledge_digest"


# An extract keeps a third of the document, at least this many characters.
SUMMARY_MIN_CHARS = 600
# The summary code revision this stand-in reports in folder status replies.
SUMMARY_CODE_REV = "2026-06-05b"
_SENTENCE_END = LazyPattern(r"(?<=[.!?])\s+")
_FTS_TERM = LazyPattern(r"\w+", re.UNICODE)
_ENTITY = LazyPattern(r"\b[A-Z][a-z]{2,}(?:\s+[A-Z][a-z]{2,})*\b")
_CONNECTIONS_SECTION = LazyPattern(r"^##\s*Connections[^\n]*\n(.*?)(?=^##\s|\Z)", re.I | re.S | re.M)


def _as_bool(value) -> bool:
    return value is True or (isinstance(value, (int, float)) and not isinstance(value, bool) and value != 0)


def _text(value, fallback: str = "") -> str:
    return value if isinstance(value, str) else fallback


# Scripts written without spaces between words: the index holds a whole run as one term.
_CJK = LazyPattern("[\u3040-\u30ff\u3400-\u4dbf\u4e00-\u9fff\uac00-\ud7af\uf900-\ufaff\uff66-\uff9f]")


def has_cjk(text: str) -> bool:
    return _CJK.search(text) is not None


def _term_pattern(term: str):
    if has_cjk(term):
        return re.compile(re.escape(term), re.IGNORECASE)
    return re.compile(r"(?<!\w)%s(?!\w)" % re.escape(term), re.IGNORECASE)


def text_match(text: str, terms, words_around: int = 10):
    """The snippet around the first of the terms in a text of no pages; None when none is in it."""
    located = page_match(text.replace("\f", "\n"), terms, words_around)
    return located[1] if located is not None else None


def page_match(text: str, terms, words_around: int = 10):
    """(page number, snippet) of the first page (form feeds separate them) holding one of the
    terms, the snippet cut from that page alone; None when no page holds one."""
    patterns = [_term_pattern(t) for t in terms]
    for number, page in enumerate(text.split("\f"), start=1):
        found = [m for m in (p.search(page) for p in patterns) if m]
        if not found:
            continue
        first = min(found, key=lambda m: m.start())
        # Cut from the page itself, so a hit inside a run of unspaced script stays one run.
        before = [w.start() for w in re.finditer(r"\S+", page[:first.start()])]
        after = [w.end() for w in re.finditer(r"\S+", page[first.end():])]
        start = before[-words_around] if len(before) >= words_around else (before[0] if before else first.start())
        end = first.end() + (after[words_around - 1] if len(after) >= words_around else (after[-1] if after else 0))
        snippet = " ".join(page[start:end].split())
        if len(before) > words_around:
            snippet = "…" + snippet
        if len(after) > words_around:
            snippet += "…"
        return number, snippet
    return None


def fts_query(text: str) -> str:
    """User words as quoted FTS5 terms, so no query syntax of theirs reaches the index."""
    terms = _FTS_TERM.findall(text)
    return " ".join('"%s"' % t.replace('"', '""') for t in terms[:32])


def register(app):
    app.migrate("knowledge", [
        "CREATE TABLE IF NOT EXISTS knowledge_corpora ("
        " slug TEXT PRIMARY KEY, label TEXT NOT NULL, source_path TEXT NOT NULL DEFAULT '',"
        " digest_status TEXT NOT NULL DEFAULT 'complete',"
        " semantic_index_state TEXT NOT NULL DEFAULT 'fts_only',"
        " search_index_pending INTEGER NOT NULL DEFAULT 0, library_ready INTEGER NOT NULL DEFAULT 1,"
        " resumable INTEGER NOT NULL DEFAULT 0, last_error TEXT NOT NULL DEFAULT '',"
        " topics TEXT NOT NULL DEFAULT '[]', broad_topics TEXT NOT NULL DEFAULT '[]',"
        " job_running INTEGER NOT NULL DEFAULT 0, job_kind TEXT NOT NULL DEFAULT '',"
        " job_progress TEXT NOT NULL DEFAULT '', job_current_file TEXT NOT NULL DEFAULT '',"
        " job_summary TEXT NOT NULL DEFAULT '', job_error TEXT NOT NULL DEFAULT '',"
        " created_at REAL NOT NULL)",
        "CREATE TABLE IF NOT EXISTS knowledge_documents ("
        " corpus_slug TEXT NOT NULL, doc_id TEXT NOT NULL, filename TEXT NOT NULL,"
        " display_title TEXT NOT NULL DEFAULT '', path TEXT NOT NULL DEFAULT '',"
        " status TEXT NOT NULL DEFAULT 'done', last_error TEXT NOT NULL DEFAULT '',"
        " page_count INTEGER NOT NULL DEFAULT 0, position INTEGER NOT NULL, text TEXT NOT NULL DEFAULT '',"
        " PRIMARY KEY (corpus_slug, doc_id))",
        "CREATE VIRTUAL TABLE IF NOT EXISTS knowledge_fts USING fts5("
        " text, corpus_slug UNINDEXED, doc_id UNINDEXED)",
        "CREATE TABLE IF NOT EXISTS knowledge_conversations ("
        " slug TEXT PRIMARY KEY, thread_id TEXT NOT NULL)",
        "CREATE TABLE IF NOT EXISTS knowledge_gaps ("
        " id TEXT PRIMARY KEY, query TEXT NOT NULL, corpus TEXT NOT NULL DEFAULT '',"
        " created_at REAL NOT NULL, resolved INTEGER NOT NULL DEFAULT 0)",
        "ALTER TABLE knowledge_documents ADD COLUMN file_mtime REAL NOT NULL DEFAULT 0",
        "CREATE TABLE IF NOT EXISTS knowledge_searches ("
        " query TEXT NOT NULL, corpus TEXT NOT NULL DEFAULT '', hits INTEGER NOT NULL, created_at REAL NOT NULL)",
        "CREATE TABLE IF NOT EXISTS knowledge_graph_edges ("
        " id TEXT PRIMARY KEY, corpus TEXT NOT NULL, src TEXT NOT NULL, dst TEXT NOT NULL, kind TEXT NOT NULL,"
        " status TEXT NOT NULL, confidence REAL NOT NULL DEFAULT 0)",
        "ALTER TABLE knowledge_documents ADD COLUMN edited INTEGER NOT NULL DEFAULT 0",
    ])
    workspace = app.config.kavo_dir / "workspace"
    library_root = workspace / "knowledge"

    counts_lock = threading.Lock()
    request_counts = collections.Counter()
    # Requests of a route held by a scripted delay right now, and the most held at once.
    delayed_now = collections.Counter()
    most_delayed = collections.Counter()
    faults = {}

    def served(route: str, slug: str = "") -> None:
        """Counts the request and applies a scripted fault for the route (test hosts only)."""
        if not app.config.test_host:
            return
        with counts_lock:
            request_counts[route] += 1
            if slug:
                request_counts["%s:%s" % (route, slug)] += 1
            fault = dict(faults.get(route) or {})
        if not fault or fault.get("slug") not in (None, slug):
            return
        after = fault.get("after")
        if isinstance(after, int) and request_counts[route] <= after:
            return
        delay = fault.get("delay")
        if isinstance(delay, (int, float)) and delay > 0:
            with counts_lock:
                delayed_now[route] += 1
                most_delayed[route] = max(most_delayed[route], delayed_now[route])
            try:
                time.sleep(min(float(delay), 60.0))
            finally:
                with counts_lock:
                    delayed_now[route] -= 1
        status = fault.get("status")
        if isinstance(status, int) and 200 <= status <= 299 and isinstance(fault.get("body"), str):
            raise _Replace(Response.text(fault["body"], status, content_type="application/json"))
        if isinstance(status, int) and status >= 400:
            error = _text(fault.get("error"), "scripted failure")
            raise HttpError(status, error, payload={"error": error} if error else {})

    class _Replace(Exception):
        def __init__(self, response):
            super().__init__("scripted reply")
            self.response = response

    def faultable(route: str):
        def wrap(fn):
            def handler(req):
                try:
                    served(route, req.params.get("slug", ""))
                except _Replace as replaced:
                    return replaced.response
                return fn(req)
            return handler
        return wrap

    # -- storage ------------------------------------------------------------

    def digest_folders():
        """Folders that chat attachments were filed into, as library folders."""
        try:
            folders = app.db.query("SELECT slug, label, created_at FROM knowledge_digest_folders")
        except Exception:  # the digest module's table is not there
            return []
        return [dict(f) for f in folders]

    def ensure_digest_folders() -> None:
        for folder in digest_folders():
            app.db.execute("INSERT OR IGNORE INTO knowledge_corpora (slug, label, created_at) VALUES (?, ?, ?)",
                           (folder["slug"], folder["label"], folder["created_at"]))

    def documents_of(slug: str):
        docs = [dict(d) for d in app.db.query(
            "SELECT doc_id, filename, display_title, path, status, last_error, page_count, text"
            " FROM knowledge_documents WHERE corpus_slug = ? ORDER BY position", (slug,))]
        try:
            items = app.db.query("SELECT attachment_id, filename, status, excerpt FROM knowledge_digest_items"
                                 " WHERE folder_slug = ? ORDER BY updated_at", (slug,))
        except Exception:
            items = []
        for item in items:
            docs.append({"doc_id": item["attachment_id"], "filename": item["filename"], "display_title": "",
                         "path": "", "status": "done" if item["status"] == "done" else item["status"],
                         "last_error": "", "page_count": 0, "text": item["excerpt"]})
        return docs

    def corpus(slug: str):
        ensure_digest_folders()
        row = app.db.query_one("SELECT * FROM knowledge_corpora WHERE slug = ?", (slug,))
        if row is None:
            raise HttpError(404, "No library matching '%s'." % slug)
        return dict(row)

    def folder_topics(row, docs):
        stored = json.loads(row["topics"] or "[]")
        if stored:
            return stored
        counts = collections.Counter()
        for doc in docs:
            counts.update(w for w in _WORD.findall(doc["text"].lower()) if w not in _STOP_WORDS)
        return [word for word, _ in counts.most_common(TOPICS_PER_FOLDER)]

    def failed(docs) -> int:
        return sum(1 for d in docs if d["status"] == "failed")

    def list_row(row, docs):
        return {
            "slug": row["slug"], "label": row["label"], "source_path": row["source_path"],
            "digest_status": "running" if row["job_running"] and row["job_kind"] != "summary_upgrade"
            else row["digest_status"],
            "semantic_index_state": row["semantic_index_state"],
            "search_index_pending": bool(row["search_index_pending"]),
            "library_ready": bool(row["library_ready"]),
            "resumable": bool(row["resumable"]),
            "is_empty": not docs,
            "source_count": len(docs),
            "last_error": row["last_error"],
            "store_consistency": {"consistent": True, "drift_reasons": [], "recommended_action": "none"},
        }

    def status_payload(row, docs):
        payload = list_row(row, docs)
        payload.update({
            "status": payload.pop("digest_status"),
            "running": bool(row["job_running"]),
            "progress": row["job_progress"], "current_file": row["job_current_file"],
            "summary": row["job_summary"], "error": row["job_error"] or row["last_error"],
            "job_kind": row["job_kind"] or "digest",
            "search_ready": row["semantic_index_state"] in ("ready", "fts_only")
            and not row["search_index_pending"],
            "summary_upgrade_code_rev": SUMMARY_CODE_REV,
        })
        for key in ("label", "source_path", "is_empty", "last_error"):
            payload.pop(key)
        return payload

    def publish_status(slug: str) -> None:
        """Sends the folder's status, with its slug, to every open digest stream."""
        row = app.db.query_one("SELECT * FROM knowledge_corpora WHERE slug = ?", (slug,))
        if row is None:
            return
        event = status_payload(dict(row), documents_of(slug))
        event["slug"] = slug
        app.bus.publish(DIGEST_CHANNEL, event)

    reindex_state = {"state": "idle", "corpora_pending": 0, "current_corpus": "", "load_error": ""}
    scripted_reindex_replies = []

    # -- routes -------------------------------------------------------------

    @app.get("knowledge/list")
    @faultable("list")
    def list_corpora(req):
        ensure_digest_folders()
        rows = app.db.query("SELECT * FROM knowledge_corpora ORDER BY created_at, slug")
        return {"corpora": [list_row(dict(r), documents_of(r["slug"])) for r in rows]}

    @app.get("knowledge/topics")
    @faultable("topics")
    def topics(req):
        ensure_digest_folders()
        carriers = collections.OrderedDict()
        for row in app.db.query("SELECT * FROM knowledge_corpora ORDER BY created_at, slug"):
            row = dict(row)
            broad = json.loads(row["broad_topics"] or "[]")
            for topic in broad + folder_topics(row, documents_of(row["slug"])):
                key = topic.strip().lower()
                folders = carriers.setdefault(key, (topic, []))[1] if key else None
                if folders is not None and all(f["slug"] != row["slug"] for f in folders):
                    folders.append({"slug": row["slug"], "label": row["label"]})
        return {"topics": [{"topic": topic, "corpora": folders} for topic, folders in carriers.values()]}

    @app.get("knowledge/<slug>/status")
    @faultable("status")
    def folder_status(req):
        row = corpus(req.params["slug"])
        return status_payload(row, documents_of(row["slug"]))

    @app.get("knowledge/<slug>/catalog")
    @faultable("catalog")
    def catalog(req):
        row = corpus(req.params["slug"])
        docs = documents_of(row["slug"])
        sources = [{
            "slug": d["doc_id"], "filename": d["filename"], "display_title": d["display_title"] or None,
            "path": d["path"], "status": d["status"], "last_error": d["last_error"],
            "page_count": d["page_count"], "page_index_ok": d["page_count"] > 0, "has_original": False,
        } for d in docs]
        for source in sources:
            if source["display_title"] is None:
                del source["display_title"]
            for fields in getattr(app, "knowledge_catalog_source_hooks", ()):
                source.update(fields(row["slug"], source["slug"]))
        return {
            "slug": row["slug"], "label": row["label"], "source_path": row["source_path"],
            "digest_status": list_row(row, docs)["digest_status"],
            "topics": folder_topics(row, docs), "broad_topics": json.loads(row["broad_topics"] or "[]"),
            "sources": sources, "source_count": len(docs), "failed_source_count": failed(docs),
        }

    # -- library files, search index and jobs (_knowledge_files) ----------------

    files = library_files(app, workspace, library_root, publish_status)
    create_corpus = files.create_corpus
    folder_dir = files.folder_dir
    folder_files = files.folder_files
    index_document = files.index_document
    inside_allowed = files.inside_allowed
    job_running = files.job_running
    pause_requested = files.pause_requested
    refuse_while_adding = files.refuse_while_adding
    start_adding = files.start_adding
    unindex_folder = files.unindex_folder

    def summary_page(text: str, offset: int, limit: int):
        page = text[offset:offset + limit]
        following = offset + len(page)
        return page, (following if following < len(text) else None)

    # -- reading: overview and document pages -----------------------------------

    summaries = Summaries(app.prefs.load, SUMMARY_MIN_CHARS)

    def synthesis_text(slug: str) -> str:
        row = corpus(slug)
        stored = folder_dir(row["slug"]) / "synthesis.md"
        if stored.is_file():
            return stored.read_text("utf-8", "replace")
        docs = [d for d in documents_of(row["slug"]) if d["text"].strip()]
        if not docs:
            return ""
        return summaries.overview(folder_dir(row["slug"]), row["label"], docs, folder_topics(row, docs))

    @app.get("knowledge/<slug>/synthesis")
    @faultable("synthesis")
    def synthesis(req):
        return Response.text(synthesis_text(req.params["slug"]))

    @app.get("knowledge/<slug>/source/<doc>")
    @faultable("source")
    def source_text(req):
        row = corpus(req.params["slug"])
        doc_id = req.params["doc"]
        try:
            offset = max(0, int(req.query.get("offset", "0")))
            limit = min(max(1, int(req.query.get("limit", "20000"))), 200000)
        except ValueError:
            raise HttpError(400, "offset and limit are integers")
        doc = next((d for d in documents_of(row["slug"]) if d["doc_id"] == doc_id), None)
        if doc is None:
            names = ", ".join(d["doc_id"] for d in documents_of(row["slug"])[:20])
            return {"text": "No document matching '%s' in library '%s'. Available documents: %s"
                            % (doc_id, row["slug"], names)}
        studied = req.query.get("summary_only") == "true" or req.query.get("notes") == "true"
        full = summaries.summary(folder_dir(row["slug"]), doc) if studied else doc["text"]
        page_number = query_int(req, "page", 0)
        if not studied and page_number >= 1 and doc["page_count"] > 0:
            # Page mode: one page (form feeds split the pages) per request.
            pages = doc["text"].split("\f")
            full = pages[min(page_number, len(pages)) - 1]
            offset = min(offset, len(full))
        page, following = summary_page(full, offset, limit)
        header = "[%s] chars %d-%d of %d" % (doc["filename"], offset, offset + len(page), len(full))
        reply = {"text": header + "\n\n" + page, "total_chars": len(full), "page_count": doc["page_count"],
                 "page_index_ok": doc["page_count"] > 0}
        if following is not None:
            reply["next_offset"] = following
        return reply

    def query_int(req, name: str, default: int) -> int:
        try:
            return int(req.query.get(name, str(default)))
        except ValueError:
            raise HttpError(400, "%s is an integer" % name)

    def document_row(slug: str, doc_id: str):
        doc = app.db.query_one("SELECT * FROM knowledge_documents WHERE corpus_slug = ? AND doc_id = ?", (slug, doc_id))
        if doc is None:
            raise HttpError(404, "No document matching '%s'." % doc_id)
        return dict(doc)

    @app.get("knowledge/<slug>/source/<doc>/repair")
    @faultable("repair")
    def repair_text(req):
        """The extracted text to edit by hand; "pinned" once an edit was saved."""
        row = corpus(req.params["slug"])
        doc = document_row(row["slug"], req.params["doc"])
        return {"ok": True, "text": doc["text"], "filename": doc["display_title"] or doc["filename"],
                "pinned": bool(doc["edited"])}

    @app.put("knowledge/<slug>/source/<doc>/repair")
    @faultable("repair_save")
    def save_repair(req):
        row = corpus(req.params["slug"])
        doc = document_row(row["slug"], req.params["doc"])
        refuse_while_adding(row["slug"], "editing documents")
        text = req.json_object().get("text")
        if not isinstance(text, str) or not text.strip():
            raise HttpError(400, "text is required")
        with app.db.transaction() as conn:
            conn.execute("UPDATE knowledge_documents SET text = ?, edited = 1 WHERE corpus_slug = ? AND doc_id = ?",
                         (text, row["slug"], doc["doc_id"]))
            index_document(conn, row["slug"], doc["doc_id"], text)
        return {"ok": True, "message": "Saved edits to %s." % (doc["display_title"] or doc["filename"])}

    @app.post("knowledge/<slug>/rename")
    @faultable("rename_folder")
    def rename_folder(req):
        row = corpus(req.params["slug"])
        label = _text(req.json_object().get("label")).strip()[:200]
        if not label:
            raise HttpError(400, "label is required")
        app.db.execute("UPDATE knowledge_corpora SET label = ? WHERE slug = ?", (label, row["slug"]))
        return {"ok": True, "slug": row["slug"], "label": label}

    @app.put("knowledge/<slug>/source_order")
    @faultable("source_order")
    def save_source_order(req):
        """The reading order: listed documents first, in the given order, the others after them."""
        row = corpus(req.params["slug"])
        refuse_while_adding(row["slug"], "reordering documents")
        order = req.json_object().get("order")
        if not isinstance(order, list) or not all(isinstance(i, str) for i in order):
            raise HttpError(400, "order is a list of document ids")
        known = [r["doc_id"] for r in app.db.query(
            "SELECT doc_id FROM knowledge_documents WHERE corpus_slug = ? ORDER BY position", (row["slug"],))]
        unknown = [i for i in order if i not in known]
        if unknown:
            raise HttpError(400, "No document matching '%s'." % unknown[0])
        listed = list(dict.fromkeys(order))
        sequence = listed + [i for i in known if i not in listed]
        with app.db.transaction() as conn:
            for position, doc_id in enumerate(sequence):
                conn.execute("UPDATE knowledge_documents SET position = ? WHERE corpus_slug = ? AND doc_id = ?",
                             (position, row["slug"], doc_id))
        return {"ok": True, "order": sequence}

    @app.get("knowledge/<slug>/related")
    @faultable("related")
    def related_documents(req):
        """Documents sharing the most frequent terms of one document, from the whole library."""
        row = corpus(req.params["slug"])
        source_id = req.query.get("source_id", "").strip()
        doc = document_row(row["slug"], source_id)
        limit = min(max(1, query_int(req, "limit", 8)), 50)
        counts = collections.Counter(w for w in _WORD.findall(doc["text"].lower()) if w not in _STOP_WORDS)
        terms = [word for word, _ in counts.most_common(8)]
        hits = []
        if terms:
            match = " OR ".join('"%s"' % t for t in terms)
            labels = {r["slug"]: r["label"] for r in app.db.query("SELECT slug, label FROM knowledge_corpora")}
            found = app.db.query(
                "SELECT corpus_slug, doc_id, snippet(knowledge_fts, 0, '', '', '…', 24) AS snip FROM knowledge_fts"
                " WHERE knowledge_fts MATCH ? ORDER BY rank LIMIT ?", (match, limit + 1))
            for item in found:
                if item["corpus_slug"] == row["slug"] and item["doc_id"] == doc["doc_id"]:
                    continue
                other = app.db.query_one("SELECT filename, display_title FROM knowledge_documents"
                                         " WHERE corpus_slug = ? AND doc_id = ?", (item["corpus_slug"], item["doc_id"]))
                if other is None:
                    continue
                hits.append({"corpus_slug": item["corpus_slug"], "corpus_label": labels.get(item["corpus_slug"], ""),
                             "source_slug": item["doc_id"], "source_name": other["display_title"] or other["filename"],
                             "snippet": item["snip"], "via": "related"})
        return {"hits": hits[:limit]}

    @app.get("knowledge/export")
    @faultable("export")
    def export_library(req):
        import zipfile

        ensure_digest_folders()
        buffer = io.BytesIO()
        with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as archive:
            folders = [dict(r) for r in app.db.query("SELECT slug, label FROM knowledge_corpora ORDER BY created_at, slug")]
            archive.writestr("library.json", json.dumps({"folders": folders}, ensure_ascii=False, indent=1))
            for folder in folders:
                for doc in documents_of(folder["slug"]):
                    name = normalized_slug(doc["doc_id"]) + ".txt"
                    archive.writestr("%s/%s" % (folder["slug"], name), doc["text"])
                stored = folder_dir(folder["slug"]) / "synthesis.md"
                if stored.is_file():
                    archive.write(stored, "%s/synthesis.md" % folder["slug"])
        return Response.bytes(buffer.getvalue(), content_type="application/zip",
                              headers={"Content-Disposition": 'attachment; filename="knowledge_export.zip"'})

    # What the library's other route modules (knowledge_search, knowledge_library, knowledge_graph) build on.
    app.state["knowledge"] = types.SimpleNamespace(
        corpus=corpus, create_corpus=create_corpus, digest_folders=digest_folders, document_row=document_row,
        documents_of=documents_of, ensure_digest_folders=ensure_digest_folders, faultable=faultable,
        folder_dir=folder_dir, folder_files=folder_files, folder_titles=files.folder_titles, folder_topics=folder_topics,
        index_document=index_document, inside_allowed=inside_allowed, job_running=job_running,
        library_root=library_root, pause_requested=pause_requested, publish_status=publish_status,
        refuse_while_adding=refuse_while_adding, reindex_state=reindex_state,
        scripted_reindex_replies=scripted_reindex_replies, start_adding=start_adding,
        status_payload=status_payload, synthesis_text=synthesis_text, unindex_folder=unindex_folder)

    if not app.config.test_host:
        return

    # -- test hosts: seeding, job states, faults and request counts ---------

    def check_slug(slug) -> str:
        if not isinstance(slug, str) or not re.fullmatch(r"[a-z0-9][a-z0-9_-]{0,59}", slug):
            raise HttpError(400, "invalid slug")
        return slug

    @app.post("test/knowledge/corpora")
    def seed_corpus(req):
        body = req.json_object()
        slug = check_slug(body.get("slug"))
        app.db.execute(
            "INSERT OR REPLACE INTO knowledge_corpora (slug, label, source_path, digest_status,"
            " semantic_index_state, search_index_pending, library_ready, resumable, last_error, topics,"
            " broad_topics, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            (slug, _text(body.get("label"), slug), _text(body.get("source_path")),
             _text(body.get("digest_status"), "complete"), _text(body.get("semantic_index_state"), "fts_only"),
             int(_as_bool(body.get("search_index_pending"))), int(body.get("library_ready", True) is True),
             int(_as_bool(body.get("resumable"))), _text(body.get("last_error")),
             json.dumps([t for t in body.get("topics", []) if isinstance(t, str)]),
             json.dumps([t for t in body.get("broad_topics", []) if isinstance(t, str)]), time.time()))
        return {"ok": True, "slug": slug}

    @app.post("test/knowledge/corpora/<slug>/documents")
    def seed_documents(req):
        slug = corpus(req.params["slug"])["slug"]
        documents = req.json_object().get("documents")
        if not isinstance(documents, list):
            raise HttpError(400, "documents is required")
        with app.db.transaction():
            row = app.db.query_one("SELECT COUNT(*) AS n FROM knowledge_documents WHERE corpus_slug = ?", (slug,))
            position = row["n"]
            for doc in documents:
                if not isinstance(doc, dict):
                    raise HttpError(400, "each document is an object")
                filename = _text(doc.get("filename"))
                doc_id = _text(doc.get("id"), filename)
                if not doc_id:
                    raise HttpError(400, "each document needs an id or a filename")
                mtime = doc.get("file_mtime")
                app.db.execute(
                    "INSERT OR REPLACE INTO knowledge_documents (%s) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
                    % DOCUMENT_COLUMNS,
                    (slug, doc_id, filename, _text(doc.get("display_title")), _text(doc.get("path")),
                     _text(doc.get("status"), "done"), _text(doc.get("last_error")),
                     doc.get("page_count") if isinstance(doc.get("page_count"), int) else 0, position,
                     _text(doc.get("text")), float(mtime) if isinstance(mtime, (int, float)) else 0.0))
                if not _as_bool(doc.get("unindexed")):
                    index_document(app.db.conn, slug, doc_id, _text(doc.get("text")))
                position += 1
        return {"ok": True}

    @app.post("test/knowledge/corpora/<slug>/job")
    def script_job(req):
        """Sets the folder's job: running with a progress text, or ended with a final status."""
        slug = corpus(req.params["slug"])["slug"]
        body = req.json_object()
        running = _as_bool(body.get("running"))
        fields = {
            "job_running": int(running), "job_kind": _text(body.get("job_kind"), "digest" if running else ""),
            "job_progress": _text(body.get("progress")), "job_current_file": _text(body.get("current_file")),
            "job_summary": _text(body.get("summary")), "job_error": _text(body.get("error")),
        }
        status = body.get("status")
        if isinstance(status, str) and status:
            fields["digest_status"] = status
        for key in ("semantic_index_state", "last_error"):
            if isinstance(body.get(key), str):
                fields[key] = body[key]
        for key in ("search_index_pending", "library_ready", "resumable"):
            if key in body:
                fields[key] = int(_as_bool(body[key]))
        assignments = ", ".join("%s = ?" % name for name in fields)  # names are fixed above
        app.db.execute("UPDATE knowledge_corpora SET %s WHERE slug = ?" % assignments,
                       tuple(fields.values()) + (slug,))
        # Like a real job, every scripted change reaches the digest stream.
        publish_status(slug)
        return {"ok": True}

    @app.post("test/knowledge/reindex")
    def script_reindex(req):
        """{"status": {...}} replaces the reindex status; {"replies": [...]} answers the next reindex requests."""
        body = req.json_object()
        status = body.get("status")
        if isinstance(status, dict):
            reindex_state.clear()
            reindex_state.update(status)
        replies = body.get("replies")
        if isinstance(replies, list):
            scripted_reindex_replies[:] = [r for r in replies if isinstance(r, dict)]
        return {"ok": True}

    @app.post("test/knowledge/digest_event")
    def publish_raw_event(req):
        """Publishes one raw event object on the digest stream."""
        event = req.json_object()
        return {"ok": True, "delivered": app.bus.publish(DIGEST_CHANNEL, event)}

    @app.post("test/knowledge/faults")
    def script_faults(req):
        """{"<route>": {"status", "error", "body", "delay", "slug", "after"} or null} for the routes of
        ROUTE_NAMES; a fault with a "slug" touches only that folder's requests, one with "after" only the
        requests after that many of the route."""
        body = req.json_object()
        with counts_lock:
            for route, fault in body.items():
                if route not in ROUTE_NAMES:
                    raise HttpError(400, "unknown route %s" % route)
                if fault is None:
                    faults.pop(route, None)
                elif isinstance(fault, dict):
                    faults[route] = fault
        return {"ok": True}

    @app.post("test/knowledge/reset")
    def reset_library(req):
        """An empty library without faults or counts, for the next test."""
        with app.db.transaction() as conn:
            conn.execute("DELETE FROM knowledge_documents")
            conn.execute("DELETE FROM knowledge_corpora")
            conn.execute("DELETE FROM knowledge_fts")
            conn.execute("DELETE FROM knowledge_conversations")
            conn.execute("DELETE FROM knowledge_gaps")
            conn.execute("DELETE FROM knowledge_searches")
            conn.execute("DELETE FROM knowledge_graph_edges")
            if digest_folders():
                conn.execute("DELETE FROM knowledge_digest_items")
                conn.execute("DELETE FROM knowledge_digest_folders")
        with counts_lock:
            faults.clear()
            request_counts.clear()
            most_delayed.clear()
        reindex_state.clear()
        reindex_state.update({"state": "idle", "corpora_pending": 0, "current_corpus": "", "load_error": ""})
        scripted_reindex_replies.clear()
        pause_requested.clear()
        return {"ok": True}

    @app.get("test/knowledge/requests")
    def served_requests(req):
        with counts_lock:
            return {"counts": dict(request_counts), "most_delayed": dict(most_delayed)}
