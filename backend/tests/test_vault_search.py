"""Vault note search against a real process."""

import sqlite3
import time
import unittest
import urllib.parse

from .helpers import BackendProcess


def note(title, text, project_id=""):
    body = {"text": text, "title": title, "source": "vault",
            "metadata": {"triage_state": "filed", "allow_duplicate": True}}
    if project_id:
        body["project_id"] = project_id
    return body


class VaultSearchTest(unittest.TestCase):
    # One backend for the class; each test searches words only its own notes carry.
    @classmethod
    def setUpClass(cls):
        cls.backend = BackendProcess().start()
        cls.ids = {}
        for key, title, text in (("roses", "Roses", "Prune the roses in March. Roses like sun."),
                                 ("tulips", "Tulips", "Plant tulip bulbs in autumn."),
                                 ("mixed", "Garden plan", "Roses beside the tulip bed.")):
            status, reply, _ = cls.backend.request("POST", "/captures", body=note(title, text))
            assert status == 200, reply
            cls.ids[key] = reply["capture"]["id"]

    @classmethod
    def tearDownClass(cls):
        cls.backend.stop()
        cls.backend.cleanup()

    def search(self, **query):
        status, reply, _ = self.backend.request("GET", "/vault/search?" + urllib.parse.urlencode(query))
        self.assertEqual(status, 200, reply)
        self.assertTrue(reply["ok"])
        return reply

    def test_every_word_must_match_and_matches_are_marked(self):
        reply = self.search(q="roses tulip", semantic="false")
        self.assertEqual([r["note_id"] for r in reply["results"]], [self.ids["mixed"]])
        segments = reply["results"][0]["hits"][0]["snippet_segments"]
        self.assertIn({"role": "match", "text": "Roses"}, segments)
        status, listing, _ = self.backend.request("GET", "/captures")
        self.assertEqual(reply["total_indexed"], len(listing["captures"]))
        self.assertTrue(reply["searched_all"])

    def test_related_notes_follow_full_matches(self):
        reply = self.search(q="roses tulip", semantic="true")
        ids = [r["note_id"] for r in reply["results"]]
        self.assertEqual(ids[0], self.ids["mixed"])
        self.assertTrue(set(self.ids.values()) <= set(ids))

    def test_hits_per_note_caps_the_passages(self):
        reply = self.search(q="roses", semantic="false", hits_per_note="1")
        self.assertTrue(reply["results"])
        for result in reply["results"]:
            self.assertEqual(len(result["hits"]), 1)

    def test_query_syntax_is_text_not_fts_or_sql(self):
        for q in ('roses" OR "tulip', "roses'; DROP TABLE vault_captures; --", "NEAR(roses tulip)", "*", '"'):
            reply = self.search(q=q, semantic="false")
            self.assertIsInstance(reply["results"], list)
        self.assertEqual(self.search(q="", semantic="false")["results"], [])
        status, listing, _ = self.backend.request("GET", "/captures")
        self.assertEqual(status, 200)
        self.assertGreaterEqual(len(listing["captures"]), 3)

    def test_edited_and_deleted_notes_follow_the_index(self):
        status, reply, _ = self.backend.request("POST", "/captures", body=note("Shrub", "lilac hedge"))
        self.assertEqual(status, 200)
        lilac = reply["capture"]["id"]
        self.assertEqual([r["note_id"] for r in self.search(q="lilac")["results"]], [lilac])
        status, _, _ = self.backend.request("PATCH", "/captures/" + lilac, body={"body": "a hawthorn hedge"})
        self.assertEqual(status, 200)
        self.assertEqual(self.search(q="lilac", semantic="false")["results"], [])
        self.assertEqual([r["note_id"] for r in self.search(q="hawthorn")["results"]], [lilac])
        status, _, _ = self.backend.request("DELETE", "/captures/" + lilac)
        self.assertEqual(status, 200)
        self.assertEqual(self.search(q="hawthorn")["results"], [])

    def test_project_scope_and_bad_limits(self):
        reply = self.search(q="roses", project_id="nope")
        self.assertEqual(reply["results"], [])
        self.assertEqual(reply["total_indexed"], 0)
        status, _, _ = self.backend.request("GET", "/vault/search?q=roses&limit_notes=0")
        self.assertEqual(status, 400)

    def test_a_broad_query_is_capped_and_quick(self):
        for i in range(60):
            self.backend.request("POST", "/captures", body=note("Bulk %d" % i, "alpha beta zeta %d" % i))
        started = time.monotonic()
        reply = self.search(q="zeta", semantic="true")
        self.assertLess(time.monotonic() - started, 1.0)
        self.assertEqual(len(reply["results"]), 40)

    def test_the_true_count_reads_the_scope_index_not_the_bodies(self):
        self.search(q="roses")  # the index exists once the route has run
        conn = sqlite3.connect(str(self.backend.home / ".kavo" / "standin.db"))
        try:
            plan = " ".join(row[3] for row in conn.execute(
                "EXPLAIN QUERY PLAN SELECT COUNT(*) FROM vault_captures c"
                " WHERE c.deleted_at IS NULL AND c.status != 'archived'"))
        finally:
            conn.close()
        self.assertIn("COVERING INDEX vault_captures_search_scope", plan)


if __name__ == "__main__":
    unittest.main()
