"""The agent's memory workspace against a real process: there from the first start, holding what the
agent remembered with its memory tool where the memory atlas and its search read it, never holding the
locked About You profile, and letting go of what the user puts on the never-record list."""

import tempfile
import unittest
import urllib.parse
from pathlib import Path

from kavo_server import memory_workspace

from .helpers import BackendProcess, wait_until

FACTS = [("Thesis", "Chapter two covers river deltas"), ("Thesis", "The defence is in Leipzig"),
         ("Sources", "Use the 2019 delta survey"), ("Deadlines", "Draft due 3 June"),
         ("Style", "Cite with author and year")]


class MemoryWorkspaceCase(unittest.TestCase):
    def setUp(self):
        self.backend = BackendProcess().start()
        self.addCleanup(self.backend.cleanup)

    def get(self, path):
        status, body, _ = self.backend.request("GET", path)
        return status, body.decode() if isinstance(body, bytes) else body

    def search(self, query):
        return self.get("/memory/search?q=" + urllib.parse.quote(query))[1]["text"]

    def say(self, text, thread="mw-t"):
        status = self.backend.request("POST", "/send", body={"text": text, "thread_id": thread})[0]
        self.assertEqual(status, 200)

    def replies(self, thread="mw-t"):
        messages = self.backend.request("GET", "/chat/messages?thread_id=" + thread)[1]
        return [m["content"] for m in messages if m["role"] == "assistant"]

    def last_reply(self, thread="mw-t"):
        replies = self.replies(thread)
        return replies[-1] if replies else ""

    def remember(self, topic, text):
        # The next message would stop this turn if its reply were not stored yet.
        replies_before = len(self.replies())
        self.say("/memory %s: %s" % (topic, text))
        self.assertTrue(wait_until(lambda: len(self.replies()) > replies_before, timeout=30))
        self.assertIn(text, self.search(text))


class MemoryWorkspaceTest(MemoryWorkspaceCase):
    def test_a_new_home_has_the_workspace(self):
        status, hub = self.get("/memory/hub")
        self.assertEqual(status, 200)
        self.assertEqual(hub, "")
        memory = self.backend.request("GET", "/activity/trust_summary")[1]["memory"]
        self.assertEqual((memory["ok"], memory["workspace_reachable"], memory["workspace_folder_name"]),
                         (True, True, "memory"))
        self.assertEqual(self.get("/memory/layout")[1]["shard_slugs"], [])

    def test_remembered_facts_are_in_the_shards_the_hub_and_the_search(self):
        for topic, text in FACTS:
            self.remember(topic, text)
        self.assertTrue(wait_until(lambda: self.last_reply() == "Remembered in memory/shards/style.md.", timeout=30))
        layout = self.get("/memory/layout")[1]
        self.assertEqual(layout["shard_slugs"], ["deadlines", "sources", "style", "thesis"])
        self.assertEqual(layout["default_shard"], "deadlines")
        status, thesis = self.get("/memory/shard/thesis")
        self.assertEqual(status, 200)
        self.assertEqual(thesis, "# Thesis\n\n- Chapter two covers river deltas\n- The defence is in Leipzig\n")
        hub = self.get("/memory/hub")[1]
        self.assertEqual(hub, "# Memory\n\n## Shards\n- [Deadlines](memory/shards/deadlines.md)\n"
                              "- [Sources](memory/shards/sources.md)\n- [Style](memory/shards/style.md)\n"
                              "- [Thesis](memory/shards/thesis.md)\n")
        self.assertEqual(self.search("Leipzig"), "**memory/shards/thesis.md**\n4: - The defence is in Leipzig")

    def test_the_same_fact_is_kept_once(self):
        self.remember("Style", "Cite with author and year")
        self.say("/memory style: cite with AUTHOR and year")
        self.assertTrue(wait_until(lambda: len(self.replies()) == 2, timeout=30))
        self.assertEqual(self.replies(), ["Remembered in memory/shards/style.md."] * 2)
        self.assertEqual(self.get("/memory/shard/style")[1], "# Style\n\n- Cite with author and year\n")

    def test_a_blank_fact_is_not_remembered(self):
        self.say("/memory Notes: \t ")
        self.assertTrue(wait_until(lambda: self.last_reply() == "Not remembered: there was nothing to remember.",
                                   timeout=30))
        self.assertEqual(self.get("/memory/layout")[1]["shard_slugs"], [])

    def test_the_hub_keeps_what_the_user_wrote(self):
        self.assertEqual(self.backend.request("PUT", "/memory/hub", {"content": "# Mine\nKeep this.\n"})[0], 200)
        self.remember("Sources", "Use the 2019 delta survey")
        self.assertEqual(self.get("/memory/hub")[1],
                         "# Mine\nKeep this.\n\n## Shards\n- [Sources](memory/shards/sources.md)\n")


