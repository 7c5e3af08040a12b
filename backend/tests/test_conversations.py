"""The conversation store: records, filing, folders, branches, trash, export and the sidebar stream."""

import re
import unittest

from .helpers import SSEReader, BackendProcess, wait_until

backend = None
ISO_WITH_ZONE = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?(Z|[+-]\d\d:\d\d)$")


def setUpModule():
    global backend
    backend = BackendProcess().start()


def tearDownModule():
    backend.cleanup()


def call(method, path, body=None):
    status, data, _ = backend.request(method, path, body)
    return status, data


def new_conversation():
    status, data = call("POST", "/conversations/new")
    assert status == 200, (status, data)
    return data


class ConversationStoreTest(unittest.TestCase):
    def test_new_conversation_record(self):
        record = new_conversation()
        self.assertEqual(set(record), {"thread_id", "title", "created_at"})
        self.assertEqual(record["title"], "New Conversation")
        self.assertRegex(record["created_at"], ISO_WITH_ZONE)
        self.assertNotEqual(record["thread_id"], "_invalid_id_")
        self.assertNotEqual(new_conversation()["thread_id"], record["thread_id"])

    def test_ensure_keeps_the_given_id_and_an_existing_title(self):
        status, record = call("POST", "/conversations/ensure", {"thread_id": "dash-thread-1", "title": "Dashboard"})
        self.assertEqual((status, record["thread_id"], record["title"]), (200, "dash-thread-1", "Dashboard"))
        call("POST", "/conversations/dash-thread-1/rename", {"title": "Mine"})
        status, record = call("POST", "/conversations/ensure", {"thread_id": "dash-thread-1", "title": "Dashboard"})
        self.assertEqual((status, record["title"]), (200, "Mine"))
        self.assertEqual(call("POST", "/conversations/ensure", {"thread_id": "../x", "title": "Dashboard"})[0], 400)
        self.assertEqual(call("POST", "/conversations/ensure", {"title": "Dashboard"})[0], 400)

    def test_rename_organize_and_reorder(self):
        a, b = new_conversation(), new_conversation()
        self.assertEqual(call("POST", "/conversations/%s/rename" % a["thread_id"], {"title": "Plans"})[0], 200)
        status, folder = call("POST", "/conversations/folders", {"name": "Work"})
        self.assertEqual(status, 200)
        self.assertEqual(set(folder), {"id", "name", "sort_order"})

        status, organized = call("PATCH", "/conversations/%s/organize" % a["thread_id"],
                                 {"folder_id": folder["id"], "pinned": True})
        self.assertEqual(status, 200)
        self.assertEqual((organized["title"], organized["folder_id"], organized["pinned"]),
                         ("Plans", folder["id"], True))
        self.assertNotIn("archived", organized)
        # An empty folder id unfiles; an empty body changes nothing.
        status, organized = call("PATCH", "/conversations/%s/organize" % a["thread_id"], {"folder_id": ""})
        self.assertNotIn("folder_id", organized)
        self.assertEqual(call("PATCH", "/conversations/%s/organize" % a["thread_id"], {})[1]["pinned"], True)
        self.assertEqual(call("PATCH", "/conversations/%s/organize" % a["thread_id"], {"pinned": "yes"})[0], 400)
        self.assertEqual(call("PATCH", "/conversations/%s/organize" % a["thread_id"], {"folder_id": "nope"})[0], 404)

        status, _ = call("POST", "/conversations/reorder", {"thread_ids": [b["thread_id"], a["thread_id"]]})
        self.assertEqual(status, 200)
        status, organized = call("PATCH", "/conversations/%s/organize" % a["thread_id"], {})
        self.assertEqual(organized["sort_order"], 1)
        self.assertEqual(call("POST", "/conversations/reorder", {"thread_ids": "x"})[0], 400)

    def test_list_puts_pinned_conversations_first(self):
        a, b, c = (new_conversation()["thread_id"] for _ in range(3))

        def order():
            return [r["thread_id"] for r in call("GET", "/conversations")[1] if r["thread_id"] in (a, b, c)]

        self.assertEqual(order(), [c, b, a])
        call("PATCH", "/conversations/%s/organize" % a, {"pinned": True})
        self.assertEqual(order(), [a, c, b])
        listed = {r["thread_id"]: r for r in call("GET", "/conversations")[1]}
        self.assertIs(listed[a]["pinned"], True)
        # Pinned first, then the stored order; unpinning gives the place back.
        call("POST", "/conversations/reorder", {"thread_ids": [b, a, c]})
        self.assertEqual(order(), [a, b, c])
        call("PATCH", "/conversations/%s/organize" % c, {"pinned": True})
        call("PATCH", "/conversations/%s/organize" % a, {"pinned": False})
        self.assertEqual(order(), [c, b, a])

    def test_folders(self):
        status, one = call("POST", "/conversations/folders", {"name": "One"})
        status, two = call("POST", "/conversations/folders", {"name": "Two"})
        status, error = call("POST", "/conversations/folders", {"name": "One"})
        self.assertEqual((status, error), (409, {"error": "A folder with that name already exists"}))
        self.assertEqual(call("POST", "/conversations/folders", {"name": "  "})[0], 400)

        self.assertEqual(call("POST", "/conversations/folders/reorder", {"folder_ids": [two["id"], one["id"]]})[0], 200)
        ids = [f["id"] for f in call("GET", "/conversations/folders")[1]]
        self.assertLess(ids.index(two["id"]), ids.index(one["id"]))

        status, renamed = call("PATCH", "/conversations/folders/" + one["id"], {"name": "Uno"})
        self.assertEqual((status, renamed["name"]), (200, "Uno"))

        filed = new_conversation()
        call("PATCH", "/conversations/%s/organize" % filed["thread_id"], {"folder_id": one["id"]})
        self.assertEqual(call("DELETE", "/conversations/folders/" + one["id"])[0], 200)
        self.assertNotIn("folder_id", call("PATCH", "/conversations/%s/organize" % filed["thread_id"], {})[1])
        self.assertEqual(call("DELETE", "/conversations/folders/" + one["id"])[0], 404)
        self.assertEqual(call("PATCH", "/conversations/folders/_invalid_id_", {"name": "X"})[0], 404)

    def test_trash_restore_delete_and_empty(self):
        a, b = new_conversation(), new_conversation()
        for record in (a, b):
            self.assertEqual(call("POST", "/conversations/%s/trash" % record["thread_id"])[0], 200)
        trashed = [r["thread_id"] for r in call("GET", "/conversations/trashed")[1]]
        self.assertIn(a["thread_id"], trashed)
        self.assertEqual(call("POST", "/conversations/%s/restore" % a["thread_id"])[0], 200)
        self.assertNotIn(a["thread_id"], [r["thread_id"] for r in call("GET", "/conversations/trashed")[1]])

        status, emptied = call("DELETE", "/conversations/trash")
        self.assertEqual(status, 200)
        self.assertGreaterEqual(emptied["deleted"], 1)
        self.assertEqual(call("POST", "/conversations/%s/restore" % b["thread_id"])[0], 404)

        self.assertEqual(call("DELETE", "/conversations/" + a["thread_id"])[0], 200)
        self.assertEqual(call("DELETE", "/conversations/" + a["thread_id"])[0], 404)

    def test_filing_a_thread_not_known_yet_makes_it_known_in_the_folder(self):
        status, folder = call("POST", "/conversations/folders", {"name": "Quick Panel"})
        self.assertEqual(status, 200)
        status, organized = call("PATCH", "/conversations/QUICK-NEW-1/organize", {"folder_id": folder["id"]})
        self.assertEqual((status, organized["thread_id"], organized["folder_id"], organized["title"]),
                         (200, "QUICK-NEW-1", folder["id"], "New Conversation"))
        listed = {c["thread_id"]: c for c in call("GET", "/conversations")[1]}
        self.assertEqual(listed["QUICK-NEW-1"].get("folder_id"), folder["id"])
        # Only filing into a folder that exists makes it; other changes of an unknown id are refused.
        self.assertEqual(call("PATCH", "/conversations/QUICK-NEW-2/organize", {"folder_id": "nope"})[0], 404)
        self.assertEqual(call("PATCH", "/conversations/QUICK-NEW-2/organize", {"pinned": True})[0], 404)
        self.assertEqual(call("PATCH", "/conversations/_invalid_id_/organize", {"folder_id": folder["id"]})[0], 404)
        self.assertNotIn("QUICK-NEW-2", {c["thread_id"] for c in call("GET", "/conversations")[1]})

    def test_filing_an_erased_thread_does_not_make_it_anew(self):
        status, folder = call("POST", "/conversations/folders", {"name": "Erased test"})
        erased = new_conversation()["thread_id"]
        self.assertEqual(call("DELETE", "/conversations/" + erased)[0], 200)
        self.assertEqual(call("PATCH", "/conversations/%s/organize" % erased, {"folder_id": folder["id"]})[0], 404)
        self.assertNotIn(erased, {c["thread_id"] for c in call("GET", "/conversations")[1]})

    def test_unknown_and_invalid_ids_are_404_with_error_text(self):
        for method, path, body in [
            ("POST", "/conversations/_invalid_id_/trash", None),
            ("POST", "/conversations/_invalid_id_/restore", None),
            ("DELETE", "/conversations/_invalid_id_", None),
            ("POST", "/conversations/missing/rename", {"title": "x"}),
            ("GET", "/conversations/missing/branches", None),
            ("GET", "/conversations/missing/parent", None),
            ("GET", "/conversations/missing/export", None),
            ("PATCH", "/conversations/missing/organize", {}),
        ]:
            status, data = call(method, path, body)
            self.assertEqual(status, 404, path)
            self.assertIsInstance(data.get("error"), str, path)

    def test_branches_parent_and_export(self):
        root = new_conversation()["thread_id"]
        self.assertEqual(call("POST", "/conversations/branch",
                              {"parent_thread_id": root, "branch_at_message_index": 0})[0], 400)
        status, data = call("POST", "/test/chat/seed", {"thread_id": root, "messages": [
            {"role": "user", "content": "Plan the trip\nin May"}, {"role": "assistant", "content": "Sure."}]})
        self.assertEqual(status, 200)
        status, branch = call("POST", "/conversations/branch", {"parent_thread_id": root, "branch_at_message_index": 1})
        self.assertEqual(status, 200)
        self.assertEqual(branch["title"], "Plan the trip")
        self.assertEqual(branch["branch_at_message_index"], 1)
        self.assertRegex(branch["created_at"], ISO_WITH_ZONE)
        # The branch holds the parent's messages up to the chosen one.
        self.assertEqual([m["content"] for m in call("GET", "/conversations/%s/export" % branch["thread_id"])[1]
                          ["messages"]], ["Plan the trip\nin May", "Sure."])
        branches = call("GET", "/conversations/%s/branches" % root)[1]
        self.assertEqual([(b["thread_id"], b["branch_at_message_index"]) for b in branches],
                         [(branch["thread_id"], 1)])
        self.assertEqual(call("GET", "/conversations/%s/parent" % branch["thread_id"])[1],
                         {"parent_thread_id": root})
        self.assertEqual(call("GET", "/conversations/%s/parent" % root)[1], {"parent_thread_id": None})

        status, exported = call("GET", "/conversations/%s/export" % root)
        self.assertEqual(exported["title"], "Plan the trip")
        self.assertEqual([(m["role"], m["content"]) for m in exported["messages"]],
                         [("user", "Plan the trip\nin May"), ("assistant", "Sure.")])

    def test_branch_index_counts_the_messages_the_chat_numbers(self):
        # Tool calls, blank rows and "init" carry no message index; the branch keeps every row up
        # to the numbered message, the tool call before a reply included.
        root = new_conversation()["thread_id"]
        rows = [("user", "init"), ("user", "Read my notes"), ("tool", '{"tool_name": "read_file"}'),
                ("assistant", "They say hello."), ("assistant", "   "), ("user", "And then?"),
                ("assistant", "Nothing more.")]
        self.assertEqual(call("POST", "/test/chat/seed", {"thread_id": root, "messages": [
            {"role": role, "content": content} for role, content in rows]})[0], 200)
        for index, kept in ((0, 2), (1, 4), (2, 6), (3, 7)):
            with self.subTest(index=index):
                status, branch = call("POST", "/conversations/branch",
                                      {"parent_thread_id": root, "branch_at_message_index": index})
                self.assertEqual(status, 200)
                self.assertEqual(branch["branch_at_message_index"], index)
                exported = call("GET", "/conversations/%s/export" % branch["thread_id"])[1]
                self.assertEqual([(m["role"], m["content"]) for m in exported["messages"]],
                                 rows[:kept])
        status, data = call("POST", "/conversations/branch", {"parent_thread_id": root, "branch_at_message_index": 4})
        self.assertEqual((status, data["error"]), (400, "No message at that index"))

    def test_a_branch_of_a_branch_is_a_tab_of_the_root(self):
        root = new_conversation()["thread_id"]
        call("POST", "/test/chat/seed", {"thread_id": root, "messages": [
            {"role": "user", "content": "One"}, {"role": "assistant", "content": "Two"}]})
        first = call("POST", "/conversations/branch", {"parent_thread_id": root, "branch_at_message_index": 1})[1]
        call("POST", "/test/chat/seed", {"thread_id": first["thread_id"], "messages": [
            {"role": "user", "content": "Three"}, {"role": "assistant", "content": "Four"}]})
        status, second = call("POST", "/conversations/branch",
                              {"parent_thread_id": first["thread_id"], "branch_at_message_index": 3})
        self.assertEqual(status, 200)
        exported = call("GET", "/conversations/%s/export" % second["thread_id"])[1]
        self.assertEqual([m["content"] for m in exported["messages"]], ["One", "Two", "Three", "Four"])
        self.assertEqual([b["thread_id"] for b in call("GET", "/conversations/%s/branches" % root)[1]],
                         [first["thread_id"], second["thread_id"]])
        self.assertEqual(call("GET", "/conversations/%s/parent" % second["thread_id"])[1], {"parent_thread_id": root})

    def test_changes_publish_on_the_sidebar_stream(self):
        reader = SSEReader(backend.port, "/chat/stream?thread_id=__sidebar__", backend.token)
        self.addCleanup(reader.close)
        wait_until(lambda: backend.request("GET", "/test/subscribers/chat:__sidebar__")[1]["count"] >= 1)
        new_conversation()
        self.assertEqual(reader.next_event()["type"], "conversations_changed")
        # A thread the chat opens is a new conversation too.
        self.assertEqual(call("POST", "/set_thread", {"thread_id": "sidebar-check"})[0], 200)
        self.assertEqual(reader.next_event()["type"], "conversations_changed")


