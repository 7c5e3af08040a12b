"""The agent's task board: tasks, runs (attempts) and named jobs in SQLite (the jobs' routes and
tools are `kanban_jobs.py`), a live event stream, and a dispatcher loop that hands ready tasks to workers.

Every change goes out on the bus channel "kanban" as one event with "kanban_event", and, when
the task came from a conversation, as a "kanban_event" on that conversation's chat stream.
Settings come from the `_config_kanban` preference section: "enabled", "tick_seconds",
"concurrency" (workers at once per assignee, its lane), "max_concurrency" (all lanes together),
"default_claim_ttl_seconds", "failure_limit", "retry_backoff_base_seconds" and
"retry_backoff_cap_seconds". A worker is one agent turn: the chat's tool loop, with its tools,
questions, switches, bounds and deadline, and each of its steps in the run's progress log. A claim
older than its time to live is taken back as a crashed attempt. A failed attempt waits
base x 2^(failures - 1) seconds (at most the cap) before the next one, and the failure that reaches
the limit gives up: the task is blocked until the user unblocks it.
"""

import json
import re
import threading
import time
import types
from datetime import datetime, timezone

from .. import chat_agent, logs, tool_loop
from ..lazy_pattern import LazyPattern
from ..server import EventStream, HttpError
from ..tool_events import ToolCard
from ._kanban_fields import body_text, utc_stamp
from .kanban_jobs import job_tools, jobs_enabled
from ..lazy_module import secrets

log = logs.get("kavo.kanban")

CHANNEL = "kanban"
STATUSES = ("todo", "ready", "in_progress", "blocked", "done", "cancelled", "gave_up")
ACTIVE_STATUSES = ("todo", "ready", "in_progress", "blocked")
FINISHED_STATUSES = ("done", "cancelled", "gave_up")
MAX_LIMIT = 500
# The most runs one request answers: a task retried for days has far more.
MAX_RUNS_LIMIT = 500
WORKER_MODES = ("normal", "block", "fail", "give_up", "hold")
EVENT_FIELDS = ("run_id", "attempt", "outcome")
ORPHANED_RUN_TEXT = "Stopped when the backend restarted"
CLAIM_EXPIRED_TEXT = "The worker held the task longer than a claim lasts; the task was taken back"
TIMED_OUT_TEXT = "The attempt ran out of time: the model took longer than a worker's turn may run"
ROUNDS_TEXT = "The attempt stopped at the most rounds of tools one turn may run"
WORKER_PROMPT = ("You complete one task of the user's task board, on your own: no one reads along while you "
                 "work. Use the tools you need; save a finished deliverable in Results. End with the result, "
                 "or with what is missing.")
# What one step of the progress log keeps of a call's arguments and result.
PREVIEW_CHARACTERS = 500
# Workers at once per assignee when the section names none; any other assignee runs one at a time.
LANE_DEFAULTS = {"general": 3, "research": 2, "web_research_light": 3, "extraction": 2, "code_readonly": 4,
                 "ops_cautious": 1, "bash": 1, "triage": 1}
MAX_LANE_WORKERS = 32
# Every filed task sets a worker asking the model: one message (and its follow-ups) files only a few.
MAX_TASKS_PER_REPLY = 10
TASKS_LIMIT_TEXT = ("one message may file at most 10 tasks, with the follow-ups after it; this one was not "
                    "filed. Gather the rest into fewer tasks, or ask the user.")


