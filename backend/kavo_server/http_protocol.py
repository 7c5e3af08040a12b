"""The HTTP/1.1 side of a connection: request lines, header fields, status lines.

What `http.server` does for a handler, with the same rules and limits, built on `socketserver`
alone: `http.server` brings `http.client`, `email` and `ssl` with it, a large part of a start.
"""

from __future__ import annotations

import socketserver
import time

TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Dict, List, Optional, Tuple

MAX_LINE_BYTES = 65536
MAX_HEADER_LINES = 100

# The reason phrases sent; any other status goes out with an empty one, which HTTP allows.
REASONS = {
    100: "Continue", 101: "Switching Protocols",
    200: "OK", 201: "Created", 202: "Accepted", 204: "No Content", 206: "Partial Content",
    301: "Moved Permanently", 302: "Found", 303: "See Other", 304: "Not Modified",
    307: "Temporary Redirect", 308: "Permanent Redirect",
    400: "Bad Request", 401: "Unauthorized", 403: "Forbidden", 404: "Not Found",
    405: "Method Not Allowed", 406: "Not Acceptable", 408: "Request Timeout", 409: "Conflict",
    410: "Gone", 411: "Length Required", 412: "Precondition Failed", 413: "Request Entity Too Large",
    414: "Request-URI Too Long", 415: "Unsupported Media Type", 416: "Requested Range Not Satisfiable",
    421: "Misdirected Request", 422: "Unprocessable Entity", 423: "Locked", 424: "Failed Dependency",
    426: "Upgrade Required", 428: "Precondition Required", 429: "Too Many Requests",
    431: "Request Header Fields Too Large",
    500: "Internal Server Error", 501: "Not Implemented", 502: "Bad Gateway", 503: "Service Unavailable",
    504: "Gateway Timeout", 505: "HTTP Version Not Supported", 507: "Insufficient Storage",
}

_WEEKDAYS = ("Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun")
_MONTHS = ("Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec")


def http_date(seconds: Optional[float] = None) -> str:
    """An HTTP date ("Sat, 02 Jan 2027 06:22:58 GMT"), whatever the locale."""
    t = time.gmtime(seconds)
    return "%s, %02d %s %04d %02d:%02d:%02d GMT" % (_WEEKDAYS[t.tm_wday], t.tm_mday, _MONTHS[t.tm_mon - 1],
                                                   t.tm_year, t.tm_hour, t.tm_min, t.tm_sec)


# (whole second, its date): the replies of one second share the text.
_last_date = (-1, "")


def current_http_date() -> str:
    global _last_date
    second = int(time.time())
    cached = _last_date
    if cached[0] != second:
        cached = _last_date = (second, http_date(second))
    return cached[1]


class HeaderLineTooLong(Exception):
    pass


class TooManyHeaders(Exception):
    pass


def _is_field_start(line: str) -> bool:
    """Whether a line opens a field: a name of visible characters but ":" (none is allowed), then ":".
    A line that does not ends the fields, as mail parsers have it; what follows is not read as one."""
    colon = line.find(":")
    if colon < 0:
        return False
    name = line[:colon]
    # Visible ASCII is printable ASCII but the space.
    return name.isascii() and name.isprintable() and " " not in name


class RequestHeaders:
    """A request's header fields in the order sent; names compare without case."""

    __slots__ = ("_fields", "_first")

    def __init__(self, fields: Optional[List[Tuple[str, str]]] = None):
        self._fields: List[Tuple[str, str]] = list(fields or [])
        # Each name's first value, by the name in lower case: a request asks for several fields.
        self._first: Dict[str, str] = {}
        for key, value in self._fields:
            self._first.setdefault(key.lower(), value)

    def get(self, name: str, default: Optional[str] = None) -> Optional[str]:
        """The first field of that name."""
        return self._first.get(name.lower(), default)

    def __contains__(self, name: object) -> bool:
        return isinstance(name, str) and self.get(name) is not None

    def items(self) -> List[Tuple[str, str]]:
        return list(self._fields)


# What a request that stopped before its fields carries; the fields are never changed.
NO_HEADERS = RequestHeaders()


def read_headers(rfile) -> RequestHeaders:
    """Reads header lines up to the empty one; at most MAX_HEADER_LINES lines (the empty one
    counted) of at most MAX_LINE_BYTES each. A line starting with a space or tab continues the
    field before it."""
    fields: List[Tuple[str, str]] = []
    count = 0
    # Past a line that is no field, the lines are still read (and counted), not taken as fields.
    in_fields = True
    while True:
        raw = rfile.readline(MAX_LINE_BYTES + 1)
        if len(raw) > MAX_LINE_BYTES:
            raise HeaderLineTooLong("header line")
        count += 1
        if count > MAX_HEADER_LINES:
            raise TooManyHeaders("got more than %d headers" % MAX_HEADER_LINES)
        if raw in (b"\r\n", b"\n", b""):
            break
        if not in_fields:
            continue
        line = raw.decode("iso-8859-1")
        if line[:1] in (" ", "\t"):
            if fields:
                # Kept as sent, line end and all, before the field's own line end is cut.
                name, value = fields[-1]
                fields[-1] = (name, value + line)
        elif not _is_field_start(line):
            in_fields = False
        else:
            name, _, value = line.partition(":")
            if name:
                fields.append((name, value.lstrip(" \t")))
    return RequestHeaders([(name, value.rstrip("\r\n")) for name, value in fields])


