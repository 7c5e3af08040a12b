"""Dashboard manifest, tile payloads and the three settings writes against a real process."""

import http.server
import os
import threading
import unittest

from kavo_server.routes.dashboard_vitals import disk_figures

from .helpers import BackendProcess

RSS = b"""<?xml version="1.0"?><rss version="2.0"><channel><title>T</title>
<item><title>First headline</title><link>https://www.example.org/a</link>
<pubDate>Mon, 01 Jan 2024 10:00:00 GMT</pubDate></item>
<item><title>Script link</title><link>javascript:alert(1)</link></item>
</channel></rss>"""


class _FeedServer:
    def __init__(self, body=RSS, status=200):
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                self.send_response(outer.status)
                self.send_header("Content-Type", "application/rss+xml")
                self.end_headers()
                self.wfile.write(outer.body)

            def log_message(self, *args):
                pass

        self.body, self.status = body, status
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def url(self, path="/feed.xml"):
        return "http://127.0.0.1:%d%s" % (self.server.server_address[1], path)

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class DiskFiguresTest(unittest.TestCase):
    def test_the_share_in_use_is_of_what_is_used_or_available(self):
        # 1000 blocks of 1 MB: 300 used, 700 free of which 100 are kept back for the system.
        fs = os.statvfs_result((4096, 1_000_000, 1000, 700, 600, 0, 0, 0, 0, 255))
        self.assertEqual(disk_figures(fs), {"disk_total_gb": 1.0, "disk_used_gb": 0.3, "disk_free_gb": 0.6,
                                            "disk_percent": 33.3})

    def test_the_home_disk_reads_as_df_reads_it(self):
        fs = os.statvfs(os.path.expanduser("~"))
        used = fs.f_blocks - fs.f_bfree
        self.assertAlmostEqual(disk_figures(fs)["disk_percent"], 100.0 * used / (used + fs.f_bavail), places=1)


