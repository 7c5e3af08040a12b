"""The simulated local engine's own OpenAI-compatible address.

No real model runs beside this backend. So that the local engine's address answers what it claims
to serve, the backend listens there itself while the simulated server is "running": GET /v1/models
lists the loaded model and POST /v1/chat/completions streams one built-in sentence that says no real
model runs here and where to connect one. Loopback only; nothing else is served.

The address is this user's from the backend's start: its port is held (bound, refusing connections)
while nothing is served, so that another user's engine on the same computer cannot take it, and it
is remembered in ~/.kavo/local_engine.json so that it stays the same across restarts while free.
The usual port comes next, then any free one.
"""

from __future__ import annotations

import json
import socket
import threading
from pathlib import Path

from . import http_client, logs
from .private_files import write_private_atomic

TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Callable, Optional
    from .local_engine_http import LocalEngineServer

log = logs.get("kavo.local_engine")

LOCAL_ENGINE_HOST = "127.0.0.1"
LOCAL_ENGINE_PORT = 8452
REMEMBERED_NAME = "local_engine.json"
PROBE_SECONDS = 2.0

BUILTIN_LOCAL_REPLY = (
    "No real model runs in Kavo's simulated local engine, so this is its built-in reply: to chat with a "
    "model, connect one in Settings \u2192 Models \u2192 External API.")


def base_url_of(port: int) -> str:
    return "http://%s:%d/v1" % (LOCAL_ENGINE_HOST, port)


def _hold(port: int) -> Optional[socket.socket]:
    """A socket bound to `port` that keeps other programs off it and refuses connections; None
    when the port is taken."""
    for reuse in (False, True):
        holder = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        if reuse:
            # What is left then is closed connections of an earlier listener (TIME_WAIT), or a
            # holder like this one that does not listen either.
            holder.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            holder.bind((LOCAL_ENGINE_HOST, port))
            return holder
        except OSError:
            holder.close()
    return None


class LocalEngineListener:
    """Holds the simulated engine's address from its creation and serves it while started: the
    remembered port when it is free, else `port` (0: none), else a free one. `moved` is told the
    old and the new base URL whenever the address changes, the change from the usual port included."""

    def __init__(self, port: int = LOCAL_ENGINE_PORT, remembered: Optional[Path] = None,
                 moved: Optional[Callable[[str, str], None]] = None):
        self._remembered = remembered
        self._moved = moved
        self._lock = threading.Lock()
        self._server: Optional[LocalEngineServer] = None
        self._model = ""
        kept = self._remembered_port()
        self._port = kept or LOCAL_ENGINE_PORT
        self._holder: Optional[socket.socket] = None
        self._hold_one_of(kept, port)
        self._settle(kept, kept or LOCAL_ENGINE_PORT)

    def _remembered_port(self) -> int:
        if self._remembered is None:
            return 0
        try:
            port = json.loads(self._remembered.read_text(encoding="utf-8")).get("port")
        except (OSError, ValueError, AttributeError):
            return 0
        return port if isinstance(port, int) and not isinstance(port, bool) and 0 < port < 65536 else 0

    def _hold_one_of(self, *ports: int) -> None:
        for port in dict.fromkeys([p for p in ports if p] + [0]):
            holder = _hold(port)
            if holder is not None:
                self._holder = holder
                self._port = holder.getsockname()[1]
                return
            log.warning("the local engine cannot have port %d", port)

    def _settle(self, kept: int, before: int) -> None:
        # Called outside the lock once the port is known: remember it, and say where it went.
        port = self._port
        if self._remembered is not None and port != kept:
            try:
                self._remembered.parent.mkdir(mode=0o700, parents=True, exist_ok=True)
                write_private_atomic(self._remembered, (json.dumps({"port": port}) + "\n").encode("utf-8"))
            except OSError as error:
                log.warning("cannot remember the local engine's port: %s", type(error).__name__)
        if port != before and self._moved is not None:
            self._moved(base_url_of(before), base_url_of(port))

    def _release(self) -> None:
        if self._holder is not None:
            self._holder.close()
            self._holder = None

    def _model_name(self) -> str:
        with self._lock:
            return self._model

    def start(self, model: str) -> bool:
        """Listens (when not yet) and serves `model`; False when no port could be had."""
        with self._lock:
            self._model = model
            if self._server is not None:
                return True
            before = self._port
            server = self._listen()
            if server is None:
                self._hold_one_of(before)
            else:
                self._server = server
        if server is not None:
            threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.2},
                             name="local-engine", daemon=True).start()
        self._settle(before, before)
        return server is not None

    def _listen(self) -> Optional[LocalEngineServer]:
        # The held port first; when another program took it meanwhile, a free one.
        from .local_engine_http import LocalEngineServer  # http.server only once something is served

        self._release()
        for port in dict.fromkeys((self._port, 0)):
            try:
                server = LocalEngineServer((LOCAL_ENGINE_HOST, port), self._model_name)
            except OSError as error:
                log.warning("the local engine cannot listen on port %d: %s", port, type(error).__name__)
                continue
            self._port = server.server_address[1]
            return server
        return None

    def stop(self) -> None:
        """Stops serving and holds the address again."""
        with self._lock:
            server, self._server = self._server, None
            before = self._port
        if server is not None:
            server.shutdown()
            server.server_close()
        with self._lock:
            if self._holder is None and self._server is None:
                self._hold_one_of(before)
        self._settle(before, before)

    def close(self) -> None:
        """Stops serving and lets the address go (the backend's end)."""
        with self._lock:
            server, self._server = self._server, None
            self._release()
        if server is not None:
            server.shutdown()
            server.server_close()

    def listening(self) -> bool:
        with self._lock:
            return self._server is not None

    def base_url(self) -> str:
        """The address of this user's simulated engine, served or held."""
        with self._lock:
            return base_url_of(self._port)


def answers(base_url: str) -> bool:
    """Whether something answers GET <base>/models with a 2xx status right now."""
    request = http_client.Request(base_url.rstrip("/") + "/models", headers={"Accept": "application/json"})
    try:
        with http_client.urlopen(request, timeout=PROBE_SECONDS) as reply:
            return 200 <= reply.status < 300
    except (http_client.URLError, OSError, ValueError):
        return False
