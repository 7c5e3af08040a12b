"""The optional runtimes: status, install with its log, doctor and removal."""

import json
import os
import threading
import unittest

from .helpers import BackendProcess, wait_until


class SoftwareRuntimesTest(unittest.TestCase):
    def setUp(self):
        self.backend = BackendProcess().start()
        self.addCleanup(self.backend.cleanup)
        self.call("POST", "/test/software/install_seconds", {"seconds": 0.5})

    def call(self, method, path, body=None, token="default"):
        return self.backend.request(method, path, body=body, token=token)[:2]

    def test_install_reports_logs_and_removes(self):
        for name in ("chatterbox", "hyperframes"):
            status, reply = self.call("GET", "/software/%s/status" % name)
            self.assertEqual(status, 200)
            self.assertIs(reply["installed"], False)
            self.assertEqual(reply["install_log_path"], "~/.kavo/logs/%s_install.log" % name)
            results = {}
            worker = threading.Thread(target=lambda: results.update(
                install=self.call("POST", "/software/%s/install" % name, {"reinstall": False})))
            worker.start()
            self.assertTrue(wait_until(lambda: self.call("GET", "/software/%s/status" % name)[1]["installing"], 5))
            self.assertEqual(self.call("POST", "/software/%s/install" % name, {"reinstall": True})[0], 409)
            worker.join(10)
            self.assertEqual(results["install"], (200, {"ok": True, "message": "Installed."}))
            reply = self.call("GET", "/software/%s/status" % name)[1]
            self.assertIs(reply["installed"], True)
            self.assertIs(reply["installing"], False)
            log = os.path.join(self.backend.home, ".kavo", "logs", "%s_install.log" % name)
            with open(log) as f:
                self.assertIn("Install finished.", f.read())
            self.assertEqual(os.stat(log).st_mode & 0o777, 0o600)
            self.assertEqual(self.call("POST", "/software/%s/remove" % name, {"clear_cache": True}),
                             (200, {"ok": True, "message": "Removed."}))
            self.assertIs(self.call("GET", "/software/%s/status" % name)[1]["installed"], False)

    def test_hyperframes_status_and_doctor_hold_no_environment(self):
        doctor = self.call("POST", "/software/hyperframes/doctor")[1]
        self.assertIs(doctor["ok"], False)
        self.assertEqual(doctor["error"], "Hyperframes is not installed.")
        self.call("POST", "/software/hyperframes/install", {"reinstall": False})
        status = self.call("GET", "/software/hyperframes/status")[1]
        self.assertEqual(status["version"], "0.4.2")
        self.assertEqual(status["node_version"], "22.11.0")
        doctor = self.call("POST", "/software/hyperframes/doctor")[1]
        text = json.dumps(doctor)
        self.assertNotIn(self.backend.token, text)
        self.assertNotIn("PATH", text)
        self.assertNotIn(str(self.backend.home), text)

    def test_bad_bodies_and_wrong_token(self):
        self.assertEqual(self.call("POST", "/software/chatterbox/install", {"reinstall": "yes"})[0], 400)
        for path in ("/software/chatterbox/status", "/software/hyperframes/status"):
            self.assertEqual(self.call("GET", path, token="wrong")[0], 403)
        self.assertEqual(self.call("POST", "/software/chatterbox/install", {"reinstall": False}, token="wrong")[0], 403)
        self.assertIs(self.call("GET", "/software/chatterbox/status")[1]["installed"], False)


if __name__ == "__main__":
    unittest.main()
