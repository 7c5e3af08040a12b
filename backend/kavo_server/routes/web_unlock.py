"""Handing a site's human check to the user.

When the agent's web reader meets a check it cannot pass, it records a challenge for the
conversation and site (`raise_challenge`) and reports it as a "web_unlock_status" event on the
conversation's chat stream. The app then asks to start the unlock in a real browser
(POST "web_unlock/start") or to continue without the site (POST "web_unlock/skip"). Progress
goes out as further "web_unlock_status" events: "challenge", "waiting", "unlocked", "failed",
"timeout".
"""

from __future__ import annotations

import ipaddress
import threading
import time
from collections import deque
from urllib.parse import urlsplit

from ..server import HttpError
from .chat import channel, valid_thread_id
from .playwright_status import playwright_state

TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Deque, Dict, Optional

CHALLENGE_LIFETIME_SECONDS = 20 * 60
START_LIMIT = 10  # starts per conversation
START_WINDOW_SECONDS = 60
EXHAUSTED_AFTER = 2
# Sign-in and payment pages are never driven by automation on the user's behalf.
SENSITIVE_HOSTS = ("accounts.google.com", "login.microsoftonline.com", "login.live.com", "appleid.apple.com",
                   "paypal.com", "stripe.com")
BLOCKED_SUFFIXES = (".local", ".localhost", ".internal", ".lan", ".home.arpa")


def normalized_host(host: str) -> str:
    host = (host or "").strip().lower()
    return host[4:] if host.startswith("www.") else host


def is_sensitive(host: str) -> bool:
    return any(host == h or host.endswith("." + h) for h in SENSITIVE_HOSTS)


def is_blocked_address(host: str) -> bool:
    bare = host.strip("[]")
    if bare == "localhost" or bare.endswith(BLOCKED_SUFFIXES) or "." not in bare and ":" not in bare:
        return True
    try:
        address = ipaddress.ip_address(bare)
    except ValueError:
        return False
    return not address.is_global