class ConversationListTest(unittest.TestCase):
    def test_list_order_archived_and_current_thread_header(self):
        a, b = new_conversation(), new_conversation()
        status, listed, headers = backend.request("GET", "/conversations")
        self.assertEqual(status, 200)
        ids = [c["thread_id"] for c in listed]
        self.assertLess(ids.index(b["thread_id"]), ids.index(a["thread_id"]))  # new ones first
        call("PATCH", "/conversations/%s/organize" % a["thread_id"], {"archived": True})
        self.assertNotIn(a["thread_id"], [c["thread_id"] for c in call("GET", "/conversations")[1]])
        archived = call("GET", "/conversations?include_archived=true")[1]
        self.assertIn(a["thread_id"], [c["thread_id"] for c in archived])
        self.assertEqual(call("POST", "/set_thread", {"thread_id": b["thread_id"]})[0], 200)
        _, _, headers = backend.request("GET", "/conversations")
        self.assertEqual(headers.getheader("X-Kavo-Current-Thread-Id"), b["thread_id"])
        call("POST", "/conversations/%s/trash" % b["thread_id"])
        self.assertNotIn(b["thread_id"], [c["thread_id"] for c in call("GET", "/conversations")[1]])

    def test_onboarding_and_voice_status(self):
        self.assertEqual(call("GET", "/voice_session/status")[1], {"voice_conversation_pane_enabled": True})
        self.assertIn("needed", call("GET", "/onboarding/status")[1])
        self.assertEqual(call("POST", "/onboarding/complete")[0], 200)
        self.assertEqual(call("GET", "/onboarding/status")[1], {"needed": False})

    def test_empty_replies_switch(self):
        new_conversation()
        self.assertEqual(call("POST", "/test/conversations/empty_replies", {"count": 2})[0], 200)
        self.assertEqual(call("GET", "/conversations")[1], [])
        self.assertEqual(call("GET", "/conversations")[1], [])
        self.assertNotEqual(call("GET", "/conversations")[1], [])


