"""A shell call in the activity record: asking is no running command, a denial is no failure."""

import json
import unittest

from .helpers import BackendProcess, SSEReader, read_turn, wait_until


class ShellActivityTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.backend = BackendProcess().start().allow_shell()

    @classmethod
    def tearDownClass(cls):
        cls.backend.cleanup()

    def call(self, method, path, body=None):
        status, reply, _ = self.backend.request(method, path, body)
        return status, reply

    def shell_rows(self, thread_id):
        recent = self.call("GET", "/activity/status")[1]["recent"]
        return [(e["state"], e.get("summary", "")) for e in recent
                if e.get("source") == "shell" and e.get("thread_id") == thread_id]

    def run_answered(self, thread_id, choice):
        reader = SSEReader(self.backend.port, "/chat/stream?thread_id=" + thread_id, self.backend.token)
        self.addCleanup(reader.close)
        self.assertTrue(wait_until(
            lambda: self.call("GET", "/test/subscribers/chat:" + thread_id)[1]["count"] >= 1))
        self.assertEqual(self.call("POST", "/send", {"text": "/shell true", "thread_id": thread_id})[0], 200)
        self.assertTrue(wait_until(lambda: self.call("GET", "/app/confirm/pending")[1] != {}, timeout=10))
        asking = self.shell_rows(thread_id)
        request_id = self.call("GET", "/app/confirm/pending")[1]["request_id"]
        self.assertEqual(self.call("POST", "/app/confirm/respond", {"request_id": request_id, "choice": choice})[0], 200)
        events = read_turn(reader)
        return asking, events

    def tool_row(self, thread_id):
        status, rows = self.call("GET", "/chat/messages?thread_id=" + thread_id)
        self.assertEqual(status, 200)
        return json.loads(next(r for r in rows if r["role"] == "tool")["content"])

    def test_an_approved_command_runs_only_after_the_answer(self):
        asking, events = self.run_answered("sh-allow", "allow_once")
        self.assertEqual(asking, [])
        self.assertTrue(wait_until(lambda: [s for s, _ in self.shell_rows("sh-allow")] == ["started", "completed"]))
        self.assertIn(("started", "Running command: true"), self.shell_rows("sh-allow"))
        start = next(e for e in events if e["type"] == "tool_start")
        self.assertEqual(start["display_verb"], "Shell command")
        self.assertTrue(wait_until(lambda: self.tool_row("sh-allow")["success"]))
        self.assertNotIn("declined", self.tool_row("sh-allow"))

    def test_a_declined_command_is_recorded_as_declined(self):
        asking, events = self.run_answered("sh-deny", "deny")
        self.assertEqual(asking, [])
        self.assertTrue(wait_until(lambda: self.shell_rows("sh-deny") != []))
        self.assertEqual(self.shell_rows("sh-deny"), [("cancelled", "Declined: true")])
        result = next(e for e in events if e["type"] == "tool_result")
        self.assertTrue(result["declined"])
        # The history keeps the refusal apart from a failure, for the card shown when it loads.
        self.assertTrue(wait_until(lambda: self.tool_row("sh-deny").get("declined") is True))
        self.assertFalse(self.tool_row("sh-deny")["success"])
        recent = self.call("GET", "/activity/status")[1]["recent"]
        self.assertFalse([e for e in recent if e.get("thread_id") == "sh-deny" and e["state"] in ("error", "failed")])


if __name__ == "__main__":
    unittest.main()
