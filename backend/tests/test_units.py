"""Pure helpers, tested in process."""

import contextlib
import gc
import http.client
import importlib
import io
import json
import os
import pkgutil
import queue
import re
import shutil
import socket
import sqlite3
import subprocess
import sys
import tempfile
import threading
import unittest
import weakref
from pathlib import Path
from unittest import mock

from kavo_server import logs, routes, start_collector, websocket as ws
from kavo_server.config import Config, ConfigError
from kavo_server.events import END, EventBus
from kavo_server.http_protocol import HttpRequestHandler
from kavo_server.lazy_module import LazyModule
from kavo_server.lazy_pattern import LazyPattern
from kavo_server.main import shut_down
from kavo_server.prefs_store import merge_preferences
from kavo_server.process import InstanceLock, ParentWatch, process_gone
from kavo_server.server import (App, EventStream, HttpError, RequestHandler, Response, Route, Router, Server,
                                decode_path_value, make_server, parse_query, split_path, to_response)
from kavo_server.storage import Storage


class TempHomeCase(unittest.TestCase):
    def setUp(self):
        tmp = tempfile.TemporaryDirectory(prefix="kavo-backend-unit-")
        self.addCleanup(tmp.cleanup)
        self.home = Path(tmp.name)

    def make_app(self, **overrides):
        config = Config(home=self.home, token="t" * 64, **overrides)
        config.ensure_kavo_dir()
        app = App(config)
        self.addCleanup(app.close)
        return app


class RouterTest(unittest.TestCase):
    def setUp(self):
        self.router = Router()
        for method, pattern in [("GET", "conversations/<id>"), ("GET", "conversations/archived"),
                                ("POST", "conversations/<id>/trigger_agent_welcome"),
                                ("GET", "<kind>/<id>/x"), ("GET", "a/<id>/x"), ("GET", "")]:
            self.router.add(method, pattern, lambda req, p=pattern: p)

    def resolve(self, method, path):
        route, params = self.router.resolve(method, path)
        return route.pattern, params

    def test_literal_wins(self):
        self.assertEqual(self.resolve("GET", "/conversations/archived"), ("conversations/archived", {}))
        self.assertEqual(self.resolve("GET", "/conversations/c1"), ("conversations/<id>", {"id": "c1"}))
        self.assertEqual(self.resolve("GET", "/conversations/%61rchived"), ("conversations/archived", {}))

    def test_earlier_literal_segment_wins(self):
        self.assertEqual(self.resolve("GET", "/a/1/x"), ("a/<id>/x", {"id": "1"}))
        self.assertEqual(self.resolve("GET", "/b/1/x"), ("<kind>/<id>/x", {"kind": "b", "id": "1"}))

    def test_root_and_errors(self):
        self.assertEqual(self.resolve("GET", "/"), ("", {}))
        with self.assertRaises(HttpError) as cm:
            self.resolve("GET", "/conversations/c1/trigger_agent_welcome")
        self.assertEqual(cm.exception.status, 405)
        self.assertEqual(cm.exception.headers["Allow"], "POST")
        with self.assertRaises(HttpError) as cm:
            self.resolve("GET", "no-slash")
        self.assertEqual(cm.exception.status, 404)
        with self.assertRaises(HttpError) as cm:
            self.resolve("GET", "/conversations/..")
        self.assertEqual((cm.exception.status, cm.exception.payload), (400, {"error": "invalid id"}))

    def test_a_path_is_matched_only_against_routes_of_its_length_and_first_segment(self):
        for area in range(300):
            self.router.add("GET", "area%d/<id>" % area, lambda r: None)
        tried = []
        match = Route.match

        def counted(route, segments, decoded):
            tried.append(route.pattern)
            return match(route, segments, decoded)

        with mock.patch.object(Route, "match", counted):
            self.assertEqual(self.resolve("GET", "/conversations/c1"), ("conversations/<id>", {"id": "c1"}))
            self.assertEqual(self.resolve("GET", "/b/1/x"), ("<kind>/<id>/x", {"kind": "b", "id": "1"}))
        self.assertEqual(tried, ["conversations/<id>", "conversations/archived", "<kind>/<id>/x"])

    def test_duplicate_and_bad_patterns(self):
        with self.assertRaises(ValueError):
            self.router.add("GET", "/conversations/<other>/", lambda r: None)
        for bad, complaint in [("a/<1x>", "bad placeholder"), ("a/<>", "bad placeholder"), ("<a>b>", "bad placeholder"),
                               ("a//b", "bad segment"), ("a/<b", "bad segment"), ("a<b>", "bad segment"),
                               ("a/>", "bad segment"), ("<", "bad segment")]:
            with self.assertRaisesRegex(ValueError, "^%s in route %r$" % (complaint, bad)):
                self.router.add("GET", bad, lambda r: None)
        with self.assertRaises(ValueError):
            self.router.add("TRACE", "x", lambda r: None)


    def test_a_pattern_parts_rank_and_shape(self):
        route = Route("GET", "/a/<id>/b/", lambda r: None)
        self.assertEqual((route.pattern, route.parts, route.rank, route.shape),
                         ("a/<id>/b", [(False, "a"), (True, "id"), (False, "b")], (0, 1, 0), ("a", None, "b")))
        self.assertEqual((Route("GET", "/", lambda r: None).parts, Route("GET", "", lambda r: None).shape), ([], ()))


