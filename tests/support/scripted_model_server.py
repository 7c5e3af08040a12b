#!/usr/bin/env python3
"""A scripted OpenAI-compatible model server for tests (standard library only).

    python3 scripted_model_server.py [--port N] [--script FILE] [--require-key KEY]

Prints "LISTENING <port>" on its first line once it takes connections, on 127.0.0.1 only.

Routes:
  GET  /v1/models             the models of the script ("models"), two by default
  POST /v1/chat/completions   streamed (stream: true) or whole answers
  GET  /_requests             every chat request received so far, as JSON (for assertions)
  POST /_script               replaces the script with the JSON body

The script is JSON: {"models": [...], "turns": [...], "models_status": 200, "reject_tools": false,
"require_key": "..."} ("require_key", when given, takes the place of --require-key; "" asks none).
A turn answers the first request whose last user message contains its "match" text (an empty match
answers any); a turn with "after_tool": true answers only a request that ends in a tool result, the
others only one that does not; turns with "once": true are used up by their first answer. A turn
may give:
  "reply"         the answer's text, streamed in pieces of "piece_size" characters (default 12)
  "quote_tool_results"  true: the reply is followed by the request's tool results since its last
                  assistant message, one per line as "[<tool_call_id>] <content>"
  "tool_calls"    a list of {"name", "arguments" (object or raw text), "id"}; streamed as
                  deltas with the arguments cut into "argument_pieces" fragments (default 3), or into
                  pieces of "argument_piece_size" characters when given. A call's
                  "arguments_repeat" {"head", "repeat", "times", "tail"} gives raw arguments built
                  as head + repeat × times + tail (for arguments too large to script)
  "call_copies"   the tool calls sent that many times over (ids get "-<n>" from the second on)
  "repeat_name"   true: every fragment of a call carries its whole name again, as some servers do
                  A call's "nested_depth" N puts a member nested N lists deep into the line that
                  starts it (too deep for a reader that recurses)
  "reply_repeat"  {"text", "times"}: the reply is the text that many times over
  "status"        an HTTP status to answer instead (with "body", default an error object)
  "first_token_delay", "piece_delay"   seconds to wait before the first piece / between pieces
  "byte_delay"    seconds to wait after every byte of the stream: a model that drips its answer
  "reject_tools"  answer 400 naming "tools" when the request carries a tool list (the turn is not
                  used up by that answer); at the script's top level it holds for every request
Without a matching turn the answer is a short Markdown reply that quotes the last user message.
"""

import argparse
import json
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

DEFAULT_MODELS = ["kavo-test-chat", "kavo-test-embed"]
NESTED_PLACEHOLDER = "\u0000nested\u0000"


def default_reply(text: str) -> str:
    quoted = text.strip().splitlines()[0] if text.strip() else "(nothing)"
    return ("Here is a **short plan** for: " + quoted + "\n\n"
            "1. Look at what is there\n"
            "2. Change one thing\n\n"
            "| Step | What to do | Minutes |\n"
            "|---|---|---:|\n"
            "| Look | Walk round the beds and note what grows where | 5 |\n"
            "| Change | Move the tomatoes to the sunny side of the fence | 20 |\n\n"
            "```python\nprint(\"done\")\n```\n\n"
            "> A quoted line to finish.\n")


class Script:
    def __init__(self, data=None):
        self.lock = threading.Lock()
        self.requests = []
        self.load(data or {})

    def load(self, data: dict):
        with self.lock:
            self.models = list(data.get("models") or DEFAULT_MODELS)
            self.models_status = int(data.get("models_status", 200))
            self.reject_tools = bool(data.get("reject_tools"))
            self.turns = [dict(turn) for turn in data.get("turns", [])]
            self.require_key = data.get("require_key") if isinstance(data.get("require_key"), str) else None

    def record(self, body: dict, headers) -> None:
        with self.lock:
            self.requests.append({"body": body, "authorization": headers.get("Authorization", "")})

    def turn_for(self, text: str, after_tool: bool, with_tools: bool):
        """The turn that answers, and whether it refuses the request's tool list."""
        with self.lock:
            for i, turn in enumerate(self.turns):
                if bool(turn.get("after_tool")) == after_tool and turn.get("match", "") in text:
                    refuses = with_tools and (self.reject_tools or bool(turn.get("reject_tools")))
                    if turn.get("once") and not refuses:
                        del self.turns[i]
                    return turn, refuses
            return None, with_tools and self.reject_tools