class HttpRequestHandler(socketserver.StreamRequestHandler):
    """Reads requests off one connection, in turn, and hands each to `do_<METHOD>`.

    The subset of `http.server.BaseHTTPRequestHandler` this backend uses: `command`, `path`,
    `request_version`, `headers`, `close_connection`, `send_response`, `send_header`,
    `end_headers`, `send_error`, `log_message`.
    """

    protocol_version = "HTTP/1.1"
    server_version = "kavo"
    default_request_version = "HTTP/0.9"

    def setup(self):
        super().setup()
        self._head_lines: List[bytes] = []

    def handle(self):
        self.close_connection = True
        self.handle_one_request()
        while not self.close_connection:
            self.handle_one_request()

    def handle_one_request(self):
        try:
            self.raw_requestline = self.rfile.readline(MAX_LINE_BYTES + 1)
            if len(self.raw_requestline) > MAX_LINE_BYTES:
                self.requestline = ""
                self.request_version = ""
                self.command = ""
                self.send_error(414)
                return
            if not self.raw_requestline:
                self.close_connection = True
                return
            if not self.parse_request():
                return
            method = getattr(self, "do_" + self.command, None)
            if method is None:
                self.send_error(501, "Unsupported method (%r)" % self.command)
                return
            method()
            self.wfile.flush()
        except TimeoutError as exc:
            # A read or a write timed out: the connection goes.
            self.log_message("request timed out: %r", exc)
            self.close_connection = True

    def parse_request(self) -> bool:
        self.command = None
        self.request_version = version = self.default_request_version
        self.close_connection = True
        self.headers = NO_HEADERS
        requestline = str(self.raw_requestline, "iso-8859-1").rstrip("\r\n")
        self.requestline = requestline
        words = requestline.split()
        if not words:
            return False
        if len(words) >= 3:
            version = words[-1]
            number = _version_number(version)
            if number is None:
                self.send_error(400, "Bad request version (%r)" % version)
                return False
            if number >= (1, 1) and self.protocol_version >= "HTTP/1.1":
                self.close_connection = False
            if number >= (2, 0):
                self.send_error(505, "Invalid HTTP version (%s)" % version.split("/", 1)[1])
                return False
            self.request_version = version
        if not 2 <= len(words) <= 3:
            self.send_error(400, "Bad request syntax (%r)" % requestline)
            return False
        command, path = words[:2]
        if len(words) == 2:
            self.close_connection = True
            if command != "GET":
                self.send_error(400, "Bad HTTP/0.9 request type (%r)" % command)
                return False
        self.command, self.path = command, path
        if self.path.startswith("//"):
            # "//host/x" reads as a host to a client: never echo it back as one.
            self.path = "/" + self.path.lstrip("/")
        try:
            self.headers = read_headers(self.rfile)
        except HeaderLineTooLong:
            self.send_error(431, "Line too long")
            return False
        except TooManyHeaders:
            self.send_error(431, "Too many headers")
            return False
        connection = (self.headers.get("Connection") or "").lower()
        if connection == "close":
            self.close_connection = True
        elif connection == "keep-alive" and self.protocol_version >= "HTTP/1.1":
            self.close_connection = False
        expect = (self.headers.get("Expect") or "").lower()
        if expect == "100-continue" and self.request_version >= "HTTP/1.1":
            self.send_response_only(100)
            self.end_headers()
        return True

    # -- the response's head ----------------------------------------------------------------

    def send_response(self, code: int, message: Optional[str] = None) -> None:
        self.send_response_only(code, message)
        self.send_header("Server", self.server_version)
        self.send_header("Date", current_http_date())

    def send_response_only(self, code: int, message: Optional[str] = None) -> None:
        if self.request_version == "HTTP/0.9":
            return
        if message is None:
            message = REASONS.get(code, "")
        self._head_lines.append(("%s %d %s\r\n" % (self.protocol_version, code, message)).encode("latin-1", "strict"))

    def send_header(self, keyword: str, value: str) -> None:
        if self.request_version != "HTTP/0.9":
            self._head_lines.append(("%s: %s\r\n" % (keyword, value)).encode("latin-1", "strict"))
        if keyword.lower() == "connection":
            if value.lower() == "close":
                self.close_connection = True
            elif value.lower() == "keep-alive":
                self.close_connection = False

    def end_headers(self, body: bytes = b"") -> None:
        """Sends the head, and with it `body` when given: a small reply goes out in one write,
        which the client reads at once."""
        if self.request_version != "HTTP/0.9":
            self._head_lines.append(b"\r\n")
            if body:
                self._head_lines.append(body)
            self.wfile.write(b"".join(self._head_lines))
            self._head_lines.clear()
        elif body:
            self.wfile.write(body)

    def send_error(self, code: int, message: Optional[str] = None, explain: Optional[str] = None) -> None:
        self.log_message("code %d, message %s", code, message or REASONS.get(code, ""))
        self.send_response(code, message)
        self.send_header("Connection", "close")
        self.end_headers()

    def log_message(self, format: str, *args) -> None:
        pass


# The versions clients send, known without taking them apart.
_COMMON_VERSIONS = {"HTTP/1.1": (1, 1), "HTTP/1.0": (1, 0)}


def _version_number(version: str) -> Optional[Tuple[int, int]]:
    """(major, minor) of "HTTP/<major>.<minor>", digits only; None for anything else."""
    common = _COMMON_VERSIONS.get(version)
    if common is not None:
        return common
    if not version.startswith("HTTP/"):
        return None
    parts = version[5:].split(".")
    if len(parts) != 2 or not all(part.isascii() and part.isdigit() and len(part) <= 10 for part in parts):
        return None
    return int(parts[0]), int(parts[1])
