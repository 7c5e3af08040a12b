"""General plug-ins: folders under ~/.kavo/plugins/<slug>/ with a plugin.toml manifest.

The backend reads the manifest and hashes the folder's source files; a plug-in's tools load
only while it is enabled and the user approved exactly the current sources. Approving stores
a snapshot of the sources so that the next review can show what changed. Plug-in code is
never run here: "loaded" only says the stand-in would load it.

Routes (all under preferences/plugins, 200 on success, {"error": ...} otherwise):
GET "" and POST reload list; POST <slug>/toggle flips enabled (a plug-in awaiting review is
approved for the sources its last approval-detail showed, 409 when they changed since);
POST <slug>/remove forgets state and approval; PUT <slug>/tier0 sets the always-visible
override (always-visible tools are capped at 8 across plug-ins); PUT <slug>/settings stores
settings (secret fields are never handed back, only "<key>_set"; a secrets file that could not be
read is kept aside and the reply's "warning" says where); GET <slug>/detail (the plug-in's
full record for the dashboard, without the sources); GET <slug>/approval-detail;
PUT <slug>/permission-overrides {"key", "value"} (stricter only) and DELETE .../permission-overrides/<key>.
"""

from __future__ import annotations

import json
import re
import threading
import time
from pathlib import Path

from .. import known_secrets
from ..prefs_store import write_json_atomic
from ..private_files import holds_json_object, json_object_of, keep_unreadable_aside
from ..server import HttpError
from ..lazy_pattern import LazyPattern
from ..lazy_module import hashlib

TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Any, Dict, List, Optional, Tuple

SLUG_RE = LazyPattern(r"^[A-Za-z0-9_-]{1,64}$")
MANIFEST_NAME = "plugin.toml"
MANIFEST_MAX_BYTES = 64 * 1024
MAX_SOURCE_FILES = 400
MAX_SOURCE_BYTES = 2 * 1024 * 1024
SHOWN_CONTENT_BYTES = 256 * 1024
SETTINGS_KEY = "plugin_settings"
SETTINGS_MAX_BYTES = 64 * 1024
# Secret setting values live apart from app_prefs.json (whose GET would hand them out), 0600.
SECRETS_FILE = "plugin_secrets.json"
SECRETS_KEPT_ASIDE_TEXT = ("The plugins' secrets file could not be read, so it was kept as ~/.kavo/%s and a new one "
                           "holds the secrets saved now. Enter the other plugins' secrets again, or mend that copy.")
_secrets_lock = threading.Lock()
TIER0_TOOL_CAP = 8
FILESYSTEM_LEVELS = ["read_write", "read", "none"]  # widest first
BOOL_PERMISSIONS = ["network", "shell", "browser_ui_automation", "physical_motion", "social_compose"]
OVERRIDABLE = ("network", "shell", "filesystem")
NEW_PLUGIN_REASON = "New plugin: review its files before its tools load."
RUNTIME_LOG_LIMIT = 200
RUNTIME_NOTE = "[kavo] runtime restarted (simulated: the stand-in never runs plug-in code)"
CHANGED_PLUGIN_REASON = "Plugin files changed since your last approval. Review them before its tools load."


def _error(status: int, text: str) -> HttpError:
    return HttpError(status, text, payload={"error": text})


def _source_files(folder: Path) -> List[Tuple[str, bytes]]:
    """Every regular file under the folder (links are not followed), by path, bounded."""
    files: List[Tuple[str, bytes]] = []
    total = 0
    for path in sorted(folder.rglob("*")):
        if len(files) >= MAX_SOURCE_FILES or total >= MAX_SOURCE_BYTES:
            break
        rel = path.relative_to(folder)
        if any(part.startswith(".") or part == "__pycache__" for part in rel.parts):
            continue
        if path.is_symlink() or not path.is_file():
            continue
        try:
            data = path.read_bytes()[:MAX_SOURCE_BYTES - total]
        except OSError:
            continue
        total += len(data)
        files.append((rel.as_posix(), data))
    return files


