"""The agent behind a chat turn.

With an OpenAI-compatible endpoint configured, the reply is streamed from its chat-completions
API; otherwise a short built-in text says that no model is configured. The endpoint comes from
the preferences the Models pane writes ("backend_base_url", the engine's model key and the
secret "backend_api_key"), else from the environment (KAVO_OPENAI_*). The key is only ever put
into the Authorization header of requests to that endpoint, never logged.
"""

from __future__ import annotations

import json
import os
import re
import socket
import threading
import time
import urllib.parse

from . import http_client, logs
from .local_engine_listener import BUILTIN_LOCAL_REPLY
from .pref_secrets import MODEL_API_KEY, stored_secret
from .lazy_pattern import LazyPattern

TYPE_CHECKING = False
if TYPE_CHECKING:
    import urllib.request
    from typing import Callable, Iterator, List, Optional, Tuple

log = logs.get("kavo.chat")

NO_MODEL_TEXT = (
    "No language model is configured, so this is a built-in reply. "
    "Choose an external API in Settings → Models, or set KAVO_OPENAI_BASE_URL, KAVO_OPENAI_MODEL "
    "and KAVO_OPENAI_API_KEY for the backend, to chat with an OpenAI-compatible model."
)

MODEL_TIMEOUT_SECONDS = 60
MODEL_LIST_TIMEOUT_SECONDS = 15
MAX_MODEL_LIST_BYTES = 4 * 1024 * 1024
MAX_HISTORY_MESSAGES = 40

_MARKER = LazyPattern(r"<<<(?=kavo_)", re.IGNORECASE)


def escape_markers(text: str) -> str:
    """Break in-chat offer markers in text that did not come from the stand-in itself."""
    return _MARKER.sub("<\u200b<<", text)


# -- built-in chat tools ----------------------------------------------------------------------
#
# A module adds a tool without touching the chat: register_chat_tool(pattern, fn). When a user
# message matches `pattern` (re.match), fn(thread_id, match, publish) runs on the turn's thread,
# shows its call as a `tool_events.ToolCard(publish, ...)` (its "tool_start" and "tool_result";
# the thread id is added for it) and returns the reply text, or None to let the agent answer as usual.
#
# A tool the model may call also gives a description, JSON-schema parameters and a handler:
# handler(ToolContext, arguments) runs the same work with the same events and returns the text
# the model reads as the call's result (raising ToolArgumentError for arguments it cannot take).

if TYPE_CHECKING:
    ChatTool = Callable[[str, re.Match, Callable[[dict], None]], Optional[str]]


class ToolContext:
    """What a model-called tool gets besides its arguments."""

    def __init__(self, thread_id: str, publish: Callable[[dict], None], stop: threading.Event):
        self.thread_id = thread_id
        self.publish = publish
        self.stop = stop
        # How often each tool ran in this reply, for the tools with a per-reply limit.
        self.runs: "dict[str, int]" = {}
        # Who asks, when not the conversation itself: a board task's "task_id" and "task_title",
        # added to every question its tools put to the user.
        self.asker: "dict[str, str]" = {}
        # The names of the tools this reply may call, when fewer than all (a named job's).
        self.allowed_tools: "Optional[frozenset]" = None

    def tools(self) -> "List[RegisteredTool]":
        """The tools the model may call in this reply, in the order added."""
        return [t for t in model_tools() if self.allowed_tools is None or t.name in self.allowed_tools]

    def scope(self) -> str:
        """What the reply's bounds and allowances are counted for: the task that asks, else the conversation."""
        task_id = self.asker.get("task_id")
        return "task:" + task_id if task_id else self.thread_id


class ToolArgumentError(Exception):
    """Arguments a tool cannot take, as a sentence for the model."""


if TYPE_CHECKING:
    ToolHandler = Callable[[ToolContext, dict], str]


