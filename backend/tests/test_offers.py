"""Grant offers, web unlock and the Playwright status against a real process."""

import json
import unittest

from .helpers import BackendProcess, SSEReader


class GrantOffersTest(unittest.TestCase):
    def setUp(self):
        self.backend = BackendProcess().start()
        self.addCleanup(self.backend.cleanup)

    def create(self, ability="email", level="ask"):
        status, reply, _ = self.backend.request("POST", "/test/grant-offers",
                                                body={"ability": ability, "suggested_level": level})
        self.assertEqual(status, 200)
        return reply["offer_id"]

    def resolve(self, offer_id, body):
        return self.backend.request("POST", "/grant-offers/%s/resolve" % offer_id, body=body)[:2]

    def prefs(self):
        return self.backend.request("GET", "/preferences")[1]

    def test_level_accepted_once_and_stored(self):
        offer = self.create()
        self.assertEqual(self.resolve(offer, {"decision": "notify", "level": "notify"})[0], 200)
        self.assertEqual(self.prefs()["_config_abilities"], {"email": "notify"})
        self.assertEqual(self.resolve(offer, {"decision": "decline"}), (409, {"error": "offer_not_pending"}))

    def test_settings_form_and_decline(self):
        accepted, declined = self.create("anticipatory_work"), self.create()
        self.assertEqual(self.resolve(accepted, {"decision": "accept", "level": "allowed"})[0], 200)
        self.assertEqual(self.resolve(declined, {"decision": "decline"})[0], 200)
        self.assertEqual(self.prefs()["_config_abilities"], {"anticipatory_work": "allowed"})

    def test_refusals(self):
        offer = self.create("email_send")
        cases = [
            ({"decision": "notify", "level": "notify"}, 400, "invalid_level"),  # not offered for sending
            ({"decision": "allowed", "level": "ask"}, 400, "invalid_level"),
            ({"decision": "accept"}, 400, "invalid_level"),
            ({"decision": "maybe"}, 400, "invalid_decision"),
            ({"level": "ask"}, 400, "invalid_decision"),
        ]
        for body, status, error in cases:
            with self.subTest(body=body):
                self.assertEqual(self.resolve(offer, body), (status, {"error": error}))
        self.assertEqual(self.resolve("go_missing", {"decision": "decline"}), (404, {"error": "offer_not_found"}))
        self.assertNotIn("_config_abilities", self.prefs())


