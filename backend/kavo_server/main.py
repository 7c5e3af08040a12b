"""Launch contract with the app.

Standard output carries exactly the lines the app parses, in this order:
"KAVO_BACKEND_INFO:" + JSON, then either "KAVO_INSTANCE_LOCKED:" + pid (and
exit) or "KAVO_READY:" + port. Everything else goes to standard error.
"""

from __future__ import annotations

import json
import os
import select
import signal
import sys
import threading

from . import logs
from .config import Config, ConfigError
from .process import InstanceLock, ParentWatch
from .server import App, make_server
from . import routes, start_collector

TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Mapping, Optional

log = logs.get("kavo.main")

EXIT_OK = 0
EXIT_ERROR = 1
EXIT_CONFIG = 2
EXIT_LOCKED = 3

PARENT_POLL_SECONDS = 1.0


class StopSignal:
    """A stop asked by a signal. The handler only writes a byte to a pipe: taking a lock there
    (threading.Event.set) can deadlock with the main thread holding that lock inside wait()."""

    def __init__(self):
        self._read, self._write = os.pipe()
        os.set_blocking(self._write, False)
        self._stopped = False

    def on_signal(self, signum, frame) -> None:
        try:
            os.write(self._write, b"x")
        except OSError:
            pass  # the pipe is full: a stop is already pending

    def wait(self, timeout: float) -> bool:
        """True once a signal came; otherwise after `timeout` seconds, False."""
        if not self._stopped:
            try:
                ready, _, _ = select.select([self._read], [], [], timeout)
            except InterruptedError:
                ready = []
            self._stopped = bool(ready)
        return self._stopped


def emit(line: str) -> None:
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def backend_info(config: Config) -> dict:
    script = config.backend_dir / "kavo_backend.py"
    try:
        mtime = str(os.stat(script).st_mtime)
    except OSError:
        mtime = ""
    # The app decodes every member as required, with exactly these types.
    return {
        "path": str(config.backend_dir),
        "bundled": False,
        "mtime": mtime,
        "git_sha": config.git_sha,
        "py_version": sys.version.split()[0],
        "py_executable": sys.executable or "",
    }


def _write_token_file(config: Config) -> str:
    path = config.token_file_path
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    try:
        os.fchmod(fd, 0o600)
        os.write(fd, config.token.encode("ascii") + b"\n")
    finally:
        os.close(fd)
    return str(path)


def shut_down(server, app: App, lock: InstanceLock) -> None:
    """The listening socket closes as soon as no more connections are taken: a client that
    connects while the shutdown hooks run is refused at once, not left unanswered in the backlog."""
    server.shutdown()
    server.server_close()
    app.close()
    lock.release()


def main(env: Optional[Mapping[str, str]] = None) -> int:
    env = os.environ if env is None else env
    try:
        config = Config.from_env(env)
    except ConfigError as exc:
        logs.set_level("INFO")
        log.error("%s", exc)
        return EXIT_CONFIG
    logs.set_level(config.log_level)

    emit("KAVO_BACKEND_INFO:" + json.dumps(backend_info(config), separators=(",", ":")))

    try:
        config.ensure_kavo_dir()
        lock = InstanceLock(config.lock_path)
        locked = lock.acquire()
    except OSError as exc:
        log.error("cannot take the instance lock: %s", exc)
        return EXIT_ERROR
    if not locked:
        holder = lock.holder_pid()
        if holder is None:
            log.error("another backend holds the instance lock; its pid is unknown")
        else:
            emit("KAVO_INSTANCE_LOCKED:%d" % holder)
        return EXIT_LOCKED

    stop = StopSignal()
    signal.signal(signal.SIGTERM, stop.on_signal)
    signal.signal(signal.SIGINT, stop.on_signal)

    app = App(config)
    try:
        # Before the routes migrate: a database that cannot be read is replaced first.
        app.db.open_checked()
    except Exception as exc:
        log.error("cannot open the database: %s", exc)
    failed = routes.register_all(app)
    start_collector.resume()
    app.state["failed_route_modules"] = failed
    if failed:
        log.error("route modules not loaded: %s", ", ".join(failed))
    try:
        server = make_server(app, config.port)
    except OSError as exc:
        log.error("cannot listen on 127.0.0.1:%d: %s", config.port, exc)
        app.close()
        lock.release()
        return EXIT_ERROR

    serve = threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.1},
                             name="http-accept", daemon=True)
    serve.start()

    if config.token_generated:
        # Nobody handed us a token: publish the one we made through a 0600
        # file the ready line names, so only this user can reach us.
        log.warning("KAVO_AUTH_TOKEN is not set; using a generated token")
        emit("KAVO_READY:%d:file:%s" % (server.port, _write_token_file(config)))
    else:
        emit("KAVO_READY:%d" % server.port)
    log.info("listening on 127.0.0.1:%d (pid %d)", server.port, os.getpid())
    app.run_ready()

    watch = ParentWatch(config.parent_pid)
    while not stop.wait(PARENT_POLL_SECONDS):
        if watch.parent_gone():
            log.info("parent process is gone; shutting down")
            break

    shut_down(server, app, lock)
    log.info("stopped")
    return EXIT_OK