class RegisteredTool:
    def __init__(self, name: str, pattern: "re.Pattern", fn: ChatTool, description: str,
                 parameters: Optional[dict], handler: Optional[ToolHandler],
                 per_reply_limit: Optional[int] = None, limit_text: str = "",
                 available: Optional[Callable[[], bool]] = None):
        self.name = name
        self.pattern = pattern
        self.fn = fn
        self.description = description
        self.parameters = parameters
        self.handler = handler
        # The most calls of one reply the handler runs; the others answer `limit_text`.
        self.per_reply_limit = per_reply_limit
        self.limit_text = limit_text or "a reply may call %s at most %s times." % (name, per_reply_limit)
        # A tool switched off by a setting is neither offered nor run, in either form.
        self.available = available or (lambda: True)

    def function(self) -> dict:
        """The tool as the chat-completions API declares a function."""
        return {"type": "function", "function": {
            "name": self.name, "description": self.description,
            "parameters": self.parameters or {"type": "object", "properties": {}}}}


_tools_lock = threading.Lock()
_tools: "dict[str, RegisteredTool]" = {}


def register_chat_tool(pattern: "re.Pattern", fn: ChatTool, name: Optional[str] = None,
                       description: str = "", parameters: Optional[dict] = None,
                       handler: Optional[ToolHandler] = None, per_reply_limit: Optional[int] = None,
                       limit_text: str = "", available: Optional[Callable[[], bool]] = None) -> None:
    """Add (or, under the same name, replace) a built-in tool. Tools are tried in the order added;
    one with a handler is also offered to the model under its name, at most `per_reply_limit` times
    in one reply when given (later calls answer `limit_text`); while `available` answers false the
    tool is left out of both."""
    key = name or getattr(fn, "__qualname__", repr(fn))
    with _tools_lock:
        _tools.pop(key, None)
        _tools[key] = RegisteredTool(key, pattern, fn, description, parameters, handler,
                                     per_reply_limit, limit_text, available)


def unregister_chat_tool(name: str) -> None:
    with _tools_lock:
        _tools.pop(name, None)


def match_chat_tool(text: str):
    """(fn, match) of the first tool whose pattern matches the text, or None."""
    with _tools_lock:
        tools = list(_tools.values())
    for tool in tools:
        m = tool.pattern.match(text)
        if m and tool.available():
            return tool.fn, m
    return None


def model_tools() -> "List[RegisteredTool]":
    """The tools the model may call, in the order added."""
    with _tools_lock:
        tools = [tool for tool in _tools.values() if tool.handler is not None]
    return [tool for tool in tools if tool.available()]


def model_tool(name: str) -> Optional[RegisteredTool]:
    with _tools_lock:
        tool = _tools.get(name)
    return tool if tool is not None and tool.handler is not None and tool.available() else None


def text_argument(arguments: dict, key: str, limit: int = 2000, required: bool = True, cut: bool = True,
                  trim: bool = True) -> str:
    """A text argument, trimmed (unless not `trim`: a command's white space can be part of what it
    does) and cut to `limit` (refused over it when not `cut`: a cut command would run something
    else); ToolArgumentError when a required one is missing."""
    value = arguments.get(key)
    if value is None and not required:
        return ""
    if not isinstance(value, str) or (required and not value.strip()):
        raise ToolArgumentError('"%s" must be a non-empty text.' % key)
    if trim:
        value = value.strip()
    if not cut and len(value) > limit:
        raise ToolArgumentError('"%s" is longer than %d characters; nothing was run.' % (key, limit))
    return value[:limit]


def object_schema(properties: dict, required: Optional[List[str]] = None) -> dict:
    schema = {"type": "object", "properties": properties}
    if required:
        schema["required"] = list(required)
    return schema


class AgentError(Exception):
    """A failure the user should read about, as a plain sentence."""


