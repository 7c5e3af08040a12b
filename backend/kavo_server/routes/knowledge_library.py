"""Keeping the knowledge library: making folders, adding, moving, renaming and removing their
documents, the digest stream, the search index's rebuild and each folder's freshness.

The folders, their documents, the adding jobs and the request counting are the library's
(`knowledge.py`), shared through `app.state["knowledge"]`.
"""

from __future__ import annotations

import re
from pathlib import Path

from ..server import HttpError, Response
from ._knowledge_extract import extract_document
from .knowledge import DIGEST_CHANNEL, SUMMARY_CODE_REV, _text


def register(app):
    kb = app.state["knowledge"]
    corpus = kb.corpus
    create_corpus = kb.create_corpus
    digest_folders = kb.digest_folders
    document_row = kb.document_row
    documents_of = kb.documents_of
    ensure_digest_folders = kb.ensure_digest_folders
    faultable = kb.faultable
    folder_dir = kb.folder_dir
    folder_files = kb.folder_files
    folder_titles = kb.folder_titles
    folder_topics = kb.folder_topics
    index_document = kb.index_document
    inside_allowed = kb.inside_allowed
    job_running = kb.job_running
    library_root = kb.library_root
    pause_requested = kb.pause_requested
    publish_status = kb.publish_status
    refuse_while_adding = kb.refuse_while_adding
    reindex_state = kb.reindex_state
    scripted_reindex_replies = kb.scripted_reindex_replies
    start_adding = kb.start_adding
    status_payload = kb.status_payload
    unindex_folder = kb.unindex_folder

    @app.post("knowledge/folders")
    @faultable("folders")
    def create_folder(req):
        label = _text(req.json_object().get("label")).strip()
        if not label:
            raise HttpError(400, "label is required")
        slug = create_corpus(label[:200])
        return {"ok": True, "slug": slug, "label": label[:200]}

    @app.post("knowledge/<slug>/sources/add")
    @faultable("sources_add")
    def add_sources(req):
        unfiled = req.params["slug"] == "unfiled"
        row = None if unfiled else corpus(req.params["slug"])
        body = req.json_object()
        paths = body.get("paths")
        if not isinstance(paths, list) or not all(isinstance(p, str) for p in paths):
            raise HttpError(400, "paths must be an array of strings")
        refuse_while_adding(req.params["slug"], "adding more documents")
        allow_outside = body.get("allow_outside_workspace") is True
        accepted, skipped, folders, titles = [], [], [], {}
        for raw in paths:
            path = Path(raw.strip()).expanduser()
            if not raw.strip() or not path.is_absolute():
                skipped.append({"path": raw, "reason": "not an absolute path", "code": "invalid_path"})
            elif not path.exists():
                skipped.append({"path": raw, "reason": "file not found", "code": "not_found"})
            elif not allow_outside and not inside_allowed(path):
                skipped.append({"path": raw, "reason": "outside the workspace", "code": "outside_workspace"})
            elif path.is_dir():
                unreadable = []
                files = folder_files(path, unreadable)
                skipped += [{"path": str(folder), "reason": "folder could not be read", "code": "unreadable"}
                            for folder in unreadable]
                if unfiled:
                    # A folder added with no folder to file it in keeps its name as a folder of its own.
                    if files:
                        folders.append((path, files))
                else:
                    # Among the folder's own documents, this folder's files keep its name before theirs.
                    accepted += files
                    titles.update(folder_titles(path.parent, files))
            else:
                accepted.append(path)
        if row is None and accepted:
            # Unfiled comes into being with the first add that files into it; one refused whole
            # (outside the workspace, not found) files nothing there and leaves no empty Unfiled.
            create_corpus("Unfiled", "unfiled")
            row = corpus("unfiled")
        made = [start_adding(create_corpus(path.name or str(path), source_path=str(path)), files,
                             folder_titles(path, files))
                for path, files in folders]
        added = len(accepted) + sum(len(files) for _, files in folders)
        reply_slug = made[0] if made and not accepted else (row["slug"] if row else "unfiled")
        if not added:
            return {"ok": True, "slug": reply_slug, "added": 0, "skipped": skipped, "status": "idle"}
        if accepted:
            start_adding(row["slug"], accepted, titles)
        return {"ok": True, "slug": reply_slug, "added": added, "skipped": skipped, "status": "running"}

    @app.post("knowledge/<slug>/sources/move_all")
    @faultable("move_all")
    def move_all(req):
        row = corpus(req.params["slug"])
        target = _text(req.json_object().get("to")).strip()
        if not target:
            raise HttpError(400, "to is required")
        if target == row["slug"]:
            raise HttpError(400, "Choose another folder.")
        refuse_while_adding(row["slug"], "moving documents")
        if target == "unfiled":
            create_corpus("Unfiled", "unfiled")
        target_row = corpus(target)
        with app.db.transaction() as conn:
            start = conn.execute("SELECT COUNT(*) FROM knowledge_documents WHERE corpus_slug = ?",
                                 (target_row["slug"],)).fetchone()[0]
            moving = conn.execute("SELECT doc_id FROM knowledge_documents WHERE corpus_slug = ? ORDER BY position",
                                  (row["slug"],)).fetchall()
            for index, (doc_id,) in enumerate(moving):
                if conn.execute("SELECT 1 FROM knowledge_documents WHERE corpus_slug = ? AND doc_id = ?",
                                (target_row["slug"], doc_id)).fetchone():
                    raise HttpError(409, "A document named '%s' is already in '%s'." % (doc_id, target_row["label"]))
                conn.execute("UPDATE knowledge_documents SET corpus_slug = ?, position = ?"
                             " WHERE corpus_slug = ? AND doc_id = ?", (target_row["slug"], start + index, row["slug"], doc_id))
            conn.execute("UPDATE knowledge_fts SET corpus_slug = ? WHERE corpus_slug = ?", (target_row["slug"], row["slug"]))
        return {"ok": True, "from": row["slug"], "to": target_row["slug"], "source_slug": row["slug"],
                "moved": len(moving), "status": "idle"}

    @app.post("knowledge/<slug>/upgrade_summaries")
    @faultable("upgrade_summaries")
    def upgrade_summaries(req):
        """Summaries are extracts made on demand, so regenerating them finishes at once."""
        row = corpus(req.params["slug"])
        refuse_while_adding(row["slug"], "regenerating summaries")
        count = len(documents_of(row["slug"]))
        return {"ok": True, "status": "complete", "code_rev": SUMMARY_CODE_REV,
                "message": "Regenerated %d summar%s." % (count, "y" if count == 1 else "ies")}

    @app.post("knowledge/<slug>/connections/rebuild")
    @faultable("connections_rebuild")
    def rebuild_connections(req):
        row = corpus(req.params["slug"])
        docs = documents_of(row["slug"])
        themes = folder_topics(row, docs)
        edges = app.db.query_one("SELECT COUNT(*) AS n FROM knowledge_graph_edges WHERE corpus = ?", (row["slug"],))
        return {"ok": True, "theme_count": len(themes), "edge_count": edges["n"], "graph_ok": True}

    @app.post("knowledge/<slug>/store_originals")
    @faultable("store_originals")
    def store_originals(req):
        """Copies each document's readable original into the folder's "originals" directory."""
        row = corpus(req.params["slug"])
        target = folder_dir(row["slug"]) / "originals"
        target.mkdir(mode=0o700, parents=True, exist_ok=True)
        stored = 0
        for doc in documents_of(row["slug"]):
            source = Path(doc["path"]) if doc["path"] else None
            if source is None or not source.is_file() or not inside_allowed(source):
                continue
            (target / (doc["doc_id"] + source.suffix)).write_bytes(source.read_bytes())
            stored += 1
        return {"ok": True, "message": "Stored %d original%s." % (stored, "" if stored == 1 else "s")}

    @app.post("knowledge/<slug>/source/<doc>/main_cleanup")
    @faultable("main_cleanup")
    def main_cleanup(req):
        """Without a model: line breaks inside paragraphs joined, runs of blanks and blank lines folded."""
        row = corpus(req.params["slug"])
        doc = document_row(row["slug"], req.params["doc"])
        refuse_while_adding(row["slug"], "cleaning up a document")
        paragraphs = [re.sub(r"\s+", " ", p).strip() for p in re.split(r"\n\s*\n", doc["text"])]
        text = "\n\n".join(p for p in paragraphs if p)
        with app.db.transaction() as conn:
            conn.execute("UPDATE knowledge_documents SET text = ? WHERE corpus_slug = ? AND doc_id = ?",
                         (text, row["slug"], doc["doc_id"]))
            index_document(conn, row["slug"], doc["doc_id"], text)
        return {"ok": True, "message": "Cleaned up without a model: joined broken lines and removed extra spaces."}

    @app.post("knowledge/<slug>/source/<doc>/move")
    @faultable("move_source")
    def move_source(req):
        """Moves one document; it takes a new id when the target already has one of its id."""
        row = corpus(req.params["slug"])
        doc = document_row(row["slug"], req.params["doc"])
        target = _text(req.json_object().get("to")).strip()
        if not target:
            raise HttpError(400, "to is required")
        if target == row["slug"]:
            raise HttpError(400, "Choose another folder.")
        refuse_while_adding(row["slug"], "moving a document")
        if target == "unfiled":
            create_corpus("Unfiled", "unfiled")
        target_row = corpus(target)
        refuse_while_adding(target_row["slug"], "moving a document")
        new_id, n = doc["doc_id"], 2
        while app.db.query_one("SELECT 1 FROM knowledge_documents WHERE corpus_slug = ? AND doc_id = ?",
                               (target_row["slug"], new_id)) is not None:
            new_id, n = "%s_%d" % (doc["doc_id"], n), n + 1
        with app.db.transaction() as conn:
            position = conn.execute("SELECT COUNT(*) FROM knowledge_documents WHERE corpus_slug = ?",
                                    (target_row["slug"],)).fetchone()[0]
            conn.execute("UPDATE knowledge_documents SET corpus_slug = ?, doc_id = ?, position = ?"
                         " WHERE corpus_slug = ? AND doc_id = ?",
                         (target_row["slug"], new_id, position, row["slug"], doc["doc_id"]))
            conn.execute("UPDATE knowledge_fts SET corpus_slug = ?, doc_id = ? WHERE corpus_slug = ? AND doc_id = ?",
                         (target_row["slug"], new_id, row["slug"], doc["doc_id"]))
        return {"ok": True, "from": row["slug"], "to": target_row["slug"], "source_slug": new_id, "status": "idle"}

    @app.delete("knowledge/<slug>/source/<doc>")
    @faultable("delete_source")
    def delete_source(req):
        row = corpus(req.params["slug"])
        refuse_while_adding(row["slug"], "removing documents")
        with app.db.transaction() as conn:
            gone = conn.execute("DELETE FROM knowledge_documents WHERE corpus_slug = ? AND doc_id = ?",
                                (row["slug"], req.params["doc"])).rowcount
            conn.execute("DELETE FROM knowledge_fts WHERE corpus_slug = ? AND doc_id = ?", (row["slug"], req.params["doc"]))
        if not gone:
            raise HttpError(404, "No document matching '%s'." % req.params["doc"])
        return {"ok": True}

    @app.delete("knowledge/<slug>")
    @faultable("delete_folder")
    def delete_folder(req):
        row = corpus(req.params["slug"])
        refuse_while_adding(row["slug"], "removing this folder")
        with app.db.transaction() as conn:
            conn.execute("DELETE FROM knowledge_documents WHERE corpus_slug = ?", (row["slug"],))
            conn.execute("DELETE FROM knowledge_corpora WHERE slug = ?", (row["slug"],))
            conn.execute("DELETE FROM knowledge_conversations WHERE slug = ?", (row["slug"],))
            conn.execute("DELETE FROM knowledge_graph_edges WHERE corpus = ?", (row["slug"],))
            unindex_folder(conn, row["slug"])
            if digest_folders():
                conn.execute("DELETE FROM knowledge_digest_items WHERE folder_slug = ?", (row["slug"],))
                conn.execute("DELETE FROM knowledge_digest_folders WHERE slug = ?", (row["slug"],))
        directory = folder_dir(row["slug"])
        if directory.is_dir() and directory.resolve().parent == library_root.resolve():
            for path in sorted(directory.rglob("*"), reverse=True):
                path.unlink() if path.is_file() or path.is_symlink() else path.rmdir()
            directory.rmdir()
        return Response.json({"ok": True}, 200)

    @app.post("knowledge/<slug>/reconcile")
    @faultable("reconcile")
    def reconcile(req):
        """Brings the search index in line with the stored documents."""
        row = corpus(req.params["slug"])
        if job_running(row["slug"]):
            return Response.json({"ok": True, "action_taken": "wait"}, 200)
        docs = [d for d in app.db.query("SELECT doc_id, text FROM knowledge_documents WHERE corpus_slug = ?",
                                        (row["slug"],))]
        indexed = {r["doc_id"]: r["text"] for r in app.db.query(
            "SELECT doc_id, text FROM knowledge_fts WHERE corpus_slug = ?", (row["slug"],))}
        if len(indexed) == len(docs) and all(indexed.get(d["doc_id"]) == d["text"] for d in docs):
            return Response.json({"ok": True, "action_taken": "none"}, 200)
        with app.db.transaction() as conn:
            unindex_folder(conn, row["slug"])
            for doc in docs:
                index_document(conn, row["slug"], doc["doc_id"], doc["text"])
        return Response.json({"ok": True, "action_taken": "reindex_search"}, 200)

    # -- the digest stream, search setup and freshness ----------------------------

    @app.get("knowledge/digest/stream")
    @faultable("digest_stream")
    def digest_stream(req):
        """Every folder status change as one "data:" line; running folders first."""
        ensure_digest_folders()
        initial = []
        for row in app.db.query("SELECT * FROM knowledge_corpora WHERE job_running = 1 ORDER BY created_at, slug"):
            event = status_payload(dict(row), documents_of(row["slug"]))
            event["slug"] = row["slug"]
            initial.append(event)
        return app.bus.stream(DIGEST_CHANNEL, initial=initial)

    @app.get("knowledge/embedding_reindex/status")
    @faultable("reindex_status")
    def embedding_reindex_status(req):
        return dict(reindex_state)

    @app.post("knowledge/embeddings/reindex")
    @faultable("reindex")
    def embeddings_reindex(req):
        """The stand-in's search is full-text only: "reindexing" rebuilds the folder's text index."""
        slug = _text(req.json_object().get("corpus")).strip()
        if scripted_reindex_replies:
            return scripted_reindex_replies.pop(0)
        row = corpus(slug)
        if job_running(row["slug"]):
            return {"ok": True, "scheduled": False, "reason": "already_inflight"}
        docs = app.db.query("SELECT doc_id, text FROM knowledge_documents WHERE corpus_slug = ?", (row["slug"],))
        with app.db.transaction() as conn:
            unindex_folder(conn, row["slug"])
            for doc in docs:
                index_document(conn, row["slug"], doc["doc_id"], doc["text"])
            conn.execute("UPDATE knowledge_corpora SET semantic_index_state = 'fts_only', search_index_pending = 0,"
                         " library_ready = 1 WHERE slug = ?", (row["slug"],))
        publish_status(row["slug"])
        return {"ok": True, "scheduled": True, "corpus": row["slug"]}

    @app.post("knowledge/<slug>/check_staleness")
    @faultable("check_staleness")
    def check_staleness(req):
        """Counts the folder's documents whose file changed or vanished since it was read."""
        row = corpus(req.params["slug"])
        stale = []
        for doc in app.db.query("SELECT doc_id, path, file_mtime FROM knowledge_documents WHERE corpus_slug = ?",
                                (row["slug"],)):
            if not doc["path"] or not doc["file_mtime"]:
                continue
            try:
                changed = Path(doc["path"]).stat().st_mtime != doc["file_mtime"]
            except OSError:
                changed = True
            if changed:
                stale.append(doc["doc_id"])
        return {"ok": True, "slug": row["slug"], "stale_count": len(stale), "stale_sources": stale}

    @app.post("knowledge/<slug>/source/<doc>/rename")
    @faultable("rename_source")
    def rename_source(req):
        row = corpus(req.params["slug"])
        title = _text(req.json_object().get("title")).strip()[:300]
        if not app.db.execute("UPDATE knowledge_documents SET display_title = ? WHERE corpus_slug = ? AND doc_id = ?",
                              (title, row["slug"], req.params["doc"])).rowcount:
            raise HttpError(404, "No document matching '%s'." % req.params["doc"])
        return {"ok": True, "slug": req.params["doc"], "title": title}

    @app.post("knowledge/<slug>/refresh")
    @faultable("refresh")
    def refresh_folder(req):
        """Reads the folder's files again: all of them, or ("stale_only") those that changed."""
        row = corpus(req.params["slug"])
        body = req.json_object(allow_empty=True)
        refuse_while_adding(row["slug"], "refreshing")
        stale_only = body.get("stale_only") is True
        updated = 0
        for doc in app.db.query("SELECT doc_id, path, file_mtime FROM knowledge_documents WHERE corpus_slug = ?",
                                (row["slug"],)):
            path = Path(doc["path"]) if doc["path"] else None
            if path is None or not path.is_file():
                continue
            mtime = path.stat().st_mtime
            if stale_only and doc["file_mtime"] and mtime == doc["file_mtime"]:
                continue
            try:
                text, pages, error = extract_document(path)
            except OSError as exc:
                text, pages, error = "", 0, exc.strerror or str(exc) or "unreadable"
            with app.db.transaction() as conn:
                conn.execute("UPDATE knowledge_documents SET text = ?, file_mtime = ?, page_count = ?, status = ?,"
                             " last_error = ? WHERE corpus_slug = ? AND doc_id = ?",
                             (text, mtime, pages, "failed" if error else "done", error, row["slug"], doc["doc_id"]))
                index_document(conn, row["slug"], doc["doc_id"], text)
            updated += 1
        publish_status(row["slug"])
        if stale_only and not updated:
            return {"ok": True, "status": "idle", "message": "No changed documents to update."}
        if stale_only:
            return {"ok": True, "status": "idle", "message": "Updated %d changed document%s." % (updated, "" if updated == 1 else "s")}
        return {"ok": True, "status": "idle", "message": "Re-imported %d document%s." % (updated, "" if updated == 1 else "s")}

    @app.post("knowledge/<slug>/pause")
    def pause_folder(req):
        """Stops the folder's job after the file it is reading."""
        row = corpus(req.params["slug"])
        if not job_running(row["slug"]):
            return {"ok": True, "paused": False}
        pause_requested[row["slug"]] = True
        return {"ok": True, "paused": True}
