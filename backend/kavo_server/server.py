"""HTTP server, router and request helpers; the replies themselves are in `responses.py`.

Route modules never touch the socket: they register handlers on the `App`
and return data. A handler gets a `Request` and returns one of

* a `Response` (JSON, text, bytes, an `EventStream`, a WebSocket session),
* a tuple `(status, obj)` or `(status, obj, headers)`, sent as JSON,
* any other JSON-able value, sent as 200 JSON,
* None, sent as 200 {"ok": true} (the app judges most calls by status 200).

Raising `HttpError` anywhere in a handler sends that status with
{"error": message}.
"""

from __future__ import annotations

import collections
import contextlib
import io
import json
import re
import socket
import socketserver
import threading
import time
from urllib.parse import unquote

from . import auth, logs
from .config import Config
from .events import EventBus, Subscription
from .http_protocol import REASONS, HttpRequestHandler
from .keyring_secrets import KeyringSecrets
from .prefs_store import PreferencesStore
from .responses import EventStream, Response, dumps_compact  # noqa: F401 (routes import them from here)
from .storage import DISK_FULL_TEXT, Storage, is_disk_full
from .websocket import WebSocketResponse, is_upgrade_request
from .lazy_pattern import LazyPattern

TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Any, Callable, Dict, List, Optional, Sequence, Tuple

log = logs.get("kavo.http")

METHODS = ("GET", "POST", "PUT", "PATCH", "DELETE")
MAX_BODY_BYTES = 256 * 1024 * 1024

_QUERY_IN_TEXT = LazyPattern(r"\?[^\s'\"]*")
# A "\uD800"-"\uDFFF" escape; only a parsed value tells a lone one from a pair.
_SURROGATE_ESCAPE = LazyPattern(rb"\\u[dD][89a-fA-F][0-9a-fA-F]{2}")
# A chunk size: hex digits only (no sign, no "0x"), at most 16 of them.
_CHUNK_SIZE = LazyPattern(rb"[0-9A-Fa-f]{1,16}")
# Trailer lines after the last chunk, at most this many bytes in all.
MAX_TRAILER_BYTES = 64 * 1024
# A request line and its headers must arrive within this long: a client that connects and sends
# nothing (or a byte now and then) must not hold a connection slot.
HEAD_DEADLINE_SECONDS = 5.0
# The host names a request may carry in Host (with our port): a web page that renamed itself to
# our address (DNS rebinding) still sends its own name.
LOOPBACK_HOST_NAMES = ("127.0.0.1", "localhost")


def _holds_lone_surrogate(value: Any) -> bool:
    """True when a string (or key) anywhere in a parsed JSON value is not valid Unicode text."""
    pending = [value]
    while pending:
        item = pending.pop()
        if isinstance(item, dict):
            pending.extend(item.keys())
            pending.extend(item.values())
        elif isinstance(item, list):
            pending.extend(item)
        elif isinstance(item, str):
            try:
                item.encode("utf-8")
            except UnicodeEncodeError:
                return True
    return False


class HttpError(Exception):
    def __init__(self, status: int, message: str = "", headers: Optional[Dict[str, str]] = None, payload: Any = None):
        super().__init__(message or str(status))
        self.status = status
        self.message = message
        self.headers = headers or {}
        self.payload = payload if payload is not None else {"error": message or "error"}


# ---------------------------------------------------------------------------
# Requests


def split_path(raw_path: str) -> Optional[List[str]]:
    """Raw (still percent-encoded) segments of an origin-form path; None when it is not one."""
    if not raw_path.startswith("/"):
        return None
    if raw_path == "/":
        return []
    segments = raw_path[1:].split("/")
    if len(segments) > 1 and segments[-1] == "":
        segments.pop()  # tolerate one trailing slash
    return segments


def parse_query(query_string: str) -> Tuple[Dict[str, str], Dict[str, List[str]]]:
    """Percent-decoding only: the app encodes "+" as %2B, and a literal "+" stays "+"."""
    first: Dict[str, str] = {}
    every: Dict[str, List[str]] = {}
    for pair in query_string.split("&"):
        if not pair:
            continue
        raw_key, _, raw_value = pair.partition("=")
        key = unquote(raw_key, errors="replace")
        value = unquote(raw_value, errors="replace")
        first.setdefault(key, value)
        every.setdefault(key, []).append(value)
    return first, every


