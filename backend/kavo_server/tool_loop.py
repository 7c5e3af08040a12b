"""The agent's tool loop: the model calls the built-in tools through the chat-completions API.

Each round sends the conversation with the tool list ("tools", "tool_choice" "auto"), streams the
model's text, gathers the "tool_calls" deltas (arguments arrive in fragments, joined by the call's
index), runs every call through its tool's handler, which publishes the same events as the slash
form, appends the results as "tool" messages and asks again. The loop ends when the model answers
without calls, after MAX_TOOL_ROUNDS rounds of tools or MAX_LOOP_SECONDS (checked while the model
streams too), or on Stop. An endpoint that refuses the tool list is asked without it from then on.

What one answer may ask for is bounded: at most MAX_CALLS_PER_ROUND calls run, one call's arguments
hold at most MAX_CALL_ARGUMENT_CHARACTERS and all of them MAX_ANSWER_CALL_CHARACTERS (the rest of
the answer is not read); the calls of all the reply's rounds together hold at most
MAX_REPLY_CALL_CHARACTERS, as each request carries them back to the model. Each call over a bound
is answered with an error that names it, and the reply's text is cut at
chat_agent.MAX_REPLY_CHARACTERS with a note. A tool with a per-reply limit counts its runs per user
message: the follow-up turns that carry on after it (the idle tick) share its count.
"""

from __future__ import annotations

import json
import os
import threading
import time
from collections import OrderedDict

from . import chat_agent, logs
from .chat_agent import ModelConfig, ModelHttpError, ToolArgumentError, ToolContext
from .tool_events import ToolCard, new_call_id, result_event
from .lazy_module import hashlib, secrets

TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Callable, Dict, Iterator, List, Optional, Union

log = logs.get("kavo.chat")

MAX_TOOL_ROUNDS = 8


def _loop_seconds() -> float:
    """How long one reply may run; test hosts may shorten it (KAVO_TEST_REPLY_SECONDS)."""
    if os.environ.get("KAVO_TEST_HOST", "") == "1":
        try:
            seconds = float(os.environ.get("KAVO_TEST_REPLY_SECONDS", ""))
        except ValueError:
            seconds = 0.0
        if seconds > 0:
            return seconds
    return 600.0


MAX_LOOP_SECONDS = _loop_seconds()
RESULT_CAP = 8000
# What one answer of the model may ask for: the calls that run, the arguments of one call and
# everything its calls carry together (a call counts a little for itself, so empty calls add up).
MAX_CALLS_PER_ROUND = 20
MAX_CALL_ARGUMENT_CHARACTERS = 4 * 1024 * 1024
MAX_ANSWER_CALL_CHARACTERS = 8 * 1024 * 1024
MAX_REPLY_CALL_CHARACTERS = 8 * 1024 * 1024
CALL_OVERHEAD_CHARACTERS = 256
MAX_NAME_CHARACTERS = 256

ROUNDS_LIMIT_TEXT = "I stopped here: a reply may run tools in at most %d rounds."
TIME_LIMIT_TEXT = "I stopped here: the tools took longer than a reply may run."
MODEL_TIME_LIMIT_TEXT = "I stopped here: the model took longer than a reply may run."
CALLS_LIMIT_TEXT = ("a reply may run at most %d tool calls at once; this call was not run. "
                    "Make the calls that matter most, at most %d at a time." % (MAX_CALLS_PER_ROUND,
                                                                                 MAX_CALLS_PER_ROUND))
CALL_TOO_LARGE_TEXT = ("the arguments of this call are longer than 4 MB, the most one call may send; "
                       "it was not run.")
ANSWER_TOO_LARGE_TEXT = ("the tool calls of this answer are longer than 8 MB in all, the most one answer may "
                         "send; this call and any after it were not run.")
REPLY_TOO_LARGE_TEXT = ("the tool calls of this reply are longer than 8 MB in all, the most one reply may "
                        "send; this call and any after it were not run.")
