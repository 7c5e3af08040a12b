"""Minimal server-side WebSocket (RFC 6455): upgrade, text/binary frames, ping/pong, close.

A route hands the connection over by returning `req.websocket(session)`;
`session(ws)` then runs on the request's thread until it returns or the peer
closes. Sending is thread-safe, so another thread may push messages while the
session loop sits in `recv()`.
"""

from __future__ import annotations

import json
import socket
import threading

from . import logs
from .responses import Response
from .lazy_module import base64, hashlib, struct

TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Any, Callable, Optional, Tuple, Union

log = logs.get("kavo.websocket")

GUID = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11"

OP_CONT = 0x0
OP_TEXT = 0x1
OP_BINARY = 0x2
OP_CLOSE = 0x8
OP_PING = 0x9
OP_PONG = 0xA
_KNOWN_OPS = {OP_CONT, OP_TEXT, OP_BINARY, OP_CLOSE, OP_PING, OP_PONG}

CLOSE_NORMAL = 1000
CLOSE_GOING_AWAY = 1001
CLOSE_PROTOCOL_ERROR = 1002
CLOSE_INVALID_DATA = 1007
CLOSE_POLICY = 1008
CLOSE_TOO_BIG = 1009
CLOSE_INTERNAL = 1011

MAX_MESSAGE_BYTES = 16 * 1024 * 1024


class ProtocolError(Exception):
    def __init__(self, code: int, reason: str):
        super().__init__(reason)
        self.code = code
        self.reason = reason


class ConnectionClosed(Exception):
    pass


def accept_key(client_key: str) -> str:
    digest = hashlib.sha1((client_key + GUID).encode("ascii")).digest()
    return base64.b64encode(digest).decode("ascii")


def _tokens(value: Optional[str]) -> set:
    return {t.strip().lower() for t in (value or "").split(",") if t.strip()}


def is_upgrade_request(headers) -> bool:
    return "websocket" in _tokens(headers.get("Upgrade")) and "upgrade" in _tokens(headers.get("Connection"))


def check_handshake(method: str, headers) -> Tuple[int, str]:
    """(0, accept value) for a valid opening handshake, else (HTTP status, error text)."""
    if method != "GET" or not is_upgrade_request(headers):
        return 400, "websocket upgrade expected"
    if (headers.get("Sec-WebSocket-Version") or "").strip() != "13":
        return 426, "unsupported websocket version"
    key = (headers.get("Sec-WebSocket-Key") or "").strip()
    try:
        if len(base64.b64decode(key, validate=True)) != 16:
            raise ValueError
    except ValueError:
        return 400, "bad websocket key"
    return 0, accept_key(key)


def encode_frame(opcode: int, payload: bytes = b"", fin: bool = True, mask_key: Optional[bytes] = None) -> bytes:
    """One frame; servers send unmasked, clients pass a 4-byte mask_key."""
    head = bytearray([(0x80 if fin else 0) | opcode])
    mask_bit = 0x80 if mask_key is not None else 0
    length = len(payload)
    if length < 126:
        head.append(mask_bit | length)
    elif length < 1 << 16:
        head.append(mask_bit | 126)
        head += struct.pack("!H", length)
    else:
        head.append(mask_bit | 127)
        head += struct.pack("!Q", length)
    if mask_key is not None:
        head += mask_key
        payload = apply_mask(payload, mask_key)
    return bytes(head) + payload


