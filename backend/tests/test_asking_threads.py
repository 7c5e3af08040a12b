"""Workspace asking threads join the conversation list only once the user asked something there."""

import unittest

from .helpers import BackendProcess, wait_until

backend = None


def setUpModule():
    global backend
    backend = BackendProcess().start()


def tearDownModule():
    backend.cleanup()


def call(method, path, body=None):
    status, data, _ = backend.request(method, path, body)
    assert status == 200, (method, path, status, data)
    return data


def listed():
    return {c["thread_id"]: c["title"] for c in call("GET", "/conversations")}


class AskingThreadListTest(unittest.TestCase):
    def test_shown_workspaces_add_no_conversations(self):
        # Opened before any conversation exists: the window still gets its first conversation.
        vault = call("POST", "/vault/conversation", {})["thread_id"]
        library = call("POST", "/knowledge/conversation", {})["thread_id"]
        shown = listed()
        self.assertIn("New Conversation", shown.values())
        for thread in (vault, library):
            self.assertNotIn(thread, shown)
        # Asked for again, each is still the same thread, still unlisted.
        self.assertEqual(call("POST", "/vault/conversation", {})["thread_id"], vault)
        self.assertEqual(listed(), shown)

    def test_a_question_lists_the_thread_under_its_subject_as_it_is_now(self):
        note = call("POST", "/captures", {"text": "Untitled", "title": "Untitled", "source": "vault"})
        note_id = note.get("id") or note.get("capture", {}).get("id")
        self.assertTrue(note_id, note)
        thread = call("POST", "/vault/conversation", {"note_id": note_id})["thread_id"]
        self.assertNotIn(thread, listed())
        call("PATCH", "/captures/" + note_id, {"title": "Garden notes"})

        call("POST", "/send", {"thread_id": thread, "text": "What is in this note?"})
        self.assertTrue(wait_until(lambda: thread in listed(), timeout=10))
        self.assertEqual(listed()[thread], "Ask · Garden notes")


if __name__ == "__main__":
    unittest.main()
