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

    def test_thread_is_required(self):
        backend = BackendProcess().start()
        self.addCleanup(backend.cleanup)
        self.assertEqual(backend.request("GET", "/plugin_stream/stream")[0], 400)


if __name__ == "__main__":
    unittest.main()
