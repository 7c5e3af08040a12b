"""Inbound webhook sources and outbound webhook targets of the Advanced settings.

Secrets (the primary token, each source's and each target's HMAC secret) are made here, handed
out once in the reply that creates or rotates them, and kept in ~/.kavo/webhook_secrets.json
(0600 from its first byte); no reply lists them and no log line carries them. Every source has an
explicit capability ("notify_only" for new ones). Names and slugs must pass the path-id grammar;
outbound URLs must be https, or http on a loopback host.
"""

from __future__ import annotations

import json
import re
import threading
import time
from urllib.parse import urlsplit

from .. import known_secrets
from ..private_files import holds_json_object, keep_unreadable_aside, write_private_atomic
from ..lazy_pattern import LazyPattern
from ..lazy_module import secrets

NAME_RE = LazyPattern(r"^[A-Za-z0-9._-]{1,64}$")
SLUG_RE = LazyPattern(r"^[a-z0-9][a-z0-9_-]{0,63}$")
CAPABILITIES = ("notify_only", "full_turn")
LOOPBACK_HOSTS = ("127.0.0.1", "::1", "localhost")
MAX_URL_LENGTH = 2048
MAX_LABEL_LENGTH = 200


def _valid_name(name) -> bool:
    return isinstance(name, str) and bool(NAME_RE.match(name)) and name.strip(".") != ""


def outbound_url_problem(url) -> str:
    """Why an outbound URL is refused; empty when it is acceptable."""
    if not isinstance(url, str) or not url or len(url) > MAX_URL_LENGTH:
        return "A target URL is required."
    try:
        parts = urlsplit(url)
        host = (parts.hostname or "").lower()
        parts.port  # raises on a malformed port
    except ValueError:
        return "Not a valid URL."
    if not host or parts.username or parts.password:
        return "Not a valid URL."
    if parts.scheme == "https":
        return ""
    if parts.scheme == "http" and host in LOOPBACK_HOSTS:
        return ""
    return "Outbound URLs must use https (http only on loopback)."


