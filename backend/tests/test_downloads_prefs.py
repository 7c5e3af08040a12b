"""The operational download settings and the handled-deliverable mark against a real process."""

import unittest

from .helpers import BackendProcess


class DownloadsPrefsTest(unittest.TestCase):
    def setUp(self):
        self.backend = BackendProcess().start()
        self.addCleanup(self.backend.cleanup)

    def request(self, method, path, body=None):
        return self.backend.request(method, path, body=body)[:2]

    def test_defaults_then_patch_round_trip(self):
        status, reply = self.request("GET", "/preferences/downloads")
        self.assertEqual(status, 200)
        self.assertEqual(reply["operational"], {
            "downloads_dir_override": "", "video_quality": "best", "subtitles": "off",
            "default_results_project_id": "", "summary_language": ""})
        status, reply = self.request("PATCH", "/preferences/downloads", {"operational": {
            "downloads_dir_override": " ~/Movies/ ", "video_quality": "mp4", "subtitles": "on",
            "default_results_project_id": "", "summary_language": "German"}})
        self.assertEqual(status, 200)
        self.assertEqual(reply["operational"]["downloads_dir_override"], "~/Movies")
        got = self.request("GET", "/preferences/downloads")[1]["operational"]
        self.assertEqual((got["video_quality"], got["subtitles"], got["summary_language"]), ("mp4", "on", "German"))

    def test_refusals_carry_detail_and_store_nothing(self):
        cases = [
            ({"downloads_dir_override": "/"}, "home folder"),
            ({"downloads_dir_override": "~"}, "home folder"),
            ({"downloads_dir_override": "~/.ssh"}, "credentials"),
            ({"downloads_dir_override": "/etc/x"}, "system folder"),
            ({"downloads_dir_override": "Movies"}, "absolute"),
            ({"video_quality": "MP4"}, "video_quality"),
            ({"default_results_project_id": "not-a-uuid"}, "UUID"),
            ({"default_results_project_id": "0b6f3c52-7a1e-4c55-9d9e-2f4e1b0c8a11"}, "Results project not found"),
            ({"summary_language": "x" * 65}, "language"),
        ]
        for change, words in cases:
            status, reply = self.request("PATCH", "/preferences/downloads", {"operational": change})
            self.assertEqual(status, 400, change)
            self.assertIn(words, reply["detail"])
        self.assertEqual(self.request("GET", "/preferences/downloads")[1]["operational"]["video_quality"], "best")

    def test_older_post_form_and_mark_handled(self):
        self.request("POST", "/preferences/downloads", {"downloads_dir_override": "/srv/kavo-downloads/"})
        self.assertEqual(self.request("GET", "/preferences/downloads")[1]["operational"]["downloads_dir_override"],
                         "/srv/kavo-downloads")
        self.assertEqual(self.request("POST", "/deliverable_pipeline/mark_handled", {"artifact_path": "/x/a.pdf"}),
                         (200, {"ok": True}))
        self.assertEqual(self.request("POST", "/deliverable_pipeline/mark_handled", {})[0], 400)

    def test_handled_paths_are_listed_once_each(self):
        self.assertEqual(self.request("GET", "/deliverable_pipeline/handled"), (200, {"artifact_paths": []}))
        for path in ("/x/a.pdf", "/x/b.pdf", "/x/a.pdf"):
            self.assertEqual(self.request("POST", "/deliverable_pipeline/mark_handled", {"artifact_path": path})[0], 200)
        paths = self.request("GET", "/deliverable_pipeline/handled")[1]["artifact_paths"]
        self.assertEqual(sorted(paths), ["/x/a.pdf", "/x/b.pdf"])


if __name__ == "__main__":
    unittest.main()
