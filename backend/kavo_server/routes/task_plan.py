"""Task plans: the agent's ordered steps for multi-step work in a conversation.

GET "task_plan?thread_id=" answers {"thread_id", "plan", "updated_at", "stale_hint"} ("plan" null
when the conversation has none); DELETE removes the plan (404 when there is none). The agent
writes plans with its built-in "/plan" tool. Every change sends "task_plan_updated" to each open
chat stream of that conversation.

The tool:
  /plan <title>: <step>; <step>; ...   a new plan, every step pending
  /plan add <text>                     one more pending step
  /plan step <n> <status> [note]       step n (from 1) gets a status word and, optionally, a note
  /plan stale <hint>                   a warning that the plan may be out of date ("/plan stale" drops it)
  /plan clear                          removes the plan
"""

from __future__ import annotations

import json
import re
from datetime import datetime, timezone

from .. import chat_agent
from ..server import HttpError
from ..tool_events import ToolCard
from .chat import channel, valid_thread_id
from ..lazy_pattern import LazyPattern
from ..lazy_module import secrets

TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Optional

STATUSES = ("pending", "in_progress", "done", "skipped", "blocked")
MAX_STEPS = 200
MAX_TEXT = 2000
INVALID_ID = "_invalid_id_"

PLAN_ACTIONS = ("create", "add_step", "update_step", "mark_stale", "clear")

TOOL_PATTERN = LazyPattern(r"\s*/plan(?:\s+(.*))?$", re.S)
STEP_PATTERN = LazyPattern(r"step\s+(\d+)\s+(\S+)(?:\s+(.*))?$", re.S)


def rfc3339_now() -> str:
    return datetime.now(timezone.utc).isoformat(timespec="milliseconds").replace("+00:00", "Z")


class PlanError(Exception):
    """A tool request the plan cannot take, as a sentence for the reply."""


