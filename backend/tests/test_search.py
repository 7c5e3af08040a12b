"""Search across conversations (full-text index over the chat's messages) and memory notes."""

import json
import sqlite3
import unittest
import urllib.parse
from unittest import mock

from kavo_server.routes.search import _fts5_available, fts_query, like_pattern, memory_lines, snippet_of

from .helpers import BackendProcess, wait_until

backend = None


def setUpModule():
    global backend
    backend = BackendProcess().start()


def tearDownModule():
    backend.cleanup()


def search(path, q):
    return backend.request("GET", path + "?q=" + urllib.parse.quote(q, safe=""))


def send(thread_id, text):
    status, body, _ = backend.request("POST", "/send", {"thread_id": thread_id, "text": text})
    assert status == 200, body


class ConversationSearchTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        send("search-a", "The walrus eats percent% of clams_daily")
        send("search-b", "Nothing about sea creatures here")
        send("search-b", "A second walrus sighting")
        # Each turn stores the user message and an agent reply.
        wait_until(lambda: len(search("/conversations/search", "walrus")[1]) == 2, timeout=10)

    def test_hits_carry_thread_index_role_and_snippet(self):
        status, hits, _ = search("/conversations/search", "walrus")
        self.assertEqual(status, 200)
        by_thread = {h["thread_id"]: h for h in hits}
        self.assertEqual(set(by_thread), {"search-a", "search-b"})
        a = by_thread["search-a"]
        self.assertEqual(a["role"], "user")
        self.assertEqual(a["message_index"], 0)
        self.assertIn("walrus", a["snippet"])
        self.assertIsInstance(a["title"], str)
        self.assertTrue(a["title"])
        self.assertNotIn("parent_thread_id", a)
        b = by_thread["search-b"]
        # The agent answered the first message, so the second user message is the third row.
        wait_until(lambda: search("/conversations/search", "sighting")[1][0]["message_index"] == 2, timeout=10)
        self.assertEqual(b["role"], "user")
        # Newest first.
        self.assertEqual(hits[0]["thread_id"], "search-b")

    def test_words_are_all_required_and_match_prefixes(self):
        self.assertEqual(len(search("/conversations/search", "walr")[1]), 2)
        self.assertEqual([h["thread_id"] for h in search("/conversations/search", "walrus clams")[1]], ["search-a"])
        self.assertEqual(search("/conversations/search", "walrus zebra")[1], [])

    def test_query_syntax_is_taken_literally(self):
        for q in ['"', "walrus OR", "NEAR(", "*", "a:b", "percent%", "clams_daily", "-walrus"]:
            status, hits, _ = search("/conversations/search", q)
            self.assertEqual(status, 200, q)
            self.assertIsInstance(hits, list, q)

    def test_empty_query_gives_no_hits(self):
        self.assertEqual(search("/conversations/search", "   ")[1], [])
        self.assertEqual(backend.request("GET", "/conversations/search")[1], [])

    def test_needs_the_token(self):
        status, _, _ = backend.request("GET", "/conversations/search?q=walrus", token=None)
        self.assertEqual(status, 403)


