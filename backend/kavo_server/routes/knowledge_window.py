"""Original files of knowledge documents, for the library window's original view.

When a document is added its file is copied into the originals store (content-addressed by
SHA-256) unless keeping originals is off ("disabled") or the file is over the size cap
("too_large"). The catalog rows name "original_sha256" or "original_skipped", and
GET "knowledge/<slug>/source/<doc>/original" serves the stored bytes with their type, the
quoted digest as "ETag" and 304 for a matching "If-None-Match".

Test hosts can seed an original directly and change the cap and the switch.
"""

import re
from pathlib import Path

from ..server import HttpError, Response
from ..lazy_pattern import LazyPattern
from ..lazy_module import base64, hashlib, shutil

# Originals larger than this are not kept.
DEFAULT_MAX_ORIGINAL_BYTES = 200 * 1024 * 1024
_DIGEST = LazyPattern(r"^[0-9a-f]{64}$")

# Types the window knows by extension; anything else is served as bytes.
_CONTENT_TYPES = {
    ".pdf": "application/pdf",
    ".png": "image/png",
    ".jpg": "image/jpeg",
    ".jpeg": "image/jpeg",
    ".webp": "image/webp",
    ".tif": "image/tiff",
    ".tiff": "image/tiff",
    ".heic": "image/heic",
    ".doc": "application/msword",
    ".docx": "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
    ".odt": "application/vnd.oasis.opendocument.text",
    ".rtf": "application/rtf",
    ".xls": "application/vnd.ms-excel",
    ".xlsx": "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
    ".ods": "application/vnd.oasis.opendocument.spreadsheet",
    ".pptx": "application/vnd.openxmlformats-officedocument.presentationml.presentation",
    ".epub": "application/epub+zip",
    ".txt": "text/plain; charset=utf-8",
    ".md": "text/markdown; charset=utf-8",
}


def content_type_for(filename: str) -> str:
    suffix = Path(filename).suffix.lower()
    if suffix in _CONTENT_TYPES:
        return _CONTENT_TYPES[suffix]
    import mimetypes  # not at start: only a served file needs it

    guessed, _ = mimetypes.guess_type(filename)
    return guessed or "application/octet-stream"


def register(app):
    app.migrate("knowledge_window", [
        "CREATE TABLE IF NOT EXISTS knowledge_originals ("
        " corpus_slug TEXT NOT NULL, doc_id TEXT NOT NULL, sha256 TEXT NOT NULL DEFAULT '',"
        " content_type TEXT NOT NULL DEFAULT '', skipped TEXT NOT NULL DEFAULT '',"
        " PRIMARY KEY (corpus_slug, doc_id))",
    ])
    store = app.config.kavo_dir / "workspace" / "knowledge_originals"
    settings = {"enabled": True, "max_bytes": DEFAULT_MAX_ORIGINAL_BYTES}

    def record(slug: str, doc_id: str, sha256: str = "", content_type: str = "", skipped: str = "") -> None:
        app.db.execute(
            "INSERT OR REPLACE INTO knowledge_originals (corpus_slug, doc_id, sha256, content_type, skipped)"
            " VALUES (?, ?, ?, ?, ?)", (slug, doc_id, sha256, content_type, skipped))

    def keep_bytes(slug: str, doc_id: str, data: bytes, content_type: str) -> str:
        digest = hashlib.sha256(data).hexdigest()
        store.mkdir(mode=0o700, parents=True, exist_ok=True)
        target = store / digest
        if not target.exists():
            partial = store / (digest + ".part")
            partial.write_bytes(data)
            partial.replace(target)
        record(slug, doc_id, digest, content_type)
        return digest

    def keep_original(slug: str, doc_id: str, path: Path) -> None:
        """Keeps a copy of an added file (called by the knowledge routes after each add)."""
        if not settings["enabled"]:
            record(slug, doc_id, skipped="disabled")
            return
        try:
            if not path.is_file():
                return
            if path.stat().st_size > settings["max_bytes"]:
                record(slug, doc_id, skipped="too_large")
                return
            hasher = hashlib.sha256()
            store.mkdir(mode=0o700, parents=True, exist_ok=True)
            partial = store / ("incoming-%s-%s.part" % (hashlib.sha256(slug.encode()).hexdigest()[:8], doc_id))
            with path.open("rb") as source, partial.open("wb") as copy:
                for chunk in iter(lambda: source.read(1 << 20), b""):
                    hasher.update(chunk)
                    copy.write(chunk)
            digest = hasher.hexdigest()
            partial.replace(store / digest)
            record(slug, doc_id, digest, content_type_for(path.name))
        except OSError:
            return

    def catalog_fields(slug: str, doc_id: str) -> dict:
        row = app.db.query_one("SELECT sha256, skipped FROM knowledge_originals WHERE corpus_slug = ? AND doc_id = ?",
                               (slug, doc_id))
        if row is None:
            return {}
        if row["skipped"]:
            return {"has_original": False, "original_skipped": row["skipped"]}
        return {"has_original": True, "original_sha256": row["sha256"]}

    app.knowledge_document_added_hooks = list(getattr(app, "knowledge_document_added_hooks", ())) + [keep_original]
    app.knowledge_catalog_source_hooks = list(getattr(app, "knowledge_catalog_source_hooks", ())) + [catalog_fields]

    @app.get("knowledge/<slug>/source/<doc>/original")
    def original(req):
        slug, doc_id = req.params["slug"], req.params["doc"]
        present = app.db.query_one("SELECT 1 AS x FROM knowledge_documents WHERE corpus_slug = ? AND doc_id = ?",
                                   (slug, doc_id))
        row = app.db.query_one("SELECT sha256, content_type FROM knowledge_originals"
                               " WHERE corpus_slug = ? AND doc_id = ? AND skipped = ''", (slug, doc_id))
        if present is None or row is None or not _DIGEST.match(row["sha256"]):
            raise HttpError(404, "No original file is stored for this document.")
        path = store / row["sha256"]
        if not path.is_file():
            raise HttpError(404, "No original file is stored for this document.")
        etag = '"%s"' % row["sha256"]
        wanted = [tag.strip() for tag in (req.headers.get("If-None-Match") or "").split(",")]
        if etag in wanted:
            return Response(304, b"", row["content_type"], {"ETag": etag})
        return Response.bytes(path.read_bytes(), 200, row["content_type"] or "application/octet-stream",
                              {"ETag": etag})

    if not app.config.test_host:
        return

    @app.post("test/knowledge/corpora/<slug>/documents/<doc>/original")
    def seed_original(req):
        body = req.json_object()
        try:
            data = base64.b64decode(body.get("base64") or "", validate=True)
        except ValueError:
            raise HttpError(400, "base64 is required")
        content_type = body.get("content_type") if isinstance(body.get("content_type"), str) else "application/octet-stream"
        digest = keep_bytes(req.params["slug"], req.params["doc"], data, content_type)
        return {"ok": True, "sha256": digest}

    @app.post("test/knowledge/originals")
    def original_settings(req):
        body = req.json_object()
        if isinstance(body.get("enabled"), bool):
            settings["enabled"] = body["enabled"]
        if isinstance(body.get("max_bytes"), int):
            settings["max_bytes"] = body["max_bytes"]
        if body.get("reset") is True:
            settings.update(enabled=True, max_bytes=DEFAULT_MAX_ORIGINAL_BYTES)
            app.db.execute("DELETE FROM knowledge_originals")
            shutil.rmtree(store, ignore_errors=True)
        return {"ok": True, **settings}
