"""The agent's memory workspace against a real process: there from the first start, holding what the
agent remembered where the memory atlas and its search read it, and letting go of what is forgotten."""

import unittest

from .helpers import BackendProcess, wait_until

FACTS = [("Work", "Writes a thesis on river deltas"), ("Work", "Works from Leipzig"),
         ("Food", "Likes ramen"), ("Family", "Has a sister named Ana"), ("Hobbies", "Plays the cello")]


class MemoryWorkspaceTest(unittest.TestCase):
    def setUp(self):
        self.backend = BackendProcess().start()
        self.addCleanup(self.backend.cleanup)

    def get(self, path):
        status, body, _ = self.backend.request("GET", path)
        return status, body.decode() if isinstance(body, bytes) else body

    def remember(self, section, text):
        status = self.backend.request("POST", "/send", body={"text": "/remember %s: %s" % (section, text),
                                                              "thread_id": "mw-t"})[0]
        self.assertEqual(status, 200)

    def test_a_new_home_has_the_workspace(self):
        status, hub = self.get("/memory/hub")
        self.assertEqual(status, 200)
        self.assertEqual(hub, "")
        memory = self.backend.request("GET", "/activity/trust_summary")[1]["memory"]
        self.assertEqual((memory["ok"], memory["workspace_reachable"], memory["workspace_folder_name"]),
                         (True, True, "memory"))
        self.assertEqual(self.get("/memory/layout")[1]["shard_slugs"], [])

    def test_remembered_facts_are_in_the_shards_the_hub_and_the_search(self):
        for section, text in FACTS:
            self.remember(section, text)
            self.assertTrue(wait_until(lambda: text in self.get("/memory/search?q=" + text.split()[-1])[1]["text"]))
        layout = self.get("/memory/layout")[1]
        self.assertEqual(layout["shard_slugs"], ["family", "food", "hobbies", "work"])
        self.assertEqual(layout["default_shard"], "family")
        status, work = self.get("/memory/shard/work")
        self.assertEqual(status, 200)
        self.assertEqual(work, "# Work\n\n- Writes a thesis on river deltas\n- Works from Leipzig\n")
        hub = self.get("/memory/hub")[1]
        self.assertEqual(hub, "# Memory\n\n## Shards\n- [Family](memory/shards/family.md)\n"
                              "- [Food](memory/shards/food.md)\n- [Hobbies](memory/shards/hobbies.md)\n"
                              "- [Work](memory/shards/work.md)\n")
        found = self.get("/memory/search?q=cello")[1]["text"]
        self.assertEqual(found, "**memory/shards/hobbies.md**\n3: - Plays the cello")

    def test_the_hub_keeps_what_the_user_wrote(self):
        self.assertEqual(self.backend.request("PUT", "/memory/hub", {"content": "# Mine\nKeep this.\n"})[0], 200)
        self.remember("Food", "Likes ramen")
        self.assertTrue(wait_until(lambda: "Food" in self.get("/memory/hub")[1]))
        self.assertEqual(self.get("/memory/hub")[1], "# Mine\nKeep this.\n\n## Shards\n- [Food](memory/shards/food.md)\n")


class MemoryWorkspaceForgettingTest(unittest.TestCase):
    def setUp(self):
        self.backend = BackendProcess().start()
        self.addCleanup(self.backend.cleanup)
        self.ticket = self.backend.confirmed_request("POST", "/about_you/unlock")[1]["ticket"]
        for section, text in FACTS:
            self.assertEqual(self.backend.request("POST", "/test/about_you/recent",
                                                  {"text": text, "section": section})[0], 200)

    def call(self, method, path, body=None):
        return self.backend.request(method, path, body=body, headers={"X-About-You-Ticket": self.ticket})[:2]

    def search(self, query):
        return self.backend.request("GET", "/memory/search?q=" + query)[1]["text"]

    def test_each_way_of_letting_go_takes_the_fact_out_of_memory(self):
        cases = [
            ("forgotten", "/about_you/recent/forget", {"text": "likes RAMEN", "exact": False}, "ramen"),
            ("put off limits", "/about_you/exclude", {"text": "sister", "off_limits": True}, "sister"),
        ]
        for name, path, body, query in cases:
            with self.subTest(name):
                self.assertNotEqual(self.search(query), "")
                self.assertEqual(self.call("POST", path, body)[0], 200)
                self.assertEqual(self.search(query), "")
        shards = self.backend.request("GET", "/memory/layout")[1]["shard_slugs"]
        self.assertEqual(shards, ["hobbies", "work"])
        self.assertNotIn("Food", self.backend.request("GET", "/memory/hub")[1].decode())

    def test_a_fact_edited_out_of_the_profile_leaves_memory(self):
        markdown = self.call("GET", "/about_you")[1]["markdown"]
        self.assertIn("- Plays the cello\n", markdown)
        self.assertEqual(self.call("PUT", "/about_you", {"markdown": markdown.replace("- Plays the cello\n", "")})[0], 200)
        self.assertEqual(self.search("cello"), "")
        self.assertNotEqual(self.search("Leipzig"), "")


if __name__ == "__main__":
    unittest.main()
