"""How a reply and its tools end, as the activity record tells it."""

import unittest

from .helpers import BackendProcess, ScriptedModel, SSEReader, read_turn, wait_until

LONG_REPLY = "A slow reply that keeps going for quite a while. " * 40
MISSING_FILE = {"name": "read_file", "id": "call_read", "arguments": {"path": "/no/such/file.txt"}}


class ReplyActivityTest(unittest.TestCase):
    def setUp(self):
        self.model = ScriptedModel()
        self.addCleanup(self.model.close)
        self.backend = self.started(BackendProcess())
        prefs = {"inference_engine": "external", "use_external_backend": True, "mlx_enabled": False,
                 "backend_base_url": self.model.base_url, "_config_kanban": {"enabled": False}}
        self.assertEqual(self.backend.request("POST", "/preferences", body=prefs)[0], 200)

    def started(self, backend):
        backend.start()
        self.addCleanup(backend.cleanup)
        return backend

    def agent_events(self, thread_id):
        recent = self.backend.request("GET", "/activity/status")[1]["recent"]
        return [e for e in recent if e.get("source") == "agent" and e.get("thread_id") == thread_id]

    def run_ends(self, thread_id):
        return [(e["state"], e["summary"]) for e in self.agent_events(thread_id)
                if e["state"] in ("completed", "error", "cancelled", "stopped")]

    def test_a_reply_ends_in_the_record_as_it_ended(self):
        slow_start = {"match": "", "first_token_delay": 120, "reply": "Too late."}
        streaming = {"match": "", "reply": LONG_REPLY, "piece_delay": 0.05}
        cases = [
            # (thread, script, what happens once the model is asked, the run's end in the record)
            ("finished", [{"match": "", "reply": "All done."}], None, ("completed", "Reply finished")),
            ("stopped", [streaming], "stop", ("stopped", "Reply stopped")),
            ("stopped-waiting", [slow_start], "stop", ("stopped", "Reply stopped")),
            ("failed", [{"match": "", "status": 500}], None, None),
            ("quit", [streaming], "quit", ("stopped", "Reply interrupted: the backend stopped")),
            ("quit-waiting", [slow_start], "quit", ("stopped", "Reply interrupted: the backend stopped")),
            # Kavo quitting announces the stop first: the record says who cut the reply.
            ("app-quit", [streaming], "app quit", ("stopped", "Reply interrupted: Kavo stopped the backend")),
            ("app-quit-waiting", [slow_start], "app quit",
             ("stopped", "Reply interrupted: Kavo stopped the backend")),
        ]
        for thread, turns, action, end in cases:
            with self.subTest(thread):
                self.model.script(turns)
                before = len(self.model.requests())
                reader = SSEReader(self.backend.port, "/chat/stream?thread_id=" + thread, self.backend.token)
                self.addCleanup(reader.close)
                self.assertTrue(wait_until(lambda: self.backend.request(
                    "GET", "/test/subscribers/chat:" + thread)[1]["count"] >= 1))
                self.assertEqual(self.backend.request("POST", "/send", body={"text": "hi", "thread_id": thread})[0],
                                 200)
                self.assertTrue(wait_until(lambda: len(self.model.requests()) > before, timeout=20))
                if action == "stop":
                    self.assertEqual(self.backend.request("POST", "/trigger_stop", body={"thread_id": thread})[0],
                                     200)
                elif action in ("quit", "app quit"):
                    if action == "app quit":
                        self.assertEqual(self.backend.request("POST", "/app/shutdown-cleanup")[0], 200)
                    self.backend.stop()
                    self.backend = self.started(BackendProcess(home=str(self.backend.home),
                                                               token=self.backend.token))
                if action not in ("quit", "app quit"):
                    read_turn(reader)
                reader.close()
                self.assertTrue(wait_until(lambda: self.run_ends(thread) != [], timeout=20))
                ends = self.run_ends(thread)
                self.assertEqual(len(ends), 1, ends)
                if end is None:
                    self.assertEqual(ends[0][0], "error")
                    self.assertTrue(ends[0][1].startswith("Reply failed: "), ends)
                else:
                    self.assertEqual(ends[0], end)

    def test_a_failed_tool_call_is_a_failure_in_the_record(self):
        self.model.script([{"match": "", "tool_calls": [MISSING_FILE]},
                           {"match": "", "after_tool": True, "reply": "It is not there."}])
        reader = SSEReader(self.backend.port, "/chat/stream?thread_id=tools", self.backend.token)
        self.addCleanup(reader.close)
        self.assertTrue(wait_until(
            lambda: self.backend.request("GET", "/test/subscribers/chat:tools")[1]["count"] >= 1))
        self.assertEqual(self.backend.request("POST", "/send", body={"text": "read it", "thread_id": "tools"})[0], 200)
        events = read_turn(reader)
        result = next(e for e in events if e["type"] == "tool_result")
        self.assertFalse(result["success"])
        self.assertTrue(wait_until(lambda: ("completed", "Reply finished") in self.run_ends("tools")))
        rows = [(e["state"], e["summary"]) for e in self.agent_events("tools")]
        self.assertIn(("failed", "Tool: read_file: failed"), rows)
        # The reply's run finished; the failed call has an entry of its own, under its call's id.
        self.assertEqual(self.run_ends("tools"), [("error", "Read file failed: Could not read /no/such/file.txt"),
                                                  ("completed", "Reply finished")])
        own = next(e for e in self.agent_events("tools") if e["state"] == "error")
        self.assertEqual(own["run_id"], "tool_" + result["tool_call_id"])
        # The run is over: the failure leaves nothing running behind it.
        active = self.backend.request("GET", "/activity/status")[1]["active"]
        self.assertEqual([e for e in active if e.get("thread_id") == "tools"], [])


if __name__ == "__main__":
    unittest.main()
