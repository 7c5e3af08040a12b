"""The preferences' secrets in the keyring where one answers, in the 0600 file where none does."""

import json
import os
import tempfile
import unittest
from pathlib import Path
from unittest import mock

from kavo_server import pref_secrets
from kavo_server.keyring_secrets import KeyringSecrets
from kavo_server.prefs_store import PreferencesStore

KEY = "sk-keyring-0123456789"
SAVE = {"backend_api_key": KEY, "_config_search": {"brave_api_key": "brave-secret", "engine": "brave"},
        "_config_email": {"accounts": [{"id": "work", "label": "Work", "password": "mail-secret"},
                                       {"id": "home", "label": "Home"}]}}


class FakeKeyring:
    """One item, as the keyring keeps it; `answers` and `takes` stand for a keyring that is
    missing, or that answers but refuses to store."""

    def __init__(self, answers=True, takes=True, item=None):
        self.answers, self.takes, self.item = answers, takes, item

    def read(self):
        return (True, self.item) if self.answers else (False, None)

    def write(self, entries):
        if not (self.answers and self.takes):
            return False
        self.item = json.loads(json.dumps(entries))
        return True

    def remove(self):
        self.item = None


class KeyringSecretsTest(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.path = Path(folder.name) / ".kavo" / "app_prefs.json"

    def file_text(self):
        return self.path.read_text(encoding="utf-8")

    def test_where_the_secrets_are_kept(self):
        # (keyring, secrets in the file, in the keyring)
        cases = [
            ("answers", FakeKeyring(), False, True),
            ("refuses to store", FakeKeyring(takes=False), True, False),
            ("none", FakeKeyring(answers=False), True, False),
            ("no keyring at all", None, True, False),
        ]
        for name, keyring, in_file, in_keyring in cases:
            with self.subTest(name):
                if self.path.exists():
                    self.path.unlink()
                PreferencesStore(self.path, keyring).update(SAVE)
                text = self.file_text()
                for secret in (KEY, "brave-secret", "mail-secret"):
                    self.assertEqual(secret in text, in_file, secret)
                self.assertEqual(self.path.stat().st_mode & 0o077, 0)
                # A fresh store, as after a restart, has every secret back and says where it is.
                again = PreferencesStore(self.path, keyring)
                prefs = again.load()
                self.assertEqual(pref_secrets.stored_secret(prefs, pref_secrets.MODEL_API_KEY), KEY)
                self.assertEqual(prefs["_config_search"], SAVE["_config_search"])
                self.assertEqual(prefs["_config_email"], SAVE["_config_email"])
                self.assertEqual(again.secrets_in_keyring(), in_keyring)

    def test_secrets_an_earlier_version_left_in_the_file_move_into_the_keyring(self):
        PreferencesStore(self.path).update(SAVE)
        self.assertIn(KEY, self.file_text())
        keyring = FakeKeyring(item=[{"path": ["backend_api_key"], "value": "an-older-key"}])
        store = PreferencesStore(self.path, keyring)
        self.assertEqual(store.load()["backend_api_key"], KEY)
        self.assertNotIn(KEY, self.file_text())
        self.assertNotIn("mail-secret", self.file_text())
        self.assertEqual(json.loads(self.file_text())["_config_search"], {"engine": "brave"})
        self.assertIn(KEY, json.dumps(keyring.item))

    def test_a_clear_or_a_new_list_is_kept_as_saved(self):
        keyring = FakeKeyring()
        store = PreferencesStore(self.path, keyring)
        store.update(SAVE)
        # The mail accounts come whole, reordered; their passwords follow their ids.
        store.update({"_config_email": {"accounts": [{"id": "home", "label": "Home", "password": "home-secret"},
                                                     {"id": "work", "label": "Work"}]},
                      "backend_api_key_clear": True})
        prefs = PreferencesStore(self.path, keyring).load()
        self.assertNotIn("backend_api_key", prefs)
        self.assertEqual([a.get("password") for a in prefs["_config_email"]["accounts"]], ["home-secret", None])
        store.clear()
        self.assertIsNone(keyring.item)
        self.assertEqual(PreferencesStore(self.path, keyring).load(), {})

    def test_a_keyring_item_puts_back_only_secrets(self):
        keyring = FakeKeyring(item=[{"path": ["allow_shell_execute"], "value": "yes"},
                                    {"path": ["backend_api_key"], "value": KEY}])
        self.assertEqual(PreferencesStore(self.path, keyring).load(), {"backend_api_key": KEY})



class SecretToolTest(unittest.TestCase):
    """The keyring's program is looked up on PATH; without one there is no keyring, and nothing to say."""

    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.folder = Path(folder.name)
        self.prefs = self.folder / "app_prefs.json"

    def program(self, name, script):
        path = self.folder / name
        path.write_text("#!/bin/sh\n" + script)
        path.chmod(0o755)
        return path

    def test_the_program_is_found_on_path(self):
        self.program("secret-tool", "cat >/dev/null\nprintf '[{\"path\": [\"a\"], \"value\": \"b\"}]'\n")
        with mock.patch.dict(os.environ, {"PATH": "%s:%s" % (self.folder, os.environ.get("PATH", ""))}):
            self.assertEqual(KeyringSecrets(self.prefs).read(), (True, [{"path": ["a"], "value": "b"}]))

    def test_no_program_is_no_keyring(self):
        self.program("not-executable", "exit 0\n").chmod(0o644)
        for program in ("kavo-no-such-secret-tool", str(self.folder / "missing"), str(self.folder / "not-executable")):
            with self.subTest(program), self.assertNoLogs("kavo.keyring"):
                self.assertEqual(KeyringSecrets(self.prefs, program).read(), (False, None))
                self.assertFalse(KeyringSecrets(self.prefs, program).write([]))


if __name__ == "__main__":
    unittest.main()