class LogTest(unittest.TestCase):
    def setUp(self):
        self.addCleanup(logs.set_level, "INFO")
        self.stderr = io.StringIO()
        redirect = contextlib.redirect_stderr(self.stderr)
        redirect.__enter__()
        self.addCleanup(redirect.__exit__, None, None, None)

    def test_a_message_is_one_line_on_standard_error_from_the_level_set(self):
        log = logs.get("kavo.t")
        for level_name, written in [("DEBUG", "DEBUG INFO WARNING ERROR"), ("INFO", "INFO WARNING ERROR"),
                                    ("warning", "WARNING ERROR"), ("ERROR", "ERROR"), ("CRITICAL", ""),
                                    ("no such level", "INFO WARNING ERROR")]:
            with self.subTest(level_name):
                self.stderr.seek(0)
                self.stderr.truncate()
                logs.set_level(level_name)
                log.debug("d %d", 1)
                log.info("i %s", "x")
                log.warning("w")
                log.error("e %r", "y")
                expected = {"DEBUG": "d 1", "INFO": "i x", "WARNING": "w", "ERROR": "e 'y'"}
                self.assertEqual(self.stderr.getvalue(),
                                 "".join("kavo_backend %s kavo.t: %s\n" % (level, expected[level])
                                         for level in written.split()))

    def test_an_exception_is_written_with_its_traceback(self):
        log = logs.get("kavo.t")
        with logs.capture("kavo.t", logs.ERROR) as seen:
            try:
                raise ValueError("boom")
            except ValueError:
                log.exception("failed %d", 7)
        written = self.stderr.getvalue()
        self.assertTrue(written.startswith("kavo_backend ERROR kavo.t: failed 7\nTraceback (most recent call last):\n"),
                        written)
        self.assertTrue(written.endswith("ValueError: boom\n"), written)
        self.assertEqual(seen, ["ERROR:kavo.t:" + written[len("kavo_backend ERROR kavo.t: "):-1]])

    def test_a_wrong_format_still_writes_the_message(self):
        logs.get("kavo.t").warning("count %d", "many")
        self.assertEqual(self.stderr.getvalue(), "kavo_backend WARNING kavo.t: count %d ('many',)\n")

    def test_a_capture_takes_its_logger_and_those_under_it_from_its_level(self):
        with logs.capture("kavo.http", logs.DEBUG) as seen:
            self.assertTrue(logs.get("kavo.http.ws").isEnabledFor(logs.DEBUG))
            self.assertFalse(logs.get("kavo.httpx").isEnabledFor(logs.DEBUG))
            for name in ("kavo.http", "kavo.http.ws", "kavo.httpx", "kavo"):
                logs.get(name).debug("from %s", name)
        self.assertEqual(seen, ["DEBUG:kavo.http:from kavo.http", "DEBUG:kavo.http.ws:from kavo.http.ws"])
        self.assertEqual(self.stderr.getvalue(), "")
        self.assertFalse(logs.get("kavo.http").isEnabledFor(logs.DEBUG))


class PathAndQueryTest(unittest.TestCase):
    def test_split_path(self):
        self.assertEqual(split_path("/"), [])
        self.assertEqual(split_path("/a/b/"), ["a", "b"])
        self.assertEqual(split_path("/a//b"), ["a", "", "b"])
        self.assertIsNone(split_path("a"))

    def test_decode_path_value(self):
        self.assertEqual(decode_path_value("thread_1.2-a"), "thread_1.2-a")
        self.assertEqual(decode_path_value("a%2Bb+c"), "a+b+c")
        self.assertEqual(decode_path_value(".a"), ".a")
        for bad in ("", ".", "..", "....", "%2e%2E", "a%2fb", "a%5cb", "a%00", "%C3"):
            self.assertIsNone(decode_path_value(bad), bad)

    def test_parse_query(self):
        first, every = parse_query("q=1+1%3D2&q=x&empty=&bare&&%F0%9F%98%80=%zz")
        self.assertEqual(first, {"q": "1+1=2", "empty": "", "bare": "", "😀": "%zz"})
        self.assertEqual(every["q"], ["1+1=2", "x"])
        self.assertEqual(parse_query(""), ({}, {}))


class ResponseTest(unittest.TestCase):
    def test_to_response(self):
        self.assertEqual(to_response(None).body, b'{"ok":true}')
        r = to_response((201, {"a": "é"}, {"X-A": "1"}))
        self.assertEqual((r.status, r.body, r.headers), (201, '{"a":"é"}'.encode(), {"X-A": "1"}))
        self.assertEqual(to_response([1, 2]).body, b"[1,2]")
        text = Response.text("hi")
        self.assertIs(to_response(text), text)
        self.assertEqual(text.content_type, "text/plain; charset=utf-8")


