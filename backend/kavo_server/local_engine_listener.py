"""The simulated local engine's own OpenAI-compatible address.

No real model runs beside this backend. So that the local engine's address answers what it claims
to serve, the backend listens there itself while the simulated server is "running": GET /v1/models
lists the loaded model and POST /v1/chat/completions streams one built-in sentence that says no real
model runs here and where to connect one. Loopback only; nothing else is served.
"""

from __future__ import annotations

import json
import logging
import threading
import urllib.error
import urllib.request
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from typing import Optional

from . import http_client

log = logging.getLogger("kavo.local_engine")

LOCAL_ENGINE_HOST = "127.0.0.1"
LOCAL_ENGINE_PORT = 8452
PROBE_SECONDS = 2.0
MAX_REQUEST_BYTES = 8 * 1024 * 1024

BUILTIN_LOCAL_REPLY = (
    "No real model runs in Kavo's simulated local engine, so this is its built-in reply: to chat with a "
    "model, connect one in Settings \u2192 Models \u2192 External API.")


class _Handler(BaseHTTPRequestHandler):
    server_version = "kavo-local-engine"

    def log_message(self, fmt, *args):  # requests carry the user's messages: never logged
        pass

    def _send_json(self, status: int, value) -> None:
        body = json.dumps(value).encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        if self.path.rstrip("/") != "/v1/models":
            self._send_json(404, {"error": {"message": "not found"}})
            return
        model = self.server.model_name()
        self._send_json(200, {"object": "list", "data": [{"id": model, "object": "model"}] if model else []})

    def do_POST(self):
        if self.path.rstrip("/") != "/v1/chat/completions":
            self._send_json(404, {"error": {"message": "not found"}})
            return
        length = int(self.headers.get("Content-Length") or 0)
        if length < 0 or length > MAX_REQUEST_BYTES:
            self._send_json(413, {"error": {"message": "request too large"}})
            return
        try:
            request = json.loads(self.rfile.read(length) or b"{}")
        except ValueError:
            request = None
        if not isinstance(request, dict):
            self._send_json(400, {"error": {"message": "the body is not a JSON object"}})
            return
        model = request.get("model") if isinstance(request.get("model"), str) else self.server.model_name()
        if not request.get("stream"):
            self._send_json(200, {"object": "chat.completion", "model": model, "choices": [
                {"index": 0, "finish_reason": "stop",
                 "message": {"role": "assistant", "content": BUILTIN_LOCAL_REPLY}}]})
            return
        self.send_response(200)
        self.send_header("Content-Type", "text/event-stream")
        self.send_header("Cache-Control", "no-cache")
        self.end_headers()
        words = BUILTIN_LOCAL_REPLY.split(" ")
        for index, word in enumerate(words):
            piece = word if index == 0 else " " + word
            event = {"object": "chat.completion.chunk", "model": model,
                     "choices": [{"index": 0, "delta": {"content": piece}, "finish_reason": None}]}
            self.wfile.write(("data: %s\n\n" % json.dumps(event)).encode("utf-8"))
        done = {"object": "chat.completion.chunk", "model": model,
                "choices": [{"index": 0, "delta": {}, "finish_reason": "stop"}]}
        self.wfile.write(("data: %s\n\ndata: [DONE]\n\n" % json.dumps(done)).encode("utf-8"))


class _Server(ThreadingHTTPServer):
    daemon_threads = True
    block_on_close = False

    def __init__(self, address, model_name):
        super().__init__(address, _Handler)
        self.model_name = model_name


class LocalEngineListener:
    """Serves the simulated engine's address while started, on `port` when it is free, else on a free
    one (0: a free one at once, as test hosts do)."""

    def __init__(self, port: int = LOCAL_ENGINE_PORT):
        self._wanted_port = port
        self._lock = threading.Lock()
        self._server: Optional[_Server] = None
        self._model = ""

    def _model_name(self) -> str:
        with self._lock:
            return self._model

    def start(self, model: str) -> bool:
        """Listens (when not yet) and serves `model`; False when no port could be had."""
        with self._lock:
            self._model = model
            if self._server is not None:
                return True
            server = self._listen()
            if server is None:
                return False
            self._server = server
        threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.2},
                         name="local-engine", daemon=True).start()
        return True

    def _listen(self) -> Optional[_Server]:
        # The usual port first; when another program (another user's Kavo) holds it, a free one:
        # every address this backend hands out comes from base_url().
        for port in dict.fromkeys((self._wanted_port, 0)):
            try:
                return _Server((LOCAL_ENGINE_HOST, port), self._model_name)
            except OSError as error:
                log.warning("the local engine cannot listen on port %d: %s", port, type(error).__name__)
        return None

    def stop(self) -> None:
        with self._lock:
            server, self._server = self._server, None
        if server is not None:
            server.shutdown()
            server.server_close()

    def listening(self) -> bool:
        with self._lock:
            return self._server is not None

    def base_url(self) -> str:
        """The address chat uses for the simulated engine: ours while listening, else the usual one."""
        with self._lock:
            port = self._server.server_address[1] if self._server is not None else LOCAL_ENGINE_PORT
        return "http://%s:%d/v1" % (LOCAL_ENGINE_HOST, port)


def answers(base_url: str) -> bool:
    """Whether something answers GET <base>/models with a 2xx status right now."""
    request = urllib.request.Request(base_url.rstrip("/") + "/models", headers={"Accept": "application/json"})
    try:
        with http_client.urlopen(request, timeout=PROBE_SECONDS) as reply:
            return 200 <= reply.status < 300
    except (urllib.error.URLError, OSError, ValueError):
        return False
