"""Approval requests raised on demand, for the app's integration tests (test hosts only)."""

import threading

from .. import approvals
from ..server import HttpError


def register(app):
    center = approvals.install(app)
    jobs = {}
    jobs_lock = threading.Lock()

    @app.post("test/approvals/raise")
    def raise_request(req):
        body = req.json_object()
        kind_of = body.get("type")
        if kind_of not in ("shell", "user_decision"):
            raise HttpError(400, "type must be shell or user_decision")
        fields = {}
        for key in ("command", "description", "details", "context"):
            if key in body:
                fields[key] = body[key]
        kind = body.get("kind") if isinstance(body.get("kind"), str) else None
        timeout = body.get("timeout_seconds", 300)
        if not isinstance(timeout, (int, float)) or isinstance(timeout, bool):
            raise HttpError(400, "timeout_seconds must be a number")
        request = center.raise_request(kind_of, kind=kind, fields=fields, timeout=timeout,
                                       allow_cache=body.get("allow_cache") is True)
        # The agent side waits on a thread of its own, as a tool would.
        threading.Thread(target=center.wait, args=(request,), daemon=True).start()
        return 200, {"request_id": request.id}

    @app.get("test/approvals/requests/<id>")
    def request_state(req):
        state = center.state_of(req.params["id"])
        if state is None:
            raise HttpError(404, "not found")
        return 200, state

    @app.post("test/approvals/requests/<id>/drop")
    def drop(req):
        return 200, {"dropped": center.drop(req.params["id"])}

    @app.post("test/approvals/shell")
    def run_shell(req):
        body = req.json_object()
        command = body.get("command")
        if not isinstance(command, str):
            raise HttpError(400, "command required")
        thread_id = body.get("thread_id") if isinstance(body.get("thread_id"), str) else "test"
        job = {"done": False, "success": None, "summary": None, "events": []}

        def work():
            ok, summary = approvals.run_shell_tool(thread_id, command, job["events"].append)
            with jobs_lock:
                job.update({"done": True, "success": ok, "summary": summary})

        with jobs_lock:
            job_id = str(len(jobs) + 1)
            jobs[job_id] = job
        threading.Thread(target=work, daemon=True).start()
        return 200, {"job_id": job_id}

    @app.get("test/approvals/shell/<id>")
    def shell_job(req):
        with jobs_lock:
            job = jobs.get(req.params["id"])
            if job is None:
                raise HttpError(404, "not found")
            return 200, {"done": job["done"], "success": job["success"], "summary": job["summary"],
                         "events": [e.get("type") for e in job["events"]]}
