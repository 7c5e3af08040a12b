"""The doctor report and the background-run ledger against a real process."""

import re
import time
import unittest

from .helpers import BackendProcess


class DiagnosticsTest(unittest.TestCase):
    def setUp(self):
        # Nothing listens on this port: the bridge check must say so quickly.
        self.backend = BackendProcess(env={"KAVO_CALENDAR_URL": "http://127.0.0.1:9"}).start()
        self.addCleanup(self.backend.cleanup)

    def request(self, method, path, body=None):
        return self.backend.request(method, path, body=body)[:2]

    def test_doctor_reports_its_checks(self):
        status, report = self.request("GET", "/diagnostics/doctor")
        self.assertEqual(status, 200)
        checks = {c["name"]: c for c in report["checks"]}
        self.assertTrue(checks["storage"]["ok"])
        # Names and details are shown as they come ("key: value"): they read as words, the amount
        # with its unit.
        self.assertTrue(all(re.fullmatch(r"[a-z ]+", name) for name in checks), list(checks))
        free, = checks["storage"]["detail"].items()
        self.assertEqual(free[0], "free space")
        self.assertRegex(free[1], r"^\d+ MB$")
        self.assertEqual(set(checks["download tools"]["detail"]), {"yt-dlp", "ffmpeg"})
        self.assertTrue(set(checks["download tools"]["detail"].values()) <= {"found", "missing"})
        self.assertFalse(checks["bridge"]["ok"])
        self.assertEqual(checks["bridge"]["detail"]["error"], "unreachable")
        self.assertFalse(checks["model"]["ok"])
        self.assertFalse(report["ok"])
        self.assertIsInstance(report["elapsed_ms"], int)
        self.assertIn("bridge: unreachable", report["warnings"])
        self.assertEqual(report["autonomy_posture"], {"level": "ok", "notes": []})
        self.assertIn("__fallback__", report["skip_reason_catalog"])
        self.assertEqual(self.request("PUT", "/abilities/email", {"level": "allowed"})[0], 200)
        self.assertEqual(self.request("GET", "/diagnostics/doctor")[1]["autonomy_posture"]["level"], "warn")

    def test_doctor_failure_is_500_with_error(self):
        self.request("POST", "/test/diagnostics/fail", {"fail": "disk on fire"})
        status, reply = self.request("GET", "/diagnostics/doctor")
        self.assertEqual(status, 500)
        self.assertEqual(reply["error"], "disk on fire")

    def test_ledger_filters_by_kind_and_status(self):
        self.request("POST", "/test/task_ledger/run", {"kind": "cron", "status": "ok", "task_name": "digest"})
        time.sleep(0.01)
        self.request("POST", "/test/task_ledger/run", {"kind": "idle_tick", "status": "skipped", "task_name": "tick",
                                                      "skip_reason": "daily idle tick limit"})
        time.sleep(0.01)
        self.request("POST", "/test/task_ledger/run", {"kind": "cron", "status": "error", "task_name": "sync",
                                                      "error_summary": "boom"})
        rows = self.request("GET", "/task_ledger/recent?limit=50")[1]["rows"]
        self.assertEqual([r["task_name"] for r in rows], ["sync", "tick", "digest"])
        self.assertEqual(rows[1]["skip_reason"], "daily idle tick limit")
        self.assertIsInstance(rows[0]["duration_ms"], int)
        cron = self.request("GET", "/task_ledger/recent?limit=50&kind=cron")[1]["rows"]
        self.assertEqual([r["task_name"] for r in cron], ["sync", "digest"])
        errors = self.request("GET", "/task_ledger/recent?limit=50&kind=cron&status=error")[1]["rows"]
        self.assertEqual([r["error_summary"] for r in errors], ["boom"])
        self.assertEqual(len(self.request("GET", "/task_ledger/recent?limit=1")[1]["rows"]), 1)

    def test_scheduled_job_runs_reach_the_ledger(self):
        self.request("POST", "/test/scheduled_jobs", {"id": "nightly", "title": "Nightly"})
        self.assertEqual(self.request("POST", "/scheduled_jobs/nightly/run")[0], 200)
        deadline = time.monotonic() + 10
        rows = []
        while time.monotonic() < deadline:
            rows = self.request("GET", "/task_ledger/recent?kind=cron")[1]["rows"]
            if rows and rows[0]["status"] == "ok":
                break
            time.sleep(0.1)
        self.assertEqual(rows[0]["status"], "ok")
        self.assertEqual(rows[0]["task_name"], "nightly")


if __name__ == "__main__":
    unittest.main()