def last_user_text(messages) -> str:
    for message in reversed(messages or []):
        if isinstance(message, dict) and message.get("role") == "user":
            content = message.get("content")
            if isinstance(content, str):
                return content
            if isinstance(content, list):
                return " ".join(p.get("text", "") for p in content if isinstance(p, dict))
    return ""


def tool_results(messages) -> str:
    """The tool results after the last assistant message, one per line."""
    lines = []
    for message in reversed(messages or []):
        if not isinstance(message, dict) or message.get("role") == "assistant":
            break
        if message.get("role") == "tool":
            lines.append("[%s] %s" % (message.get("tool_call_id", ""), message.get("content", "")))
    return "\n".join(reversed(lines))


def pieces(text: str, size: int):
    size = max(1, size)
    return [text[i:i + size] for i in range(0, len(text), size)] or [""]


def raw_arguments(call) -> str:
    pattern = call.get("arguments_repeat")
    if isinstance(pattern, dict):
        return (str(pattern.get("head", "")) + str(pattern.get("repeat", "")) * int(pattern.get("times", 0))
                + str(pattern.get("tail", "")))
    arguments = call.get("arguments", {})
    return arguments if isinstance(arguments, str) else json.dumps(arguments)


def copied_calls(calls, copies: int):
    """The calls `copies` times over, each copy's ids told apart."""
    result = []
    for copy in range(max(1, copies)):
        for index, call in enumerate(calls):
            call_id = call.get("id") or "call_%d" % (index + 1)
            result.append(dict(call, id=call_id if copy == 0 else "%s-%d" % (call_id, copy)))
    return result


