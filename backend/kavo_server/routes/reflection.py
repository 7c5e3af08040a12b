"""The weekly self-review, task-completion metrics and the skills lists of the Advanced settings.

"Run now" writes an insights block into ~/.kavo/memory/insights.md: a summary from the configured
model endpoint when one answers, otherwise a built-in summary that says no model wrote it. Open
loops are the activity sources whose last event of the past week failed. Capability signals are
recorded by other modules through app.state["record_capability_signal"](source, success).
"""

from __future__ import annotations

import threading
import time
from datetime import datetime, timezone

from .. import chat_agent, logs
from ..private_files import encoded_text, text_for_update, write_private_atomic

log = logs.get(__name__)

SOURCE_LABELS = {"kanban": "Kanban tasks", "task_plan": "In-thread plans", "research": "Research runs"}
METRICS_WINDOW_DAYS = 30
WEEK_SECONDS = 7 * 86400


def _iso_now() -> str:
    return datetime.now(timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")


def _week_id() -> str:
    year, week, _ = datetime.now(timezone.utc).isocalendar()
    return "%d-W%02d" % (year, week)


def register(app):
    app.migrate("reflection", [
        "CREATE TABLE IF NOT EXISTS reflection_runs (id INTEGER PRIMARY KEY AUTOINCREMENT, week_id TEXT NOT NULL,"
        " ran_at TEXT NOT NULL, open_loops INTEGER NOT NULL, has_utility_text INTEGER NOT NULL)",
        "CREATE TABLE IF NOT EXISTS capability_signals (id INTEGER PRIMARY KEY AUTOINCREMENT, source TEXT NOT NULL,"
        " label TEXT NOT NULL, success INTEGER NOT NULL, ts REAL NOT NULL)",
        "CREATE TABLE IF NOT EXISTS skills_archive (name TEXT PRIMARY KEY, archived_at REAL NOT NULL)",
        "CREATE TABLE IF NOT EXISTS skills_lifecycle_runs (id INTEGER PRIMARY KEY AUTOINCREMENT,"
        " pending_rejected INTEGER NOT NULL, scheduled_prompts_updated INTEGER NOT NULL, ran_at TEXT NOT NULL)",
    ])
    run_lock = threading.Lock()

    def record_capability_signal(source: str, success: bool, label: str = "") -> None:
        app.db.execute("INSERT INTO capability_signals (source, label, success, ts) VALUES (?, ?, ?, ?)",
                       (source, label or SOURCE_LABELS.get(source, source), int(bool(success)), time.time()))

    app.state["record_capability_signal"] = record_capability_signal

    # -- Weekly self-review ---------------------------------------------------------------

    @app.get("background/reflection/status")
    def reflection_status(req):
        row = app.db.query_one("SELECT week_id, ran_at FROM reflection_runs ORDER BY id DESC LIMIT 1")
        reply = {"enabled": app.prefs.section("ledger_reflection").get("enabled") is True}
        if row is not None:
            reply["last_run"] = {"last_week_id": row["week_id"], "last_run_ts": row["ran_at"]}
        return reply

    def failing_sources():
        since = int((time.time() - WEEK_SECONDS) * 1000)
        try:
            rows = app.db.query(
                "SELECT e.group_key AS source, e.state AS state FROM activity_events e"
                " JOIN (SELECT group_key, MAX(seq) AS seq FROM activity_events WHERE ts_ms >= ? GROUP BY group_key) last"
                " ON e.seq = last.seq", (since,))
        except Exception:  # the activity module may be absent
            return []
        return sorted({row["source"] for row in rows if row["state"] in ("failed", "error")})

    def model_summary(lines):
        config = chat_agent.model_config(app.prefs.load())
        if config is None:
            return None
        history = [{"role": "system", "content": "Summarise this background-task health report in two sentences."},
                   {"role": "user", "content": "\n".join(lines)}]
        try:
            text = "".join(chat_agent.model_chunks(config, history, threading.Event())).strip()
        except Exception as exc:  # any failure falls back to the built-in summary
            log.warning("self-review summary failed: %s", type(exc).__name__)
            return None
        return text or None

    @app.post("background/reflection/run_now")
    def run_now(req):
        if not run_lock.acquire(blocking=False):
            return {"skipped": "A self-review is already running."}
        try:
            failing = failing_sources()
            lines = ["Background sources failing at their last run this week: %d." % len(failing)]
            lines += ["- %s" % source for source in failing]
            summary = model_summary(lines)
            has_utility_text = summary is not None
            if summary is None:
                summary = "Built-in summary (no model is configured, so no model wrote this): %d failing source%s." % (
                    len(failing), "" if len(failing) == 1 else "s")
            week, ran_at = _week_id(), _iso_now()
            memory = app.config.kavo_dir / "memory"
            memory.mkdir(parents=True, exist_ok=True)
            insights = memory / "insights.md"
            previous = text_for_update(insights)
            block = "\n## Self-review %s (%s)\n\n%s\n%s\n" % (week, ran_at, summary, "\n".join(lines[1:]))
            write_private_atomic(insights, encoded_text(previous + block))
            app.db.execute("INSERT INTO reflection_runs (week_id, ran_at, open_loops, has_utility_text) VALUES (?, ?, ?, ?)",
                           (week, ran_at, len(failing), int(has_utility_text)))
            return {"ok": True, "has_utility_text": has_utility_text, "open_loops": len(failing), "week_id": week}
        finally:
            run_lock.release()

    # -- Task-completion metrics ----------------------------------------------------------

    @app.get("evolution/capability_metrics")
    def capability_metrics(req):
        since = time.time() - METRICS_WINDOW_DAYS * 86400
        by_source = {}
        total = 0
        for row in app.db.query("SELECT source, MAX(label) AS label, COUNT(*) AS signals, SUM(success) AS successes"
                                " FROM capability_signals WHERE ts >= ? GROUP BY source", (since,)):
            signals, successes = int(row["signals"]), int(row["successes"] or 0)
            total += signals
            by_source[row["source"]] = {"label": row["label"], "signals": signals, "successes": successes,
                                        "success_rate": successes / signals if signals else 0.0}
        reply = {"signal_count": total, "window_days": METRICS_WINDOW_DAYS, "by_source": by_source}
        # The pending count belongs to the module that keeps the proposals, when it is there.
        pending = app.state.get("pending_skills_count")
        if callable(pending):
            reply["pending_proposals"] = int(pending())
        return reply

    # -- Skills lists ---------------------------------------------------------------------

    @app.get("skills/archived")
    def archived(req):
        return {"archived": [row["name"] for row in app.db.query("SELECT name FROM skills_archive ORDER BY archived_at, name")]}

    @app.get("skills/lifecycle_status")
    def lifecycle_status(req):
        row = app.db.query_one("SELECT pending_rejected, scheduled_prompts_updated, ran_at FROM skills_lifecycle_runs"
                               " ORDER BY id DESC LIMIT 1")
        reply = {"enabled": app.prefs.value("skills_lifecycle_enabled", True) is not False, "last_counts": {}}
        if row is not None:
            reply["last_counts"] = {"pending_rejected": row["pending_rejected"],
                                    "scheduled_prompts_updated": row["scheduled_prompts_updated"]}
            reply["last_run_ts"] = row["ran_at"]
        return reply

    if app.config.test_host:
        @app.post("test/evolution/signals")
        def add_signals(req):
            for signal in req.json_object().get("signals", []):
                record_capability_signal(str(signal.get("source", "")), bool(signal.get("success")), str(signal.get("label", "")))

        @app.post("test/skills/archived")
        def add_archived(req):
            for name in req.json_object().get("names", []):
                app.db.execute("INSERT OR REPLACE INTO skills_archive (name, archived_at) VALUES (?, ?)", (str(name), time.time()))

        @app.post("test/skills/lifecycle_run")
        def add_lifecycle_run(req):
            body = req.json_object()
            app.db.execute("INSERT INTO skills_lifecycle_runs (pending_rejected, scheduled_prompts_updated, ran_at)"
                           " VALUES (?, ?, ?)", (int(body.get("pending_rejected", 0)),
                                                 int(body.get("scheduled_prompts_updated", 0)), _iso_now()))
