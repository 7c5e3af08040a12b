"""The agent's tool loop: the model calls the built-in tools through the chat-completions API.

Each round sends the conversation with the tool list ("tools", "tool_choice" "auto"), streams the
model's text, gathers the "tool_calls" deltas (arguments arrive in fragments, joined by the call's
index), runs every call through its tool's handler, which publishes the same events as the slash
form, appends the results as "tool" messages and asks again. The loop ends when the model answers
without calls, after MAX_TOOL_ROUNDS rounds of tools or MAX_LOOP_SECONDS, or on Stop. An endpoint
that refuses the tool list is asked without it from then on.
"""

from __future__ import annotations

import json
import logging
import secrets
import threading
import time
from typing import Callable, Dict, Iterator, List, Optional, Union

from . import chat_agent
from .chat_agent import ModelConfig, ModelHttpError, ToolArgumentError, ToolContext

log = logging.getLogger("kavo.chat")

MAX_TOOL_ROUNDS = 8
MAX_LOOP_SECONDS = 600.0
RESULT_CAP = 8000

ROUNDS_LIMIT_TEXT = "I stopped here: a reply may run tools in at most %d rounds."
TIME_LIMIT_TEXT = "I stopped here: the tools took longer than a reply may run."


class RoundBreak:
    """Yielded after a round's text when its tool calls are about to run."""


ROUND_BREAK = RoundBreak()

_refusing_lock = threading.Lock()
# (base URL, model) of the endpoints that refused a tool list: they chat without one.
_refusing: set = set()


def refuses_tools(base_url: str, model: str) -> bool:
    with _refusing_lock:
        return (base_url, model) in _refusing


def _mark_refusing(base_url: str, model: str) -> None:
    with _refusing_lock:
        if (base_url, model) in _refusing:
            return
        _refusing.add((base_url, model))
    log.warning("the model endpoint refused the tool list; its chats go on without tools")


class CallCollector:
    """Joins the streamed tool-call deltas of one answer into whole calls."""

    def __init__(self):
        self.calls: Dict[int, dict] = {}

    def add(self, deltas) -> None:
        if not isinstance(deltas, list):
            return
        for delta in deltas:
            if not isinstance(delta, dict):
                continue
            index = delta.get("index")
            call_id = delta.get("id") if isinstance(delta.get("id"), str) else ""
            if not isinstance(index, int) or isinstance(index, bool):
                # Servers that leave the index out start a call with its id.
                known = [i for i, c in self.calls.items() if c["id"] == call_id]
                if known:
                    index = known[0]
                elif call_id or not self.calls:
                    index = len(self.calls)
                else:
                    index = max(self.calls)
            call = self.calls.setdefault(index, {"id": "", "name": "", "arguments": ""})
            if call_id and not call["id"]:
                call["id"] = call_id
            function = delta.get("function")
            if isinstance(function, dict):
                if isinstance(function.get("name"), str):
                    call["name"] += function["name"]
                if isinstance(function.get("arguments"), str):
                    call["arguments"] += function["arguments"]

    def ordered(self) -> List[dict]:
        calls = [self.calls[i] for i in sorted(self.calls)]
        for call in calls:
            if not call["id"]:
                call["id"] = "call_" + secrets.token_hex(8)
        return [c for c in calls if c["name"] or c["arguments"]]


def parsed_arguments(raw: str) -> dict:
    """The call's arguments as an object; ToolArgumentError when they are not one."""
    if not raw.strip():
        return {}
    try:
        value = json.loads(raw)
    except ValueError as exc:
        raise ToolArgumentError("The arguments are not valid JSON (%s)." % exc.msg)
    if not isinstance(value, dict):
        raise ToolArgumentError("The arguments must be a JSON object.")
    return value


def run_call(call: dict, ctx: ToolContext) -> str:
    """The result text of one call; malformed calls and failing tools give an error text."""
    tool = chat_agent.model_tool(call["name"])
    if tool is None:
        names = ", ".join(t.name for t in chat_agent.model_tools())
        return "Error: there is no tool named %s. The tools are: %s." % (json.dumps(call["name"]), names)
    try:
        result = tool.handler(ctx, parsed_arguments(call["arguments"]))
    except ToolArgumentError as exc:
        return "Error: %s" % exc
    except Exception:
        log.exception("tool %s failed", tool.name)
        return "Error: the tool failed inside the backend."
    result = result if isinstance(result, str) else ""
    if len(result) > RESULT_CAP:
        result = result[:RESULT_CAP] + "\n…"
    return result


def _echoed_call(call: dict) -> dict:
    # Invalid arguments are sent back as an empty object: some servers refuse a history that
    # carries unparsable arguments.
    try:
        arguments = call["arguments"] if isinstance(json.loads(call["arguments"] or "{}"), dict) else "{}"
    except ValueError:
        arguments = "{}"
    return {"id": call["id"], "type": "function", "function": {"name": call["name"], "arguments": arguments}}


def agent_chunks(config: ModelConfig, history: List[dict], ctx: ToolContext,
                 on_response: Callable[[object], None] = lambda r: None,
                 max_rounds: int = MAX_TOOL_ROUNDS, time_limit: float = MAX_LOOP_SECONDS
                 ) -> Iterator[Union[str, RoundBreak]]:
    """The reply's text pieces, with ROUND_BREAK before each round's tools run; raises AgentError."""
    model = config.model or chat_agent.discover_model(config)
    deadline = time.monotonic() + time_limit
    messages = list(history[-chat_agent.MAX_HISTORY_MESSAGES:])
    functions = [tool.function() for tool in chat_agent.model_tools()]
    rounds = 0
    while not ctx.stop.is_set():
        payload = chat_agent.chat_payload(config, model, messages)
        with_tools = bool(functions) and not refuses_tools(config.base_url, model)
        if with_tools:
            payload.update({"tools": functions, "tool_choice": "auto"})
        collector = CallCollector()
        pieces: List[str] = []
        try:
            for delta in chat_agent.stream_deltas(config, payload, ctx.stop, on_response):
                piece = delta.get("content")
                if isinstance(piece, str) and piece:
                    pieces.append(piece)
                    yield piece
                if with_tools:
                    collector.add(delta.get("tool_calls"))
        except ModelHttpError as exc:
            if not (with_tools and exc.names_tools):
                raise
            _mark_refusing(config.base_url, model)
            continue
        calls = collector.ordered()
        if not calls or ctx.stop.is_set():
            return
        if rounds >= max_rounds:
            yield ("\n\n" if pieces else "") + ROUNDS_LIMIT_TEXT % max_rounds
            return
        rounds += 1
        yield ROUND_BREAK
        messages.append({"role": "assistant", "content": "".join(pieces) or None,
                         "tool_calls": [_echoed_call(call) for call in calls]})
        for call in calls:
            if ctx.stop.is_set():
                return
            if time.monotonic() >= deadline:
                yield TIME_LIMIT_TEXT
                return
            messages.append({"role": "tool", "tool_call_id": call["id"], "content": run_call(call, ctx)})
        if time.monotonic() >= deadline:
            yield TIME_LIMIT_TEXT
            return