def retry_stamp(ts):
    return datetime.fromtimestamp(ts, tz=timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")


def _int_setting(section, key, fallback, low, high):
    value = section.get(key, fallback)
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        return fallback
    return max(low, min(high, value))


def _task_json(row):
    return {
        "id": row["id"],
        "title": row["title"],
        "body": row["body"],
        "status": row["status"],
        "assignee": row["assignee"],
        "assignee_display": row["assignee_display"],
        "tenant": row["tenant"],
        "priority": int(row["priority"]),
        "parent_ids": json.loads(row["parent_ids"]),
        "origin_thread_id": row["origin_thread_id"],
        "tags": json.loads(row["tags"]),
        "metadata": json.loads(row["metadata"]),
        "failure_count": int(row["failure_count"]),
        "last_attempt": int(row["last_attempt"]),
        "claim_handle": row["claim_handle"],
        "claim_expires_at": row["claim_expires_at"],
        "deadline_at": row["deadline_at"],
        "next_eligible_at": row["next_eligible_at"],
        "created_at": row["created_at"],
        "updated_at": row["updated_at"],
        "completed_at": row["completed_at"],
    }


def _run_json(row):
    return {
        "id": row["id"],
        "task_id": row["task_id"],
        "attempt": int(row["attempt"]),
        "outcome": row["outcome"],
        "assignee": row["assignee"],
        "assignee_display": row["assignee_display"],
        "handle_id": row["handle_id"],
        "claim_token": "",
        "summary": row["summary"],
        "metadata": json.loads(row["metadata"]),
        "error": row["error"],
        "typed_reason": row["typed_reason"],
        "typed_reason_label": "",
        "next_action": row["next_action"],
        "tail_excerpt": row["tail_excerpt"],
        "handoff_source": "",
        "harness_synthesized": bool(row["harness_synthesized"]),
        "started_at": row["started_at"],
        "ended_at": row["ended_at"],
    }


def _priority(value):
    """A priority as stored: an integer SQLite can hold (64 bits)."""
    if isinstance(value, bool) or not isinstance(value, int):
        raise HttpError(400, "priority must be an integer")
    if not -2 ** 63 <= value < 2 ** 63:
        raise HttpError(400, "priority is out of range")
    return value


def _text_list(body, key):
    value = body.get(key) or []
    if not isinstance(value, list) or not all(isinstance(v, str) for v in value):
        raise HttpError(400, "%s must be a list of text" % key)
    return value


def _words(text):
    return [w for w in re.findall(r"\w+", text.lower()) if len(w) > 1]


class Worker:
    """One attempt's worker: its lane, its stop and the model response it reads, so a stop also
    wakes a read that waits on the model."""

    def __init__(self, assignee):
        self.assignee = assignee
        self.stop = threading.Event()
        self.response = None

    def keep_response(self, response):
        self.response = response
        if self.stop.is_set():
            chat_agent.cut_response(response)

    def cancel(self):
        self.stop.set()
        response = self.response
        if response is not None:
            chat_agent.cut_response(response)


def register(app):
    app.migrate("kanban", [
        """CREATE TABLE IF NOT EXISTS kanban_tasks (
            id TEXT PRIMARY KEY, title TEXT NOT NULL, body TEXT NOT NULL, status TEXT NOT NULL,
            assignee TEXT NOT NULL, assignee_display TEXT NOT NULL, tenant TEXT NOT NULL,
            priority INTEGER NOT NULL, parent_ids TEXT NOT NULL, origin_thread_id TEXT NOT NULL,
            tags TEXT NOT NULL, metadata TEXT NOT NULL, failure_count INTEGER NOT NULL,
            last_attempt INTEGER NOT NULL, claim_handle TEXT NOT NULL, claim_expires_at TEXT NOT NULL,
            deadline_at TEXT NOT NULL, next_eligible_at TEXT NOT NULL, next_eligible_ts REAL NOT NULL,
            created_at TEXT NOT NULL, updated_at TEXT NOT NULL, completed_at TEXT NOT NULL,
            seq INTEGER NOT NULL)""",
        """CREATE TABLE IF NOT EXISTS kanban_runs (
            id TEXT PRIMARY KEY, task_id TEXT NOT NULL, attempt INTEGER NOT NULL, outcome TEXT NOT NULL,
            assignee TEXT NOT NULL, assignee_display TEXT NOT NULL, handle_id TEXT NOT NULL,
            summary TEXT NOT NULL, metadata TEXT NOT NULL, error TEXT NOT NULL, typed_reason TEXT NOT NULL,
            next_action TEXT NOT NULL, tail_excerpt TEXT NOT NULL, harness_synthesized INTEGER NOT NULL,
            started_at TEXT NOT NULL, ended_at TEXT NOT NULL)""",
        "CREATE INDEX IF NOT EXISTS kanban_runs_task ON kanban_runs (task_id, attempt)",
        """CREATE TABLE IF NOT EXISTS kanban_jobs (
            id TEXT PRIMARY KEY, assignee TEXT NOT NULL, title TEXT NOT NULL, instructions TEXT NOT NULL,
            retired INTEGER NOT NULL, created_at TEXT NOT NULL)""",
    ])
    # Boards stored before jobs had charters get the newer columns.
    job_columns = {r["name"] for r in app.db.query("PRAGMA table_info(kanban_jobs)")}
    for column, default in (("owns", "''"), ("never", "''"), ("base_profile", "'general'"), ("deny_tools", "'[]'")):
        if column not in job_columns:
            app.db.execute("ALTER TABLE kanban_jobs ADD COLUMN %s TEXT NOT NULL DEFAULT %s" % (column, default))

    lock = threading.RLock()
    # "now" holds a test host's fixed time for the dispatcher; None is the real clock.
    state = {"worker_mode": "normal", "nudged": threading.Event(), "running": False, "now": None, "ticks": 0}
    released = threading.Event()  # lets "hold" workers finish
    active_workers = {}  # task id -> its Worker

    # -- storage helpers ------------------------------------------------------------------

    def settings():
        section = app.prefs.section("kanban")
        # 0 turns the wait off; boards stored before the setting had its pane name used the short one.
        base = _int_setting(section, "retry_backoff_base_seconds",
                            _int_setting(section, "retry_base_seconds", 30, 0, 3600), 0, 3600)
        lanes = section.get("concurrency")
        lanes = lanes if isinstance(lanes, dict) else {}
        return {
            "enabled": section.get("enabled", True) is not False,
            "tick_seconds": _int_setting(section, "tick_seconds", 2.0, 0.05, 3600),
            "max_concurrency": int(_int_setting(section, "max_concurrency", 16, 1, 64)),
            "lanes": {name: int(_int_setting(lanes, name, LANE_DEFAULTS.get(name, 1), 0, MAX_LANE_WORKERS))
                      for name in set(LANE_DEFAULTS) | {k for k in lanes if isinstance(k, str)}},
            "claim_ttl_seconds": _int_setting(section, "default_claim_ttl_seconds", 900, 30, 86400),
            "failure_limit": int(_int_setting(section, "failure_limit", 3, 1, 100)),
            "retry_backoff_base_seconds": base,
            "retry_backoff_cap_seconds": max(base, _int_setting(section, "retry_backoff_cap_seconds", 900, 0, 86400)),
        }

    def load(task_id):
        row = app.db.query_one("SELECT * FROM kanban_tasks WHERE id = ?", (task_id,))
        return _task_json(row) if row else None

    def require(task_id):
        task = load(task_id)
        if task is None:
            raise HttpError(404, "no such task")
        return task

    def update(task_id, expect_status=None, **fields):
        """Returns whether the row changed; with `expect_status` only a task still in that status does."""
        fields["updated_at"] = utc_stamp()
        for key in ("parent_ids", "tags", "metadata"):
            if key in fields:
                fields[key] = json.dumps(fields[key])
        # Column names come from this module only, never from a request.
        assignments = ", ".join("%s = ?" % k for k in fields)
        sql = "UPDATE kanban_tasks SET %s WHERE id = ?" % assignments
        params = (*fields.values(), task_id)
        if expect_status is not None:
            sql += " AND status = ?"
            params += (expect_status,)
        return app.db.execute(sql, params).rowcount > 0

    def publish(kind, task, **extra):
        event = {
            "type": "kanban_event",
            "kanban_event": kind,
            "task_id": task["id"] if task else "",
            "from_status": extra.pop("from_status", ""),
            "to_status": extra.pop("to_status", task["status"] if task else ""),
            "assignee": task["assignee"] if task else "",
            "assignee_display": task["assignee_display"] if task else "",
            "tenant": task["tenant"] if task else "default",
            "origin_thread_id": task["origin_thread_id"] if task else "",
        }
        event.update(extra)
        app.bus.publish(CHANNEL, event)
        thread = event.get("origin_thread_id") or ""
        if thread and task:
            chat_event = dict(event, title=task["title"], thread_id=thread)
            app.bus.publish("chat:" + thread, chat_event)

    def children_of(task_id):
        rows = app.db.query("SELECT * FROM kanban_tasks WHERE parent_ids LIKE ?", ('%"' + task_id + '"%',))
        return [_task_json(r) for r in rows if task_id in json.loads(r["parent_ids"])]

    def set_status(task, status, kind="status", automatic=False, **extra):
        """Moves a task; `extra` holds columns to change and run fields for the event.

        An `automatic` move (dispatcher, worker) applies only while the task is still in the status it
        was read in, so a user's block or cancel made meanwhile is never overwritten; it returns None
        when it lost that race."""
        before = task["status"]
        changes = {"status": status}
        if status in FINISHED_STATUSES:
            changes["completed_at"] = utc_stamp()
        if status != "in_progress":
            changes["claim_handle"] = ""
            changes["claim_expires_at"] = ""
        event_fields = {k: extra.pop(k) for k in list(extra) if k in EVENT_FIELDS}
        changes.update(extra)
        if not update(task["id"], expect_status=before if automatic else None, **changes):
            return None if automatic else load(task["id"])
        fresh = load(task["id"])
        if "failure_count" in changes:
            event_fields["failure_count"] = changes["failure_count"]
        publish(kind, fresh, from_status=before, to_status=status, **event_fields)
        if "in_progress" in (before, status):
            record_worker_activity(kind, fresh, before, event_fields.get("run_id", ""))
        return fresh

    def record_worker_activity(kind, task, before, run_id, note=""):
        """A worker's attempt in the agent's activity, where the rest of its work is listed: its
        start, its tool steps and how it ended (done, failed and retried, given up, blocked, stopped)."""
        recorder = app.state.get("activity_record")
        if recorder is None:
            return
        title = "\u201c%s\u201d" % (task["title"] or task["id"])
        error = ""
        if run_id and kind in ("failed", "gave_up", "blocked"):
            row = app.db.query_one("SELECT error FROM kanban_runs WHERE id = ?", (run_id,))
            error = row["error"].strip() if row is not None else ""
        reason = (" \u2014 " + error) if error else ""
        if kind == "progress":
            state, summary = "progress", note
        elif task["status"] == "in_progress":
            state, summary = "started", "Working on the board task %s (attempt %d)" % (title, task["last_attempt"])
        elif kind == "completed":
            state, summary = "completed", "Finished the board task %s" % title
        elif kind == "failed":
            state, summary = "error", "The board task %s failed%s; it is tried again" % (title, reason)
        elif kind == "gave_up":
            state, summary = "error", "Gave up on the board task %s after %d failed attempts%s" % (
                title, task["failure_count"], reason)
        elif task["status"] == "cancelled":
            state, summary = "cancelled", "The board task %s was cancelled" % title
        else:
            state, summary = "stopped", "The board task %s stopped: %s%s" % (
                title, task["status"].replace("_", " "), reason)
        recorder("kanban-worker", state, summary, job_id=task["id"], run_id=run_id,
                 thread_id=task["origin_thread_id"],
                 meta={"kanban_task_id": task["id"], "task_title": task["title"], "assignee": task["assignee"],
                       "assignee_display": task["assignee_display"], "origin_thread_id": task["origin_thread_id"]})

    def create(body, origin=""):
        title = body_text(body, "title", limit=500)
        text = body_text(body, "body")
        assignee = body_text(body, "assignee", "general", 200) or "general"
        priority = _priority(body.get("priority", 3))
        tags = _text_list(body, "tags")
        parents = _text_list(body, "parent_ids")
        for parent in parents:
            if load(parent) is None:
                raise HttpError(400, "no such parent task")
        metadata = {}
        profile = body_text(body, "specifier_profile", limit=200)
        if profile:
            metadata["specifier_profile"] = profile
        given = body.get("metadata")
        # Only the run folder is taken from the caller; everything else in metadata is the board's.
        if isinstance(given, dict) and isinstance(given.get("web_act_run_dir"), str):
            metadata["web_act_run_dir"] = given["web_act_run_dir"][:1000]
        origin = origin or body_text(body, "origin_thread_id", limit=200)
        tenant = body_text(body, "tenant", "default", 200) or "default"
        status = "todo" if any(load(p)["status"] != "done" for p in parents) else "ready"
        task_id = "task_" + secrets.token_hex(6)
        now = utc_stamp()
        with lock:
            seq = (app.db.query_one("SELECT COALESCE(MAX(seq), 0) + 1 AS n FROM kanban_tasks")["n"])
            app.db.execute(
                "INSERT INTO kanban_tasks VALUES (?, ?, ?, ?, ?, '', ?, ?, ?, ?, ?, ?, 0, 0, '', '', '', '', 0, ?, ?, '', ?)",
                (task_id, title, text, status, assignee, tenant, priority, json.dumps(parents), origin,
                 json.dumps(tags), json.dumps(metadata), now, now, seq))
        task = load(task_id)
        publish("created", task, to_status=status)
        state["nudged"].set()
        return task

    app.state["kanban_create_task"] = create

    # -- routes ---------------------------------------------------------------------------

    @app.get("kanban/tasks")
    def list_tasks(req):
        try:
            limit = max(1, min(MAX_LIMIT, int(req.query.get("limit", "200"))))
        except ValueError:
            raise HttpError(400, "limit must be a number")
        origin = req.query.get("origin_thread_id", "")
        if origin:
            rows = app.db.query("SELECT * FROM kanban_tasks WHERE origin_thread_id = ? ORDER BY seq DESC LIMIT ?",
                                (origin, limit))
        else:
            rows = app.db.query("SELECT * FROM kanban_tasks ORDER BY seq DESC LIMIT ?", (limit,))
        return {"tasks": [_task_json(r) for r in rows]}

    @app.post("kanban/tasks")
    def create_task(req):
        return 201, create(req.json_object())

    @app.get("kanban/tasks/search")
    def search_tasks(req):
        words = _words(req.query.get("q", ""))
        tenant = req.query.get("tenant", "")
        try:
            limit = max(1, min(100, int(req.query.get("limit", "20"))))
        except ValueError:
            raise HttpError(400, "limit must be a number")
        hits = []
        for row in app.db.query("SELECT * FROM kanban_tasks ORDER BY seq DESC"):
            if tenant and row["tenant"] != tenant:
                continue
            title, body = _words(row["title"]), _words(row["body"])
            score = sum(2.0 * title.count(w) + body.count(w) for w in words)
            if score > 0:
                task = _task_json(row)
                task["_search_score"] = round(score / max(1, len(words)), 4)
                task["_source"] = "text"
                hits.append(task)
        hits.sort(key=lambda t: -t["_search_score"])
        return {"tasks": hits[:limit]}

    @app.post("kanban/tasks/clear")
    def clear_tasks(req):
        body = req.json_object()
        status = body_text(body, "status", limit=50)
        if status not in STATUSES:
            raise HttpError(400, "unknown status")
        tenant = body_text(body, "tenant", "", 200)
        deleted, skipped = [], 0
        with lock:
            for row in app.db.query("SELECT * FROM kanban_tasks WHERE status = ?", (status,)):
                if tenant and row["tenant"] != tenant:
                    continue
                if row["id"] in active_workers or any(c["status"] in ACTIVE_STATUSES for c in children_of(row["id"])):
                    skipped += 1
                    continue
                app.db.execute("DELETE FROM kanban_tasks WHERE id = ?", (row["id"],))
                app.db.execute("DELETE FROM kanban_runs WHERE task_id = ?", (row["id"],))
                deleted.append(row["id"])
        if deleted:
            app.bus.publish(CHANNEL, {"type": "kanban_event", "kanban_event": "bulk_cleared", "task_id": "",
                                      "to_status": status})
        return {"deleted_count": len(deleted), "skipped_count": skipped, "deleted_ids": deleted}

    @app.get("kanban/tasks/<id>")
    def get_task(req):
        return require(req.params["id"])

    @app.patch("kanban/tasks/<id>")
    def patch_task(req):
        task = require(req.params["id"])
        body = req.json_object()
        changes = {}
        if "title" in body:
            changes["title"] = body_text(body, "title", limit=500)
        if "body" in body:
            changes["body"] = body_text(body, "body")
        if "priority" in body:
            changes["priority"] = _priority(body["priority"])
        if "assignee" in body:
            assignee = body_text(body, "assignee", limit=200).strip()
            if not assignee:
                raise HttpError(400, "assignee must not be empty")
            if task["status"] == "in_progress" and body.get("force") is not True:
                return 409, {"error": "Task is being worked on; reassign with force to take it over."}
            changes["assignee"] = assignee
            changes["assignee_display"] = ""
        status = body.get("status")
        if status is not None and status not in STATUSES:
            return 400, {"error": "Unknown status: %s" % str(status)[:50]}
        if changes:
            update(task["id"], **changes)
        fresh = load(task["id"])
        if status is not None and status != task["status"]:
            # Under the lock a claim made meanwhile has its worker registered, and it stops too.
            with lock:
                cancel_worker(task["id"])
                if status == "ready":
                    fresh = set_status(load(task["id"]), "ready", next_eligible_at="", next_eligible_ts=0)
                    state["nudged"].set()
                else:
                    fresh = set_status(load(task["id"]), status)
        elif changes:
            publish("updated", fresh, to_status=fresh["status"])
        return fresh

    @app.delete("kanban/tasks/<id>")
    def delete_task(req):
        task = require(req.params["id"])
        active = [c for c in children_of(task["id"]) if c["status"] in ACTIVE_STATUSES]
        if active:
            return 409, {"error": "%d active %s depend on this task" % (
                len(active), "child task" if len(active) == 1 else "child tasks"),
                "code": "parent_of_active_children"}
        with lock:
            cancel_worker(task["id"])
            app.db.execute("DELETE FROM kanban_tasks WHERE id = ?", (task["id"],))
            app.db.execute("DELETE FROM kanban_runs WHERE task_id = ?", (task["id"],))
        publish("deleted", task, to_status="")
        return {"ok": True, "deleted": task["id"]}

    @app.post("kanban/tasks/<id>/block")
    def block_task(req):
        task = require(req.params["id"])
        reason = body_text(req.json_object(allow_empty=True), "reason", limit=500)
        with lock:
            cancel_worker(task["id"])
            metadata = dict(task["metadata"], block_reason=reason)
            return set_status(load(task["id"]) or task, "blocked", kind="blocked", metadata=metadata)

    @app.post("kanban/tasks/<id>/unblock")
    def unblock_task(req):
        task = require(req.params["id"])
        if task["status"] != "blocked":
            return 409, {"error": "Task is not blocked."}
        state["nudged"].set()
        # Unblocking a task that gave up starts its failures over: the retry gets the whole limit.
        return set_status(task, "ready", kind="unblocked", next_eligible_at="", next_eligible_ts=0, failure_count=0)

    @app.post("kanban/tasks/<id>/cancel")
    def cancel_task(req):
        task = require(req.params["id"])
        body = req.json_object(allow_empty=True)
        targets = [task]
        if body.get("cascade") is True:
            queue, seen = [task["id"]], {task["id"]}
            while queue:
                for child in children_of(queue.pop(0)):
                    if child["id"] not in seen:
                        seen.add(child["id"])
                        targets.append(child)
                        queue.append(child["id"])
        cancelled = []
        for target in targets:
            if target["status"] in FINISHED_STATUSES:
                continue
            with lock:
                cancel_worker(target["id"])
                set_status(load(target["id"]), "cancelled", kind="cancelled")
            cancelled.append(target["id"])
        return {"cancelled": cancelled}

    @app.get("kanban/tasks/<id>/runs")
    def task_runs(req):
        """The task's runs, newest first; with "limit" only that many, and "total" counts them all."""
        task_id = require(req.params["id"])["id"]
        sql = "SELECT * FROM kanban_runs WHERE task_id = ? ORDER BY attempt DESC, rowid DESC"
        params = (task_id,)
        if "limit" in req.query:
            try:
                limit = max(1, min(MAX_RUNS_LIMIT, int(req.query["limit"])))
            except ValueError:
                raise HttpError(400, "limit must be a number")
            sql += " LIMIT ?"
            params += (limit,)
        runs = [_run_json(r) for r in app.db.query(sql, params)]
        total = app.db.query_one("SELECT COUNT(*) AS n FROM kanban_runs WHERE task_id = ?", (task_id,))["n"]
        return {"runs": runs, "total": total}

    @app.get("kanban/tasks/<id>/similar")
    def similar_tasks(req):
        task = require(req.params["id"])
        try:
            limit = max(1, min(50, int(req.query.get("limit", "5"))))
        except ValueError:
            raise HttpError(400, "limit must be a number")
        tenant = req.query.get("tenant", "")
        words = set(_words(task["title"] + " " + task["body"]))
        scored = []
        for row in app.db.query("SELECT * FROM kanban_tasks WHERE id != ?", (task["id"],)):
            if tenant and row["tenant"] != tenant:
                continue
            overlap = len(words & set(_words(row["title"] + " " + row["body"])))
            if overlap:
                # The share of this task's words the other one has, as the row's match percentage.
                scored.append((overlap, row["seq"], dict(_task_json(row), _search_score=overlap / len(words))))
        scored.sort(key=lambda s: (-s[0], -s[1]))
        return {"tasks": [s[2] for s in scored[:limit]]}

    @app.post("kanban/dispatcher/nudge")
    def nudge(req):
        state["nudged"].set()
        return {"ok": True}

    @app.get("kanban/dispatcher/health")
    def health(req):
        config = settings()
        counts = {s: 0 for s in STATUSES}
        for row in app.db.query("SELECT status, COUNT(*) AS n FROM kanban_tasks GROUP BY status"):
            counts[row["status"]] = row["n"]
        return {"dispatcher": {
            "running": bool(state["running"] and config["enabled"]),
            "enabled": config["enabled"],
            "owner_process": True,
            "needs_restart": False,
            "tick_seconds": config["tick_seconds"],
            "max_concurrency": config["max_concurrency"],
            "active_workers": len(active_workers),
        }, "counts": counts}

    @app.get("kanban/stream")
    def stream(req):
        # The ":" comment tells the reader the stream is live before any change happens.
        return EventStream(app.bus.subscribe(CHANNEL), preamble=b": kanban stream open\n\n")

    # -- dispatcher and workers -------------------------------------------------------------

    def dispatcher_now():
        fixed = state["now"]
        return time.time() if fixed is None else fixed

    def retry_delay(config, failures):
        """Seconds a task waits after its `failures`-th failure in a row: the base, doubled for each
        failure before it, never more than the cap."""
        base = config["retry_backoff_base_seconds"]
        if base <= 0:
            return 0
        return min(config["retry_backoff_cap_seconds"], base * 2 ** min(failures - 1, 32))

    def record_failure(current, run_id, error, reason, outcome="crashed"):
        """Ends a failed attempt that is still open. A failure counts against the failure limit: below
        it the task waits for its retry in "ready"; the one that reaches it gives up, and the task waits
        in "blocked" (its last run "gave_up") until the user unblocks it."""
        with lock:
            if not run_is_open(run_id):
                return  # ended already, by the worker or by taking its claim back
            # The mission log ends in the failure: a step left open would read as done.
            append_progress(run_id, current, error, phase="error")
            config = settings()
            failures = current["failure_count"] + 1
            if failures >= config["failure_limit"]:
                finish_run(run_id, "gave_up", error=error, reason=reason)
                set_status(current, "blocked", kind="gave_up", automatic=True, failure_count=failures,
                           next_eligible_at="", next_eligible_ts=0, run_id=run_id, outcome="gave_up")
                return
            finish_run(run_id, outcome, error=error, reason=reason)
            eligible = dispatcher_now() + retry_delay(config, failures)
            set_status(current, "ready", kind="failed", automatic=True, failure_count=failures,
                       next_eligible_at=retry_stamp(eligible), next_eligible_ts=eligible,
                       run_id=run_id, outcome=outcome)

    def cancel_worker(task_id):
        worker = active_workers.get(task_id)
        if worker is not None:
            worker.cancel()

    def run_is_open(run_id):
        row = app.db.query_one("SELECT outcome FROM kanban_runs WHERE id = ?", (run_id,))
        return row is not None and row["outcome"] == "active"

    def append_progress(run_id, task, text, phase="status", tool="", call_id="", args_preview="",
                        result_preview=""):
        with lock:
            row = app.db.query_one("SELECT metadata, outcome FROM kanban_runs WHERE id = ?", (run_id,))
            if row is None or row["outcome"] != "active":
                return  # a worker whose claim was taken back writes no more into its run
            metadata = json.loads(row["metadata"])
            log_entries = metadata.setdefault("progress_log", [])
            # The entry form the app's mission log reads: one step of the worker, oldest first.
            entry = {"ts": utc_stamp(), "phase": phase, "note": text}
            if call_id:
                entry["call_id"] = call_id
            if tool:
                entry["tool"] = tool
            if args_preview:
                entry["args_preview"] = args_preview[:PREVIEW_CHARACTERS]
            if result_preview:
                entry["result_preview"] = result_preview[:PREVIEW_CHARACTERS]
            log_entries.append(entry)
            app.db.execute("UPDATE kanban_runs SET metadata = ? WHERE id = ?", (json.dumps(metadata), run_id))
        publish("progress", task, to_status="", run_id=run_id, progress_note=text,
                progress_index=len(log_entries) - 1)
        if phase == "start" and tool:
            record_worker_activity("progress", task, task["status"], run_id, note=text)

    def finish_run(run_id, outcome, summary="", error="", reason="", metadata=None):
        """Ends a run still open; whether this call ended it."""
        with lock:
            row = app.db.query_one("SELECT metadata FROM kanban_runs WHERE id = ? AND outcome = 'active'", (run_id,))
            if row is None:
                return False
            merged = json.loads(row["metadata"])
            merged.update(metadata or {})
            app.db.execute("UPDATE kanban_runs SET outcome = ?, summary = ?, error = ?, typed_reason = ?, metadata = ?, "
                           "ended_at = ? WHERE id = ?",
                           (outcome, summary, error, reason, json.dumps(merged), utc_stamp(), run_id))
            return True

    def worker_steps(run_id, task):
        """A tool event publisher that writes each call's start and end into the run's progress log."""
        def record(event):
            kind = event.get("type")
            call_id = event.get("tool_call_id") if isinstance(event.get("tool_call_id"), str) else ""
            tool = event.get("tool_name") if isinstance(event.get("tool_name"), str) else ""
            if kind == "tool_start":
                verb = event.get("display_verb") or tool.replace("_", " ")
                detail = event.get("display_detail") or ""
                note = "%s: %s" % (verb, detail) if isinstance(detail, str) and detail.strip() else str(verb)
                append_progress(run_id, task, note.strip()[:PREVIEW_CHARACTERS], phase="start", tool=tool,
                                call_id=call_id, args_preview=str(event.get("args_summary") or ""))
            elif kind == "tool_result":
                result = event.get("summary") if isinstance(event.get("summary"), str) else ""
                ok = event.get("success", True) is not False
                first_line = result.strip().split("\n", 1)[0] if result.strip() else ("Done" if ok else "Failed")
                append_progress(run_id, task, first_line[:PREVIEW_CHARACTERS], phase="done" if ok else "error",
                                tool=tool, call_id=call_id, result_preview=result)
        return record

    def job_of(assignee):
        """The named job a task is assigned to, or None for a profile's worker."""
        if not assignee.startswith("job:"):
            return None
        return app.db.query_one("SELECT * FROM kanban_jobs WHERE assignee = ?", (assignee,))

    def job_charter(job):
        text = "\n\nYou work as the job \u201c%s\u201d." % job["title"]
        if job["owns"].strip():
            text += " You own: %s." % job["owns"].strip().rstrip(".")
        if job["never"].strip():
            text += " You must never: %s." % job["never"].strip().rstrip(".")
        return text

    def claimable(task):
        """A job's task waits while named jobs are off or the job is retired."""
        if not task["assignee"].startswith("job:"):
            return True
        job = job_of(task["assignee"])
        return job is None or (jobs_enabled(app) and not job["retired"])

    def worker_turn(task, run_id, worker):
        """The worker's reply: (its text, or None with the failure's (error, reason, outcome))."""
        try:
            config = chat_agent.model_config(app.prefs.load())
        except Exception:  # noqa: BLE001 - a broken preference file means no model
            config = None
        if config is None:
            return "Task noted. " + chat_agent.NO_MODEL_TEXT, None
        job = job_of(task["assignee"])
        history = [{"role": "system", "content": WORKER_PROMPT + (job_charter(job) if job else "")},
                   {"role": "user", "content": task["title"] + "\n\n" + task["body"]}]
        # The conversation the task came from owns what it saves; the task itself asks and is bounded.
        ctx = chat_agent.ToolContext(task["origin_thread_id"] or task["id"], worker_steps(run_id, task), worker.stop)
        if job is not None:
            ctx.allowed_tools = frozenset(job_tools(job))
        ctx.asker = {"task_id": task["id"], "task_title": task["title"]}
        pieces = []
        for piece in tool_loop.agent_chunks(config, history, ctx, worker.keep_response):
            if piece is tool_loop.ROUND_BREAK:
                # What the model says before a round of tools is a status note; the result is its last word.
                note = "".join(pieces).strip()
                if note:
                    append_progress(run_id, task, note[:PREVIEW_CHARACTERS])
                pieces = []
                continue
            stripped = piece.strip()
            if stripped in (tool_loop.MODEL_TIME_LIMIT_TEXT, tool_loop.TIME_LIMIT_TEXT):
                return None, (TIMED_OUT_TEXT, "timed_out", "timed_out")
            if stripped == tool_loop.ROUNDS_LIMIT_TEXT % tool_loop.MAX_TOOL_ROUNDS:
                return None, (ROUNDS_TEXT, "round_limit", "crashed")
            pieces.append(piece)
        return "".join(pieces).strip() or "The model gave no answer.", None

    def run_worker(task, run_id, attempt, worker):
        mode = state["worker_mode"]
        stop = worker.stop
        try:
            append_progress(run_id, task, "Started attempt %d" % attempt)
            if mode == "hold":
                while not stop.is_set() and not released.is_set() and not app.stopping.is_set():
                    stop.wait(0.05)
            if stop.is_set() or app.stopping.is_set():
                finish_run(run_id, "cancelled")
                return
            current = load(task["id"])
            if current is None or current["status"] != "in_progress":
                finish_run(run_id, "cancelled")
                return
            if mode == "block":
                if finish_run(run_id, "blocked", error="Needs input", reason="needs_input",
                              metadata={"blockers": ["Waiting for the user"]}):
                    set_status(current, "blocked", kind="blocked", automatic=True, run_id=run_id, outcome="blocked")
                return
            if mode == "give_up":
                if finish_run(run_id, "crashed", error="The worker crashed", reason="worker_crashed"):
                    set_status(current, "gave_up", kind="gave_up", automatic=True,
                               failure_count=current["failure_count"] + 1, run_id=run_id, outcome="gave_up")
                return
            if mode == "fail":
                record_failure(current, run_id, "The worker crashed", "worker_crashed")
                return
            call_id = "call-" + secrets.token_hex(6)
            append_progress(run_id, current, "Working on the task", phase="start", tool="compose_result",
                            call_id=call_id)
            try:
                summary, failure = worker_turn(current, run_id, worker)
            except chat_agent.AgentError as exc:
                # A model that refuses or fails is a failed attempt like any other: it waits its
                # backoff, and the limit ends the retries.
                record_failure(current, run_id, str(exc), "model_error")
                return
            if stop.is_set():
                finish_run(run_id, "cancelled")
                return
            if failure is not None:
                record_failure(current, run_id, *failure)
                return
            append_progress(run_id, current, "Result ready", phase="done", tool="compose_result",
                            call_id=call_id, result_preview=summary[:200])
            with lock:
                if not finish_run(run_id, "completed", summary=summary, metadata={"tail_excerpt": summary[-200:]}):
                    return
                current = load(task["id"])
                if current is not None and current["status"] == "in_progress":
                    set_status(current, "done", kind="completed", automatic=True, run_id=run_id, outcome="completed")
        except Exception:  # noqa: BLE001 - a worker must never take the dispatcher down
            log.exception("kanban worker failed")
            current = load(task["id"])
            if current is not None and current["status"] == "in_progress":
                # Left in progress the task would wait for a worker that is gone.
                record_failure(current, run_id, "internal error", "internal_error")
            else:
                finish_run(run_id, "crashed", error="internal error", reason="internal_error")
        finally:
            # A worker whose claim was taken back may end after its task's next attempt began.
            if active_workers.get(task["id"]) is worker:
                active_workers.pop(task["id"], None)
            state["nudged"].set()

    def promote_children():
        for row in app.db.query("SELECT * FROM kanban_tasks WHERE status = 'todo'"):
            parents = json.loads(row["parent_ids"])
            if parents and all((load(p) or {}).get("status") == "done" for p in parents):
                set_status(_task_json(row), "ready", kind="promoted", automatic=True)

    def reclaim_expired():
        """Takes back the claims that outlived their time to live: each attempt ends as crashed (a
        failure like any other), its worker is stopped, and its lane is free again."""
        now = utc_stamp(dispatcher_now())
        rows = app.db.query("SELECT * FROM kanban_tasks WHERE status = 'in_progress' AND claim_expires_at != '' "
                            "AND claim_expires_at <= ?", (now,))
        for row in rows:
            task = _task_json(row)
            worker = active_workers.pop(task["id"], None)
            run = app.db.query_one("SELECT id FROM kanban_runs WHERE task_id = ? AND outcome = 'active' "
                                   "ORDER BY attempt DESC LIMIT 1", (task["id"],))
            # The attempt is ended first, so the stopped worker finds it closed and writes nothing.
            if run is not None:
                record_failure(task, run["id"], CLAIM_EXPIRED_TEXT, "claim_expired")
            else:
                set_status(task, "ready", kind="failed", automatic=True)
            if worker is not None:
                worker.cancel()

    def tick():
        config = settings()
        if not config["enabled"]:
            return
        promote_children()
        reclaim_expired()
        free = config["max_concurrency"] - len(active_workers)
        if free <= 0:
            return
        running = {}
        for worker in list(active_workers.values()):
            running[worker.assignee] = running.get(worker.assignee, 0) + 1
        now = dispatcher_now()
        rows = app.db.query("SELECT * FROM kanban_tasks WHERE status = 'ready' AND next_eligible_ts <= ? "
                            "ORDER BY priority, seq LIMIT ?", (now, MAX_LIMIT))
        for row in rows:
            if free <= 0:
                break
            task = _task_json(row)
            # Each assignee's lane runs as many workers at once as its setting says.
            lane = task["assignee"]
            if task["id"] in active_workers or running.get(lane, 0) >= config["lanes"].get(lane, 1):
                continue
            if not claimable(task):
                continue
            worker = claim(task, lane, now + config["claim_ttl_seconds"])
            if worker is None:
                continue
            running[lane] = running.get(lane, 0) + 1
            free -= 1

    def claim(task, lane, expires):
        """Claims a ready task and starts its worker; None when the task moved since it was read.
        Under the lock a user's move either comes first or finds the worker to stop."""
        attempt = task["last_attempt"] + 1
        run_id = "run_" + secrets.token_hex(6)
        handle = "worker_" + secrets.token_hex(4)
        with lock:
            app.db.execute("INSERT INTO kanban_runs VALUES (?, ?, ?, 'active', ?, ?, ?, '', '{}', '', '', '', '', 0, ?, '')",
                           (run_id, task["id"], attempt, task["assignee"], task["assignee_display"], handle, utc_stamp()))
            claimed = set_status(task, "in_progress", kind="claimed", automatic=True, last_attempt=attempt,
                                 claim_handle=handle, claim_expires_at=utc_stamp(expires), run_id=run_id,
                                 attempt=attempt)
            if claimed is None:  # blocked, cancelled or edited since the query
                app.db.execute("DELETE FROM kanban_runs WHERE id = ?", (run_id,))
                return None
            worker = Worker(lane)
            active_workers[task["id"]] = worker
        threading.Thread(target=run_worker, args=(claimed, run_id, attempt, worker), daemon=True,
                         name="kanban-worker").start()
        return worker

    def dispatcher_loop():
        state["running"] = True
        try:
            while not app.stopping.is_set():
                try:
                    tick()
                except Exception:  # noqa: BLE001
                    log.exception("kanban dispatcher tick failed")
                state["ticks"] += 1
                state["nudged"].wait(settings()["tick_seconds"])
                state["nudged"].clear()
        finally:
            state["running"] = False

    def end_orphaned_attempts():
        """A worker lives in one process only: attempts the last process left open have no worker any
        more, so they end as crashed and their tasks go back to "ready" for a fresh attempt."""
        now = utc_stamp()
        app.db.execute("UPDATE kanban_runs SET outcome = 'crashed', error = ?, typed_reason = 'backend_restarted', "
                       "ended_at = ? WHERE outcome IN ('', 'active')", (ORPHANED_RUN_TEXT, now))
        app.db.execute("UPDATE kanban_tasks SET status = 'ready', claim_handle = '', claim_expires_at = '', "
                       "next_eligible_at = '', next_eligible_ts = 0, updated_at = ? WHERE status = 'in_progress'",
                       (now,))

    end_orphaned_attempts()
    threading.Thread(target=dispatcher_loop, daemon=True, name="kanban-dispatcher").start()

    # -- the chat tool ------------------------------------------------------------------------

    def file_task(thread_id, title, tool_publish, assignee="general"):
        title = title.strip()[:500]
        card = ToolCard(tool_publish, "kanban_create_task", "Filing task", title, "rectangle.split.3x1", title)
        task = create({"title": title, "body": "", "assignee": assignee}, origin=thread_id)
        card.finish("Filed %s" % task["id"], True)
        return task

    def kanban_create_tool(thread_id, match, tool_publish):
        task = file_task(thread_id, match.group(1), tool_publish)
        return "Filed the task \u201c%s\u201d on the board." % chat_agent.escape_markers(task["title"])

    def job_assignee(arguments):
        """The assignee a filed task goes to: the named job the call gives it to, else a general worker."""
        named = chat_agent.text_argument(arguments, "job_id", limit=200, required=False)
        if not named:
            return "general", None
        job_id = named[len("job:"):] if named.startswith("job:") else named
        job = app.db.query_one("SELECT * FROM kanban_jobs WHERE id = ?", (job_id,))
        if job is None:
            raise chat_agent.ToolArgumentError("there is no job %s; hire it first with hire_job" % named)
        if job["retired"]:
            raise chat_agent.ToolArgumentError("%s is retired; only the user can reinstate it" % job["title"])
        if not jobs_enabled(app):
            raise chat_agent.ToolArgumentError("named jobs are turned off in Settings \u2192 Kanban")
        return job["assignee"], job

    def kanban_model_tool(ctx, arguments):
        # A task's worker works for the conversation the task came from, or for none.
        origin = "" if ctx.thread_id == ctx.asker.get("task_id") else ctx.thread_id
        title = chat_agent.text_argument(arguments, "title", limit=500)
        assignee, job = job_assignee(arguments)
        task = file_task(origin, title, ctx.publish, assignee)
        if job is not None:
            return "Filed the task %s \u201c%s\u201d for the job %s \u201c%s\u201d; it takes it up." % (
                task["id"], task["title"], job["id"], job["title"])
        return "Filed the task %s \u201c%s\u201d on the board; a worker takes it up." % (task["id"], task["title"])

    chat_agent.register_chat_tool(
        LazyPattern(r"\s*/task\s+(\S.*)$", re.DOTALL), kanban_create_tool, name="kanban_create_task",
        description="File a task on the user's task board, where a background worker takes it up.",
        parameters=chat_agent.object_schema(
            {"title": {"type": "string", "description": "what the task is, in a short sentence"},
             "job_id": {"type": "string", "description": "a hired named job to give the task to, for example: "
                                                         "job_1a2b3c4d5e (otherwise a general worker takes it)"}},
            ["title"]),
        handler=kanban_model_tool, per_reply_limit=MAX_TASKS_PER_REPLY, limit_text=TASKS_LIMIT_TEXT)

    # The board's state and task rows, for its test-host routes (testhost_kanban).
    app.state["kanban"] = types.SimpleNamespace(load=load, released=released, require=require, state=state, update=update)