class ModelConfig:
    def __init__(self, base_url: str, model: str, api_key: str, sampling: Optional[dict] = None):
        self.base_url = base_url.rstrip("/")
        # Sampling values the user set by hand (empty while sampling is automatic).
        self.sampling = dict(sampling or {})
        # Empty: the endpoint is asked for its models and the first one answers.
        self.model = model
        self.api_key = api_key

    def __repr__(self) -> str:  # never show the key
        return "ModelConfig(%r, %r)" % (self.base_url, self.model)

    def headers(self, accept: str) -> dict:
        headers = {"Accept": accept}
        if self.api_key:
            headers["Authorization"] = "Bearer " + self.api_key
        return headers


# The model key of each engine of the Models pane.
ENGINE_MODEL_KEYS = {"exo": "exo_model", "mlx": "mlx_model", "external": "external_model"}
NO_MODEL_LISTED_TEXT = "The model endpoint lists no model to chat with."


def normalize_base_url(text: str) -> str:
    """The Models pane's rule: trimmed, "http://" in front when no scheme is given."""
    text = text.strip()
    if not text or text.lower().startswith(("http://", "https://")):
        return text
    return "http://" + text


def env_model_config(env=None) -> Optional[ModelConfig]:
    env = os.environ if env is None else env
    base = (env.get("KAVO_OPENAI_BASE_URL") or "").strip()
    model = (env.get("KAVO_OPENAI_MODEL") or "").strip()
    if not base or not model or not base.lower().startswith(("http://", "https://")):
        return None
    return ModelConfig(base, model, env.get("KAVO_OPENAI_API_KEY") or "")


SAMPLING_KEYS = {"llm_temperature": "temperature", "llm_top_p": "top_p", "llm_top_k": "top_k",
                 "llm_presence_penalty": "presence_penalty"}


def manual_sampling(prefs: dict) -> dict:
    """The sampling values to send: none while "llm_sampling_automatic" is on (or, unset, while no
    sampling key is stored), else every stored number."""
    automatic = prefs.get("llm_sampling_automatic")
    if not isinstance(automatic, bool):
        automatic = not any(key in prefs for key in SAMPLING_KEYS)
    if automatic:
        return {}
    values = {}
    for key, name in SAMPLING_KEYS.items():
        value = prefs.get(key)
        if isinstance(value, (int, float)) and not isinstance(value, bool):
            values[name] = int(value) if name == "top_k" else value
    return values


def chosen_engine(prefs: dict) -> str:
    """The engine chat goes to: "exo", "mlx" or "external", as the Models pane reads the keys.

    "inference_engine" names Exo or the external API outright; otherwise (the Recommended setup
    saves none) the local engine is chosen while its switch is on and the external API's is off.
    """
    engine = prefs.get("inference_engine")
    if engine == "exo":
        return "exo"
    if prefs.get("use_external_backend") is True or engine == "external":
        return "external"
    return "mlx" if prefs.get("mlx_enabled") is True else "external"


def uses_simulated_local_server(prefs: Optional[dict]) -> bool:
    """The local engine is chosen: no model runs beside this stand-in, so the built-in text answers."""
    return bool(prefs) and chosen_engine(prefs) == "mlx" and isinstance(prefs.get("backend_base_url"), str) \
        and bool(normalize_base_url(prefs["backend_base_url"]))


def prefs_model_config(prefs: dict, env=None) -> Optional[ModelConfig]:
    """The endpoint the user chose in the application, or None when the preferences name none."""
    if uses_simulated_local_server(prefs):
        return None
    base = prefs.get("backend_base_url")
    if not isinstance(base, str) or not normalize_base_url(base):
        return None
    base = normalize_base_url(base).rstrip("/")
    engine = chosen_engine(prefs)
    value = prefs.get(ENGINE_MODEL_KEYS[engine]) if engine in ENGINE_MODEL_KEYS else None
    model = value.strip() if isinstance(value, str) else ""
    api_key = stored_secret(prefs, MODEL_API_KEY) or ""
    fallback = env_model_config(env)
    # The environment's key belongs to the environment's endpoint and goes nowhere else.
    if fallback is not None and fallback.base_url == base:
        model = model or fallback.model
        api_key = api_key or fallback.api_key
    return ModelConfig(base, model, api_key, manual_sampling(prefs))