class ResponseWritesTest(unittest.TestCase):
    def sent(self, response):
        writes = []
        handler = HttpRequestHandler.__new__(HttpRequestHandler)
        handler.request_version = "HTTP/1.1"
        handler.close_connection = False
        handler._head_lines = []
        handler.wfile = mock.Mock(write=writes.append)
        response.send(handler)
        return writes

    def test_a_reply_goes_out_in_one_write_unless_its_body_is_large(self):
        large = b"x" * (256 * 1024 + 1)
        for response, count, body in [(Response.json({"ok": True}), 1, b'{"ok":true}'),
                                      (Response(204, b"ignored"), 1, b""),
                                      (Response.bytes(large), 2, large)]:
            with self.subTest(status=response.status, size=len(response.body)):
                writes = self.sent(response)
                self.assertEqual(len(writes), count)
                head, _, rest = b"".join(writes).partition(b"\r\n\r\n")
                self.assertTrue(head.startswith(b"HTTP/1.1 %d " % response.status), head)
                self.assertEqual(rest, body)


class PreferencesMergeTest(unittest.TestCase):
    def test_merge(self):
        current = {"_config_a": {"x": 1, "y": 2}, "plain": {"x": 1}, "_config_b": [1]}
        merged = merge_preferences(current, {"_config_a": {"y": 3, "z": 4}, "plain": {"y": 2},
                                             "_config_b": {"k": 1}, "_config_new": {"n": 1}})
        self.assertEqual(merged, {"_config_a": {"x": 1, "y": 3, "z": 4}, "plain": {"y": 2},
                                  "_config_b": {"k": 1}, "_config_new": {"n": 1}})
        self.assertEqual(current["_config_a"], {"x": 1, "y": 2})  # input untouched


