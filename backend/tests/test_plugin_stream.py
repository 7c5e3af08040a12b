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
        self.assertEqual(ack["data"], {"status": "applied", "control_id": "speed", "value": 3, "event_id": "E-1",
                                       "message": "speed set to 3"})
        self.assertEqual(backend.request("POST", "/plugin_stream/control", body={"stream_id": "s1"})[0], 400)

        backend.request("POST", "/test/plugin_stream/job", body={"stream_id": "j1", "steps": 2, "interval_ms": 10})
        events = [reader.next_event() for _ in range(6)]
        self.assertEqual([e["event"] for e in events], ["open", "metrics", "metrics", "controls", "log", "close"])
        opened = events[0]
        self.assertEqual(opened["metadata"]["capabilities"]["supports_metrics"], True)
        self.assertEqual({c["type"] for c in opened["metadata"]["controls"]}, {"slider", "toggle", "select", "button"})
        self.assertTrue(any("confirm" in c for c in opened["metadata"]["controls"]))
        self.assertEqual([m["key"] for m in opened["metadata"]["metric_schema"]], ["rate", "memory", "accuracy"])
        # Later events leave the plug-in out; the stream keeps the one it opened with.
        self.assertNotIn("plugin_id", events[1])
        self.assertEqual(set(events[1]["data"]["metrics"]), {"rate", "memory", "accuracy"})
        self.assertEqual(events[2]["data"]["progress_pct"], 100.0)
        self.assertIn("priority", [c["id"] for c in events[3]["data"]["controls"]])

    def test_control_actions_and_failing_jobs(self):
        backend = BackendProcess().start()
        self.addCleanup(backend.cleanup)
        reader = SSEReader(backend.port, "/plugin_stream/stream?thread_id=__all__", backend.token)
        self.addCleanup(reader.close)
        reader.next_event()
        self.assertTrue(wait_until(
            lambda: backend.request("GET", "/test/subscribers/plugin_stream")[1]["count"] >= 1))

        def send(action, event_id):
            return backend.request("POST", "/plugin_stream/control", body={
                "thread_id": "", "plugin_id": "p", "stream_id": "s", "control_id": action, "action_id": action,
                "value": True, "event_id": event_id, "timestamp_ms": 1})[0]

        self.assertEqual(send("open_report", "E-2"), 200)
        ack = reader.next_event()["data"]
        self.assertTrue(ack["open_url"].startswith("https://"))
        self.assertEqual(ack["event_id"], "E-2")
        self.assertEqual(send("copy_summary", "E-3"), 200)
        self.assertTrue(reader.next_event()["data"]["copy_text"])

        backend.request("POST", "/test/plugin_stream/job", body={"stream_id": "long", "steps": 1000, "interval_ms": 20})
        self.assertEqual(reader.next_event()["event"], "open")
        backend.request("POST", "/plugin_stream/control", body={
            "stream_id": "long", "control_id": "stop", "action_id": "stop", "value": True, "event_id": "E-4"})
        seen = []
        while not seen or seen[-1].get("event") != "close":
            seen.append(reader.next_event())
        self.assertEqual(seen[-1]["status"], "cancelled")
        self.assertIn("control_ack", [e["event"] for e in seen])

        backend.request("POST", "/test/plugin_stream/job", body={"stream_id": "bad", "steps": 0, "interval_ms": 0,
                                                                 "fail": True})
        kinds = []
        while not kinds or kinds[-1] not in ("error", "close"):
            event = reader.next_event()
            if event.get("stream_id") == "bad":
                kinds.append(event["event"])
        self.assertEqual(kinds, ["open", "error"])

    def test_thread_is_required(self):
        backend = BackendProcess().start()
        self.addCleanup(backend.cleanup)
        self.assertEqual(backend.request("GET", "/plugin_stream/stream")[0], 400)


if __name__ == "__main__":
    unittest.main()