def register(app):
    app.migrate("task_plan", [
        "CREATE TABLE IF NOT EXISTS task_plans ("
        " thread_id TEXT PRIMARY KEY, title TEXT, steps TEXT NOT NULL, version INTEGER NOT NULL,"
        " updated_at TEXT NOT NULL, stale_hint TEXT)",
    ])

    def thread_param(req) -> str:
        tid = req.query.get("thread_id", "")
        if tid == INVALID_ID or not valid_thread_id(tid):
            raise HttpError(400, "invalid thread id")
        return tid

    def load(tid: str) -> Optional[dict]:
        row = app.db.query_one("SELECT title, steps, version, updated_at, stale_hint FROM task_plans"
                               " WHERE thread_id = ?", (tid,))
        if row is None:
            return None
        return {"title": row["title"], "steps": json.loads(row["steps"]), "version": row["version"],
                "updated_at": row["updated_at"], "stale_hint": row["stale_hint"]}

    def announce(tid: str) -> None:
        app.bus.publish(channel(tid), {"type": "task_plan_updated", "thread_id": tid})

    def store(tid: str, plan: dict) -> None:
        app.db.execute(
            "INSERT INTO task_plans (thread_id, title, steps, version, updated_at, stale_hint)"
            " VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT(thread_id) DO UPDATE SET title = excluded.title,"
            " steps = excluded.steps, version = excluded.version, updated_at = excluded.updated_at,"
            " stale_hint = excluded.stale_hint",
            (tid, plan.get("title"), json.dumps(plan["steps"]), plan["version"], rfc3339_now(),
             plan.get("stale_hint")))
        announce(tid)

    def remove(tid: str) -> bool:
        removed = app.db.execute("DELETE FROM task_plans WHERE thread_id = ?", (tid,)).rowcount > 0
        if removed:
            announce(tid)
        return removed

    @app.get("task_plan")
    def get_plan(req):
        tid = thread_param(req)
        plan = load(tid)
        if plan is None:
            return {"thread_id": tid, "plan": None}
        reply = {"thread_id": tid, "updated_at": plan["updated_at"],
                 "plan": {"version": plan["version"], "title": plan["title"], "steps": plan["steps"]}}
        if plan["stale_hint"]:
            reply["stale_hint"] = plan["stale_hint"]
        return reply

    @app.delete("task_plan")
    def delete_plan(req):
        tid = thread_param(req)
        if not remove(tid):
            raise HttpError(404, "no task plan")
        return {"ok": True}

    # -- the agent's tool ------------------------------------------------------

    def clipped(text: str) -> str:
        text = text.strip()
        if not text:
            raise PlanError("A step needs some text.")
        return text[:MAX_TEXT]

    def existing(tid: str) -> dict:
        current = load(tid)
        if current is None:
            raise PlanError("There is no task plan yet.")
        return current

    def clear(tid: str) -> str:
        if not remove(tid):
            raise PlanError("There is no task plan to clear.")
        return "Cleared the task plan."

    def mark_stale(tid: str, hint: str) -> str:
        current = existing(tid)
        current["stale_hint"] = hint.strip()[:MAX_TEXT] or None
        store(tid, current)
        return "Marked the task plan." if current["stale_hint"] else "The task plan is current."

    def add_step(tid: str, text: str) -> str:
        current = existing(tid)
        if len(current["steps"]) >= MAX_STEPS:
            raise PlanError("The task plan is full.")
        current["steps"].append({"id": secrets.token_hex(4), "text": clipped(text), "status": "pending"})
        current["version"] += 1
        store(tid, current)
        return "Added step %d." % len(current["steps"])

    def set_step(tid: str, index: int, status: str, note: str) -> str:
        current = existing(tid)
        status, note = status.lower(), note.strip()
        if status not in STATUSES:
            raise PlanError("A step's status is one of: %s." % ", ".join(STATUSES))
        if not 1 <= index <= len(current["steps"]):
            raise PlanError("There is no step %d." % index)
        step = current["steps"][index - 1]
        step["status"] = status
        if note:
            step["note"] = note[:MAX_TEXT]
        current["version"] += 1
        store(tid, current)
        return "Step %d is %s." % (index, status.replace("_", " "))

    def new_plan(tid: str, title: str, texts) -> str:
        texts = [t for t in (t.strip() for t in texts) if t][:MAX_STEPS]
        if not texts:
            raise PlanError("A plan needs at least one step.")
        current = load(tid)
        steps = [{"id": "s%d" % (i + 1), "text": clipped(t), "status": "pending"} for i, t in enumerate(texts)]
        version = current["version"] + 1 if current else 1
        store(tid, {"title": title.strip()[:MAX_TEXT] or None, "steps": steps, "version": version})
        return "Recorded a task plan of %d step%s." % (len(steps), "" if len(steps) == 1 else "s")

    def apply(tid: str, command: str) -> str:
        command = command.strip()
        if command == "clear":
            return clear(tid)
        if command == "stale" or command.startswith("stale "):
            return mark_stale(tid, command[len("stale"):])
        if command.startswith("add "):
            return add_step(tid, command[4:])
        m = STEP_PATTERN.match(command)
        if m:
            return set_step(tid, int(m.group(1)), m.group(2), m.group(3) or "")
        title, sep, rest = command.partition(":")
        if not sep:
            raise PlanError("Write the plan as /plan <title>: <step>; <step>.")
        return new_plan(tid, title, rest.split(";"))

    def announced(tid, publish, args_summary, work) -> str:
        card = ToolCard(publish, "update_task_plan", "Updating task plan", "", "checklist", args_summary[:120])
        try:
            text, ok = work(), True
        except PlanError as exc:
            text, ok = str(exc), False
        card.finish(text, ok)
        return text

    def plan_tool(tid, match, publish):
        command = match.group(1) or ""
        return chat_agent.escape_markers(announced(tid, publish, command, lambda: apply(tid, command)))

    def plan_model_tool(ctx, arguments):
        tid, publish = ctx.thread_id, ctx.publish
        action = chat_agent.text_argument(arguments, "action", limit=20)

        def optional(key):
            return chat_agent.text_argument(arguments, key, required=False)

        if action == "create":
            steps = arguments.get("steps")
            if not isinstance(steps, list) or not all(isinstance(t, str) for t in steps):
                raise chat_agent.ToolArgumentError('"steps" must be a list of texts.')
            return announced(tid, publish, optional("title"), lambda: new_plan(tid, optional("title"), steps))
        if action == "add_step":
            text = chat_agent.text_argument(arguments, "text")
            return announced(tid, publish, "add " + text, lambda: add_step(tid, text))
        if action == "update_step":
            index = arguments.get("step")
            if not isinstance(index, int) or isinstance(index, bool):
                raise chat_agent.ToolArgumentError('"step" must be a step number, from 1.')
            status = chat_agent.text_argument(arguments, "status", limit=20)
            return announced(tid, publish, "step %d %s" % (index, status),
                             lambda: set_step(tid, index, status, optional("note")))
        if action == "mark_stale":
            return announced(tid, publish, "stale " + optional("hint"), lambda: mark_stale(tid, optional("hint")))
        if action == "clear":
            return announced(tid, publish, "clear", lambda: clear(tid))
        raise chat_agent.ToolArgumentError('"action" is one of: %s.' % ", ".join(PLAN_ACTIONS))

    chat_agent.register_chat_tool(
        TOOL_PATTERN, plan_tool, name="update_task_plan",
        description="Keep the conversation's task plan, the ordered steps of multi-step work the user sees "
                    "beside the chat: create it, add a step, update a step's status, mark it stale or clear it.",
        parameters=chat_agent.object_schema({
            "action": {"type": "string", "enum": list(PLAN_ACTIONS)},
            "title": {"type": "string", "description": "create: the plan's title"},
            "steps": {"type": "array", "items": {"type": "string"}, "description": "create: the steps, in order"},
            "text": {"type": "string", "description": "add_step: the new step"},
            "step": {"type": "integer", "description": "update_step: the step's number, from 1"},
            "status": {"type": "string", "enum": list(STATUSES), "description": "update_step: the new status"},
            "note": {"type": "string", "description": "update_step: an optional note"},
            "hint": {"type": "string", "description": "mark_stale: why the plan may be out of date (empty: current)"},
        }, ["action"]),
        handler=plan_model_tool)