def register(app):
    app.migrate("web_unlock", [
        "CREATE TABLE IF NOT EXISTS web_unlock_challenges ("
        " thread_id TEXT NOT NULL, host TEXT NOT NULL, url TEXT NOT NULL, kind TEXT NOT NULL,"
        " state TEXT NOT NULL, failure_count INTEGER NOT NULL DEFAULT 0,"
        " created_at REAL NOT NULL, updated_at REAL NOT NULL, PRIMARY KEY (thread_id, host))",
    ])
    lock = threading.Lock()
    starts: Dict[str, Deque[float]] = {}

    def publish(thread_id: str, host: str, state: str, row: Optional[dict] = None) -> None:
        event = {"type": "web_unlock_status", "thread_id": thread_id, "host": host, "state": state}
        if row is not None:
            event.update({"url": row["url"], "kind": row["kind"], "failure_count": row["failure_count"]})
        app.bus.publish(channel(thread_id), event)

    def load(thread_id: str, host: str) -> Optional[dict]:
        row = app.db.query_one("SELECT * FROM web_unlock_challenges WHERE thread_id = ? AND host = ?",
                               (thread_id, host))
        return dict(row) if row is not None else None

    def set_state(thread_id: str, host: str, state: str, failure_count: Optional[int] = None) -> dict:
        if failure_count is None:
            app.db.execute("UPDATE web_unlock_challenges SET state = ?, updated_at = ? WHERE thread_id = ? AND host = ?",
                           (state, time.time(), thread_id, host))
        else:
            app.db.execute("UPDATE web_unlock_challenges SET state = ?, failure_count = ?, updated_at = ?"
                           " WHERE thread_id = ? AND host = ?", (state, failure_count, time.time(), thread_id, host))
        return load(thread_id, host)

    def raise_challenge(thread_id: str, host: str, url: str, kind: str = "generic") -> None:
        host = normalized_host(host)
        now = time.time()
        with app.db.transaction() as conn:
            conn.execute(
                "INSERT INTO web_unlock_challenges (thread_id, host, url, kind, state, failure_count, created_at,"
                " updated_at) VALUES (?, ?, ?, ?, 'challenge', 0, ?, ?)"
                " ON CONFLICT (thread_id, host) DO UPDATE SET url = excluded.url, kind = excluded.kind,"
                " state = CASE WHEN state IN ('waiting', 'queued') THEN state ELSE 'challenge' END,"
                " created_at = excluded.created_at, updated_at = excluded.updated_at",
                (thread_id, host, url, kind or "generic", now, now))
        publish(thread_id, host, "challenge", load(thread_id, host))

    def promote_queued(thread_id: str) -> None:
        row = app.db.query_one("SELECT host FROM web_unlock_challenges WHERE thread_id = ? AND state = 'queued'"
                               " ORDER BY updated_at LIMIT 1", (thread_id,))
        if row is not None:
            publish(thread_id, row["host"], "waiting", set_state(thread_id, row["host"], "waiting"))

    def report(thread_id: str, host: str, outcome: str) -> None:
        """The browser side ends a wait: "unlocked", "failed" or "timeout"."""
        host = normalized_host(host)
        row = load(thread_id, host)
        if row is None:
            return
        if outcome == "unlocked":
            row = set_state(thread_id, host, "unlocked")
        else:
            row = set_state(thread_id, host, outcome, row["failure_count"] + 1)
        publish(thread_id, host, outcome, row)
        promote_queued(thread_id)

    app.state["web_unlock.raise_challenge"] = raise_challenge
    app.state["web_unlock.report"] = report

    def thread_of(body: dict) -> str:
        tid = body.get("thread_id")
        if tid is None or tid == "":
            raise HttpError(400, "thread_required")
        if not valid_thread_id(tid):
            raise HttpError(400, "invalid_thread_id")
        return tid

    def live_challenge(tid: str, host: str) -> dict:
        row = load(tid, host) if host else None
        if row is None or row["state"] == "expired":
            raise HttpError(410, "expired")
        if time.time() - row["created_at"] > CHALLENGE_LIFETIME_SECONDS and row["state"] not in ("waiting", "queued"):
            set_state(tid, host, "expired")
            raise HttpError(410, "expired")
        return row

    @app.post("web_unlock/start")
    def start(req):
        body = req.json_object()
        tid = thread_of(body)
        host = normalized_host(body.get("host") if isinstance(body.get("host"), str) else "")
        url = body.get("url") if isinstance(body.get("url"), str) else ""
        parts = urlsplit(url.strip())
        if parts.scheme.lower() not in ("http", "https") or normalized_host(parts.hostname or "") != host or not host:
            raise HttpError(400, "invalid_url")
        if app.prefs.section("web_unlock").get("enabled", True) is False:
            raise HttpError(403, "web_unlock_disabled")
        if is_blocked_address(host):
            raise HttpError(403, "ssrf_blocked")
        if is_sensitive(host):
            raise HttpError(403, "sensitive_host")
        with lock:
            now = time.monotonic()
            recent = starts.setdefault(tid, deque())
            while recent and now - recent[0] > START_WINDOW_SECONDS:
                recent.popleft()
            if len(recent) >= START_LIMIT:
                retry = int(START_WINDOW_SECONDS - (now - recent[0])) + 1
                raise HttpError(429, "rate_limited", headers={"Retry-After": str(retry)},
                                payload={"error": "rate_limited", "retry_after": retry})
            recent.append(now)
        row = live_challenge(tid, host)
        if row["failure_count"] >= EXHAUSTED_AFTER or row["state"] == "skipped":
            raise HttpError(409, "unlock_exhausted")
        if row["state"] in ("waiting", "queued"):
            return 200, {"ok": True, "queued": row["state"] == "queued"}
        status = playwright_state(app)
        if not (status["available"] and status["browsers_ready"]):
            raise HttpError(412, "playwright_missing", payload={
                "error": "playwright_missing",
                "detail": "Playwright and its browsers are needed to reuse the unlock."})
        busy = app.db.query_one("SELECT host FROM web_unlock_challenges WHERE thread_id = ? AND host != ?"
                                " AND state = 'waiting'", (tid, host))
        if busy is not None:
            set_state(tid, host, "queued")
            return 202, {"ok": True, "queued": True}
        publish(tid, host, "waiting", set_state(tid, host, "waiting"))
        return 200, {"ok": True, "queued": False}

    @app.post("web_unlock/skip")
    def skip(req):
        body = req.json_object()
        tid = thread_of(body)
        host = normalized_host(body.get("host") if isinstance(body.get("host"), str) else "")
        row = live_challenge(tid, host)
        if row["state"] == "skipped" or row["failure_count"] >= EXHAUSTED_AFTER:
            raise HttpError(409, "unlock_exhausted")
        was_waiting = row["state"] == "waiting"
        row = set_state(tid, host, "skipped", EXHAUSTED_AFTER)
        publish(tid, host, "failed", row)
        if was_waiting:
            promote_queued(tid)
        return 200, {"ok": True}

    if app.config.test_host:
        @app.post("test/web_unlock/challenge")
        def test_challenge(req):
            body = req.json_object()
            tid = thread_of(body)
            raise_challenge(tid, str(body.get("host", "")), str(body.get("url", "")), str(body.get("kind", "generic")))
            return 200, {"ok": True}

        @app.post("test/web_unlock/report")
        def test_report(req):
            body = req.json_object()
            tid = thread_of(body)
            outcome = body.get("state")
            if outcome not in ("unlocked", "failed", "timeout"):
                raise HttpError(400, "invalid_state")
            report(tid, str(body.get("host", "")), outcome)
            return 200, {"ok": True}
