"""POST system_event and the test-host fault switches against a real process."""

import signal
import time
import unittest

from .helpers import BackendProcess, SSEReader


class SystemEventTest(unittest.TestCase):
    def setUp(self):
        self.backend = BackendProcess().start()
        self.addCleanup(self.backend.cleanup)

    def test_posted_event_is_stored_listed_and_published(self):
        stream = SSEReader(self.backend.port, "/test/events/system_events", self.backend.token)
        self.addCleanup(stream.close)
        self.assertEqual(stream.next_event()["type"], "subscribed")

        text = "Backend recovered after crash (attempt 2)"
        status, reply, _ = self.backend.request("POST", "/system_event", {"text": text, "source": "backend"})
        self.assertEqual(status, 200)
        self.assertTrue(reply["ok"])

        status, reply, _ = self.backend.request("GET", "/system_event")
        self.assertEqual(status, 200)
        self.assertEqual([(e["text"], e["source"]) for e in reply["events"]], [(text, "backend")])
        self.assertIsInstance(reply["events"][0]["timestamp"], float)

        event = stream.next_event()
        self.assertEqual((event["type"], event["text"], event["source"]), ("system_event", text, "backend"))

    def test_source_is_optional(self):
        status, _, _ = self.backend.request("POST", "/system_event", {"text": "hello"})
        self.assertEqual(status, 200)
        _, reply, _ = self.backend.request("GET", "/system_event")
        self.assertIsNone(reply["events"][0]["source"])

    def test_invalid_bodies_are_refused_and_not_stored(self):
        for body in ({}, {"text": ""}, {"text": 5}, {"text": "x", "source": 3}, ["text"], {"text": "x" * 10_001}):
            status, _, _ = self.backend.request("POST", "/system_event", body)
            self.assertEqual(status, 400, body)
        _, reply, _ = self.backend.request("GET", "/system_event")
        self.assertEqual(reply["events"], [])

    def test_token_is_required(self):
        status, _, _ = self.backend.request("POST", "/system_event", {"text": "x"}, token=None)
        self.assertEqual(status, 403)


class ListingOutsideTestHostTest(unittest.TestCase):
    def test_listing_exists_only_on_test_hosts(self):
        backend = BackendProcess(env={"KAVO_TEST_HOST": "0"}).start()
        self.addCleanup(backend.cleanup)
        status, _, _ = backend.request("GET", "/system_event")
        self.assertEqual(status, 405)
        status, _, _ = backend.request("POST", "/system_event", {"text": "x"})
        self.assertEqual(status, 200)


class FaultSwitchesTest(unittest.TestCase):
    def test_exit_after_seconds(self):
        backend = BackendProcess(env={"KAVO_TEST_EXIT_AFTER_SECONDS": "0.3"}).start()
        self.addCleanup(backend.cleanup)
        self.assertEqual(backend.wait_exit(timeout=5), 1)

    def test_ignore_sigterm(self):
        backend = BackendProcess(env={"KAVO_TEST_IGNORE_SIGTERM": "1"}).start()
        self.addCleanup(backend.cleanup)
        backend.proc.send_signal(signal.SIGTERM)
        time.sleep(0.5)
        self.assertIsNone(backend.proc.poll())
        backend.proc.kill()
        backend.proc.wait(timeout=5)

    def test_switches_do_nothing_outside_test_hosts(self):
        backend = BackendProcess(env={"KAVO_TEST_HOST": "0", "KAVO_TEST_EXIT_AFTER_SECONDS": "0",
                                      "KAVO_TEST_IGNORE_SIGTERM": "1"}).start()
        self.addCleanup(backend.cleanup)
        time.sleep(0.3)
        self.assertIsNone(backend.proc.poll())
        self.assertEqual(backend.stop(), 0)


if __name__ == "__main__":
    unittest.main()
