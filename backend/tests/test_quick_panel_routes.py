"""Routes the quick panel needs besides the chat: vault attachment downloads, the recents
report and mesh file transfers, against a real process."""

import os
import tempfile
import unittest

from .helpers import BackendProcess
from .test_vault_capture import upload_body


class QuickPanelRoutesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.backend = BackendProcess().start()

    @classmethod
    def tearDownClass(cls):
        cls.backend.stop()
        cls.backend.cleanup()

    def test_vault_attachment_download(self):
        body, headers = upload_body("notes.md", b"# hello")
        status, reply, _ = self.backend.request("POST", "/vault/attachments", body=body, headers=headers)
        self.assertEqual(status, 200, reply)
        attachment = reply["attachment"]["id"]
        status, data, resp = self.backend.request("GET", "/vault/attachments/" + attachment)
        self.assertEqual((status, data), (200, b"# hello"))
        self.assertTrue(resp.getheader("Content-Type").startswith("text/markdown"))
        status, _, _ = self.backend.request("GET", "/vault/attachments/vatt_" + "0" * 32)
        self.assertEqual(status, 404)

    def test_recents_replace_the_stored_list(self):
        items = [{"path": "/home/u/f%d.txt" % i, "name": "f%d.txt" % i} for i in range(25)]
        items[0]["last_opened"] = "2026-01-02T03:04:05.000Z"
        status, reply, _ = self.backend.request("POST", "/recents", body={"items": items})
        self.assertEqual((status, reply["count"]), (200, 20))
        status, _, _ = self.backend.request("POST", "/recents", body={"items": items[:2]})
        status, listed, _ = self.backend.request("GET", "/recents")
        self.assertEqual(listed["items"], [
            {"path": "/home/u/f0.txt", "name": "f0.txt", "last_opened": "2026-01-02T03:04:05.000Z"},
            {"path": "/home/u/f1.txt", "name": "f1.txt"}])
        status, _, _ = self.backend.request("POST", "/recents", body={"items": [{"name": "x"}]})
        self.assertEqual(status, 400)

    def test_mesh_transfer_is_prepared_committed_and_recorded(self):
        status, added, _ = self.backend.request("POST", "/test/mesh/sessions",
                                                body={"peer_hostname": "studio.local", "peer_nickname": "Studio"})
        self.assertEqual(status, 200)
        status, peers, _ = self.backend.request("GET", "/mesh/peers")
        self.assertIn({"session_id": added["session_id"], "peer_fingerprint": added["peer_fingerprint"],
                       "peer_hostname": "studio.local", "peer_nickname": "Studio", "mesh_intro_hint": "",
                       "peer_address": "", "peer_port": 0},
                      peers["sessions"])
        with tempfile.NamedTemporaryFile(delete=False) as handle:
            handle.write(b"data")
        self.addCleanup(os.unlink, handle.name)
        prepare = {"session_id": added["session_id"], "receiver_fingerprint": added["peer_fingerprint"],
                   "paths": [handle.name], "client_source": "quick_panel"}
        status, prepared, _ = self.backend.request("POST", "/mesh/file_transfers/prepare", body=prepare)
        self.assertEqual(status, 200, prepared)
        self.assertTrue(prepared["ok"])
        commit = {"transfer_id": prepared["transfer_id"], "session_id": added["session_id"]}
        status, reply, _ = self.backend.request("POST", "/mesh/file_transfers/commit", body=commit)
        self.assertEqual((status, reply), (200, {"ok": True}))
        status, reply, _ = self.backend.request("POST", "/mesh/file_transfers/commit", body=commit)
        self.assertEqual(status, 409)
        status, listed, _ = self.backend.request("GET", "/test/mesh/file_transfers")
        self.assertEqual([t["status"] for t in listed["transfers"] if t["transfer_id"] == prepared["transfer_id"]],
                         ["committed"])

    def test_mesh_refusals(self):
        status, added, _ = self.backend.request("POST", "/test/mesh/sessions", body={"peer_hostname": "den"})
        body = {"session_id": "msess_unknown", "receiver_fingerprint": "x", "paths": ["/etc/hostname"]}
        status, reply, _ = self.backend.request("POST", "/mesh/file_transfers/prepare", body=body)
        self.assertEqual(status, 404)
        self.assertIn("error", reply)
        body = {"session_id": added["session_id"], "receiver_fingerprint": added["peer_fingerprint"],
                "paths": ["/no/such/file"]}
        status, reply, _ = self.backend.request("POST", "/mesh/file_transfers/prepare", body=body)
        self.assertEqual(status, 400)
        self.assertEqual(reply["error"], "cannot read file")
        status, reply, _ = self.backend.request("POST", "/mesh/file_transfers/outbound/cancel",
                                                body={"session_id": added["session_id"], "transfer_id": "nope"})
        self.assertEqual(status, 404)


if __name__ == "__main__":
    unittest.main()