class StorageTest(TempHomeCase):
    def test_wal_migrations_and_transactions(self):
        db = Storage(self.home / "s.db")
        self.addCleanup(db.close)
        self.assertEqual(db.query_one("PRAGMA journal_mode")[0], "wal")
        steps = ["CREATE TABLE IF NOT EXISTS notes (id TEXT PRIMARY KEY, body TEXT)"]
        self.assertEqual(db.migrate("notes", steps), 1)
        self.assertEqual(db.migrate("notes", steps), 0)
        steps.append("ALTER TABLE notes ADD COLUMN pinned INTEGER NOT NULL DEFAULT 0")
        self.assertEqual(db.migrate("notes", steps), 1)
        db.execute("INSERT INTO notes(id, body) VALUES(?, ?)", ("n1", "hello"))
        with self.assertRaises(RuntimeError):
            with db.transaction() as conn:
                conn.execute("INSERT INTO notes(id, body) VALUES('n2', 'x')")
                raise RuntimeError
        rows = db.query("SELECT id, body, pinned FROM notes")
        self.assertEqual([tuple(r) for r in rows], [("n1", "hello", 0)])
        self.assertEqual(os.stat(self.home / "s.db").st_mode & 0o777, 0o600)

    def test_an_up_to_date_schema_costs_no_statement(self):
        steps = ["CREATE TABLE IF NOT EXISTS notes (id TEXT PRIMARY KEY)", "CREATE TABLE IF NOT EXISTS tags (id TEXT)"]
        first = Storage(self.home / "m.db")
        self.assertEqual(first.migrate("notes", steps), 2)
        first.close()
        # A later start: its owners' steps are read once, and owners with nothing to apply run nothing.
        db = Storage(self.home / "m.db")
        self.addCleanup(db.close)
        db.migrate("other", [])
        ran = []
        db.conn.set_trace_callback(ran.append)
        self.assertEqual(db.migrate("notes", steps), 0)
        self.assertEqual(db.migrate("notes", steps[:1]), 0)
        self.assertEqual(ran, [])
        self.assertEqual(db.migrate("notes", steps + ["ALTER TABLE notes ADD COLUMN body TEXT"]), 1)
        self.assertIn("ALTER TABLE notes ADD COLUMN body TEXT", ran)
        self.assertEqual(db.migrate("fresh", ["CREATE TABLE IF NOT EXISTS fresh (n INTEGER)"]), 1)
        del ran[:]
        self.assertEqual(db.migrate("fresh", ["CREATE TABLE IF NOT EXISTS fresh (n INTEGER)"]), 0)
        self.assertEqual(ran, [])
        self.assertEqual(dict(tuple(row) for row in db.query("SELECT owner, applied FROM schema_migrations")),
                         {"notes": 3, "fresh": 1})

    def test_threads_share_safely(self):
        db = Storage(self.home / "t.db")
        self.addCleanup(db.close)
        db.migrate("c", ["CREATE TABLE IF NOT EXISTS c (n INTEGER)"])

        def work():
            for i in range(50):
                with db.transaction() as conn:
                    conn.execute("INSERT INTO c VALUES (?)", (i,))
        threads = [threading.Thread(target=work) for _ in range(8)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(10)
        self.assertEqual(db.query_one("SELECT COUNT(*) FROM c")[0], 400)

    def test_closed_storage_refuses(self):
        db = Storage(self.home / "c.db")
        db.close()
        with self.assertRaises(sqlite3.ProgrammingError):
            db.query("SELECT 1")


class StartCheckTest(TempHomeCase):
    """A start reads the database through, unless the file is exactly as the last clean close left it."""

    READ_THROUGH = "PRAGMA quick_check(1)"

    def setUp(self):
        super().setUp()
        self.path = self.home / ".kavo" / "standin.db"
        self.record = self.home / ".kavo" / "standin.db.clean-close"
        db = Storage(self.path)
        db.open_checked()
        db.migrate("notes", ["CREATE TABLE IF NOT EXISTS notes (id INTEGER PRIMARY KEY, body BLOB)"])
        db.executemany("INSERT INTO notes(body) VALUES (?)", [(os.urandom(3000),) for _ in range(60)])
        db.close()

    def start(self):
        """A start's opening of the database, and the statements it ran once connected."""
        db = Storage(self.path)
        self.addCleanup(db.close)
        ran, connect = [], db._connect

        def traced():
            conn = connect()
            conn.set_trace_callback(ran.append)
            return conn
        with mock.patch.object(db, "_connect", traced):
            db.open_checked()
        db.conn.set_trace_callback(None)
        return db, ran

    def overwrite_a_page(self):
        with open(self.path, "r+b") as fh:
            fh.seek(30 * 4096)
            fh.write(os.urandom(4096))

    def test_a_start_after_a_clean_close_skips_the_read_through_once(self):
        self.assertTrue(self.record.exists())
        self.assertEqual(os.stat(self.record).st_mode & 0o777, 0o600)
        db, ran = self.start()
        self.assertEqual(ran, [])
        self.assertFalse(self.record.exists())
        self.assertIsNone(db.set_aside_as)
        self.assertEqual(db.query_one("SELECT COUNT(*) FROM notes")[0], 60)
        # The process dies: its connection goes without the clean close, the file as it was.
        db._conn.close()
        db._conn = None
        db._closed = True
        self.assertEqual(self.start()[1], [self.READ_THROUGH])

    def test_a_file_changed_after_the_clean_close_is_read_through(self):
        def cut_off():
            os.truncate(self.path, os.stat(self.path).st_size // 2)

        def times_put_back():
            st = os.stat(self.path)
            self.overwrite_a_page()
            os.utime(self.path, ns=(st.st_atime_ns, st.st_mtime_ns))

        def another_file():
            other = self.home / ".kavo" / "other.db"
            shutil.copy2(self.path, other)
            os.replace(other, self.path)
            self.overwrite_a_page()
            st = os.stat(self.record)
            os.utime(self.path, ns=(st.st_atime_ns, st.st_mtime_ns))

        def log_left():
            writer = sqlite3.connect(str(self.path))
            self.addCleanup(writer.close)
            writer.execute("INSERT INTO notes(body) VALUES (x'00')")
            writer.commit()

        for name, change, damaged in [("a page overwritten", self.overwrite_a_page, True),
                                      ("a page overwritten, its times put back", times_put_back, True),
                                      ("cut off", cut_off, True),
                                      ("another file in its place", another_file, True),
                                      ("a write-ahead log left by another writer", log_left, False)]:
            with self.subTest(name):
                self.setUp()
                change()
                if damaged:
                    with logs.capture("kavo.storage", logs.ERROR) as seen:
                        db, _ = self.start()
                    self.assertTrue(seen)
                    self.assertIsNotNone(db.set_aside_as)
                else:
                    db, ran = self.start()
                    self.assertEqual(ran, [self.READ_THROUGH])
                    self.assertIsNone(db.set_aside_as)
                self.assertFalse(self.record.exists())

    def test_an_odd_record_is_not_trusted(self):
        def field_changed(name):
            def change():
                fields = json.loads(self.record.read_bytes())
                fields[name] += 1
                self.record.write_bytes(json.dumps(fields, sort_keys=True, separators=(",", ":")).encode())
            return change

        def written_in_the_last_tick_of_the_file():
            changed = os.stat(self.path).st_ctime_ns
            os.utime(self.record, ns=(changed, changed))

        forms = [("empty", lambda: self.record.write_bytes(b"")),
                 ("not JSON", lambda: self.record.write_bytes(os.urandom(64))),
                 ("other spacing", lambda: self.record.write_bytes(
                     json.dumps(json.loads(self.record.read_bytes()), indent=1).encode())),
                 ("written in the file's last clock tick", written_in_the_last_tick_of_the_file)]
        forms += [(name + " differs", field_changed(name))
                  for name in ("device", "inode", "size", "mtime_ns", "ctime_ns", "wal_size")]
        for name, change in forms:
            with self.subTest(name):
                self.setUp()
                self.assertTrue(self.record.exists())
                change()
                db, ran = self.start()
                self.assertEqual(ran, [self.READ_THROUGH])
                self.assertIsNone(db.set_aside_as)
                self.assertFalse(self.record.exists())

    def test_damage_a_request_met_is_not_vouched_for(self):
        app = self.make_app()
        app.db.open_checked()  # as the clean close left it: nothing read yet
        self.overwrite_a_page()

        @app.get("notes/total")
        def total(req):
            return {"total": app.db.query_one("SELECT sum(length(body)) FROM notes")[0]}
        server = make_server(app, 0)
        threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.05}, daemon=True).start()
        self.addCleanup(server.server_close)
        self.addCleanup(server.shutdown)
        conn = http.client.HTTPConnection("127.0.0.1", server.port, timeout=5)
        self.addCleanup(conn.close)
        with logs.capture("kavo.http", logs.ERROR) as seen:
            conn.request("GET", "/notes/total", headers={"X-Auth-Token": "t" * 64})
            self.assertEqual(conn.getresponse().status, 500)
        self.assertTrue(seen)
        app.close()
        self.assertFalse(self.record.exists())

    def test_only_a_start_that_read_the_file_through_vouches_for_it(self):
        self.record.unlink()
        db = Storage(self.path)
        db.query("SELECT COUNT(*) FROM notes")
        db.close()
        self.assertFalse(self.record.exists())


