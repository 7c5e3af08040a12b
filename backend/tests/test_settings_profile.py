"""The workspace profile document against a real process."""

import unittest

from .helpers import BackendProcess


class WorkspaceProfileTest(unittest.TestCase):
    def setUp(self):
        self.backend = BackendProcess().start()
        self.addCleanup(self.backend.cleanup)

    def request(self, method, path, body=None):
        return self.backend.request(method, path, body=body)[:2]

    def test_assistant_saved_whole_and_user_kept(self):
        self.request("POST", "/preferences", {"workspace_profile": {"name": "Ada", "call_as": "A"}})
        self.assertEqual(self.request("GET", "/workspace/profile"), (200, {"assistant": {}, "user": {"name": "Ada", "call_as": "A"}}))
        body = {"assistant": {"name": " Kavo ", "creature": "owl", "vibe": "", "emoji": "\U0001F989"}}
        self.assertEqual(self.request("PUT", "/workspace/profile", body)[0], 200)
        status, profile = self.request("GET", "/workspace/profile")
        self.assertEqual(profile["assistant"], body["assistant"])
        self.assertEqual(profile["user"]["name"], "Ada")

    def test_refusals(self):
        self.assertEqual(self.request("PUT", "/workspace/profile", {"assistant": "x"})[0], 400)
        status, reply = self.request("PUT", "/workspace/profile", {"assistant": {"name": 7}})
        self.assertEqual((status, reply), (422, {"error": "name must be text"}))
        self.assertEqual(self.request("PUT", "/workspace/profile", {"assistant": {"vibe": "x" * 201}})[0], 422)


if __name__ == "__main__":
    unittest.main()
