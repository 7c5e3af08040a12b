"""Original files of knowledge documents: kept on add, named in the catalog, served with ETags."""

import base64
import hashlib
import unittest

from .helpers import BackendProcess, wait_until

backend = None


def setUpModule():
    global backend
    backend = BackendProcess().start()


def tearDownModule():
    backend.cleanup()


def call(method, path, body=None, headers=None):
    return backend.request(method, path, body=body, headers=headers)


def catalog_row(slug, doc_id):
    status, catalog, _ = call("GET", "/knowledge/%s/catalog" % slug)
    assert status == 200, catalog
    return next(s for s in catalog["sources"] if s["slug"] == doc_id)


class KnowledgeOriginalsTest(unittest.TestCase):
    def setUp(self):
        self.assertEqual(call("POST", "/test/knowledge/reset", {})[0], 200)
        self.assertEqual(call("POST", "/test/knowledge/originals", {"reset": True})[0], 200)

    def seed(self, slug="shelf", doc_id="d1", data=b"%PDF-1.4 tiny", content_type="application/pdf"):
        self.assertEqual(call("POST", "/test/knowledge/corpora", {"slug": slug, "label": "Shelf"})[0], 200)
        self.assertEqual(call("POST", "/test/knowledge/corpora/%s/documents" % slug,
                              {"documents": [{"id": doc_id, "filename": "paper.pdf", "text": "words"}]})[0], 200)
        status, reply, _ = call("POST", "/test/knowledge/corpora/%s/documents/%s/original" % (slug, doc_id),
                                {"base64": base64.b64encode(data).decode(), "content_type": content_type})
        self.assertEqual(status, 200)
        return reply["sha256"]

    def test_served_with_type_and_etag_then_304(self):
        digest = self.seed()
        self.assertEqual(digest, hashlib.sha256(b"%PDF-1.4 tiny").hexdigest())
        row = catalog_row("shelf", "d1")
        self.assertTrue(row["has_original"])
        self.assertEqual(row["original_sha256"], digest)
        status, body, response = call("GET", "/knowledge/shelf/source/d1/original")
        self.assertEqual(status, 200)
        self.assertEqual(body, b"%PDF-1.4 tiny")
        self.assertEqual(response.getheader("Content-Type"), "application/pdf")
        self.assertEqual(response.getheader("ETag"), '"%s"' % digest)
        status, body, _ = call("GET", "/knowledge/shelf/source/d1/original", headers={"If-None-Match": '"%s"' % digest})
        self.assertEqual(status, 304)
        self.assertEqual(body, b"")
        status, _, _ = call("GET", "/knowledge/shelf/source/d1/original", headers={"If-None-Match": '"other"'})
        self.assertEqual(status, 200)

    def test_missing_original_and_unknown_document_are_404(self):
        self.seed()
        self.assertEqual(call("POST", "/test/knowledge/corpora/shelf/documents",
                              {"documents": [{"id": "plain", "filename": "a.txt", "text": "x"}]})[0], 200)
        self.assertEqual(call("GET", "/knowledge/shelf/source/plain/original")[0], 404)
        self.assertEqual(call("GET", "/knowledge/shelf/source/nope/original")[0], 404)
        self.assertEqual(call("GET", "/knowledge/nofolder/source/d1/original")[0], 404)
        # A removed document's original is no longer served.
        self.assertEqual(call("DELETE", "/knowledge/shelf/source/d1")[0], 200)
        self.assertEqual(call("GET", "/knowledge/shelf/source/d1/original")[0], 404)

    def add_file(self, name, data):
        folder = backend.home / ".kavo" / "workspace" / "incoming"
        folder.mkdir(parents=True, exist_ok=True)
        path = folder / name
        path.write_bytes(data)
        status, reply, _ = call("POST", "/knowledge/unfiled/sources/add", {"paths": [str(path)]})
        self.assertEqual(status, 200, reply)
        self.assertEqual(reply["added"], 1)

        def added():
            catalog = call("GET", "/knowledge/unfiled/catalog")[1]
            return [s for s in catalog.get("sources", []) if s["filename"] == name
                    and ("original_sha256" in s or "original_skipped" in s)]
        self.assertTrue(wait_until(added))
        return added()[0]

    def test_added_files_keep_their_original_even_before_unfiled_exists(self):
        row = self.add_file("scan.png", b"\x89PNG fake image")
        self.assertEqual(row["original_sha256"], hashlib.sha256(b"\x89PNG fake image").hexdigest())
        status, body, response = call("GET", "/knowledge/unfiled/source/%s/original" % row["slug"])
        self.assertEqual(status, 200)
        self.assertEqual(body, b"\x89PNG fake image")
        self.assertEqual(response.getheader("Content-Type"), "image/png")

    def test_too_large_and_disabled_are_skipped(self):
        self.assertEqual(call("POST", "/test/knowledge/originals", {"max_bytes": 4})[0], 200)
        row = self.add_file("big.txt", b"more than four bytes")
        self.assertEqual(row["original_skipped"], "too_large")
        self.assertFalse(row["has_original"])
        self.assertEqual(call("GET", "/knowledge/unfiled/source/%s/original" % row["slug"])[0], 404)
        self.assertEqual(call("POST", "/test/knowledge/originals", {"enabled": False, "max_bytes": 1 << 20})[0], 200)
        row = self.add_file("off.txt", b"kept nowhere")
        self.assertEqual(row["original_skipped"], "disabled")


if __name__ == "__main__":
    unittest.main()
