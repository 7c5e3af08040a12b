"""The This Mac diary and its preference section against a real process."""

import re
import unittest

from .helpers import BackendProcess

SECTION = "_config_this_mac"


class ThisMacDiaryTest(unittest.TestCase):
    def setUp(self):
        self.backend = BackendProcess().start()
        self.addCleanup(self.backend.cleanup)

    def request(self, method, path, body=None):
        return self.backend.request(method, path, body=body)[:2]

    def seed(self, *changes):
        status, reply = self.request("POST", "/test/this_mac/changes", {"changes": list(changes)})
        self.assertEqual(status, 200, reply)
        return reply["ids"]

    def section(self):
        return self.request("GET", "/preferences")[1].get(SECTION)

    def test_changes_listed_newest_first_with_whole_second_times(self):
        self.seed({"id": "dock", "what": "Dock size", "before": "48", "after": "64", "seconds_ago": 3600},
                  {"id": "keys", "what": "Key repeat", "was_unset": True, "after": "2", "verified": False})
        status, reply = self.request("GET", "/this_mac/changes")
        self.assertEqual(status, 200)
        changes = reply["changes"]
        self.assertEqual([c["id"] for c in changes], ["keys", "dock"])
        self.assertEqual(changes[1], {"id": "dock", "what": "Dock size", "before": "48", "was_unset": False,
                                      "after": "64", "when": changes[1]["when"], "verified": True})
        self.assertFalse(changes[0]["verified"])
        for change in changes:
            self.assertRegex(change["when"], r"^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}Z$")

    def test_undo_replies(self):
        self.seed({"id": "dock", "what": "Dock size", "before": "48", "after": "64"},
                  {"id": "keys", "what": "Key repeat", "was_unset": True, "after": "2", "undo_verified": False},
                  {"id": "stuck", "what": "Hot corner", "before": "a", "after": "b", "undo_detail": "It is locked."})
        self.assertEqual(self.request("POST", "/this_mac/changes/undo", {"id": "dock"}),
                         (200, {"ok": True, "was_unset": False, "restored": "48", "verified": True}))
        self.assertEqual(self.request("POST", "/this_mac/changes/undo", {"id": "keys"}),
                         (200, {"ok": True, "was_unset": True, "restored": "", "verified": False}))
        self.assertEqual(self.request("POST", "/this_mac/changes/undo", {"id": "stuck"}),
                         (409, {"ok": False, "detail": "It is locked."}))
        self.assertEqual(self.request("POST", "/this_mac/changes/undo", {"id": "dock"})[0], 404)
        self.assertEqual(self.request("POST", "/this_mac/changes/undo", {"id": 7})[0], 400)
        remaining = self.request("GET", "/this_mac/changes")[1]["changes"]
        self.assertEqual([c["id"] for c in remaining], ["stuck"])

    def test_section_status_computed_and_forget_is_a_command(self):
        self.assertIsNone(self.section())
        self.seed({"what": "Dock size", "before": "48", "after": "64"})
        status, _ = self.request("POST", "/preferences", {SECTION: {"enabled": True, "folder_roots": ["/home/a/Desktop"],
                                                                     "status_label": "Hacked"}})
        self.assertEqual(status, 200)
        section = self.section()
        self.assertEqual(section["status_label"], "Remembering")
        self.assertEqual(section["status_symbol"], "checkmark.circle")
        self.assertEqual(section["one_liner"], "1 setting changed by Kavo, 1 folder included.")

        status, _ = self.request("POST", "/preferences", {SECTION: {"enabled": False, "folder_roots": ["/home/a/Desktop"],
                                                                     "forget_all": True}})
        self.assertEqual(status, 200)
        self.assertEqual(self.request("GET", "/this_mac/changes")[1], {"changes": []})
        section = self.section()
        self.assertNotIn("forget_all", section)
        self.assertEqual((section["enabled"], section["status_label"], section["status_symbol"], section["one_liner"]),
                         (False, "Paused", "moon.zzz", ""))
        with open(self.backend.home / ".kavo" / "app_prefs.json", encoding="utf-8") as stored:
            text = stored.read()
        self.assertIsNone(re.search("forget_all|status_label", text))

    def test_section_refusals_store_nothing(self):
        for section in ({"enabled": "yes"}, {"folder_roots": ["Desktop"]}, {"folder_roots": "/tmp"}, []):
            status, reply = self.request("POST", "/preferences", {SECTION: section})
            self.assertEqual(status, 400, section)
            self.assertTrue(reply.get("message") or reply.get("error"))
        self.assertIsNone(self.section())


if __name__ == "__main__":
    unittest.main()
