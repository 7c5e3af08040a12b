"""Named jobs of the task board: standing roles with a charter ("owns"), a stop-line ("never") and
the tools of a base profile less those taken away, which work the board's tasks assigned to
"job:<id>". The user hires, widens, retires and deletes them (Settings → Kanban); the chat's
`hire_job` and `update_job` hire one and only narrow one. The table is the board's (`kanban.py`).
"""

import json
import re

from .. import chat_agent
from ..lazy_pattern import LazyPattern
from ..server import HttpError
from ..tool_events import ToolCard
from ._kanban_fields import body_text, utc_stamp
from ..lazy_module import secrets

# Every hired job is a standing worker with its profile's tools: one message hires only a few.
MAX_JOBS_PER_REPLY = 3
JOBS_LIMIT_TEXT = ("one message may hire at most 3 jobs, with the follow-ups after it; this one was not "
                   "hired. Hire the ones that matter most, or ask the user.")


# The chat's tools each base profile grants, by the names the chat calls them; a job's denied
# tools are taken away from these. A job hires and narrows no jobs of its own.
JOB_PROFILE_TOOLS = {
    "general": ["read_file", "commit_results_deliverable", "kanban_create_task", "remember", "calendar_events",
                "reminders_list", "update_task_plan"],
    "research": ["read_file", "commit_results_deliverable", "remember"],
    "web_research_light": ["commit_results_deliverable"],
    "extraction": ["read_file", "commit_results_deliverable"],
    "code_readonly": ["read_file"],
    "ops_cautious": ["read_file", "shell"],
    "bash": ["read_file", "shell", "commit_results_deliverable"],
}


PROFILE_TOOLS_TEXT = "; ".join("%s: %s" % (name, ", ".join(tools)) for name, tools in JOB_PROFILE_TOOLS.items())


def job_tools(row):
    """The tools the job may use: its profile's, less those taken away."""
    deny = job_deny_tools(row)
    return [t for t in JOB_PROFILE_TOOLS.get(row["base_profile"], []) if t not in deny]


def job_deny_tools(row):
    try:
        tools = json.loads(row["deny_tools"] or "[]")
    except ValueError:
        return []
    return [t for t in tools if isinstance(t, str)] if isinstance(tools, list) else []


def job_json(row):
    deny = job_deny_tools(row)
    tools = job_tools(row)
    return {
        "id": row["id"],
        "assignee": row["assignee"],
        "title": row["title"],
        "instructions": row["instructions"],
        "owns": row["owns"],
        "never": row["never"],
        "base_profile": row["base_profile"],
        "deny_tools": deny,
        "tools": tools,
        "compiled_tool_count": len(tools),
        "retired": bool(row["retired"]),
        "created_at": row["created_at"],
    }


def jobs_enabled(app):
    """Named jobs are on unless the user turned them off ("_config_jobs" "enabled" false)."""
    return app.prefs.section("jobs").get("enabled") is not False


