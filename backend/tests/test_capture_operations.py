"""Capture operations, capture projects with their vault folders, and scheduled job runs."""

import time
import unittest

from .helpers import BackendProcess


class CaptureOperationsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.backend = BackendProcess().start()

    @classmethod
    def tearDownClass(cls):
        cls.backend.stop()
        cls.backend.cleanup()

    def call(self, method, path, body=None, expect=200):
        status, reply, _ = self.backend.request(method, path, body=body)
        self.assertEqual(status, expect, reply)
        return reply

    def note(self, text):
        body = {"text": text, "source": "vault", "metadata": {"allow_duplicate": True}, "title": text}
        return self.call("POST", "/captures", body)["capture"]

    def project(self, name):
        return self.call("POST", "/capture_projects", {"name": name})["project"]

    def test_a_note_moves_through_archive_file_delete_and_restore(self):
        note = self.note("Move me")
        archived = self.call("PATCH", "/captures/" + note["id"], {"status": "archived"})["capture"]
        self.assertEqual(archived["status"], "archived")
        listing = self.call("GET", "/captures?status=archived&limit=50")
        self.assertIn(note["id"], [c["id"] for c in listing["captures"]])
        project = self.project("Work")
        filed = self.call("POST", "/captures/%s/file" % note["id"], {"project_id": project["id"], "section": " Ideas "})
        self.assertEqual((filed["capture"]["project_id"], filed["capture"]["section"]), (project["id"], "Ideas"))
        self.assertEqual(filed["capture"]["project_name"], "Work")
        unfiled = self.call("POST", "/captures/%s/unfile" % note["id"])["capture"]
        self.assertEqual((unfiled["project_id"], unfiled["status"]), ("", "inbox"))
        deleted = self.call("DELETE", "/captures/" + note["id"])["capture"]
        self.assertIsNotNone(deleted["deleted_at"])
        trash = self.call("GET", "/captures?deleted_only=true&limit=200")
        self.assertEqual([c["id"] for c in trash["captures"]].count(note["id"]), 1)
        self.assertNotIn(note["id"], [c["id"] for c in self.call("GET", "/captures")["captures"]])
        restored = self.call("POST", "/captures/%s/restore" % note["id"])["capture"]
        self.assertIsNone(restored["deleted_at"])
        self.call("POST", "/captures/%s/restore" % note["id"], expect=409)

    def test_update_process_and_refused_ids(self):
        note = self.note("Draft")
        updated = self.call("PATCH", "/captures/" + note["id"],
                            {"title": "T", "body": "B", "tags": ["x"], "attachment_refs": []})["capture"]
        self.assertEqual((updated["title"], updated["body"], updated["tags"]), ("T", "B", ["x"]))
        self.call("PATCH", "/captures/" + note["id"], {"status": "gone"}, expect=400)
        reply = self.call("POST", "/captures/process", {"ids": [note["id"]], "limit": 1})
        self.assertEqual(reply["processed"], [note["id"]])
        listed = [c for c in self.call("GET", "/captures")["captures"] if c["id"] == note["id"]][0]
        self.assertEqual(listed["metadata"]["processing_state"], "processed")
        self.call("DELETE", "/captures/_invalid_id_", expect=400)
        self.call("DELETE", "/captures/cap_missing", expect=404)
        self.call("POST", "/captures/%s/file" % note["id"], {"project_id": "proj_missing"}, expect=404)

    def test_pages_say_whether_more_follow(self):
        for i in range(5):
            self.note("page %d" % i)
        first = self.call("GET", "/captures?limit=2&offset=0")
        self.assertEqual((len(first["captures"]), first["has_more"], first["ok"]), (2, True, True))
        everything = self.call("GET", "/captures?limit=500")
        self.assertFalse(everything["has_more"])
        last = self.call("GET", "/captures?limit=2&offset=%d" % (len(everything["captures"]) - 1))
        self.assertEqual((len(last["captures"]), last["has_more"]), (1, False))
        self.call("GET", "/captures?offset=-1", expect=400)

    def test_projects_reorder_delete_and_folders(self):
        a, b = self.project("A"), self.project("B")
        self.call("POST", "/capture_projects/reorder", {"project_ids": [b["id"], a["id"]]})
        ids = [p["id"] for p in self.call("GET", "/capture_projects")["projects"]]
        self.assertLess(ids.index(b["id"]), ids.index(a["id"]))
        self.call("POST", "/capture_projects/reorder", {"project_ids": ["proj_nope"]}, expect=404)
        base = "/capture_projects/%s/vault_folders" % a["id"]
        self.call("POST", base, {"parent_path": "", "name": "x"})
        self.call("POST", base, {"parent_path": "x", "name": "y"})
        self.call("POST", base, {"parent_path": "", "name": "z"})
        for bad in ({"parent_path": "", "name": ".."}, {"parent_path": "../etc", "name": "q"},
                    {"parent_path": "", "name": "a/b"}, {"parent_path": "", "name": ""}):
            self.call("POST", base, bad, expect=400)
        moved = self.call("POST", base + "/move", {"from_path": "x", "to_parent_path": "z"})["project"]
        self.assertEqual(moved["metadata"]["vault_folder_paths"], ["z/x", "z/x/y", "z"])
        self.call("POST", base + "/move", {"from_path": "z", "to_parent_path": "z/x"}, expect=400)
        left = self.call("POST", base + "/delete", {"folder_path": "z/x"})["project"]
        self.assertEqual(left["metadata"]["vault_folder_paths"], ["z"])
        note = self.note("In B")
        self.call("POST", "/captures/%s/file" % note["id"], {"project_id": b["id"]})
        self.call("POST", "/capture_projects/%s/delete" % b["id"])
        self.assertNotIn(b["id"], [p["id"] for p in self.call("GET", "/capture_projects")["projects"]])
        back = [c for c in self.call("GET", "/captures")["captures"] if c["id"] == note["id"]][0]
        self.assertEqual((back["project_id"], back["status"]), ("", "inbox"))
        self.call("POST", "/capture_projects/_invalid_id_/delete", expect=400)

    def test_a_known_scheduled_job_runs_and_reports_on_the_activity_channel(self):
        self.call("POST", "/test/scheduled_jobs", {"id": "nightly", "title": "Nightly import"})
        run = self.call("POST", "/scheduled_jobs/nightly/run")
        self.assertTrue(run["run_id"])
        self.call("POST", "/scheduled_jobs/missing/run", expect=404)
        self.call("POST", "/scheduled_jobs/_invalid_id_/run", expect=400)
        deadline = time.monotonic() + 5
        states = []
        while time.monotonic() < deadline:
            recent = self.call("GET", "/activity/status")["recent"]
            states = [e["state"] for e in recent if e.get("run_id") == run["run_id"]]
            if "completed" in states:
                break
            time.sleep(0.1)
        self.assertEqual(states, ["started", "completed"])
        event = [e for e in recent if e.get("run_id") == run["run_id"]][0]
        self.assertEqual((event["source"], event["job_id"]), ("scheduled_job", "nightly"))


if __name__ == "__main__":
    unittest.main()