def decode_path_value(raw: str) -> Optional[str]:
    """The decoded placeholder value, or None when it could escape its segment."""
    try:
        value = unquote(raw, errors="strict")
    except UnicodeDecodeError:
        return None
    if not value or "/" in value or "\\" in value or "\x00" in value:
        return None
    if set(value) == {"."}:
        return None
    return value


class Request:
    def __init__(self, handler: "RequestHandler", method: str, path: str, query_string: str,
                 query: Dict[str, str], query_all: Dict[str, List[str]]):
        self.handler = handler
        self.app: App = handler.server.app
        self.method = method
        self.path = path
        self.query_string = query_string
        self.query = query
        self.query_all = query_all
        self.headers = handler.headers
        self.params: Dict[str, str] = {}
        self.client_address = handler.client_address
        self._body: Optional[bytes] = None
        self._json_loaded = False
        self._json: Any = None

    @property
    def body(self) -> bytes:
        if self._body is None:
            self._body = self.handler.read_body()
        return self._body

    @property
    def json(self) -> Any:
        """Parsed JSON body; None for an empty body; 400 for invalid JSON."""
        if not self._json_loaded:
            raw = self.body
            if raw.strip():
                try:
                    value = json.loads(raw.decode("utf-8"))
                except RecursionError:
                    raise HttpError(400, "JSON body nested too deeply")
                except (UnicodeDecodeError, ValueError):
                    raise HttpError(400, "invalid JSON body")
                # "\ud800" escapes parse into text no route can store: refuse it here, once,
                # rather than failing later or dropping it silently.
                if _SURROGATE_ESCAPE.search(raw) and _holds_lone_surrogate(value):
                    raise HttpError(400, "JSON body holds a lone surrogate")
                self._json = value
            self._json_loaded = True
        return self._json

    def json_object(self, allow_empty: bool = False) -> Dict[str, Any]:
        value = self.json
        if value is None and allow_empty:
            return {}
        if not isinstance(value, dict):
            raise HttpError(400, "expected a JSON object")
        return value

    @property
    def is_websocket_upgrade(self) -> bool:
        return is_upgrade_request(self.headers)

    def websocket(self, session: Callable[[Any], None]) -> Response:
        """Reply that upgrades to a WebSocket and runs session(ws) on it."""
        return WebSocketResponse(session)


# ---------------------------------------------------------------------------
# Routing


if TYPE_CHECKING:
    Handler = Callable[[Request], Any]


class Route:
    def __init__(self, method: str, pattern: str, handler: Handler):
        self.method = method
        self.pattern = pattern.strip("/")
        self.handler = handler
        # A WebSocket route may take the token from its query (browsers' WebSocket API sets no
        # headers); no other route does.
        self.websocket = False
        self.parts: List[Tuple[bool, str]] = []
        if self.pattern:
            for seg in self.pattern.split("/"):
                # A literal segment, the common case, is told first: registering is part of a start.
                if seg and "<" not in seg and ">" not in seg:
                    self.parts.append((False, seg))
                    continue
                if not (seg.startswith("<") and seg.endswith(">")):
                    raise ValueError("bad segment in route %r" % pattern)
                name = seg[1:-1]
                if not name.isidentifier():
                    raise ValueError("bad placeholder in route %r" % pattern)
                self.parts.append((True, name))
        # Literal segments outrank placeholders, position by position.
        self.rank = tuple([1 if is_param else 0 for is_param, _ in self.parts])
        self.shape = tuple([None if is_param else text for is_param, text in self.parts])

    def match(self, segments: Sequence[str], decoded: Sequence[Optional[str]]) -> Optional[Dict[str, str]]:
        if len(segments) != len(self.parts):
            return None
        params: Dict[str, str] = {}
        for (is_param, text), raw, dec in zip(self.parts, segments, decoded):
            if is_param:
                params[text] = raw
            elif dec != text:
                return None
        return params


