"""The vault's link graph routes against a real process."""

import unittest
import urllib.parse

from .helpers import BackendProcess


def graph_note(title, text):
    return {"text": text, "title": title, "source": "vault",
            "metadata": {"triage_state": "filed", "allow_duplicate": True}}


class VaultGraphTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.backend = BackendProcess().start()
        cls.ids = {}
        for key, title, text in (
                ("roses", "Roses", "Roses need pruning and sunshine. See [[Compost]] for feeding."),
                ("compost", "Compost", "Compost feeds roses; pruning waste goes on the heap."),
                ("plan", "Garden plan", "Beds: [[roses|the roses]], tulips. Also the compost heap and roses again."),
                ("pruning", "Pruning guide", "Pruning roses in sunshine: pruning shears and roses."),
                ("lonely", "Lonely note", "Nothing links here or there.")):
            status, reply, _ = cls.backend.request("POST", "/captures", body=graph_note(title, text))
            assert status == 200, reply
            cls.ids[key] = reply["capture"]["id"]

    @classmethod
    def tearDownClass(cls):
        cls.backend.stop()
        cls.backend.cleanup()

    def get(self, path, expected=200, **query):
        status, reply, _ = self.backend.request("GET", path + "?" + urllib.parse.urlencode(query))
        self.assertEqual(status, expected, reply)
        return reply

    def test_neighbors_follow_wikilinks_both_ways(self):
        reply = self.get("/vault/graph/neighbors", note_id=self.ids["roses"], limit=48)
        rows = [(n["neighbor_id"], n["direction"], n["link_kind"]) for n in reply["neighbors"]]
        self.assertEqual(rows, [(self.ids["compost"], "out", "wikilink"), (self.ids["plan"], "in", "wikilink")])
        self.assertEqual(reply["neighbors"][0]["edge_id"], self.ids["roses"] + "->" + self.ids["compost"])
        self.assertEqual(reply["neighbors"][1]["title"], "Garden plan")
        limited = self.get("/vault/graph/neighbors", note_id=self.ids["roses"], limit=1)
        self.assertEqual(len(limited["neighbors"]), 1)
        self.assertEqual(self.get("/vault/graph/neighbors", note_id=self.ids["lonely"])["neighbors"], [])

    def test_mentions_mark_links_and_plain_titles(self):
        reply = self.get("/vault/graph/mentions", note_id=self.ids["roses"], limit=24, include_unlinked="true")
        kinds = [(m["source_note_id"], m["match_kind"], m["is_wikilink"], m["is_unlinked"]) for m in reply["mentions"]]
        self.assertIn((self.ids["plan"], "wikilink", True, False), kinds)
        self.assertIn((self.ids["plan"], "title", False, True), kinds)
        self.assertIn((self.ids["compost"], "title", False, True), kinds)
        link = next(m for m in reply["mentions"] if m["is_wikilink"])
        body = "Beds: [[roses|the roses]], tulips. Also the compost heap and roses again."
        self.assertEqual(body[link["start"]:link["end"]], "[[roses|the roses]]")
        self.assertIn({"role": "match", "text": "[[roses|the roses]]"}, link["snippet_segments"])
        self.assertEqual(link["snippet"], "".join(s["text"] for s in link["snippet_segments"]))
        linked_only = self.get("/vault/graph/mentions", note_id=self.ids["roses"], include_unlinked="false")
        self.assertTrue(all(m["is_wikilink"] for m in linked_only["mentions"]))
        self.assertEqual(len(linked_only["mentions"]), 1)

    def test_suggestions_are_unlinked_notes_sharing_terms(self):
        reply = self.get("/vault/graph/suggestions", note_id=self.ids["roses"])
        ids = [s["note_id"] for s in reply["suggestions"]]
        self.assertEqual(ids[0], self.ids["pruning"])
        self.assertNotIn(self.ids["compost"], ids)  # already linked
        self.assertNotIn(self.ids["plan"], ids)  # links to it
        self.assertNotIn(self.ids["lonely"], ids)
        self.assertIn("pruning", reply["suggestions"][0]["shared_terms"])
        self.assertEqual(self.get("/vault/graph/suggestions", note_id=self.ids["roses"],
                                  project_id="elsewhere")["suggestions"], [])

    def test_insights_answer_all_five_modes(self):
        gaps = self.get("/vault/graph/insights", mode="gaps")
        self.assertIn(self.ids["lonely"], [r["id"] for r in gaps["orphans"]])
        self.assertIn(self.ids["compost"], [r["id"] for r in gaps["lightly_linked"]])
        topics = self.get("/vault/graph/insights", mode="topics")
        self.assertEqual(topics["notes"][0]["id"], self.ids["roses"])
        self.assertEqual(topics["notes"][0]["detail"], "2 links")
        trends = self.get("/vault/graph/insights", mode="trends")
        self.assertGreaterEqual(trends["this_week"], 5)
        self.assertEqual(trends["delta"], trends["this_week"] - trends["last_week"])
        self.assertEqual(trends["totals"], {"this_week": trends["this_week"], "last_week": trends["last_week"],
                                            "delta": trends["delta"]})
        concepts = self.get("/vault/graph/insights", mode="concepts")
        self.assertTrue(concepts["degraded"])
        self.assertEqual(concepts["themes"][0]["label"], "Roses")
        theme_notes = concepts["themes"][0]["notes"]
        self.assertTrue(theme_notes and all(n["note_id"] == n["id"] for n in theme_notes))
        mix = self.get("/vault/graph/insights", mode="topic_mix", note_id=self.ids["pruning"])
        self.assertEqual(mix["pills"][0]["label"], "pruning")
        self.get("/vault/graph/insights", 400, mode="everything")
        self.get("/vault/graph/insights", 404, mode="topic_mix", note_id="missing")
        # The mix of a note outside the scoped project is still its own.
        scoped = self.get("/vault/graph/insights", mode="topic_mix", note_id=self.ids["pruning"], project_id="other")
        self.assertEqual(scoped["pills"], mix["pills"])

    def test_subgraph_joins_links_and_similar_notes(self):
        reply = self.get("/vault/graph/subgraph", note_id=self.ids["roses"])
        ids = [n["id"] for n in reply["nodes"]]
        self.assertEqual(ids[0], self.ids["roses"])
        self.assertEqual(reply["nodes"][0]["title"], "Roses")
        self.assertNotIn(self.ids["lonely"], ids)
        edges = {(e["source"], e["target"], e["kind"], e["status"]) for e in reply["edges"]}
        self.assertIn((self.ids["roses"], self.ids["compost"], "wikilink", "confirmed"), edges)
        self.assertIn((self.ids["plan"], self.ids["roses"], "wikilink", "confirmed"), edges)
        self.assertIn((self.ids["roses"], self.ids["pruning"], "similarity", "suggested"), edges)
        links_only = self.get("/vault/graph/subgraph", note_id=self.ids["roses"], include_similarity="false")
        self.assertTrue(all(e["kind"] == "wikilink" for e in links_only["edges"]))
        self.assertNotIn(self.ids["pruning"], [n["id"] for n in links_only["nodes"]])
        similar_only = self.get("/vault/graph/subgraph", note_id=self.ids["roses"], include_wikilinks="false")
        self.assertTrue(all(e["kind"] == "similarity" for e in similar_only["edges"]))
        alone = self.get("/vault/graph/subgraph", note_id=self.ids["lonely"], depth=2)
        self.assertEqual([n["id"] for n in alone["nodes"]], [self.ids["lonely"]])
        self.assertEqual(alone["edges"], [])
        capped = self.get("/vault/graph/subgraph", note_id=self.ids["roses"], depth=2, max_nodes=2)
        self.assertEqual(len(capped["nodes"]), 2)
        self.get("/vault/graph/subgraph", 400, note_id=self.ids["roses"], depth=3)
        self.get("/vault/graph/subgraph", 404, note_id="missing")

    def test_unknown_notes_and_bad_limits_are_refused(self):
        self.get("/vault/graph/neighbors", 404, note_id="missing")
        self.get("/vault/graph/mentions", 404, note_id="' OR 1=1 --")
        self.get("/vault/graph/neighbors", 400, note_id=self.ids["roses"], limit="0")
        self.get("/vault/graph/suggestions", 400, note_id=self.ids["roses"], limit="x")


if __name__ == "__main__":
    unittest.main()
