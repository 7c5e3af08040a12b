"""The launch contract: output lines, lock, parent watch, signals."""

import json
import os
import re
import signal
import stat
import subprocess
import time
import unittest
from pathlib import Path

from .helpers import BACKEND_DIR, BackendProcess

INFO_TYPES = {"path": str, "bundled": bool, "mtime": str, "git_sha": str, "py_version": str, "py_executable": str}


def listening_addresses(port):
    """Local IPv4/IPv6 addresses in LISTEN state on port, from /proc/net."""
    found = []
    for name in ("tcp", "tcp6"):
        try:
            with open("/proc/net/" + name) as fh:
                next(fh)
                for line in fh:
                    parts = line.split()
                    addr, hexport = parts[1].rsplit(":", 1)
                    if int(hexport, 16) == port and parts[3] == "0A":
                        found.append(addr)
        except FileNotFoundError:
            pass
    return found


class LaunchLinesTest(unittest.TestCase):
    def setUp(self):
        self.backend = BackendProcess(env={"KAVO_GIT_SHA": "abc1234"})
        self.addCleanup(self.backend.cleanup)

    def test_info_then_ready(self):
        b = self.backend.start()
        info_line = b.seen[0]
        self.assertTrue(info_line.startswith("KAVO_BACKEND_INFO:"), b.seen)
        ready_line = b.seen[1]
        self.assertRegex(ready_line, r"^KAVO_READY:\d+$")
        self.assertTrue(0 < b.port < 65536)

        info = json.loads(info_line[len("KAVO_BACKEND_INFO:"):])
        for key, kind in INFO_TYPES.items():
            self.assertIn(key, info)
            self.assertIs(type(info[key]), kind, key)
        self.assertEqual(info["path"], str(BACKEND_DIR))
        self.assertFalse(info["bundled"])
        self.assertEqual(float(info["mtime"]), os.stat(BACKEND_DIR / "kavo_backend.py").st_mtime)
        self.assertEqual(info["git_sha"], "abc1234")
        self.assertRegex(info["py_version"], r"^\d+\.\d+\.\d+")
        self.assertTrue(info["py_executable"])
        # Compact JSON: no spaces after separators.
        self.assertNotIn('": ', info_line)

    def test_listens_on_loopback_only(self):
        b = self.backend.start()
        self.assertEqual(listening_addresses(b.port), ["0100007F"])

    def test_creates_private_kavo_dir_and_database(self):
        b = self.backend.start()
        kavo = b.home / ".kavo"
        self.assertEqual(stat.S_IMODE(kavo.stat().st_mode), 0o700)
        db = kavo / "standin.db"
        self.assertTrue(db.exists())
        self.assertEqual(stat.S_IMODE(db.stat().st_mode), 0o600)
        # WAL mode is recorded in the database header (bytes 18 and 19 are 2).
        self.assertEqual(db.read_bytes()[18:20], b"\x02\x02")

    def test_sigterm_exits_cleanly(self):
        b = self.backend.start()
        b.proc.send_signal(signal.SIGTERM)
        self.assertEqual(b.wait_exit(), 0)
        self.assertNotIn(b.token, b.stderr_text())

    def test_a_burst_of_signals_still_exits(self):
        # A handler that takes a lock deadlocks when a second signal lands inside the first.
        for _ in range(3):
            b = BackendProcess().start()
            self.addCleanup(b.cleanup)
            for _ in range(200):
                b.proc.send_signal(signal.SIGTERM)
            self.assertEqual(b.wait_exit(), 0)

    def test_sigint_exits_cleanly(self):
        b = self.backend.start()
        b.proc.send_signal(signal.SIGINT)
        self.assertEqual(b.wait_exit(), 0)


