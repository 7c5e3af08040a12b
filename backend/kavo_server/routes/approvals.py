"""Pending approvals and their answers ("app/confirm/pending", "app/confirm/respond")."""

import re

from .. import approvals, chat_agent, command_secrets, known_secrets
from ..server import HttpError
from ..lazy_pattern import LazyPattern

SHELL_TOOL_PATTERN = LazyPattern(r"\s*/shell\s+(.+?)\s*$", re.S)


def shell_chat_tool(thread_id, match, publish):
    """"/shell <command>" in a chat message: asks the user, then runs the command."""
    ok, summary = approvals.run_shell_tool(thread_id, match.group(1), publish)
    text = summary.strip() or ("The command finished." if ok else "The command did not run.")
    return chat_agent.escape_markers(text)


DENIED_RESULT = "denied by the user"
SHELL_DESCRIPTION = (
    "Run one command on the user's computer, in their home folder, after the user approves it. "
    "The command line runs exactly as given through the system shell (/bin/sh -c), so pipes, "
    "redirections, variables, ~ and && work, for at most 30 seconds; its output is returned, cut to 4000 "
    "characters.")
SHELL_PARAMETERS = chat_agent.object_schema(
    {"command": {"type": "string", "description": "the command line, for example: ls -la Documents"}},
    ["command"])


def shell_model_tool(ctx, arguments):
    # Taken as the model wrote it, white space and all (a trailing backslash and space is part of
    # the line): what is shown, what runs and what the model is told ran are one text.
    command = chat_agent.text_argument(arguments, "command", limit=4000, cut=False, trim=False)
    # A board task asks under its own name, beside the conversation it came from.
    asker = dict(ctx.asker, thread_id=ctx.thread_id) if ctx.asker else None
    ok, summary = approvals.run_shell_tool(ctx.scope(), command, ctx.publish, ctx.stop, asker)
    if summary == approvals.DECLINED_TEXT:
        return DENIED_RESULT
    return summary.strip() or ("The command finished." if ok else "The command did not run.")


def register(app):
    center = approvals.install(app)
    # Before the replies are stopped: a question open as Kavo quits is refused, not left to read
    # as a command stopped.
    app.on_cleanup(center.refuse_open)
    app.on_shutdown(center.close)
    center.known_secrets = lambda: command_secrets.maskable(known_secrets.known_secrets(app))
    chat_agent.register_chat_tool(SHELL_TOOL_PATTERN, shell_chat_tool, name="shell",
                                  description=SHELL_DESCRIPTION, parameters=SHELL_PARAMETERS,
                                  handler=shell_model_tool)

    @app.get("app/confirm/pending")
    def pending(req):
        # An empty object means no request is waiting.
        return 200, center.pending()

    @app.post("app/confirm/respond")
    def respond(req):
        body = req.json_object()
        request_id = body.get("request_id")
        choice = body.get("choice")
        if not isinstance(request_id, str) or not request_id.strip():
            raise HttpError(400, "request_id required")
        if not isinstance(choice, str) or not choice:
            raise HttpError(400, "choice required")
        try:
            status = center.respond(request_id.strip(), choice)
        except ValueError:
            raise HttpError(400, "choice not accepted")
        return 200, {"status": status}
