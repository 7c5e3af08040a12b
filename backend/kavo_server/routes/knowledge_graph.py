"""The knowledge library's connections: term statistics over the folders, and the document graph
(nodes from the stored documents, links and suggested links in SQLite).

The folders, their documents and the request counting are the library's (`knowledge.py`), shared
through `app.state["knowledge"]`.
"""

from __future__ import annotations

import collections
import re

from . import _knowledge_explorer
from ..server import HttpError
from .knowledge import _CONNECTIONS_SECTION, _ENTITY, _SENTENCE_END, _STOP_WORDS, _WORD, _text, fts_query


def register(app):
    kb = app.state["knowledge"]
    corpus = kb.corpus
    documents_of = kb.documents_of
    ensure_digest_folders = kb.ensure_digest_folders
    faultable = kb.faultable
    folder_dir = kb.folder_dir
    folder_topics = kb.folder_topics
    synthesis_text = kb.synthesis_text

    def folder_sources(slug: str, docs, topic: str = ""):
        sources = []
        for doc in docs:
            text = doc["text"]
            if topic and topic.lower() not in text.lower():
                continue
            excerpt = ""
            if topic:
                paragraph = next((p for p in re.split(r"\n\s*\n", text) if topic.lower() in p.lower()), "")
                excerpt = paragraph.strip()[:400]
            sources.append({"slug": doc["doc_id"], "filename": doc["filename"], "corpus_slug": slug,
                            "topic_labels": [topic] if topic else [], "connection_excerpt": excerpt,
                            "membership": "tagged"})
        return sources

    def folder_entities(slug: str, docs):
        counts, where = collections.Counter(), collections.defaultdict(list)
        for doc in docs:
            for found in _ENTITY.findall(doc["text"]):
                words = found.split()
                while words and words[0].lower() in _STOP_WORDS:
                    words.pop(0)
                name = " ".join(words)
                if not name:
                    continue
                counts[name] += 1
                if doc["doc_id"] not in where[name]:
                    where[name].append(doc["doc_id"])
        return [{"label": name, "entity_key": name.lower().replace(" ", "_"), "kind": "term",
                 "mention_count": n, "source_slugs": where[name], "corpus_slug": slug}
                for name, n in counts.most_common(12) if n >= 2 or len(where[name]) >= 2]

    def folder_claims(slug: str, docs):
        claims = []
        for doc in docs:
            first = _SENTENCE_END.split(doc["text"].strip(), 1)[0].strip()
            if first:
                claims.append({"id": "%s:%s" % (slug, doc["doc_id"]), "claim_text": first[:300],
                               "source_slug": doc["doc_id"], "corpus_slug": slug})
        return claims

    @app.get("knowledge/connections")
    @faultable("connections")
    def connections(req):
        ensure_digest_folders()
        topic = req.query.get("topic", "").strip()
        query = req.query.get("q", "").strip().lower()
        scope = req.query.get("corpus", "").strip()
        rows = [dict(r) for r in app.db.query("SELECT * FROM knowledge_corpora ORDER BY created_at, slug")]
        if scope:
            rows = [r for r in rows if r["slug"] == scope]
            if not rows:
                raise HttpError(404, "No library matching '%s'." % scope)
        if req.query.get("related") == "1":
            hits = []
            match = fts_query(topic or query)
            if match:
                sql = ("SELECT corpus_slug, doc_id, snippet(knowledge_fts, 0, '', '', '…', 24) AS snip FROM knowledge_fts"
                       " WHERE knowledge_fts MATCH ?")
                params = [match]
                if scope:
                    sql += " AND corpus_slug = ?"
                    params.append(scope)
                labels = {r["slug"]: r["label"] for r in rows}
                for found in app.db.query(sql + " ORDER BY rank LIMIT 20", params):
                    doc = app.db.query_one("SELECT filename FROM knowledge_documents WHERE corpus_slug = ? AND doc_id = ?",
                                           (found["corpus_slug"], found["doc_id"]))
                    hits.append({"corpus_slug": found["corpus_slug"], "corpus_label": labels.get(found["corpus_slug"], ""),
                                 "source_slug": found["doc_id"], "source_name": doc["filename"] if doc else "",
                                 "snippet": found["snip"], "via": "fts"})
            reply = {"related_hits": hits, "related_searched": True}
            if topic and req.query.get("theme_detail") == "1":
                sources = [s for r in rows for s in folder_sources(r["slug"], documents_of(r["slug"]), topic)]
                reply["theme_detail"] = {"label": topic, "canonical_key": topic.lower(), "sources": sources,
                                         "source_count": len(sources)}
            return reply

        carriers = collections.OrderedDict()
        themes, entities, claims, edges, bullets = [], [], [], [], []
        contradictions, missing_index = [], []
        for row in rows:
            docs = [d for d in documents_of(row["slug"]) if d["text"].strip()]
            for name in folder_topics(row, docs):
                carriers.setdefault(name.lower(), (name, []))[1].append({"slug": row["slug"], "label": row["label"]})
                if query and query not in name.lower():
                    continue
                sources = folder_sources(row["slug"], docs, name)
                if not sources:
                    continue
                themes.append({"corpus_slug": row["slug"], "corpus_label": row["label"], "label": name,
                               "canonical_key": name.lower(), "source_slugs": [s["slug"] for s in sources],
                               "source_count": len(sources), "sources": sources})
                for first, second in zip(sources, sources[1:]):
                    edges.append({"id": "%s:%s:%s:%s" % (row["slug"], name.lower(), first["slug"], second["slug"]),
                                  "kind": "shared_topic", "corpus_slug": row["slug"], "corpus_label": row["label"],
                                  "src": first["slug"], "dst": second["slug"], "theme_key": name.lower(),
                                  "rationale": "Both mention \u201c%s\u201d." % name, "source_count": 2})
            entities += [e for e in folder_entities(row["slug"], docs) if not query or query in e["label"].lower()]
            claims += [c for c in folder_claims(row["slug"], docs) if not query or query in c["claim_text"].lower()]
            found = _knowledge_explorer.contradictions(row["slug"], folder_claims(row["slug"], docs),
                                                       folder_entities(row["slug"], docs),
                                                       {d["doc_id"]: d["filename"] for d in docs})
            contradictions += [c for c in found if not query or query in c["entity_label"].lower()
                               or query in (c["claim_a"]["text"] + " " + c["claim_b"]["text"]).lower()]
            unreadable = _knowledge_explorer.missing_index_entry(row, folder_dir(row["slug"]) / "connections.json")
            if unreadable:
                missing_index.append(unreadable)
            stored = folder_dir(row["slug"]) / "synthesis.md"
            if stored.is_file():
                section = _CONNECTIONS_SECTION.search(stored.read_text("utf-8", "replace"))
                for line in (section.group(1).splitlines() if section else []):
                    line = line.strip(" \t")
                    if line[:1] in ("-", "*", "\u2022") and line.lstrip("-*\u2022 "):
                        bullets.append({"corpus_slug": row["slug"], "corpus_label": row["label"],
                                        "text": line.lstrip("-*\u2022 ")})
        shared = [{"topic": name, "corpora": folders} for name, folders in carriers.values() if len(folders) >= 2]
        reply = {
            "shared_topics": shared, "connection_bullets": bullets, "intra_corpus_themes": themes,
            "semantic_themes": [], "entities": entities, "claims": claims,
            "entities_state": "ready" if entities or claims else "empty",
            "contradictions": contradictions, "contradictions_state": "ready" if contradictions else "empty",
            "edges": edges, "missing_connections_index": missing_index, "related_searched": False,
        }
        if topic and req.query.get("theme_detail") == "1":
            sources = [s for r in rows for s in folder_sources(r["slug"], documents_of(r["slug"]), topic)]
            reply["theme_detail"] = {"label": topic, "canonical_key": topic.lower(), "sources": sources,
                                     "source_count": len(sources), "tagged_source_count": len(sources),
                                     "semantic_source_count": 0}
        return reply

    # -- the document graph: nodes from the stored documents, links in SQLite -------

    def node_parts(node_id: str):
        """(folder, kind, rest) of "knowledge:<slug>:<kind>:<rest>", or None."""
        parts = node_id.split(":", 3)
        if len(parts) != 4 or parts[0] != "knowledge":
            return None
        return parts[1].strip().lower(), parts[2], parts[3]

    def source_node(slug: str, doc_id: str) -> str:
        return "knowledge:%s:source:%s" % (slug, doc_id)

    def edge_row(edge):
        return {"id": edge["id"], "src_id": edge["src"], "dst_id": edge["dst"],
                "src_label": edge["src"].split(":source:", 1)[-1], "dst_label": edge["dst"].split(":source:", 1)[-1],
                "confidence": edge["confidence"], "kind": edge["kind"], "status": edge["status"]}

    def graph_corpus(req) -> str:
        return corpus(req.query.get("corpus", "").strip())["slug"]

    @app.get("knowledge/graph/focus")
    @faultable("graph_focus")
    def graph_focus(req):
        slug = graph_corpus(req)
        source = req.query.get("source_id", "").strip()
        if source:
            return {"ok": True, "focus": source_node(slug, source)}
        layer = req.query.get("layers", "concept")
        return {"ok": True, "focus": "knowledge:%s:%s" % (slug, "chunk:1" if layer == "similarity" else "topic:hub")}

    @app.get("knowledge/graph/subgraph")
    @faultable("graph_subgraph")
    def graph_subgraph(req):
        slug = graph_corpus(req)
        docs = documents_of(slug)
        limit = min(max(1, int(req.query.get("max_nodes", "120") or 120)), 500)
        hub = "knowledge:%s:topic:hub" % slug
        nodes = [{"id": hub, "title": corpus(slug)["label"], "rel_path": ""}]
        edges = []
        for doc in docs[:limit - 1]:
            node = source_node(slug, doc["doc_id"])
            nodes.append({"id": node, "title": doc["display_title"] or doc["filename"], "rel_path": doc["filename"]})
            edges.append({"source": hub, "target": node, "kind": "contains", "status": "active"})
            page = "knowledge:%s:page:%s:1" % (slug, doc["doc_id"])
            nodes.append({"id": page, "title": "%s p. 1" % doc["filename"], "rel_path": doc["filename"]})
            edges.append({"source": node, "target": page, "kind": "page", "status": "active"})
        for edge in app.db.query("SELECT * FROM knowledge_graph_edges WHERE corpus = ? AND status != 'rejected'", (slug,)):
            edges.append({"source": edge["src"], "target": edge["dst"], "kind": edge["kind"], "status": edge["status"]})
        note = ""
        if req.query.get("layers") == "entity" and not any(_ENTITY.search(d["text"]) for d in docs):
            note = "rebuild_graph"
        return {"ok": True, "note": note, "nodes": nodes, "edges": edges}

    @app.get("knowledge/graph/stats")
    def graph_stats(req):
        slug = graph_corpus(req)
        counts = collections.Counter(r["status"] for r in app.db.query(
            "SELECT status FROM knowledge_graph_edges WHERE corpus = ?", (slug,)))
        return {"active": counts["active"], "suggested": counts["suggested"], "rejected": counts["rejected"],
                "embedded_chunks": len(documents_of(slug)), "sequence_active": 0, "concept_active": counts["active"],
                "cap_hit": False, "pair_cap": 2000}

    @app.get("knowledge/graph/suggestions")
    @faultable("graph_suggestions")
    def graph_suggestions(req):
        slug = graph_corpus(req)
        focus = req.query.get("focus", "").strip()
        limit = min(max(1, int(req.query.get("limit", "50") or 50)), 200)
        rows = [dict(r) for r in app.db.query("SELECT * FROM knowledge_graph_edges WHERE corpus = ? AND status = 'suggested'"
                                              " ORDER BY confidence DESC, id", (slug,))]
        total = len(rows)
        if focus:
            rows = [r for r in rows if focus in (r["src"], r["dst"])]
        return {"suggestions": [edge_row(r) for r in rows[:limit]], "total_count": total}

    @app.get("knowledge/graph/neighbors")
    def graph_neighbors(req):
        node = req.query.get("node_id", "").strip()
        statuses = ("active", "suggested") if req.query.get("include_suggested") == "1" else ("active",)
        found = []
        for edge in app.db.query("SELECT * FROM knowledge_graph_edges WHERE src = ? OR dst = ?", (node, node)):
            if edge["status"] not in statuses:
                continue
            other = edge["dst"] if edge["src"] == node else edge["src"]
            found.append({"neighbor_id": other, "title": other.split(":source:", 1)[-1], "link_kind": edge["kind"],
                          "status": edge["status"], "confidence": edge["confidence"],
                          "active": edge["status"] == "active"})
        return {"neighbors": found[:min(max(1, int(req.query.get("limit", "12") or 12)), 100)]}

    @app.get("knowledge/graph/passage")
    def graph_passage(req):
        parts = node_parts(req.query.get("node_id", "").strip())
        if parts is None:
            raise HttpError(400, "node_id is not a knowledge node")
        slug, kind, rest = parts
        docs = documents_of(corpus(slug)["slug"])
        if kind == "topic":
            return {"ok": True, "title": corpus(slug)["label"], "text": synthesis_text(slug)}
        if kind in ("source", "page"):
            doc_id = rest.rsplit(":", 1)[0] if kind == "page" else rest
            doc = next((d for d in docs if d["doc_id"] == doc_id), None)
            if doc is None:
                return {"ok": False, "title": doc_id}
            return {"ok": True, "title": doc["display_title"] or doc["filename"], "text": doc["text"][:20000]}
        if kind == "chunk":
            paragraphs = [p for d in docs for p in re.split(r"\n\s*\n", d["text"]) if p.strip()]
            index = int(rest) - 1 if rest.isdigit() else -1
            if 0 <= index < len(paragraphs):
                return {"ok": True, "title": "Excerpt %s" % rest, "text": paragraphs[index]}
        return {"ok": False, "title": ""}

    @app.get("knowledge/graph/gitnexus_hint")
    def graph_gitnexus_hint(req):
        parts = node_parts(req.query.get("node_id", "").strip())
        if parts is None or parts[1] not in ("source", "page"):
            return {"hint": ""}
        doc_id = parts[2].rsplit(":", 1)[0] if parts[1] == "page" else parts[2]
        doc = next((d for d in documents_of(parts[0]) if d["doc_id"] == doc_id), None)
        return {"hint": 'gitnexus query "%s"' % doc["filename"] if doc else ""}

    def set_edge_status(edge_id: str, status: str):
        if not app.db.execute("UPDATE knowledge_graph_edges SET status = ? WHERE id = ?", (status, edge_id)).rowcount:
            raise HttpError(404, "No link with id '%s'." % edge_id)
        return {"ok": True, "id": edge_id, "status": status}

    @app.post("knowledge/graph/edges/<edge>/reject")
    @faultable("graph_edges")
    def reject_edge(req):
        return set_edge_status(req.params["edge"], "rejected")

    @app.post("knowledge/graph/edges/<edge>/confirm")
    @faultable("graph_edges")
    def confirm_edge(req):
        return set_edge_status(req.params["edge"], "active")

    @app.post("knowledge/graph/suggestions/dismiss_all")
    def dismiss_all_suggestions(req):
        slug = corpus(_text(req.json_object().get("corpus")).strip())["slug"]
        n = app.db.execute("UPDATE knowledge_graph_edges SET status = 'rejected' WHERE corpus = ? AND status = 'suggested'",
                           (slug,)).rowcount
        return {"ok": True, "dismissed_count": n}

    @app.post("knowledge/graph/suggestions/promote")
    def promote_suggestions(req):
        body = req.json_object()
        slug = corpus(_text(body.get("corpus")).strip())["slug"]
        floor = body.get("min_confidence") if isinstance(body.get("min_confidence"), (int, float)) else 0.72
        n = app.db.execute("UPDATE knowledge_graph_edges SET status = 'active' WHERE corpus = ? AND status = 'suggested'"
                           " AND confidence >= ?", (slug, float(floor))).rowcount
        return {"ok": True, "promoted_count": n}

    @app.post("knowledge/graph/suggestions/refresh")
    @faultable("graph_refresh")
    def refresh_suggestions(req):
        """Suggests a link between every two documents that share terms, weighted by their overlap."""
        slug = corpus(_text(req.json_object().get("corpus")).strip())["slug"]
        docs = [d for d in documents_of(slug) if d["text"].strip()]
        terms = {d["doc_id"]: {w for w in _WORD.findall(d["text"].lower()) if w not in _STOP_WORDS} for d in docs}
        for first_index, first in enumerate(docs):
            for second in docs[first_index + 1:]:
                a, b = terms[first["doc_id"]], terms[second["doc_id"]]
                if not a or not b or not (a & b):
                    continue
                confidence = round(len(a & b) / len(a | b), 3)
                edge_id = "%s-%s-%s" % (slug, first["doc_id"], second["doc_id"])
                app.db.execute("INSERT OR IGNORE INTO knowledge_graph_edges VALUES (?, ?, ?, ?, 'similarity', 'suggested', ?)",
                               (edge_id, slug, source_node(slug, first["doc_id"]), source_node(slug, second["doc_id"]),
                                confidence))
        counts = collections.Counter(r["status"] for r in app.db.query(
            "SELECT status FROM knowledge_graph_edges WHERE corpus = ?", (slug,)))
        return {"ok": True, "embedded": len(docs), "edges_active": counts["active"],
                "edges_suggested": counts["suggested"], "cap_hit": False}
