"""The explorer's contradictions and unreadable connections indexes, derived from stored documents."""

import unittest

from kavo_server.routes._knowledge_explorer import contradiction_kind

from .helpers import BackendProcess

backend = None


def setUpModule():
    global backend
    backend = BackendProcess().start()


def tearDownModule():
    backend.cleanup()


def call(method, path, body=None):
    status, reply, _ = backend.request(method, path, body=body)
    return status, reply


class ContradictionKinds(unittest.TestCase):
    def test_kinds(self):
        cases = [
            ("The Thames estuary is tidal.", "The Thames estuary is not tidal.", "negation"),
            ("The Thames estuary is 50 km long.", "The Thames estuary is 80 km long.", "numeric"),
            ("Thames sediment levels increase in winter.", "Thames sediment levels decrease in winter.", "polarity"),
            ("The Thames estuary is tidal.", "Oysters grow in Essex.", None),
            ("The Thames estuary is 50 km long.", "The Thames estuary is 50 km long.", None),
        ]
        for first, second, kind in cases:
            with self.subTest(first=first, second=second):
                self.assertEqual(contradiction_kind(first, second), kind)


class ConnectionsFromStoredDocuments(unittest.TestCase):
    def setUp(self):
        self.assertEqual(call("POST", "/test/knowledge/reset")[0], 200)

    def seed(self, slug, documents):
        self.assertEqual(call("POST", "/test/knowledge/corpora", {"slug": slug, "label": slug.title()})[0], 200)
        self.assertEqual(call("POST", "/test/knowledge/corpora/%s/documents" % slug, {"documents": documents})[0], 200)

    def test_conflicting_claims_of_two_documents_are_contradictions(self):
        self.seed("river", [
            {"id": "a", "filename": "a.txt", "text": "The Thames estuary is 50 km long. Thames boats sail."},
            {"id": "b", "filename": "b.txt", "text": "The Thames estuary is 80 km long. Thames tides turn."},
        ])
        status, reply = call("GET", "/knowledge/connections")
        self.assertEqual(status, 200)
        self.assertEqual(reply["contradictions_state"], "ready")
        found = reply["contradictions"]
        self.assertEqual(len(found), 1)
        self.assertEqual(found[0]["kind"], "numeric")
        self.assertEqual(found[0]["entity_label"], "Thames")
        self.assertEqual({found[0]["claim_a"]["source_name"], found[0]["claim_b"]["source_name"]}, {"a.txt", "b.txt"})
        self.assertEqual(reply["missing_connections_index"], [])

        # A search that names neither side leaves none.
        status, reply = call("GET", "/knowledge/connections?q=oyster")
        self.assertEqual(reply["contradictions"], [])
        self.assertEqual(reply["contradictions_state"], "empty")

    def test_an_unreadable_stored_index_is_reported_corrupt(self):
        self.seed("river", [{"id": "a", "filename": "a.txt", "text": "Thames water. Thames mud."}])
        folder = backend.home / ".kavo" / "workspace" / "knowledge" / "river"
        folder.mkdir(parents=True, exist_ok=True)
        (folder / "connections.json").write_text("{not json", "utf-8")
        status, reply = call("GET", "/knowledge/connections")
        self.assertEqual(status, 200)
        self.assertEqual(reply["missing_connections_index"], [{"slug": "river", "label": "River", "reason": "corrupt"}])
        (folder / "connections.json").write_text("{}", "utf-8")
        self.assertEqual(call("GET", "/knowledge/connections")[1]["missing_connections_index"], [])


if __name__ == "__main__":
    unittest.main()
