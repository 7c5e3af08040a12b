"""The About You status counts against a real process."""

import unittest

from .helpers import BackendProcess, wait_until


class AboutYouStatusTest(unittest.TestCase):
    def setUp(self):
        self.backend = BackendProcess().start()
        self.addCleanup(self.backend.cleanup)

    def request(self, method, path, body=None, **kwargs):
        return self.backend.request(method, path, body=body, **kwargs)[:2]

    def test_counts_follow_what_is_stored(self):
        self.assertEqual(self.request("GET", "/about_you/status")[1], {"recent_count": 0, "excluded_count": 0})
        self.request("POST", "/test/about_you/recent", {"text": "Works on Kavo"})
        self.request("POST", "/test/about_you/recent", {"text": "Likes tea"})
        self.request("POST", "/test/about_you/exclusion", {"text": "health", "off_limits": True})
        self.request("POST", "/test/about_you/exclusion", {"text": "health"})
        self.assertEqual(self.request("GET", "/about_you/status")[1], {"recent_count": 2, "excluded_count": 1})
        self.assertEqual(self.request("POST", "/test/about_you/recent", {"text": " "})[0], 400)

    def test_status_needs_the_token(self):
        self.assertNotEqual(self.request("GET", "/about_you/status", token="wrong")[0], 200)


