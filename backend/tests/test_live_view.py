"""The embedded live page: cookie authentication for this page only, and what the page holds."""

import http.client
import unittest

from .helpers import BackendProcess

backend = None


def setUpModule():
    global backend
    backend = BackendProcess().start()


def tearDownModule():
    backend.cleanup()


def raw_get(path, headers):
    conn = http.client.HTTPConnection("127.0.0.1", backend.port, timeout=10)
    conn.request("GET", path, headers=headers)
    reply = conn.getresponse()
    data = reply.read()
    conn.close()
    return reply.status, reply.getheader("Content-Security-Policy"), data.decode("utf-8")


class LiveViewTest(unittest.TestCase):
    def test_cookie_opens_the_page_and_nothing_else(self):
        status, _, _ = raw_get("/live_view?thread_id=t-live", {"Cookie": "kavo_auth=" + backend.token})
        self.assertEqual(status, 200)
        self.assertEqual(raw_get("/live_view?thread_id=t-live", {"Cookie": "kavo_auth=wrong"})[0], 403)
        self.assertEqual(raw_get("/live_view?thread_id=t-live", {})[0], 403)
        # The cookie is no key to the other routes.
        self.assertEqual(raw_get("/conversations", {"Cookie": "kavo_auth=" + backend.token})[0], 403)
        self.assertEqual(raw_get("/live_view?thread_id=t-live", {"X-Auth-Token": backend.token})[0], 200)

    def test_page_shows_recent_activity_escaped(self):
        status, _ = backend.request("POST", "/test/chat/seed", {"thread_id": "t-page", "messages": [
            {"role": "user", "content": "<script>alert(1)</script> plan"},
            {"role": "assistant", "content": "Done."}]})[:2]
        self.assertEqual(status, 200)
        status, policy, page = raw_get("/live_view?thread_id=t-page", {"Cookie": "kavo_auth=" + backend.token})
        self.assertEqual(status, 200)
        self.assertIn("default-src 'none'", policy)
        self.assertIn("&lt;script&gt;alert(1)&lt;/script&gt; plan", page)
        self.assertNotIn("<script>alert(1)", page)
        self.assertIn("window.switchThread", page)
        self.assertIn("showImageInWindow", page)
        self.assertIn("Done.", page)

    def test_bad_thread_ids_are_refused(self):
        for thread in ("", "_invalid_id_", "a%2Fb"):
            status, _, _ = raw_get("/live_view?thread_id=" + thread, {"Cookie": "kavo_auth=" + backend.token})
            self.assertEqual(status, 400, thread)


if __name__ == "__main__":
    unittest.main()