class DashboardTest(unittest.TestCase):
    # One backend for the class: the tests touch separate settings and each start costs seconds.
    @classmethod
    def setUpClass(cls):
        cls.backend = BackendProcess().start()

    @classmethod
    def tearDownClass(cls):
        cls.backend.cleanup()

    def request(self, method, path, body=None):
        return self.backend.request(method, path, body=body)[:2]

    def test_manifest_lists_the_built_in_tiles_with_their_endpoints(self):
        status, manifest = self.request("GET", "/dashboard/manifest")
        self.assertEqual(status, 200)
        slugs = [t["slug"] for t in manifest["tiles"]]
        self.assertEqual(slugs[:6], ["dash_system", "dash_weather", "dash_calendar", "dash_reminders",
                                     "dash_markets", "dash_news"])
        for tile in manifest["tiles"]:
            self.assertIsInstance(tile["refresh_seconds"], int)
            self.assertIsInstance(tile["priority"], int)
            status, payload = self.request("GET", tile["url"])
            self.assertEqual(status, 200, tile["slug"])
            self.assertIn(payload["state"], ("ok", "empty", "error", "needs_permission"))
            self.assertIsInstance(payload["kind"], str)
        self.assertEqual(self.request("GET", "/dashboard/tiles/dash_nope")[0], 404)

    def test_vitals_are_real_and_typed(self):
        status, payload = self.request("GET", "/dashboard/tiles/dash_system")
        self.assertEqual(status, 200)
        self.assertEqual(payload["kind"], "system_vitals")
        self.assertNotIn("gpu_percent", payload)
        for key in ("cpu_percent", "memory_percent", "memory_total_gb", "disk_percent", "network_down_kbps"):
            self.assertIsInstance(payload[key], float, key)
        self.assertTrue(0.0 <= payload["cpu_percent"] <= 100.0)
        self.assertIsInstance(payload["history"]["cpu"], list)
        self.assertTrue(all(isinstance(p["pid"], int) and isinstance(p["name"], str) for p in payload["processes"]))

    def test_pinned_vitals_replace_the_live_figures_until_unpinned(self):
        history = {"net_down_kbps": [1023.0, 1023.0], "disk_read_kbps": [0.0, 1023999.0]}
        pins = {"network_down_kbps": 1023999.0, "disk_percent": 100, "gpu_percent": 100.0,
                "memory_used_gb": None, "history": history}
        self.addCleanup(self.request, "POST", "/test/dashboard/vitals", {"vitals": None})
        self.assertEqual(self.request("POST", "/test/dashboard/vitals", {"vitals": pins})[0], 200)
        for _ in range(2):
            status, payload = self.request("GET", "/dashboard/tiles/dash_system")
            self.assertEqual(status, 200)
            self.assertEqual((payload["network_down_kbps"], payload["disk_percent"], payload["gpu_percent"]),
                             (1023999.0, 100, 100.0))
            self.assertNotIn("memory_used_gb", payload)
            self.assertEqual(payload["history"], history)
            # What is not pinned is still read from the machine.
            self.assertIsInstance(payload["cpu_percent"], float)
            self.assertTrue(payload["processes"])
        self.assertEqual(self.request("POST", "/test/dashboard/vitals", {"vitals": None})[0], 200)
        payload = self.request("GET", "/dashboard/tiles/dash_system")[1]
        self.assertNotIn("gpu_percent", payload)
        self.assertIsInstance(payload["memory_used_gb"], float)
        self.assertIn("cpu", payload["history"])

    def test_pinned_vitals_take_only_known_figures_as_numbers(self):
        self.request("POST", "/test/dashboard/vitals", {"vitals": {"disk_percent": 50}})
        self.addCleanup(self.request, "POST", "/test/dashboard/vitals", {"vitals": None})
        for bad in ({"vitals": []}, {"vitals": {"processes": []}}, {"vitals": {"cpu_percent": "90"}},
                    {"vitals": {"cpu_percent": True}}, {"vitals": {"history": {"cpu": ["1"]}}},
                    {"vitals": {"history": {"other": [1]}}}, {"vitals": {"history": []}}):
            self.assertEqual(self.request("POST", "/test/dashboard/vitals", bad)[0], 400, bad)
        # A refused pin leaves the one before it.
        self.assertEqual(self.request("GET", "/dashboard/tiles/dash_system")[1]["disk_percent"], 50)

    def test_calendar_without_bridge_is_an_error_and_forced_permission_state(self):
        status, payload = self.request("GET", "/dashboard/tiles/dash_calendar")
        self.assertEqual((status, payload["state"]), (200, "error"))
        self.assertTrue(payload["message"])
        self.request("POST", "/test/dashboard/source_state", {"kind": "calendar", "state": "needs_permission"})
        self.assertEqual(self.request("GET", "/dashboard/tiles/dash_calendar")[1]["state"], "needs_permission")
        self.request("POST", "/test/dashboard/source_state", {"kind": "calendar", "state": None})

    def test_writes_store_and_answer_the_refreshed_payload(self):
        status, weather = self.request("POST", "/dashboard/weather-location", {"default_location": "  Oslo "})
        self.assertEqual(status, 200)
        self.assertEqual((weather["kind"], weather["config_default_location"]), ("weather", "Oslo"))
        self.assertIn("Sample", weather["message"])
        status, markets = self.request("POST", "/dashboard/market-symbols", {"symbols": ["AAPL", "TSLA"]})
        self.assertEqual((status, markets["config_symbols"]), (200, ["AAPL", "TSLA"]))
        self.assertEqual([r["symbol"] for r in markets["rows"]], ["AAPL", "TSLA"])
        # No market service is connected: every quote is marked as a sample where the tile shows it.
        self.assertTrue(all(r["line"].endswith("· sample") for r in markets["rows"]), markets["rows"])
        self.assertEqual(self.request("GET", "/dashboard/tiles/dash_markets")[1]["config_symbols"], ["AAPL", "TSLA"])
        for bad in ({"symbols": []}, {"symbols": ["x; DROP"]}, {"symbols": ["A"] * 11}, {"symbols": "AAPL"}):
            self.assertEqual(self.request("POST", "/dashboard/market-symbols", bad)[0], 400, bad)
        self.assertEqual(self.request("POST", "/dashboard/news-feeds",
                                      {"feeds": [{"title": "x", "url": "file:///etc/passwd"}]})[0], 400)

    def test_news_reads_configured_feeds_and_links_only_http(self):
        feed = _FeedServer()
        self.addCleanup(feed.close)
        status, news = self.request("POST", "/dashboard/news-feeds", {"feeds": [{"title": "Local", "url": feed.url()}]})
        self.assertEqual(status, 200)
        self.assertEqual(news["state"], "ok")
        self.assertEqual(news["config_news_feed_entries"], [{"title": "Local", "url": feed.url()}])
        first, second = news["items"]
        self.assertEqual((first["title"], first["url"], first["domain"]), ("First headline", "https://www.example.org/a",
                                                                          "example.org"))
        self.assertNotIn("url", second)

    def test_unreachable_feeds_give_an_error_with_a_message(self):
        feed = _FeedServer(status=500)
        url = feed.url()
        feed.close()
        status, news = self.request("POST", "/dashboard/news-feeds", {"feeds": [{"title": "Gone", "url": url}]})
        self.assertEqual(status, 200)
        self.assertEqual(news["state"], "error")
        self.assertTrue(news["message"])

    def test_profile_answers_the_user(self):
        self.request("POST", "/preferences", {"workspace_profile": {"name": "Ada Lovelace", "call_as": ""}})
        status, profile = self.request("GET", "/workspace/profile")
        self.assertEqual(status, 200)
        self.assertEqual(profile["user"]["name"], "Ada Lovelace")


class VitalsPinOutsideTestHostTest(unittest.TestCase):
    def test_vitals_are_pinned_only_on_test_hosts(self):
        backend = BackendProcess(env={"KAVO_TEST_HOST": "0"}).start()
        self.addCleanup(backend.cleanup)
        status, _, _ = backend.request("POST", "/test/dashboard/vitals", {"vitals": {"cpu_percent": 100}})
        self.assertEqual(status, 404)


if __name__ == "__main__":
    unittest.main()