class AboutYouProfileTest(unittest.TestCase):
    def setUp(self):
        self.backend = BackendProcess().start()
        self.addCleanup(self.backend.cleanup)
        self.ticket = self.backend.confirmed_request("POST", "/about_you/unlock")[1]["ticket"]

    def call(self, method, path, body=None, ticket="current"):
        headers = {}
        if ticket == "current":
            ticket = self.ticket
        if ticket is not None:
            headers["X-About-You-Ticket"] = ticket
        return self.backend.request(method, path, body=body, headers=headers)[:2]

    def markdown(self):
        return self.call("GET", "/about_you")[1]["markdown"]

    def test_every_route_needs_a_valid_ticket(self):
        routes = [("GET", "/about_you", None), ("PUT", "/about_you", {"markdown": "x"}),
                  ("GET", "/about_you/recent?limit=3", None), ("GET", "/about_you/overlaps", None),
                  ("POST", "/about_you/exclude", {"text": "abc"}), ("POST", "/about_you/recent/forget", {"text": "x"}),
                  ("POST", "/about_you/recent/confirm", {"text": "x"}), ("POST", "/about_you/exclude/restore", {"text": "x"}),
                  ("POST", "/user_model/corrections/a/remove", {}), ("POST", "/about_you/lock", None)]
        for method, path, body in routes:
            for ticket in (None, "wrong"):
                status, reply = self.call(method, path, body, ticket=ticket)
                self.assertEqual(status, 401, (method, path))
                self.assertEqual(reply, {"detail": "About You is locked"})
        self.assertEqual(self.backend.request("GET", "/about_you", token="wrong")[0], 403)

    def test_lock_and_expiry_end_the_ticket(self):
        self.assertEqual(self.call("GET", "/about_you")[0], 200)
        self.assertEqual(self.call("POST", "/about_you/lock")[0], 200)
        self.assertEqual(self.call("GET", "/about_you")[0], 401)
        self.backend.request("POST", "/test/about_you/ticket_lifetime", {"seconds": 0})
        status, reply = self.backend.confirmed_request("POST", "/about_you/unlock")[:2]
        self.assertEqual((status, reply["expires_in"]), (200, 0))
        self.assertEqual(self.call("GET", "/about_you", ticket=reply["ticket"])[0], 401)

    def test_profile_round_trip_and_refusals(self):
        self.assertEqual(self.markdown(), "# About You\n")
        status, reply = self.call("PUT", "/about_you", {"markdown": "# About You\n\n## Work\n- Writes C++\n"})
        self.assertEqual(status, 200)
        self.assertTrue(reply["ok"])
        self.assertIn("last_updated", reply)
        self.assertIn("- Writes C++", self.markdown())
        status, reply = self.call("PUT", "/about_you", {"markdown": 3})
        self.assertEqual(status, 400)
        self.assertIn("detail", reply)

    def test_learned_lines_confirm_and_forget(self):
        self.backend.request("POST", "/test/about_you/recent",
                             {"text": "Drinks tea", "section": "Habits", "provisional": True, "note": "from chat"})
        recent = self.call("GET", "/about_you/recent?limit=12")[1]["recent"]
        self.assertEqual([(r["text"], r["section_label"], r["provisional"], r["note"]) for r in recent],
                         [("Drinks tea", "Habits", True, "from chat")])
        self.assertIn("## Habits\n- Drinks tea", self.markdown())
        self.assertEqual(self.call("POST", "/about_you/recent/confirm", {"text": "drinks TEA"})[0], 200)
        self.assertFalse(self.call("GET", "/about_you/recent")[1]["recent"][0]["provisional"])
        self.assertEqual(self.call("POST", "/about_you/recent/confirm", {"text": "Drinks tea"})[0], 404)
        status, reply = self.call("POST", "/about_you/recent/forget", {"text": "Drinks tea", "exact": True})
        self.assertEqual((status, reply["removed"]), (200, 2))
        self.assertEqual(self.call("GET", "/about_you/recent")[1]["recent"], [])
        self.assertNotIn("Drinks tea", self.markdown())

    def test_exclude_purges_and_restore_takes_it_back(self):
        self.call("PUT", "/about_you", {"markdown": "# About You\n\n## Health\n- Has a bad knee\n- Runs\n"})
        self.backend.request("POST", "/test/about_you/recent", {"text": "Bad knee again", "section": "Health"})
        status, reply = self.call("POST", "/about_you/exclude", {"text": "bad knee", "off_limits": False})
        self.assertEqual(status, 200)
        self.assertEqual(reply["purged"], {"profile": 2, "recent": 1})
        text = self.markdown()
        self.assertIn("## Not about me\n- bad knee _(excluded ", text)
        self.assertNotIn("Has a bad knee", text)
        self.assertEqual(self.call("POST", "/about_you/exclude", {"text": "bad knee"})[1], {"ok": True, "already": True})
        self.assertEqual(self.call("POST", "/about_you/exclude", {"text": "politics", "off_limits": True})[0], 200)
        self.assertIn("### Off limits\n- politics _(excluded ", self.markdown())
        self.assertEqual(self.backend.request("GET", "/about_you/status")[1]["excluded_count"], 2)
        # Excluded texts are not learned again.
        self.assertEqual(self.backend.request("POST", "/test/about_you/recent",
                                              {"text": "His Bad Knee hurts", "section": "Health"})[0], 409)
        self.assertEqual(self.call("POST", "/about_you/exclude/restore", {"text": "bad knee", "off_limits": False})[1],
                         {"ok": True, "restored": 1})
        self.assertNotIn("bad knee", self.markdown())
        self.assertIn("politics", self.markdown())
        self.assertEqual(self.call("POST", "/about_you/exclude", {"text": "  "})[0], 400)

    def test_overlaps_group_lines_that_say_the_same(self):
        self.call("PUT", "/about_you", {"markdown": "# About You\n## Work\n- Works at home\n- Likes Rust\n"
                                                    "## Life\n- works at home\n- Has a cat\n"})
        clusters = self.call("GET", "/about_you/overlaps?limit=6")[1]["clusters"]
        self.assertEqual(clusters, [{"keep": {"section": "Work", "text": "Works at home"},
                                     "drop": [{"section": "Life", "text": "works at home"}]}])
        self.assertEqual(self.call("GET", "/about_you/overlaps?limit=x")[0], 400)

    def test_corrections_are_listed_and_removed(self):
        self.backend.request("POST", "/test/about_you/correction",
                             {"id": "c1", "subject": "home", "corrected_fact": "Lives in Oslo"})
        corrections = self.call("GET", "/about_you")[1]["corrections"]
        self.assertEqual([(c["id"], c["corrected_fact"], c["category"]) for c in corrections],
                         [("c1", "Lives in Oslo", "general")])
        self.assertEqual(self.call("POST", "/user_model/corrections/c1/remove", {"revert_source": False})[0], 200)
        self.assertEqual(self.call("GET", "/about_you")[1]["corrections"], [])
        self.assertEqual(self.call("POST", "/user_model/corrections/c1/remove", {})[0], 404)

    def test_the_agent_learns_through_its_tool(self):
        status = self.backend.request("POST", "/send", body={"text": "/remember Food: Likes ramen", "thread_id": "ay-t"})[0]
        self.assertEqual(status, 200)
        self.assertTrue(wait_until(lambda: self.call("GET", "/about_you/recent")[1]["recent"] != []))
        entry = self.call("GET", "/about_you/recent")[1]["recent"][0]
        self.assertEqual((entry["text"], entry["section_label"], entry["provisional"]), ("Likes ramen", "Food", True))
        self.assertIn("## Food\n- Likes ramen", self.markdown())


if __name__ == "__main__":
    unittest.main()
