"""The simulated local engine's HTTP side: GET /v1/models and POST /v1/chat/completions.

Imported when the engine first listens: `http.server` is no part of a start.
"""

from __future__ import annotations

import json
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from .local_engine_listener import BUILTIN_LOCAL_REPLY

TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Callable

MAX_REQUEST_BYTES = 8 * 1024 * 1024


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


class LocalEngineServer(ThreadingHTTPServer):
    daemon_threads = True
    block_on_close = False

    def __init__(self, address, model_name: Callable[[], str]):
        super().__init__(address, _Handler)
        self.model_name = model_name