def tool_call_deltas(calls, fragments: int, piece_size: int = 0, repeat_name: bool = False):
    """The streamed deltas of a message that calls tools: a head per call, then its arguments."""
    for index, call in enumerate(calls):
        raw = raw_arguments(call)
        call_id = call.get("id") or "call_%d" % (index + 1)
        head = {"tool_calls": [{"index": index, "id": call_id, "type": "function",
                                "function": {"name": call.get("name", ""), "arguments": ""}}]}
        depth = int(call.get("nested_depth", 0))
        if depth > 0:
            head["tool_calls"][0]["function"]["nested"] = NESTED_PLACEHOLDER
            head["_nested_depth"] = depth
        yield head
        step = piece_size if piece_size > 0 else max(1, -(-len(raw) // max(1, fragments)))
        for start in range(0, len(raw), step):
            function = {"arguments": raw[start:start + step]}
            if repeat_name:
                function["name"] = call.get("name", "")
            yield {"tool_calls": [{"index": index, "function": function}]}


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "ScriptedModel/1"

    def log_message(self, fmt, *args):  # quiet: the tests read what they assert
        pass

    @property
    def script(self) -> Script:
        return self.server.script

    def authorized(self) -> bool:
        key = self.script.require_key if self.script.require_key is not None else self.server.require_key
        if not key or self.headers.get("Authorization", "") == "Bearer " + key:
            return True
        self.send_json(401, {"error": {"message": "Incorrect API key provided", "type": "invalid_request_error"}})
        return False

    def send_json(self, status: int, value) -> None:
        body = json.dumps(value).encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        raw = self.rfile.read(length) if length > 0 else b""
        try:
            return json.loads(raw.decode("utf-8")) if raw else {}
        except ValueError:
            return None

    def do_GET(self):
        if self.path == "/_requests":
            with self.script.lock:
                self.send_json(200, list(self.script.requests))
            return
        if self.path.rstrip("/") == "/v1/models":
            if not self.authorized():
                return
            if self.script.models_status != 200:
                self.send_json(self.script.models_status, {"error": {"message": "no model list"}})
                return
            self.send_json(200, {"object": "list", "data": [
                {"id": name, "object": "model", "owned_by": "scripted"} for name in self.script.models]})
            return
        self.send_json(404, {"error": {"message": "not found"}})

    def do_POST(self):
        body = self.read_body()
        if self.path == "/_script":
            self.script.load(body if isinstance(body, dict) else {})
            self.send_json(200, {"ok": True})
            return
        if self.path.rstrip("/") != "/v1/chat/completions":
            self.send_json(404, {"error": {"message": "not found"}})
            return
        if not isinstance(body, dict):
            self.send_json(400, {"error": {"message": "the body is not JSON"}})
            return
        self.script.record(body, self.headers)
        if not self.authorized():
            return
        model = body.get("model")
        if model not in self.script.models:
            self.send_json(404, {"error": {"message": "The model `%s` does not exist" % model}})
            return
        messages = body.get("messages") or []
        after_tool = bool(messages) and isinstance(messages[-1], dict) and messages[-1].get("role") == "tool"
        turn, refuses = self.script.turn_for(last_user_text(messages), after_tool, bool(body.get("tools")))
        turn = turn or {}
        if refuses:
            self.send_json(400, {"error": {"message": "this model does not support tools"}})
            return
        if "status" in turn:
            self.send_json(int(turn["status"]), turn.get("body", {"error": {"message": "scripted failure"}}))
            return
        text = turn.get("reply")
        if isinstance(turn.get("reply_repeat"), dict):
            text = str(turn["reply_repeat"].get("text", "")) * int(turn["reply_repeat"].get("times", 0))
        calls = copied_calls(turn.get("tool_calls") or [], int(turn.get("call_copies", 1)))
        if text is None and not calls:
            text = default_reply(last_user_text(body.get("messages")))
        if turn.get("quote_tool_results"):
            quoted = tool_results(messages)
            text = (text or "") + ("\n" if text and quoted else "") + quoted
        if body.get("stream"):
            self.stream(model, turn, text or "", calls)
        else:
            message = {"role": "assistant", "content": text or None}
            if calls:
                message["tool_calls"] = [
                    {"id": c.get("id") or "call_%d" % (i + 1), "type": "function",
                     "function": {"name": c.get("name", ""), "arguments": raw_arguments(c)}}
                    for i, c in enumerate(calls)]
            self.send_json(200, {"id": "chatcmpl-scripted", "object": "chat.completion", "model": model,
                                 "choices": [{"index": 0, "message": message,
                                              "finish_reason": "tool_calls" if calls else "stop"}]})

    def stream(self, model: str, turn: dict, text: str, calls) -> None:
        self.send_response(200)
        self.send_header("Content-Type", "text/event-stream")
        self.send_header("Cache-Control", "no-cache")
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True

        byte_delay = float(turn.get("byte_delay", 0))

        def write(data: bytes):
            if not byte_delay:
                self.wfile.write(data)
                self.wfile.flush()
                return
            for index in range(len(data)):
                self.wfile.write(data[index:index + 1])
                self.wfile.flush()
                time.sleep(byte_delay)

        def send(delta, finish=None):
            delta = dict(delta)
            depth = delta.pop("_nested_depth", 0)
            chunk = {"id": "chatcmpl-scripted", "object": "chat.completion.chunk", "model": model,
                     "choices": [{"index": 0, "delta": delta, "finish_reason": finish}]}
            line = json.dumps(chunk)
            if depth:
                line = line.replace(json.dumps(NESTED_PLACEHOLDER), "[" * depth + "]" * depth)
            write(b"data: " + line.encode("utf-8") + b"\n\n")

        try:
            time.sleep(float(turn.get("first_token_delay", 0)))
            send({"role": "assistant", "content": ""})
            delay = float(turn.get("piece_delay", 0))
            if text:
                for piece in pieces(text, int(turn.get("piece_size", 12))):
                    send({"content": piece})
                    if delay:
                        time.sleep(delay)
            for delta in tool_call_deltas(calls, int(turn.get("argument_pieces", 3)),
                                          int(turn.get("argument_piece_size", 0)), bool(turn.get("repeat_name"))):
                send(delta)
                if delay:
                    time.sleep(delay)
            send({}, "tool_calls" if calls else "stop")
            write(b"data: [DONE]\n\n")
        except (BrokenPipeError, ConnectionResetError):
            pass  # the client stopped reading: a Stop in the middle of a reply


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--script", help="a JSON file with the script")
    parser.add_argument("--require-key", default="", help="answer 401 unless this bearer key is sent")
    args = parser.parse_args(argv)
    data = {}
    if args.script:
        with open(args.script, encoding="utf-8") as f:
            data = json.load(f)
    server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    server.script = Script(data)
    server.require_key = args.require_key
    print("LISTENING %d" % server.server_address[1], flush=True)
    try:
        server.serve_forever(poll_interval=0.2)
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
