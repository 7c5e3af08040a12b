"""The background agent: installed or not, running or stopped, and its log.

The stand-in keeps the agent's state in SQLite and writes what happens to
~/.kavo/logs/background.log, which the app's log window reads.
"""

import os
import threading
import time

from ..server import HttpError

# The log window's note says "Showing last ~100 KB of log".
LOG_TAIL_BYTES = 100 * 1024


def register(app):
    app.migrate("background_agent", [
        "CREATE TABLE IF NOT EXISTS background_agent ("
        " singleton INTEGER PRIMARY KEY CHECK (singleton = 1),"
        " installed INTEGER NOT NULL, running INTEGER NOT NULL, started_ts REAL)",
        "INSERT OR IGNORE INTO background_agent (singleton, installed, running, started_ts)"
        " VALUES (1, 0, 0, NULL)",
    ])

    log_dir = app.config.kavo_dir / "logs"
    log_path = log_dir / "background.log"
    log_lock = threading.Lock()

    def write_log(line):
        with log_lock:
            log_dir.mkdir(mode=0o700, parents=True, exist_ok=True)
            fd = os.open(str(log_path), os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o600)
            with os.fdopen(fd, "a", encoding="utf-8") as fh:
                fh.write("%s %s\n" % (time.strftime("%Y-%m-%dT%H:%M:%S"), line))

    def current():
        row = app.db.query_one("SELECT installed, running, started_ts FROM background_agent WHERE singleton = 1")
        return bool(row["installed"]), bool(row["running"]), row["started_ts"]

    def set_state(installed, running):
        started = time.time() if running else None
        app.db.execute("UPDATE background_agent SET installed = ?, running = ?, started_ts = ? WHERE singleton = 1",
                       (int(installed), int(running), started))

    def status_body():
        installed, running, started = current()
        body = {"running": running, "installed": installed, "log_path": "~/.kavo/logs/background.log"}
        if running and started is not None:
            body["uptime_seconds"] = max(0, int(time.time() - started))
        return body

    @app.get("background-agent/status")
    def status(req):
        return 200, status_body()

    @app.post("background-agent/<action>")
    def action(req):
        word = req.params["action"]
        with app.db.transaction():
            installed, running, _ = current()
            if word == "install":
                if not installed:
                    set_state(True, False)
                    write_log("installed")
            elif word == "uninstall":
                if installed:
                    set_state(False, False)
                    write_log("uninstalled")
            elif word in ("start", "restart"):
                if not installed:
                    return 409, {"ok": False, "error": "Background agent is not installed"}
                set_state(True, True)
                write_log("restarted" if word == "restart" and running else "started")
            elif word == "stop":
                if running:
                    set_state(installed, False)
                    write_log("stopped")
            else:
                raise HttpError(404, "unknown action")
        body = status_body()
        body["ok"] = True
        return 200, body

    @app.get("background-agent/log")
    def read_log(req):
        try:
            size = log_path.stat().st_size
        except FileNotFoundError:
            return 200, {"content": "", "truncated": False}
        with log_lock, open(log_path, "rb") as fh:
            truncated = size > LOG_TAIL_BYTES
            if truncated:
                fh.seek(size - LOG_TAIL_BYTES)
            data = fh.read()
        text = data.decode("utf-8", "replace")
        if truncated and "\n" in text:
            text = text.split("\n", 1)[1]
        return 200, {"content": text, "truncated": truncated}