class Router:
    def __init__(self):
        self._routes: List[Route] = []
        # (method, shape) of every route: placeholder names don't matter, both would match the same paths.
        self._taken: set = set()
        # The routes by their segment count and first literal segment (None: a placeholder), in
        # the order they were added: a request is matched against the few that could take it.
        self._by_head: Dict[Tuple[int, Optional[str]], List[Route]] = {}

    def add(self, method: str, pattern: str, handler: Handler) -> Route:
        method = method.upper()
        if method not in METHODS:
            raise ValueError("unsupported method %r" % method)
        route = Route(method, pattern, handler)
        key = (method, route.shape)
        if key in self._taken:
            raise ValueError("route %s %s registered twice" % (method, route.pattern))
        self._taken.add(key)
        self._routes.append(route)
        self._by_head.setdefault(self._head(route.shape), []).append(route)
        return route

    @staticmethod
    def _head(shape: Sequence[Optional[str]]) -> Tuple[int, Optional[str]]:
        return len(shape), shape[0] if shape else None

    @property
    def routes(self) -> List[Route]:
        return list(self._routes)

    def is_websocket_route(self, path: str) -> bool:
        try:
            route, _ = self.resolve("GET", path)
        except HttpError:
            return False
        return route.websocket

    def resolve(self, method: str, path: str) -> Tuple[Route, Dict[str, str]]:
        segments = split_path(path)
        if segments is None:
            raise HttpError(404, "not found")
        decoded = []
        for seg in segments:
            try:
                decoded.append(unquote(seg, errors="strict"))
            except UnicodeDecodeError:
                decoded.append(None)
        best: Optional[Tuple[Route, Dict[str, str]]] = None
        allowed = set()
        # A literal first segment outranks a placeholder there, so the first list's routes always
        # win over the second's, as in one scan of every route.
        count = len(segments)
        literal_head = self._by_head.get((count, decoded[0]), []) if count and decoded[0] is not None else []
        for route in literal_head + self._by_head.get((count, None), []):
            params = route.match(segments, decoded)
            if params is None:
                continue
            if route.method != method:
                allowed.add(route.method)
                continue
            if best is None or route.rank < best[0].rank:
                best = (route, params)
        if best is None:
            if allowed:
                raise HttpError(405, "method not allowed", headers={"Allow": ", ".join(sorted(allowed))})
            raise HttpError(404, "not found")
        route, raw_params = best
        params = {}
        for name, raw in raw_params.items():
            value = decode_path_value(raw)
            if value is None:
                raise HttpError(400, "invalid id")
            params[name] = value
        return route, params


# ---------------------------------------------------------------------------
# The application object route modules register on


class App:
    def __init__(self, config: Config):
        self.config = config
        self.router = Router()
        self.bus = EventBus()
        self.db = Storage(config.db_path)
        self.prefs = PreferencesStore(config.prefs_path, KeyringSecrets(config.prefs_path))
        self.stopping = threading.Event()
        # Free-form shared state for route modules that need to meet.
        self.state: Dict[str, Any] = {}
        self._cleanup_hooks: List[Callable[[], None]] = []
        self._shutdown_hooks: List[Callable[[], None]] = []
        self._ready_hooks: List[Callable[[], None]] = []
        # Checks run before routing; the first response one returns is sent instead (test hosts
        # use this to refuse chosen requests).
        self.request_checks: List[Callable[["Request"], Optional[Response]]] = []

    # registration

    def add_route(self, method: str, pattern: str, handler: Handler) -> Handler:
        self.router.add(method, pattern, handler)
        return handler

    def route(self, method: str, pattern: str) -> Callable[[Handler], Handler]:
        def decorator(fn: Handler) -> Handler:
            return self.add_route(method, pattern, fn)
        return decorator

    def get(self, pattern: str):
        return self.route("GET", pattern)

    def websocket(self, pattern: str) -> Callable[[Handler], Handler]:
        """A GET route that upgrades to a WebSocket (its handler returns `req.websocket(...)`)."""
        def decorator(fn: Handler) -> Handler:
            self.router.add("GET", pattern, fn).websocket = True
            return fn
        return decorator

    def post(self, pattern: str):
        return self.route("POST", pattern)

    def put(self, pattern: str):
        return self.route("PUT", pattern)

    def patch(self, pattern: str):
        return self.route("PATCH", pattern)

    def delete(self, pattern: str):
        return self.route("DELETE", pattern)

    def migrate(self, owner: str, statements: Sequence[str]) -> int:
        return self.db.migrate(owner, statements)

    def on_cleanup(self, fn: Callable[[], None]) -> Callable[[], None]:
        """Run fn when the app announces it is about to stop us."""
        self._cleanup_hooks.append(fn)
        return fn

    def on_shutdown(self, fn: Callable[[], None]) -> Callable[[], None]:
        """Run fn when this process shuts down."""
        self._shutdown_hooks.append(fn)
        return fn

    def on_ready(self, fn: Callable[[], None]) -> Callable[[], None]:
        """Run fn once the ready line has been printed."""
        self._ready_hooks.append(fn)
        return fn

    # lifecycle

    @staticmethod
    def _run_hooks(hooks: List[Callable[[], None]], what: str) -> None:
        for fn in hooks:
            try:
                fn()
            except Exception:
                log.exception("%s hook %s failed", what, getattr(fn, "__qualname__", fn))

    def run_ready(self) -> None:
        self._run_hooks(self._ready_hooks, "ready")

    def run_cleanup(self) -> None:
        self._run_hooks(self._cleanup_hooks, "cleanup")
        try:
            self.db.checkpoint()
        except Exception:
            log.exception("database checkpoint failed")

    def close(self) -> None:
        self.stopping.set()
        self.bus.close()
        self._run_hooks(self._shutdown_hooks, "shutdown")
        self.db.close()

    # dispatch

    def handle(self, request: Request) -> Response:
        for check in self.request_checks:
            refused = check(request)
            if refused is not None:
                return refused
        route, params = self.router.resolve(request.method, request.path)
        request.params = params
        return to_response(route.handler(request))


