"""Diagnostics: the doctor report and the ledger of the backend's own background runs.

GET "diagnostics/doctor" runs real checks of its own (storage, the app bridge's /health, the model
endpoint, the download tools) and answers {"ok", "elapsed_ms", "checks", "warnings",
"autonomy_posture", "knowledge_surface", "downloads_surface", "skip_reason_catalog"}; a check that
raises makes the whole report 500 {"error"}.

GET "task_ledger/recent" lists background runs newest first ("limit" 1 to 200, default 50; "kind"
and "status" exact filters): {"rows": [{"run_id", "kind", "status", "task_name", "ts_start",
"ts_end", "duration_ms", "error_summary", "skip_reason"}]}. Runs are recorded from the activity
events of the backend's own machinery (scheduled jobs as "cron", idle ticks, heartbeats, webhooks
and browser runs); app.state["task_ledger_record"] records one directly. Test hosts add rows with
POST "test/task_ledger/run" and make the doctor fail with POST "test/diagnostics/fail" {"fail"}.
"""

from __future__ import annotations

import datetime
import os
import time
from pathlib import Path

from .. import model_health
from .. import http_client
from ..server import HttpError
from ..lazy_module import secrets, shutil

SOURCE_KINDS = {"scheduled_job": "cron", "idle_tick": "idle_tick", "heartbeat": "heartbeat",
                "webhook": "webhook", "browser": "browser"}
END_STATES = {"completed": "ok", "error": "error", "failed": "error", "timeout": "timeout", "skipped": "skipped",
              "cancelled": "error", "stopped": "error"}
KINDS = ("cron", "webhook", "heartbeat", "idle_tick", "browser")
PROBE_SECONDS = 2.0

SKIP_REASONS = {
    "mesh_thread:": {"title": "Conversation belongs to a mesh peer",
                     "hint": "Runs for conversations another computer owns are left to that computer."},
    "per-thread cooldown": {"title": "Cooling down",
                            "hint": "The same conversation was handled moments ago; the next run waits for the cool-down."},
    "daily idle tick limit": {"title": "Daily limit reached",
                              "hint": "Idle work runs a limited number of times a day; it starts again tomorrow."},
    "__fallback__": {"title": "Skipped by policy",
                     "hint": "The backend decided this run was not needed right now."},
}