class DamagedDatabaseTest(unittest.TestCase):
    def damaged_forms(self):
        yield "random bytes", os.urandom(64 * 1024)
        # A real database cut in half: its header is fine, its pages are not.
        b = BackendProcess().start()
        for i in range(200):
            b.request("POST", "/kanban/tasks", body={"title": "task %d" % i, "body": "x" * 500})
        b.stop()
        whole = (b.home / ".kavo" / "standin.db").read_bytes()
        b.cleanup()
        yield "half a file", whole[: len(whole) // 2]

    def test_an_unreadable_database_is_kept_aside_and_replaced(self):
        for name, raw in self.damaged_forms():
            with self.subTest(name):
                b = BackendProcess()
                self.addCleanup(b.cleanup)
                kavo = b.home / ".kavo"
                kavo.mkdir(mode=0o700)
                (kavo / "standin.db").write_bytes(raw)
                b.start()
                status, health, _ = b.request("GET", "/health")
                self.assertEqual(status, 200)
                self.assertEqual(health["status"], "ok", health)
                kept = health["database_set_aside_as"]
                self.assertRegex(kept, r"^standin\.db\.unreadable-\d{4}-\d{2}-\d{2}-\d{6}$")
                self.assertEqual((kavo / kept).read_bytes(), raw)
                self.assertEqual(b.request("POST", "/kanban/tasks", body={"title": "after"})[0], 201)
                titles = [t["title"] for t in b.request("GET", "/kanban/tasks")[1]["tasks"]]
                self.assertEqual(titles, ["after"])

    def test_a_sound_database_is_kept(self):
        b = BackendProcess().start()
        self.addCleanup(b.cleanup)
        b.request("POST", "/kanban/tasks", body={"title": "kept"})
        b.stop()
        b = BackendProcess(home=str(b.home)).start()
        self.addCleanup(b.cleanup)
        status, health, _ = b.request("GET", "/health")
        self.assertNotIn("database_set_aside_as", health)
        self.assertEqual([t["title"] for t in b.request("GET", "/kanban/tasks")[1]["tasks"]], ["kept"])

    def test_a_clean_stop_vouches_for_the_next_start_only(self):
        b = BackendProcess().start()
        self.addCleanup(b.cleanup)
        b.request("POST", "/kanban/tasks", body={"title": "kept"})
        b.stop()
        record = b.home / ".kavo" / "standin.db.clean-close"
        self.assertTrue(record.exists())
        b = BackendProcess(home=str(b.home)).start()
        self.addCleanup(b.cleanup)
        self.assertFalse(record.exists())
        self.assertEqual([t["title"] for t in b.request("GET", "/kanban/tasks")[1]["tasks"]], ["kept"])


class LockedKeyringTest(unittest.TestCase):
    """A locked keyring waits for its password: the backend must start meanwhile."""

    def test_start_up_does_not_wait_for_a_locked_keyring(self):
        b = BackendProcess()
        self.addCleanup(b.cleanup)
        bin_dir = b.home / "bin"
        bin_dir.mkdir()
        asked, release = b.home / "keyring-asked", b.home / "keyring-release"
        # A keyring whose unlock prompt nobody answers until the test says so.
        fake = bin_dir / "secret-tool"
        fake.write_text("#!/bin/sh\ntouch '%s'\nwhile [ ! -e '%s' ]; do sleep 0.05; done\nexit 1\n" % (asked, release))
        fake.chmod(0o755)
        b.env["PATH"] = "%s:%s" % (bin_dir, b.env.get("PATH", ""))
        kavo = b.home / ".kavo"
        kavo.mkdir(mode=0o700)
        # The local engine chosen, so start-up looks for a model to serve again.
        (kavo / "app_prefs.json").write_text(json.dumps({"mlx_enabled": True, "mlx_model": "local/model"}))
        b.start()
        self.assertEqual(b.request("GET", "/health")[0], 200)
        release.touch()
        status, prefs, _ = b.request("GET", "/preferences")
        self.assertEqual(status, 200)
        self.assertEqual(prefs.get("mlx_model"), "local/model")
        self.assertTrue(asked.exists())


class GeneratedTokenTest(unittest.TestCase):
    def test_without_token_requests_need_the_generated_one(self):
        b = BackendProcess(token="")
        self.addCleanup(b.cleanup)
        b.start(wait_ready=False)
        line = b.wait_line("KAVO_READY:")
        m = re.match(r"^KAVO_READY:(\d+):file:(.+)$", line)
        self.assertIsNotNone(m, line)
        b.port = int(m.group(1))
        token_file = m.group(2)
        self.assertEqual(stat.S_IMODE(os.stat(token_file).st_mode), 0o600)
        token = Path(token_file).read_text().strip()
        self.assertEqual(len(token), 64)

        status, body, _ = b.request("GET", "/health", token=None)
        self.assertEqual((status, body), (403, {"error": "unauthorized"}))
        status, body, _ = b.request("GET", "/health", token="")
        self.assertEqual(status, 403)
        status, _, _ = b.request("GET", "/health", token=token)
        self.assertEqual(status, 200)


class InstanceLockTest(unittest.TestCase):
    def test_second_instance_reports_holder_and_exits(self):
        first = BackendProcess()
        self.addCleanup(first.cleanup)
        first.start()
        second = BackendProcess(home=str(first.home))
        self.addCleanup(second.cleanup)
        second.start(wait_ready=False)
        line = second.wait_line("KAVO_INSTANCE_LOCKED:")
        self.assertEqual(line, "KAVO_INSTANCE_LOCKED:%d" % first.proc.pid)
        self.assertNotEqual(second.wait_exit(), 0)
        self.assertTrue(second.seen[0].startswith("KAVO_BACKEND_INFO:"))
        self.assertFalse(any(l.startswith("KAVO_READY:") for l in second.seen))

        # What the app does next: end the holder, then start again.
        first.proc.kill()
        first.wait_exit()
        third = BackendProcess(home=str(first.home))
        self.addCleanup(third.cleanup)
        third.start()
        status, _, _ = third.request("GET", "/health")
        self.assertEqual(status, 200)


class ParentWatchTest(unittest.TestCase):
    def test_exits_when_parent_is_gone(self):
        parent = subprocess.Popen(["sleep", "1"])
        self.addCleanup(parent.wait)
        b = BackendProcess(parent_pid=parent.pid)
        self.addCleanup(b.cleanup)
        b.start()
        started = time.monotonic()
        # parent is deliberately not reaped: a zombie must count as gone.
        self.assertEqual(b.wait_exit(timeout=6), 0)
        self.assertLess(time.monotonic() - started, 6)

    def test_keeps_running_while_parent_lives(self):
        parent = subprocess.Popen(["sleep", "30"])
        self.addCleanup(parent.wait)
        self.addCleanup(parent.kill)
        b = BackendProcess(parent_pid=parent.pid)
        self.addCleanup(b.cleanup)
        b.start()
        time.sleep(1.3)
        self.assertIsNone(b.proc.poll())


class BadConfigTest(unittest.TestCase):
    def test_bad_port_fails_without_ready_line(self):
        b = BackendProcess(env={"KAVO_BACKEND_PORT": "http"})
        self.addCleanup(b.cleanup)
        b.start(wait_ready=False)
        self.assertEqual(b.wait_exit(), 2)
        self.assertFalse(any(l.startswith("KAVO_READY:") for l in b.seen))


if __name__ == "__main__":
    unittest.main()
