"""Answers to pending mesh connection requests against a real process."""

import unittest

from .helpers import BackendProcess


class MeshPeersTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.backend = BackendProcess().start()

    @classmethod
    def tearDownClass(cls):
        cls.backend.stop()
        cls.backend.cleanup()

    def raise_request(self, host="studio"):
        status, reply, _ = self.backend.request("POST", "/test/mesh/peers/pending", body={"host_name": host})
        self.assertEqual(status, 200)
        return reply["id"]

    def test_answers_once(self):
        request_id = self.raise_request()
        status, reply, _ = self.backend.request("GET", "/mesh/peers/pending")
        self.assertIn({"id": request_id, "host_name": "studio"}, reply["requests"])
        status, reply, _ = self.backend.request("POST", "/mesh/peers/pending/" + request_id, body={"action": "allow"})
        self.assertEqual((status, reply), (200, {"ok": True, "status": "allowed"}))
        status, reply, _ = self.backend.request("POST", "/mesh/peers/pending/" + request_id, body={"action": "deny"})
        self.assertEqual(status, 409)
        status, reply, _ = self.backend.request("GET", "/test/mesh/peers/pending/" + request_id)
        self.assertEqual(reply["status"], "allowed")

    def test_unknown_and_malformed(self):
        status, _, _ = self.backend.request("POST", "/mesh/peers/pending/peer-unknown", body={"action": "deny"})
        self.assertEqual(status, 404)
        request_id = self.raise_request()
        status, _, _ = self.backend.request("POST", "/mesh/peers/pending/" + request_id, body={"action": "maybe"})
        self.assertEqual(status, 400)


if __name__ == "__main__":
    unittest.main()
