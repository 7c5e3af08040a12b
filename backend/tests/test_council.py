"""Councils: the offer from the chat tool, approve, dismiss, stop and the thread state."""

import unittest

from .helpers import SSEReader, BackendProcess, wait_until

backend = None


def setUpModule():
    global backend
    backend = BackendProcess(env={"KAVO_TEST_COUNCIL_SEAT_SECONDS": "0.3"}).start()


def tearDownModule():
    backend.cleanup()


def thread_state(thread_id):
    status, state, _ = backend.request("GET", "/chat/thread_state?thread_id=" + thread_id)
    assert status == 200
    return state


def offer(thread_id, question="Should we move to Rust?"):
    status, _, _ = backend.request("POST", "/send", body={"text": "/council " + question, "thread_id": thread_id})
    assert status == 200
    wait_until(lambda: "council_pending_offer" in thread_state(thread_id)
               and not thread_state(thread_id)["running"])
    return thread_state(thread_id)["council_pending_offer"]


class CouncilTest(unittest.TestCase):
    def post(self, path, body):
        status, reply, _ = backend.request("POST", "/council/" + path, body=body)
        return status, reply

    def test_offer_from_chat_tool_and_dismiss(self):
        reader = SSEReader(backend.port, "/chat/stream?thread_id=c-dismiss", backend.token)
        self.addCleanup(reader.close)
        wait_until(lambda: backend.request("GET", "/test/subscribers/chat:c-dismiss")[1]["count"] >= 1)
        pending = offer("c-dismiss")
        self.assertTrue(pending["offer_id"])
        self.assertTrue(pending["rationale"])
        kinds = []
        while "thread_state_reload" not in kinds:
            kinds.append(reader.next_event()["type"])
        self.assertIn("tool_start", kinds)
        status, reply = self.post("dismiss_offer", {"thread_id": "c-dismiss", "offer_id": pending["offer_id"]})
        self.assertEqual((status, reply), (200, {"ok": True}))
        self.assertNotIn("council_pending_offer", thread_state("c-dismiss"))
        # Once dismissed it cannot be approved or dismissed again.
        status, reply = self.post("approve_offer", {"thread_id": "c-dismiss", "offer_id": pending["offer_id"]})
        self.assertEqual(status, 404)
        self.assertIsInstance(reply["error"], str)
        status, _ = self.post("dismiss_offer", {"thread_id": "c-dismiss", "offer_id": pending["offer_id"]})
        self.assertEqual(status, 404)

    def test_approve_runs_seats_to_synthesis(self):
        pending = offer("c-run", "Pick a database")
        # The offer belongs to its own conversation only.
        self.assertEqual(self.post("approve_offer", {"thread_id": "c-other", "offer_id": pending["offer_id"]})[0], 404)
        status, reply = self.post("approve_offer", {"thread_id": "c-run", "offer_id": pending["offer_id"]})
        self.assertEqual(status, 200)
        self.assertTrue(reply["ok"])
        state = thread_state("c-run")
        self.assertTrue(state["council_active"])
        self.assertEqual(state["council_seat_in_progress"], "research")
        self.assertNotIn("council_pending_offer", state)
        wait_until(lambda: not thread_state("c-run")["council_active"], timeout=10)
        _, rows, _ = backend.request("GET", "/chat/messages?thread_id=c-run")
        self.assertIn("Council synthesis for “Pick a database”", rows[-1]["content"])
        status, reply = self.post("stop", {"thread_id": "c-run"})
        self.assertEqual((status, reply["error"]), (404, "no_active_council"))

    def test_stop_running_council(self):
        pending = offer("c-stop")
        self.assertEqual(self.post("approve_offer", {"thread_id": "c-stop", "offer_id": pending["offer_id"]})[0], 200)
        status, reply = self.post("stop", {"thread_id": "c-stop"})
        self.assertEqual((status, reply), (200, {"ok": True}))
        self.assertFalse(thread_state("c-stop")["council_active"])
        _, rows, _ = backend.request("GET", "/chat/messages?thread_id=c-stop")
        self.assertNotIn("Council synthesis", rows[-1]["content"])

    def test_approve_while_reply_runs_is_busy(self):
        pending = offer("c-busy")
        backend.request("POST", "/send", body={"text": "hello", "thread_id": "c-busy"})
        status, reply = self.post("approve_offer", {"thread_id": "c-busy", "offer_id": pending["offer_id"]})
        if status == 409:
            self.assertEqual(reply, {"ok": False, "error": "agent_busy"})
        else:  # the short built-in reply may already be over
            self.assertEqual(status, 200)

    def test_bad_bodies_refused(self):
        for body in ({}, {"thread_id": "c"}, {"thread_id": "a/b", "offer_id": "x"}, {"thread_id": 3, "offer_id": "x"}):
            self.assertEqual(self.post("approve_offer", body)[0], 400)
        self.assertEqual(self.post("stop", {})[0], 400)


if __name__ == "__main__":
    unittest.main()