def apply_mask(data: bytes, mask_key: bytes) -> bytes:
    if not data:
        return b""
    n = len(data)
    key = (mask_key * (n // 4 + 1))[:n]
    return (int.from_bytes(data, "big") ^ int.from_bytes(key, "big")).to_bytes(n, "big")


def read_frame(read_exact: Callable[[int], bytes], require_mask: bool = True,
               max_size: int = MAX_MESSAGE_BYTES) -> Tuple[bool, int, bytes]:
    """(fin, opcode, unmasked payload) of the next frame."""
    b0, b1 = read_exact(2)
    fin = bool(b0 & 0x80)
    if b0 & 0x70:
        raise ProtocolError(CLOSE_PROTOCOL_ERROR, "reserved bits set")
    opcode = b0 & 0x0F
    if opcode not in _KNOWN_OPS:
        raise ProtocolError(CLOSE_PROTOCOL_ERROR, "unknown opcode")
    masked = bool(b1 & 0x80)
    if require_mask and not masked:
        raise ProtocolError(CLOSE_PROTOCOL_ERROR, "client frames must be masked")
    length = b1 & 0x7F
    if length == 126:
        (length,) = struct.unpack("!H", read_exact(2))
    elif length == 127:
        (length,) = struct.unpack("!Q", read_exact(8))
    if opcode >= OP_CLOSE and (length > 125 or not fin):
        raise ProtocolError(CLOSE_PROTOCOL_ERROR, "bad control frame")
    if length > max_size:
        raise ProtocolError(CLOSE_TOO_BIG, "frame too large")
    mask_key = read_exact(4) if masked else None
    payload = read_exact(length) if length else b""
    if mask_key is not None:
        payload = apply_mask(payload, mask_key)
    return fin, opcode, payload


def _reader(stream) -> Callable[[int], bytes]:
    def read_exact(n: int) -> bytes:
        data = stream.read(n)
        if data is None or len(data) < n:
            raise ConnectionClosed()
        return data
    return read_exact


if TYPE_CHECKING:
    Message = Union[str, bytes]


class WebSocket:
    """One accepted connection (server side)."""

    def __init__(self, rfile, sock: socket.socket, max_size: int = MAX_MESSAGE_BYTES):
        self._read_exact = _reader(rfile)
        self._sock = sock
        self._send_lock = threading.Lock()
        self.max_size = max_size
        self.closed = False
        self.close_code: Optional[int] = None

    # sending

    def _send_frame(self, opcode: int, payload: bytes) -> None:
        frame = encode_frame(opcode, payload)
        with self._send_lock:
            if self.closed and opcode != OP_CLOSE:
                raise ConnectionClosed()
            self._sock.sendall(frame)

    def send_text(self, text: str) -> None:
        self._send_frame(OP_TEXT, text.encode("utf-8"))

    def send_json(self, obj: Any) -> None:
        self.send_text(json.dumps(obj, ensure_ascii=False, separators=(",", ":")))

    def send_bytes(self, data: bytes) -> None:
        self._send_frame(OP_BINARY, bytes(data))

    def ping(self, data: bytes = b"") -> None:
        self._send_frame(OP_PING, data)

    def close(self, code: int = CLOSE_NORMAL, reason: str = "") -> None:
        with self._send_lock:
            if self.closed:
                return
            self.closed = True
            self.close_code = code
            try:
                self._sock.sendall(encode_frame(OP_CLOSE, struct.pack("!H", code) + reason.encode("utf-8")[:123]))
            except OSError:
                pass

    # receiving

    def recv(self) -> Optional[Message]:
        """Next text (str) or binary (bytes) message; None once the connection is closed."""
        if self.closed:
            return None
        buffer = bytearray()
        first_op: Optional[int] = None
        try:
            while True:
                fin, opcode, payload = read_frame(self._read_exact, True, self.max_size)
                if opcode == OP_PING:
                    self._send_frame(OP_PONG, payload)
                    continue
                if opcode == OP_PONG:
                    continue
                if opcode == OP_CLOSE:
                    code = struct.unpack("!H", payload[:2])[0] if len(payload) >= 2 else CLOSE_NORMAL
                    self.close(code if len(payload) >= 2 else CLOSE_NORMAL)
                    return None
                if opcode == OP_CONT:
                    if first_op is None:
                        raise ProtocolError(CLOSE_PROTOCOL_ERROR, "unexpected continuation")
                else:
                    if first_op is not None:
                        raise ProtocolError(CLOSE_PROTOCOL_ERROR, "interleaved message")
                    first_op = opcode
                buffer += payload
                if len(buffer) > self.max_size:
                    raise ProtocolError(CLOSE_TOO_BIG, "message too large")
                if fin:
                    break
            if first_op == OP_TEXT:
                try:
                    return bytes(buffer).decode("utf-8")
                except UnicodeDecodeError:
                    raise ProtocolError(CLOSE_INVALID_DATA, "text is not UTF-8")
            return bytes(buffer)
        except ProtocolError as err:
            self.close(err.code, err.reason)
            return None
        except (ConnectionClosed, OSError):
            with self._send_lock:
                self.closed = True
            return None

    def __iter__(self):
        while True:
            message = self.recv()
            if message is None:
                return
            yield message


class WebSocketResponse(Response):
    """Reply that performs the upgrade and runs the session on the connection."""

    def __init__(self, session: Callable[[WebSocket], None], max_size: int = MAX_MESSAGE_BYTES):
        super().__init__(101)
        self.session = session
        self.max_size = max_size

    def send(self, h) -> None:
        status, value = check_handshake(h.command, h.headers)
        if status:
            extra = {"Sec-WebSocket-Version": "13"} if status == 426 else None
            Response.json({"error": value}, status=status, headers=extra).send(h)
            return
        self.status = 101
        h.close_connection = True
        h.send_response(101)
        h.send_header("Upgrade", "websocket")
        h.send_header("Connection", "Upgrade")
        h.send_header("Sec-WebSocket-Accept", value)
        h.end_headers()
        # A voice session may sit idle far longer than an HTTP keep-alive.
        h.connection.settimeout(None)
        ws = WebSocket(h.rfile, h.connection, self.max_size)
        try:
            self.session(ws)
        except Exception:
            log.exception("websocket session failed")
            ws.close(CLOSE_INTERNAL)
        finally:
            ws.close(CLOSE_NORMAL)
