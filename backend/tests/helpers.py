"""Shared fixtures: a real backend process on loopback with a throw-away HOME."""

from __future__ import annotations

import base64
import http.client
import json
import os
import queue
import secrets
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
from pathlib import Path
from typing import Dict, Optional

BACKEND_DIR = Path(__file__).resolve().parent.parent
TIMEOUT = 5.0
# Start-up imports every route module; a loaded machine needs longer than one request.
STARTUP_TIMEOUT = 20.0


class BackendProcess:
    def __init__(self, home: Optional[str] = None, token: Optional[str] = None,
                 env: Optional[Dict[str, str]] = None, parent_pid: Optional[int] = None):
        self._tmp = None
        if home is None:
            self._tmp = tempfile.TemporaryDirectory(prefix="kavo-backend-test-")
            home = self._tmp.name
        self.home = Path(home)
        self.token = secrets.token_hex(32) if token is None else token
        self.env = {k: v for k, v in os.environ.items() if not k.startswith("KAVO_")}
        self.env.update({
            "HOME": str(self.home),
            "PYTHONPATH": str(BACKEND_DIR),
            "KAVO_BACKEND_PORT": "0",
            "KAVO_APP_VERSION": "9.8.7.65",
            "KAVO_PARENT_PID": str(os.getpid() if parent_pid is None else parent_pid),
            "KAVO_TEST_HOST": "1",
            "KAVO_SSE_KEEPALIVE_SECONDS": "0.3",
        })
        if self.token:
            self.env["KAVO_AUTH_TOKEN"] = self.token
        # The app's per-launch key for changes the owner confirmed with their password.
        self.owner_key = secrets.token_hex(32)
        self.env["KAVO_OWNER_KEY"] = self.owner_key
        if env:
            self.env.update(env)
        self.proc: Optional[subprocess.Popen] = None
        self.lines: "queue.Queue[str]" = queue.Queue()
        self.seen = []
        self.port: Optional[int] = None
        self.info: Optional[dict] = None
        self._stderr = tempfile.TemporaryFile()

    # -- process -------------------------------------------------------------

    def start(self, wait_ready: bool = True) -> "BackendProcess":
        self.proc = subprocess.Popen(
            [sys.executable, "-u", "-m", "kavo_backend"],
            cwd=str(BACKEND_DIR), env=self.env,
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=self._stderr,
        )
        threading.Thread(target=self._read_stdout, daemon=True).start()
        if wait_ready:
            info = self.wait_line("KAVO_BACKEND_INFO:", STARTUP_TIMEOUT)
            self.info = json.loads(info[len("KAVO_BACKEND_INFO:"):])
            ready = self.wait_line("KAVO_READY:", STARTUP_TIMEOUT)
            self.port = int(ready[len("KAVO_READY:"):].split(":", 1)[0])
        return self

    def _read_stdout(self) -> None:
        for raw in self.proc.stdout:
            self.lines.put(raw.decode("utf-8", "replace").rstrip("\n"))
        self.lines.put(None)

    def wait_line(self, prefix: str, timeout: float = TIMEOUT) -> str:
        deadline = time.monotonic() + timeout
        while True:
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                raise AssertionError("no %r line; stderr:\n%s" % (prefix, self.stderr_text()))
            try:
                line = self.lines.get(timeout=remaining)
            except queue.Empty:
                continue
            if line is None:
                self.lines.put(None)
                raise AssertionError("stdout ended before %r; stderr:\n%s" % (prefix, self.stderr_text()))
            self.seen.append(line)
            if line.startswith(prefix):
                return line

    def wait_exit(self, timeout: float = TIMEOUT) -> int:
        return self.proc.wait(timeout=timeout)

    def stop(self, timeout: float = TIMEOUT) -> Optional[int]:
        if self.proc is None:
            return None
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(timeout=timeout)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(timeout=timeout)
        if self.proc.stdout:
            self.proc.stdout.close()
        return self.proc.returncode

    def cleanup(self) -> None:
        self.stop()
        self._stderr.close()
        if self._tmp is not None:
            self._tmp.cleanup()

    def stderr_text(self) -> str:
        self._stderr.seek(0)
        return self._stderr.read().decode("utf-8", "replace")

    # -- HTTP ----------------------------------------------------------------

    def connection(self) -> http.client.HTTPConnection:
        return http.client.HTTPConnection("127.0.0.1", self.port, timeout=TIMEOUT)

    def confirmed_request(self, method: str, path: str, body=None):
        """A request the device owner confirmed in the app: it carries the owner's proof."""
        from kavo_server.owner_proof import HEADER, proof_for
        data = b"" if body is None else body.encode("utf-8") if isinstance(body, str) else (
            body if isinstance(body, bytes) else json.dumps(body).encode("utf-8"))
        headers = {HEADER: proof_for(self.owner_key, self.token, method, path, data)}
        if body is not None:
            headers["Content-Type"] = "application/json"
        return self.request(method, path, body=data if body is not None else None, headers=headers)

    def allow_shell(self) -> "BackendProcess":
        """Shell commands allowed, as the owner turns them on in the settings."""
        status = self.confirmed_request("POST", "/preferences", {"allow_shell_execute": True})[0]
        if status != 200:
            raise AssertionError("allowing shell commands answered %s" % status)
        return self

    def request(self, method: str, path: str, body=None, token: Optional[str] = "default",
                headers: Optional[Dict[str, str]] = None, conn: Optional[http.client.HTTPConnection] = None):
        """(status, parsed JSON or raw bytes, response headers)."""
        hdrs = dict(headers or {})
        if token == "default":
            token = self.token
        if token is not None:
            hdrs["X-Auth-Token"] = token
        data = body
        if body is not None and not isinstance(body, (bytes, str)):
            data = json.dumps(body)
            hdrs.setdefault("Content-Type", "application/json")
        own = conn is None
        conn = conn or self.connection()
        try:
            conn.request(method, path, body=data, headers=hdrs)
            resp = conn.getresponse()
            raw = resp.read()
            parsed = raw
            if resp.getheader("Content-Type", "").startswith("application/json"):
                parsed = json.loads(raw.decode("utf-8"))
            return resp.status, parsed, resp
        finally:
            if own:
                conn.close()


