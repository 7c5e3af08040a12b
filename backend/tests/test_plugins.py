"""General plug-ins: listing, review before loading, approval of what was shown, overrides,
the always-visible cap, settings with secrets, removal. Plug-in code never runs."""

import json
import os
import stat
import unittest

from .helpers import BackendProcess

MANIFEST = '''name = "Weather"
version = "1.2"
author = "Ann"
description = "Reports the weather."
tier0 = false

[permissions]
network = true
shell = true
filesystem = "read_write"

[[tools]]
name = "forecast"
description = "Tomorrow's weather"
timeout_s = 30
args_schema = { type = "object" }

[[tools]]
name = "radar"

[settings]
fields = [
  { key = "city", label = "City", type = "string", default = "Oslo" },
  { key = "api_key", label = "API key", type = "secret" },
]
'''


class PluginsTest(unittest.TestCase):
    def setUp(self):
        self.backend = BackendProcess().start()
        self.addCleanup(self.backend.cleanup)
        self.root = self.backend.home / ".kavo" / "plugins"

    def request(self, method, path, body=None):
        return self.backend.request(method, path, body=body)[:2]

    def install(self, slug, manifest=MANIFEST, tools=2):
        folder = self.root / slug
        folder.mkdir(parents=True, exist_ok=True)
        (folder / "plugin.toml").write_text(manifest)
        (folder / "main.py").write_text("raise SystemExit('must not run')\n")
        return folder

    def plugin(self, slug):
        listed = self.request("GET", "/preferences/plugins")[1]
        return next(p for p in listed if p["slug"] == slug)

    def test_detail_is_the_full_record_without_side_effects(self):
        self.install("weather")
        status, detail = self.request("GET", "/preferences/plugins/weather/detail")
        self.assertEqual(status, 200)
        self.assertEqual((detail["slug"], detail["name"], detail["description"]), ("weather", "Weather",
                                                                                    "Reports the weather."))
        self.assertEqual(detail["tool_count"], 2)
        self.assertEqual(detail["permission_chips"], ["network", "shell", "filesystem:read_write"])
        self.assertTrue(detail["needs_review"])
        self.assertFalse(detail["files_changed"])
        self.assertIsNone(detail["approved_hash"])
        self.assertTrue(detail["current_hash"])
        self.assertEqual(detail["settings_schema"]["fields"][0]["key"], "city")
        self.assertNotIn("api_key", detail["settings"])
        self.assertEqual(detail["runtime"]["state"], "discovered")
        # Reading the detail shows no sources, so enabling still waits for a review.
        self.request("POST", "/preferences/plugins/weather/toggle")
        self.assertEqual(self.plugin("weather")["status"], "needs_review")
        self.assertEqual(self.request("GET", "/preferences/plugins/nope/detail")[0], 404)
        self.assertIn(self.request("GET", "/preferences/plugins/..%2Fx/detail")[0], (400, 404))

    def test_enable_waits_for_review_and_approval_covers_what_was_shown(self):
        folder = self.install("weather")
        info = self.plugin("weather")
        self.assertEqual((info["name"], info["enabled"], info["loaded"], info["status"]), ("Weather", False, False, "disabled"))
        self.assertEqual(info["settings_schema"]["fields"][0]["key"], "city")

        self.assertEqual(self.request("POST", "/preferences/plugins/weather/toggle"), (200, {"ok": True, "enabled": True}))
        info = self.plugin("weather")
        self.assertEqual((info["enabled"], info["loaded"], info["status"]), (True, False, "needs_review"))
        self.assertTrue(info["status_reason"])

        # Approving before the review was shown is refused.
        self.assertEqual(self.request("POST", "/preferences/plugins/weather/toggle")[0], 409)
        status, detail = self.request("GET", "/preferences/plugins/weather/approval-detail")
        self.assertEqual(status, 200)
        self.assertIsNone(detail["approved_hash"])
        self.assertEqual([t["name"] for t in detail["tools"]], ["forecast", "radar"])
        self.assertEqual(detail["tools"][0]["timeout_s"], 30)
        self.assertEqual(sorted(f["path"] for f in detail["source_files"]), ["main.py", "plugin.toml"])
        self.assertEqual(detail["manifest_permissions"]["filesystem"], "read_write")

        # Files changed after the review: the approval is refused.
        (folder / "main.py").write_text("print('changed')\n")
        self.assertEqual(self.request("POST", "/preferences/plugins/weather/toggle")[0], 409)
        self.request("GET", "/preferences/plugins/weather/approval-detail")
        self.assertEqual(self.request("POST", "/preferences/plugins/weather/toggle"), (200, {"ok": True, "enabled": True}))
        info = self.plugin("weather")
        self.assertEqual((info["loaded"], info["status"]), (True, "loaded"))

        # A later change asks for review again and shows the diff.
        (folder / "main.py").write_text("print('changed again')\n")
        self.assertEqual(self.plugin("weather")["status"], "needs_review")
        detail = self.request("GET", "/preferences/plugins/weather/approval-detail")[1]
        self.assertTrue(detail["files_changed"])
        self.assertEqual(detail["diff"][0]["file"], "main.py")
        self.assertIn("+print('changed again')", detail["diff"][0]["diff"])

        self.assertEqual(self.request("POST", "/preferences/plugins/weather/remove")[0], 200)
        self.assertEqual(self.plugin("weather")["status"], "disabled")
        self.assertTrue((folder / "main.py").exists())

    def test_overrides_only_tighten(self):
        self.install("weather")
        path = "/preferences/plugins/weather/permission-overrides"
        self.assertEqual(self.request("PUT", path, {"key": "filesystem", "value": "read"})[0], 200)
        self.assertEqual(self.request("PUT", path, {"key": "network", "value": False})[0], 200)
        detail = self.request("GET", "/preferences/plugins/weather/approval-detail")[1]
        self.assertEqual(detail["effective_permissions"]["filesystem"], "read")
        self.assertIs(detail["effective_permissions"]["network"], False)
        self.assertEqual(self.request("PUT", path, {"key": "browser_ui_automation", "value": False})[0], 400)
        self.assertEqual(self.request("PUT", path, {"key": "filesystem", "value": "everything"})[0], 400)
        self.assertEqual(self.request("DELETE", path + "/network")[0], 200)
        detail = self.request("GET", "/preferences/plugins/weather/approval-detail")[1]
        self.assertEqual(detail["permission_overrides"], {"filesystem": "read"})

    def test_an_unknown_file_access_level_counts_as_broad_and_can_be_narrowed_to_none(self):
        for declared, shown in (('"everything"', "everything"), ("true", "true"), ('["all"]', '["all"]')):
            with self.subTest(declared=declared):
                self.install("odd", 'name = "Odd"\n[permissions]\nfilesystem = %s\n' % declared)
                self.request("DELETE", "/preferences/plugins/odd/permission-overrides/filesystem")
                detail = self.request("GET", "/preferences/plugins/odd/approval-detail")[1]
                self.assertEqual(detail["manifest_permissions"]["filesystem"], shown)
                self.assertEqual(detail["permission_chips"], ["filesystem:" + shown])
                self.assertNotEqual(detail["permissions_summary"], "No special permissions requested.")
                path = "/preferences/plugins/odd/permission-overrides"
                for level in ("read", "none"):
                    self.assertEqual(self.request("PUT", path, {"key": "filesystem", "value": level})[0], 200)
                detail = self.request("GET", "/preferences/plugins/odd/approval-detail")[1]
                self.assertEqual(detail["effective_permissions"]["filesystem"], "none")
                self.assertEqual(detail["permissions_summary"], "No special permissions requested.")

    def test_the_review_shows_every_permission_the_manifest_declares(self):
        none = "No special permissions requested."
        cases = (
            ("a list of names", 'permissions = ["network"]', ["network"], {"network": True}),
            ("a list with other names", 'permissions = ["shell", "camera", "network"]',
             ["network", "shell", "camera"], {"network": True, "shell": True, "camera": True}),
            ("one name", 'permissions = "network"', ["network"], {"network": True}),
            ("a table with other names", '[permissions]\nnetwork = true\ncamera = true\nclipboard = "read"\n',
             ["network", "camera", "clipboard:read"], {"network": True, "camera": True, "clipboard": "read"}),
            ("a base permission in words", '[permissions]\nshell = "yes"\n', ["shell"], {"shell": True}),
            ("a name that is no text", "permissions = [7]", ["7"], {"7": True}),
            ("refusals", '[permissions]\nnetwork = false\nfilesystem = false\ncamera = false\n', [], {}),
            ("none", "", [], {}),
        )
        for name, permissions, chips, requested in cases:
            with self.subTest(name):
                self.install("odd", 'name = "Odd"\n' + permissions + "\n")
                detail = self.request("GET", "/preferences/plugins/odd/approval-detail")[1]
                self.assertEqual(detail["permission_chips"], chips)
                self.assertEqual(detail["permissions_summary"], "Requests: " + ", ".join(chips) if chips else none)
                asked = {k: v for k, v in detail["manifest_permissions"].items() if v not in (False, "none")}
                self.assertEqual(asked, requested)
                self.assertEqual(self.request("GET", "/preferences/plugins/odd/detail")[1]["permission_chips"], chips)

    def test_a_tool_s_list_of_permissions_is_read_as_names(self):
        self.install("odd", 'name = "Odd"\n[[tools]]\nname = "fetch"\npermissions = ["network", "camera"]\n')
        detail = self.request("GET", "/preferences/plugins/odd/approval-detail")[1]
        self.assertEqual(detail["tools"][0]["permissions"], {"network": True, "camera": True})

    def test_always_visible_tools_are_capped(self):
        for slug in ("a", "b", "c", "d", "e"):
            self.install(slug)
        for slug in ("a", "b", "c", "d"):
            self.assertEqual(self.request("PUT", "/preferences/plugins/%s/tier0" % slug, {"enabled": True})[0], 200)
        status, body = self.request("PUT", "/preferences/plugins/e/tier0", {"enabled": True})
        self.assertEqual(status, 409)
        self.assertIn("8", body["error"])
        self.assertEqual(self.request("PUT", "/preferences/plugins/a/tier0", {"enabled": False})[0], 200)
        self.assertIs(self.plugin("a")["tier0_override"], False)
        self.assertNotIn("tier0_override", self.plugin("e"))
        self.assertEqual(self.request("PUT", "/preferences/plugins/e/tier0", {"enabled": True})[0], 200)

    def test_secret_settings_are_never_handed_back(self):
        self.install("weather")
        status, reply = self.request("PUT", "/preferences/plugins/weather/settings",
                                     {"settings": {"city": "Bergen", "api_key": "s3cret"}})
        self.assertEqual(status, 200)
        self.assertEqual(reply["settings"], {"city": "Bergen", "api_key_set": True})
        # A later save without the secret keeps it.
        reply = self.request("PUT", "/preferences/plugins/weather/settings", {"settings": {"city": "Oslo", "api_key": ""}})[1]
        self.assertEqual(reply["settings"], {"city": "Oslo", "api_key_set": True})
        self.assertEqual(self.plugin("weather")["settings"], {"city": "Oslo", "api_key_set": True})
        self.assertNotIn("s3cret", json.dumps(self.request("GET", "/preferences")[1]))
        secrets = self.backend.home / ".kavo" / "plugin_secrets.json"
        self.assertEqual(stat.S_IMODE(os.stat(secrets).st_mode), 0o600)
        self.assertEqual(self.request("PUT", "/preferences/plugins/weather/settings", {"settings": []})[0], 400)

    def test_runtime_status_logs_and_restart(self):
        self.install("weather")
        status, dump = self.request("GET", "/preferences/plugins/weather/runtime/crash_dump")
        self.assertEqual((status, dump["state"], dump["logs"]), (200, "discovered", []))
        self.assertEqual(self.request("POST", "/preferences/plugins/weather/runtime/restart")[0], 409)
        self.request("POST", "/preferences/plugins/weather/toggle")
        self.request("GET", "/preferences/plugins/weather/approval-detail")
        self.request("POST", "/preferences/plugins/weather/toggle")
        self.assertEqual(self.request("POST", "/preferences/plugins/weather/runtime/restart"), (200, {"ok": True}))
        status, logs = self.request("GET", "/preferences/plugins/weather/runtime/logs?limit=200")
        self.assertEqual((status, logs["state"], len(logs["logs"])), (200, "healthy", 1))
        self.assertGreater(logs["captured_at_ms"], 0)

    def test_unknown_and_hostile_slugs(self):
        self.install("weather", manifest="not = [toml")
        info = self.plugin("weather")
        self.assertTrue(info["load_error"])
        for slug in ("nope", "..%2F..%2Fetc", "a%2Fb"):
            self.assertIn(self.request("POST", "/preferences/plugins/%s/toggle" % slug)[0], (400, 404), slug)
        status, body = self.request("POST", "/preferences/plugins/nope/remove")
        self.assertEqual((status, body), (404, {"error": "No such plugin."}))


if __name__ == "__main__":
    unittest.main()
