"""The plug-ins' live event stream."""

import unittest

from .helpers import BackendProcess, SSEReader, wait_until


class PluginStreamTest(unittest.TestCase):
    def test_stream_follows_published_events(self):
        backend = BackendProcess().start()
        self.addCleanup(backend.cleanup)
        reader = SSEReader(backend.port, "/plugin_stream/stream?thread_id=__all__", backend.token)
        self.addCleanup(reader.close)
        self.assertIn("200", reader.status_line)
        self.assertEqual(reader.next_event(), {"type": "plugin_stream_connected", "thread_id": "__all__"})
        self.assertTrue(wait_until(
            lambda: backend.request("GET", "/test/subscribers/plugin_stream")[1]["count"] >= 1))
        backend.request("POST", "/test/publish/plugin_stream", body={"type": "plugin_event", "plugin": "weather"})
        self.assertEqual(reader.next_event(), {"type": "plugin_event", "plugin": "weather"})

    def test_controls_are_acknowledged_and_jobs_simulated(self):
        backend = BackendProcess().start()
        self.addCleanup(backend.cleanup)
        reader = SSEReader(backend.port, "/plugin_stream/stream?thread_id=__all__", backend.token)
        self.addCleanup(reader.close)
        reader.next_event()
        self.assertTrue(wait_until(
            lambda: backend.request("GET", "/test/subscribers/plugin_stream")[1]["count"] >= 1))
        status = backend.request("POST", "/plugin_stream/control", body={
            "thread_id": "", "plugin_id": "weather", "stream_id": "s1", "control_id": "speed", "action_id": "",
            "value": 3, "event_id": "E-1", "timestamp_ms": 1})[0]
        self.assertEqual(status, 200)
        ack = reader.next_event()
        self.assertEqual((ack["event"], ack["stream_id"], ack["plugin_id"]), ("control_ack", "s1", "weather"))
        self.assertEqual(ack["data"], {"status": "applied", "control_id": "speed", "value": 3, "event_id": "E-1"})
        self.assertEqual(backend.request("POST", "/plugin_stream/control", body={"stream_id": "s1"})[0], 400)

        backend.request("POST", "/test/plugin_stream/job", body={"stream_id": "j1", "steps": 2, "interval_ms": 10})
        kinds = [reader.next_event()["event"] for _ in range(4)]
        self.assertEqual(kinds, ["open", "metrics", "metrics", "close"])

    def test_thread_is_required(self):
        backend = BackendProcess().start()
        self.addCleanup(backend.cleanup)
        self.assertEqual(backend.request("GET", "/plugin_stream/stream")[0], 400)


if __name__ == "__main__":
    unittest.main()
