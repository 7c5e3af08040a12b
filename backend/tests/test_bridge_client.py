"""The stand-in as the bridge's client: dashboard tiles, the chat tools and the Messaging checks,
against a fake bridge on loopback that checks the token like the app's."""

import http.server
import json
import threading
import unittest
import urllib.parse

from .helpers import BackendProcess, wait_until

TOKEN = "b" * 64
BACKEND_TOKEN = "c" * 64


class _FakeBridge:
    """Answers like the app's bridge; records the requests it saw."""

    def __init__(self):
        outer = self
        self.seen = []
        self.events = [{"title": "Standup", "calendar": "Work", "event_identifier": "E1",
                        "start": "2026-07-20T09:00:00Z", "end": "2026-07-20T09:15:00Z", "is_all_day": False}]
        self.access_ok = True
        self.messages = [{"rowid": 1, "text": "Kavo hello", "chat_identifier": "+15551234567"},
                         {"rowid": 2, "text": "groceries", "chat_identifier": "+15551234567"}]

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                parts = urllib.parse.urlsplit(self.path)
                outer.seen.append((parts.path, urllib.parse.parse_qs(parts.query), self.headers.get("X-Auth-Token")))
                if self.headers.get("X-Auth-Token") != TOKEN:
                    return self.reply(401, {"success": False, "message": "Unauthorized"})
                if parts.path == "/calendar/events":
                    return self.reply(200, {"success": True, "formatted": "Upcoming calendar events:\n\n- **2026-07-20 09:00** Standup",
                                            "events": outer.events, "calendar_count": 1, "calendars": ["Work"]})
                if parts.path == "/reminders/list":
                    return self.reply(403, {"success": False, "message": "Reminders access denied."})
                if parts.path == "/messages/self_candidates":
                    if not outer.access_ok:
                        return self.reply(200, {"ok": False, "status": "missing", "message": "Messages database not found at /x."})
                    return self.reply(200, {"ok": True, "status": "ok", "aliases": ["+1 555 123 4567"],
                                            "candidates": [{"handle": "+15551234567", "message_count": 2}]})
                if parts.path == "/messages/poll":
                    return self.reply(200, {"ok": True, "status": "ok", "messages": outer.messages})
                return self.reply(404, {"success": False, "message": "Not found"})

            def reply(self, status, body):
                data = json.dumps(body).encode()
                self.send_response(status)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def url(self):
        return "http://127.0.0.1:%d" % self.server.server_address[1]

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class BridgeClientTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.bridge = _FakeBridge()
        cls.backend = BackendProcess(token=BACKEND_TOKEN, env={"KAVO_CALENDAR_URL": cls.bridge.url(),
                                                              "KAVO_CALENDAR_TOKEN": TOKEN}).start()

    @classmethod
    def tearDownClass(cls):
        cls.backend.stop()
        cls.bridge.close()

    def test_calendar_tile_maps_bridge_events(self):
        status, payload, _ = self.backend.request("GET", "/dashboard/tiles/dash_calendar")
        self.assertEqual(status, 200)
        self.assertEqual(payload["state"], "ok")
        self.assertEqual(payload["events"][0]["id"], "E1")
        self.assertEqual(payload["events"][0]["title"], "Standup")
        self.assertEqual(payload["events"][0]["calendar"], "Work")
        self.assertTrue(payload["events"][0]["is_next"])
        path, _, token = self.bridge.seen[-1]
        self.assertEqual((path, token), ("/calendar/events", TOKEN))

    def test_reminders_refusal_becomes_needs_permission(self):
        status, payload, _ = self.backend.request("GET", "/dashboard/tiles/dash_reminders")
        self.assertEqual(status, 200)
        self.assertEqual(payload["state"], "needs_permission")
        self.assertEqual(self.bridge.seen[-1][0], "/reminders/list")

    def test_imessage_check_counts_prefix_matches_and_offers_candidates(self):
        status, reply, _ = self.backend.request("POST", "/preferences/messaging/imessage/test",
                                                {"self_handles": [], "prefix": "Kavo "})
        self.assertEqual(status, 200)
        self.assertEqual(reply, {"ok": True, "matched_last_7_days": 1, "candidates": ["+15551234567"]})
        path, query, _ = self.bridge.seen[-1]
        self.assertEqual(path, "/messages/poll")
        self.assertEqual(query["self_handles"], ["+15551234567"])

    def test_imessage_check_reports_the_bridge_message(self):
        self.bridge.access_ok = False
        self.addCleanup(setattr, self.bridge, "access_ok", True)
        status, reply, _ = self.backend.request("POST", "/preferences/messaging/imessage/test", {"self_handles": ["x"]})
        self.assertEqual(reply, {"ok": False, "error": "Messages database not found at /x."})

    def test_discord_check_says_there_is_no_network(self):
        self.assertEqual(self.backend.request("POST", "/preferences/messaging/discord/test", {"token": ""})[1],
                         {"ok": False, "error": "Enter a bot token first."})
        reply = self.backend.request("POST", "/preferences/messaging/discord/test", {"token": "abc"})[1]
        self.assertFalse(reply["ok"])
        self.assertIn("no outside network", reply["error"])

    def test_discord_token_is_stored_once_and_reported_as_set(self):
        section = {"enabled": True, "discord": {"enabled": True, "token": "secret-bot", "channels": ["1"]}}
        self.assertEqual(self.backend.request("POST", "/preferences", {"_config_messaging": section})[0], 200)
        stored = self.backend.request("GET", "/preferences")[1]["_config_messaging"]["discord"]
        self.assertNotIn("token", stored)
        self.assertTrue(stored["token_set"])
        self.backend.request("POST", "/preferences", {"_config_messaging": {"discord": {"enabled": False}}})
        self.assertTrue(self.backend.request("GET", "/preferences")[1]["_config_messaging"]["discord"]["token_set"])

    def test_chat_tools_read_through_the_bridge(self):
        thread = "bridge-tools"
        self.assertEqual(self.backend.request("POST", "/send", body={"text": "/calendar 24", "thread_id": thread})[0], 200)

        def reply_text():
            rows = self.backend.request("GET", "/chat/messages?thread_id=" + thread)[1]
            answers = [r for r in rows if r["role"] == "assistant"]
            return answers[-1]["content"] if answers else None

        self.assertTrue(wait_until(lambda: reply_text() is not None))
        self.assertIn("Standup", reply_text())
        self.assertEqual(self.bridge.seen[-1][1]["hours"], ["24"])


class BridgeBaseTest(unittest.TestCase):
    def test_only_loopback_http_urls_get_the_token(self):
        from kavo_server.routes.bridge_client import bridge_base
        self.assertEqual(bridge_base("http://127.0.0.1:8324"), "http://127.0.0.1:8324")
        self.assertEqual(bridge_base("http://localhost:8324/"), "http://127.0.0.1:8324")
        for url in ("https://127.0.0.1:8324", "http://example.org:8324", "http://127.0.0.1", "", "file:///x"):
            self.assertIsNone(bridge_base(url), url)


if __name__ == "__main__":
    unittest.main()
