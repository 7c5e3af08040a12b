"""Pending workflow updates: listing, detail with staleness, accept with history, reject."""

import subprocess
import unittest

from .helpers import BackendProcess


class PendingSkillsTest(unittest.TestCase):
    def setUp(self):
        self.backend = BackendProcess().start()
        self.addCleanup(self.backend.cleanup)
        self.skills = self.backend.home / ".kavo" / "skills"

    def call(self, method, path, body=None):
        return self.backend.request(method, path, body=body)[:2]

    def propose(self, name, proposed, **extra):
        status, reply = self.call("POST", "/test/pending_skills", dict(extra, skill_name=name, proposed_content=proposed))
        self.assertEqual(status, 200)
        return reply["id"]

    def test_list_and_detail(self):
        (self.skills / "notes").mkdir(parents=True)
        (self.skills / "notes" / "SKILL.md").write_text("old\n")
        first = self.propose("notes", "new\n", metrics={"baseline_score": 0.5, "candidate_score": 0.7,
                                                        "outcome_source": "kanban"})
        self.propose("fresh", "# Fresh\n")
        listing = self.call("GET", "/evolution/pending_skills")[1]
        self.assertEqual(listing["count"], 2)
        self.assertEqual([p["skill_name"] for p in listing["proposals"]], ["fresh", "notes"])
        self.assertNotIn("proposed_content", listing["proposals"][0])
        self.assertEqual(self.call("GET", "/evolution/capability_metrics")[1]["pending_proposals"], 2)
        detail = self.call("GET", "/evolution/pending_skills/" + first)[1]
        self.assertEqual((detail["baseline_content"], detail["proposed_content"], detail["stale"]), ("old\n", "new\n", False))
        (self.skills / "notes" / "SKILL.md").write_text("edited\n")
        self.assertTrue(self.call("GET", "/evolution/pending_skills/" + first)[1]["stale"])
        self.assertEqual(self.call("POST", "/evolution/pending_skills/%s/accept" % first)[0], 409)
        self.assertEqual(self.call("GET", "/evolution/pending_skills/nope")[0], 404)

    def test_accept_without_history_notes_it(self):
        proposal = self.propose("fresh", "# Fresh\n")
        status, reply = self.call("POST", "/evolution/pending_skills/%s/accept" % proposal)
        self.assertEqual(status, 200)
        self.assertIn("git", reply["git_error"])
        self.assertEqual((self.skills / "fresh" / "SKILL.md").read_text(), "# Fresh\n")
        self.assertEqual(self.call("GET", "/evolution/pending_skills")[1]["count"], 0)

    def test_accept_records_history_in_git(self):
        folder = self.skills / "tracked"
        folder.mkdir(parents=True)
        (folder / "SKILL.md").write_text("v1\n")
        try:
            subprocess.run(["git", "init", "-q"], cwd=str(folder), check=True)
        except (OSError, subprocess.SubprocessError):
            self.skipTest("git is not available")
        proposal = self.propose("tracked", "v2\n")
        status, reply = self.call("POST", "/evolution/pending_skills/%s/accept" % proposal)
        self.assertEqual((status, reply.get("git_error")), (200, None))
        log = subprocess.run(["git", "log", "--oneline"], cwd=str(folder), capture_output=True, text=True).stdout
        self.assertIn("Update workflow tracked", log)

    def test_reject_and_reject_all(self):
        one = self.propose("a", "x")
        self.propose("b", "y")
        self.assertEqual(self.call("POST", "/evolution/pending_skills/%s/reject" % one), (200, {"ok": True}))
        self.assertEqual(self.call("POST", "/evolution/pending_skills/%s/reject" % one)[0], 404)
        self.assertEqual(self.call("POST", "/evolution/pending_skills/reject_all")[1]["rejected"], 1)
        self.assertEqual(self.call("GET", "/evolution/pending_skills")[1]["proposals"], [])

    def test_names_that_leave_the_skills_folder_are_refused(self):
        for name in ("../escape", "a/b", ".hidden"):
            self.assertEqual(self.call("POST", "/test/pending_skills", {"skill_name": name, "proposed_content": "x"})[0], 400)


if __name__ == "__main__":
    unittest.main()