def register(app):
    def require_job(job_id):
        row = app.db.query_one("SELECT * FROM kanban_jobs WHERE id = ?", (job_id,))
        if row is None:
            raise HttpError(404, "no such job")
        return row

    @app.get("jobs")
    def list_jobs(req):
        rows = app.db.query("SELECT * FROM kanban_jobs ORDER BY created_at, id")
        return {"jobs": [job_json(r) for r in rows]}

    def job_tool_list(body, key):
        value = body.get(key, [])
        if not isinstance(value, list) or not all(isinstance(t, str) for t in value):
            raise HttpError(400, key + " must be a list of tool names")
        return value

    def job_profile(body, fallback):
        profile = body.get("base_profile", fallback)
        if profile not in JOB_PROFILE_TOOLS:
            raise HttpError(400, "unknown base_profile")
        return profile

    def hire(body):
        title = body_text(body, "title", limit=200).strip()
        if not title:
            raise HttpError(400, "title must not be empty")
        job_id = "job_" + secrets.token_hex(5)
        app.db.execute(
            "INSERT INTO kanban_jobs (id, assignee, title, instructions, retired, created_at, owns, never, "
            "base_profile, deny_tools) VALUES (?, ?, ?, ?, 0, ?, ?, ?, ?, ?)",
            (job_id, "job:" + job_id, title, body_text(body, "instructions"), utc_stamp(), body_text(body, "owns"),
             body_text(body, "never"), job_profile(body, "general"), json.dumps(job_tool_list(body, "deny_tools"))))
        return require_job(job_id)

    @app.post("jobs")
    def create_job(req):
        return 201, job_json(hire(req.json_object()))

    @app.patch("jobs/<id>")
    def patch_job(req):
        job = require_job(req.params["id"])
        body = req.json_object()
        title = body_text(body, "title", job["title"], 200).strip() or job["title"]
        instructions = body_text(body, "instructions", job["instructions"])
        profile = job_profile(body, job["base_profile"])
        allowed = set(job_tool_list(body, "remove_deny_tools"))
        deny = [t for t in job_deny_tools(job) if t not in allowed]
        app.db.execute(
            "UPDATE kanban_jobs SET title = ?, instructions = ?, base_profile = ?, deny_tools = ? WHERE id = ?",
            (title, instructions, profile, json.dumps(deny), job["id"]))
        return 200, {"ok": True}

    @app.post("jobs/<id>/retire")
    def retire_job(req):
        job = require_job(req.params["id"])
        app.db.execute("UPDATE kanban_jobs SET retired = 1 WHERE id = ?", (job["id"],))
        # Unfinished work of this job will not be claimed any more.
        stranded = app.db.query_one(
            "SELECT COUNT(*) AS n FROM kanban_tasks WHERE assignee = ? AND status IN ('todo', 'ready', 'blocked')",
            (job["assignee"],))
        return 200, {"ok": True, "stranded": stranded["n"]}

    @app.post("jobs/<id>/reinstate")
    def reinstate_job(req):
        require_job(req.params["id"])
        app.db.execute("UPDATE kanban_jobs SET retired = 0 WHERE id = ?", (req.params["id"],))
        return 200, {"ok": True}

    @app.delete("jobs/<id>")
    def delete_job(req):
        job = require_job(req.params["id"])
        if not job["retired"]:
            raise HttpError(409, "retire the job before deleting it")
        app.db.execute("DELETE FROM kanban_jobs WHERE id = ?", (job["id"],))
        return 200, {"ok": True}

    # -- the chat's hire and narrow tools ------------------------------------------------------

    def job_tool_card(tool_name, verb, detail, publish, work):
        card = ToolCard(publish, tool_name, verb, detail, "person.badge.plus", detail)
        try:
            text, ok = work()
        except HttpError as exc:
            text, ok = "Not done: %s." % exc.message, False
        card.finish(text, ok)
        return text, ok

    def model_answer(outcome):
        text, ok = outcome
        if not ok:
            # The model reads the refusal as an error; the card already shows it failed.
            raise chat_agent.ToolArgumentError(text)
        return text

    def hirebody_text(job):
        row = job_json(job)
        return ("Hired the job %s \u201c%s\u201d (%s; its tools: %s). Give it work with kanban_create_task and "
                "job_id %s. Widening, retiring and deleting it are the user's, in Settings \u2192 Kanban."
                % (row["id"], row["title"], row["base_profile"], ", ".join(row["tools"]) or "none", row["id"]))

    def hire_job_tool(thread_id, match, publish):
        title = match.group(1).strip()[:200]
        return chat_agent.escape_markers(job_tool_card(
            "hire_job", "Hiring", title, publish, lambda: (hirebody_text(hire({"title": title})), True))[0])

    def hire_job_model_tool(ctx, arguments):
        title = chat_agent.text_argument(arguments, "title", limit=200)
        body = {"title": title, "owns": chat_agent.text_argument(arguments, "owns", required=False),
                "never": chat_agent.text_argument(arguments, "never", required=False),
                "base_profile": arguments.get("base_profile") or "general",
                "deny_tools": arguments.get("deny_tools") or []}
        return model_answer(job_tool_card("hire_job", "Hiring", title, ctx.publish,
                                          lambda: (hirebody_text(hire(body)), True)))

    def narrow(job_id, tools):
        job = app.db.query_one("SELECT * FROM kanban_jobs WHERE id = ?", (job_id,))
        if job is None:
            return "there is no job %s" % job_id, False
        if job["retired"]:
            return "%s is retired; only the user can reinstate it" % job["title"], False
        granted = job_tools(job)
        unknown = [t for t in tools if t not in granted]
        if unknown:
            return ("%s is not among the tools %s may use (%s)"
                    % (", ".join(unknown), job["title"], ", ".join(granted) or "none"), False)
        deny = job_deny_tools(job)
        deny += [t for t in dict.fromkeys(tools) if t not in deny]
        app.db.execute("UPDATE kanban_jobs SET deny_tools = ? WHERE id = ?", (json.dumps(deny), job["id"]))
        row = job_json(require_job(job["id"]))
        return ("Narrowed %s \u201c%s\u201d: it may no longer use %s; its tools: %s."
                % (row["id"], row["title"], ", ".join(tools), ", ".join(row["tools"]) or "none")), True

    def update_job_tool(thread_id, match, publish):
        job_id, tools = match.group(1), [t for t in re.split(r"[\s,]+", match.group(2)) if t]
        return chat_agent.escape_markers(job_tool_card(
            "update_job", "Narrowing job", job_id, publish, lambda: narrow(job_id, tools))[0])

    def update_job_model_tool(ctx, arguments):
        job_id = chat_agent.text_argument(arguments, "job_id", limit=200)
        tools = arguments.get("deny_tools")
        if not isinstance(tools, list) or not tools or not all(isinstance(t, str) and t.strip() for t in tools):
            raise chat_agent.ToolArgumentError('"deny_tools" must be a non-empty list of tool names.')
        return model_answer(job_tool_card("update_job", "Narrowing job", job_id, ctx.publish,
                                          lambda: narrow(job_id, [t.strip() for t in tools])))

    chat_agent.register_chat_tool(
        LazyPattern(r"\s*/hire\s+(\S.*)$", re.DOTALL), hire_job_tool, name="hire_job",
        description="Hire a named job: a standing role with a charter (what it owns) and a stop-line (what it must "
                    "never do), working the board's tasks assigned to it with the tools of its base profile. "
                    "Only the user can widen, retire or delete a job.",
        parameters=chat_agent.object_schema({
            "title": {"type": "string", "description": "the job's name, for example: Release notes editor"},
            "owns": {"type": "string", "description": "its charter: what it is responsible for"},
            "never": {"type": "string", "description": "its stop-line: what it must never do"},
            "base_profile": {"type": "string", "enum": list(JOB_PROFILE_TOOLS),
                             "description": "the tools it starts from (default general)"},
            "deny_tools": {"type": "array", "items": {"type": "string"},
                           "description": "tools of its profile it may not use, named as you call them: "
                                          + PROFILE_TOOLS_TEXT}}, ["title"]),
        handler=hire_job_model_tool, per_reply_limit=MAX_JOBS_PER_REPLY, limit_text=JOBS_LIMIT_TEXT,
        available=lambda: jobs_enabled(app))
    chat_agent.register_chat_tool(
        LazyPattern(r"\s*/narrow\s+(\S+)\s+(\S.*)$", re.DOTALL), update_job_tool, name="update_job",
        description="Narrow a named job: take tools of its base profile away from it. A job can only be narrowed "
                    "here; widening it is the user's.",
        parameters=chat_agent.object_schema({
            "job_id": {"type": "string", "description": "the job's id, for example: job_1a2b3c4d5e"},
            "deny_tools": {"type": "array", "items": {"type": "string"},
                           "description": "the tools it may no longer use, named as you call them: "
                                          + PROFILE_TOOLS_TEXT}}, ["job_id", "deny_tools"]),
        handler=update_job_model_tool, available=lambda: jobs_enabled(app))