class EventBusTest(unittest.TestCase):
    def test_publish_subscribe_close(self):
        bus = EventBus()
        a, b = bus.subscribe("ch"), bus.subscribe("ch")
        event = {"type": "x", "n": 1}
        self.assertEqual(bus.publish("ch", event), 2)
        event["n"] = 2  # already serialised
        self.assertEqual(a.get(timeout=1), '{"type":"x","n":1}')
        self.assertEqual(b.get(timeout=1), '{"type":"x","n":1}')
        a.close()
        self.assertEqual(bus.subscriber_count("ch"), 1)
        self.assertEqual(bus.publish("other", event), 0)
        bus.close()
        self.assertIs(b.get(timeout=1), END)
        self.assertIs(bus.subscribe("ch").get(timeout=1), END)

    def test_stuck_reader_is_cut_off(self):
        for stall in (0, 0.05):
            with self.subTest(stall=stall):
                bus = EventBus()
                sub = bus.subscribe("ch", maxsize=2, stall=stall)
                with logs.capture("kavo.events", logs.WARNING) as seen:
                    self.assertEqual([bus.publish("ch", {"i": i}) for i in range(3)], [1, 1, 0])
                self.assertTrue(seen)
                self.assertTrue(sub.closed)
                self.assertEqual(bus.subscriber_count("ch"), 0)

    def test_reader_slower_than_its_writer_keeps_its_stream(self):
        bus = EventBus()
        sub = bus.subscribe("ch", maxsize=2, stall=60)
        delivered = []
        writer = threading.Thread(target=lambda: delivered.extend(bus.publish("ch", {"i": i}) for i in range(6)))
        writer.start()
        # The writer is ahead by a full queue before the reader takes its first event.
        pause = threading.Event()
        while not sub._queue.full() and writer.is_alive():
            pause.wait(0.01)
        taken = [json.loads(sub.get(timeout=10))["i"] for _ in range(6)]
        writer.join(10)
        self.assertEqual(taken, list(range(6)))
        self.assertEqual(delivered, [1] * 6)
        self.assertFalse(sub.closed)
        self.assertEqual(bus.subscriber_count("ch"), 1)

    def test_unserialisable_event_fails_at_publisher(self):
        with self.assertRaises(TypeError):
            EventBus().publish("ch", {"x": object()})


