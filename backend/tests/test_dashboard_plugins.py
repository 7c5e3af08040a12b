"""Dashboard plug-ins: listing, review before enabling, toggle, remove, settings and the manifest."""

import json
import unittest

from .helpers import BackendProcess


class DashboardPluginsTest(unittest.TestCase):
    def setUp(self):
        self.backend = BackendProcess().start()
        self.addCleanup(self.backend.cleanup)
        self.root = self.backend.home / ".kavo" / "dashboard_plugins"

    def request(self, method, path, body=None):
        return self.backend.request(method, path, body=body)[:2]

    def install(self, slug, manifest):
        folder = self.root / slug
        folder.mkdir(parents=True, exist_ok=True)
        (folder / "plugin.json").write_text(manifest if isinstance(manifest, str) else json.dumps(manifest))
        # Code in the folder is never run by the backend.
        (folder / "plugin.py").write_text("raise SystemExit('must not run')\n")

    def test_plugins_need_review_until_enabled_and_then_join_the_manifest(self):
        self.install("dash_clock", {"name": "Clock", "version": "1.0", "author": "A",
                                    "settings_schema": [{"key": "zone", "type": "string"}]})
        self.install("dash_broken", "{not json")
        (self.root / "not_a_dash").mkdir()
        status, plugins = self.request("GET", "/preferences/dashboard-plugins")
        self.assertEqual(status, 200)
        self.assertEqual([p["slug"] for p in plugins], ["dash_broken", "dash_clock"])
        clock = plugins[1]
        self.assertEqual((clock["status"], clock["name"]), ("needs_review", "Clock"))
        self.assertTrue(clock["review_message"])
        self.assertTrue(plugins[0]["load_error"])
        manifest = self.request("GET", "/dashboard/manifest")[1]
        self.assertNotIn("dash_clock", [t["slug"] for t in manifest["tiles"]])
        self.assertEqual(self.request("GET", "/dashboard/tiles/dash_clock")[0], 404)

        status, reply = self.request("POST", "/preferences/dashboard-plugins/dash_clock/toggle")
        self.assertEqual((status, reply["error"]), (409, "Review this plugin before enabling it."))
        status, detail = self.request("GET", "/preferences/dashboard-plugins/dash_clock/approval-detail")
        self.assertEqual((status, detail["kind"], detail["needs_review"]), (200, "dashboard", True))
        self.assertEqual(sorted(f["path"] for f in detail["source_files"]), ["plugin.json", "plugin.py"])
        status, reply = self.request("POST", "/preferences/dashboard-plugins/dash_clock/toggle")
        self.assertEqual((status, reply["enabled"]), (200, True))
        manifest = self.request("GET", "/dashboard/manifest")[1]
        self.assertIn("dash_clock", [t["slug"] for t in manifest["tiles"]])
        self.assertEqual(self.request("GET", "/dashboard/tiles/dash_clock")[0], 200)

        status, reply = self.request("POST", "/preferences/dashboard-plugins/dash_clock/toggle")
        self.assertEqual(reply["enabled"], False)
        self.assertEqual(self.request("GET", "/dashboard/tiles/dash_clock")[0], 404)
        self.assertEqual(self.request("POST", "/preferences/dashboard-plugins/dash_clock/remove")[0], 200)
        self.assertEqual(self.request("GET", "/preferences/dashboard-plugins")[1][1]["status"], "needs_review")
        self.assertEqual(self.request("POST", "/preferences/dashboard-plugins/dash_clock/toggle")[0], 409)
        self.assertTrue((self.root / "dash_clock" / "plugin.json").exists())

    def test_the_review_shows_the_permissions_a_manifest_declares(self):
        for name, permissions, chips in (("none", None, []), ("a list", ["network", "camera"], ["network", "camera"]),
                                         ("a table", {"shell": True, "filesystem": "read"}, ["shell", "filesystem:read"])):
            with self.subTest(name):
                manifest = {"name": "Clock"}
                if permissions is not None:
                    manifest["permissions"] = permissions
                self.install("dash_clock", manifest)
                detail = self.request("GET", "/preferences/dashboard-plugins/dash_clock/approval-detail")[1]
                self.assertEqual(detail["permission_chips"], chips)
                self.assertEqual(detail["permissions_summary"],
                                 "Requests: " + ", ".join(chips) if chips else "No special permissions requested.")

    def test_enabling_covers_only_the_files_the_review_showed(self):
        self.install("dash_clock", {"name": "Clock"})
        self.request("GET", "/preferences/dashboard-plugins/dash_clock/approval-detail")
        (self.root / "dash_clock" / "plugin.py").write_text("print('changed after the review')\n")
        status, reply = self.request("POST", "/preferences/dashboard-plugins/dash_clock/toggle")
        self.assertEqual(status, 409)
        self.assertIn("Review them again", reply["error"])
        self.assertEqual(self.request("GET", "/preferences/dashboard-plugins")[1][0]["status"], "needs_review")
        self.request("GET", "/preferences/dashboard-plugins/dash_clock/approval-detail")
        self.assertEqual(self.request("POST", "/preferences/dashboard-plugins/dash_clock/toggle")[0], 200)

    def test_settings_are_stored_and_bad_slugs_refused(self):
        self.install("dash_clock", {"name": "Clock"})
        status, reply = self.request("PUT", "/preferences/dashboard-plugins/dash_clock/settings",
                                     {"settings": {"zone": "UTC"}})
        self.assertEqual((status, reply), (200, {"ok": True, "settings": {"zone": "UTC"}}))
        self.assertEqual(self.request("GET", "/preferences/dashboard-plugins")[1][0]["settings_values"], {"zone": "UTC"})
        self.assertEqual(self.request("PUT", "/preferences/dashboard-plugins/dash_clock/settings",
                                      {"settings": "x"})[0], 400)
        for slug in ("clock", "dash_nope", "dash_..%2F..%2Fetc"):
            status, _ = self.request("POST", "/preferences/dashboard-plugins/%s/toggle" % slug)
            self.assertIn(status, (400, 404), slug)

    def test_secret_settings_are_kept_apart_and_never_handed_back(self):
        self.install("dash_tides", {"name": "Tides", "settings_schema": [
            {"key": "station", "type": "string"}, {"key": "token", "type": "secret"}]})
        path = "/preferences/dashboard-plugins/dash_tides/settings"
        status, reply = self.request("PUT", path, {"settings": {"station": "Harbour", "token": "s3cret"}})
        self.assertEqual((status, reply["settings"]), (200, {"station": "Harbour", "token_set": True}))
        # A later save without the secret keeps it.
        reply = self.request("PUT", path, {"settings": {"station": "Pier"}})[1]
        self.assertEqual(reply["settings"], {"station": "Pier", "token_set": True})
        self.assertEqual(self.request("GET", "/preferences/dashboard-plugins")[1][0]["settings_values"],
                         {"station": "Pier", "token_set": True})
        self.assertNotIn("s3cret", json.dumps(self.request("GET", "/preferences")[1]))
        kavo = self.backend.home / ".kavo"
        self.assertNotIn("s3cret", (kavo / "app_prefs.json").read_text())
        secrets = kavo / "plugin_secrets.json"
        self.assertIn("s3cret", secrets.read_text())
        self.assertEqual(secrets.stat().st_mode & 0o077, 0)

    def test_a_secret_left_among_the_settings_moves_to_the_secrets_file(self):
        self.install("dash_tides", {"name": "Tides", "settings_schema": [
            {"key": "station", "type": "string"}, {"key": "token", "type": "secret"}]})
        self.assertEqual(self.request("POST", "/preferences", {
            "dashboard_plugin_settings": {"dash_tides": {"station": "Harbour", "token": "old-s3cret"}}})[0], 200)
        listed = self.request("GET", "/preferences/dashboard-plugins")[1][0]
        self.assertEqual(listed["settings_values"], {"station": "Harbour", "token_set": True})
        self.assertNotIn("old-s3cret", json.dumps(self.request("GET", "/preferences")[1]))
        self.assertIn("old-s3cret", (self.backend.home / ".kavo" / "plugin_secrets.json").read_text())


if __name__ == "__main__":
    unittest.main()