NESTED_TOO_DEEP_TEXT = "The arguments are nested too deeply to read."
UNREADABLE_PIECE_TEXT = ("a piece of this call was nested too deeply to read, so the call could not be "
                         "gathered; it was not run.")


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
    """Joins the streamed tool-call deltas of one answer into whole calls.

    Fragments are kept as lists and joined once, so gathering stays linear in what arrives. A call
    whose arguments pass `call_limit` characters keeps none of them and is answered with an error;
    once everything of the answer passes `total_limit`, `full` is set and nothing more is taken.
    """

    def __init__(self, call_limit: int = MAX_CALL_ARGUMENT_CHARACTERS,
                 total_limit: int = MAX_ANSWER_CALL_CHARACTERS, total_text: str = ANSWER_TOO_LARGE_TEXT):
        self.calls: Dict[int, dict] = {}
        self.call_limit = call_limit
        self.total_limit = total_limit
        self.total_text = total_text
        self.total = 0
        self.full = False
        self._index_of_id: Dict[str, int] = {}

    def _index(self, delta: dict, call_id: str) -> int:
        index = delta.get("index")
        if isinstance(index, int) and not isinstance(index, bool):
            return index
        # Servers that leave the index out start a call with its id.
        if call_id in self._index_of_id:
            return self._index_of_id[call_id]
        if call_id or not self.calls:
            return len(self.calls)
        return max(self.calls)

    def add(self, deltas) -> None:
        if not isinstance(deltas, list) or self.full:
            return
        for delta in deltas:
            if not isinstance(delta, dict):
                continue
            call_id = delta.get("id") if isinstance(delta.get("id"), str) else ""
            index = self._index(delta, call_id)
            call = self.calls.get(index)
            if call is None:
                call = self.calls[index] = {"id": "", "name": "", "parts": [], "size": 0, "refusal": ""}
                self.total += CALL_OVERHEAD_CHARACTERS
            if call_id and not call["id"]:
                call["id"] = call_id[:MAX_NAME_CHARACTERS]
                self._index_of_id.setdefault(call_id, index)
            function = delta.get("function")
            name = function.get("name") if isinstance(function, dict) else None
            arguments = function.get("arguments") if isinstance(function, dict) else None
            name = name if isinstance(name, str) else ""
            arguments = arguments if isinstance(arguments, str) else ""
            self.total += len(call_id) + len(name) + len(arguments)
            if self.total > self.total_limit:
                self.full = True
                call["refusal"] = call["refusal"] or self.total_text
                call["parts"] = []
                return
            if delta.get(chat_agent.UNREADABLE_PIECE) is True:
                # Without that piece the arguments would be another call's: none of it runs.
                call["refusal"] = call["refusal"] or UNREADABLE_PIECE_TEXT
                call["parts"] = []
            if name:
                # Some servers repeat the whole name (or all of it so far) in every fragment.
                gathered = call["name"]
                call["name"] = (name if name.startswith(gathered) else gathered + name)[:MAX_NAME_CHARACTERS]
            if arguments and not call["refusal"]:
                call["size"] += len(arguments)
                if call["size"] > self.call_limit:
                    call["refusal"] = CALL_TOO_LARGE_TEXT
                    call["parts"] = []
                else:
                    call["parts"].append(arguments)

    def ordered(self) -> List[dict]:
        calls = []
        for index in sorted(self.calls):
            gathered = self.calls[index]
            if not (gathered["name"] or gathered["size"] or gathered["refusal"]):
                continue
            call = {"id": gathered["id"] or "call_" + secrets.token_hex(8), "name": gathered["name"],
                    "arguments": "".join(gathered["parts"])}
            if gathered["refusal"]:
                call["refusal"] = gathered["refusal"]
            calls.append(call)
        return calls


