"""The Network pane's routes against a real process: container actions, setup and the extension."""

import time
import unittest

from .helpers import BackendProcess


class NetworkSettingsTest(unittest.TestCase):
    def setUp(self):
        self.backend = BackendProcess(env={"KAVO_STANDIN_SETUP_SECONDS": "0.5"}).start()
        self.addCleanup(self.backend.cleanup)

    def request(self, method, path, body=None):
        return self.backend.request(method, path, body=body)[:2]

    def test_container_state_machine(self):
        self.assertEqual(self.request("GET", "/preferences/searxng/status"), (200, {"status": "not installed"}))
        status, reply = self.request("POST", "/preferences/searxng/start")
        self.assertEqual((status, reply["ok"]), (200, False))
        self.assertIn("Setup", reply["error"])
        self.assertEqual(self.request("POST", "/setup/run", {"steps": ["other"]})[0], 400)
        self.assertEqual(self.request("POST", "/setup/run", {"steps": ["searxng"]})[1]["ok"], True)
        self.assertEqual(self.request("GET", "/setup/status")[1]["step"], "searxng")
        deadline = time.time() + 20
        while self.request("GET", "/setup/status")[1]["step"] != "done":
            self.assertLess(time.time(), deadline)
            time.sleep(0.1)
        self.assertEqual(self.request("GET", "/preferences/searxng/status")[1], {"status": "running"})
        self.assertTrue(self.request("GET", "/preferences")[1]["_config_search"]["use_local_docker"])
        self.assertEqual(self.request("POST", "/preferences/searxng/stop")[1], {"ok": True, "message": "SearXNG stopped."})
        self.assertEqual(self.request("GET", "/preferences/searxng/status")[1], {"status": "stopped"})
        self.assertTrue(self.request("POST", "/preferences/searxng/restart")[1]["ok"])
        self.assertEqual(self.request("GET", "/preferences/searxng/status")[1], {"status": "running"})
        self.assertTrue(self.request("POST", "/preferences/searxng/remove")[1]["ok"])
        self.assertFalse(self.request("GET", "/preferences")[1]["_config_search"]["use_local_docker"])
        self.assertEqual(self.request("GET", "/preferences/searxng/status")[1], {"status": "not installed"})

    def test_local_search_is_chosen_only_once_installed(self):
        # A new user who skipped the local search setup: nothing stored, nothing installed.
        for stored, local, port in [(None, False, None), ({"port": 9000}, False, 9000), ({"use_local_docker": True}, True, 9000)]:
            with self.subTest(stored=stored):
                if stored is not None:
                    self.assertEqual(self.request("POST", "/preferences", {"_config_search": stored})[0], 200)
                shown = self.request("GET", "/preferences")[1]["_config_search"]
                self.assertIs(shown["use_local_docker"], local)
                self.assertEqual(shown.get("port"), port)

    def test_search_keys_are_never_read_back(self):
        self.request("POST", "/preferences", {"_config_search": {"brave_api_key": "b-key", "port": 8888}})
        section = self.request("GET", "/preferences")[1]["_config_search"]
        self.assertNotIn("brave_api_key", section)
        self.assertTrue(section["brave_api_key_set"])
        self.request("POST", "/preferences", {"_config_search": {"brave_api_key_clear": True}})
        self.assertFalse(self.request("GET", "/preferences")[1]["_config_search"].get("brave_api_key_set", False))

    def test_extension_capture_pin_and_forget(self):
        self.assertEqual(self.request("GET", "/browser_extension/status"),
                         (200, {"agent_capture_enabled": False, "pinned_extension_id": ""}))
        self.assertEqual(self.request("POST", "/browser_extension/settings", {"agent_capture_enabled": True}),
                         (200, {"agent_capture_enabled": True, "pinned_extension_id": ""}))
        self.request("POST", "/testhost/browser_extension/pin", {"id": "ext-1"})
        self.assertEqual(self.request("GET", "/browser_extension/status")[1]["pinned_extension_id"], "ext-1")
        self.assertEqual(self.request("POST", "/browser_extension/settings", {"forget_extension_binding": True}),
                         (200, {"agent_capture_enabled": True, "pinned_extension_id": ""}))
        for body in ({"agent_capture_enabled": 1}, {}, {"agent_capture_enabled": True, "forget_extension_binding": True},
                     {"forget_extension_binding": False}):
            self.assertEqual(self.request("POST", "/browser_extension/settings", body)[0], 400, body)


if __name__ == "__main__":
    unittest.main()