class WebSocketFrameTest(unittest.TestCase):
    def test_accept_key_rfc_example(self):
        self.assertEqual(ws.accept_key("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=")

    def roundtrip(self, frame, require_mask=True):
        data = bytearray(frame)

        def read_exact(n):
            if len(data) < n:
                raise ws.ConnectionClosed()
            out = bytes(data[:n])
            del data[:n]
            return out
        return ws.read_frame(read_exact, require_mask)

    def test_lengths_and_masking(self):
        for size in (0, 1, 125, 126, 65535, 65536):
            payload = os.urandom(size)
            frame = ws.encode_frame(ws.OP_BINARY, payload, mask_key=b"\x01\x02\x03\x04")
            self.assertEqual(self.roundtrip(frame), (True, ws.OP_BINARY, payload))
        self.assertEqual(ws.encode_frame(ws.OP_TEXT, b"Hello")[:2], b"\x81\x05")
        # RFC 6455 5.7 masked "Hello"
        masked = bytes.fromhex("818537fa213d7f9f4d5158")
        self.assertEqual(self.roundtrip(masked), (True, ws.OP_TEXT, b"Hello"))

    def test_protocol_errors(self):
        with self.assertRaises(ws.ProtocolError):
            self.roundtrip(ws.encode_frame(ws.OP_TEXT, b"x"))  # unmasked from client
        with self.assertRaises(ws.ProtocolError):
            self.roundtrip(ws.encode_frame(ws.OP_PING, b"x" * 126, mask_key=b"abcd"))
        with self.assertRaises(ws.ProtocolError):
            self.roundtrip(bytes([0x83, 0x80]) + b"abcd")  # reserved opcode
        with self.assertRaises(ws.ProtocolError):
            self.roundtrip(bytes([0xC1, 0x80]) + b"abcd")  # RSV1

    def test_handshake_checks(self):
        good = {"Upgrade": "websocket", "Connection": "keep-alive, Upgrade",
                "Sec-WebSocket-Version": "13", "Sec-WebSocket-Key": "dGhlIHNhbXBsZSBub25jZQ=="}
        self.assertEqual(ws.check_handshake("GET", good), (0, "s3pPLMBiTxaQ9kYGzzhZRbK+xOo="))
        self.assertEqual(ws.check_handshake("POST", good)[0], 400)
        self.assertEqual(ws.check_handshake("GET", dict(good, **{"Sec-WebSocket-Version": "8"}))[0], 426)
        self.assertEqual(ws.check_handshake("GET", dict(good, **{"Sec-WebSocket-Key": "short"}))[0], 400)
        self.assertFalse(ws.is_upgrade_request({"Upgrade": "websocket"}))


class ConfigTest(unittest.TestCase):
    def test_from_env(self):
        c = Config.from_env({"HOME": "/h", "KAVO_BACKEND_PORT": "8123", "KAVO_AUTH_TOKEN": "tok",
                             "KAVO_PARENT_PID": "1", "KAVO_CALENDAR_URL": "http://127.0.0.1:9/",
                             "KAVO_APP_VERSION": "dev.0"})
        self.assertEqual((c.port, c.token, c.token_generated, c.parent_pid), (8123, "tok", False, None))
        self.assertEqual((c.calendar_url, c.app_version), ("http://127.0.0.1:9/", "dev.0"))
        self.assertEqual(c.db_path, Path("/h/.kavo/standin.db"))
        self.assertEqual(c.prefs_path, Path("/h/.kavo/app_prefs.json"))

    def test_defaults_and_errors(self):
        c = Config.from_env({"HOME": "/h"})
        self.assertEqual((c.port, c.parent_pid, c.app_version), (0, None, ""))
        self.assertTrue(c.token_generated)
        self.assertEqual(len(c.token), 64)
        for bad in ("-1", "65536", "x"):
            with self.assertRaises(ConfigError):
                Config.from_env({"HOME": "/h", "KAVO_BACKEND_PORT": bad})


    def test_repr_names_no_secret(self):
        c = Config(home=Path("/h"), token="launch-token", owner_key="owner-key", bridge_token="bridge-token")
        for secret in ("launch-token", "owner-key", "bridge-token"):
            self.assertNotIn(secret, repr(c))


class LazyPatternTest(unittest.TestCase):
    def test_answers_as_the_compiled_pattern(self):
        source, flags = r"^(\w+)\s*=\s*(?P<value>.*)$", re.M | re.I
        lazy, real = LazyPattern(source, flags), re.compile(source, flags)
        text = "Key = one\nother=two"
        self.assertEqual([m.groups() for m in lazy.finditer(text)], [m.groups() for m in real.finditer(text)])
        self.assertEqual(lazy.sub(r"\1", text), real.sub(r"\1", text))
        self.assertEqual((lazy.pattern, lazy.flags, lazy.groups, lazy.groupindex),
                         (real.pattern, real.flags, real.groups, real.groupindex))
        self.assertEqual(LazyPattern(rb"[0-9a-f]+").fullmatch(b"c0ffee").group(0), b"c0ffee")

    def test_compiles_once_at_first_use(self):
        lazy = LazyPattern(r"a+")
        self.assertIsNone(lazy._compiled)
        self.assertTrue(lazy.match("aa"))
        self.assertIs(lazy.compiled(), lazy.compiled())

    def test_a_bad_pattern_fails_at_first_use(self):
        lazy = LazyPattern(r"(unclosed")
        with self.assertRaises(re.error):
            lazy.search("x")


class LazyModuleTest(unittest.TestCase):
    def setUp(self):
        # A module of this test's own, so its first import is the stand-in's: its body waits at a
        # gate the test opens once other threads ask too.
        folder = tempfile.TemporaryDirectory(prefix="kavo-lazy-module-")
        self.addCleanup(folder.cleanup)
        self.name = "kavo_lazy_probe_%d" % id(self)
        gate_name = self.name + "_gate"
        Path(folder.name, gate_name + ".py").write_text(
            "import threading\nentered = threading.Event()\nrelease = threading.Event()\nruns = []\n")
        Path(folder.name, self.name + ".py").write_text(
            "from %s import entered, release, runs\n"
            "runs.append(1)\n"
            "entered.set()\n"
            "release.wait(60)\n"
            "LAST = 'whole'\n" % gate_name)
        sys.path.insert(0, folder.name)
        self.addCleanup(sys.path.remove, folder.name)
        for name in (self.name, gate_name):
            self.addCleanup(sys.modules.pop, name, None)
        self.gate = importlib.import_module(gate_name)

    def test_is_the_real_module_from_its_first_use(self):
        lazy = LazyModule("json")
        self.assertIs(lazy.module(), json)
        self.assertIs(lazy.dumps, json.dumps)
        self.assertEqual(lazy.loads('{"a": [1]}'), {"a": [1]})
        with self.assertRaises(AttributeError):
            lazy.no_such_name

    def test_imports_at_first_use_once_however_many_threads_ask(self):
        lazy = LazyModule(self.name)
        self.assertNotIn(self.name, sys.modules)
        answers = queue.Queue()

        def ask():
            try:
                answers.put((lazy.LAST, lazy.module()))
            except Exception as exc:  # noqa: BLE001
                answers.put((exc, None))

        first = threading.Thread(target=ask)
        first.start()
        self.gate.entered.wait(60)
        others = [threading.Thread(target=ask) for _ in range(4)]
        for thread in others:
            thread.start()
        self.gate.release.set()
        for thread in [first] + others:
            thread.join()
        probe = sys.modules[self.name]
        got = [answers.get_nowait() for _ in range(5)]
        self.assertEqual([last for last, _ in got], ["whole"] * 5)
        self.assertTrue(all(module is probe for _, module in got))
        self.assertEqual(self.gate.runs, [1])

    def test_a_missing_module_fails_at_first_use(self):
        lazy = LazyModule("kavo_no_such_module")
        with self.assertRaises(ModuleNotFoundError):
            lazy.anything


class ProcessTest(TempHomeCase):
    def test_process_gone(self):
        self.assertFalse(process_gone(os.getpid()))
        child = subprocess.Popen(["true"])
        child.wait()
        self.assertTrue(process_gone(child.pid))
        self.assertFalse(ParentWatch(None).parent_gone())

    def test_zombie_counts_as_gone(self):
        child = subprocess.Popen(["true"])
        self.addCleanup(child.wait)
        deadline = 50
        while not process_gone(child.pid) and deadline:
            threading.Event().wait(0.05)
            deadline -= 1
        self.assertTrue(process_gone(child.pid))

    def test_lock(self):
        first = InstanceLock(self.home / "l.lock")
        self.assertTrue(first.acquire())
        second = InstanceLock(self.home / "l.lock")
        self.assertFalse(second.acquire())
        self.assertEqual(second.holder_pid(wait=0), os.getpid())
        first.release()
        self.assertTrue(second.acquire())
        second.release()


class RouteModulesTest(TempHomeCase):
    def test_every_module_registers(self):
        app = self.make_app(test_host=True)
        self.assertEqual(routes.register_all(app), [])
        patterns = {(r.method, r.pattern) for r in app.router.routes}
        for expected in [("GET", "health"), ("GET", "preferences"), ("POST", "preferences"),
                         ("POST", "app/shutdown-cleanup")]:
            self.assertIn(expected, patterns)

    def test_module_names_are_the_folders_modules_and_packages(self):
        expected = sorted(info.name for info in pkgutil.iter_modules(routes.__path__) if not info.name.startswith("_"))
        self.assertEqual(routes.module_names(), expected)
        self.assertIn("preferences", expected)

    def test_test_routes_only_on_test_hosts(self):
        app = self.make_app(test_host=False)
        routes.register_all(app)
        self.assertFalse(any(r.pattern.startswith("test/") for r in app.router.routes))

    def test_registering_runs_no_collection(self):
        app = self.make_app(test_host=True)
        started = []

        def note(phase, info):
            if phase == "start":
                started.append(info["generation"])

        self.addCleanup(gc.set_threshold, *gc.get_threshold())
        gc.set_threshold(1)  # any allocation or two would start one
        gc.callbacks.append(note)
        try:
            self.assertEqual(routes.register_all(app), [])
        finally:
            gc.callbacks.remove(note)
        self.assertEqual(started, [])
        self.assertTrue(gc.isenabled())

    def test_garbage_from_before_registering_is_still_collected(self):
        class Node:
            pass

        gc.disable()
        self.addCleanup(gc.enable)
        node = Node()
        node.itself = node
        gone = weakref.ref(node)
        del node
        self.assertEqual(routes.register_all(self.make_app(test_host=True)), [])
        self.assertFalse(gc.isenabled())  # left as it was
        gc.collect()
        self.assertIsNone(gone())

    def test_the_start_s_resume_lets_collections_go_on_and_frees_its_garbage(self):
        class Node:
            pass

        self.addCleanup(gc.enable)
        start_collector.pause()
        node = Node()
        node.itself = node
        gone = weakref.ref(node)
        del node
        start_collector.resume()
        self.assertTrue(gc.isenabled())
        gc.collect()
        self.assertIsNone(gone())

    def test_full_text_search_is_decided_without_a_connection_of_its_own(self):
        app = self.make_app(test_host=True)
        app.db.open_checked()
        with mock.patch("sqlite3.connect", side_effect=AssertionError("a second connection")):
            self.assertEqual(routes.register_all(app), [])
        self.assertIs(app.state["search_uses_fts"], True)


class InProcessServerTest(TempHomeCase):
    """A route registered by the test itself, served on a real socket."""

    def test_custom_route_module(self):
        app = self.make_app(sse_keepalive=0.2)

        def register(app):
            app.migrate("notes", ["CREATE TABLE IF NOT EXISTS notes (id TEXT PRIMARY KEY, body TEXT NOT NULL)"])

            @app.put("notes/<id>")
            def put_note(req):
                body = req.json_object()
                app.db.execute("INSERT OR REPLACE INTO notes VALUES (?, ?)", (req.params["id"], body["body"]))
                app.bus.publish("notes", {"type": "note_saved", "id": req.params["id"]})
                return None

            @app.get("notes/<id>")
            def get_note(req):
                row = app.db.query_one("SELECT body FROM notes WHERE id = ?", (req.params["id"],))
                if row is None:
                    raise HttpError(404, "not found")
                return {"id": req.params["id"], "body": row["body"]}

            @app.get("notes/stream")
            def stream(req):
                return EventStream(iter([{"type": "a"}, {"type": "b"}]))

        register(app)
        server = make_server(app, 0)
        thread = threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.05}, daemon=True)
        thread.start()
        self.addCleanup(server.server_close)
        self.addCleanup(server.shutdown)

        def call(method, path, body=None):
            conn = http.client.HTTPConnection("127.0.0.1", server.port, timeout=5)
            try:
                conn.request(method, path, body=None if body is None else json.dumps(body),
                             headers={"X-Auth-Token": "t" * 64})
                resp = conn.getresponse()
                return resp.status, resp.read()
            finally:
                conn.close()

        sub = app.bus.subscribe("notes")
        self.assertEqual(call("PUT", "/notes/n%201", {"body": "hi"}), (200, b'{"ok":true}'))
        self.assertEqual(sub.get(timeout=1), '{"type":"note_saved","id":"n 1"}')
        self.assertEqual(call("GET", "/notes/n%201"), (200, b'{"id":"n 1","body":"hi"}'))
        self.assertEqual(call("GET", "/notes/missing")[0], 404)
        # generator-fed stream: both events, then the connection ends
        self.assertEqual(call("GET", "/notes/stream"),
                         (200, b'data: {"type":"a"}\n\ndata: {"type":"b"}\n\n'))