def parsed_arguments(raw: str) -> dict:
    """The call's arguments as an object; ToolArgumentError when they are not one."""
    if not raw.strip():
        return {}
    try:
        value = json.loads(raw)
    except ValueError as exc:
        raise ToolArgumentError("The arguments are not valid JSON (%s)." % exc.msg)
    except RecursionError:
        raise ToolArgumentError(NESTED_TOO_DEEP_TEXT)
    if not isinstance(value, dict):
        raise ToolArgumentError("The arguments must be a JSON object.")
    return value


class ShownCall:
    """The tool events one call published, so that a failed call can still be shown."""

    def __init__(self, ctx: ToolContext):
        self.ctx = ctx
        self.published = False
        self.open: Dict[str, str] = {}
        self.context = ToolContext(ctx.thread_id, self.publish, ctx.stop)
        self.context.runs = ctx.runs
        self.context.asker = ctx.asker
        self.context.allowed_tools = ctx.allowed_tools

    def publish(self, event: dict) -> None:
        kind = event.get("type")
        call_id = event.get("tool_call_id")
        if kind in ("tool_start", "tool_result"):
            self.published = True
            if isinstance(call_id, str):
                if kind == "tool_start":
                    self.open[call_id] = event.get("tool_name") or ""
                else:
                    self.open.pop(call_id, None)
        self.ctx.publish(event)

    def fail(self, name: str, text: str) -> None:
        # A call refused before its tool published anything gets a card of its own; one whose
        # tool stopped half-way has its open card ended: neither is left silent or spinning.
        if not self.published:
            card = ToolCard(self.ctx.publish, name, args_summary="", call_id="call_" + new_call_id())
            self.open[card.call_id] = name
        for call_id, started_name in list(self.open.items()):
            self.ctx.publish(result_event(call_id, started_name or name, text, False))
        self.open.clear()


def run_call(call: dict, ctx: ToolContext) -> str:
    """The result text of one call; malformed calls and failing tools give an error text.

    A call answered with an error is shown as a failed tool, as a failing tool's own events show it."""
    shown = ShownCall(ctx)
    result, failed = _call_result(call, shown.context)
    if failed:
        shown.fail(call.get("name") or "tool", result)
    return result


def _call_result(call: dict, ctx: ToolContext):
    """(the result text, whether it is an error the tool did not answer itself)."""
    if call.get("refusal"):
        return "Error: %s" % call["refusal"], True
    tool = chat_agent.model_tool(call["name"])
    if tool is None or (ctx.allowed_tools is not None and tool.name not in ctx.allowed_tools):
        names = ", ".join(t.name for t in ctx.tools())
        return "Error: there is no tool named %s. The tools are: %s." % (json.dumps(call["name"]), names), True
    try:
        arguments = parsed_arguments(call["arguments"])
    except ToolArgumentError as exc:
        return "Error: %s" % exc, True
    if tool.per_reply_limit is not None:
        if ctx.runs.get(tool.name, 0) >= tool.per_reply_limit:
            return "Error: %s" % tool.limit_text, True
        ctx.runs[tool.name] = ctx.runs.get(tool.name, 0) + 1
    try:
        result = tool.handler(ctx, arguments)
    except ToolArgumentError as exc:
        return "Error: %s" % exc, True
    except Exception:
        log.exception("tool %s failed", tool.name)
        return "Error: the tool failed inside the backend.", True
    result = result if isinstance(result, str) else ""
    if len(result) > RESULT_CAP:
        result = result[:RESULT_CAP] + "\n…"
    return result, False


_runs_lock = threading.Lock()
# Per conversation: the user message its replies answer and how often each limited tool ran for it.
_runs_by_thread: "OrderedDict[str, tuple]" = OrderedDict()
REMEMBERED_RUN_THREADS = 512