def model_config(prefs: Optional[dict] = None, env=None) -> Optional[ModelConfig]:
    """The endpoint of the next turn: the preferences' choice, else the environment's."""
    if prefs:
        if uses_simulated_local_server(prefs):
            return None
        chosen = prefs_model_config(prefs, env)
        if chosen is not None:
            return chosen
    return env_model_config(env)


def endpoint_address(url: str) -> str:
    """Scheme, host and port of an endpoint URL, without any user name or password in it."""
    try:
        parts = urllib.parse.urlsplit(url)
        host = parts.hostname or ""
        port = parts.port
    except ValueError:
        return "the configured address"
    if not host:
        return "the configured address"
    if ":" in host:
        host = "[%s]" % host
    return "%s://%s%s" % (parts.scheme or "http", host, ":%d" % port if port else "")


def unreachable_words(url: str) -> str:
    return ("Nothing answers at %s: the model server could not be reached. Check that it is running "
            "and that the address in Settings → Models is right." % endpoint_address(url))


def http_failure_words(code: int, url: str) -> str:
    """What an HTTP error status of a model endpoint means, in one or two sentences."""
    where = endpoint_address(url)
    if code in (401, 403):
        return ("The model server at %s refused the API key (HTTP %d). Check the API key in "
                "Settings → Models → External API." % (where, code))
    if code == 404:
        return ("The model server at %s has no such model or address (HTTP 404). Check the model "
                "and the base URL in Settings → Models." % where)
    if 500 <= code <= 599:
        return "The model server at %s failed (HTTP %d). Try again, or look at the server's log." % (where, code)
    return "The model server at %s answered HTTP %d." % (where, code)


class ModelHttpError(AgentError):
    """The endpoint answered an HTTP error; `names_tools` when its message is about tool calls."""

    def __init__(self, code: int, names_tools: bool, url: str = ""):
        super().__init__(http_failure_words(code, url))
        self.code = code
        self.names_tools = names_tools


ERROR_BODY_BYTES = 8192
# Statuses that say nothing about the request's content.
_NOT_ABOUT_THE_REQUEST = (401, 403, 407, 429)


def _open(request: urllib.request.Request, timeout: float):
    try:
        # A redirect would carry the Authorization header to wherever it points.
        return http_client.no_redirects_opener().open(request, timeout=timeout)
    except http_client.HTTPError as exc:
        try:
            detail = exc.read(ERROR_BODY_BYTES).decode("utf-8", "replace").lower()
        except (OSError, ValueError):
            detail = ""
        finally:
            exc.close()
        # The error's text is the endpoint's, and may quote the request: it is never logged.
        log.warning("model endpoint answered HTTP %d", exc.code)
        raise ModelHttpError(exc.code, exc.code not in _NOT_ABOUT_THE_REQUEST and "tool" in detail,
                             request.full_url)
    except (http_client.URLError, OSError, ValueError) as exc:
        log.warning("model endpoint unreachable: %s", type(exc).__name__)
        raise AgentError(unreachable_words(request.full_url))


def probe_model_list(config: ModelConfig, timeout: float) -> int:
    """GET <base>/models as chat sends it: the 2xx status, else AgentError in words naming the cause."""
    request = http_client.Request(config.base_url + "/models", headers=config.headers("application/json"),
                                  method="GET")
    response = _open(request, timeout)
    try:
        return response.status
    finally:
        response.close()


def is_embedding_model(entry: dict) -> bool:
    """Whether a listed model is one that makes embeddings, as far as its listing tells."""
    return "embed" in entry["id"].lower() or "embed" in str(entry.get("type") or "").lower()


