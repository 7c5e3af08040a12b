"""Hostile request bodies over a real socket: each is refused quickly and leaves nothing behind."""

import json
import socket
import time
import unittest

from .helpers import BackendProcess, open_raw, read_until_closed, wait_until

backend = None
# The body read time-out the backend runs with here; a stalled body must be answered soon after.
BODY_TIMEOUT_SECONDS = 1.0


def setUpModule():
    global backend
    backend = BackendProcess(env={"KAVO_BODY_READ_TIMEOUT_SECONDS": str(BODY_TIMEOUT_SECONDS)}).start()


def tearDownModule():
    backend.cleanup()


def read_reply(sock: socket.socket):
    """(status, parsed JSON body) of the one reply on a `Connection: close` socket."""
    data = read_until_closed(sock)
    head, _, body = data.partition(b"\r\n\r\n")
    status = int(head.split(b" ", 2)[1])
    return status, json.loads(body) if body else None


def raw_head(method: str, path: str, headers: dict) -> bytes:
    lines = ["%s %s HTTP/1.1" % (method, path), "Host: 127.0.0.1:%d" % backend.port, "X-Auth-Token: " + backend.token,
             "Connection: close"]
    lines += ["%s: %s" % item for item in headers.items()]
    return ("\r\n".join(lines) + "\r\n\r\n").encode()


class JsonBodyTest(unittest.TestCase):
    def test_deep_nesting_is_refused(self):
        for path in ("/test/echo", "/send", "/set_thread"):
            with self.subTest(path=path):
                status, body, _ = backend.request("POST", path, body=b"[" * 100_000 + b"]" * 100_000,
                                                  headers={"Content-Type": "application/json"})
                self.assertEqual((status, body), (400, {"error": "JSON body nested too deeply"}))

    def test_lone_surrogate_is_refused(self):
        cases = [
            ("/send", b'{"text": "hi \\ud800"}'),
            ("/set_thread", b'{"thread_id": "\\ud800"}'),
            ("/test/echo", b'{"list": [{"\\udfff": 1}]}'),
            ("/test/echo", b'{"text": "\\ude00\\ud83d"}'),
        ]
        for path, raw in cases:
            with self.subTest(path=path, body=raw):
                status, body, _ = backend.request("POST", path, body=raw, headers={"Content-Type": "application/json"})
                self.assertEqual((status, body), (400, {"error": "JSON body holds a lone surrogate"}))

    def test_surrogate_pair_and_escaped_backslash_pass(self):
        raw = b'{"text": "\\ud83d\\ude00 and \\\\ud800"}'
        status, body, _ = backend.request("POST", "/test/echo", body=raw, headers={"Content-Type": "application/json"})
        self.assertEqual(status, 200)
        self.assertEqual(body["body"], {"text": "\U0001F600 and \\ud800"})


class ChunkedBodyTest(unittest.TestCase):
    def chunked(self, chunks: bytes):
        head = raw_head("POST", "/test/echo", {"Transfer-Encoding": "chunked"})
        return read_reply(open_raw(backend.port, head + chunks))

    def test_bad_chunk_sizes_are_refused(self):
        for size in (b"-1", b"+5", b"0x5", b" ", b"5 5", b"1" * 17):
            with self.subTest(size=size):
                started = time.monotonic()
                # Were a bad size taken, the server would wait for bytes that never come.
                self.assertEqual(self.chunked(size + b"\r\nhello\r\n"), (400, {"error": "bad chunked body"}))
                self.assertLess(time.monotonic() - started, BODY_TIMEOUT_SECONDS)

    def test_running_total_stays_under_the_limit(self):
        # 128 MiB read, then a chunk that would pass the 256 MiB limit: refused before it is read.
        status, body = self.chunked(b"8000000\r\n" + b"x" * 0x8000000 + b"\r\n8000001\r\n")
        self.assertEqual((status, body), (413, {"error": "request body too large"}))

    def test_chunk_without_its_line_end_is_refused(self):
        self.assertEqual(self.chunked(b"5\r\nhelloXX0\r\n\r\n"), (400, {"error": "bad chunked body"}))

    def test_well_formed_chunks_still_pass(self):
        status, body = self.chunked(b"7\r\n{\"a\": 1\r\n1;ext=1\r\n}\r\n0\r\nX-Trailer: 1\r\n\r\n")
        self.assertEqual((status, body), (200, {"method": "POST", "body": {"a": 1}}))


