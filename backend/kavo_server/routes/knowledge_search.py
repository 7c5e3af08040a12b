"""The knowledge library's search and asking: the search over every folder's documents, the gaps between
folders and the conversation that asks a folder.

The folders, their documents and the request counting are the library's (`knowledge.py`), shared
through `app.state["knowledge"]`.
"""

from __future__ import annotations

import collections
import time

from ..server import HttpError
from ._asking_threads import stable_asking_thread
from .knowledge import _FTS_TERM, _text, fts_query, has_cjk, page_match, text_match
from ..lazy_module import uuid


def register(app):
    kb = app.state["knowledge"]
    corpus = kb.corpus
    documents_of = kb.documents_of
    faultable = kb.faultable
    folder_topics = kb.folder_topics

    @app.get("knowledge/search")
    @faultable("search")
    def search(req):
        query = req.query.get("q", "").strip()
        if not query:
            raise HttpError(400, "q is required")
        corpus_slug = req.query.get("corpus", "").strip()
        source = req.query.get("source", "").strip()
        if corpus_slug:
            corpus(corpus_slug)
        match = fts_query(query)
        hits = []
        terms = _FTS_TERM.findall(query)[:32]

        def scoped(sql, params):
            # The library and the document the search is kept to, if any.
            if corpus_slug:
                sql += " AND corpus_slug = ?"
                params.append(corpus_slug)
            if source:
                sql += " AND doc_id = ?"
                params.append(source)
            return sql, params

        if match and any(has_cjk(t) for t in terms):
            # The index keeps an unspaced run whole, so words inside one are found by substring.
            sql = ("SELECT corpus_slug, doc_id, '' AS snip FROM knowledge_documents WHERE "
                   + " AND ".join("instr(lower(text), ?) > 0" for _ in terms))
            sql, params = scoped(sql, [t.lower() for t in terms])
            sql += " ORDER BY corpus_slug, position LIMIT 40"
        elif match:
            sql = ("SELECT corpus_slug, doc_id, snippet(knowledge_fts, 0, '', '', '…', 24) AS snip"
                   " FROM knowledge_fts WHERE knowledge_fts MATCH ?")
            sql, params = scoped(sql, [match])
            sql += " ORDER BY rank LIMIT 40"
        if match:
            labels = {r["slug"]: r["label"] for r in app.db.query("SELECT slug, label FROM knowledge_corpora")}
            for found in app.db.query(sql, params):
                doc = app.db.query_one("SELECT filename, display_title, page_count, text FROM knowledge_documents"
                                       " WHERE corpus_slug = ? AND doc_id = ?", (found["corpus_slug"], found["doc_id"]))
                if doc is None:
                    continue
                hit = {"id": "%s:%s" % (found["corpus_slug"], found["doc_id"]),
                       "corpus_slug": found["corpus_slug"], "corpus_label": labels.get(found["corpus_slug"], ""),
                       "source_slug": found["doc_id"], "source_name": doc["display_title"] or doc["filename"],
                       "snippet": " ".join(found["snip"].split()), "via": "fts"}
                located = page_match(doc["text"], terms) if doc["page_count"] > 0 else None
                if located is not None:
                    hit["page"], hit["snippet"] = located
                else:
                    around = text_match(doc["text"], terms)
                    if around is not None:
                        hit["snippet"] = around
                hits.append(hit)
        if not hits:
            app.db.execute("INSERT INTO knowledge_gaps (id, query, corpus, created_at) VALUES (?, ?, ?, ?)",
                           (uuid.uuid4().hex, query, corpus_slug, time.time()))
        app.db.execute("INSERT INTO knowledge_searches (query, corpus, hits, created_at) VALUES (?, ?, ?, ?)",
                       (query, corpus_slug, len(hits), time.time()))
        return {"hits": hits, "index_state": "fts_only", "query": query}

    def iso_time(stamp: float) -> str:
        return time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(stamp))

    def bounded(req, name: str, default: int) -> int:
        try:
            return min(max(0, int(req.query.get(name, str(default)))), 200)
        except ValueError:
            raise HttpError(400, "%s is an integer" % name)

    @app.get("knowledge/gaps")
    @faultable("gaps")
    def gaps(req):
        """Searches that found nothing, newest first, and how well each folder topic was answered."""
        limit, topic_limit = bounded(req, "limit", 20), bounded(req, "topic_limit", 20)
        rows = app.db.query("SELECT id, query, corpus, created_at FROM knowledge_gaps WHERE resolved = 0"
                            " ORDER BY created_at DESC LIMIT ?", (limit,))
        searches = [dict(r) for r in app.db.query("SELECT query, hits, created_at FROM knowledge_searches")]
        topics = collections.OrderedDict()
        for folder in app.db.query("SELECT * FROM knowledge_corpora ORDER BY created_at, slug"):
            for topic in folder_topics(dict(folder), documents_of(folder["slug"])):
                topics.setdefault(topic.lower(), topic)
        confidence = []
        for key, topic in topics.items():
            asked = [s for s in searches if key in s["query"].lower()]
            if not asked:
                continue
            answered = [s for s in asked if s["hits"] > 0]
            confidence.append({"topic": topic, "confidence": round(len(answered) / len(asked), 3),
                               "answer_count": len(answered),
                               "last_answered": iso_time(max(s["created_at"] for s in answered)) if answered else ""})
        return {"gaps": [{"id": r["id"], "query": r["query"], "corpus": r["corpus"], "ts": iso_time(r["created_at"])}
                         for r in rows],
                "topic_confidence": confidence[:topic_limit]}

    @app.post("knowledge/gaps/resolve")
    @faultable("gaps_resolve")
    def resolve_gap(req):
        gap_id = _text(req.json_object().get("id")).strip()
        if not gap_id:
            raise HttpError(400, "id is required")
        if not app.db.execute("UPDATE knowledge_gaps SET resolved = 1 WHERE id = ? AND resolved = 0", (gap_id,)).rowcount:
            raise HttpError(404, "No open gap with id '%s'." % gap_id)
        return {"ok": True, "id": gap_id}

    @app.post("knowledge/conversation")
    @faultable("conversation")
    def folder_conversation(req):
        """The folder's asking thread: kept per folder, made again when it was deleted."""
        body = req.json_object(allow_empty=True)
        slug = _text(body.get("slug")).strip()
        title = "Ask · %s" % corpus(slug)["label"] if slug else "Ask the library"
        with app.db.transaction() as conn:
            return stable_asking_thread(conn, "knowledge_conversations", "slug", slug, title)