def runs_for_message(thread_id: str, history: List[dict]) -> "dict[str, int]":
    """The run counts of the user message that `history` ends on: a follow-up turn after the same
    message gets the counts its earlier turns left, a new message starts afresh."""
    users = [m.get("content") for m in history if m.get("role") == "user"]
    last = json.dumps(users[-1] if users else None, sort_keys=True, default=str)
    key = (len(users), hashlib.sha256(last.encode("utf-8", "replace")).hexdigest())
    with _runs_lock:
        entry = _runs_by_thread.get(thread_id)
        if entry is None or entry[0] != key:
            entry = (key, {})
        _runs_by_thread[thread_id] = entry
        _runs_by_thread.move_to_end(thread_id)
        while len(_runs_by_thread) > REMEMBERED_RUN_THREADS:
            _runs_by_thread.popitem(last=False)
        return entry[1]


def _echoed_call(call: dict) -> dict:
    # Invalid arguments are sent back as an empty object: some servers refuse a history that
    # carries unparsable arguments.
    try:
        arguments = call["arguments"] if isinstance(json.loads(call["arguments"] or "{}"), dict) else "{}"
    except (ValueError, RecursionError):
        arguments = "{}"
    return {"id": call["id"], "type": "function", "function": {"name": call["name"], "arguments": arguments}}


def agent_chunks(config: ModelConfig, history: List[dict], ctx: ToolContext,
                 on_response: Callable[[object], None] = lambda r: None,
                 max_rounds: int = MAX_TOOL_ROUNDS, time_limit: Optional[float] = None
                 ) -> Iterator[Union[str, RoundBreak]]:
    """The reply's text pieces, with ROUND_BREAK before each round's tools run; raises AgentError."""
    model = config.model or chat_agent.discover_model(config)
    deadline = time.monotonic() + (MAX_LOOP_SECONDS if time_limit is None else time_limit)
    ctx.runs = runs_for_message(ctx.scope(), history)
    messages = list(history[-chat_agent.MAX_HISTORY_MESSAGES:])
    functions = [tool.function() for tool in ctx.tools()]
    budget = chat_agent.ReplyBudget()
    calls_left = MAX_REPLY_CALL_CHARACTERS
    rounds = 0
    while not ctx.stop.is_set():
        payload = chat_agent.chat_payload(config, model, messages)
        with_tools = bool(functions) and not refuses_tools(config.base_url, model)
        if with_tools:
            payload.update({"tools": functions, "tool_choice": "auto"})
        if calls_left < MAX_ANSWER_CALL_CHARACTERS:
            collector = CallCollector(total_limit=calls_left, total_text=REPLY_TOO_LARGE_TEXT)
        else:
            collector = CallCollector()
        pieces: List[str] = []
        deltas = chat_agent.stream_deltas(config, payload, ctx.stop, on_response, deadline)
        try:
            for delta in deltas:
                piece = delta.get("content")
                if isinstance(piece, str) and piece:
                    piece = budget.take(piece)
                    pieces.append(piece)
                    yield piece
                    if budget.spent:
                        return
                if with_tools:
                    collector.add(delta.get("tool_calls"))
                    if collector.full:
                        # The rest of this answer is not read: its calls are answered as they are.
                        break
        except ModelHttpError as exc:
            if not (with_tools and exc.names_tools):
                raise
            _mark_refusing(config.base_url, model)
            continue
        except chat_agent.StreamTimeUp:
            yield ("\n\n" if pieces else "") + MODEL_TIME_LIMIT_TEXT
            return
        finally:
            deltas.close()
        calls_left = max(0, calls_left - collector.total)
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
        for position, call in enumerate(calls):
            if ctx.stop.is_set():
                return
            if time.monotonic() >= deadline:
                yield TIME_LIMIT_TEXT
                return
            result = run_call(call, ctx) if position < MAX_CALLS_PER_ROUND else "Error: " + CALLS_LIMIT_TEXT
            messages.append({"role": "tool", "tool_call_id": call["id"], "content": result})
        if time.monotonic() >= deadline:
            yield TIME_LIMIT_TEXT
            return