class ExportAllAndSummarizeTest(unittest.TestCase):
    def seeded(self, messages):
        thread = new_conversation()["thread_id"]
        self.assertEqual(call("POST", "/test/chat/seed", {"thread_id": thread, "messages": messages})[0], 200)
        return thread

    def test_export_all_holds_every_conversation_but_the_trash(self):
        kept = self.seeded([{"role": "user", "content": "Budget for May"}])
        trashed = self.seeded([{"role": "user", "content": "Old notes"}])
        self.assertEqual(call("POST", "/conversations/%s/trash" % trashed)[0], 200)
        status, data = call("GET", "/conversations/export/all")
        self.assertEqual(status, 200)
        self.assertRegex(data["exported_at"], ISO_WITH_ZONE)
        by_id = {c["thread_id"]: c for c in data["conversations"]}
        self.assertIn(kept, by_id)
        self.assertNotIn(trashed, by_id)
        self.assertEqual(by_id[kept]["title"], "Budget for May")
        self.assertEqual([m["content"] for m in by_id[kept]["messages"]], ["Budget for May"])
        # The single export still answers under its own route.
        self.assertEqual(call("GET", "/conversations/%s/export" % kept)[1]["thread_id"], kept)

    def test_summarize_adds_a_marked_built_in_summary_turn(self):
        thread = self.seeded([{"role": "user", "content": "Plan the garden"},
                              {"role": "assistant", "content": "Start with tomatoes."}])
        status, data = call("POST", "/conversations/%s/summarize" % thread)
        self.assertEqual((status, data), (200, {"ok": True}))

        def summary():
            rows = backend.request("GET", "/chat/messages?thread_id=" + thread)[1]
            return [r for r in rows if r["role"] == "assistant" and r["content"].startswith("Summary (built-in")]
        self.assertTrue(wait_until(lambda: summary()))
        self.assertIn("Plan the garden", summary()[0]["content"])
        self.assertIn("1 message(s) from you and 1 reply", summary()[0]["content"])

    def test_summarize_refuses_unknown_conversations(self):
        for thread in ("missing", "_invalid_id_"):
            status, data = call("POST", "/conversations/%s/summarize" % thread)
            self.assertEqual(status, 404, thread)
            self.assertIsInstance(data.get("error"), str)


