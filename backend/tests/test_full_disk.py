"""A full disk: the routes and the chat say so instead of failing inside the backend."""

import os
import tempfile
import unittest
import uuid
from unittest import mock

from kavo_server.storage import DISK_FULL_TEXT

from .helpers import BackendProcess, SSEReader, mount_small_disk, read_turn, unmount_small_disk

# Room for the backend's own files at start-up; the test fills the rest.
DISK_SIZE = "16m"


def _fill(where: str) -> None:
    with open(os.path.join(where, "filler"), "wb") as filler:
        try:
            while True:
                filler.write(b"\0" * 65536)
                filler.flush()
        except OSError:
            pass
        # What the buffered writer still holds cannot be written either.
        try:
            filler.close()
        except OSError:
            pass


class SmallDiskTest(unittest.TestCase):
    def test_a_machine_without_the_mount_tools_has_none(self):
        with tempfile.TemporaryDirectory() as where, mock.patch.dict(os.environ, {"PATH": where}):
            self.assertFalse(mount_small_disk(where, DISK_SIZE))


class FullDiskTest(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="kavo-full-disk-")
        self.addCleanup(os.rmdir, self.home)
        if not mount_small_disk(self.home, DISK_SIZE):
            self.skipTest("a small disk of its own needs root, mount and tmpfs")
        self.addCleanup(unmount_small_disk, self.home)
        self.backend = BackendProcess(home=self.home).start()
        self.addCleanup(self.backend.cleanup)
        # A conversation stored while there is room.
        self.existing = "thread-" + uuid.uuid4().hex
        status, reply, _ = self.backend.request("POST", "/set_thread", body={"thread_id": self.existing})
        self.assertEqual(status, 200, reply)
        self.assertEqual(self.backend.request("POST", "/preferences", body={"theme": "dark"})[0], 200)

    def test_writes_answer_that_the_disk_is_full(self):
        _fill(self.home)
        cases = [("preferences", "/preferences", {"theme": "light"}),
                 ("a message to a new conversation", "/send",
                  {"text": "hello", "thread_id": "thread-" + uuid.uuid4().hex})]
        for name, path, body in cases:
            with self.subTest(name):
                status, reply, _ = self.backend.request("POST", path, body=body)
                self.assertEqual((status, reply), (507, {"error": DISK_FULL_TEXT}))

    def test_a_turn_that_cannot_be_stored_says_the_disk_is_full(self):
        reader = SSEReader(self.backend.port, "/chat/stream?thread_id=" + self.existing, self.backend.token)
        self.addCleanup(reader.close)
        _fill(self.home)
        status, reply, _ = self.backend.request("POST", "/send", body={"text": "hello", "thread_id": self.existing})
        self.assertEqual(status, 200, reply)
        errors = [event["message"] for event in read_turn(reader) if event["type"] == "send_error"]
        self.assertEqual(errors, [DISK_FULL_TEXT])


if __name__ == "__main__":
    unittest.main()
