"""Ability grants and pending grant offers against a real process."""

import unittest

from .helpers import BackendProcess


class AbilitiesTest(unittest.TestCase):
    def setUp(self):
        self.backend = BackendProcess().start()
        self.addCleanup(self.backend.cleanup)

    def request(self, method, path, body=None):
        return self.backend.request(method, path, body=body)[:2]

    def grant(self, ability):
        status, reply = self.request("GET", "/abilities")
        self.assertEqual(status, 200)
        return next(item for item in reply["abilities"] if item["ability_id"] == ability)

    def test_defaults_listed_for_every_ability(self):
        status, reply = self.request("GET", "/abilities")
        self.assertEqual(status, 200)
        ids = [item["ability_id"] for item in reply["abilities"]]
        self.assertEqual(ids, ["anticipatory_work", "email", "email_send"])
        send = self.grant("email_send")
        self.assertTrue(send["standing_grant"])
        self.assertTrue(send["privileged"])
        self.assertEqual(send["grant"], {"level": "ask", "bounds": {
            "max_actions_per_day": 0, "active_hours_only": True, "source_prefixes": [], "recipient_allowlist": []}})
        self.assertEqual(send["usage_today"], 0)

    def test_save_keeps_level_and_bounds(self):
        body = {"level": "allowed", "bounds": {"source_prefixes": [], "max_actions_per_day": 20,
                                               "active_hours_only": False, "recipient_allowlist": ["@example.org"]}}
        self.assertEqual(self.backend.confirmed_request("PUT", "/abilities/email_send", body)[0], 200)
        send = self.grant("email_send")
        self.assertEqual(send["grant"], body)
        self.assertEqual(self.request("GET", "/preferences")[1]["_config_abilities"], {"email_send": "allowed"})

    def test_refusals(self):
        cases = [
            ("email_send", {"level": "notify"}, 400, "invalid_level"),
            ("email", {"level": "sometimes"}, 400, "invalid_level"),
            ("email", {"level": "ask", "bounds": {"max_actions_per_day": 101}}, 400, "invalid_max_actions_per_day"),
            ("email", {"level": "ask", "bounds": {"max_actions_per_day": True}}, 400, "invalid_max_actions_per_day"),
            ("email", {"level": "ask", "bounds": {"recipient_allowlist": ["x" * 129]}}, 400,
             "invalid_recipient_allowlist"),
            ("email", {"level": "ask", "bounds": {"recipient_allowlist": ["a@b.co"] * 51}}, 400,
             "invalid_recipient_allowlist"),
            ("nothing", {"level": "ask"}, 404, "ability_not_found"),
        ]
        for ability, body, status, error in cases:
            with self.subTest(ability=ability, body=body):
                self.assertEqual(self.request("PUT", "/abilities/" + ability, body), (status, {"error": error}))
        self.assertEqual(self.grant("email")["grant"]["level"], "ask")

    def test_the_preferences_route_sets_no_level_its_own_route_refuses(self):
        cases = [
            ({"email_send": "notify"}, 400, "invalid_level"),
            ({"email_send": "allowed"}, 403, "owner_confirmation_required"),
            ({"email": "Allowed "}, 400, "invalid_level"),
            ({"email": None}, 400, "invalid_level"),
            ("allowed", 400, "invalid_abilities"),
        ]
        for abilities, status, error in cases:
            with self.subTest(abilities=abilities):
                reply = self.request("POST", "/preferences", {"_config_abilities": abilities})
                self.assertEqual((reply[0], reply[1]["error"]), (status, error))
        self.assertNotIn("_config_abilities", self.request("GET", "/preferences")[1])
        self.assertEqual([self.grant(a)["grant"]["level"] for a in ("email", "email_send")], ["ask", "ask"])
        for level in ("ask", "off"):
            self.assertEqual(self.request("POST", "/preferences", {"_config_abilities": {"email_send": level}})[0], 200)
        self.assertEqual(self.request("POST", "/preferences", {"_config_abilities": {"email": "notify"}})[0], 200)
        self.assertEqual(self.grant("email")["grant"]["level"], "notify")

    def test_usage_and_pending_offers(self):
        self.assertEqual(self.request("POST", "/test/abilities/usage", {"ability_id": "email_send", "count": 3})[0], 200)
        self.assertEqual(self.grant("email_send")["usage_today"], 3)
        first = self.request("POST", "/test/grant-offers", {"ability": "email", "suggested_level": "notify",
                                                            "rationale": "You asked twice."})[1]["offer_id"]
        second = self.request("POST", "/test/grant-offers", {"ability": "email_send",
                                                             "suggested_level": "allowed"})[1]["offer_id"]
        status, reply = self.request("GET", "/grant-offers/pending")
        self.assertEqual(status, 200)
        self.assertEqual([offer["id"] for offer in reply["offers"]], [first, second])
        self.assertEqual(reply["offers"][0]["rationale"], "You asked twice.")
        self.assertRegex(reply["offers"][0]["created_at"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$")
        self.assertEqual(self.request("POST", "/grant-offers/%s/resolve" % first,
                                      {"decision": "accept", "level": "notify"})[0], 200)
        self.assertEqual([offer["id"] for offer in self.request("GET", "/grant-offers/pending")[1]["offers"]],
                         [second])
        self.assertEqual(self.grant("email")["grant"]["level"], "notify")


if __name__ == "__main__":
    unittest.main()
