"""Dashboard plug-ins: folders under ~/.kavo/dashboard_plugins/dash_<slug>/ with a plugin.json.

GET preferences/dashboard-plugins lists them; POST .../reload rescans; GET .../<slug>/approval-detail
shows a plug-in's files for review; POST .../<slug>/toggle enables or disables one (a plug-in stays
"needs_review" until it is enabled, and enabling it needs the review of exactly its current files,
409 otherwise); POST .../<slug>/remove forgets its approval state (files stay on disk); PUT .../<slug>/settings stores
its settings in app_prefs.json under "dashboard_plugin_settings", and the values of its secret fields
in plugin_secrets.json (handed back only as "<key>_set"; a secrets file that could not be read is kept
aside and the reply's "warning" says where). No plug-in code is ever run:
the stand-in only reads the manifest file. Enabled plug-ins appear in the dashboard manifest.
"""

from __future__ import annotations

import json
import re
from pathlib import Path

from ..server import HttpError
from .plugins import (_hash_sources, _source_files, load_plugin_secrets, permission_chips, permissions_summary,
                      requested_permissions, save_plugin_secrets, settings_saved_reply, shown_source_files)
from ..lazy_pattern import LazyPattern

TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Any, Dict, List

SLUG_RE = LazyPattern(r"^dash_[A-Za-z0-9_-]{1,64}$")
MANIFEST_MAX_BYTES = 64 * 1024
SETTINGS_KEY = "dashboard_plugin_settings"
REVIEW_MESSAGE = "Review this plugin before enabling it."


