"""Authentication, routing, query decoding and error replies over real HTTP."""

import http.client
import json
import socket
import unittest

from .helpers import BackendProcess, WSClient, open_raw

backend = None


def setUpModule():
    global backend
    backend = BackendProcess().start()


def tearDownModule():
    backend.cleanup()


class AuthTest(unittest.TestCase):
    def test_missing_token(self):
        status, body, _ = backend.request("GET", "/health", token=None)
        self.assertEqual((status, body), (403, {"error": "unauthorized"}))

    def test_wrong_token(self):
        status, body, _ = backend.request("GET", "/health", token="0" * 64)
        self.assertEqual((status, body), (403, {"error": "unauthorized"}))

    def test_token_prefix_is_not_enough(self):
        status, _, _ = backend.request("GET", "/health", token=backend.token[:-1])
        self.assertEqual(status, 403)

    def test_unknown_route_still_needs_token(self):
        status, body, _ = backend.request("GET", "/no/such/route", token=None)
        self.assertEqual((status, body), (403, {"error": "unauthorized"}))

    def test_query_token_only_counts_for_websocket_upgrades(self):
        status, _, _ = backend.request("GET", "/health?auth_token=" + backend.token, token=None)
        self.assertEqual(status, 403)

    def test_query_token_with_upgrade_headers_counts_only_on_websocket_routes(self):
        for path, status in (("/health", 403), ("/preferences", 403), ("/test/ws/echo", 101)):
            with self.subTest(path=path):
                client = WSClient(backend.port, path + "?auth_token=" + backend.token)
                self.assertEqual(client.status, status)
                client.sock.close()

    def test_unauthorised_body_is_not_read_and_connection_closes(self):
        status, _, resp = backend.request("POST", "/preferences", body={"x": 1}, token="bad")
        self.assertEqual(status, 403)
        self.assertEqual(resp.getheader("Connection"), "close")

    def test_with_token(self):
        status, body, _ = backend.request("GET", "/health")
        self.assertEqual(status, 200)


def status_with_host(host_line: str) -> int:
    sock = open_raw(backend.port, ("GET /health HTTP/1.1\r\n%sX-Auth-Token: %s\r\nConnection: close\r\n\r\n"
                                   % (host_line, backend.token)).encode())
    try:
        return int(sock.makefile("rb").readline().split()[1])
    finally:
        sock.close()


class HostTest(unittest.TestCase):
    def test_only_our_loopback_address_and_port_are_served(self):
        port = backend.port
        cases = [("127.0.0.1:%d" % port, 200), ("localhost:%d" % port, 200), ("LOCALHOST:%d" % port, 200),
                 ("evil.example:%d" % port, 421), ("127.0.0.1:%d" % (port + 1), 421), ("127.0.0.1", 421),
                 ("127.0.0.2:%d" % port, 421), ("[::1]:%d" % port, 421), (None, 421)]
        for host, status in cases:
            with self.subTest(host=host):
                self.assertEqual(status_with_host("" if host is None else "Host: %s\r\n" % host), status)


class ContentLengthTest(unittest.TestCase):
    def test_only_ascii_digits_are_a_length(self):
        for raw, status in (("2", 200), ("+2", 400), ("0_2", 400), ("٢", 400), ("-2", 400)):
            with self.subTest(raw=raw):
                sock = open_raw(backend.port, (
                    "POST /test/echo HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nX-Auth-Token: %s\r\n"
                    "Content-Type: application/json\r\nContent-Length: %s\r\nConnection: close\r\n\r\n{}"
                    % (backend.port, backend.token, raw)).encode("utf-8"))
                reply = sock.makefile("rb").readline().split()
                sock.close()
                self.assertEqual(int(reply[1]), status)


class HealthTest(unittest.TestCase):
    def test_health(self):
        status, body, resp = backend.request("GET", "/health")
        self.assertEqual(status, 200)
        self.assertEqual(resp.getheader("Content-Type"), "application/json")
        self.assertEqual(body, {"ok": True, "status": "ok", "version": "9.8.7.65", "pid": backend.proc.pid})

    def test_shutdown_cleanup(self):
        status, body, _ = backend.request("POST", "/app/shutdown-cleanup")
        self.assertEqual((status, body), (200, {"ok": True}))
        # and it keeps serving until it is stopped
        self.assertEqual(backend.request("GET", "/health")[0], 200)


