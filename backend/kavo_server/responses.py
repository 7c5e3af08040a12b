"""The replies a route hands back: a complete `Response`, and the `EventStream` of server-sent events.

Both the server (which sends them) and the event bus (whose streams are `EventStream`s) import
this module; it imports neither.
"""

from __future__ import annotations

import json
import queue
import select
import socket
import threading
import time

from . import logs

TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Any, Dict, Iterable, Optional

    from .server import RequestHandler

log = logs.get("kavo.http")

# How often an idle stream looks at its client and at server shutdown.
STREAM_POLL_SECONDS = 0.5

# Marks the end of a stream inside a subscription queue.
END = object()


# What json.dumps with these options makes anew on every call, made once: encoding keeps no state.
_COMPACT = json.JSONEncoder(ensure_ascii=False, separators=(",", ":"))
_COMPACT_ASCII = json.JSONEncoder(ensure_ascii=True, separators=(",", ":"))


def encode_event(event) -> str:
    text = _COMPACT.encode(event)
    try:
        text.encode("utf-8")
    except UnicodeEncodeError:
        # A lone surrogate has no UTF-8 form; as an escape the event still goes out.
        return _COMPACT_ASCII.encode(event)
    return text


def dumps_compact(obj: Any) -> bytes:
    text = _COMPACT.encode(obj)
    try:
        return text.encode("utf-8")
    except UnicodeEncodeError:
        # A lone surrogate (a model may write "\ud800") has no UTF-8 form: written as an escape,
        # it reaches the reader as the very character, and the reply is not lost.
        return _COMPACT_ASCII.encode(obj).encode("ascii")


# A body up to this size goes out in the same write as the head.
_JOINED_BODY_BYTES = 256 * 1024


class Response:
    """A complete reply with a body of known length."""

    def __init__(self, status: int = 200, body: bytes = b"", content_type: str = "application/json",
                 headers: Optional[Dict[str, str]] = None):
        self.status = status
        self.body = body
        self.content_type = content_type
        self.headers = dict(headers or {})

    @classmethod
    def json(cls, obj: Any, status: int = 200, headers: Optional[Dict[str, str]] = None) -> "Response":
        return cls(status, dumps_compact(obj), "application/json", headers)

    @classmethod
    def text(cls, text: str, status: int = 200, content_type: str = "text/plain; charset=utf-8",
             headers: Optional[Dict[str, str]] = None) -> "Response":
        return cls(status, text.encode("utf-8"), content_type, headers)

    @classmethod
    def bytes(cls, data: bytes, status: int = 200, content_type: str = "application/octet-stream",
              headers: Optional[Dict[str, str]] = None) -> "Response":
        return cls(status, bytes(data), content_type, headers)

    def send(self, h: "RequestHandler") -> None:
        h.send_response(self.status)
        no_body = self.status in (204, 304) or self.status < 200
        if not no_body:
            h.send_header("Content-Type", self.content_type)
            h.send_header("Content-Length", str(len(self.body)))
        for name, value in self.headers.items():
            h.send_header(name, value)
        if no_body:
            h.end_headers()
        elif len(self.body) <= _JOINED_BODY_BYTES:
            h.end_headers(self.body)
        else:
            # Not copied into one buffer with the head.
            h.end_headers()
            h.wfile.write(self.body)


def format_sse(encoded_event: str) -> bytes:
    return ("data: " + encoded_event + "\n\n").encode("utf-8")


KEEPALIVE_FRAME = b": keep-alive\n\n"


class _IterSource:
    """Feeds events from an iterable (e.g. a generator) into a queue on a thread of its own."""

    def __init__(self, iterable: Iterable[Any]):
        self._queue: "queue.Queue" = queue.Queue()
        self.closed = False
        self._thread = threading.Thread(target=self._run, args=(iter(iterable),), daemon=True, name="sse-source")
        self._thread.start()

    def _run(self, it) -> None:
        try:
            for event in it:
                if self.closed:
                    break
                self._queue.put(encode_event(event))
        except Exception:
            log.exception("event source failed")
        finally:
            close = getattr(it, "close", None)
            if close is not None:
                try:
                    close()
                except Exception:
                    pass
            self._queue.put(END)

    def get(self, timeout: Optional[float] = None):
        return self._queue.get(timeout=timeout)

    def close(self) -> None:
        self.closed = True


def _peer_closed(sock: socket.socket) -> bool:
    try:
        readable, _, _ = select.select([sock], [], [], 0)
        if not readable:
            return False
        return sock.recv(1, socket.MSG_PEEK) == b""
    except (OSError, ValueError):
        return True


class EventStream(Response):
    """A server-sent-event stream: "data: <compact JSON>" per event.

    `source` is a bus `Subscription` (or anything with get(timeout)/close())
    or an iterable of JSON-able events; `initial` events go out first.
    """

    def __init__(self, source: Any, initial: Iterable[Any] = (), keepalive: Optional[float] = None,
                 headers: Optional[Dict[str, str]] = None, preamble: bytes = b""):
        super().__init__(200, b"", "text/event-stream", headers)
        # Raw bytes written first, e.g. a ":" comment that tells the reader the stream is live.
        self.preamble = preamble
        if not (hasattr(source, "get") and hasattr(source, "close")):
            source = _IterSource(source)
        self.source = source
        self.initial = list(initial)
        self.keepalive = keepalive

    def send(self, h: "RequestHandler") -> None:
        app = h.server.app
        keepalive = self.keepalive or app.config.sse_keepalive
        try:
            h.send_response(200)
            h.send_header("Content-Type", "text/event-stream")
            h.send_header("Cache-Control", "no-cache")
            # No length: the stream ends when the connection does.
            h.send_header("Connection", "close")
            for name, value in self.headers.items():
                h.send_header(name, value)
            h.end_headers()
            h.close_connection = True
            if self.preamble:
                h.wfile.write(self.preamble)
                h.wfile.flush()
            for event in self.initial:
                h.wfile.write(format_sse(encode_event(event)))
            last_write = time.monotonic()
            while not app.stopping.is_set():
                idle = time.monotonic() - last_write
                wait = max(0.01, min(STREAM_POLL_SECONDS, keepalive - idle))
                try:
                    item = self.source.get(timeout=wait)
                except queue.Empty:
                    item = None
                if item is END:
                    break
                if item is not None:
                    h.wfile.write(format_sse(item))
                    last_write = time.monotonic()
                    continue
                if time.monotonic() - last_write >= keepalive:
                    h.wfile.write(KEEPALIVE_FRAME)
                    last_write = time.monotonic()
                if _peer_closed(h.connection):
                    break
        except (BrokenPipeError, ConnectionResetError, ConnectionAbortedError, socket.timeout):
            pass
        except OSError as exc:
            log.debug("event stream ended: %s", exc)
        finally:
            self.source.close()