def backend_on_model(test, model) -> "BackendProcess":
    """A backend for `test` (ended with it) that asks `model`, the board's workers kept out of the way."""
    backend = BackendProcess().start()
    test.addCleanup(backend.cleanup)
    prefs = {"inference_engine": "external", "use_external_backend": True, "mlx_enabled": False,
             "backend_base_url": model.base_url, "_config_kanban": {"enabled": False}}
    test.assertEqual(backend.request("POST", "/preferences", body=prefs)[0], 200)
    return backend


def mount_small_disk(where, size: str) -> bool:
    """A tmpfs of `size` mounted on `where`, for a test that fills a disk (unmount it with
    `unmount_small_disk`). False where none can be had: not root, no mount tools, or a refusal."""
    if os.geteuid() != 0 or not shutil.which("mount") or not shutil.which("umount"):
        return False
    try:
        done = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%s,mode=0700" % size, "tmpfs", str(where)],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    except OSError:
        return False
    return done.returncode == 0


def unmount_small_disk(where) -> None:
    subprocess.run(["umount", str(where)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def wait_until(predicate, timeout=5.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.05)
    return False


def answer_shell_question(backend, choice="allow_once", timeout=5.0) -> dict:
    """Waits for `backend` to ask about a shell command, answers it with `choice` and returns the
    question as it was listed (an empty dict when none came in time)."""
    pending = {}

    def listed():
        pending.clear()
        pending.update(backend.request("GET", "/app/confirm/pending")[1])
        return pending.get("type") == "shell"
    if not wait_until(listed, timeout):
        return {}
    backend.request("POST", "/app/confirm/respond", body={"request_id": pending["request_id"], "choice": choice})
    return pending


def read_turn(reader) -> list:
    """A chat stream's events up to and including the turn's closing "send_button" "send"."""
    events = []
    while True:
        event = reader.next_event()
        events.append(event)
        if event["type"] == "send_button" and event.get("state") == "send":
            return events


def open_raw(port: int, request: bytes) -> socket.socket:
    sock = socket.create_connection(("127.0.0.1", port), timeout=TIMEOUT)
    sock.sendall(request)
    return sock


def read_until_closed(sock: socket.socket) -> bytes:
    """Everything the server sends on a socket until it closes (or resets) it; closes ours."""
    sock.settimeout(10)
    data = b""
    while True:
        try:
            chunk = sock.recv(65536)
        except ConnectionResetError:
            break
        if not chunk:
            break
        data += chunk
    sock.close()
    return data


class SSEReader:
    """Reads one event stream over a raw socket, line by line."""

    def __init__(self, port: int, path: str, token: str):
        self.sock = open_raw(port, (
            "GET %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nAccept: text/event-stream\r\n"
            "X-Auth-Token: %s\r\n\r\n" % (path, port, token)).encode())
        self.file = self.sock.makefile("rb")
        self.status_line = self.file.readline().decode().strip()
        self.headers = {}
        while True:
            line = self.file.readline().decode().strip()
            if not line:
                break
            name, _, value = line.partition(":")
            self.headers[name.strip().lower()] = value.strip()

    def next_line(self) -> str:
        line = self.file.readline()
        if not line:
            raise EOFError
        return line.decode("utf-8").rstrip("\n")

    def next_event(self, skip_comments: bool = True) -> dict:
        while True:
            line = self.next_line()
            if line.startswith("data: "):
                return json.loads(line[len("data: "):])

    def close(self) -> None:
        self.file.close()
        self.sock.close()


class WSClient:
    """Tiny client side of the WebSocket protocol, for tests."""

    def __init__(self, port: int, path: str, headers: Optional[Dict[str, str]] = None, version: str = "13"):
        self.key = base64.b64encode(os.urandom(16)).decode()
        lines = ["GET %s HTTP/1.1" % path, "Host: 127.0.0.1:%d" % port, "Upgrade: websocket",
                 "Connection: keep-alive, Upgrade", "Sec-WebSocket-Key: " + self.key,
                 "Sec-WebSocket-Version: " + version]
        for name, value in (headers or {}).items():
            lines.append("%s: %s" % (name, value))
        self.sock = open_raw(port, ("\r\n".join(lines) + "\r\n\r\n").encode())
        self.file = self.sock.makefile("rb")
        self.status = int(self.file.readline().split()[1])
        self.headers = {}
        while True:
            line = self.file.readline().decode().strip()
            if not line:
                break
            name, _, value = line.partition(":")
            self.headers[name.strip().lower()] = value.strip()

    def send(self, opcode: int, payload: bytes, fin: bool = True) -> None:
        from kavo_server.websocket import encode_frame

        self.sock.sendall(encode_frame(opcode, payload, fin=fin, mask_key=os.urandom(4)))

    def recv(self):
        from kavo_server.websocket import read_frame

        def read_exact(n):
            data = self.file.read(n)
            if len(data) < n:
                raise EOFError
            return data
        return read_frame(read_exact, require_mask=False)

    def close(self) -> None:
        self.file.close()
        self.sock.close()


class FakeModelEndpoint:
    """A tiny OpenAI-compatible endpoint on 127.0.0.1: lists `models` and streams `pieces`.

    `seen` records (method, path, Authorization header, parsed body or None) of every request.
    """

    def __init__(self, pieces=("Hi", " there"), models=("tiny",)):
        import http.server

        seen = self.seen = []
        self.pieces = list(pieces)
        self.models = list(models)
        fake = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                seen.append(("GET", self.path, self.headers.get("Authorization"), None))
                if not self.path.endswith("/models"):
                    self.send_error(404)
                    return
                body = json.dumps({"object": "list", "data": [{"id": m, "object": "model"} for m in fake.models]})
                self.send_response(200)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body.encode())

            def do_POST(self):
                length = int(self.headers.get("Content-Length") or 0)
                seen.append(("POST", self.path, self.headers.get("Authorization"), json.loads(self.rfile.read(length))))
                self.send_response(200)
                self.send_header("Content-Type", "text/event-stream")
                self.end_headers()
                for piece in fake.pieces:
                    event = {"choices": [{"delta": {"content": piece}}]}
                    self.wfile.write(("data: %s\n\n" % json.dumps(event)).encode())
                self.wfile.write(b"data: [DONE]\n\n")

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def url(self, path: str = "/v1") -> str:
        return "http://127.0.0.1:%d%s" % (self.server.server_address[1], path)

    def posts(self):
        return [entry for entry in self.seen if entry[0] == "POST"]

    def close(self) -> None:
        self.server.shutdown()
        self.server.server_close()


SCRIPTED_SERVER = Path(__file__).resolve().parents[2] / "tests/support/scripted_model_server.py"
class ScriptedModel:
    """The scripted model server as a child process."""

    def __init__(self, *args: str):
        self.proc = subprocess.Popen([sys.executable, str(SCRIPTED_SERVER), *args], stdout=subprocess.PIPE,
                                     stdin=subprocess.DEVNULL, text=True)
        line = self.proc.stdout.readline()
        if not line.startswith("LISTENING "):
            self.proc.kill()
            raise AssertionError("the scripted model server did not start: %r" % line)
        self.port = int(line.split()[1])
        self.base_url = "http://127.0.0.1:%d/v1" % self.port

    def call(self, method, path, body=None):
        import http.client
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=5)
        try:
            conn.request(method, path, body=None if body is None else json.dumps(body),
                         headers={"Content-Type": "application/json"})
            return json.loads(conn.getresponse().read().decode("utf-8"))
        finally:
            conn.close()

    def script(self, turns, **extra):
        self.call("POST", "/_script", dict(extra, turns=turns))

    def requests(self):
        return [entry["body"] for entry in self.call("GET", "/_requests")]

    def close(self):
        self.proc.kill()
        self.proc.wait()
        self.proc.stdout.close()


class ScriptedBackendCase(unittest.TestCase):
    """One stand-in backend and one scripted model server (started with `MODEL_ARGS`) per class."""

    MODEL_ARGS: tuple = ()

    @classmethod
    def setUpClass(cls):
        cls.model = ScriptedModel(*cls.MODEL_ARGS)
        try:
            cls.backend = BackendProcess().start()
        except BaseException:
            cls.model.close()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.backend.cleanup()
        cls.model.close()
