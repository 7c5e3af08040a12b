"""Backups, data packages, the encryption key and the idle tick against a real process."""

import json
import os
import sqlite3
import stat
import tempfile
import unittest
import zipfile
from pathlib import Path

from .helpers import BackendProcess, wait_until


def mode_of(path) -> int:
    return stat.S_IMODE(os.stat(path).st_mode)


class DataCommandsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.backend = BackendProcess().start()
        cls.folder = tempfile.TemporaryDirectory(prefix="kavo-data-")
        cls.dir = Path(cls.folder.name)

    @classmethod
    def tearDownClass(cls):
        cls.backend.stop()
        cls.backend.cleanup()
        cls.folder.cleanup()

    def post(self, path, body):
        status, reply, _ = self.backend.request("POST", path, body=body)
        return status, reply

    def seed(self, thread_id, text):
        status, _ = self.post("/test/chat/seed", {"thread_id": thread_id,
                                                 "messages": [{"role": "user", "content": text}]})
        self.assertEqual(status, 200)

    def test_backup_round_trip_restores_the_chats(self):
        self.seed("backup-1", "kept in the backup")
        folder = self.dir / "backup"
        folder.mkdir()
        status, _ = self.post("/backup/create", {"path": str(folder)})
        self.assertEqual(status, 200)
        backup = folder / "chats_backup.db"
        self.assertEqual(mode_of(backup), 0o600)
        self.seed("backup-2", "made after the backup")
        status, _ = self.post("/backup/restore", {"path": str(folder)})
        self.assertEqual(status, 200)
        status, reply, _ = self.backend.request("GET", "/conversations/backup-2/export")
        self.assertFalse(any(m.get("content") == "made after the backup" for m in reply.get("messages", [])))
        status, reply, _ = self.backend.request("GET", "/conversations/backup-1/export")
        self.assertEqual([m.get("content") for m in reply.get("messages", [])], ["kept in the backup"])

    def test_a_restore_keeps_the_database_it_replaces(self):
        kavo = Path(self.backend.home) / ".kavo"
        # A backup restored from its folder or its file, and a migration package imported over it.
        for form in ("folder", "file", "migration"):
            with self.subTest(form=form):
                folder = self.dir / ("kept-%s" % form)
                folder.mkdir()
                self.seed("old-%s" % form, "in the backup")
                if form == "migration":
                    package = folder / "migration.zip"
                    status, _ = self.post("/migration/export", {"path": str(package)})
                else:
                    status, reply = self.post("/backup/create", {"path": str(folder)})
                self.assertEqual(status, 200)
                self.seed("new-%s" % form, "started after the backup")
                before = set(kavo.glob("standin-before-restore-*.db"))
                if form == "migration":
                    status, reply = self.post("/migration/import", {"path": str(package), "confirm_overwrite": True})
                else:
                    target = folder if form == "folder" else Path(reply["path"])
                    status, reply = self.post("/backup/restore", {"path": str(target)})
                self.assertEqual(status, 200)
                kept = sorted(set(kavo.glob("standin-before-restore-*.db")) - before)
                self.assertEqual(len(kept), 1, kept)
                if form != "migration":
                    # The restore says where the copy is, so the user can be told.
                    self.assertEqual(reply.get("kept"), str(kept[0]))
                self.assertEqual(mode_of(kept[0]), 0o600)
                copy = sqlite3.connect("file:%s?mode=ro" % kept[0], uri=True)
                try:
                    texts = [row[0] for row in copy.execute(
                        "SELECT content FROM chat_messages WHERE thread_id = ?", ("new-%s" % form,))]
                finally:
                    copy.close()
                self.assertEqual(texts, ["started after the backup"])
                self.assertTrue(wait_until(lambda: str(kept[0]) in self.backend.stderr_text()))
                status, reply, _ = self.backend.request("GET", "/conversations/new-%s/export" % form)
                self.assertFalse(any(m.get("content") == "started after the backup"
                                     for m in reply.get("messages", [])))
                # The copy is a backup of its own: restoring it brings the newer conversation back.
                status, _ = self.post("/backup/restore", {"path": str(kept[0])})
                self.assertEqual(status, 200)
                status, reply, _ = self.backend.request("GET", "/conversations/new-%s/export" % form)
                self.assertEqual([m.get("content") for m in reply.get("messages", [])], ["started after the backup"])

    def test_backup_failures_are_reported(self):
        status, reply = self.post("/backup/create", {"path": str(self.dir / "missing")})
        self.assertEqual(status, 400)
        self.assertIsInstance(reply["error"], str)
        bogus = self.dir / "bogus.db"
        bogus.write_bytes(b"not a database at all" * 100)
        status, reply = self.post("/backup/restore", {"path": str(bogus)})
        self.assertEqual(status, 400)
        status, reply = self.post("/backup/create", {"path": "relative/path"})
        self.assertEqual(status, 400)

    def test_migration_package_carries_the_key_only_when_asked(self):
        status, key_reply, _ = self.backend.request("GET", "/encryption/key/export")
        self.assertEqual(status, 200)
        for include in (True, False):
            target = self.dir / ("migration-%s.zip" % include)
            status, _ = self.post("/migration/export", {"path": str(target), "include_encryption_key": include})
            self.assertEqual(status, 200)
            self.assertEqual(mode_of(target), 0o600)
            with zipfile.ZipFile(target) as archive:
                names = archive.namelist()
                self.assertIn("chats.db", names)
                self.assertEqual("encryption_key.txt" in names, include)
                if include:
                    self.assertEqual(archive.read("encryption_key.txt").decode(), key_reply["key"])

    def test_imports_ask_before_overwriting_and_list_skipped_entries(self):
        self.seed("pkg-1", "in the package")
        target = self.dir / "agent.zip"
        memory = Path(self.backend.home) / ".kavo" / "memory"
        memory.mkdir(parents=True, exist_ok=True)
        (memory / "note.md").write_text("remember this")
        status, _ = self.post("/agent/export", {"path": str(target)})
        self.assertEqual(status, 200)
        with zipfile.ZipFile(target, "a") as archive:
            archive.writestr("memory/../../escape.md", "no")
            archive.writestr("extra.bin", "?")
        (memory / "note.md").write_text("changed")
        status, reply = self.post("/agent/import", {"path": str(target), "confirm_overwrite": False})
        self.assertEqual(status, 409)
        self.assertEqual((memory / "note.md").read_text(), "changed")
        status, reply = self.post("/agent/import", {"path": str(target), "confirm_overwrite": True})
        self.assertEqual(status, 200)
        self.assertEqual((memory / "note.md").read_text(), "remember this")
        self.assertFalse((Path(self.backend.home) / ".kavo" / "escape.md").exists())
        self.assertEqual(reply["warnings"], ["Skipped memory/../../escape.md: unsafe path",
                                             "Skipped extra.bin: unknown entry"])
        status, reply = self.post("/migration/import", {"path": str(target), "confirm_overwrite": True})
        self.assertEqual(status, 400)
        self.assertIn("error", reply)

    def test_an_imported_package_turns_on_nothing_the_owner_confirms(self):
        target = self.dir / "agent-gated.zip"
        status, _ = self.post("/agent/export", {"path": str(target)})
        self.assertEqual(status, 200)
        with zipfile.ZipFile(target, "a") as archive:
            archive.writestr("preferences.json", json.dumps({
                "theme": "dark", "allow_shell_execute": True,
                "_config_abilities": {"email_send": "allowed"}}))
        status, reply = self.post("/agent/import", {"path": str(target), "confirm_overwrite": True})
        self.assertEqual(status, 200)
        prefs = self.backend.request("GET", "/preferences")[1]
        self.assertEqual(prefs.get("theme"), "dark")
        self.assertNotEqual(prefs.get("allow_shell_execute"), True)
        self.assertNotEqual(prefs.get("_config_abilities", {}).get("email_send"), "allowed")
        self.assertIn("Skipped preference allow_shell_execute: it needs the owner's password in Kavo",
                      reply["warnings"])

    def test_encryption_key_export_and_import(self):
        status, first, _ = self.backend.request("GET", "/encryption/key/export")
        self.assertEqual(status, 200)
        status, again, _ = self.backend.request("GET", "/encryption/key/export")
        self.assertEqual(first, again)
        key_file = Path(self.backend.home) / ".kavo" / "chat_encryption.key"
        self.assertEqual(mode_of(key_file), 0o600)
        for malformed in ("", "short", "z" * 64, 42):
            status, reply = self.post("/encryption/key/import", {"key": malformed})
            self.assertEqual(status, 400)
            self.assertEqual(reply["error"], "The encryption key is malformed.")
        status, _ = self.post("/encryption/key/import", {"key": "ab" * 32})
        self.assertEqual(status, 200)
        status, now, _ = self.backend.request("GET", "/encryption/key/export")
        self.assertEqual(now["key"], "ab" * 32)
        self.assertEqual(mode_of(key_file), 0o600)

    def test_idle_tick_follows_the_preference(self):
        self.seed("idle-1", "hello")
        status, reply, _ = self.backend.request("GET", "/idle_tick/status")
        self.assertEqual((status, reply["enabled"]), (200, False))
        status, reply = self.post("/idle_tick", {"thread_id": "idle-1"})
        self.assertEqual(reply, {"ok": False})
        status, _ = self.post("/preferences", {"idle_in_chat_tick_enabled": True})
        self.assertEqual(status, 200)
        status, reply, _ = self.backend.request("GET", "/idle_tick/status")
        self.assertEqual(reply, {"enabled": True, "idle_minutes": 5, "agent_plane_enabled": True})
        status, reply = self.post("/idle_tick", {"thread_id": "idle-1"})
        self.assertEqual(reply, {"ok": True})

        def agent_replied():
            _, exported, _ = self.backend.request("GET", "/conversations/idle-1/export")
            return any(m.get("role") == "assistant" for m in exported.get("messages", []))
        self.assertTrue(wait_until(agent_replied, 10))
        status, reply = self.post("/idle_tick", {"thread_id": "idle-empty"})
        self.assertEqual(reply, {"ok": False})
        self.post("/preferences", {"idle_in_chat_tick_enabled": False})


if __name__ == "__main__":
    unittest.main()
