"""The mesh stand-in against a real process: requests, peers, connecting, audit, proposals, rapport."""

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

    def call(self, method, path, body=None):
        status, reply, _ = self.backend.request(method, path, body=body)
        return status, reply

    def raise_request(self, host="studio"):
        status, reply = self.call("POST", "/test/mesh/peers/pending", {"hostname": host, "fingerprint": "fp-" + host})
        self.assertEqual(status, 200)
        return reply["request_id"]

    def test_answers_once_and_allowing_trusts_the_peer(self):
        request_id = self.raise_request()
        status, reply = self.call("GET", "/mesh/peers/pending")
        self.assertIn({"request_id": request_id, "hostname": "studio", "fingerprint": "fp-studio"}, reply["pending"])
        self.assertEqual(self.call("POST", "/mesh/peers/pending/" + request_id, {"action": "allow"}),
                         (200, {"ok": True, "status": "allowed"}))
        self.assertEqual(self.call("POST", "/mesh/peers/pending/" + request_id, {"action": "deny"})[0], 409)
        self.assertEqual(self.call("GET", "/test/mesh/peers/pending/" + request_id)[1]["status"], "allowed")
        _, peers = self.call("GET", "/mesh/peers")
        self.assertIn("fp-studio", [p["fingerprint"] for p in peers["peers"]])

    def test_unknown_and_malformed(self):
        self.assertEqual(self.call("POST", "/mesh/peers/pending/peer-unknown", {"action": "deny"})[0], 404)
        request_id = self.raise_request("den")
        self.assertEqual(self.call("POST", "/mesh/peers/pending/" + request_id, {"action": "maybe"})[0], 400)

    def test_connect_statuses(self):
        self.call("POST", "/test/mesh/discovered", {"fingerprint": "fp-open", "hostname": "open", "address": "10.0.0.5",
                                                     "port": 7100})
        self.call("POST", "/test/mesh/discovered", {"fingerprint": "fp-ask", "hostname": "ask", "address": "10.0.0.6",
                                                     "port": 7100, "requires_approval": True})
        status, reply = self.call("POST", "/mesh/connect", {"address": " 10.0.0.5 ", "port": 7100})
        self.assertEqual((status, reply["ok"], reply["status"]), (200, True, "connected"))
        self.assertEqual(self.call("POST", "/mesh/connect", {"address": "10.0.0.6", "port": 7100}),
                         (202, {"ok": False, "status": "pending"}))
        status, reply = self.call("POST", "/mesh/connect", {"address": "10.9.9.9", "port": 1})
        self.assertEqual((status, reply["ok"]), (502, False))
        self.assertTrue(reply["error"])
        _, peers = self.call("GET", "/mesh/peers")
        session = [s for s in peers["sessions"] if s["peer_fingerprint"] == "fp-open"][0]
        self.assertEqual((session["peer_address"], session["peer_port"]), ("10.0.0.5", 7100))

    def test_per_peer_controls(self):
        _, added = self.call("POST", "/test/mesh/known_peers", {"hostname": "mini", "mesh_intro_hint": "the mini"})
        fp = added["fingerprint"]
        self.assertEqual(self.call("POST", "/mesh/peers/%s/nickname" % fp, {"nickname": "Mini",
                                                                         "clear_intro_hint": True})[0], 200)
        self.assertEqual(self.call("POST", "/mesh/peers/%s/task_trust" % fp, {"trusted_for_tasks": True})[0], 200)
        self.assertEqual(self.call("POST", "/mesh/peers/mute", {"fingerprint": fp})[0], 200)
        self.assertEqual(self.call("POST", "/mesh/relationships/rapport_mute", {"fingerprint": fp, "muted": True})[0],
                         200)
        _, peers = self.call("GET", "/mesh/peers")
        peer = [p for p in peers["peers"] if p["fingerprint"] == fp][0]
        self.assertEqual((peer["nickname"], peer["mesh_intro_hint"], peer["trusted_for_tasks"]), ("Mini", "", True))
        self.assertIn(fp, peers["muted"])
        _, settings = self.call("GET", "/mesh/relationships/settings")
        self.assertIn(fp, settings["rapport_muted_fingerprints"])
        self.assertEqual(self.call("POST", "/mesh/peers/unmute", {"fingerprint": fp})[0], 200)
        self.assertEqual(self.call("DELETE", "/mesh/peers/" + fp)[0], 200)
        self.assertEqual(self.call("DELETE", "/mesh/peers/" + fp)[0], 404)

    def test_rapport_settings_change_one_key_at_a_time(self):
        status, reply = self.call("PUT", "/mesh/relationships/settings", {"mesh_rapport_digest_style": "brief"})
        self.assertEqual((status, reply["mesh_rapport_digest_style"], reply["mesh_rapport_memory_enabled"]),
                         (200, "brief", True))
        self.assertEqual(self.call("PUT", "/mesh/relationships/settings", {"mesh_rapport_digest_style": "loud"})[0],
                         400)
        self.assertEqual(self.call("DELETE", "/mesh/relationships")[0], 200)
        self.assertEqual(self.call("GET", "/mesh/relationships/settings")[1]["stats"]["relationship_ledger_peer_count"],
                         0)

    def test_audit_and_proposals(self):
        self.call("DELETE", "/mesh/audit")
        for n in range(3):
            self.call("POST", "/test/mesh/audit", {"type": "task", "dir": "in", "peer_name": "mini",
                                                   "summary": "row %d" % n})
        _, audit = self.call("GET", "/mesh/audit?limit=2")
        self.assertEqual([r["summary"] for r in audit["rows"]], ["row 1", "row 2"])
        self.assertEqual(self.call("DELETE", "/mesh/audit")[0], 200)
        self.assertEqual(self.call("GET", "/mesh/audit?limit=200")[1]["rows"], [])

        _, made = self.call("POST", "/test/mesh/proposals", {"peer_fingerprint": "fp-x",
                                                             "payload": {"kind": "skill", "title": "T"}})
        _, listed = self.call("GET", "/mesh/proposals?limit=200&state=pending")
        self.assertTrue(listed["feature_enabled"])
        self.assertIn(made["proposal_id"], [p["proposal_id"] for p in listed["proposals"]])
        self.assertEqual(self.call("POST", "/mesh/proposals/dismiss", {"proposal_id": made["proposal_id"]})[0], 200)
        _, listed = self.call("GET", "/mesh/proposals?state=pending&limit=200")
        self.assertNotIn(made["proposal_id"], [p["proposal_id"] for p in listed["proposals"]])
        _, exported = self.call("GET", "/mesh/proposals/export")
        self.assertIn(made["proposal_id"], [p["proposal_id"] for p in exported["proposals"]])
        self.assertEqual(self.call("DELETE", "/mesh/proposals")[0], 200)

    def test_discovery_status(self):
        self.call("POST", "/test/mesh/discovery", {"running": False, "last_error": "no multicast"})
        _, status = self.call("GET", "/mesh/debug/discovery")
        self.assertEqual(status["discovery"], {"running": False, "advertised_addresses": ["127.0.0.1"],
                                               "last_error": "no multicast"})
        self.assertTrue(status["identity"]["hostname"])


if __name__ == "__main__":
    unittest.main()