def register(app):
    app.migrate("webhooks", [
        "CREATE TABLE IF NOT EXISTS webhook_sources (source TEXT PRIMARY KEY, created_at TEXT NOT NULL,"
        " capability TEXT NOT NULL)",
        "CREATE TABLE IF NOT EXISTS outbound_webhooks (slug TEXT PRIMARY KEY, url TEXT NOT NULL, label TEXT NOT NULL,"
        " created_at TEXT NOT NULL)",
    ])
    secrets_path = app.config.kavo_dir / "webhook_secrets.json"
    lock = threading.Lock()

    def read_secrets() -> dict:
        try:
            data = json.loads(secrets_path.read_text("utf-8"))
        except (OSError, ValueError):
            data = {}
        if not isinstance(data, dict):
            data = {}
        for key in ("sources", "outbound"):
            if not isinstance(data.get(key), dict):
                data[key] = {}
        return data

    def named_secrets():
        with lock:
            data = read_secrets()
        values = [data.get("primary")] + list(data["sources"].values()) + list(data["outbound"].values())
        return [("a webhook secret", value) for value in values if isinstance(value, str)]

    known_secrets.add_source(app, named_secrets)

    def write_secrets(data: dict) -> None:
        keep_unreadable_aside(secrets_path, holds_json_object)
        write_private_atomic(secrets_path, json.dumps(data).encode("utf-8"))

    def new_secret() -> str:
        return secrets.token_urlsafe(32)

    def now_text() -> str:
        return time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime())

    def source_rows():
        return [{"source": row["source"], "created_at": row["created_at"], "capability": row["capability"]}
                for row in app.db.query("SELECT source, created_at, capability FROM webhook_sources ORDER BY created_at, source")]

    # -- Inbound --------------------------------------------------------------------------

    @app.get("preferences/webhooks/status")
    def status(req):
        with lock:
            has_primary = bool(read_secrets().get("primary"))
        return {"enabled": app.prefs.value("webhooks_enabled") is True, "has_primary_token": has_primary,
                "sources": source_rows()}

    @app.post("preferences/webhooks/rotate_primary")
    def rotate_primary(req):
        token = new_secret()
        with lock:
            data = read_secrets()
            data["primary"] = token
            write_secrets(data)
        return {"primary_token": token}

    @app.post("preferences/webhooks/sources")
    def add_source(req):
        name = req.json_object().get("source")
        if not _valid_name(name):
            return 400, {"error": "Source names use letters, digits, \".\", \"-\" and \"_\" (at most 64)."}
        secret = new_secret()
        with lock:
            if app.db.query_one("SELECT 1 FROM webhook_sources WHERE source = ?", (name,)) is not None:
                return 409, {"error": "A source with this name exists."}
            data = read_secrets()
            data["sources"][name] = secret
            write_secrets(data)
            app.db.execute("INSERT INTO webhook_sources (source, created_at, capability) VALUES (?, ?, ?)",
                           (name, now_text(), "notify_only"))
        return 201, {"source": name, "capability": "notify_only", "hmac_secret": secret}

    def known_source(name):
        return app.db.query_one("SELECT 1 FROM webhook_sources WHERE source = ?", (name,)) is not None

    @app.post("preferences/webhooks/sources/<name>/rotate")
    def rotate_source(req):
        name = req.params["name"]
        secret = new_secret()
        with lock:
            if not known_source(name):
                return 404, {"error": "Unknown source."}
            data = read_secrets()
            data["sources"][name] = secret
            write_secrets(data)
        return {"source": name, "hmac_secret": secret}

    @app.delete("preferences/webhooks/sources/<name>")
    def remove_source(req):
        name = req.params["name"]
        with lock:
            if not known_source(name):
                return 404, {"error": "Unknown source."}
            app.db.execute("DELETE FROM webhook_sources WHERE source = ?", (name,))
            data = read_secrets()
            data["sources"].pop(name, None)
            write_secrets(data)

    @app.post("preferences/webhooks/sources/<name>/capability")
    def set_capability(req):
        name = req.params["name"]
        capability = req.json_object().get("capability")
        if capability not in CAPABILITIES:
            return 400, {"error": "The capability is \"notify_only\" or \"full_turn\"."}
        with lock:
            if not known_source(name):
                return 404, {"error": "Unknown source."}
            app.db.execute("UPDATE webhook_sources SET capability = ? WHERE source = ?", (capability, name))
        return {"source": name, "capability": capability}

    # -- Outbound -------------------------------------------------------------------------

    @app.get("preferences/outbound_webhooks")
    def list_targets(req):
        with lock:
            stored = read_secrets()["outbound"]
        targets = [{"slug": row["slug"], "url": row["url"], "label": row["label"], "created_at": row["created_at"],
                    "has_secret": bool(stored.get(row["slug"]))}
                   for row in app.db.query("SELECT slug, url, label, created_at FROM outbound_webhooks ORDER BY slug")]
        return {"outbound_webhooks": targets}

    @app.post("preferences/outbound_webhooks")
    def add_target(req):
        body = req.json_object()
        slug, url, label = body.get("slug"), body.get("url"), body.get("label", "")
        if not isinstance(slug, str) or not SLUG_RE.match(slug):
            return 400, {"error": "Slugs use lower-case letters, digits, \"-\" and \"_\" (at most 64)."}
        problem = outbound_url_problem(url)
        if problem:
            return 400, {"error": problem}
        if not isinstance(label, str) or len(label) > MAX_LABEL_LENGTH:
            return 400, {"error": "The label is text of at most 200 characters."}
        secret = new_secret()
        with lock:
            if app.db.query_one("SELECT 1 FROM outbound_webhooks WHERE slug = ?", (slug,)) is not None:
                return 409, {"error": "A target with this slug exists."}
            data = read_secrets()
            data["outbound"][slug] = secret
            write_secrets(data)
            app.db.execute("INSERT INTO outbound_webhooks (slug, url, label, created_at) VALUES (?, ?, ?, ?)",
                           (slug, url, label, now_text()))
        return 201, {"slug": slug, "hmac_secret": secret}

    def known_target(slug):
        return app.db.query_one("SELECT 1 FROM outbound_webhooks WHERE slug = ?", (slug,)) is not None

    @app.post("preferences/outbound_webhooks/<slug>/rotate")
    def rotate_target(req):
        slug = req.params["slug"]
        secret = new_secret()
        with lock:
            if not known_target(slug):
                return 404, {"error": "Unknown target."}
            data = read_secrets()
            data["outbound"][slug] = secret
            write_secrets(data)
        return {"slug": slug, "hmac_secret": secret}

    @app.delete("preferences/outbound_webhooks/<slug>")
    def remove_target(req):
        slug = req.params["slug"]
        with lock:
            if not known_target(slug):
                return 404, {"error": "Unknown target."}
            app.db.execute("DELETE FROM outbound_webhooks WHERE slug = ?", (slug,))
            data = read_secrets()
            data["outbound"].pop(slug, None)
            write_secrets(data)

    if app.config.test_host:
        @app.post("test/webhooks/outbound_without_secret")
        def target_without_secret(req):
            """A target listed without a secret, as one made before secrets existed."""
            body = req.json_object()
            slug = body.get("slug")
            if not isinstance(slug, str) or not SLUG_RE.match(slug):
                return 400, {"error": "bad slug"}
            app.db.execute("INSERT OR REPLACE INTO outbound_webhooks (slug, url, label, created_at) VALUES (?, ?, ?, ?)",
                           (slug, str(body.get("url", "https://example.com/hook")), "", now_text()))