def list_models_and_embeddings(config: ModelConfig,
                               timeout: float = MODEL_LIST_TIMEOUT_SECONDS) -> Tuple[List[str], int]:
    """The ids of the chat models the endpoint lists (GET <base>/models), in its order, and how many
    embedding models it listed besides them; raises AgentError on failure."""
    request = http_client.Request(config.base_url + "/models", headers=config.headers("application/json"),
                                  method="GET")
    response = _open(request, timeout)
    ids: List[str] = []
    embeddings = 0
    try:
        listing = json.loads(response.read(MAX_MODEL_LIST_BYTES).decode("utf-8", "replace"))
        for entry in listing.get("data") or []:
            if isinstance(entry, dict) and isinstance(entry.get("id"), str) and entry["id"].strip():
                if is_embedding_model(entry):
                    embeddings += 1
                else:
                    ids.append(entry["id"].strip())
    except (OSError, ValueError, AttributeError, TypeError, RecursionError):
        pass
    finally:
        response.close()
    return ids, embeddings


def list_models(config: ModelConfig, timeout: float = MODEL_LIST_TIMEOUT_SECONDS) -> List[str]:
    """The ids of the chat models the endpoint lists (GET <base>/models), in its order, leaving out
    embedding models; raises AgentError on failure."""
    return list_models_and_embeddings(config, timeout)[0]


def discover_model(config: ModelConfig) -> str:
    """The first chat model the endpoint lists; raises AgentError when none."""
    ids = list_models(config)
    if not ids:
        raise AgentError(NO_MODEL_LISTED_TEXT)
    return ids[0]


SUMMARY_REQUEST = "Summarize this conversation so far in a few short paragraphs."
BUILTIN_SUMMARY_PREFIX = "Summary (built-in, no language model is configured): "
SUMMARY_EXCERPT_CHARACTERS = 160


def builtin_summary(history: List[dict]) -> str:
    """A plain count-and-excerpt summary, marked as built-in, for when no model is configured."""
    asked = [m["content"].strip() for m in history if m["role"] == "user"]
    answered = sum(1 for m in history if m["role"] == "assistant")
    text = (f"{BUILTIN_SUMMARY_PREFIX}{len(asked)} message(s) from you and {answered} repl"
            f"{'y' if answered == 1 else 'ies'}.")
    if asked:
        first = asked[0].replace("\n", " ")
        if len(first) > SUMMARY_EXCERPT_CHARACTERS:
            first = first[:SUMMARY_EXCERPT_CHARACTERS - 1] + "\u2026"
        text += f" It began with: \"{first}\""
    return escape_markers(text)


IN_VIEW_HEADER = "The user has this in view:"


def in_view_text(lines: List[str]) -> str:
    return IN_VIEW_HEADER + "\n" + "\n".join("- " + line for line in lines)


def with_focus_context(history: List[dict], lines: List[str]) -> List[dict]:
    """The history with what the user has in view as a system note before their last message."""
    if not lines:
        return history
    note = {"role": "system", "content": in_view_text(lines)}
    for index in range(len(history) - 1, -1, -1):
        if history[index]["role"] == "user":
            return history[:index] + [note] + history[index:]
    return history + [note]


NO_LOCAL_MODEL_TEXT = BUILTIN_LOCAL_REPLY


def builtin_text(prefs: Optional[dict]) -> str:
    return NO_LOCAL_MODEL_TEXT if uses_simulated_local_server(prefs) else NO_MODEL_TEXT


def builtin_chunks(delay: float, stop: threading.Event, in_view: Optional[List[str]] = None,
                   text: str = NO_MODEL_TEXT) -> Iterator[str]:
    if in_view:
        # Outside text (titles, note bodies) goes into the reply: no live offer markers in it.
        text += "\n\n" + escape_markers(in_view_text(in_view))
    words = text.split(" ")
    for i, word in enumerate(words):
        if stop.is_set():
            return
        yield word if i == 0 else " " + word
        if delay > 0:
            stop.wait(delay)


