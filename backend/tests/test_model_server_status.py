"""The local model server's start-up status and the download settings the main window reads."""

import unittest

from .helpers import BackendProcess


class ModelServerStatusTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.backend = BackendProcess().start()

    @classmethod
    def tearDownClass(cls):
        cls.backend.cleanup()

    def setUp(self):
        self.script({"mode": "off"})
        self.backend.request("POST", "/preferences", body={"mlx_enabled": False})

    def status(self):
        code, body, _ = self.backend.request("GET", "/preferences/mlx/status")
        self.assertEqual(code, 200)
        return body

    def script(self, body, expect=200):
        code, reply, _ = self.backend.request("POST", "/test/mlx/script", body=body)
        self.assertEqual(code, expect, reply)

    def test_without_script_no_server_runs(self):
        body = self.status()
        self.assertIs(body["server_running"], False)
        self.assertEqual(body["runtime_state"]["status"], "stopped")
        self.assertIn("agent_engine_probe", body)
        self.assertIsInstance(body["venv_installed"], bool)
        # Asked for, the missing server is reported as failed with a plain reason.
        self.backend.request("POST", "/preferences", body={"mlx_enabled": True})
        body = self.status()
        self.assertEqual(body["runtime_state"], {"status": "failed",
                                                 "message": "No local model server is available in this backend."})

    def test_scripted_servers(self):
        cases = {
            "starting": ["starting", "starting", "ready"],
            "failing": ["starting", "starting", "failed"],
            "never": ["warming", "warming", "warming"],
            "downloading": ["downloading", "downloading", "ready"],
        }
        for mode, statuses in cases.items():
            with self.subTest(mode=mode):
                self.script({"mode": mode, "polls": 2, "venv_installed": True, "message": "  boom\n"})
                replies = [self.status() for _ in statuses]
                self.assertEqual([r["runtime_state"]["status"] for r in replies], statuses)
                self.assertEqual([r["server_running"] for r in replies], [s == "ready" for s in statuses])
                self.assertTrue(all(r["venv_installed"] is True for r in replies))
                self.assertEqual(self.backend.request("GET", "/test/mlx/script")[1], {"polls": 3})
                if mode == "failing":
                    self.assertEqual(replies[-1]["runtime_state"]["message"], "  boom\n")
                if mode == "downloading":
                    self.assertEqual([r["download_progress"] for r in replies[:2]], [0.333, 0.667])
                    self.assertEqual(replies[1]["download"], {"progress": 0.667})

    def test_script_is_checked(self):
        self.script({"mode": "sideways"}, expect=400)
        self.script({"mode": "starting", "polls": -1}, expect=400)
        self.script({"mode": "starting", "polls": True}, expect=400)

    def test_download_override(self):
        def override(reply):
            return reply[0], reply[1]["operational"]["downloads_dir_override"]

        self.assertEqual(override(self.backend.request("GET", "/preferences/downloads")), (200, ""))
        self.assertEqual(override(self.backend.request("POST", "/preferences/downloads",
                                                       body={"downloads_dir_override": " /srv/downloads "})),
                         (200, "/srv/downloads"))
        self.assertEqual(override(self.backend.request("GET", "/preferences/downloads")), (200, "/srv/downloads"))
        self.assertEqual(self.backend.request("POST", "/preferences/downloads",
                                              body={"downloads_dir_override": "relative/path"})[0], 400)
        self.assertEqual(override(self.backend.request("POST", "/preferences/downloads",
                                                       body={"downloads_dir_override": None})), (200, ""))

if __name__ == "__main__":
    unittest.main()