class StalledBodyTest(unittest.TestCase):
    def test_content_length_promising_more_times_out(self):
        for headers in ({"Content-Length": "100", "Content-Type": "application/json"},
                        {"Transfer-Encoding": "chunked"}):
            with self.subTest(headers=headers):
                sock = open_raw(backend.port, raw_head("POST", "/test/echo", headers) + b"5\r\n{\"a\"")
                started = time.monotonic()
                status, body = read_reply(sock)
                self.assertEqual((status, body), (408, {"error": "request body timed out"}))
                self.assertLess(time.monotonic() - started, BODY_TIMEOUT_SECONDS + 4)


class MultipartCleanupTest(unittest.TestCase):
    BOUNDARY = "kavoBoundary123"

    def part(self, field: str, filename: str, content: bytes) -> bytes:
        return (("--%s\r\nContent-Disposition: form-data; name=\"%s\"; filename=\"%s\"\r\n"
                 "Content-Type: application/octet-stream\r\n\r\n") % (self.BOUNDARY, field, filename)).encode() + content

    def upload(self, path: str, body: bytes, length: int, close_write: bool):
        headers = {"Content-Type": "multipart/form-data; boundary=" + self.BOUNDARY, "Content-Length": str(length)}
        sock = open_raw(backend.port, raw_head("POST", path, headers) + body)
        if close_write:
            sock.shutdown(socket.SHUT_WR)
        return read_reply(sock)

    def leftover_files(self, folder: str):
        root = backend.home / ".kavo" / folder
        return sorted(p.name for p in root.iterdir()) if root.exists() else []

    def test_failed_uploads_leave_no_file(self):
        complete = self.part("files", "a.txt", b"first file") + b"\r\n"
        cases = [
            # (route, field, folder, body, promised length, client closes, expected status)
            ("/message", "files", "uploads", complete + self.part("files", "b.txt", b"cut off"), 100_000, True, 400),
            ("/message", "files", "uploads", complete + self.part("files", "b.txt", b"stalled"), 100_000, False, 408),
            ("/message", "files", "uploads", complete + b"--garbage", None, True, 400),
            ("/vault/attachments", "file", "vault_attachments", self.part("file", "c.txt", b"cut"), 50_000, True, 400),
            ("/vault/attachments", "file", "vault_attachments", self.part("file", "c.txt", b"stall"), 50_000, False, 408),
        ]
        for path, field, folder, body, length, close_write, expected in cases:
            with self.subTest(path=path, body=body[-12:], close_write=close_write):
                if field != "files":
                    body = body.replace(b'name="files"', ('name="%s"' % field).encode())
                before = self.leftover_files(folder)
                status, _ = self.upload(path, body, length if length is not None else len(body), close_write)
                self.assertEqual(status, expected)
                self.assertEqual(self.leftover_files(folder), before)

    def test_good_upload_keeps_its_file(self):
        body = self.part("file", "kept.txt", b"kept") + ("\r\n--%s--\r\n" % self.BOUNDARY).encode()
        before = self.leftover_files("vault_attachments")
        status, reply = self.upload("/vault/attachments", body, len(body), False)
        self.assertEqual(status, 200, reply)
        self.assertEqual(len(self.leftover_files("vault_attachments")), len(before) + 1)


if __name__ == "__main__":
    unittest.main()


