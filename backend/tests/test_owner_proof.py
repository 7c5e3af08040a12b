"""Changes the app makes only after the device owner's password need its proof, not just the token."""

import json
import unittest

from kavo_server.owner_proof import HEADER, proof_for

from .helpers import BackendProcess

SHELL_ON = {"allow_shell_execute": True}


class OwnerProofTest(unittest.TestCase):
    def setUp(self):
        self.backend = BackendProcess().start()
        self.addCleanup(self.backend.cleanup)

    def request(self, method, path, body=None):
        return self.backend.request(method, path, body=body)[:2]

    def offer(self, ability):
        return self.request("POST", "/test/grant-offers", {"ability": ability, "suggested_level": "allowed"})[1]["offer_id"]

    def gated_changes(self):
        offer = self.offer("email_send")
        return [
            ("PUT", "/abilities/email_send", {"level": "allowed"}),
            ("POST", "/preferences", {"_config_abilities": {"email_send": "allowed"}}),
            ("POST", "/preferences", SHELL_ON),
            ("POST", "/preferences", {"allow_app_automation": True}),
            ("POST", "/preferences", {"_config_debug_enabled": True}),
            ("POST", "/grant-offers/%s/resolve" % offer, {"decision": "accept", "level": "allowed"}),
            ("POST", "/about_you/unlock", None),
        ]

    def test_the_token_alone_is_refused_with_a_reason_and_nothing_changes(self):
        for method, path, body in self.gated_changes():
            with self.subTest(path=path, body=body):
                status, reply = self.request(method, path, body)
                self.assertEqual(status, 403)
                self.assertEqual(reply["error"], "owner_confirmation_required")
                self.assertIn("password", reply["message"])
        prefs = self.request("GET", "/preferences")[1]
        for key in ("allow_shell_execute", "allow_app_automation", "_config_debug_enabled", "_config_abilities"):
            self.assertNotIn(key, prefs)
        self.assertEqual(len(self.request("GET", "/grant-offers/pending")[1]["offers"]), 1)

    def test_the_owners_proof_lets_each_change_through(self):
        for method, path, body in self.gated_changes():
            with self.subTest(path=path, body=body):
                self.assertEqual(self.backend.confirmed_request(method, path, body)[0], 200)
        prefs = self.request("GET", "/preferences")[1]
        self.assertIs(prefs["allow_shell_execute"], True)
        self.assertEqual(prefs["_config_abilities"], {"email_send": "allowed"})

    def test_a_proof_covers_only_the_change_it_was_made_for(self):
        signed = json.dumps({"allow_app_automation": True}).encode()
        sent = json.dumps(SHELL_ON).encode()
        key, token = self.backend.owner_key, self.backend.token
        cases = {
            "another body": proof_for(key, token, "POST", "/preferences", signed),
            "another route": proof_for(key, token, "POST", "/preferencez", sent),
            "another key": proof_for("0" * 64, token, "POST", "/preferences", sent),
            "another backend's token": proof_for(key, "1" * 64, "POST", "/preferences", sent),
            "no nonce": proof_for(key, token, "POST", "/preferences", sent, nonce="").lstrip(":"),
            "short nonce": proof_for(key, token, "POST", "/preferences", sent, nonce="abc"),
            "not hex": "zz",
        }
        for name, proof in cases.items():
            with self.subTest(name):
                status, _, _ = self.backend.request("POST", "/preferences", body=sent,
                                                    headers={HEADER: proof, "Content-Type": "application/json"})
                self.assertEqual(status, 403)

    def send_with_proof(self, proof, body):
        return self.backend.request("POST", "/preferences", body=body,
                                    headers={HEADER: proof, "Content-Type": "application/json"})[0]

    def test_a_proof_counts_once(self):
        on = json.dumps(SHELL_ON).encode()
        off = json.dumps({"allow_shell_execute": False}).encode()
        proof = proof_for(self.backend.owner_key, self.backend.token, "POST", "/preferences", on)
        self.assertEqual(self.send_with_proof(proof, on), 200)
        self.assertEqual(self.request("POST", "/preferences", off)[0], 200)
        # The same bytes again, for the identical change: refused, and the switch stays off.
        self.assertEqual(self.send_with_proof(proof, on), 403)
        self.assertIs(self.request("GET", "/preferences")[1]["allow_shell_execute"], False)
        # A fresh proof for the same change goes through.
        fresh = proof_for(self.backend.owner_key, self.backend.token, "POST", "/preferences", on)
        self.assertEqual(self.send_with_proof(fresh, on), 200)

    def test_a_refused_proof_is_not_spent(self):
        on = json.dumps(SHELL_ON).encode()
        nonce = "ab" * 16
        wrong = proof_for("0" * 64, self.backend.token, "POST", "/preferences", on, nonce=nonce)
        self.assertEqual(self.send_with_proof(wrong, on), 403)
        right = proof_for(self.backend.owner_key, self.backend.token, "POST", "/preferences", on, nonce=nonce)
        self.assertEqual(self.send_with_proof(right, on), 200)

    def test_changes_that_raise_nothing_need_no_proof(self):
        self.assertEqual(self.backend.confirmed_request("POST", "/preferences", SHELL_ON)[0], 200)
        self.assertEqual(self.backend.confirmed_request("PUT", "/abilities/email_send", {"level": "allowed"})[0], 200)
        for method, path, body in [
            ("POST", "/preferences", SHELL_ON),  # already on
            ("PUT", "/abilities/email_send", {"level": "allowed", "bounds": {"max_actions_per_day": 3}}),
            ("POST", "/preferences", {"allow_app_automation": False, "_config_debug_enabled": False}),
            ("PUT", "/abilities/email", {"level": "allowed"}),  # not privileged
            ("POST", "/grant-offers/%s/resolve" % self.offer("email"), {"decision": "accept", "level": "allowed"}),
        ]:
            with self.subTest(path=path, body=body):
                self.assertEqual(self.request(method, path, body)[0], 200)
        self.assertEqual(self.request("POST", "/preferences", {"allow_shell_execute": False})[0], 200)
        self.assertEqual(self.request("POST", "/preferences", SHELL_ON)[0], 403)


class OwnerProofWithoutKeyTest(unittest.TestCase):
    def test_a_backend_started_without_the_key_accepts_no_gated_change(self):
        backend = BackendProcess(env={"KAVO_OWNER_KEY": ""}).start()
        self.addCleanup(backend.cleanup)
        body = json.dumps(SHELL_ON).encode()
        proof = proof_for("", backend.token, "POST", "/preferences", body)
        status, _, _ = backend.request("POST", "/preferences", body=body,
                                       headers={HEADER: proof, "Content-Type": "application/json"})
        self.assertEqual(status, 403)


if __name__ == "__main__":
    unittest.main()