def fill_topics(home):
    for number in range(memory_workspace.MAX_SHARDS):
        memory_workspace.add_fact(home, "Topic %d" % number, "Fact %d" % number)


def fill_bytes(home):
    shard = memory_workspace.shards_dir(home) / "bulk.md"
    shard.parent.mkdir(parents=True)
    shard.write_bytes(b"# Bulk\n\n" + b"- %s\n" % (b"b" * (memory_workspace.MAX_MEMORY_BYTES - 20)))


# (what filled the memory, the refusal a fact under a new topic meets)
FULL_MEMORIES = {
    "every topic taken": (fill_topics, "the memory already holds 200 topics, the most the agent may fill"),
    "every byte taken": (fill_bytes, "the memory's topics already hold 2.0 MB of the 2.0 MB the agent may fill"),
}


class MemoryBoundsTest(unittest.TestCase):
    """The agent fills the memory only so far: a fact past a bound is refused with the bound named."""

    def test_a_full_memory_refuses_a_new_fact(self):
        for name, (fill, refusal) in FULL_MEMORIES.items():
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                home = Path(folder)
                fill(home)
                shards = sorted(memory_workspace.shards_dir(home).iterdir())
                with self.assertRaises(memory_workspace.MemoryFull) as refused:
                    memory_workspace.add_fact(home, "One topic more", "A fact past the bound")
                self.assertIn(refusal, str(refused.exception))
                self.assertEqual(sorted(memory_workspace.shards_dir(home).iterdir()), shards)


class MemoryWorkspaceAboutYouTest(MemoryWorkspaceCase):
    """About You is read only with an unlock ticket; the memory routes need none."""

    def setUp(self):
        super().setUp()
        self.ticket = self.backend.confirmed_request("POST", "/about_you/unlock")[1]["ticket"]

    def about_you(self, method, path, body=None):
        return self.backend.request(method, path, body=body, headers={"X-About-You-Ticket": self.ticket})[:2]

    def test_a_fact_about_the_user_stays_out_of_the_memory_workspace(self):
        self.say("/remember Health: Takes insulin twice a day")
        self.assertTrue(wait_until(lambda: self.last_reply() == "Noted in About You.", timeout=30))
        self.assertEqual(self.backend.request("POST", "/test/about_you/recent",
                                              {"text": "Lives alone on Elm Street", "section": "Home"})[0], 200)
        self.assertIn("- Takes insulin twice a day", self.about_you("GET", "/about_you")[1]["markdown"])
        for query in ("insulin", "Elm Street"):
            with self.subTest(query):
                self.assertEqual(self.search(query), "")
        self.assertEqual(self.get("/memory/layout")[1]["shard_slugs"], [])
        self.assertEqual(self.get("/memory/hub")[1], "")

    def test_a_text_put_on_the_list_leaves_the_shards(self):
        cases = [("never record", "Leipzig", False), ("off limits", "delta survey", True)]
        for topic, text in FACTS:
            self.remember(topic, text)
        for name, text, off_limits in cases:
            with self.subTest(name):
                self.assertNotEqual(self.search(text), "")
                self.assertEqual(self.about_you("POST", "/about_you/exclude",
                                                {"text": text, "off_limits": off_limits})[0], 200)
                self.assertEqual(self.search(text), "")
        self.assertEqual(self.get("/memory/shard/thesis")[1], "# Thesis\n\n- Chapter two covers river deltas\n")
        self.assertEqual(self.get("/memory/layout")[1]["shard_slugs"], ["deadlines", "style", "thesis"])
        self.assertNotIn("Sources", self.get("/memory/hub")[1])

    def test_a_text_on_the_list_is_not_remembered(self):
        cases = [("in the fact", "Mentions the Leipzig flat", "Thesis"), ("in the topic", "Rent is due", "Leipzig flat")]
        self.assertEqual(self.about_you("POST", "/about_you/exclude", {"text": "leipzig", "off_limits": True})[0], 200)
        for number, (name, text, topic) in enumerate(cases):
            with self.subTest(name):
                thread = "mw-refused-%d" % number
                self.say("/memory %s: %s" % (topic, text), thread)
                self.assertTrue(wait_until(lambda: self.last_reply(thread)
                                           == "Not remembered: that is on the never-record list.", timeout=30))
        self.assertEqual(self.get("/memory/layout")[1]["shard_slugs"], [])
        self.assertEqual(self.search("Leipzig"), "")


if __name__ == "__main__":
    unittest.main()