def to_response(result: Any) -> Response:
    if isinstance(result, Response):
        return result
    if result is None:
        return Response.json({"ok": True})
    if isinstance(result, tuple) and len(result) in (2, 3) and isinstance(result[0], int):
        headers = result[2] if len(result) == 3 else None
        return Response.json(result[1], status=result[0], headers=headers)
    return Response.json(result)


# ---------------------------------------------------------------------------
# The socket side


def content_length(raw: str) -> Optional[int]:
    """A Content-Length of ASCII digits only; None for anything else ("+5", "1_0", " 5", "-1")."""
    if not raw or not raw.isascii() or not raw.isdigit():
        return None
    return int(raw)


class RequestHandler(HttpRequestHandler):
    server_version = "kavo-standin"
    # Idle keep-alive connections are dropped after this long.
    timeout = 300
    # A large reply's head and body, and a stream's events, go out as several writes; with
    # Nagle's algorithm a later write waited for the client's delayed acknowledgement of the
    # one before, about 40 ms each time.
    disable_nagle_algorithm = True

    server: "Server"

    def setup(self):
        super().setup()
        # The stock reader knows only a per-read time-out; this one also keeps the head's deadline.
        self.rfile.close()
        self._reader = _HeadDeadlineReader(self.connection)
        self.rfile = io.BufferedReader(self._reader)
        self._slot = self.server.connection_slot(self.request)

    def handle_one_request(self):
        if self._slot.authenticated:
            # A client that has shown the token may keep its connection idle between requests.
            try:
                if not self.rfile.peek(1):
                    self.close_connection = True
                    return
            except (TimeoutError, OSError):
                self.close_connection = True
                return
        self._reader.deadline = time.monotonic() + self.server.head_deadline
        try:
            super().handle_one_request()
        finally:
            self._end_head_deadline()

    def _end_head_deadline(self) -> None:
        if self._reader.deadline is not None:
            self._reader.deadline = None
            # Only a read under the deadline changes the time-out: a head that was already
            # buffered (a kept-alive client's next request) left the idle one in place.
            if self._reader.shortened_timeout:
                self._reader.shortened_timeout = False
                with contextlib.suppress(OSError):
                    self.connection.settimeout(self.timeout)

    def do_GET(self):
        self._end_head_deadline()
        self._dispatch()

    do_POST = do_PUT = do_PATCH = do_DELETE = do_GET

    def _dispatch(self) -> None:
        # The request's line in the debug log; its time is taken only when that line is written.
        started = time.monotonic() if log.isEnabledFor(logs.DEBUG) else None
        method = self.command
        target = self.path
        if target.startswith(("http://", "https://")):
            # absolute-form: keep only the path and query
            rest = target.split("://", 1)[1]
            target = "/" + rest.split("/", 1)[1] if "/" in rest else "/"
        path, _, query_string = target.partition("?")
        path = path.split("#", 1)[0]
        query, query_all = parse_query(query_string.split("#", 1)[0])
        request = Request(self, method, path, query_string, query, query_all)
        app = self.server.app
        status = 500
        try:
            if not host_is_ours(self.headers.get("Host"), self.server.port):
                raise HttpError(421, "wrong host")
            cookie_allowed = method == "GET" and path.strip("/") in auth.COOKIE_PATHS
            websocket_upgrade = (auth.WS_TOKEN_QUERY in query and request.is_websocket_upgrade
                                 and app.router.is_websocket_route(path))
            if not auth.is_authorized(app.config.token, self.headers, query,
                                      websocket_upgrade=websocket_upgrade,
                                      cookie_allowed=cookie_allowed):
                raise HttpError(403, "unauthorized")
            self._slot.authenticated = True
            try:
                response = app.handle(request)
            except HttpError:
                raise
            except Exception as exc:
                app.db.note_failure(exc)
                if is_disk_full(exc):
                    log.error("%s %s: the disk is full", method, path)
                    app.state["disk_full_answers"] = app.state.get("disk_full_answers", 0) + 1
                    raise HttpError(507, DISK_FULL_TEXT)
                log.exception("handler for %s %s failed", method, path)
                raise HttpError(500, "internal error")
        except HttpError as err:
            response = Response.json(err.payload, status=err.status, headers=err.headers)
            if request._body is None and self._has_body():
                # Don't read what an unauthorised or misrouted client sent;
                # closing keeps it from being taken for the next request.
                self.close_connection = True
                response.headers["Connection"] = "close"
        else:
            if request._body is None and self._has_body() and type(response) is Response:
                try:
                    self.read_body()
                except HttpError:
                    self.close_connection = True
                    response.headers["Connection"] = "close"
        status = response.status
        try:
            response.send(self)
        except (BrokenPipeError, ConnectionResetError, ConnectionAbortedError):
            self.close_connection = True
        if started is not None:
            log.debug("%s %s %d %.1fms", method, path, status, (time.monotonic() - started) * 1000)

    def _has_body(self) -> bool:
        if "chunked" in (self.headers.get("Transfer-Encoding") or "").lower():
            return True
        length = content_length(self.headers.get("Content-Length") or "0")
        return length is None or length > 0

    @contextlib.contextmanager
    def body_read_deadline(self):
        """Reads of a request body give up after a short stall: a Content-Length that promises
        more than arrives must not hold a thread for the idle time-out."""
        self.connection.settimeout(self.server.app.config.body_read_timeout)
        try:
            yield
        except TimeoutError:
            self.close_connection = True
            raise HttpError(408, "request body timed out")
        finally:
            self.connection.settimeout(self.timeout)

    def read_body(self) -> bytes:
        with self.body_read_deadline():
            return self._read_body_now()

    def _read_body_now(self) -> bytes:
        if "chunked" in (self.headers.get("Transfer-Encoding") or "").lower():
            return self._read_chunked()
        raw = self.headers.get("Content-Length")
        if not raw:
            return b""
        length = content_length(raw)
        if length is None:
            self.close_connection = True
            raise HttpError(400, "bad Content-Length")
        if length > MAX_BODY_BYTES:
            self.close_connection = True
            raise HttpError(413, "request body too large")
        data = self.rfile.read(length)
        if len(data) != length:
            self.close_connection = True
            raise HttpError(400, "incomplete body")
        return data

    def _read_chunked(self) -> bytes:
        parts = []
        total = 0
        while True:
            line = self.rfile.readline(1024)
            digits = line.split(b";", 1)[0].strip()
            if not _CHUNK_SIZE.fullmatch(digits):
                self.close_connection = True
                raise HttpError(400, "bad chunked body")
            size = int(digits, 16)
            if size == 0:
                self._skip_trailers()
                return b"".join(parts)
            total += size
            if total > MAX_BODY_BYTES:
                self.close_connection = True
                raise HttpError(413, "request body too large")
            data = self.rfile.read(size)
            if len(data) != size or self.rfile.readline(1024) not in (b"\r\n", b"\n"):
                self.close_connection = True
                raise HttpError(400, "bad chunked body")
            parts.append(data)

    def _skip_trailers(self) -> None:
        # Trailer lines end with an empty line.
        seen = 0
        while True:
            line = self.rfile.readline(1024)
            if line in (b"\r\n", b"\n", b""):
                return
            seen += len(line)
            if seen > MAX_TRAILER_BYTES:
                self.close_connection = True
                raise HttpError(400, "bad chunked body")

    def send_error(self, code, message=None, explain=None):
        # Only reached for requests that could not be parsed; answer in JSON too.
        log.debug("unparsable request answered with %d", code)
        body = dumps_compact({"error": REASONS.get(code, "error").lower()})
        self.close_connection = True
        self.send_response(code)
        self.send_header("Content-Type", "application/json")
        self.send_header("Connection", "close")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD" and code >= 200 and code not in (204, 304):
            self.wfile.write(body)

    def log_message(self, format, *args):
        # Request lines can carry a WebSocket token in the query; cut queries out. The text is
        # made only for a log that keeps debug lines.
        if log.isEnabledFor(logs.DEBUG):
            log.debug("http: %s", _QUERY_IN_TEXT.sub("?...", format % args))


