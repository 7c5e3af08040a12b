"""Work a crashed backend left open is ended when it starts again."""

import unittest

from .helpers import BackendProcess, wait_until


class ActivityRestartTest(unittest.TestCase):
    def test_open_turn_entries_end_with_the_process_that_ran_them(self):
        first = BackendProcess().start()
        self.addCleanup(first.cleanup)
        opened = [
            {"source": "agent", "state": "started", "summary": "Reply started", "run_id": "run_dead", "thread_id": "t"},
            {"source": "approvals", "state": "started", "summary": "Waiting for approval: shell", "job_id": "ap1",
             "thread_id": "t"},
            {"source": "cron", "state": "started", "summary": "Nightly digest", "job_id": "cron1"},
        ]
        for event in opened:
            self.assertEqual(first.request("POST", "/test/publish/activity", body=event)[0], 200)
        self.assertTrue(wait_until(lambda: len(first.request("GET", "/activity/status")[1]["recent"]) >= 3))
        first.proc.kill()  # a crash: nothing of it ends the entries
        first.proc.wait()

        second = BackendProcess(home=str(first.home), token=first.token).start()
        self.addCleanup(second.cleanup)
        status = second.request("GET", "/activity/status")[1]
        latest = {}
        for event in status["recent"]:
            latest[(event["source"], event.get("run_id") or event.get("job_id"))] = event
        self.assertEqual(latest[("agent", "run_dead")]["state"], "stopped")
        self.assertEqual(latest[("agent", "run_dead")]["summary"], "Reply stopped when the backend restarted")
        self.assertEqual(latest[("approvals", "ap1")]["state"], "stopped")
        # Each says what it was, so a reply and its question do not read as one entry twice.
        self.assertEqual(latest[("approvals", "ap1")]["summary"], "Question closed when the backend restarted")
        # Work that is not a chat turn's is left to its owner.
        self.assertEqual(latest[("cron", "cron1")]["state"], "started")
        self.assertFalse([e for e in status["active"] if e["source"] in ("agent", "approvals")])

    def test_the_backend_keeps_its_identity_across_starts(self):
        first = BackendProcess().start()
        self.addCleanup(first.cleanup)
        identity = first.request("GET", "/activity/status")[1]["backend_id"]
        self.assertRegex(identity, r"^kb_[0-9a-f]{24}$")
        first.stop()

        second = BackendProcess(home=str(first.home), token=first.token).start()
        self.addCleanup(second.cleanup)
        self.assertEqual(second.request("GET", "/activity/status")[1]["backend_id"], identity)


if __name__ == "__main__":
    unittest.main()