def register(app):
    app.migrate("dashboard_plugins", [
        "CREATE TABLE IF NOT EXISTS dashboard_plugin_state (slug TEXT PRIMARY KEY, enabled INTEGER NOT NULL)",
        # The hash of the files the last review showed, for a plug-in not yet enabled.
        "CREATE TABLE IF NOT EXISTS dashboard_plugin_review (slug TEXT PRIMARY KEY, shown_hash TEXT NOT NULL)",
    ])
    root = app.config.kavo_dir / "dashboard_plugins"

    def checked_slug(req) -> str:
        slug = req.params["slug"]
        if not SLUG_RE.match(slug):
            raise HttpError(404, "no such dashboard plugin", payload={"error": "No such dashboard plugin."})
        return slug

    def read_manifest(folder: Path) -> Dict[str, Any]:
        info: Dict[str, Any] = {"slug": folder.name, "name": folder.name, "version": "", "author": "",
                                "load_error": "", "load_warnings": [], "settings_schema": {"fields": []}}
        path = folder / "plugin.json"
        try:
            data = path.read_bytes()[:MANIFEST_MAX_BYTES + 1]
        except OSError:
            info["load_error"] = "plugin.json is missing."
            return info
        if len(data) > MANIFEST_MAX_BYTES:
            info["load_error"] = "plugin.json is too large."
            return info
        try:
            manifest = json.loads(data.decode("utf-8"))
        except (UnicodeDecodeError, ValueError):
            info["load_error"] = "plugin.json is not valid JSON."
            return info
        if not isinstance(manifest, dict):
            info["load_error"] = "plugin.json must hold an object."
            return info
        for key in ("name", "version", "author"):
            if isinstance(manifest.get(key), str):
                info[key] = manifest[key][:200]
        schema = manifest.get("settings_schema")
        if isinstance(schema, list):
            info["settings_schema"] = {"fields": [f for f in schema if isinstance(f, dict) and isinstance(f.get("key"), str)]}
        elif schema is not None:
            info["load_warnings"].append("settings_schema must be a list; ignored.")
        return info

    def declared_permissions_of(folder: Path) -> Any:
        """The "permissions" of a plug-in's plugin.json, None when it has none or is unreadable."""
        try:
            data = (folder / "plugin.json").read_bytes()[:MANIFEST_MAX_BYTES + 1]
            manifest = json.loads(data.decode("utf-8")) if len(data) <= MANIFEST_MAX_BYTES else None
        except (OSError, UnicodeDecodeError, ValueError):
            return None
        return manifest.get("permissions") if isinstance(manifest, dict) else None

    def secret_keys(info: Dict[str, Any]) -> List[str]:
        return [f["key"] for f in info["settings_schema"]["fields"] if str(f.get("type", "")).lower() == "secret"]

    # Beside the general plug-ins' secrets, under a name no plug-in folder can have.
    def secrets_name(slug: str) -> str:
        return "dashboard/" + slug

    def load_secrets() -> Dict[str, Any]:
        return load_plugin_secrets(app.config.kavo_dir)

    def secrets_of(every: Dict[str, Any], slug: str) -> Dict[str, str]:
        values = every.get(secrets_name(slug))
        return {k: v for k, v in values.items() if isinstance(v, str)} if isinstance(values, dict) else {}

    def public_values(info: Dict[str, Any], values: Dict[str, Any], secrets: Dict[str, str]) -> Dict[str, Any]:
        shown = dict(values)
        for key in secret_keys(info):
            shown.pop(key, None)
            shown[key + "_set"] = secrets.get(key, "") != ""
        return shown

    def enabled_slugs() -> Dict[str, bool]:
        return {r["slug"]: bool(r["enabled"]) for r in app.db.query("SELECT slug, enabled FROM dashboard_plugin_state")}

    def plugin_folders() -> List[Path]:
        if not root.is_dir():
            return []
        return sorted(p for p in root.iterdir() if p.is_dir() and not p.is_symlink() and SLUG_RE.match(p.name))

    def listing() -> List[Dict[str, Any]]:
        states = enabled_slugs()
        settings = dict(app.prefs.object_at(SETTINGS_KEY))
        every_secret = load_secrets()
        moved = False
        moved_secrets = set()
        out = []
        for folder in plugin_folders():
            info = read_manifest(folder)
            enabled = states.get(folder.name)
            if enabled is None:
                info["status"] = "needs_review"
                info["review_message"] = info["status_reason"] = REVIEW_MESSAGE
            else:
                info["status"] = "enabled" if enabled else "disabled"
            info["enabled"] = bool(enabled)
            values = settings.get(folder.name)
            values = dict(values) if isinstance(values, dict) else {}
            secrets = secrets_of(every_secret, folder.name)
            # A secret an earlier version kept among the settings moves to the secrets file.
            for key in secret_keys(info):
                if key not in values:
                    continue
                left = values.pop(key)
                moved = True
                settings[folder.name] = values
                if isinstance(left, str) and left != "" and not secrets.get(key):
                    secrets[key] = left
                    every_secret[secrets_name(folder.name)] = secrets
                    moved_secrets.add(secrets_name(folder.name))
            info["settings_values"] = info["settings"] = public_values(info, values, secrets)
            out.append(info)
        if moved:
            save_plugin_secrets(app.config.kavo_dir, {name: every_secret[name] for name in moved_secrets})
            app.prefs.update({SETTINGS_KEY: settings})
        return out

    def find(slug: str) -> Dict[str, Any]:
        for info in listing():
            if info["slug"] == slug:
                return info
        raise HttpError(404, "no such dashboard plugin", payload={"error": "No such dashboard plugin."})

    def enabled_tiles():
        return [{"slug": p["slug"], "title": p["name"] or p["slug"]} for p in listing()
                if p["status"] == "enabled" and not p["load_error"]]

    app.state["dashboard_enabled_plugins"] = enabled_tiles

    @app.get("preferences/dashboard-plugins")
    def plugins(req):
        return listing()

    @app.post("preferences/dashboard-plugins/reload")
    def reload(req):
        return listing()

    @app.get("preferences/dashboard-plugins/<slug>/approval-detail")
    def approval_detail(req):
        slug = checked_slug(req)
        info = find(slug)
        files = _source_files(root / slug)
        current = _hash_sources(files)
        with app.db.transaction() as db:
            db.execute("INSERT INTO dashboard_plugin_review (slug, shown_hash) VALUES (?, ?) "
                       "ON CONFLICT(slug) DO UPDATE SET shown_hash = excluded.shown_hash", (slug, current))
        source_files = shown_source_files(files)
        # Dashboard plug-ins offer no tools and take no overrides: the review is of their files and
        # of whatever permissions their manifest declares all the same.
        requested = requested_permissions(declared_permissions_of(root / slug))
        return {"slug": slug, "name": info["name"] or slug, "version": info["version"] or "?",
                "author": info["author"] or "Unknown", "description": "", "kind": "dashboard",
                "approved_hash": None, "current_hash": current, "files_changed": False,
                "needs_review": info["status"] == "needs_review", "diff": [], "source_files": source_files,
                "tools": [], "permissions_summary": permissions_summary(requested),
                "permission_chips": permission_chips(requested), "manifest_permissions": requested,
                "permission_overrides": {}, "effective_permissions": dict(requested), "tier0": False}

    @app.post("preferences/dashboard-plugins/<slug>/toggle")
    def toggle(req):
        slug = checked_slug(req)
        info = find(slug)
        enabled = not info["enabled"]
        if info["status"] == "needs_review":
            shown = app.db.query_one("SELECT shown_hash FROM dashboard_plugin_review WHERE slug = ?", (slug,))
            if shown is None:
                raise HttpError(409, "not reviewed", payload={"error": REVIEW_MESSAGE})
            if shown["shown_hash"] != _hash_sources(_source_files(root / slug)):
                raise HttpError(409, "changed since review", payload={
                    "error": "Plugin files changed since the review was shown. Review them again."})
        with app.db.transaction() as db:
            db.execute("INSERT INTO dashboard_plugin_state (slug, enabled) VALUES (?, ?) "
                       "ON CONFLICT(slug) DO UPDATE SET enabled = excluded.enabled", (slug, 1 if enabled else 0))
            db.execute("DELETE FROM dashboard_plugin_review WHERE slug = ?", (slug,))
        return {"ok": True, "enabled": enabled}

    @app.post("preferences/dashboard-plugins/<slug>/remove")
    def remove(req):
        slug = checked_slug(req)
        find(slug)
        with app.db.transaction() as db:
            db.execute("DELETE FROM dashboard_plugin_state WHERE slug = ?", (slug,))
            db.execute("DELETE FROM dashboard_plugin_review WHERE slug = ?", (slug,))
        return {"ok": True}

    @app.put("preferences/dashboard-plugins/<slug>/settings")
    def settings(req):
        slug = checked_slug(req)
        info = find(slug)
        values = req.json_object().get("settings")
        if not isinstance(values, dict) or len(json.dumps(values)) > 64 * 1024:
            raise HttpError(400, "settings must be an object", payload={"error": "Settings must be an object."})
        keys = secret_keys(info)
        plain = {k: v for k, v in values.items() if k not in keys and k not in [key + "_set" for key in keys]}
        secrets = secrets_of(load_secrets(), slug)
        for key in keys:
            # A secret is sent once; an empty or missing one keeps the stored value.
            value = values.get(key)
            if isinstance(value, str) and value != "":
                secrets[key] = value
        kept_aside = save_plugin_secrets(app.config.kavo_dir, {secrets_name(slug): secrets})
        current = dict(app.prefs.object_at(SETTINGS_KEY))
        current[slug] = plain
        app.prefs.update({SETTINGS_KEY: current})
        return settings_saved_reply(public_values(info, plain, secrets), kept_aside)