def _hash_sources(files: List[Tuple[str, bytes]]) -> str:
    digest = hashlib.sha256()
    for rel, data in files:
        digest.update(rel.encode("utf-8") + b"\0" + hashlib.sha256(data).digest())
    return digest.hexdigest()


def _text(data: bytes) -> str:
    return data.decode("utf-8", errors="replace")


def shown_source_files(files: List[Tuple[str, bytes]]) -> List[Dict[str, Any]]:
    """The files as a review shows them: each cut at SHOWN_CONTENT_BYTES, saying so."""
    shown_files = []
    for rel, data in files:
        shown = data[:SHOWN_CONTENT_BYTES]
        shown_files.append({"path": rel, "size": len(data), "content": _text(shown), "truncated": len(shown) < len(data)})
    return shown_files


def _narrower(key: str, wanted: Any, declared: Any) -> bool:
    """Whether `wanted` is no wider than `declared` for one permission."""
    if key == "filesystem":
        if wanted not in FILESYSTEM_LEVELS:
            return False
        if declared not in FILESYSTEM_LEVELS:
            return True  # an unknown level counts as broader than every known one
        return FILESYSTEM_LEVELS.index(wanted) >= FILESYSTEM_LEVELS.index(declared)
    return isinstance(wanted, bool) and (wanted is False or declared is True)


def _json_text(value: Any) -> str:
    return json.dumps(value, default=str, ensure_ascii=False)


def declared_permissions(raw: Any) -> Dict[str, Any]:
    """What a manifest's `permissions` declares, as a table of names: a table is kept (its values
    made JSON), a list of names (or one name) asks for each. Nothing is dropped: a name that is no
    text is named by its JSON text."""
    if isinstance(raw, dict):
        return {str(key): json.loads(_json_text(value)) for key, value in raw.items()}
    if isinstance(raw, str):
        raw = [raw]
    if isinstance(raw, list):
        return {entry if isinstance(entry, str) else _json_text(entry): True for entry in raw}
    if raw is None or raw is False:
        return {}
    return {_json_text(raw): True}


def permission_chip(key: str, value: Any) -> Optional[str]:
    """A declared permission as the review names it, or None when it asks for nothing."""
    if value is None or value is False or value == "":
        return None
    if value is True:
        return key
    return "%s:%s" % (key, value if isinstance(value, str) else _json_text(value))


def filesystem_level(declared: Dict[str, Any]) -> str:
    """The declared file-access level; anything but a missing key or a string is kept, as text,
    so that it shows and counts as an unknown (broad) level instead of as none."""
    if "filesystem" not in declared or declared["filesystem"] is False:
        return "none"
    level = declared["filesystem"]
    return level if isinstance(level, str) else json.dumps(level)


def requested_permissions(raw: Any) -> Dict[str, Any]:
    """A manifest's `permissions` as the review reads them: the base permissions, each asked for
    unless it is missing or false (a value the review cannot read counts as a request, never as
    none), the file-access level, and every other permission as declared."""
    declared = declared_permissions(raw)
    permissions: Dict[str, Any] = {key: key in declared and declared[key] is not False for key in BOOL_PERMISSIONS}
    permissions["filesystem"] = filesystem_level(declared)
    for key, value in declared.items():
        permissions.setdefault(key, value)
    return permissions


def permission_chips(permissions: Dict[str, Any]) -> List[str]:
    out = [key for key in BOOL_PERMISSIONS if permissions.get(key) is True]
    if permissions.get("filesystem") not in (None, "none"):
        out.append("filesystem:%s" % permissions["filesystem"])
    # Permissions of other names, as the manifest names them, in its order.
    for key, value in permissions.items():
        chip = None if key in BOOL_PERMISSIONS or key == "filesystem" else permission_chip(key, value)
        if chip is not None:
            out.append(chip)
    return out


