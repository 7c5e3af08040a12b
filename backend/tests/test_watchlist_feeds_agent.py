"""Watchlist, feed subscriptions and the background agent against a real process."""

import unittest

from .helpers import BackendProcess


class WatchlistFeedsTest(unittest.TestCase):
    def setUp(self):
        self.backend = BackendProcess().start()
        self.addCleanup(self.backend.cleanup)

    def request(self, method, path, body=None):
        return self.backend.request(method, path, body=body)[:2]

    def check_list(self, path, member):
        status, reply = self.request("GET", path)
        self.assertEqual(status, 200)
        self.assertEqual(reply, {member: []})

        status, reply = self.request("POST", path, {"url": "https://example.org/a", "label": ""})
        self.assertEqual(status, 200)
        self.assertTrue(reply["ok"])
        self.assertIn("https://example.org/a", reply["message"])
        first = reply[member[:-1] if member == "feeds" else "target"]
        self.assertEqual(first["label"], "")

        status, reply = self.request("POST", path, {"url": "http://example.org/b", "label": "B"})
        self.assertEqual((status, reply["message"].endswith("B")), (200, True))

        status, reply = self.request("POST", path, {"url": "https://example.org/a", "label": "again"})
        self.assertEqual(status, 409)
        self.assertTrue(reply["message"])

        status, reply = self.request("GET", path)
        self.assertEqual([e["url"] for e in reply[member]], ["https://example.org/a", "http://example.org/b"])
        self.assertTrue(all(isinstance(e["id"], str) and e["id"] for e in reply[member]))

        status, reply = self.request("DELETE", "/%s/%s" % (path.strip("/"), first["id"]))
        self.assertEqual((status, reply["message"]), (200, "Removed"))
        status, reply = self.request("DELETE", "/%s/%s" % (path.strip("/"), first["id"]))
        self.assertEqual(status, 404)
        self.assertTrue(reply["message"])
        self.assertEqual([e["url"] for e in self.request("GET", path)[1][member]], ["http://example.org/b"])

    def test_watchlist(self):
        self.check_list("/watchlist", "targets")
        target = self.request("GET", "/watchlist")[1]["targets"][0]
        self.assertIn("last_checked_ts", target)

    def test_feeds(self):
        self.check_list("/feeds", "feeds")

    def test_rejects_bad_entries(self):
        for path in ("/watchlist", "/feeds"):
            for body in ({"url": "file:///etc/passwd", "label": "x"}, {"url": "javascript:alert(1)"},
                         {"url": 5, "label": "x"}, {"url": "https://example.org", "label": 3}, {"label": "x"}):
                with self.subTest(path=path, body=body):
                    status, reply = self.request("POST", path, body)
                    self.assertEqual(status, 400)
                    self.assertTrue(reply["message"])
        self.assertEqual(self.request("GET", "/watchlist")[1], {"targets": []})

    def test_hostile_id_only_reaches_its_own_route(self):
        # An id holding a quote is just an id that does not exist.
        status, _ = self.request("DELETE", "/watchlist/x'%20OR%20'1'='1")
        self.assertEqual(status, 404)
        self.assertEqual(self.request("DELETE", "/watchlist/..")[0], 400)

    def test_survives_restart(self):
        self.request("POST", "/feeds", {"url": "https://example.org/feed.xml", "label": "Feed"})
        home = self.backend.home
        self.backend.stop()
        again = BackendProcess(home=str(home)).start()
        self.addCleanup(again.cleanup)
        feeds = again.request("GET", "/feeds")[1]["feeds"]
        self.assertEqual([f["label"] for f in feeds], ["Feed"])


class BackgroundAgentTest(unittest.TestCase):
    def setUp(self):
        self.backend = BackendProcess().start()
        self.addCleanup(self.backend.cleanup)

    def request(self, method, path):
        return self.backend.request(method, path)[:2]

    def status(self):
        status, reply = self.request("GET", "/background-agent/status")
        self.assertEqual(status, 200)
        return reply

    def test_lifecycle(self):
        self.assertEqual((self.status()["running"], self.status()["installed"]), (False, False))
        self.assertEqual(self.request("POST", "/background-agent/start")[0], 409)
        self.assertEqual(self.request("POST", "/background-agent/install")[0], 200)
        self.assertEqual((self.status()["running"], self.status()["installed"]), (False, True))
        self.assertEqual(self.request("POST", "/background-agent/start")[0], 200)
        self.assertTrue(self.status()["running"])
        self.assertEqual(self.request("POST", "/background-agent/restart")[0], 200)
        self.assertTrue(self.status()["running"])
        self.assertEqual(self.request("POST", "/background-agent/stop")[0], 200)
        self.assertFalse(self.status()["running"])
        self.assertEqual(self.request("POST", "/background-agent/uninstall")[0], 200)
        self.assertEqual(self.status()["installed"], False)
        self.assertEqual(self.request("POST", "/background-agent/explode")[0], 404)

    def test_log(self):
        status, reply = self.request("GET", "/background-agent/log")
        self.assertEqual((status, reply), (200, {"content": "", "truncated": False}))
        self.request("POST", "/background-agent/install")
        self.request("POST", "/background-agent/start")
        reply = self.request("GET", "/background-agent/log")[1]
        self.assertFalse(reply["truncated"])
        self.assertEqual([line.split(" ", 1)[1] for line in reply["content"].splitlines()], ["installed", "started"])
        log_file = self.backend.home / ".kavo" / "logs" / "background.log"
        self.assertEqual(log_file.stat().st_mode & 0o777, 0o600)

    def test_long_log_serves_its_last_100_kb(self):
        log_file = self.backend.home / ".kavo" / "logs" / "background.log"
        log_file.parent.mkdir(parents=True, exist_ok=True)
        lines = ["2026-01-01T00:00:00 line %05d" % i for i in range(6000)]
        log_file.write_text("\n".join(lines) + "\n", encoding="utf-8")
        status, reply = self.request("GET", "/background-agent/log")
        self.assertEqual(status, 200)
        self.assertTrue(reply["truncated"])
        self.assertLessEqual(len(reply["content"].encode("utf-8")), 100 * 1024)
        self.assertGreater(len(reply["content"].encode("utf-8")), 90 * 1024)
        # Cut at a line start, ending with the newest line.
        self.assertTrue(reply["content"].startswith("2026-01-01T00:00:00 line "))
        self.assertTrue(reply["content"].endswith("line 05999\n"))


if __name__ == "__main__":
    unittest.main()