class TimeoutCountingServer(Server):
    """Hands each connection to its handler as a socket that notes the time-outs set on it."""

    def __init__(self, app):
        self.timeouts = []
        super().__init__(app)

    def get_request(self):
        sock, address = super().get_request()
        timeouts = self.timeouts

        class Counting(socket.socket):
            def settimeout(self, value):
                timeouts.append(value)
                super().settimeout(value)

        return Counting(sock.family, sock.type, sock.proto, fileno=sock.detach()), address


class ConnectionTimeoutTest(TempHomeCase):
    def test_a_kept_alive_request_read_from_the_buffer_sets_no_time_out(self):
        app = self.make_app()
        app.router.add("GET", "ping", lambda req: {"pong": True})
        server = TimeoutCountingServer(app)
        threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.05}, daemon=True).start()
        self.addCleanup(server.server_close)
        self.addCleanup(server.shutdown)
        head = ("GET /ping HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nX-Auth-Token: %s\r\n\r\n"
                % (server.port, "t" * 64)).encode()
        with socket.create_connection(("127.0.0.1", server.port), timeout=5) as client:
            reader = client.makefile("rb")
            answers = []
            for _ in range(3):
                client.sendall(head)
                status = int(reader.readline().split()[1])
                length = 0
                for line in iter(reader.readline, b"\r\n"):
                    name, _, value = line.partition(b":")
                    if name.lower() == b"content-length":
                        length = int(value)
                answers.append((status, reader.read(length), list(server.timeouts)))
        self.assertEqual([status for status, _, _ in answers], [200, 200, 200])
        self.assertEqual({body for _, body, _ in answers}, {b'{"pong":true}'})
        # The first head's read and its end set the time-outs; a later head, already
        # buffered when it is read, leaves the idle time-out as it was.
        first = answers[0][2]
        self.assertIn(RequestHandler.timeout, first)
        self.assertEqual([timeouts for _, _, timeouts in answers], [first, first, first])