# (method, path, body) a handler used to answer 500 to: a list or a huge number where it reads text
# or a small number, a space in an address, a NUL in a query.
WRONG_TYPED = (
    ("POST", "/mesh/peers/pending/x", {"action": []}),
    ("PATCH", "/action_cards/x", {"state": []}),
    ("POST", "/results/commit", {"thread_id": "t", "title": "a", "content_type": ["markdown"]}),
    ("POST", "/kanban/tasks", {"title": "a", "priority": 2 ** 64 + 1}),
    ("GET", "/conversations/search?q=%00", None),
)


class WrongTypedInputTest(unittest.TestCase):
    def test_each_is_refused_with_its_reason(self):
        for method, path, body in WRONG_TYPED:
            with self.subTest(path=path):
                status, reply, _ = backend.request(method, path, body=body)
                self.assertEqual(status, 400, reply)
                self.assertIsInstance(reply.get("error"), str)
                self.assertTrue(reply["error"])

    def test_an_exo_address_with_a_space_is_a_bad_url(self):
        # The probe answers a bad address in its own reply, as it does a missing scheme.
        status, reply, _ = backend.request("POST", "/preferences/exo/probe_tool_calls",
                                           body={"base_url": "a b", "model": "m"})
        self.assertEqual((status, reply.get("ok"), reply.get("error_code")), (200, False, "bad_url"))


# The backend's cap on connections served at once (Server.max_connections).
MAX_CONNECTIONS = 256


def idle_connection(_port: int) -> socket.socket:
    return socket.create_connection(("127.0.0.1", backend.port), timeout=5)


def connection_that_showed_the_token(_port: int) -> socket.socket:
    sock = socket.create_connection(("127.0.0.1", backend.port), timeout=5)
    sock.sendall(("GET /health HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nX-Auth-Token: %s\r\n\r\n"
                  % (backend.port, backend.token)).encode())
    head = b""
    while b"\r\n\r\n" not in head:
        head += sock.recv(4096)
    return sock


class ConnectionCapTest(unittest.TestCase):
    def test_a_request_with_the_token_past_the_cap(self):
        # Connections that never showed the token make room; those that did keep theirs.
        cases = [("held without the token", idle_connection, 200, True),
                 ("held after a request with the token", connection_that_showed_the_token, 503,
                  {"error": "too many connections"})]
        for name, open_held, status, reply in cases:
            with self.subTest(name):
                held = []
                try:
                    for _ in range(MAX_CONNECTIONS):
                        held.append(open_held(backend.port))
                    extra = socket.create_connection(("127.0.0.1", backend.port), timeout=5)
                    extra.sendall(raw_head("GET", "/health", {}))
                    got_status, got_reply = read_reply(extra)
                    self.assertEqual(got_status, status)
                    self.assertEqual(got_reply.get("ok") if status == 200 else got_reply, reply)
                finally:
                    for sock in held:
                        sock.close()
                self.assertTrue(wait_until(lambda: backend.request("GET", "/health")[0] == 200, timeout=10))


def closed_by_server(sock: socket.socket, trickle: bool) -> bool:
    """Whether the server ends the connection (within a generous wait) while it sends at most a
    byte of a request head now and then."""
    sock.settimeout(0.5)
    waited_until = time.monotonic() + 60
    pending = b"GET /health HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nX-Auth-Token: %s\r\n" % (
        backend.port, backend.token.encode())
    while time.monotonic() < waited_until:
        try:
            if sock.recv(1) == b"":
                return True
        except socket.timeout:
            pass
        except OSError:
            return True
        if trickle and pending:
            try:
                sock.sendall(pending[:1])
            except OSError:
                return True
            pending = pending[1:]
    return False


class RequestHeadDeadlineTest(unittest.TestCase):
    def test_a_head_that_never_completes_loses_its_connection(self):
        for name, trickle in (("sends nothing", False), ("sends a byte now and then", True)):
            with self.subTest(name):
                sock = socket.create_connection(("127.0.0.1", backend.port), timeout=5)
                try:
                    self.assertTrue(closed_by_server(sock, trickle))
                finally:
                    sock.close()