def chat_payload(config: ModelConfig, model: str, messages: List[dict]) -> dict:
    payload = {"model": model, "stream": True, "messages": messages}
    payload.update(config.sampling)
    return payload


CUT_OFF_TEXT = "The model's reply was cut off."
# One line of the model's event stream; a whole reply's text fits in one with room to spare.
MAX_STREAM_LINE_BYTES = 16 * 1024 * 1024
LONG_LINE_TEXT = "The model sent a piece of its reply longer than 16 MB; the reply was cut there."
# The text of one reply that is kept and shown; what comes after it is not read.
MAX_REPLY_CHARACTERS = 2 * 1024 * 1024
REPLY_CUT_TEXT = "\n\n… The reply was cut here: a reply keeps at most 2 MB of text."


class StreamTimeUp(Exception):
    """The reply's time ran out while the model was still streaming."""


class ReplyBudget:
    """Counts a reply's text against MAX_REPLY_CHARACTERS."""

    def __init__(self, limit: int = MAX_REPLY_CHARACTERS):
        self.left = limit
        self.spent = False

    def take(self, piece: str) -> str:
        """The part of `piece` that still fits, followed by the cut note once it does not."""
        if self.spent:
            return ""
        if len(piece) <= self.left:
            self.left -= len(piece)
            return piece
        self.spent = True
        kept, self.left = piece[:self.left], 0
        return kept + REPLY_CUT_TEXT


def cut_response(response) -> None:
    """Ends a model response from another thread. Closing alone leaves a read that is blocked
    on the socket waiting for the model's next byte; shutting the connection down wakes it."""
    try:
        fd = response.fileno()
    except (OSError, ValueError, AttributeError):
        fd = -1
    if fd >= 0:
        try:
            with socket.socket(fileno=os.dup(fd)) as connection:
                connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass  # already gone
    try:
        response.close()
    except Exception:
        pass


STREAM_READ_BYTES = 64 * 1024
# Marks a tool call's piece that came in a line too deeply nested to read: that call is refused.
UNREADABLE_PIECE = "_kavo_unreadable"
_CALLS_HEAD = LazyPattern(r'"tool_calls"\s*:\s*\[\s*\{([^\[\]{}]*)')
_CALL_INDEX = LazyPattern(r'"index"\s*:\s*(\d{1,9})\b')
_CALL_ID = LazyPattern(r'"id"\s*:\s*"((?:[^"\\]|\\.){1,256})"')
UNREADABLE_HEAD_CHARACTERS = 4096


def unreadable_delta(data: str) -> Optional[dict]:
    """For an event too deeply nested to read: the tool call it belongs to, as far as the head of
    the line names it, marked unreadable; None when the head names no tool call."""
    head = _CALLS_HEAD.search(data[:UNREADABLE_HEAD_CHARACTERS])
    if head is None:
        return None
    piece = {UNREADABLE_PIECE: True}
    index = _CALL_INDEX.search(head.group(1))
    if index:
        piece["index"] = int(index.group(1))
    call_id = _CALL_ID.search(head.group(1))
    if call_id:
        piece["id"] = call_id.group(1)
    return {"tool_calls": [piece]}


def stream_lines(response, stop: threading.Event, deadline: Optional[float]) -> Iterator[bytes]:
    """The lines of a model's event stream (the last one may lack its line feed). The deadline is
    checked after every read, so a model that sends a line a byte at a time cannot outlive it;
    raises StreamTimeUp, or AgentError for a line longer than MAX_STREAM_LINE_BYTES."""
    pending = bytearray()
    while True:
        if deadline is not None and time.monotonic() >= deadline:
            raise StreamTimeUp()
        chunk = response.read1(STREAM_READ_BYTES)
        if stop.is_set():
            return
        if not chunk:
            if pending:
                yield bytes(pending)
            return
        # Only the new bytes are searched: a long line gathered in small reads stays linear.
        searched = len(pending)
        pending += chunk
        start = 0
        end = pending.find(b"\n", searched)
        while end >= 0:
            if end + 1 - start > MAX_STREAM_LINE_BYTES:
                log.warning("model stream sent an overlong line")
                raise AgentError(LONG_LINE_TEXT)
            yield bytes(pending[start:end + 1])
            start = end + 1
            end = pending.find(b"\n", start)
        if start:
            del pending[:start]
        if len(pending) > MAX_STREAM_LINE_BYTES:
            log.warning("model stream sent an overlong line")
            raise AgentError(LONG_LINE_TEXT)