class TrashedConversationSearchTest(unittest.TestCase):
    """The trash is out of the search; archived conversations stay in it."""

    @classmethod
    def setUpClass(cls):
        send("search-kept", "A quokka in the kept conversation")
        send("search-archived", "A quokka in the archived conversation")
        send("search-trashed", "A quokka in the trashed conversation")
        wait_until(lambda: len(search("/conversations/search", "quokka")[1]) == 3, timeout=10)

    def threads(self, q="quokka"):
        status, hits, _ = search("/conversations/search", q)
        self.assertEqual(status, 200)
        return sorted({h["thread_id"] for h in hits})

    def test_trashed_left_out_until_restored(self):
        status, _, _ = backend.request("PATCH", "/conversations/search-archived/organize", {"archived": True})
        self.assertEqual(status, 200)
        self.assertEqual(backend.request("POST", "/conversations/search-trashed/trash")[0], 200)
        self.assertEqual(self.threads(), ["search-archived", "search-kept"])
        # Every word of a query is required, so a hit only in the trash gives nothing.
        self.assertEqual(self.threads("quokka trashed"), [])

        self.assertEqual(backend.request("POST", "/conversations/search-trashed/restore")[0], 200)
        self.assertEqual(self.threads(), ["search-archived", "search-kept", "search-trashed"])

    def test_title_is_the_sidebar_title(self):
        def title():
            hits = search("/conversations/search", "quokka kept")[1]
            self.assertEqual([h["thread_id"] for h in hits], ["search-kept"])
            return hits[0]["title"]

        # Untitled: the first line of the first user message, as the sidebar shows it.
        self.assertEqual(title(), "A quokka in the kept conversation")
        status, _, _ = backend.request("POST", "/conversations/search-kept/rename", {"title": "Marsupials"})
        self.assertEqual(status, 200)
        self.assertEqual(title(), "Marsupials")

    def test_erased_conversation_left_out(self):
        send("search-erased", "A quokka that will be erased")
        wait_until(lambda: "search-erased" in self.threads(), timeout=10)
        self.assertEqual(backend.request("POST", "/conversations/search-erased/trash")[0], 200)
        self.assertEqual(backend.request("DELETE", "/conversations/search-erased")[0], 200)
        self.assertNotIn("search-erased", self.threads())


class BranchCopySearchTest(unittest.TestCase):
    """A branch's copy of the messages it was made from is no hit of its own."""

    @classmethod
    def setUpClass(cls):
        send("search-root", "The narwhal migrates north")
        wait_until(lambda: search("/conversations/search", "narwhal")[1], timeout=10)

    def branch(self, parent):
        status, body, _ = backend.request("POST", "/conversations/branch",
                                          {"parent_thread_id": parent, "branch_at_message_index": 0})
        self.assertEqual(status, 200, body)
        return body["thread_id"]

    def test_copies_are_one_hit_of_the_original(self):
        first = self.branch("search-root")
        self.branch(first)
        hits = search("/conversations/search", "narwhal migrates")[1]
        self.assertEqual([(h["thread_id"], h["message_index"]) for h in hits], [("search-root", 0)])
        self.assertNotIn("parent_thread_id", hits[0])

        # What the branch says after its start is its own.
        send(first, "A narwhal tusk in the branch")
        wait_until(lambda: len(search("/conversations/search", "narwhal tusk")[1]) == 1, timeout=10)
        hit = search("/conversations/search", "narwhal tusk")[1][0]
        self.assertEqual(hit["thread_id"], first)
        self.assertEqual(hit["parent_thread_id"], "search-root")
        self.assertEqual([h["thread_id"] for h in search("/conversations/search", "narwhal migrates")[1]],
                         ["search-root"])

    def test_a_copy_outliving_its_original_in_the_trash_is_found(self):
        send("search-root-2", "The axolotl regrows limbs")
        wait_until(lambda: search("/conversations/search", "axolotl")[1], timeout=10)
        copy = self.branch("search-root-2")
        self.assertEqual(backend.request("POST", "/conversations/search-root-2/trash")[0], 200)
        try:
            self.assertEqual([h["thread_id"] for h in search("/conversations/search", "axolotl regrows")[1]], [copy])
        finally:
            self.assertEqual(backend.request("POST", "/conversations/search-root-2/restore")[0], 200)


class MemorySearchTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        memory = backend.home / ".kavo" / "memory"
        (memory / "people").mkdir(parents=True, exist_ok=True)
        (memory / "people" / "ada.md").write_text("# Ada\nLikes Tea\r\nno match\n  Tea at four  \n", encoding="utf-8")
        (memory / "notes.md").write_text("tea party\n", encoding="utf-8")
        (memory / "skip.txt").write_text("tea in a text file\n", encoding="utf-8")
        (backend.home / ".kavo" / "MEMORY.md").write_text("# Hub\nTea first\n", encoding="utf-8")

    def test_one_line_per_match_with_its_file(self):
        status, body, _ = search("/memory/search", "TEA")
        self.assertEqual(status, 200)
        self.assertEqual(body["query"], "TEA")
        self.assertEqual(body["text"].split("\n"), [
            "**MEMORY.md**", "2: Tea first", "",
            "**memory/notes.md**", "1: tea party", "",
            "**memory/people/ada.md**", "2: Likes Tea", "4: Tea at four",
        ])

    def test_no_match_and_empty_query(self):
        self.assertEqual(search("/memory/search", "coffee")[1], {"query": "coffee", "text": ""})
        self.assertEqual(search("/memory/search", "")[1], {"query": "", "text": ""})


class ToolCallSearchTest(unittest.TestCase):
    """A tool call is stored as a JSON record and found by what its card shows."""

    @classmethod
    def setUpClass(cls):
        def tool(**record):
            return {"role": "tool", "content": json.dumps(dict({"tool_call_id": "c", "success": True}, **record))}
        messages = [
            {"role": "user", "content": "Please put a task on the board for the weekly report"},
            tool(tool_name="kanban_create_task", args_summary="Write the weekly report",
                 result_preview="Filed task_1", display_verb="Filing task", display_detail="Write the weekly report"),
            tool(tool_name="commit_results_deliverable", display_verb="Saving to Results", display_detail="Walrus notes",
                 result_preview=json.dumps({"ok": True, "project": {"title": "Walrus notes", "id": "p1"}})),
        ]
        status, body, _ = backend.request("POST", "/test/chat/seed", {"thread_id": "tool-search", "messages": messages})
        assert status == 200, body

    def hits(self, q):
        return [h for h in search("/conversations/search", q)[1] if h["thread_id"] == "tool-search"]

    def test_a_tool_call_is_found_by_its_card_text_with_a_plain_snippet(self):
        by_role = {h["role"]: h for h in self.hits("weekly")}
        self.assertEqual(set(by_role), {"user", "tool"})
        self.assertEqual((by_role["tool"]["message_index"], by_role["tool"]["snippet"]),
                         (1, "Filing task Write the weekly report Filed task_1"))
        saved, = self.hits("walrus")
        self.assertEqual((saved["message_index"], saved["snippet"]), (2, "Saving to Results Walrus notes"))

    def test_the_record_keys_and_a_json_reply_find_nothing(self):
        for q in ("tool_name", "args_summary", "success", "kanban_create_task", "p1", "ok"):
            self.assertEqual(self.hits(q), [], q)


class SearchHelpersTest(unittest.TestCase):
    def test_fts_query_quotes_every_word(self):
        self.assertEqual(fts_query('a "b" c*'), '"a"* """b"""* "c*"*')
        self.assertEqual(fts_query("  "), "")

    def test_like_pattern_escapes(self):
        self.assertEqual(like_pattern("5%_\\"), "%5\\%\\_\\\\%")

    def test_snippet_is_a_window_around_the_match(self):
        text = "x " * 200 + "needle" + " y" * 200
        piece = snippet_of(text, "needle")
        self.assertIn("needle", piece)
        self.assertTrue(piece.startswith("…") and piece.endswith("…"))
        self.assertLess(len(piece), 200)

    def test_memory_without_folder(self):
        self.assertEqual(memory_lines(backend.home / "missing", "x"), [])

    def test_full_text_search_found_where_sqlite_lists_no_modules(self):
        app = mock.Mock()
        app.db.query_one.side_effect = sqlite3.OperationalError("no such table: pragma_module_list")
        self.assertIs(_fts5_available(app), True)


if __name__ == "__main__":
    unittest.main()
