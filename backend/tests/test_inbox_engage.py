"""Discussing inbox items: the three engage routes against a real process."""

import unittest

from .helpers import BackendProcess, wait_until


class InboxEngageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.backend = BackendProcess().start()

    @classmethod
    def tearDownClass(cls):
        cls.backend.stop()
        cls.backend.cleanup()

    def post(self, path, body=None):
        status, reply, _ = self.backend.request("POST", path, body=body if body is not None else {})
        return status, reply

    def capture(self, text):
        status, reply = self.post("/captures", {"text": text, "source": "vault", "thread_id": "",
                                                "metadata": {"allow_duplicate": True}, "tags": [], "section": ""})
        self.assertEqual(status, 200, reply)
        return reply["capture"]["id"]

    def card(self, title, state="suggested"):
        status, reply = self.post("/test/action_cards", {"title": title, "body": "Group the travel notes.",
                                                         "action_type": "organize", "state": state})
        self.assertEqual(status, 200, reply)
        return reply["card"]["id"]

    def observation(self, content, **observation):
        status, reply = self.post("/test/proactive/entries", {"content": content, "kind": "observation",
                                                              "observation": observation})
        self.assertEqual(status, 200, reply)
        return reply["entry"]["id"]

    def assert_opened(self, status, reply, title):
        self.assertEqual(status, 200, reply)
        self.assertEqual(reply["title"], title)
        _, listing, _ = self.backend.request("GET", "/conversations")
        listed = [c for c in listing if c["thread_id"] == reply["thread_id"]]
        self.assertEqual(len(listed), 1)
        self.assertEqual(listed[0]["created_at"], reply["created_at"])
        # The conversation is seeded with the item: its first user message carries the text.
        self.assertTrue(wait_until(lambda: self.messages(reply["thread_id"])))
        return self.messages(reply["thread_id"])

    def messages(self, thread_id):
        _, history, _ = self.backend.request("GET", "/chat/messages?thread_id=" + thread_id)
        return [m for m in history if m["role"] == "user"] if isinstance(history, list) else []

    def test_capture_opens_a_conversation_seeded_with_the_note(self):
        capture_id = self.capture("Ask Dana about the Lisbon offsite budget")
        status, reply = self.post("/captures/%s/engage" % capture_id)
        messages = self.assert_opened(status, reply, "Ask Dana about the Lisbon offsite budget")
        self.assertIn("Lisbon offsite budget", messages[0]["content"])

    def test_action_card_opens_once_then_is_already_handled(self):
        card_id = self.card("Plan the trip")
        status, reply = self.post("/action_cards/%s/engage" % card_id)
        self.assert_opened(status, reply, "Plan the trip")
        self.assertEqual(self.post("/action_cards/%s/engage" % card_id), (409, {"ok": False, "error": "already_handled"}))

    def test_observation_opens_once_then_is_already_handled(self):
        entry_id = self.observation("Your backups have not run for a week", proposed_work="Check the backup job")
        status, reply = self.post("/proactive/engage", {"item_id": entry_id})
        self.assert_opened(status, reply, "Your backups have not run for a week")
        self.assertEqual(self.post("/proactive/engage", {"item_id": entry_id})[0], 409)

    def test_failure_rows(self):
        offer = self.observation("A report is ready to download", action={"type": "vault_save_deliverable"})
        blank = self.observation("", proposed_work="")
        rows = [
            ("/captures/nope/engage", None, 404, "not_found"),
            ("/captures/_invalid_id_/engage", None, 400, "invalid_id"),
            ("/action_cards/nope/engage", None, 404, "not_found"),
            ("/proactive/engage", {"item_id": "nope"}, 404, "not_found"),
            ("/proactive/engage", {"item_id": offer}, 400, "deliverable_use_approve"),
            ("/proactive/engage", {"item_id": blank}, 500, "agent_start_failed"),
        ]
        for path, body, status, error in rows:
            with self.subTest(path=path, error=error):
                got, reply = self.post(path, body)
                self.assertEqual(got, status, reply)
                self.assertEqual(reply["error"], error)
        _, reply = self.post("/proactive/engage", {"item_id": offer})
        self.assertEqual(reply["message"], "Use Save or Study for this download offer.")
        dismissed = self.card("Old idea", state="dismissed")
        self.assertEqual(self.post("/action_cards/%s/engage" % dismissed)[0], 409)

    def test_scripted_refusals_answer_the_next_requests(self):
        capture_id = self.capture("Busy note")
        self.assertEqual(self.post("/test/engage/refuse", {"status": 409, "error": "busy", "count": 2})[0], 200)
        self.assertEqual(self.post("/captures/%s/engage" % capture_id), (409, {"ok": False, "error": "busy"}))
        self.assertEqual(self.post("/captures/%s/engage" % capture_id)[0], 409)
        status, reply = self.post("/captures/%s/engage" % capture_id)
        self.assertEqual(status, 200, reply)

    def test_engage_needs_the_token(self):
        status, _, _ = self.backend.request("POST", "/proactive/engage", body={"item_id": "x"}, token="wrong")
        self.assertEqual(status, 403)


if __name__ == "__main__":
    unittest.main()
