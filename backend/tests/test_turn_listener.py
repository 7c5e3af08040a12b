"""What a conversation's listener relies on: the running flag, one final reply text, the voice preference."""

import unittest

from .helpers import SSEReader, BackendProcess, wait_until

backend = None


def setUpModule():
    global backend
    backend = BackendProcess(env={"KAVO_TEST_CHAT_CHUNK_DELAY": "0.05"}).start()


def tearDownModule():
    backend.cleanup()


class TurnListenerTest(unittest.TestCase):
    def running(self, thread_id):
        status, state, _ = backend.request("GET", "/chat/thread_state?thread_id=" + thread_id)
        self.assertEqual(status, 200)
        return state["running"]

    def test_running_flag_spans_the_turn_and_final_text_is_the_streamed_text(self):
        reader = SSEReader(backend.port, "/chat/stream?thread_id=t-listen", backend.token)
        self.addCleanup(reader.close)
        wait_until(lambda: backend.request("GET", "/test/subscribers/chat:t-listen")[1]["count"] >= 1)
        self.assertFalse(self.running("t-listen"))
        status, _, _ = backend.request("POST", "/send", body={"text": "hi", "thread_id": "t-listen"})
        self.assertEqual(status, 200)
        self.assertTrue(self.running("t-listen"))
        chunks, updates = [], []
        while True:
            event = reader.next_event()
            if event["type"] == "chunk":
                chunks.append(event["text"])
            elif event["type"] == "message_update":
                updates.append(event["text"])
            elif event["type"] == "send_button" and event.get("state") == "send":
                break
        self.assertEqual(len(updates), 1)
        self.assertEqual(updates[0], "".join(chunks))
        self.assertTrue(updates[0])
        wait_until(lambda: not self.running("t-listen"))

    def test_voice_preference_round_trip(self):
        status, _, _ = backend.request("POST", "/preferences", body={"voice_duplex_enabled": True})
        self.assertEqual(status, 200)
        status, prefs, _ = backend.request("GET", "/preferences")
        self.assertEqual((status, prefs.get("voice_duplex_enabled")), (200, True))
        backend.request("POST", "/preferences", body={"voice_duplex_enabled": False})
        self.assertFalse(backend.request("GET", "/preferences")[1]["voice_duplex_enabled"])


if __name__ == "__main__":
    unittest.main()