class RefusalSwitchTest(unittest.TestCase):
    def tearDown(self):
        call("DELETE", "/test/refuse")

    def test_refuses_chosen_requests_until_lifted(self):
        a, b = new_conversation()["thread_id"], new_conversation()["thread_id"]
        self.assertEqual(call("POST", "/test/refuse", {"method": "POST", "path": "conversations/%s/trash" % b,
                                                      "status": 503, "error": "busy"})[0], 200)
        self.assertEqual(call("POST", "/conversations/%s/trash" % a)[0], 200)
        self.assertEqual(call("POST", "/conversations/%s/trash" % b), (503, {"error": "busy"}))
        # Refused requests change nothing; other methods on the path pass.
        self.assertNotIn(b, [c["thread_id"] for c in call("GET", "/conversations/trashed")[1]])
        self.assertEqual(call("GET", "/conversations/%s/export" % b)[0], 200)
        self.assertEqual(call("GET", "/test/refuse")[1][0]["refused"], 1)
        call("DELETE", "/test/refuse")
        self.assertEqual(call("POST", "/conversations/%s/trash" % b)[0], 200)

    def test_globs_stay_in_one_segment_and_times_limit(self):
        a = new_conversation()["thread_id"]
        call("POST", "/test/refuse", {"path": "conversations/*/restore", "times": 1})
        call("POST", "/conversations/%s/trash" % a)
        self.assertEqual(call("POST", "/conversations/%s/restore" % a)[0], 500)
        self.assertEqual(call("POST", "/conversations/%s/restore" % a)[0], 200)
        call("POST", "/test/refuse", {"path": "conversations/*"})
        self.assertEqual(call("GET", "/conversations/%s/branches" % a)[0], 200)
        self.assertEqual(call("GET", "/conversations/folders")[0], 500)
        self.assertEqual(call("POST", "/test/refuse", {"path": ""})[0], 400)
        self.assertEqual(call("POST", "/test/refuse", {"path": "x", "status": 200})[0], 400)