def stream_deltas(config: ModelConfig, payload: dict, stop: threading.Event,
                  on_response: Callable[[object], None] = lambda r: None,
                  deadline: Optional[float] = None) -> Iterator[dict]:
    """The "delta" objects of a streamed chat completion; raises AgentError on failure and
    StreamTimeUp once time.monotonic() passes `deadline`, also in the middle of a line."""
    body = json.dumps(payload).encode("utf-8")
    headers = config.headers("text/event-stream")
    headers["Content-Type"] = "application/json"
    request = http_client.Request(config.base_url + "/chat/completions", data=body,
                                  headers=headers, method="POST")
    response = _open(request, MODEL_TIMEOUT_SECONDS)
    on_response(response)
    finished = False
    try:
        # A stop that came while the request was being opened found no response to cut.
        if stop.is_set():
            return
        for raw in stream_lines(response, stop, deadline):
            if stop.is_set():
                return
            line = raw.decode("utf-8", "replace").strip()
            if not line.startswith("data:"):
                continue
            data = line[5:].strip()
            if data == "[DONE]":
                return
            try:
                choice = json.loads(data)["choices"][0]
                delta = choice.get("delta")
            except RecursionError:
                # Only the call this line belongs to is lost; the rest of the answer goes on.
                log.warning("model stream sent an event nested too deeply to read")
                unreadable = unreadable_delta(data)
                if unreadable is not None:
                    yield unreadable
                continue
            except (ValueError, KeyError, IndexError, TypeError, AttributeError):
                continue
            if choice.get("finish_reason"):
                finished = True
            if isinstance(delta, dict):
                yield delta
    except (OSError, ValueError, AttributeError) as exc:
        # A stop closes the response under the reader; that is not a failure.
        if stop.is_set():
            return
        log.warning("model stream failed: %s", type(exc).__name__)
        raise AgentError(CUT_OFF_TEXT)
    finally:
        response.close()
    # A server that dies mid-reply closes the connection: the end came without a finish.
    if not finished and not stop.is_set():
        log.warning("model stream ended before the reply finished")
        raise AgentError(CUT_OFF_TEXT)


def model_chunks(config: ModelConfig, history: List[dict], stop: threading.Event,
                 on_response: Callable[[object], None] = lambda r: None) -> Iterator[str]:
    """Stream the model's reply as text pieces; raises AgentError on failure."""
    model = config.model or discover_model(config)
    if stop.is_set():
        return
    payload = chat_payload(config, model, history[-MAX_HISTORY_MESSAGES:])
    budget = ReplyBudget()
    deltas = stream_deltas(config, payload, stop, on_response)
    try:
        for delta in deltas:
            piece = delta.get("content")
            if isinstance(piece, str) and piece:
                yield budget.take(piece)
                if budget.spent:
                    return
    finally:
        deltas.close()


def display_time(moment: float) -> str:
    """A message's time as its bubble shows it, in the zone this process runs in."""
    return time.strftime("%I:%M %p", time.localtime(moment)).lstrip("0")


def timestamp_now() -> str:
    return display_time(time.time())


def shown_timestamp(text: str, moment: Optional[float]) -> str:
    """A stored message's display time: from its moment where one is kept, so a start in another
    time zone shows that zone's time; else the text it was stored with (an imported message)."""
    return display_time(moment) if moment is not None else text
