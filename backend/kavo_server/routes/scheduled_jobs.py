"""Scheduled jobs: the backend's own recurring work, which the activity feed can run again.

POST "scheduled_jobs/<id>/run" runs a known job once more: it answers {"ok": true, "run_id"} at
once and reports the run on the activity channel as source "scheduled_job" ("started", then
"completed"); an unknown job is 404 and the path id "_invalid_id_" 400. GET "scheduled_jobs" lists
the jobs. Test hosts add jobs with POST "test/scheduled_jobs" ({"id", "title"}).
"""

from __future__ import annotations

import re
import threading
import time

from ..server import HttpError
from ..lazy_pattern import LazyPattern
from ..lazy_module import secrets

INVALID_ID = "_invalid_id_"
JOB_ID = LazyPattern(r"[A-Za-z0-9_.:-]{1,128}")
RUN_SECONDS = 0.2


def register(app):
    app.migrate("scheduled_jobs", [
        "CREATE TABLE IF NOT EXISTS scheduled_jobs ("
        " id TEXT PRIMARY KEY, title TEXT NOT NULL, runs INTEGER NOT NULL DEFAULT 0, last_run_at REAL)",
    ])

    def job_json(row) -> dict:
        return {"id": row["id"], "title": row["title"], "runs": row["runs"], "last_run_at": row["last_run_at"]}

    def record(state: str, summary: str, job_id: str, run_id: str) -> None:
        recorder = app.state.get("activity_record")
        if recorder is not None:
            recorder("scheduled_job", state, summary, job_id=job_id, run_id=run_id)

    @app.get("scheduled_jobs")
    def list_jobs(req):
        return {"jobs": [job_json(r) for r in app.db.query("SELECT * FROM scheduled_jobs ORDER BY id")]}

    @app.post("scheduled_jobs/<id>/run")
    def run_job(req):
        job_id = req.params["id"]
        if job_id == INVALID_ID:
            raise HttpError(400, "invalid id")
        row = app.db.query_one("SELECT * FROM scheduled_jobs WHERE id = ?", (job_id,))
        if row is None:
            raise HttpError(404, "job not found")
        run_id = "sjrun_" + secrets.token_hex(8)
        title = row["title"]
        app.db.execute("UPDATE scheduled_jobs SET runs = runs + 1, last_run_at = ? WHERE id = ?", (time.time(), job_id))
        record("started", "Running " + title, job_id, run_id)

        def finish():
            time.sleep(RUN_SECONDS)
            record("completed", "Finished " + title, job_id, run_id)

        threading.Thread(target=finish, name="scheduled-job-run", daemon=True).start()
        return {"ok": True, "run_id": run_id}

    if not app.config.test_host:
        return

    @app.post("test/scheduled_jobs")
    def add_job(req):
        body = req.json_object()
        job_id = body.get("id")
        title = body.get("title") if isinstance(body.get("title"), str) else "Scheduled job"
        if not isinstance(job_id, str) or not JOB_ID.fullmatch(job_id) or job_id == INVALID_ID:
            raise HttpError(400, "invalid id")
        app.db.execute("INSERT OR REPLACE INTO scheduled_jobs (id, title) VALUES (?, ?)", (job_id, title))
        return {"ok": True}