class _HeadDeadlineReader(socket.SocketIO):
    """Reads a connection; while `deadline` (a monotonic time) is set, no read waits past it."""

    def __init__(self, sock: socket.socket):
        super().__init__(sock, "rb")
        self.deadline: Optional[float] = None
        # Whether a read under the deadline set the socket's time-out to what remained of it.
        self.shortened_timeout = False

    def readinto(self, buffer):
        if self.deadline is not None:
            remaining = self.deadline - time.monotonic()
            if remaining <= 0:
                raise TimeoutError("request head deadline passed")
            self.shortened_timeout = True
            self._sock.settimeout(remaining)
        return super().readinto(buffer)


class _ConnectionSlot:
    __slots__ = ("request", "authenticated")

    def __init__(self, request: socket.socket):
        self.request = request
        # Set once a request on this connection carried the token.
        self.authenticated = False


def host_is_ours(host: Optional[str], port: int) -> bool:
    """Whether a Host header names our loopback address and port."""
    if not host:
        return False
    name, sep, given_port = host.strip().rpartition(":")
    return bool(sep) and given_port == str(port) and name.lower() in LOOPBACK_HOST_NAMES


class Server(socketserver.ThreadingMixIn, socketserver.TCPServer):
    daemon_threads = True
    block_on_close = False
    allow_reuse_address = True
    # The app keeps several streams open besides its ordinary requests.
    request_queue_size = 128
    # One thread serves each connection; past this many, a connection that never showed the token
    # makes room, and only when none is left are new ones refused at once.
    max_connections = 256
    head_deadline = HEAD_DEADLINE_SECONDS

    def __init__(self, app: App, host: str = "127.0.0.1", port: int = 0):
        self.app = app
        self._slots_lock = threading.Lock()
        # Oldest first, so the longest-waiting stranger is the first to go.
        self._slots: "collections.OrderedDict[socket.socket, _ConnectionSlot]" = collections.OrderedDict()
        super().__init__((host, port), RequestHandler)

    def connection_slot(self, request) -> _ConnectionSlot:
        with self._slots_lock:
            return self._slots.get(request) or _ConnectionSlot(request)

    def process_request(self, request, client_address):
        if not self._take_slot(request):
            self._refuse_busy(request)
            return
        try:
            super().process_request(request, client_address)
        except Exception:
            self._free_slot(request)
            raise

    def process_request_thread(self, request, client_address):
        try:
            super().process_request_thread(request, client_address)
        finally:
            self._free_slot(request)

    def _take_slot(self, request) -> bool:
        with self._slots_lock:
            if len(self._slots) >= self.max_connections:
                stranger = next((slot for slot in self._slots.values() if not slot.authenticated), None)
                if stranger is None:
                    return False
                del self._slots[stranger.request]
                # Its thread sees the connection end and finishes.
                with contextlib.suppress(OSError):
                    stranger.request.shutdown(socket.SHUT_RDWR)
            self._slots[request] = _ConnectionSlot(request)
            return True

    def _free_slot(self, request) -> None:
        with self._slots_lock:
            self._slots.pop(request, None)

    def _refuse_busy(self, request) -> None:
        body = b'{"error": "too many connections"}'
        try:
            # Never wait on a client that does not read: the accept loop serves everyone.
            request.setblocking(False)
            request.sendall(b"HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\n"
                            b"Content-Length: %d\r\nConnection: close\r\n\r\n%s" % (len(body), body))
        except OSError:
            pass
        self.shutdown_request(request)

    @property
    def port(self) -> int:
        return self.server_address[1]

    def handle_error(self, request, client_address):
        import sys

        exc = sys.exc_info()[1]
        if isinstance(exc, (BrokenPipeError, ConnectionResetError, ConnectionAbortedError, socket.timeout)):
            return
        log.error("connection error", exc_info=True)


def make_server(app: App, port: int = 0) -> Server:
    # Loopback only: the token is the only guard, and it must not face a network.
    return Server(app, "127.0.0.1", port)
