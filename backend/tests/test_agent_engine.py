"""The agent engine status read before an unprompted welcome."""

import unittest
from pathlib import Path

from .helpers import BackendProcess


class AgentEngineStatusTest(unittest.TestCase):
    def setUp(self):
        self.backend = BackendProcess().start()
        self.addCleanup(self.backend.cleanup)

    def status(self):
        return self.backend.request("GET", "/preferences/mlx/status")[:2]

    def test_probe_ok_without_first_run_flags(self):
        status, reply = self.status()
        self.assertEqual(status, 200)
        self.assertIs(reply["agent_engine_probe"]["ok"], True)
        self.assertNotIn("first_run_validation_required", reply)

    def test_first_run_flags_follow_preferences(self):
        self.backend.request("POST", "/preferences", body={"first_run_validation_required": True,
                                                          "first_run_ready_for_chat": True,
                                                          "first_run_proactive_welcome_enabled": "yes"})
        reply = self.status()[1]
        self.assertIs(reply["first_run_validation_required"], True)
        self.assertIs(reply["first_run_ready_for_chat"], True)
        # Only booleans are reported; anything else counts as absent.
        self.assertNotIn("first_run_proactive_welcome_enabled", reply)

    def test_venv_installed_follows_the_local_model_environment(self):
        self.assertIs(self.status()[1]["venv_installed"], False)
        bin_dir = Path(self.backend.home) / ".kavo" / "mlx-venv" / "bin"
        bin_dir.mkdir(parents=True)
        self.assertIs(self.status()[1]["venv_installed"], False)
        (bin_dir / "python3").write_text("")
        self.assertIs(self.status()[1]["venv_installed"], True)

    def test_needs_token(self):
        self.assertEqual(self.backend.request("GET", "/preferences/mlx/status", token=None)[0], 403)


if __name__ == "__main__":
    unittest.main()
