"""Activity events, the proactive inbox and its approvals against a real process."""

import time
import unittest

from .helpers import BackendProcess, SSEReader, wait_until


def observation(tier, action=None, work="Summarise the week", body=""):
    obs = {"proposed_work": work, "suggested_tier": tier, "body": body}
    if action is not None:
        obs["action"] = {"type": action}
    return {"content": "An idea", "kind": "observation", "observation": obs}


class ActivityTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.backend = BackendProcess().start()

    @classmethod
    def tearDownClass(cls):
        cls.backend.stop()
        cls.backend.cleanup()

    def call(self, method, path, body=None):
        status, reply, _ = self.backend.request(method, path, body)
        return status, reply

    def test_published_events_are_stamped_stored_and_streamed(self):
        reader = SSEReader(self.backend.port, "/activity/stream", self.backend.token)
        try:
            self.assertIn("200", reader.status_line)
            self.assertTrue(wait_until(lambda: self.call("GET", "/test/subscribers/activity")[1]["count"] >= 1))
            self.call("POST", "/test/publish/activity", {"source": "cron", "state": "started", "job_id": "j-stamp",
                                                         "summary": "Nightly"})
            event = reader.next_event()
            self.assertEqual(event["job_id"], "j-stamp")
            self.assertIsInstance(event["seq"], int)
            self.assertIsInstance(event["ts_ms"], int)
            self.call("POST", "/test/publish/activity", {"source": "cron", "state": "completed", "job_id": "j-stamp",
                                                         "seq": 9999, "ts_ms": 5})
            self.assertEqual(reader.next_event()["seq"], 9999)
        finally:
            reader.close()
        status, snapshot = self.call("GET", "/activity/status")
        self.assertEqual(status, 200)
        jobs = [e.get("job_id") for e in snapshot["recent"]]
        self.assertEqual(jobs.count("j-stamp"), 2)
        self.assertNotIn("j-stamp", [e.get("job_id") for e in snapshot["active"]])
        self.assertTrue(snapshot["backend_id"].startswith("kb_"))

    def test_running_job_is_active_until_it_ends(self):
        self.call("POST", "/test/publish/activity", {"source": "cron", "state": "progress", "job_id": "j-live"})
        active = self.call("GET", "/activity/status")[1]["active"]
        self.assertIn("j-live", [e.get("job_id") for e in active])
        self.call("POST", "/test/publish/activity", {"source": "cron", "state": "Completed", "job_id": "j-live"})
        active = self.call("GET", "/activity/status")[1]["active"]
        self.assertNotIn("j-live", [e.get("job_id") for e in active])

    def test_chat_turn_becomes_agent_activity(self):
        status, _ = self.call("POST", "/send", {"text": "hello there", "thread_id": "t-activity"})
        self.assertEqual(status, 200)

        def finished():
            recent = self.call("GET", "/activity/status")[1]["recent"]
            return [e for e in recent if e.get("source") == "agent" and e.get("thread_id") == "t-activity"]
        self.assertTrue(wait_until(lambda: any(e["state"] == "completed" for e in finished()), timeout=10))
        events = finished()
        self.assertEqual(events[0]["state"], "started")
        self.assertEqual(len({e["run_id"] for e in events}), 1)

    def test_saved_result_is_agent_activity_once(self):
        body = {"thread_id": "t-saved", "title": "Weekly report", "content_type": "markdown",
                "source": "markdown_fence", "inline_markdown": "# Weekly report"}
        for _ in range(2):  # the same content again is deduped, not saved again
            self.assertEqual(self.call("POST", "/results/commit", body)[0], 200)
        recent = self.call("GET", "/activity/status")[1]["recent"]
        saved = [e for e in recent if e.get("thread_id") == "t-saved"]
        self.assertEqual([(e["source"], e["state"], e["summary"]) for e in saved],
                         [("agent", "completed", "Saved to Results: Weekly report, revision 1")])

    def test_proactive_inbox_cycle(self):
        first = self.call("POST", "/test/proactive/entries", {"content": "Remember the dentist"})[1]["entry"]
        second = self.call("POST", "/test/proactive/entries", {"content": "Water the plants", "kind": "open_loop"})[1]["entry"]
        status, pending = self.call("GET", "/proactive/pending")
        self.assertEqual(status, 200)
        ids = [e["id"] for e in pending["entries"]]
        self.assertIn(first["id"], ids)
        self.assertTrue(pending["backend_id"])
        self.assertEqual(self.call("POST", "/proactive/mark_notified", {"ids": [first["id"]]})[0], 200)
        ids = [e["id"] for e in self.call("GET", "/proactive/pending")[1]["entries"]]
        self.assertNotIn(first["id"], ids)
        self.assertIn(second["id"], ids)
        everything = [e["id"] for e in self.call("GET", "/proactive/pending?include_notified=true")[1]["entries"]]
        self.assertIn(first["id"], everything)
        self.assertEqual(self.call("POST", "/proactive/mark_processed", {"ids": [first["id"]]})[0], 200)
        everything = [e["id"] for e in self.call("GET", "/proactive/pending?include_notified=true")[1]["entries"]]
        self.assertNotIn(first["id"], everything)
        self.assertEqual(self.call("POST", "/proactive/mark_notified", {"ids": "nope"})[0], 400)

    def test_dismiss(self):
        entry = self.call("POST", "/test/proactive/entries", observation("in_thread"))[1]["entry"]
        self.assertEqual(self.call("POST", "/proactive/dismiss", {"item_id": entry["id"]})[0], 200)
        self.assertEqual(self.call("POST", "/proactive/dismiss", {"item_id": entry["id"]})[0], 409)
        self.assertEqual(self.call("POST", "/proactive/dismiss", {"item_id": "pe_missing"})[0], 404)
        self.assertEqual(self.call("POST", "/proactive/dismiss", {"item_id": "_invalid_id_"})[0], 400)

    def test_approve_outcomes(self):
        cases = [
            (observation("direct_action", "extract_captions"), 400, "captions_extract_unavailable"),
            (observation("direct_action", "post_tweet"), 502, "deliverable_action_failed"),
            (observation("direct_action", "mystery"), 400, "invalid_deliverable_action"),
            (observation("telepathy"), 400, "invalid_tier"),
            (observation("kanban"), 503, "kanban_disabled"),
            ({"content": "Just a note"}, 400, "invalid_observation_source"),
        ]
        for entry, status, error in cases:
            with self.subTest(error=error):
                item = self.call("POST", "/test/proactive/entries", entry)[1]["entry"]
                got_status, reply = self.call("POST", "/proactive/approve", {"item_id": item["id"]})
                self.assertEqual(got_status, status)
                self.assertEqual(reply["error"], error)
                if error != "kanban_disabled":
                    self.assertTrue(reply["message"])
        self.assertEqual(self.call("POST", "/proactive/approve", {"item_id": "pe_gone"})[0], 404)
        self.assertEqual(self.call("POST", "/proactive/approve", {"item_id": "_invalid_id_"})[0], 400)

    def test_approve_vault_save_stores_a_capture(self):
        item = self.call("POST", "/test/proactive/entries",
                         observation("direct_action", "vault_save", body="Buy oat milk"))[1]["entry"]
        status, reply = self.call("POST", "/proactive/approve", {"item_id": item["id"]})
        self.assertEqual(status, 200)
        self.assertEqual((reply["ok"], reply["tier"]), (True, "direct_action"))
        captures = self.call("GET", "/captures")[1]["captures"]
        self.assertIn("Buy oat milk", [c["body"] for c in captures])
        status, reply = self.call("POST", "/proactive/approve", {"item_id": item["id"]})
        self.assertEqual((status, reply["error"]), (409, "already_handled"))

    def test_approve_in_thread_starts_a_turn(self):
        item = self.call("POST", "/test/proactive/entries", observation("in_thread", work="Plan the trip"))[1]["entry"]
        status, reply = self.call("POST", "/proactive/approve", {"item_id": item["id"], "thread_id": "t-approved"})
        self.assertEqual(status, 200)
        self.assertEqual((reply["ok"], reply["thread_id"]), (True, "t-approved"))

        def messages():
            return self.call("GET", "/chat/messages?thread_id=t-approved")[1]
        self.assertTrue(wait_until(lambda: "Plan the trip" in str(messages()), timeout=10))

    def test_inbox_capture_queries(self):
        self.call("POST", "/captures", {"text": "Inbox idea", "source": "quick_panel", "title": "Idea",
                                        "metadata": {"allow_duplicate": True}})
        self.call("POST", "/captures", {"text": "Filed idea", "source": "vault",
                                        "metadata": {"triage_state": "filed", "allow_duplicate": True}})
        status, reply = self.call("GET", "/captures?status=inbox&triage_state=inbox&unfiled=true&limit=20")
        self.assertEqual(status, 200)
        rows = reply["captures"]
        self.assertIn("Idea", [r["title"] for r in rows])
        self.assertNotIn("Filed idea", [r["body"] for r in rows])
        row = [r for r in rows if r["title"] == "Idea"][0]
        for key in ("id", "body", "kind", "source", "created_at", "updated_at", "status", "project_id", "tags",
                    "section", "metadata", "deleted_at"):
            self.assertIn(key, row)
        self.assertRegex(row["created_at"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$")
        self.assertEqual(row["metadata"]["processing_state"], "raw")
        self.assertEqual(self.call("GET", "/captures?limit=0")[0], 400)

    def test_cards_and_projects(self):
        self.call("POST", "/test/action_cards", {"title": "Draft the summary", "state": "suggested"})
        self.call("POST", "/test/action_cards", {"title": "Old one", "state": "done"})
        cards = self.call("GET", "/action_cards?state=suggested&limit=20")[1]["cards"]
        self.assertEqual([c["title"] for c in cards if c["title"] in ("Draft the summary", "Old one")],
                         ["Draft the summary"])
        status, created = self.call("POST", "/capture_projects", {"name": "  Garden  "})
        self.assertEqual(status, 200)
        projects = self.call("GET", "/capture_projects")[1]["projects"]
        self.assertIn("Garden", [p["name"] for p in projects])
        self.assertEqual(created["project"]["metadata"]["vault_folder_paths"], [])
        self.assertEqual(self.call("PATCH", "/action_cards/_invalid_id_", {"state": "done"})[0], 400)


if __name__ == "__main__":
    unittest.main()
