"""The General pane's setup and reset actions against a real process."""

import os
import tempfile
import unittest
from pathlib import Path

from .helpers import BackendProcess


class SettingsSetupTest(unittest.TestCase):
    def setUp(self):
        data = tempfile.TemporaryDirectory(prefix="kavo-data-")
        self.addCleanup(data.cleanup)
        self.data = Path(data.name)
        self.backend = BackendProcess(env={"XDG_DATA_HOME": data.name}).start()
        self.addCleanup(self.backend.cleanup)
        self.kavo = self.backend.home / ".kavo"

    def post(self, path, body=None):
        return self.backend.request("POST", path, body=body)[:2]

    def trash(self):
        folder = self.data / "Trash" / "files"
        return sorted(os.listdir(folder)) if folder.exists() else []

    def test_identity_reset_writes_templates_and_keeps_the_old_files(self):
        workspace = self.kavo / "workspace"
        workspace.mkdir(parents=True)
        (workspace / "IDENTITY.md").write_text("Name: Edited\n")
        self.assertEqual(self.post("/onboarding/reset"), (200, {"ok": True}))
        self.assertIn("Name: Kavo", (workspace / "IDENTITY.md").read_text())
        self.assertTrue(any(name.startswith("kavo-IDENTITY.md-") for name in self.trash()))

    def test_rerun_removes_runtimes_and_the_setup_marker(self):
        (self.kavo / "runtimes" / "python").mkdir(parents=True)
        (self.kavo / ".setup_wizard_done").write_text("")
        (self.kavo / "kavo_config.toml").write_text("wizard_done = true\n[server]\nport = 1\n")
        self.assertEqual(self.post("/setup/rerun"), (200, {"ok": True}))
        self.assertFalse((self.kavo / "runtimes").exists())
        self.assertFalse((self.kavo / ".setup_wizard_done").exists())
        self.assertEqual((self.kavo / "kavo_config.toml").read_text(), "[server]\nport = 1\n")

    def test_full_reset_forgets_preferences_and_trashes_the_workspace(self):
        self.assertEqual(self.post("/preferences", {"theme": "dark"})[0], 200)
        self.post("/onboarding/reset")
        self.assertEqual(self.post("/setup/full_reset"), (200, {"ok": True}))
        self.assertNotIn("theme", self.backend.request("GET", "/preferences")[1])
        self.assertFalse((self.kavo / "workspace").exists())
        self.assertTrue(any(name.startswith("kavo-workspace-") for name in self.trash()))


if __name__ == "__main__":
    unittest.main()
