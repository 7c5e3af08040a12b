"""The trust center: what the agent is allowed to do, the user's decisions and the agent's recent actions.

GET "trust/allowances" is derived from what the backend stores: shell commands and app control while
they are on, each allowed folder
(_allowed_dirs.granted_folders), each ability whose standing grant is "allowed" or "notify" ("_config_abilities"),
each shell command the user let run again without asking for a while (the approval centre's allowances: the
command whole in "command", its conversation and its end) and the pending ability-grant offers.
GET "trust/consent_events" and GET "trust/receipts" list what was recorded, newest first ("limit",
1 to 200, default 20; "cursor" pages on). POST "trust/revoke" {"target"} turns one allowance off: the
target must be one of the current allowances' "revoke_target" values (400 "unknown_target" otherwise);
the revoke is recorded as a consent event; a shell question's event carries its "command" whole. GET "activity/trust_summary" condenses the backend's state.

Other modules record through app.state["trust_record_consent"](kind, summary, ...) (record_decision below) and
app.state["trust_record_receipt"](what, why, where, ...). The user's answers to the approval centre's
questions (shell commands, folder grants) are recorded here as they come. Test hosts add rows with POST
"test/trust/consent_event" and "test/trust/receipt".
"""

from __future__ import annotations

import datetime
import os
import time
import urllib.parse
from pathlib import Path

from .. import approvals as approval_center
from .. import chat_agent, http_client, model_health
from ..server import HttpError
from ._allowed_dirs import granted_folders, revoked
from .settings_network import uses_local_engine
from ..lazy_module import secrets

LOCAL_SEARCH_PORT = 8888
PUBLIC_SEARCH_DETAIL = "Public instance"
SEARCH_PROBE_SECONDS = 2.0


def search_engine_url(search: dict, local: bool) -> str:
    """Where the chosen SearXNG listens: the local engine's port, else the stored base URL."""
    if local:
        port = search.get("port")
        port = int(port) if isinstance(port, (int, float)) and not isinstance(port, bool) and 0 < port < 65536 \
            else LOCAL_SEARCH_PORT
        return "http://127.0.0.1:%d/" % port
    url = search.get("base_url") or search.get("searxng_url")
    return url.strip() if isinstance(url, str) else ""


def search_engine_answers(url: str) -> bool:
    """Whether a web server answers at `url` now (a client error still counts as an answer)."""
    parts = urllib.parse.urlsplit(url)
    if parts.scheme not in ("http", "https") or not parts.hostname:
        return False
    # A proxy would answer for an engine that is not there: loopback goes direct.
    try:
        with http_client.urlopen(url, timeout=SEARCH_PROBE_SECONDS):
            return True
    except http_client.HTTPError as failure:
        return failure.code < 500
    except (OSError, ValueError):
        return False


def record_decision(app, kind: str, summary: str, detail: str = "", source_label: str = "") -> None:
    """One decision of the user as a consent event ("approve", "deny", "dismiss", ...)."""
    record = app.state.get("trust_record_consent")
    if record is not None:
        record(kind, summary, detail=detail, source_label=source_label)


def short_detail(text: str, limit: int = 120) -> str:
    text = " ".join(text.split())
    return text if len(text) <= limit else text[:limit - 1] + "\u2026"


SHELL_DECISIONS = {
    "allow_once": ("approve", "Allowed a shell command"),
    "allow_1": ("approve", "Allowed a shell command for 1 min"),
    "allow_5": ("approve", "Allowed a shell command for 5 min"),
    "allow_10": ("approve", "Allowed a shell command for 10 min"),
    "allow_20": ("approve", "Allowed a shell command for 20 min"),
    "deny": ("deny", "Declined a shell command"),
    "cancel": ("deny", "Declined a shell command"),
}


def approval_decision(center, request):
    """(kind, summary, detail, command) of an answered approval-centre question; a shell
    question's command is kept whole (its lines, tabs and tail as they ran) beside its one-line
    detail, each secret Kavo keeps only mentioned in both; other questions have no command."""
    choice = request.choice or ""
    if request.type == "shell":
        kind, summary = SHELL_DECISIONS.get(choice, ("deny", "Declined a shell command"))
        command = approval_center.without_kept_secrets(center, str(request.fields.get("command", "")))
        return kind, summary, short_detail(command), command
    context = request.fields.get("context")
    path = context.get("path") if isinstance(context, dict) else None
    detail = short_detail(path) if isinstance(path, str) else ""
    if request.kind == "grant_folder":
        return ("approve", "Granted a folder", detail, None) if choice == "grant" \
            else ("deny", "Declined a folder", detail, None)
    if choice in ("deny", "cancel"):
        return "deny", "Declined: " + (request.kind or request.type), detail, None
    return "approve", "Answered %s: %s" % (request.kind or request.type, choice), detail, None


