"""The simulated X sign-in: start, the loopback listener's redirect and callback, poll, disconnect."""

import json
import unittest
import urllib.error
import urllib.parse
import urllib.request

from .helpers import BackendProcess


class XOAuthTest(unittest.TestCase):
    def setUp(self):
        self.backend = BackendProcess().start()
        self.addCleanup(self.backend.cleanup)

    def call(self, method, path, body=None):
        return self.backend.request(method, path, body=body)[:2]

    def configure(self, client_id="cid", secret="very-secret"):
        self.assertEqual(self.call("POST", "/test/x_oauth/client", {"client_id": client_id, "client_secret": secret})[0], 200)

    def test_status_reports_missing_settings_and_start_refuses(self):
        reply = self.call("GET", "/x/oauth/status")[1]
        self.assertEqual((reply["connected"], reply["client_id_configured"], reply["client_secret_configured"]),
                         (False, False, False))
        self.assertTrue(reply["required_callback_uri"].startswith("http://127.0.0.1:"))
        self.assertTrue(reply["simulated"])
        status, start = self.call("GET", "/x/oauth/start")
        self.assertEqual(status, 400)
        self.assertFalse(start["ok"])

    def test_client_comes_from_the_x_api_plugin_settings(self):
        folder = self.backend.home / ".kavo" / "plugins" / "x_api"
        folder.mkdir(parents=True)
        (folder / "plugin.toml").write_text(
            'name = "X"\n[settings]\nfields = [ { key = "client_id" }, { key = "client_secret", type = "secret" } ]\n')
        status, _ = self.call("PUT", "/preferences/plugins/x_api/settings",
                              {"settings": {"client_id": "plug-id", "client_secret": "plug-secret"}})
        self.assertEqual(status, 200)
        reply = self.call("GET", "/x/oauth/status")[1]
        self.assertEqual((reply["client_id_configured"], reply["client_secret_configured"]), (True, True))
        status, start = self.call("GET", "/x/oauth/start")
        self.assertEqual(status, 200)
        self.assertIn("client_id=plug-id", start["authorize_url"])
        self.assertNotIn("plug-secret", json.dumps(self.call("GET", "/x/oauth/status")[1]))

    def test_sign_in_through_the_listener_then_disconnect(self):
        self.configure()
        status, start = self.call("GET", "/x/oauth/start")
        self.assertEqual(status, 200)
        self.assertEqual(start["redirect_uri"], self.call("GET", "/x/oauth/status")[1]["required_callback_uri"])
        state = start["state"]
        self.assertEqual(self.call("GET", "/x/oauth/poll?state=" + urllib.parse.quote(state))[1],
                         {"ok": True, "status": "pending"})
        # A callback with another state is refused and changes nothing.
        bad = start["redirect_uri"] + "?code=c&state=other"
        with self.assertRaises(urllib.error.HTTPError) as refused:
            urllib.request.urlopen(bad, timeout=5)
        self.assertEqual(refused.exception.code, 400)
        with urllib.request.urlopen(start["authorize_url"], timeout=5) as page:
            self.assertEqual(page.status, 200)
        poll = self.call("GET", "/x/oauth/poll?state=" + urllib.parse.quote(state))[1]
        self.assertEqual(poll, {"ok": True, "status": "connected", "username": "kavo_simulated"})
        reply = self.call("GET", "/x/oauth/status")[1]
        self.assertTrue(reply["connected"])
        self.assertEqual(reply["username"], "kavo_simulated")
        self.assertTrue(reply["token_expires_at"].endswith("Z"))
        log = json.dumps(reply["oauth_log_tail"])
        for secret in ("very-secret", state, "code="):
            self.assertNotIn(secret, log)
        # The used state cannot complete again.
        with self.assertRaises(urllib.error.HTTPError):
            urllib.request.urlopen(start["redirect_uri"] + "?code=c&state=" + urllib.parse.quote(state), timeout=5)
        self.assertEqual(self.call("POST", "/x/oauth/disconnect"), (200, {"ok": True}))
        self.assertFalse(self.call("GET", "/x/oauth/status")[1]["connected"])

    def test_poll_of_unknown_or_denied_sign_in(self):
        self.assertEqual(self.call("GET", "/x/oauth/poll?state=nope")[1]["ok"], False)
        self.configure()
        state = self.call("GET", "/x/oauth/start")[1]["state"]
        self.assertEqual(self.call("POST", "/test/x_oauth/fail", {"state": state})[0], 200)
        poll = self.call("GET", "/x/oauth/poll?state=" + urllib.parse.quote(state))[1]
        self.assertEqual((poll["status"], poll["message"]), ("error", "The user denied access."))


if __name__ == "__main__":
    unittest.main()
