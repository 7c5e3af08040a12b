"""The About You status counts against a real process."""

import unittest

from .helpers import BackendProcess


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


if __name__ == "__main__":
    unittest.main()