def permissions_summary(permissions: Dict[str, Any]) -> str:
    listed = permission_chips(permissions)
    return "Requests: " + ", ".join(listed) if listed else "No special permissions requested."


def load_plugin_secrets(kavo_dir: Path) -> Dict[str, Any]:
    """Every plug-in's secret settings, by name (empty when the file is missing or unreadable)."""
    try:
        return json_object_of((kavo_dir / SECRETS_FILE).read_bytes()) or {}
    except OSError:
        return {}


def save_plugin_secrets(kavo_dir: Path, changes: Dict[str, Dict[str, str]]) -> Optional[str]:
    """Stores the secrets of the plug-ins `changes` names beside the others'. A file that cannot be
    read is kept aside first: the user's note saying where, or None when nothing was kept aside."""
    path = kavo_dir / SECRETS_FILE
    with _secrets_lock:
        kept = keep_unreadable_aside(path, holds_json_object)
        every_secret = load_plugin_secrets(kavo_dir)
        every_secret.update(changes)
        write_json_atomic(path, every_secret)
    return SECRETS_KEPT_ASIDE_TEXT % kept.name if kept else None


def settings_saved_reply(settings: Dict[str, Any], warning: Optional[str]) -> Dict[str, Any]:
    """The reply to a settings save; "warning" says what the user should know about it."""
    reply: Dict[str, Any] = {"ok": True, "settings": settings}
    if warning:
        reply["warning"] = warning
    return reply


