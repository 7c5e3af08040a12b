"""The X account sign-in, simulated (the stand-in never talks to X) and marked so ("simulated").

The client id and secret come from the "x_api" plug-in's settings (`app.state["plugin_settings_for"]`,
a function of a slug, when the plug-ins module provides it; test hosts can also set them with
POST test/x_oauth/client). GET x/oauth/start answers an "authorize_url" on a small loopback
listener of our own, whose callback ("required_callback_uri") accepts only the pending "state";
its authorization page stands in for X's and redirects straight to the callback. GET x/oauth/poll
follows one sign-in, GET x/oauth/status reports the account, POST x/oauth/disconnect forgets it.
The log tail ("oauth_log_tail") never holds codes, states or secrets.
"""

from __future__ import annotations

import threading
import time
import urllib.parse
from datetime import datetime, timedelta, timezone

from ..server import HttpError
from ..lazy_module import secrets

TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Dict, Optional

PENDING_SECONDS = 600
SIMULATED_USER = "kavo_simulated"


def register(app):
    app.migrate("x_oauth", [
        "CREATE TABLE IF NOT EXISTS x_oauth_account (one INTEGER PRIMARY KEY CHECK (one = 1),"
        " username TEXT NOT NULL, expires_at TEXT NOT NULL)",
        "CREATE TABLE IF NOT EXISTS x_oauth_test_client (one INTEGER PRIMARY KEY CHECK (one = 1),"
        " client_id TEXT NOT NULL, client_secret TEXT NOT NULL)",
    ])
    lock = threading.Lock()
    pending: Dict[str, dict] = {}
    log_lines = []
    listener: Dict[str, object] = {}

    def log(line: str) -> None:
        with lock:
            log_lines.append("%s %s" % (time.strftime("%H:%M:%S"), line))
            del log_lines[:-40]

    def client() -> Dict[str, str]:
        lookup = app.state.get("plugin_settings_for")
        values = lookup("x_api") if callable(lookup) else None
        if isinstance(values, dict) and any(isinstance(values.get(k), str) and values[k] for k in ("client_id", "client_secret")):
            return {k: values.get(k) if isinstance(values.get(k), str) else "" for k in ("client_id", "client_secret")}
        row = app.db.query_one("SELECT client_id, client_secret FROM x_oauth_test_client")
        return {"client_id": row["client_id"], "client_secret": row["client_secret"]} if row else \
            {"client_id": "", "client_secret": ""}

    def complete(state: str) -> bool:
        with lock:
            sign_in = pending.get(state)
            if sign_in is None or sign_in["status"] != "pending" or sign_in["deadline"] < time.monotonic():
                return False
            sign_in["status"] = "connected"
            sign_in["username"] = SIMULATED_USER
        expires = (datetime.now(timezone.utc) + timedelta(hours=2)).strftime("%Y-%m-%dT%H:%M:%SZ")
        with app.db.transaction() as db:
            db.execute("INSERT INTO x_oauth_account (one, username, expires_at) VALUES (1, ?, ?) "
                       "ON CONFLICT(one) DO UPDATE SET username = excluded.username, expires_at = excluded.expires_at",
                       (SIMULATED_USER, expires))
        log("callback accepted; simulated token stored")
        return True

    def listen():
        # http.server only once a sign-in starts: it is no part of a start.
        from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

        class Listener(ThreadingHTTPServer):
            daemon_threads = True

        class Handler(BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def answer(self, status: int, text: str, location: Optional[str] = None) -> None:
                body = ("<!doctype html><title>Kavo X sign-in (simulated)</title><p>%s</p>" % text).encode("utf-8")
                self.send_response(status)
                if location:
                    self.send_header("Location", location)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def do_GET(self):
                parsed = urllib.parse.urlsplit(self.path)
                query = dict(urllib.parse.parse_qsl(parsed.query))
                state = query.get("state", "")
                if parsed.path == "/authorize":
                    with lock:
                        known = state in pending and pending[state]["status"] == "pending"
                    if not known:
                        log("authorization page asked for an unknown sign-in")
                        return self.answer(400, "This sign-in link is not valid any more.")
                    log("simulated approval; redirecting to the callback")
                    code = secrets.token_urlsafe(16)
                    target = "/callback?" + urllib.parse.urlencode({"code": code, "state": state})
                    return self.answer(302, "Redirecting…", target)
                if parsed.path == "/callback":
                    if complete(state):
                        return self.answer(200, "Signed in (simulated). You can close this tab and return to Kavo.")
                    log("callback refused: no pending sign-in for its state")
                    return self.answer(400, "No sign-in is waiting for this callback.")
                return self.answer(404, "Not found.")

        return Listener(("127.0.0.1", 0), Handler)

    def callback_uri() -> str:
        with lock:
            server = listener.get("server")
            if server is None:
                server = listen()
                threading.Thread(target=server.serve_forever, daemon=True, name="x-oauth-listener").start()
                listener["server"] = server
            port = server.server_address[1]
        return "http://127.0.0.1:%d/callback" % port

    def stop_listener():
        server = listener.pop("server", None)
        if server is not None:
            server.shutdown()
            server.server_close()

    app.on_shutdown(stop_listener)

    @app.get("x/oauth/status")
    def status(req):
        values = client()
        row = app.db.query_one("SELECT username, expires_at FROM x_oauth_account")
        with lock:
            tail = list(log_lines[-12:])
        reply = {
            "connected": row is not None,
            "client_id_configured": bool(values["client_id"].strip()),
            "client_secret_configured": bool(values["client_secret"].strip()),
            "required_callback_uri": callback_uri(),
            "oauth_log_tail": tail,
            "simulated": True,
        }
        if row is not None:
            reply["username"] = row["username"]
            reply["token_expires_at"] = row["expires_at"]
        return reply

    @app.get("x/oauth/start")
    def start(req):
        values = client()
        if not values["client_id"].strip() or not values["client_secret"].strip():
            return 400, {"ok": False, "message": "Enter the OAuth 2.0 Client ID and Client Secret in the x_api "
                                                 "plug-in settings, then Save Settings."}
        redirect = callback_uri()
        state = secrets.token_urlsafe(24)
        with lock:
            for old in [s for s, v in pending.items() if v["deadline"] < time.monotonic()]:
                pending.pop(old)
            pending[state] = {"status": "pending", "deadline": time.monotonic() + PENDING_SECONDS}
        authorize = redirect.rsplit("/", 1)[0] + "/authorize?" + urllib.parse.urlencode(
            {"response_type": "code", "client_id": values["client_id"].strip(), "redirect_uri": redirect,
             "state": state, "scope": "tweet.read users.read offline.access"})
        log("sign-in started (simulated)")
        return {"ok": True, "authorize_url": authorize, "state": state, "redirect_uri": redirect, "simulated": True}

    @app.get("x/oauth/poll")
    def poll(req):
        state = req.query.get("state", "")
        with lock:
            sign_in = pending.get(state)
            if sign_in is None:
                return {"ok": False, "status": "error", "message": "Unknown sign-in."}
            if sign_in["status"] == "pending" and sign_in["deadline"] < time.monotonic():
                sign_in["status"] = "error"
                sign_in["message"] = "The sign-in expired."
            reply = {"ok": True, "status": sign_in["status"]}
            if sign_in["status"] == "connected":
                reply["username"] = sign_in["username"]
            if sign_in.get("message"):
                reply["message"] = sign_in["message"]
        return reply

    @app.post("x/oauth/disconnect")
    def disconnect(req):
        with app.db.transaction() as db:
            db.execute("DELETE FROM x_oauth_account")
        log("account disconnected")
        return {"ok": True}

    if not app.config.test_host:
        return

    @app.post("test/x_oauth/client")
    def set_client(req):
        body = req.json_object()
        client_id, client_secret = body.get("client_id", ""), body.get("client_secret", "")
        if not isinstance(client_id, str) or not isinstance(client_secret, str):
            raise HttpError(400, "Texts expected.")
        with app.db.transaction() as db:
            db.execute("INSERT INTO x_oauth_test_client (one, client_id, client_secret) VALUES (1, ?, ?) "
                       "ON CONFLICT(one) DO UPDATE SET client_id = excluded.client_id, "
                       "client_secret = excluded.client_secret", (client_id, client_secret))
        return {"ok": True}

    @app.post("test/x_oauth/fail")
    def fail(req):
        state = req.json_object().get("state", "")
        with lock:
            sign_in = pending.get(state)
            if sign_in is None:
                raise HttpError(404, "Unknown sign-in.")
            sign_in["status"] = "error"
            sign_in["message"] = "The user denied access."
        log("sign-in denied (simulated)")
        return {"ok": True}