class SlowSwitchTest(unittest.TestCase):
    def tearDown(self):
        call("DELETE", "/test/slow")

    def test_holds_matching_requests_then_serves_them(self):
        import threading
        import time
        a = new_conversation()["thread_id"]
        self.assertEqual(call("POST", "/test/slow", {"method": "POST", "path": "conversations/*/trash",
                                                    "seconds": 0.6, "times": 1})[0], 200)
        finished = []

        def trash():
            finished.append(("trash", call("POST", "/conversations/%s/trash" % a)[0]))

        started = time.monotonic()
        worker = threading.Thread(target=trash)
        worker.start()
        time.sleep(0.1)
        # A request the rule does not match is served at once, ahead of the held one.
        self.assertEqual(call("GET", "/conversations/%s/branches" % a)[0], 200)
        self.assertEqual(finished, [])
        worker.join()
        self.assertEqual(finished, [("trash", 200)])
        self.assertGreaterEqual(time.monotonic() - started, 0.5)
        self.assertIn(a, [c["thread_id"] for c in call("GET", "/conversations/trashed")[1]])
        # "times" is used up: the next one passes at once.
        self.assertEqual(call("POST", "/conversations/%s/restore" % a)[0], 200)

    def test_rejects_bad_rules(self):
        self.assertEqual(call("POST", "/test/slow", {"path": "x", "seconds": 0})[0], 400)
        self.assertEqual(call("POST", "/test/slow", {"path": "x", "seconds": 11})[0], 400)
        self.assertEqual(call("POST", "/test/slow", {"path": "", "seconds": 1})[0], 400)
        self.assertEqual(call("POST", "/test/slow", {"path": "x", "seconds": True})[0], 400)
