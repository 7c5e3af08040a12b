"""The folder list refuses forbidden folders on their canonical paths."""

import os
import tempfile
import unittest

from .helpers import BackendProcess


class AllowedDirsTest(unittest.TestCase):
    def setUp(self):
        self.backend = BackendProcess().start()
        self.addCleanup(self.backend.cleanup)
        self.home = str(self.backend.home)

    def save(self, dirs):
        return self.backend.request("POST", "/preferences", body={"_config_allowed_dirs": dirs})[:2]

    def stored(self):
        return self.backend.request("GET", "/preferences")[1].get("_config_allowed_dirs")

    def test_ordinary_folders_are_stored(self):
        docs = os.path.join(self.home, "Documents")
        os.makedirs(docs)
        self.assertEqual(self.save([docs])[0], 200)
        self.assertEqual(self.stored(), [docs])

    def test_forbidden_folders_are_refused(self):
        os.makedirs(os.path.join(self.home, "Documents"))
        link = os.path.join(self.home, "Documents", "keys")
        os.makedirs(os.path.join(self.home, ".ssh"))
        os.symlink(os.path.join(self.home, ".ssh"), link)
        app_link = os.path.join(self.home, "Documents", "app")
        os.symlink(os.path.join(self.home, ".kavo"), app_link)
        cases = ["/", "/etc", "/usr/share", self.home, os.path.join(self.home, ".ssh"), os.path.join(self.home, ".aws"),
                 os.path.join(self.home, ".config", "x"), os.path.join(self.home, ".kavo", "plugins"),
                 os.path.join(self.home, ".kavo"), os.path.join(self.home, ".kavo", "memory"), app_link,
                 os.path.join(self.home, ".local", "share", "keyrings"), link, "relative/path"]
        for path in cases:
            with self.subTest(path=path):
                status, reply = self.save([path])
                self.assertEqual(status, 400)
                self.assertEqual(reply["error"], "folder_not_allowed")
                self.assertTrue(reply["message"])
        self.assertIsNone(self.stored())
        self.assertEqual(self.save("x")[0], 400)


if __name__ == "__main__":
    unittest.main()


class ReadablePathTest(unittest.TestCase):
    """Which files the agent may read, given the granted folders."""

    def setUp(self):
        from unittest import mock

        tmp = tempfile.TemporaryDirectory(prefix="kavo-readable-")
        self.addCleanup(tmp.cleanup)
        self.home = os.path.realpath(tmp.name)
        patcher = mock.patch.dict(os.environ, {"HOME": self.home})
        patcher.start()
        self.addCleanup(patcher.stop)
        self.granted = os.path.join(self.home, "granted")
        os.makedirs(os.path.join(self.home, ".local", "share", "keyrings"))
        os.makedirs(self.granted)
        for name in ("granted/notes.txt", "private.txt", ".local/share/keyrings/login.keyring", ".local/a.txt"):
            with open(os.path.join(self.home, name), "w") as f:
                f.write("x")
        os.symlink(os.path.join(self.home, "private.txt"), os.path.join(self.granted, "out.txt"))

    def test_only_files_inside_a_grant_and_outside_forbidden_places(self):
        from kavo_server.routes._allowed_dirs import readable_path

        local = os.path.join(self.home, ".local")
        cases = [
            (os.path.join(self.granted, "notes.txt"), [self.granted], True),
            (os.path.join(self.granted, "..", "private.txt"), [self.granted], False),
            (os.path.join(self.granted, "out.txt"), [self.granted], False),
            (os.path.join(self.home, "private.txt"), [self.granted], False),
            (os.path.join(local, "a.txt"), [local], True),
            (os.path.join(local, "share", "keyrings", "login.keyring"), [local], False),
            # A folder the list may not hold grants nothing, even when it was stored by hand.
            ("/etc/hostname", ["/etc"], False),
            (os.path.join(self.home, "private.txt"), [self.home], False),
            ("notes.txt", [self.granted], False),
        ]
        for path, folders, readable in cases:
            with self.subTest(path=path):
                found = readable_path(path, folders)
                self.assertEqual(found is not None, readable)
                if readable:
                    self.assertEqual(found, os.path.realpath(path))