ABILITY_LABELS = {"anticipatory_work": "Anticipatory work", "email": "Email triage", "email_send": "Send email"}
# The standing switches that let the agent act on the computer: (label, what it may do, what turning it off stops).
SWITCH_ROWS = {
    "allow_shell_execute": ("Shell commands", "Runs commands in your home folder, each after you allow it",
                            "Stops every command from now on, those allowed for a while included; "
                            "a command already running goes on."),
    "allow_app_automation": ("App control", "Controls other apps, each time after you allow it",
                             "Stops app control from now on; an action already under way goes on."),
}
MAX_LIMIT = 200


def _iso(ts: float) -> str:
    return datetime.datetime.fromtimestamp(ts, datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")


def _limit(req) -> int:
    raw = req.query.get("limit", "20")
    try:
        value = int(raw)
    except ValueError:
        raise HttpError(400, "limit must be a number")
    return max(1, min(MAX_LIMIT, value))


def _offset(req) -> int:
    raw = req.query.get("cursor", "0")
    try:
        return max(0, int(raw))
    except ValueError:
        raise HttpError(400, "cursor must be a number")


def register(app):
    app.migrate("trust", [
        "CREATE TABLE IF NOT EXISTS trust_consent_events ("
        " id TEXT PRIMARY KEY, ts REAL NOT NULL, kind TEXT NOT NULL, summary TEXT NOT NULL,"
        " detail TEXT NOT NULL DEFAULT '', source_label TEXT NOT NULL DEFAULT '', error_summary TEXT)",
        "CREATE TABLE IF NOT EXISTS trust_receipts ("
        " id TEXT PRIMARY KEY, ts REAL NOT NULL, what TEXT NOT NULL, why TEXT NOT NULL DEFAULT '',"
        " place TEXT NOT NULL DEFAULT '', where_kind TEXT NOT NULL DEFAULT '', tools TEXT NOT NULL DEFAULT '',"
        " source TEXT NOT NULL DEFAULT '')",
        "CREATE TABLE IF NOT EXISTS trust_timed_approvals ("
        " id TEXT PRIMARY KEY, label TEXT NOT NULL, expires_at REAL NOT NULL)",
        # Timed approvals live in the approval centre, which knows what they cover.
        "DROP TABLE IF EXISTS trust_timed_approvals",
        # The command a decision was about, whole: the detail is a short one-line mention.
        "ALTER TABLE trust_consent_events ADD COLUMN command TEXT",
    ])

    def record_consent(kind, summary, detail="", source_label="", error_summary=None, command=None):
        event_id = "ce_" + secrets.token_hex(8)
        app.db.execute(
            "INSERT INTO trust_consent_events (id, ts, kind, summary, detail, source_label, error_summary, command)"
            " VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
            (event_id, time.time(), kind, summary, detail, source_label, error_summary, command))
        return event_id

    def record_receipt(what, why="", where="", where_kind="", tools=(), source="agent"):
        receipt_id = "rc_" + secrets.token_hex(8)
        app.db.execute(
            "INSERT INTO trust_receipts (id, ts, what, why, place, where_kind, tools, source)"
            " VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
            (receipt_id, time.time(), what, why, where, where_kind, "\n".join(tools), source))
        return receipt_id

    app.state["trust_record_consent"] = record_consent
    app.state["trust_record_receipt"] = record_receipt

    def on_approval(request, phase: str) -> None:
        # Only an answer is a decision; a question that timed out or was withdrawn is none.
        if phase != "resolved" or request.state != "answered":
            return
        kind, summary, detail, command = approval_decision(center, request)
        record_consent(kind, summary, detail=detail, source_label="Chat", command=command)

    center = approval_center.install(app)
    center.listeners.append(on_approval)

    def pending_offers() -> int:
        try:
            row = app.db.query_one("SELECT COUNT(*) AS n FROM grant_offers WHERE status = 'pending'")
        except Exception:
            return 0
        return int(row["n"]) if row else 0

    def conversation_title(thread_id: str) -> str:
        title_of = app.state.get("conversation_title")
        title = title_of(thread_id) if title_of is not None else None
        return title or "Untitled"

    def shell_allowance_row(allowance, seconds_left: float) -> dict:
        ends = datetime.datetime.now() + datetime.timedelta(seconds=max(0.0, seconds_left))
        return {
            # The command whole, as the question showed it: this text and no other runs unasked.
            # It stands apart from the label, for the app to show it line by line, as the question did.
            "id": "shell:" + allowance.id, "label": "Shell command", "command": allowance.command,
            "detail": "Runs without asking in \u201c%s\u201d until %s" % (
                conversation_title(allowance.thread_id), ends.strftime("%H:%M")),
            "enabled": True, "severity": "warn", "revoke_target": "shell:" + allowance.id,
            "revoke_limit": "Kavo asks again before this command runs next; a run already started goes on.",
        }

    def allowances():
        rows = []
        prefs = app.prefs.load()
        for key, (label, detail, limit) in SWITCH_ROWS.items():
            if prefs.get(key) is True:
                rows.append({"id": "switch:" + key, "label": label, "detail": detail, "enabled": True,
                             "severity": "warn", "revoke_target": "switch:" + key, "revoke_limit": limit})
        for folder in granted_folders(prefs):
            rows.append({
                "id": "folder:" + folder, "label": "Folder " + Path(folder).name, "detail": folder,
                "enabled": True, "severity": "info", "revoke_target": "folder:" + folder,
                "revoke_limit": "Stops future reads and writes in this folder; files already touched stay as they are.",
            })
        levels = app.prefs.section("abilities")
        for ability, label in ABILITY_LABELS.items():
            level = levels.get(ability)
            if level in ("allowed", "notify"):
                rows.append({
                    "id": "ability:" + ability, "label": label,
                    "detail": "Acts without asking" if level == "allowed" else "Acts and tells you",
                    "enabled": True, "severity": "warn" if level == "allowed" else "info",
                    "revoke_target": "ability:" + ability, "settings_pane": "advanced",
                })
        for allowance, seconds_left in center.live_allowances():
            rows.append(shell_allowance_row(allowance, seconds_left))
        pending = pending_offers()
        rows.append({
            "id": "grant_offers", "label": "Ability offers", "enabled": pending > 0,
            "detail": "%d waiting for your answer" % pending if pending else "Nothing waiting",
            "severity": "info" if pending else "ok", "settings_pane": "activity", "pending_count": pending,
        })
        return rows

    @app.get("trust/allowances")
    def list_allowances(req):
        items = allowances()
        posture = "open" if any(a.get("severity") == "warn" for a in items) else "guarded"
        return 200, {"schema": "kavo-trust-allowances-v1", "generated_at": _iso(time.time()),
                     "allowances": items, "posture_level": posture}

    @app.get("trust/consent_events")
    def list_consent_events(req):
        limit, offset = _limit(req), _offset(req)
        rows = app.db.query("SELECT * FROM trust_consent_events ORDER BY ts DESC, id DESC LIMIT ? OFFSET ?",
                            (limit + 1, offset))
        events = [{
            "id": r["id"], "ts": _iso(r["ts"]), "kind": r["kind"], "summary": r["summary"],
            "detail": r["detail"] or None, "source_label": r["source_label"] or None,
            "error_summary": r["error_summary"], "command": r["command"],
        } for r in rows[:limit]]
        return 200, {"schema": "kavo-consent-events-v1", "events": events,
                     "next_cursor": str(offset + limit) if len(rows) > limit else None}

    @app.get("trust/receipts")
    def list_receipts(req):
        limit, offset = _limit(req), _offset(req)
        rows = app.db.query("SELECT * FROM trust_receipts ORDER BY ts DESC, id DESC LIMIT ? OFFSET ?",
                            (limit + 1, offset))
        receipts = [{
            "ts": _iso(r["ts"]), "what": r["what"], "why": r["why"], "where": r["place"] or None,
            "where_kind": r["where_kind"] or None, "tools": [t for t in r["tools"].split("\n") if t],
            "source": r["source"],
        } for r in rows[:limit]]
        return 200, {"schema": "kavo-receipts-v1", "receipts": receipts,
                     "next_cursor": str(offset + limit) if len(rows) > limit else None}

    @app.post("trust/revoke")
    def revoke(req):
        target = req.json_object().get("target")
        if not isinstance(target, str) or not target:
            raise HttpError(400, "target must be a non-empty string")
        known = {a["revoke_target"]: a for a in allowances() if a.get("revoke_target")}
        allowance = known.get(target)
        if allowance is None:
            raise HttpError(400, "unknown_target", payload={"ok": False, "error": "unknown_target",
                                                            "message": "That allowance is no longer active."})
        kind, _, value = target.partition(":")
        if kind == "folder":
            app.prefs.update(revoked(app.prefs.load(), value))
        elif kind == "ability":
            app.prefs.update({"_config_abilities": {value: "ask"}})
        elif kind == "shell":
            center.revoke_allowance(value)
        elif kind == "switch":
            # Turning a switch off needs no proof; the approval centre ends its windows as it hears of it.
            app.prefs.update({value: False})
        named = allowance["label"] + (": " + allowance["command"] if allowance.get("command") else "")
        event_id = record_consent("revoke", "Turned off " + named, detail=allowance.get("detail") or "",
                                  source_label="Trust")
        return 200, {"ok": True, "consent_event_id": event_id}

    def running_threads():
        ids = app.state.get("chat_running_thread_ids")
        return ids() if ids is not None else []

    def search_row(search):
        local = uses_local_engine(app, search)
        url = search_engine_url(search, local)
        if not local and not url:
            # No engine of the user's own: searches go to the public fallback, which is not
            # contacted just to fill a status.
            return {"ok": True, "use_local_docker": False, "detail": PUBLIC_SEARCH_DETAIL}
        return {"ok": search_engine_answers(url), "use_local_docker": local, "detail": None}

    def summary():
        prefs = app.prefs.load()
        model_url = prefs.get("backend_base_url") or os.environ.get("KAVO_OPENAI_BASE_URL") or ""
        engine = chat_agent.chosen_engine(prefs) if model_url else ""
        # Working only when the endpoint answers now, not merely when one is set.
        model_check = model_health.endpoint_check(app, prefs)
        search = app.prefs.section("search")
        kanban_cfg = app.prefs.section("kanban")
        counts = {"running": 0, "queued": 0, "blocked": 0}
        try:
            for row in app.db.query("SELECT status, COUNT(*) AS n FROM kanban_tasks GROUP BY status"):
                if row["status"] in counts:
                    counts[row["status"]] = int(row["n"])
                elif row["status"] in ("ready", "todo"):
                    counts["queued"] += int(row["n"])
        except Exception:
            pass
        jobs = []
        try:
            jobs = app.db.query("SELECT * FROM scheduled_jobs ORDER BY id")
        except Exception:
            pass
        workspace = app.config.kavo_dir / "memory"
        mesh = {"mesh_listening": False, "known_peer_count": 0, "active_session_count": 0}
        try:
            row = app.db.query_one("SELECT COUNT(*) AS n FROM mesh_known_peers")
            mesh["known_peer_count"] = int(row["n"]) if row else 0
        except Exception:
            pass
        approvals_total = pending_offers()
        return {
            "scheduled_jobs_active": len(jobs),
            "schedule_hints": [{
                "id": j["id"], "schedule": j["title"],
                "last_run_at": _iso(j["last_run_at"]) if j["last_run_at"] else None,
                "runs_completed": j["runs"],
            } for j in jobs[:5]],
            # Working only when the engine answers now, not merely when an address is set.
            "search": search_row(search),
            "mesh": mesh,
            "kanban": {"enabled": bool(kanban_cfg.get("enabled", False)), **counts},
            "approvals": {"total": approvals_total},
            "model": {"ok": model_check["ok"], "engine": engine or ("external" if model_url else None),
                      "detail": None if model_check["ok"] else (model_check["error"] if model_url
                                                                else "No model configured")},
            "activity": {"active_count": 0, "active_runs_estimate": len(running_threads())},
            "memory": {"schema": "kavo-memory-snapshot-v1", "ok": True, "workspace_reachable": workspace.is_dir(),
                       "workspace_folder_name": workspace.name},
            "generated_at_ms": int(time.time() * 1000),
        }

    @app.get("activity/trust_summary")
    def trust_summary(req):
        return 200, summary()

    if app.config.test_host:
        @app.post("test/trust/consent_event")
        def add_consent_event(req):
            body = req.json_object()
            return 200, {"id": record_consent(str(body.get("kind", "approve")), str(body.get("summary", "")),
                                              str(body.get("detail", "")), str(body.get("source_label", "")),
                                              body.get("error_summary"),
                                              body["command"] if isinstance(body.get("command"), str) else None)}

        @app.post("test/trust/receipt")
        def add_receipt(req):
            body = req.json_object()
            return 200, {"id": record_receipt(str(body.get("what", "")), str(body.get("why", "")),
                                              str(body.get("where", "")), str(body.get("where_kind", "")))}

