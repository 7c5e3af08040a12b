"""Misbehaviour on request, for the app's supervisor tests (test hosts only).

KAVO_TEST_EXIT_AFTER_SECONDS=<s>  exit with status 1 that long after start (past the ready line)
KAVO_TEST_IGNORE_SIGTERM=1        ignore SIGTERM, so only SIGKILL ends the process
KAVO_TEST_CHILD=plain|stubborn    start a child that sleeps (stubborn: and ignores SIGTERM), as a
                                  command the agent runs would, so its end can be checked

POST "test/refuse" {"method", "path", "status", "error", "times"} refuses the requests whose
method (or "*") and path (a glob over the path without its leading "/", "*" within one
segment) match, with that status (500) and {"error": error}; "times" limits how many are
refused (all without it). DELETE "test/refuse" lifts every refusal; GET lists them.

POST "test/slow" {"method", "path", "seconds", "times"} holds matching requests that many seconds
(at most 10) before they are served, so a client's ordering can be tested; DELETE lifts them.
"""

import re

import os
import signal
import subprocess
import sys
import threading
import time

from .. import logs
from ..server import HttpError, Response

log = logs.get("kavo.testhost_faults")


def _segment_glob(pattern: str):
    # "*" and "?" stay inside one path segment, so "conversations/*/trash" never matches deeper.
    out = []
    for ch in pattern.strip("/"):
        out.append("[^/]*" if ch == "*" else "[^/]" if ch == "?" else re.escape(ch))
    return re.compile("^" + "".join(out) + "$")



def _check_times(times):
    """How many requests a rule applies to: absent (all of them) or a whole number from 0."""
    if times is not None and (not isinstance(times, int) or isinstance(times, bool) or times < 0):
        raise HttpError(400, "times must be a whole number")

def register(app):
    refusals = []
    refusals_lock = threading.Lock()

    def check(req):
        path = req.path.split("?", 1)[0].strip("/")
        if path.startswith("test/"):
            return None
        with refusals_lock:
            for rule in refusals:
                if rule["method"] not in ("*", req.method) or not rule["pattern"].match(path):
                    continue
                if rule["times"] is not None:
                    if rule["times"] <= 0:
                        continue
                    rule["times"] -= 1
                rule["refused"] += 1
                return Response.json({"error": rule["error"]}, status=rule["status"])
        return None

    app.request_checks.append(check)

    slowdowns = []

    def hold(req):
        path = req.path.split("?", 1)[0].strip("/")
        if path.startswith("test/"):
            return None
        seconds = 0.0
        with refusals_lock:
            for rule in slowdowns:
                if rule["method"] not in ("*", req.method) or not rule["pattern"].match(path):
                    continue
                if rule["times"] is not None:
                    if rule["times"] <= 0:
                        continue
                    rule["times"] -= 1
                seconds = rule["seconds"]
                break
        if seconds > 0:
            time.sleep(seconds)
        return None

    app.request_checks.append(hold)

    @app.post("test/slow")
    def slow_down(req):
        body = req.json_object()
        path = body.get("path")
        method = body.get("method", "*")
        seconds = body.get("seconds")
        times = body.get("times")
        if not isinstance(path, str) or not path.strip("/") or not isinstance(method, str):
            raise HttpError(400, "path and method are required")
        if isinstance(seconds, bool) or not isinstance(seconds, (int, float)) or not 0 < seconds <= 10:
            raise HttpError(400, "seconds must be above 0 and at most 10")
        _check_times(times)
        with refusals_lock:
            slowdowns.append({"method": method.upper(), "pattern": _segment_glob(path), "seconds": float(seconds),
                              "times": times})
        return {"ok": True}

    @app.delete("test/slow")
    def lift_slowdowns(req):
        with refusals_lock:
            slowdowns.clear()
        return {"ok": True}

    @app.post("test/refuse")
    def refuse(req):
        body = req.json_object()
        path = body.get("path")
        method = body.get("method", "*")
        status = body.get("status", 500)
        times = body.get("times")
        if not isinstance(path, str) or not path.strip("/"):
            raise HttpError(400, "path is required")
        if not isinstance(method, str) or not isinstance(status, int) or not 400 <= status <= 599:
            raise HttpError(400, "method must be text and status an error status")
        _check_times(times)
        rule = {"method": method.upper(), "path": path.strip("/"), "pattern": _segment_glob(path),
                "status": status, "error": str(body.get("error", "refused by the test host")),
                "times": times, "refused": 0}
        with refusals_lock:
            refusals.append(rule)
        return {"ok": True}

    @app.delete("test/refuse")
    def lift_refusals(req):
        with refusals_lock:
            refusals.clear()
        return {"ok": True}

    @app.get("test/refuse")
    def list_refusals(req):
        with refusals_lock:
            return [{"method": r["method"], "path": r["path"], "status": r["status"], "refused": r["refused"],
                     "times": r["times"]} for r in refusals]

    child = os.environ.get("KAVO_TEST_CHILD", "")
    if child in ("plain", "stubborn"):
        ignore = "signal.signal(signal.SIGTERM, signal.SIG_IGN); " if child == "stubborn" else ""
        code = "import signal, time; " + ignore + "print('child up', flush=True); time.sleep(600)"
        proc = subprocess.Popen([sys.executable, "-c", code], stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        # Up before the ready line, so it has its signal disposition when anyone looks.
        proc.stdout.readline()
        app.state["test_child"] = proc
        log.warning("started a %s child (pid %d) on request", child, proc.pid)

    if os.environ.get("KAVO_TEST_IGNORE_SIGTERM") == "1":
        # Registration runs on the main thread, after the regular handlers were installed.
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
        log.warning("ignoring SIGTERM on request")

    raw = os.environ.get("KAVO_TEST_EXIT_AFTER_SECONDS", "")
    try:
        delay = float(raw) if raw else None
    except ValueError:
        delay = None
    if delay is not None and delay >= 0:
        def crash():
            time.sleep(delay)
            log.warning("exiting on request")
            os._exit(1)

        # Counted from the ready line, so a slow start never exits before it.
        app.on_ready(lambda: threading.Thread(target=crash, name="test-crash", daemon=True).start())
