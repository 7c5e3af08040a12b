"""The HTTP/1.1 rules a connection follows, over a real socket: limits, versions, fields, keep-alive."""

import io
import re
import unittest
from unittest import mock

from kavo_server import http_protocol
from kavo_server.http_protocol import RequestHeaders, current_http_date, http_date, read_headers

from .helpers import BackendProcess, open_raw, read_until_closed

backend = None


def setUpModule():
    global backend
    backend = BackendProcess().start()


def tearDownModule():
    backend.cleanup()


def statuses(data: bytes):
    return [int(code) for code in re.findall(rb"HTTP/1\.1 (\d{3}) ", data)]


def request(line: str = "GET /health HTTP/1.1", fields=None, token: bool = True, close: bool = True) -> bytes:
    lines = [line, "Host: 127.0.0.1:%d" % backend.port]
    if token:
        lines.append("X-Auth-Token: " + backend.token)
    if close:
        lines.append("Connection: close")
    lines += fields or []
    return ("\r\n".join(lines) + "\r\n\r\n").encode("latin-1")


class RequestRulesTest(unittest.TestCase):
    def test_each_request_gets_its_status(self):
        rows = [
            ("plain", request(), [200]),
            ("field names without case", request(token=False, fields=["x-auth-TOKEN: " + backend.token]), [200]),
            ("a folded field", request(fields=["X-Note: one", "\ttwo"]), [200]),
            ("a field after a line that is none is not read",
             request(token=False, fields=["not a field", "X-Auth-Token: " + backend.token]), [403]),
            ("a field name with a space is none", request(token=False, fields=["X-Auth-Token : " + backend.token]), [403]),
            ("a field line too long", request(fields=["X-Long: " + "a" * 70000]), [431]),
            ("too many fields", request(fields=["X-F%d: v" % i for i in range(100)]), [431]),
            ("a request line too long", ("GET /" + "a" * 70000 + " HTTP/1.1\r\n\r\n").encode(), [414]),
            # A version not understood is answered as HTTP/0.9 is: the error without a status line.
            ("HTTP/2", request("GET /health HTTP/2.0"), []),
            ("a version that is no number", request("GET /health HTTP/1.x"), []),
            ("a version with a sign", request("GET /health HTTP/+1.1"), []),
            ("four words", request("GET /health now HTTP/1.1"), [400]),
            ("an unknown method", request("BREW /health HTTP/1.1"), [501]),
            ("100-continue", request("POST /test/echo HTTP/1.1", fields=["Expect: 100-continue",
                                                                       "Content-Type: application/json",
                                                                       "Content-Length: 2"]) + b"{}", [100, 200]),
        ]
        for name, raw, expected in rows:
            with self.subTest(name):
                self.assertEqual(statuses(read_until_closed(open_raw(backend.port, raw))), expected)

    def test_a_connection_stays_open_as_its_version_and_fields_say(self):
        rows = [
            ("HTTP/1.1 keeps it", "GET /health HTTP/1.1", [], 2),
            ("Connection: close ends it", "GET /health HTTP/1.1", ["Connection: close"], 1),
            ("HTTP/1.0 ends it", "GET /health HTTP/1.0", [], 1),
            ("HTTP/1.0 with keep-alive keeps it", "GET /health HTTP/1.0", ["Connection: keep-alive"], 2),
        ]
        for name, line, fields, answered in rows:
            with self.subTest(name):
                first = request(line, fields=fields, close=False)
                last = request()  # asks to close, so the read ends
                self.assertEqual(statuses(read_until_closed(open_raw(backend.port, first + last))), [200] * answered)

    def test_a_reply_carries_its_date_and_server(self):
        head = read_until_closed(open_raw(backend.port, request())).split(b"\r\n\r\n", 1)[0].decode("latin-1")
        self.assertRegex(head, r"\r\nDate: (Mon|Tue|Wed|Thu|Fri|Sat|Sun), \d\d (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|"
                               r"Oct|Nov|Dec) \d{4} \d\d:\d\d:\d\d GMT\r\n")
        self.assertIn("\r\nServer: kavo-standin\r\n", head)


class HeadersTest(unittest.TestCase):
    def test_fields_keep_their_order_and_the_first_wins(self):
        headers = RequestHeaders([("Cookie", "a=1"), ("X-Auth-Token", "t"), ("cookie", "b=2")])
        self.assertEqual(headers.get("COOKIE"), "a=1")
        self.assertEqual([value for name, value in headers.items() if name.lower() == "cookie"], ["a=1", "b=2"])
        self.assertIsNone(headers.get("Missing"))
        self.assertIn("x-auth-token", headers)
        self.assertEqual(headers.items()[1], ("X-Auth-Token", "t"))

    def test_the_fields_are_read_as_sent(self):
        rows = [
            ("first of a name wins", b"A: 1\r\nB:2\r\na: 3\r\n\r\nBODY", [("A", "1"), ("B", "2"), ("a", "3")], "1"),
            ("a folded field keeps its lines", b"A: one\r\n\ttwo\r\n three\r\n\r\nBODY",
             [("A", "one\r\n\ttwo\r\n three")], "one\r\n\ttwo\r\n three"),
            ("a line that is no field ends them", b"A: 1\r\nno field\r\nB: 2\r\n\r\nBODY", [("A", "1")], "1"),
            ("a name with a space is none", b"A : 1\r\nB: 2\r\n\r\nBODY", [], None),
            ("an empty name is skipped", b": x\r\nA: 1\r\n\nBODY", [("A", "1")], "1"),
            ("bare line ends, and no empty line", b"A:\t1 \nB: 2", [("A", "1 "), ("B", "2")], "1 "),
        ]
        for name, raw, fields, first_a in rows:
            with self.subTest(name):
                rfile = io.BytesIO(raw)
                headers = read_headers(rfile)
                self.assertEqual(headers.items(), fields)
                self.assertEqual(headers.get("a"), first_a)
                # The head is read up to its empty line, whatever it held.
                self.assertEqual(rfile.read(), b"BODY" if raw.endswith(b"BODY") else b"")

    def test_the_date_is_english_whatever_the_locale(self):
        self.assertEqual(http_date(1798827136), "Fri, 01 Jan 2027 18:12:16 GMT")

    def test_the_current_date_is_the_clock_s_second(self):
        with mock.patch.object(http_protocol.time, "time", side_effect=[1798827136.2, 1798827136.9, 1798827137.0]):
            self.assertEqual([current_http_date() for _ in range(3)],
                             ["Fri, 01 Jan 2027 18:12:16 GMT", "Fri, 01 Jan 2027 18:12:16 GMT",
                              "Fri, 01 Jan 2027 18:12:17 GMT"])


if __name__ == "__main__":
    unittest.main()
