"""Task plans: the GET and DELETE routes, the agent's "/plan" tool and the "task_plan_updated"
announcements on every open chat stream of the conversation."""

import re
import unittest

from .helpers import BackendProcess, SSEReader, wait_until

RFC3339 = re.compile(r"^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$")


def setUpModule():
    global backend
    backend = BackendProcess().start().allow_shell()


def tearDownModule():
    backend.cleanup()


def plan_of(thread_id):
    status, reply, _ = backend.request("GET", "/task_plan?thread_id=" + thread_id)
    assert status == 200, (status, reply)
    return reply


def run_tool(thread_id, text):
    """Sends "/plan ..." and waits for the tool's reply in the history."""
    before = len(history(thread_id))
    status, _, _ = backend.request("POST", "/send", body={"text": text, "thread_id": thread_id})
    assert status == 200
    assert wait_until(lambda: len([r for r in history(thread_id) if r["role"] == "assistant"]) > 0
                      and len(history(thread_id)) >= before + 3)
    return [r for r in history(thread_id) if r["role"] == "assistant"][-1]["content"]


def history(thread_id):
    return backend.request("GET", "/chat/messages?thread_id=" + thread_id)[1]


class TaskPlanTest(unittest.TestCase):
    def stream(self, thread_id):
        reader = SSEReader(backend.port, "/chat/stream?thread_id=" + thread_id, backend.token)
        self.addCleanup(reader.close)
        self.assertTrue(wait_until(
            lambda: backend.request("GET", "/test/subscribers/chat:" + thread_id)[1]["count"] >= 1))
        return reader

    def next_plan_event(self, reader):
        while True:
            event = reader.next_event()
            if event["type"] == "task_plan_updated":
                return event

    def test_no_plan_reads_null_and_delete_is_404(self):
        self.assertEqual(plan_of("tp-none"), {"thread_id": "tp-none", "plan": None})
        status, _, _ = backend.request("DELETE", "/task_plan?thread_id=tp-none")
        self.assertEqual(status, 404)

    def test_invalid_thread_ids_are_refused(self):
        for tid in ("_invalid_id_", "", "a%2Fb", ".."):
            for method in ("GET", "DELETE"):
                self.assertEqual(backend.request(method, "/task_plan?thread_id=" + tid)[0], 400, (method, tid))

    def test_tool_writes_plan_and_every_stream_hears_each_change(self):
        first, second = self.stream("tp-live"), self.stream("tp-live")
        other = self.stream("tp-other")
        reply = run_tool("tp-live", "/plan Ship it: write code; run tests; release")
        self.assertEqual(reply, "Recorded a task plan of 3 steps.")
        for reader in (first, second):
            self.assertEqual(self.next_plan_event(reader), {"type": "task_plan_updated", "thread_id": "tp-live"})
        plan = plan_of("tp-live")
        self.assertRegex(plan["updated_at"], RFC3339)
        self.assertEqual(plan["plan"]["title"], "Ship it")
        self.assertEqual([s["text"] for s in plan["plan"]["steps"]], ["write code", "run tests", "release"])
        self.assertEqual({s["status"] for s in plan["plan"]["steps"]}, {"pending"})
        version = plan["plan"]["version"]

        self.assertEqual(run_tool("tp-live", "/plan step 2 IN_PROGRESS running the suite"), "Step 2 is in progress.")
        self.next_plan_event(first)
        step = plan_of("tp-live")["plan"]["steps"][1]
        self.assertEqual((step["status"], step["note"]), ("in_progress", "running the suite"))
        self.assertEqual(plan_of("tp-live")["plan"]["version"], version + 1)

        run_tool("tp-live", "/plan add write notes")
        run_tool("tp-live", "/plan stale The agent restarted")
        plan = plan_of("tp-live")
        self.assertEqual(len(plan["plan"]["steps"]), 4)
        self.assertEqual(plan["stale_hint"], "The agent restarted")

        # Another conversation's stream hears nothing of this one.
        status, _, _ = backend.request("POST", "/test/publish/chat:tp-other", body={"type": "marker"})
        self.assertEqual(other.next_event()["type"], "marker")

        self.assertEqual(backend.request("DELETE", "/task_plan?thread_id=tp-live")[:2], (200, {"ok": True}))
        self.next_plan_event(first)
        self.assertIsNone(plan_of("tp-live")["plan"])

    def test_tool_refuses_bad_requests_without_changing_the_plan(self):
        run_tool("tp-bad", "/plan Fix: one; two")
        before = plan_of("tp-bad")
        self.assertEqual(run_tool("tp-bad", "/plan step 9 done"), "There is no step 9.")
        self.assertIn("status is one of", run_tool("tp-bad", "/plan step 1 finished"))
        self.assertEqual(run_tool("tp-bad", "/plan no colon here"), "Write the plan as /plan <title>: <step>; <step>.")
        self.assertEqual(plan_of("tp-bad"), before)
        self.assertEqual(run_tool("tp-bad", "/plan clear"), "Cleared the task plan.")
        self.assertEqual(run_tool("tp-bad", "/plan clear"), "There is no task plan to clear.")


class TerminalStreamTest(unittest.TestCase):
    def test_approved_command_output_streams_as_text_chunks(self):
        reader = SSEReader(backend.port, "/terminal/stream", backend.token)
        self.addCleanup(reader.close)
        self.assertEqual(reader.status_line, "HTTP/1.1 200 OK")
        self.assertTrue(wait_until(lambda: backend.request("GET", "/test/subscribers/terminal")[1]["count"] >= 1))
        backend.request("POST", "/send", body={"text": "/shell printf 'one\\ntwo\\n'", "thread_id": "tp-shell"})
        pending = {}

        def listed():
            pending.update(backend.request("GET", "/app/confirm/pending")[1])
            return pending.get("type") == "shell"
        self.assertTrue(wait_until(listed))
        backend.request("POST", "/app/confirm/respond", body={"request_id": pending["request_id"], "choice": "allow_once"})
        text = ""
        while "two\n" not in text:
            event = reader.next_event()
            self.assertIsInstance(event["text"], str)
            text += event["text"]
        self.assertEqual(text, "$ printf 'one\\ntwo\\n'\none\ntwo\n")

    def test_terminal_stream_needs_token(self):
        self.assertEqual(backend.request("GET", "/terminal/stream", token="wrong")[0], 403)


if __name__ == "__main__":
    unittest.main()