class WebUnlockTest(unittest.TestCase):
    def start_backend(self, playwright="ready"):
        self.backend = BackendProcess(env={"KAVO_TEST_PLAYWRIGHT": playwright}).start()
        self.addCleanup(self.backend.cleanup)

    def post(self, path, body):
        return self.backend.request("POST", path, body=body)[:2]

    def challenge(self, host="example.com", tid="t-1"):
        url = "https://www.%s/page" % host
        self.assertEqual(self.post("/test/web_unlock/challenge", {"thread_id": tid, "host": host, "url": url})[0], 200)
        return {"thread_id": tid, "host": host, "url": url}

    def test_start_waits_and_events_reach_the_chat_stream(self):
        self.start_backend()
        stream = SSEReader(self.backend.port, "/chat/stream?thread_id=t-1", self.backend.token)
        self.addCleanup(stream.close)
        body = self.challenge()
        event = stream.next_event()
        self.assertEqual((event["type"], event["state"], event["host"], event["thread_id"], event["url"]),
                         ("web_unlock_status", "challenge", "example.com", "t-1", "https://www.example.com/page"))
        self.assertEqual(self.post("/web_unlock/start", body), (200, {"ok": True, "queued": False}))
        self.assertEqual(stream.next_event()["state"], "waiting")
        # A second site of the same chat waits its turn, and starts when the first ends.
        other = self.challenge("other.org")
        stream.next_event()
        self.assertEqual(self.post("/web_unlock/start", other), (202, {"ok": True, "queued": True}))
        self.post("/test/web_unlock/report", {"thread_id": "t-1", "host": "example.com", "state": "unlocked"})
        self.assertEqual(stream.next_event()["state"], "unlocked")
        promoted = stream.next_event()
        self.assertEqual((promoted["host"], promoted["state"]), ("other.org", "waiting"))

    def test_failures_exhaust_and_skip(self):
        self.start_backend()
        body = self.challenge()
        for _ in range(2):
            self.assertEqual(self.post("/web_unlock/start", body)[0], 200)
            self.post("/test/web_unlock/report", {"thread_id": "t-1", "host": "example.com", "state": "failed"})
        self.assertEqual(self.post("/web_unlock/start", body), (409, {"error": "unlock_exhausted"}))
        self.assertEqual(self.post("/web_unlock/skip", body), (409, {"error": "unlock_exhausted"}))
        fresh = self.challenge("fresh.net")
        self.assertEqual(self.post("/web_unlock/skip", fresh), (200, {"ok": True}))
        self.assertEqual(self.post("/web_unlock/start", fresh), (409, {"error": "unlock_exhausted"}))

    def test_refusals(self):
        self.start_backend()
        body = self.challenge()
        cases = [
            ({"host": "example.com", "url": body["url"]}, 400, "thread_required"),
            ({"thread_id": "a/b", "host": "example.com", "url": body["url"]}, 400, "invalid_thread_id"),
            ({"thread_id": "t-1", "host": "example.com", "url": "ftp://example.com/"}, 400, "invalid_url"),
            ({"thread_id": "t-1", "host": "example.com", "url": "https://evil.com/"}, 400, "invalid_url"),
            ({"thread_id": "t-1", "host": "127.0.0.1", "url": "http://127.0.0.1:8080/"}, 403, "ssrf_blocked"),
            ({"thread_id": "t-1", "host": "10.1.2.3", "url": "http://10.1.2.3/"}, 403, "ssrf_blocked"),
            ({"thread_id": "t-1", "host": "paypal.com", "url": "https://www.paypal.com/"}, 403, "sensitive_host"),
            ({"thread_id": "t-2", "host": "example.com", "url": body["url"]}, 410, "expired"),
        ]
        for request, status, error in cases:
            with self.subTest(request=request):
                self.assertEqual(self.post("/web_unlock/start", request), (status, {"error": error}))
        self.assertEqual(self.post("/web_unlock/skip", {"thread_id": "t-1", "host": "nothing.com"}),
                         (410, {"error": "expired"}))
        self.backend.request("POST", "/preferences", body={"_config_web_unlock": {"enabled": False}})
        self.assertEqual(self.post("/web_unlock/start", body), (403, {"error": "web_unlock_disabled"}))

    def test_playwright_missing_and_rate_limit(self):
        self.start_backend("missing")
        body = self.challenge()
        status, reply = self.post("/web_unlock/start", body)
        self.assertEqual((status, reply["error"]), (412, "playwright_missing"))
        self.assertIsInstance(reply["detail"], str)
        for _ in range(9):
            self.post("/web_unlock/start", body)
        status, reply, headers = self.backend.request("POST", "/web_unlock/start", body=body)
        self.assertEqual((status, reply["error"]), (429, "rate_limited"))
        self.assertTrue(headers.getheader("Retry-After"))


class PlaywrightStatusTest(unittest.TestCase):
    def test_status_and_configuration_switch(self):
        for forced, expected in (("ready", (True, True)), ("no_browsers", (True, False)), ("missing", (False, False))):
            with self.subTest(forced=forced):
                backend = BackendProcess(env={"KAVO_TEST_PLAYWRIGHT": forced}).start()
                try:
                    status, reply = backend.request("GET", "/preferences/advanced/playwright/status")[:2]
                    self.assertEqual(status, 200)
                    self.assertEqual((reply["available"], reply["browsers_ready"]), expected)
                    self.assertTrue(reply["web_act_config_enabled"])
                    if forced == "ready":
                        backend.request("POST", "/preferences", body={"_config_web_act": {"enabled": False}})
                        reply = backend.request("GET", "/preferences/advanced/playwright/status")[1]
                        self.assertFalse(reply["web_act_config_enabled"])
                finally:
                    backend.cleanup()


if __name__ == "__main__":
    unittest.main()