def register(app):
    app.migrate("plugins", [
        "CREATE TABLE IF NOT EXISTS plugin_state (slug TEXT PRIMARY KEY, enabled INTEGER NOT NULL DEFAULT 0, "
        "approved_hash TEXT, approved_snapshot TEXT, shown_hash TEXT, tier0_override INTEGER, "
        "permission_overrides TEXT NOT NULL DEFAULT '{}')",
        "CREATE TABLE IF NOT EXISTS plugin_runtime_log (id INTEGER PRIMARY KEY AUTOINCREMENT, slug TEXT NOT NULL, "
        "line TEXT NOT NULL, at_ms INTEGER NOT NULL)",
    ])
    root = app.config.kavo_dir / "plugins"

    def checked_slug(req) -> str:
        slug = req.params["slug"]
        if not SLUG_RE.match(slug):
            raise _error(404, "No such plugin.")
        return slug

    def folders() -> List[Path]:
        if not root.is_dir():
            return []
        return sorted(p for p in root.iterdir() if p.is_dir() and not p.is_symlink() and SLUG_RE.match(p.name))

    def read_manifest(folder: Path) -> Tuple[Dict[str, Any], str, List[str]]:
        path = folder / MANIFEST_NAME
        warnings: List[str] = []
        try:
            data = path.read_bytes()[:MANIFEST_MAX_BYTES + 1]
        except OSError:
            return {}, "plugin.toml is missing.", warnings
        if len(data) > MANIFEST_MAX_BYTES:
            return {}, "plugin.toml is too large.", warnings
        import tomllib  # only when a plug-in is read: not at start

        try:
            manifest = tomllib.loads(data.decode("utf-8"))
        except (UnicodeDecodeError, tomllib.TOMLDecodeError) as exc:
            return {}, "plugin.toml could not be read: %s" % exc, warnings
        if not isinstance(manifest.get("tools", []), list):
            warnings.append("tools must be an array of tables; ignored.")
        return manifest, "", warnings

    def state_of(slug: str) -> Dict[str, Any]:
        row = app.db.query_one("SELECT * FROM plugin_state WHERE slug = ?", (slug,))
        if row is None:
            return {"enabled": False, "approved_hash": None, "approved_snapshot": None, "shown_hash": None,
                    "tier0_override": None, "permission_overrides": {}}
        state = dict(row)
        state["enabled"] = bool(state["enabled"])
        try:
            overrides = json.loads(state["permission_overrides"] or "{}")
        except ValueError:
            overrides = {}
        state["permission_overrides"] = overrides if isinstance(overrides, dict) else {}
        if state["tier0_override"] is not None:
            state["tier0_override"] = bool(state["tier0_override"])
        return state

    def save_state(slug: str, **changes: Any) -> None:
        with app.db.transaction() as db:
            db.execute("INSERT INTO plugin_state (slug) VALUES (?) ON CONFLICT(slug) DO NOTHING", (slug,))
            for column, value in changes.items():
                if column == "permission_overrides":
                    value = json.dumps(value)
                db.execute("UPDATE plugin_state SET %s = ? WHERE slug = ?" % column, (value, slug))

    def tools_of(manifest: Dict[str, Any]) -> List[Dict[str, Any]]:
        tools = manifest.get("tools", [])
        return [t for t in tools if isinstance(t, dict) and isinstance(t.get("name"), str)] if isinstance(tools, list) else []

    def schema_of(manifest: Dict[str, Any]) -> Dict[str, Any]:
        settings = manifest.get("settings")
        fields = settings.get("fields") if isinstance(settings, dict) else None
        fields = [f for f in fields if isinstance(f, dict)] if isinstance(fields, list) else []
        return {"fields": fields}

    def secret_keys(manifest: Dict[str, Any]) -> List[str]:
        return [f["key"] for f in schema_of(manifest)["fields"]
                if isinstance(f.get("key"), str) and str(f.get("type", "")).lower() == "secret"]

    def stored_settings(slug: str) -> Dict[str, Any]:
        values = app.prefs.object_at(SETTINGS_KEY).get(slug)
        return dict(values) if isinstance(values, dict) else {}

    def load_secrets() -> Dict[str, Any]:
        return load_plugin_secrets(app.config.kavo_dir)

    def stored_secrets(slug: str) -> Dict[str, str]:
        values = load_secrets().get(slug)
        return {k: v for k, v in values.items() if isinstance(v, str)} if isinstance(values, dict) else {}

    def public_settings(slug: str, manifest: Dict[str, Any]) -> Dict[str, Any]:
        values = stored_settings(slug)
        secrets = stored_secrets(slug)
        for key in secret_keys(manifest):
            values.pop(key, None)
            values[key + "_set"] = secrets.get(key, "") != ""
        return values

    def plugin(folder: Path) -> Dict[str, Any]:
        manifest, load_error, warnings = read_manifest(folder)
        files = _source_files(folder)
        current = _hash_sources(files)
        state = state_of(folder.name)
        approved = state["approved_hash"] is not None and state["approved_hash"] == current
        enabled = state["enabled"]
        loaded = enabled and approved and not load_error
        info: Dict[str, Any] = {
            "slug": folder.name,
            "name": manifest.get("name") if isinstance(manifest.get("name"), str) else folder.name,
            "version": manifest.get("version") if isinstance(manifest.get("version"), str) else "?",
            "author": manifest.get("author") if isinstance(manifest.get("author"), str) else "Unknown",
            "enabled": enabled,
            "loaded": loaded,
            "load_error": load_error,
            "load_warnings": warnings,
            "mount_error": "",
            "tier0": manifest.get("tier0") is True,
            "tier0_override": state["tier0_override"],
            "settings_schema": schema_of(manifest),
            "settings": public_settings(folder.name, manifest),
        }
        if not enabled:
            info["status"] = "disabled"
        elif loaded:
            info["status"] = "loaded"
        elif load_error:
            info["status"] = "error"
            info["status_reason"] = load_error
        else:
            info["status"] = "needs_review"
            info["status_reason"] = CHANGED_PLUGIN_REASON if state["approved_hash"] else NEW_PLUGIN_REASON
        if info["tier0_override"] is None:
            del info["tier0_override"]
        return info

    def listing() -> List[Dict[str, Any]]:
        return [plugin(folder) for folder in folders()]

    def folder_of(slug: str) -> Path:
        folder = root / slug
        if not folder.is_dir() or folder.is_symlink():
            raise _error(404, "No such plugin.")
        return folder

    def permissions_of(manifest: Dict[str, Any]) -> Dict[str, Any]:
        return requested_permissions(manifest.get("permissions"))

    def effective(manifest_permissions: Dict[str, Any], overrides: Dict[str, Any]) -> Dict[str, Any]:
        result = dict(manifest_permissions)
        for key, value in overrides.items():
            if key in OVERRIDABLE and _narrower(key, value, manifest_permissions.get(key)):
                result[key] = value
        return result

    def approval_detail(slug: str) -> Dict[str, Any]:
        folder = folder_of(slug)
        manifest, _, _ = read_manifest(folder)
        files = _source_files(folder)
        current = _hash_sources(files)
        state = state_of(slug)
        try:
            snapshot = json.loads(state["approved_snapshot"] or "{}")
        except ValueError:
            snapshot = {}
        now = {rel: _text(data) for rel, data in files}
        diff = []
        if state["approved_hash"] and state["approved_hash"] != current:
            import difflib
            for rel in sorted(set(snapshot) | set(now)):
                before, after = snapshot.get(rel), now.get(rel)
                if before == after:
                    continue
                lines = difflib.unified_diff((before or "").splitlines(), (after or "").splitlines(),
                                             "a/" + rel if before is not None else "/dev/null",
                                             "b/" + rel if after is not None else "/dev/null", lineterm="")
                diff.append({"file": rel, "diff": "\n".join(lines)})
        declared = permissions_of(manifest)
        overrides = state["permission_overrides"]
        granted = effective(declared, overrides)
        tools = []
        for tool in tools_of(manifest):
            entry = {"name": tool["name"], "description": tool.get("description", ""),
                     "permissions": declared_permissions(tool.get("permissions")),
                     "realtime": tool.get("realtime") is True}
            if isinstance(tool.get("timeout_s"), (int, float)) and not isinstance(tool.get("timeout_s"), bool):
                entry["timeout_s"] = tool["timeout_s"]
            if isinstance(tool.get("args_schema"), dict):
                entry["args_schema"] = tool["args_schema"]
            tools.append(entry)
        source_files = shown_source_files(files)
        save_state(slug, shown_hash=current)
        detail = {
            "slug": slug,
            "name": manifest.get("name") if isinstance(manifest.get("name"), str) else slug,
            "version": manifest.get("version") if isinstance(manifest.get("version"), str) else "?",
            "author": manifest.get("author") if isinstance(manifest.get("author"), str) else "Unknown",
            "description": manifest.get("description") if isinstance(manifest.get("description"), str) else "",
            "kind": "general",
            "approved_hash": state["approved_hash"],
            "current_hash": current,
            "files_changed": bool(diff),
            "needs_review": state["approved_hash"] != current,
            "diff": diff,
            "source_files": source_files,
            "tools": tools,
            "permissions_summary": permissions_summary(granted),
            "permission_chips": permission_chips(granted),
            "manifest_permissions": declared,
            "permission_overrides": {k: v for k, v in overrides.items() if k in OVERRIDABLE},
            "effective_permissions": granted,
            "tier0": manifest.get("tier0") is True,
        }
        if isinstance(manifest.get("api_version"), int):
            detail["api_version"] = manifest["api_version"]
        if state["tier0_override"] is not None:
            detail["tier0_override"] = state["tier0_override"]
        return detail

    def dashboard_detail(slug: str) -> Dict[str, Any]:
        folder = folder_of(slug)
        manifest, _, _ = read_manifest(folder)
        current = _hash_sources(_source_files(folder))
        state = state_of(slug)
        info = plugin(folder)
        granted = effective(permissions_of(manifest), state["permission_overrides"])
        info.update({
            "description": manifest.get("description") if isinstance(manifest.get("description"), str) else "",
            "kind": "general",
            "approved_hash": state["approved_hash"],
            "current_hash": current,
            "files_changed": bool(state["approved_hash"]) and state["approved_hash"] != current,
            "needs_review": state["approved_hash"] != current,
            "permissions_summary": permissions_summary(granted),
            "permission_chips": permission_chips(granted),
            "tool_count": len(tools_of(manifest)),
            "runtime": {"state": runtime_state(slug), "simulated": True},
        })
        if isinstance(manifest.get("api_version"), (int, str)) and not isinstance(manifest.get("api_version"), bool):
            info["api_version"] = manifest["api_version"]
        return info

    @app.get("preferences/plugins/<slug>/detail")
    def plugin_detail(req):
        return dashboard_detail(checked_slug(req))

    @app.get("preferences/plugins")
    def plugins(req):
        return listing()

    @app.post("preferences/plugins/reload")
    def reload(req):
        return listing()

    @app.post("preferences/plugins/<slug>/toggle")
    def toggle(req):
        slug = checked_slug(req)
        folder = folder_of(slug)
        files = _source_files(folder)
        current = _hash_sources(files)
        state = state_of(slug)
        approved = state["approved_hash"] == current
        if state["enabled"] and not approved:
            # Awaiting review: approve exactly what the last review showed.
            if state["shown_hash"] != current:
                raise _error(409, "Plugin files changed since the review was shown. Review them again.")
            snapshot = json.dumps({rel: _text(data[:SHOWN_CONTENT_BYTES]) for rel, data in files})
            save_state(slug, approved_hash=current, approved_snapshot=snapshot)
            return {"ok": True, "enabled": True}
        save_state(slug, enabled=0 if state["enabled"] else 1)
        return {"ok": True, "enabled": not state["enabled"]}

    @app.post("preferences/plugins/<slug>/remove")
    def remove(req):
        slug = checked_slug(req)
        folder_of(slug)
        with app.db.transaction() as db:
            db.execute("DELETE FROM plugin_state WHERE slug = ?", (slug,))
        return {"ok": True}

    app.state["plugin_secret_settings"] = stored_secrets

    def named_secrets():
        for name, values in load_secrets().items():
            for key, value in (values.items() if isinstance(values, dict) else ()):
                if isinstance(value, str):
                    yield "the %s plugin's %s setting" % (name.split("/")[-1], key), value

    known_secrets.add_source(app, named_secrets)

    def settings_for(slug: str) -> Dict[str, Any]:
        # A plug-in's settings as its code would see them: plain values and secrets together.
        values = stored_settings(slug)
        values.update(stored_secrets(slug))
        return values

    app.state["plugin_settings_for"] = settings_for

    @app.put("preferences/plugins/<slug>/tier0")
    def tier0(req):
        slug = checked_slug(req)
        folder = folder_of(slug)
        wanted = req.json_object().get("enabled")
        if not isinstance(wanted, bool):
            raise _error(400, "enabled must be a boolean.")
        if wanted:
            used = 0
            for other in folders():
                if other.name == slug:
                    continue
                manifest, _, _ = read_manifest(other)
                if manifest.get("tier0") is True or state_of(other.name)["tier0_override"] is True:
                    used += len(tools_of(manifest))
            mine = len(tools_of(read_manifest(folder)[0]))
            if used + mine > TIER0_TOOL_CAP:
                raise _error(409, "Always-visible plugin tools are capped at %d across all plugins (%d in use)."
                             % (TIER0_TOOL_CAP, used))
        save_state(slug, tier0_override=1 if wanted else 0)
        return {"ok": True, "tier0_override": wanted}

    @app.put("preferences/plugins/<slug>/settings")
    def settings(req):
        slug = checked_slug(req)
        manifest, _, _ = read_manifest(folder_of(slug))
        values = req.json_object().get("settings")
        if not isinstance(values, dict) or len(json.dumps(values)) > SETTINGS_MAX_BYTES:
            raise _error(400, "Settings must be an object.")
        merged = {k: v for k, v in values.items() if not k.endswith("_set")}
        secrets = stored_secrets(slug)
        for key in secret_keys(manifest):
            # A secret is sent once; an empty or missing one keeps the stored value.
            value = merged.pop(key, None)
            if isinstance(value, str) and value != "":
                secrets[key] = value
        kept_aside = save_plugin_secrets(app.config.kavo_dir, {slug: secrets})
        everything = dict(app.prefs.object_at(SETTINGS_KEY))
        everything[slug] = merged
        app.prefs.update({SETTINGS_KEY: everything})
        return settings_saved_reply(public_settings(slug, manifest), kept_aside)

    @app.get("preferences/plugins/<slug>/approval-detail")
    def detail(req):
        return approval_detail(checked_slug(req))

    @app.put("preferences/plugins/<slug>/permission-overrides")
    def set_overrides(req):
        slug = checked_slug(req)
        manifest, _, _ = read_manifest(folder_of(slug))
        body = req.json_object()
        key, value = body.get("key"), body.get("value")
        declared = permissions_of(manifest)
        overrides = dict(state_of(slug)["permission_overrides"])
        if key not in OVERRIDABLE:
            raise _error(400, "Unknown permission.")
        if not _narrower(key, value, declared.get(key)):
            raise _error(400, "Overrides can only tighten a permission.")
        overrides[key] = value
        save_state(slug, permission_overrides=overrides)
        return {"ok": True, "permission_overrides": overrides}

    @app.delete("preferences/plugins/<slug>/permission-overrides/<key>")
    def clear_override(req):
        slug = checked_slug(req)
        folder_of(slug)
        key = req.params["key"]
        overrides = dict(state_of(slug)["permission_overrides"])
        overrides.pop(key, None)
        save_state(slug, permission_overrides=overrides)
        return {"ok": True, "permission_overrides": overrides}

    def runtime_logs(slug: str, limit: int):
        rows = app.db.query("SELECT line, at_ms FROM plugin_runtime_log WHERE slug = ? ORDER BY id DESC LIMIT ?",
                            (slug, limit))
        rows = list(reversed(rows))
        return [r["line"] for r in rows], (rows[-1]["at_ms"] if rows else 0)

    def runtime_state(slug: str) -> str:
        info = plugin(folder_of(slug))
        if info["loaded"]:
            return "healthy"
        return "stopped" if info["enabled"] else "discovered"

    @app.get("preferences/plugins/<slug>/runtime/crash_dump")
    def crash_dump(req):
        slug = checked_slug(req)
        state = runtime_state(slug)
        lines, captured = runtime_logs(slug, RUNTIME_LOG_LIMIT)
        # The stand-in runs no plug-in code, so no call has been made and nothing has failed.
        return {"slug": slug, "state": state, "last_exit_code": None, "failure_code": "", "runtime_error": "",
                "quarantined_reason": "", "consecutive_failures": 0, "restart_backoff_s": 0,
                "metrics": {"invoke_count": 0, "timeout_count": 0, "crash_count": 0,
                            "invoke_latency_p50_ms": 0, "invoke_latency_p95_ms": 0},
                "logs": lines, "captured_at_ms": captured}

    @app.get("preferences/plugins/<slug>/runtime/logs")
    def logs(req):
        slug = checked_slug(req)
        state = runtime_state(slug)
        try:
            limit = max(1, min(1000, int(req.query.get("limit", RUNTIME_LOG_LIMIT))))
        except ValueError:
            raise _error(400, "limit must be a number.")
        lines, captured = runtime_logs(slug, limit)
        return {"state": state, "logs": lines, "captured_at_ms": captured}

    @app.post("preferences/plugins/<slug>/runtime/restart")
    def restart(req):
        slug = checked_slug(req)
        if runtime_state(slug) != "healthy":
            raise _error(409, "Plugin is not loaded; enable and approve it first.")
        with app.db.transaction() as db:
            db.execute("INSERT INTO plugin_runtime_log (slug, line, at_ms) VALUES (?, ?, ?)",
                       (slug, RUNTIME_NOTE, int(time.time() * 1000)))
        return {"ok": True}
