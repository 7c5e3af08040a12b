"""The folder list refuses forbidden folders on their canonical paths."""

import json
import os
import tempfile
import unittest

from .helpers import BackendProcess, wait_until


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


class LibraryGrantsTest(unittest.TestCase):
    """The library reads the folders granted in Settings → Access, and the older key a stored
    preferences file may hold."""

    def setUp(self):
        self.backend = BackendProcess().start()
        self.addCleanup(self.backend.cleanup)
        self.home = str(self.backend.home)
        for name in ("Documents/Reports", "Legacy", "Elsewhere", ".ssh"):
            os.makedirs(os.path.join(self.home, name))
        for name in ("Documents/Reports/q1.md", "Legacy/old.md", "Elsewhere/far.md", ".ssh/id_ed25519"):
            with open(os.path.join(self.home, name), "w") as f:
                f.write("Tides move sand.")

    def grant_in_access(self, folder):
        # What Settings → Access sends.
        status = self.backend.request("POST", "/preferences", body={"_config_allowed_dirs": [folder]})[0]
        self.assertEqual(status, 200)

    def grant_in_stored_file(self, folder):
        path = os.path.join(self.home, ".kavo", "app_prefs.json")
        prefs = {}
        if os.path.exists(path):
            with open(path) as f:
                prefs = json.load(f)
        prefs["allowed_dirs"] = [folder]
        with open(path, "w") as f:
            json.dump(prefs, f)

    def digest(self, path, allow=None):
        body = {"path": path, "label": "Notes"}
        if allow is not None:
            body["allow_outside_workspace"] = allow
        return self.backend.request("POST", "/knowledge/digest", body=body)[:2]

    def test_a_new_library_folder_follows_the_grants(self):
        docs = os.path.join(self.home, "Documents")
        outside = "That folder is outside the folders Kavo can already use."
        never = "This folder can never be allowed: system folders, key stores, .ssh, .aws, .config and ~/.kavo are off limits."
        cases = [
            # (grant, path added, allowed this once, status, refusal)
            ("access", docs, None, 200, None),
            ("access", os.path.join(docs, "Reports"), None, 200, None),
            ("stored", os.path.join(self.home, "Legacy"), None, 200, None),
            ("none", os.path.join(self.home, "Elsewhere"), None, 403, outside),
            ("access", os.path.join(self.home, "Elsewhere"), None, 403, outside),
            ("none", os.path.join(self.home, "Elsewhere"), True, 200, None),
            # A place no grant may cover stays refused, allowed or not.
            ("none", os.path.join(self.home, ".ssh"), None, 403, never),
            ("none", os.path.join(self.home, ".ssh"), True, 403, never),
        ]
        for grant, path, allow, status, refusal in cases:
            with self.subTest(grant=grant, path=path, allow=allow):
                self.backend.request("POST", "/preferences", body={"_config_allowed_dirs": [], "allowed_dirs": []})
                if grant == "access":
                    self.grant_in_access(docs)
                elif grant == "stored":
                    self.grant_in_stored_file("~/Legacy")
                got, reply = self.digest(path, allow)
                self.assertEqual(got, status, reply)
                if refusal:
                    self.assertEqual(reply["error"], refusal)
                else:
                    slug = reply["slug"]
                    self.assertTrue(wait_until(
                        lambda: self.backend.request("GET", "/knowledge/%s/status" % slug)[1].get("running") is False,
                        timeout=10))
                    catalog = self.backend.request("GET", "/knowledge/%s/catalog" % slug)[1]
                    self.assertEqual(catalog["source_count"], 1)

    def test_files_of_a_granted_folder_join_an_existing_folder(self):
        self.assertEqual(self.backend.request("POST", "/knowledge/folders", body={"label": "Shelf"})[0], 200)
        inside = os.path.join(self.home, "Documents", "Reports", "q1.md")
        outside = os.path.join(self.home, "Elsewhere", "far.md")
        self.grant_in_access(os.path.join(self.home, "Documents"))
        status, reply = self.backend.request("POST", "/knowledge/shelf/sources/add", body={"paths": [inside, outside]})[:2]
        self.assertEqual(status, 200)
        self.assertEqual(reply["added"], 1)
        self.assertEqual([(s["path"], s["code"]) for s in reply["skipped"]], [(outside, "outside_workspace")])

    def test_every_reader_sees_the_older_key(self):
        legacy = os.path.join(self.home, "Legacy")
        self.grant_in_stored_file("~/Legacy")
        allowances = self.backend.request("GET", "/trust/allowances")[1]["allowances"]
        self.assertIn("folder:" + legacy, [row["id"] for row in allowances])
        status, _ = self.backend.request("POST", "/trust/revoke", body={"target": "folder:" + legacy})[:2]
        self.assertEqual(status, 200)
        self.assertEqual(self.backend.request("GET", "/preferences")[1]["allowed_dirs"], [])
        self.assertEqual(self.digest(legacy)[0], 403)
        # The older key refuses what the Access list refuses.
        status, reply = self.backend.request("POST", "/preferences", body={"allowed_dirs": ["~/.ssh"]})[:2]
        self.assertEqual((status, reply["error"]), (400, "folder_not_allowed"))


if __name__ == "__main__":
    unittest.main()
