"""The knowledge library: folders ("corpora") of documents with their digest and search state.

Folders and documents live in SQLite. The app reads the folder list, the topics shared between
folders, one folder's status payload (the same shape the digest stream carries) and a folder's
catalog. Folders made from chat attachments (routes/knowledge_digest.py) appear in the list too.

Test hosts also get routes that seed folders, documents and job states the app cannot create
yet, script faults per route, and count the requests each route served.
"""

from __future__ import annotations

import collections
import json
import re
import threading
import time

from ..server import HttpError, Response

# Words too common to name a topic.
_STOP_WORDS = frozenset("""
about after again also because been before being between both could does doing down during each
from further have having here into itself just more most other over same should some such than that
their them then there these they this those through under until very what when where which while
with would your yours the and for are was were will not but can has had its our out off
""".split())
_WORD = re.compile(r"[a-z][a-z0-9]{3,}")
TOPICS_PER_FOLDER = 6

# Route names that faults and request counts are kept under.
ROUTE_NAMES = ("list", "topics", "status", "catalog")


def _as_bool(value) -> bool:
    return value is True or (isinstance(value, (int, float)) and not isinstance(value, bool) and value != 0)


def _text(value, fallback: str = "") -> str:
    return value if isinstance(value, str) else fallback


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
    ])

    counts_lock = threading.Lock()
    request_counts = collections.Counter()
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
        delay = fault.get("delay")
        if isinstance(delay, (int, float)) and delay > 0:
            time.sleep(min(float(delay), 60.0))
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
        })
        for key in ("label", "source_path", "is_empty", "last_error"):
            payload.pop(key)
        return payload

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
        return {
            "slug": row["slug"], "label": row["label"], "source_path": row["source_path"],
            "digest_status": list_row(row, docs)["digest_status"],
            "topics": folder_topics(row, docs), "broad_topics": json.loads(row["broad_topics"] or "[]"),
            "sources": sources, "source_count": len(docs), "failed_source_count": failed(docs),
        }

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
                app.db.execute(
                    "INSERT OR REPLACE INTO knowledge_documents VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                    (slug, doc_id, filename, _text(doc.get("display_title")), _text(doc.get("path")),
                     _text(doc.get("status"), "done"), _text(doc.get("last_error")),
                     doc.get("page_count") if isinstance(doc.get("page_count"), int) else 0, position,
                     _text(doc.get("text"))))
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
        return {"ok": True}

    @app.post("test/knowledge/faults")
    def script_faults(req):
        """{"<route>": {"status", "error", "body", "delay", "slug"} or null} for the routes of ROUTE_NAMES;
        a fault with a "slug" touches only that folder's requests."""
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
            if digest_folders():
                conn.execute("DELETE FROM knowledge_digest_items")
                conn.execute("DELETE FROM knowledge_digest_folders")
        with counts_lock:
            faults.clear()
            request_counts.clear()
        return {"ok": True}

    @app.get("test/knowledge/requests")
    def served_requests(req):
        with counts_lock:
            return {"counts": dict(request_counts)}
