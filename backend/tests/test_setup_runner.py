"""The setup runner against a real process: runs, faults, skip, retry and setup completion."""

import time
import unittest

from .helpers import BackendProcess


class SetupRunnerTest(unittest.TestCase):
    def setUp(self):
        self.backend = BackendProcess(env={"KAVO_STANDIN_SETUP_SECONDS": "0.3"}).start()
        self.addCleanup(self.backend.cleanup)

    def request(self, method, path, body=None):
        return self.backend.request(method, path, body=body)[:2]

    def wait_for_step(self, wanted):
        deadline = time.time() + 20
        while True:
            status = self.request("GET", "/setup/status")[1]
            if status["step"] == wanted:
                return status
            self.assertLess(time.time(), deadline, status)
            time.sleep(0.05)

    def test_a_run_goes_through_its_steps_in_order(self):
        self.assertEqual(self.request("GET", "/setup/status")[1]["step"], "")
        self.assertEqual(self.request("POST", "/setup/run", {"steps": ["searxng", "bogus"]})[0], 400)
        self.assertEqual(self.request("POST", "/setup/run", {"steps": []})[0], 400)
        started = self.request("POST", "/setup/run", {"steps": ["utility_model", "kraken", "searxng"]})
        self.assertEqual(started, (200, {"ok": True, "message": "Setup started."}))
        first = self.request("GET", "/setup/status")[1]
        self.assertEqual((first["step"], first["running"], first["progress"]), ("searxng", True, []))
        done = self.wait_for_step("done")
        self.assertEqual(done["progress"], ["searxng", "kraken", "utility_model"])
        self.assertFalse(done["running"])
        self.assertEqual(self.request("GET", "/preferences/searxng/status")[1], {"status": "running"})
        self.assertTrue((self.backend.home / ".kavo" / "mlx-utility-venv" / "SIMULATED").is_file())
        self.assertFalse((self.backend.home / ".kavo" / "playwright-venv").exists())

    def test_a_failed_step_is_retried_or_skipped(self):
        self.request("POST", "/test/setup/script", {"fail": {"searxng": "docker", "kraken": "model files missing"}})
        self.request("POST", "/setup/run", {"steps": ["searxng", "kraken", "playwright"]})
        failed = self.wait_for_step("failed")
        self.assertTrue(failed["error"].startswith("searxng: permission denied"), failed)
        self.assertIn("docker.sock", failed["error"])
        self.assertEqual(self.request("POST", "/setup/retry_step?step=kraken")[0], 400)
        self.assertEqual(self.request("POST", "/setup/retry_step?step=searxng")[0], 200)
        retrying = self.request("GET", "/setup/status")[1]
        self.assertEqual((retrying["step"], retrying["retry_running"], retrying["running"]), ("searxng", True, True))
        self.assertEqual(self.request("POST", "/setup/retry_step?step=searxng")[0], 409)
        failed = self.wait_for_step("failed")
        self.assertEqual(failed["error"], "kraken: model files missing")
        self.assertEqual(failed["progress"], ["searxng"])
        self.assertEqual(self.request("POST", "/setup/skip_step?step=kraken")[0], 200)
        done = self.wait_for_step("done")
        self.assertEqual(done["progress"], ["searxng", "kraken_skipped", "playwright"])

    def test_skipping_the_running_step_and_scripted_retry_conflicts(self):
        self.request("POST", "/test/setup/script", {"step_seconds": 30, "retry_conflicts": 1})
        self.request("POST", "/setup/run", {"steps": ["playwright", "kraken"]})
        self.assertEqual(self.request("GET", "/setup/status")[1]["step"], "kraken")
        self.assertEqual(self.request("POST", "/setup/skip_step?step=playwright")[0], 200)
        self.assertEqual(self.request("GET", "/setup/status")[1]["step"], "kraken")
        self.assertEqual(self.request("POST", "/setup/skip_step?step=kraken")[0], 200)
        status = self.request("GET", "/setup/status")[1]
        self.assertEqual((status["step"], status["progress"]), ("done", ["playwright_skipped", "kraken_skipped"]))
        status, reply = self.request("POST", "/setup/retry_step?step=kraken")
        self.assertEqual((status, reply["message"]), (409, "A retry of kraken is already in progress."))
        self.assertEqual(self.request("POST", "/setup/skip_step?step=nonsense")[0], 400)

    def test_complete_waits_for_a_verified_model_then_records_setup(self):
        config = self.backend.home / ".kavo" / "kavo_config.toml"
        config.write_text("[server]\nport = 1\nwizard_done = false\n")
        self.request("POST", "/preferences", {"first_run_setup_state": "configuring"})
        status, reply = self.request("POST", "/setup/complete")
        self.assertEqual(status, 409)
        self.assertIn("not verified", reply["error"])
        self.assertNotIn("wizard_done = true", config.read_text())
        self.request("POST", "/preferences", {"first_run_setup_state": "ready"})
        self.assertEqual(self.request("POST", "/setup/complete"), (200, {"ok": True}))
        self.assertEqual(config.read_text(), "wizard_done = true\n[server]\nport = 1\n")


if __name__ == "__main__":
    unittest.main()
