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
        cases = ["/", "/etc", "/usr/share", self.home, os.path.join(self.home, ".ssh"), os.path.join(self.home, ".aws"),
                 os.path.join(self.home, ".config", "x"), os.path.join(self.home, ".kavo", "plugins"),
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