class RoutingTest(unittest.TestCase):
    def get(self, path):
        status, body, _ = backend.request("GET", path)
        return status, body

    def test_literal_before_placeholder(self):
        self.assertEqual(self.get("/test/routing/literal"), (200, {"route": "literal"}))
        self.assertEqual(self.get("/test/routing/other"), (200, {"route": "placeholder", "id": "other"}))

    def test_placeholder_is_percent_decoded(self):
        self.assertEqual(self.get("/test/routing/a%20b%2Bc+d"),
                         (200, {"route": "placeholder", "id": "a b+c+d"}))
        self.assertEqual(self.get("/test/routing/%C3%A9t%C3%A9")[1]["id"], "été")
        self.assertEqual(self.get("/test/routing/a.b")[1]["id"], "a.b")

    def test_nested_placeholders(self):
        self.assertEqual(self.get("/test/routing/x1/items/y-2"),
                         (200, {"route": "nested", "id": "x1", "item": "y-2"}))

    def test_invalid_ids(self):
        for raw in ("..", "%2E%2E", ".", "...", "a%2Fb", "%2F", "a%5Cb", "a%00b", "%FF"):
            with self.subTest(raw=raw):
                self.assertEqual(self.get("/test/routing/%s" % raw), (400, {"error": "invalid id"}))
        self.assertEqual(self.get("/test/routing//items/x"), (400, {"error": "invalid id"}))

    def test_not_found(self):
        self.assertEqual(self.get("/nope"), (404, {"error": "not found"}))
        self.assertEqual(self.get("/test/routing/a/b"), (404, {"error": "not found"}))

    def test_wrong_method(self):
        status, body, resp = backend.request("DELETE", "/health")
        self.assertEqual((status, body), (405, {"error": "method not allowed"}))
        self.assertEqual(resp.getheader("Allow"), "GET")

    def test_all_methods_route(self):
        for method in ("POST", "PUT", "PATCH", "DELETE"):
            status, body, _ = backend.request(method, "/test/echo", body={"m": method})
            self.assertEqual((status, body), (200, {"method": method, "body": {"m": method}}))

    def test_trailing_slash_tolerated(self):
        self.assertEqual(self.get("/health/")[0], 200)


class QueryTest(unittest.TestCase):
    def test_plus_stays_plus(self):
        status, body, _ = backend.request("GET", "/test/query?q=a+b&r=a%2Bb&s=a%20b&t=%E2%80%A6")
        self.assertEqual(status, 200)
        self.assertEqual(body["query"], {"q": "a+b", "r": "a+b", "s": "a b", "t": "…"})

    def test_repeated_empty_and_bare_keys(self):
        status, body, _ = backend.request("GET", "/test/query?a=1&a=2&&flag&e=&k%3D=v%26")
        self.assertEqual(body["query"], {"a": "1", "flag": "", "e": "", "k=": "v&"})
        self.assertEqual(body["query_all"]["a"], ["1", "2"])


class BodyAndErrorTest(unittest.TestCase):
    def test_invalid_json(self):
        status, body, _ = backend.request("POST", "/test/echo", body=b"{nope",
                                          headers={"Content-Type": "application/json"})
        self.assertEqual((status, body), (400, {"error": "invalid JSON body"}))

    def test_empty_body_is_null(self):
        status, body, _ = backend.request("POST", "/test/echo")
        self.assertEqual((status, body), (200, {"method": "POST", "body": None}))

    def test_handler_exception_is_500_json(self):
        self.assertEqual(backend.request("GET", "/test/fail")[:2], (500, {"error": "internal error"}))
        self.assertEqual(backend.request("GET", "/test/teapot")[:2], (418, {"error": "short and stout"}))

    def test_chunked_body(self):
        payload = json.dumps({"chunked": True}).encode()
        req = (b"POST /test/echo HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nX-Auth-Token: " % backend.port + backend.token.encode() +
               b"\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n" +
               b"%x\r\n" % len(payload) + payload + b"\r\n0\r\n\r\n")
        sock = open_raw(backend.port, req)
        data = b""
        while True:
            chunk = sock.recv(65536)
            if not chunk:
                break
            data += chunk
        sock.close()
        head, _, body = data.partition(b"\r\n\r\n")
        self.assertTrue(head.startswith(b"HTTP/1.1 200"), head)
        self.assertEqual(json.loads(body), {"method": "POST", "body": {"chunked": True}})

    def test_garbage_request_gets_json_error(self):
        sock = open_raw(backend.port, b"GET /health HTTP/x.y\r\n\r\n")
        data = sock.recv(65536)
        sock.close()
        # The stdlib answers an unparsable request line without a status line.
        self.assertTrue(data.endswith(b'{"error":"bad request"}'), data)


class KeepAliveTest(unittest.TestCase):
    def test_requests_share_one_connection(self):
        conn = backend.connection()
        try:
            for _ in range(3):
                status, _, resp = backend.request("GET", "/health", conn=conn)
                self.assertEqual(status, 200)
                self.assertIsNotNone(resp.getheader("Content-Length"))
            # An unread body from a routed request is drained, keeping the connection usable.
            status, _, _ = backend.request("POST", "/app/shutdown-cleanup", body={"ignored": 1}, conn=conn)
            self.assertEqual(status, 200)
            status, _, _ = backend.request("GET", "/health", conn=conn)
            self.assertEqual(status, 200)
            self.assertIsNotNone(conn.sock)
        finally:
            conn.close()


if __name__ == "__main__":
    unittest.main()
