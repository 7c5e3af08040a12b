"""Inbound offers and sent files of the mesh stand-in against a real process."""

import os
import tempfile
import unittest
from pathlib import Path

from .helpers import BackendProcess


class MeshTransfersTest(unittest.TestCase):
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

    def stage(self, files, **extra):
        body = {"sender_hostname": "studio", "sender_fingerprint": "fp-studio", "files": files}
        body.update(extra)
        status, reply = self.call("POST", "/test/mesh/file_transfers/inbound", body)
        self.assertEqual(status, 200)
        return reply["transfer_id"]

    def test_receive_keeps_layout_and_reports_cumulative_paths(self):
        transfer = self.stage([{"relpath": "a.txt", "content": "A"}, {"relpath": "sub/b.txt", "content": "B"}],
                              session_id="s1")
        _, pending = self.call("GET", "/mesh/file_transfers/inbound/pending")
        offer = [p for p in pending["pending"] if p["transfer_id"] == transfer][0]
        self.assertEqual(offer["files"], [{"relpath": "a.txt", "size": 1}, {"relpath": "sub/b.txt", "size": 1}])
        self.assertEqual(offer["session_id"], "s1")
        with tempfile.TemporaryDirectory() as folder:
            Path(folder, "a.txt").write_text("mine")
            status, prepared = self.call("POST", "/mesh/file_transfers/inbound/accept_prepare",
                                         {"transfer_id": transfer, "destination_dir": folder, "session_id": "s1"})
            self.assertEqual((status, prepared["ok"], prepared["total_files"]), (200, True, 2))
            paths = []
            for entry in prepared["files"]:
                status, reply = self.call("POST", "/mesh/file_transfers/inbound/accept_file",
                                          {"transfer_id": transfer, "file_id": entry["id"], "session_id": "s1"})
                self.assertEqual(status, 200)
                paths = reply["paths_written"]
            real = os.path.realpath(folder)
            self.assertEqual(paths, [os.path.join(real, "a (1).txt"), os.path.join(real, "sub", "b.txt")])
            self.assertEqual(Path(folder, "a.txt").read_text(), "mine")
        _, state = self.call("GET", "/test/mesh/file_transfers/inbound/" + transfer)
        self.assertEqual(state["status"], "accepted")

    def test_escaping_paths_are_refused(self):
        with tempfile.TemporaryDirectory() as outside, tempfile.TemporaryDirectory() as folder:
            os.symlink(outside, os.path.join(folder, "link"))
            transfer = self.stage([{"relpath": "../up.txt"}, {"relpath": "/etc/abs.txt"}, {"relpath": "link/x.txt"}])
            _, prepared = self.call("POST", "/mesh/file_transfers/inbound/accept_prepare",
                                    {"transfer_id": transfer, "destination_dir": folder})
            for entry in prepared["files"]:
                status, reply = self.call("POST", "/mesh/file_transfers/inbound/accept_file",
                                          {"transfer_id": transfer, "file_id": entry["id"]})
                self.assertEqual((status, reply["ok"]), (400, False))
            self.assertEqual(os.listdir(outside), [])

    def test_throttle_and_decline(self):
        transfer = self.stage([{"relpath": "one.txt", "content": "1"}])
        with tempfile.TemporaryDirectory() as folder:
            self.call("POST", "/mesh/file_transfers/inbound/accept_prepare",
                      {"transfer_id": transfer, "destination_dir": folder})
            self.call("POST", "/test/mesh/file_transfers/throttle", {"count": 2})
            body = {"transfer_id": transfer, "file_id": "f0"}
            self.assertEqual(self.call("POST", "/mesh/file_transfers/inbound/accept_file", body)[0], 429)
            self.assertEqual(self.call("POST", "/mesh/file_transfers/inbound/accept_file", body)[0], 429)
            self.assertEqual(self.call("POST", "/mesh/file_transfers/inbound/accept_file", body)[0], 200)
        other = self.stage([{"relpath": "x"}])
        self.assertEqual(self.call("POST", "/mesh/file_transfers/inbound/decline", {"transfer_id": other})[0], 200)
        _, pending = self.call("GET", "/mesh/file_transfers/inbound/pending")
        self.assertNotIn(other, [p["transfer_id"] for p in pending["pending"]])

    def test_send_copies_into_the_peer_folder(self):
        _, session = self.call("POST", "/test/mesh/sessions", {"peer_hostname": "den", "peer_fingerprint": "fp-den"})
        with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as source:
            source.write("hello")
        try:
            status, reply = self.call("POST", "/mesh/file_transfers/send",
                                      {"session_id": session["session_id"], "receiver_fingerprint": "fp-den",
                                       "paths": [source.name]})
            self.assertEqual((status, reply["ok"]), (200, True))
            landed = self.backend.home / ".kavo" / "mesh" / "peers" / "fp-den" / reply["transfer_id"]
            self.assertEqual((landed / os.path.basename(source.name)).read_text(), "hello")
            status, reply = self.call("POST", "/mesh/file_transfers/send",
                                      {"session_id": "nope", "receiver_fingerprint": "fp-den", "paths": [source.name]})
            self.assertEqual((status, reply["ok"]), (404, False))
        finally:
            os.unlink(source.name)
        _, audit = self.call("GET", "/mesh/audit?limit=200")
        self.assertIn("out", [r["dir"] for r in audit["rows"] if r["type"] == "file_transfer"])


if __name__ == "__main__":
    unittest.main()