def _iso(ts: float) -> str:
    return datetime.datetime.fromtimestamp(ts, datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%S.%fZ")


def _probe(url: str, token: str = "") -> tuple:
    request = http_client.Request(url, headers={"X-Auth-Token": token} if token else {})
    try:
        with http_client.urlopen(request, timeout=PROBE_SECONDS) as reply:
            return True, reply.status
    except http_client.HTTPError as error:
        return False, error.code
    except (http_client.URLError, OSError, ValueError) as error:
        reason = getattr(error, "reason", error)
        return False, str(reason) or type(error).__name__


def register(app):
    app.migrate("diagnostics", [
        "CREATE TABLE IF NOT EXISTS task_ledger ("
        " run_id TEXT PRIMARY KEY, kind TEXT NOT NULL, status TEXT NOT NULL, task_name TEXT NOT NULL,"
        " ts_start REAL NOT NULL, ts_end REAL, error_summary TEXT NOT NULL DEFAULT '',"
        " skip_reason TEXT NOT NULL DEFAULT '')",
        "CREATE INDEX IF NOT EXISTS task_ledger_start ON task_ledger (ts_start)",
    ])
    forced_failure = {"message": None}

    def record_run(kind, status, task_name, run_id=None, error_summary="", skip_reason="", ended=True):
        run_id = run_id or "run_" + secrets.token_hex(8)
        now = time.time()
        row = app.db.query_one("SELECT * FROM task_ledger WHERE run_id = ?", (run_id,))
        if row is None:
            app.db.execute(
                "INSERT INTO task_ledger (run_id, kind, status, task_name, ts_start, ts_end, error_summary, skip_reason)"
                " VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                (run_id, kind, status, task_name, now, now if ended else None, error_summary, skip_reason))
        else:
            app.db.execute("UPDATE task_ledger SET status = ?, ts_end = ?, error_summary = ?, skip_reason = ?"
                           " WHERE run_id = ?",
                           (status, now if ended else None, error_summary, skip_reason, run_id))
        return run_id

    app.state["task_ledger_record"] = record_run

    def on_event(channel, event):
        if channel != "activity" or not isinstance(event, dict):
            return
        kind = SOURCE_KINDS.get(event.get("source"))
        if kind is None:
            return
        state = str(event.get("state", "")).lower()
        run_id = event.get("run_id") or event.get("job_id")
        if not isinstance(run_id, str) or not run_id:
            return
        name = str(event.get("job_id") or event.get("summary") or kind)
        if state == "started":
            record_run(kind, "running", name, run_id=run_id, ended=False)
        elif state in END_STATES:
            error = str(event.get("summary", "")) if END_STATES[state] in ("error", "timeout") else ""
            record_run(kind, END_STATES[state], name, run_id=run_id, error_summary=error,
                       skip_reason=str(event.get("skip_reason", "")))

    app.bus.add_observer(on_event)

    def check(name, ok, **detail):
        return {"name": name, "ok": bool(ok), "detail": detail}

    def storage_check():
        home = app.config.kavo_dir
        app.db.query_one("SELECT 1")
        writable = os.access(str(home), os.W_OK)
        free = shutil.disk_usage(str(home)).free // (1024 * 1024)
        if not writable:
            return check("storage", False, error="the data folder is not writable")
        # The pane shows each detail as "key: value": the key and value read as words, with the unit.
        return check("storage", True, **{"free space": "%d MB" % free})

    def bridge_check():
        base = (app.config.calendar_url or "").strip()
        if not base:
            return check("bridge", False, error="KAVO_CALENDAR_URL is not set")
        reachable, status = _probe(base.rstrip("/") + "/health", app.config.bridge_token)
        if reachable:
            return check("bridge", True, status=status)
        if isinstance(status, int):
            return check("bridge", False, error="the bridge answered HTTP %d" % status)
        return check("bridge", False, error="unreachable")

    def model_check():
        result = model_health.endpoint_check(app, app.prefs.load())
        return check("model", result.pop("ok"), **result)

    def tools_check():
        ytdlp = shutil.which("yt-dlp") is not None
        ffmpeg = shutil.which("ffmpeg") is not None
        return check("download tools", ytdlp and ffmpeg,
                     **{"yt-dlp": "found" if ytdlp else "missing", "ffmpeg": "found" if ffmpeg else "missing"})

    def autonomy():
        levels = app.prefs.section("abilities")
        notes = ["%s acts without asking" % ability for ability, level in sorted(levels.items()) if level == "allowed"]
        return {"level": "warn" if notes else "ok", "notes": notes}

    def knowledge_surface():
        try:
            rows = app.db.query("SELECT slug, digest_status, job_running FROM knowledge_corpora")
        except Exception:
            return None
        return {"corpus_count": len(rows),
                "running_corpora": [r["slug"] for r in rows if r["job_running"]],
                "failed_corpora": [r["slug"] for r in rows if r["digest_status"] == "failed"],
                "stale_corpora": [r["slug"] for r in rows if r["digest_status"] == "stale"]}

    def downloads_surface():
        section = app.prefs.section("downloads")
        override = section.get("downloads_dir_override")
        is_override = isinstance(override, str) and bool(override.strip())
        folder = Path(override.strip()).expanduser() if is_override else Path.home() / "Downloads"
        valid = folder.is_dir() if is_override else True
        ytdlp = shutil.which("yt-dlp") is not None
        ffmpeg = shutil.which("ffmpeg") is not None
        hints = []
        if not ytdlp:
            hints.append("Install yt-dlp for video downloads")
        if not ffmpeg:
            hints.append("Install ffmpeg to convert media")
        return {"basic_ready": valid, "ready": valid and ytdlp, "ytdlp_found": ytdlp, "ffmpeg_found": ffmpeg,
                "playwright_installed": shutil.which("playwright") is not None, "playwright_browsers_ready": False,
                "browser_extension_capture_enabled": False, "browser_extension_pinned": False,
                "downloads_dir": str(folder), "is_override": is_override, "override_valid": valid,
                "fix_hints": hints}

    @app.get("diagnostics/doctor")
    def doctor(req):
        started = time.monotonic()
        try:
            if forced_failure["message"]:
                raise RuntimeError(forced_failure["message"])
            checks = [storage_check(), bridge_check(), model_check(), tools_check()]
            posture = autonomy()
            warnings = ["%s: %s" % (c["name"], c["detail"].get("error")) for c in checks
                        if not c["ok"] and c["detail"].get("error")]
            report = {
                "ok": all(c["ok"] for c in checks),
                "checks": checks,
                "warnings": warnings,
                "autonomy_posture": posture,
                "downloads_surface": downloads_surface(),
                "skip_reason_catalog": SKIP_REASONS,
            }
            knowledge = knowledge_surface()
            if knowledge is not None:
                report["knowledge_surface"] = knowledge
        except Exception as error:
            raise HttpError(500, str(error) or type(error).__name__)
        report["elapsed_ms"] = int((time.monotonic() - started) * 1000)
        return 200, report

    @app.get("task_ledger/recent")
    def recent_runs(req):
        try:
            limit = max(1, min(200, int(req.query.get("limit", "50"))))
        except ValueError:
            raise HttpError(400, "limit must be a number")
        clauses, params = [], []
        for name in ("kind", "status"):
            value = req.query.get(name)
            if value:
                clauses.append("%s = ?" % name)
                params.append(value)
        where = (" WHERE " + " AND ".join(clauses)) if clauses else ""
        rows = app.db.query("SELECT * FROM task_ledger" + where + " ORDER BY ts_start DESC, run_id LIMIT ?",
                            (*params, limit))
        return 200, {"rows": [{
            "run_id": r["run_id"], "kind": r["kind"], "status": r["status"], "task_name": r["task_name"],
            "ts_start": _iso(r["ts_start"]), "ts_end": _iso(r["ts_end"]) if r["ts_end"] is not None else None,
            "duration_ms": int((r["ts_end"] - r["ts_start"]) * 1000) if r["ts_end"] is not None else None,
            "error_summary": r["error_summary"] or None, "skip_reason": r["skip_reason"] or None,
        } for r in rows]}

    if app.config.test_host:
        @app.post("test/task_ledger/run")
        def add_run(req):
            body = req.json_object()
            kind = body.get("kind", "cron")
            if kind not in KINDS:
                raise HttpError(400, "unknown kind")
            return 200, {"run_id": record_run(kind, str(body.get("status", "ok")), str(body.get("task_name", "")),
                                              error_summary=str(body.get("error_summary", "")),
                                              skip_reason=str(body.get("skip_reason", "")))}

        @app.post("test/diagnostics/fail")
        def fail_doctor(req):
            message = req.json_object().get("fail")
            forced_failure["message"] = message if isinstance(message, str) and message else None
            return 200, {"ok": True}