class ProtocolLogTest(unittest.TestCase):
    def test_the_protocol_s_line_is_made_only_for_a_log_that_keeps_it(self):
        made = []

        class Target:
            def __repr__(self):
                made.append(True)
                return "'/x?auth_token=secret'"

        handler = RequestHandler.__new__(RequestHandler)
        handler.log_message("code %d, message %r", 400, Target())
        self.assertEqual(made, [])
        with logs.capture("kavo.http", logs.DEBUG) as seen:
            handler.log_message("code %d, message %r", 400, Target())
        self.assertEqual(made, [True])
        self.assertEqual(seen, ["DEBUG:kavo.http:http: code 400, message '/x?...'"])


class ShutdownTest(TempHomeCase):
    def test_a_connection_during_the_shutdown_hooks_is_refused(self):
        app = self.make_app()
        server = make_server(app, 0)
        threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.05}, daemon=True).start()
        lock = InstanceLock(app.config.lock_path)
        self.assertTrue(lock.acquire())
        outcomes = []

        def connect_late():
            try:
                socket.create_connection(("127.0.0.1", server.port), timeout=5).close()
                outcomes.append("connected")
            except ConnectionRefusedError:
                outcomes.append("refused")

        app.on_shutdown(connect_late)
        shut_down(server, app, lock)
        self.assertEqual(outcomes[:1], ["refused"])


if __name__ == "__main__":
    unittest.main()


class HealthReportTest(TempHomeCase):
    def health(self, app):
        from kavo_server.routes import health
        health.register(app)
        route, _ = app.router.resolve("GET", "/health")
        return to_response(route.handler(None)).body

    def test_a_module_that_failed_to_load_is_named(self):
        app = self.make_app()
        app.state["failed_route_modules"] = ["kanban"]
        reply = json.loads(self.health(app))
        self.assertEqual((reply["status"], reply["failed_modules"]), ("degraded", ["kanban"]))

    def test_all_well_keeps_the_plain_reply(self):
        app = self.make_app()
        app.state["failed_route_modules"] = []
        self.assertEqual(sorted(json.loads(self.health(app))), ["ok", "pid", "status", "version"])
