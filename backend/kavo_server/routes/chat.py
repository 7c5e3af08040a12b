"""The chat: conversations, their messages, turns and the per-conversation event stream.

Every event of a conversation goes to the bus channel "chat:<thread id>" and carries
"thread_id". A turn runs on a thread of its own and publishes, in order: the user echo,
"send_button" "stop", "thinking_show", an empty agent "message_add", the "chunk"s, one final
"message_update", "thinking_hide" and "send_button" "send".
"""

from __future__ import annotations

import json
import os
import queue
import re
import threading
import time
from pathlib import Path

from .. import chat_agent, logs, tool_loop
from ..chat_agent import display_time, escape_markers, shown_timestamp, timestamp_now
from ..events import END
from ..server import EventStream, HttpError, Response
from ..storage import DISK_FULL_TEXT, is_disk_full
from ._turn_summaries import turn_summaries
from .workspace_focus import focus_of
from ..lazy_pattern import LazyPattern
from ..lazy_module import secrets

TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Dict, List, Optional

log = logs.get("kavo.chat")

MAX_TEXT_LENGTH = 200_000
TOO_LONG_TEXT = (f"The message is too long: a message holds at most {MAX_TEXT_LENGTH:,} characters. "
                 "Attach a long text as a file instead.")
MAX_THREAD_ID_LENGTH = 200
MAX_UPLOAD_BYTES = 500 * 1024 * 1024
MAX_FIELD_BYTES = 1024 * 1024
MAX_HEADER_BYTES = 16 * 1024
READ_SIZE = 64 * 1024
STOP_JOIN_SECONDS = 10
# How long a request waits for a turn that is sending its closing events.
CLOSING_WAIT_SECONDS = 2
SIDEBAR_THREAD = "__sidebar__"
# The kind of a stored reply that was cut off before it finished.
INTERRUPTED_KIND = "interrupted"
# The kind of a cut-off reply whose notice the user dismissed: it is offered again nowhere.
DISMISSED_INTERRUPTED_KIND = "interrupted_dismissed"
SHUTDOWN_JOIN_SECONDS = 3

TOO_LARGE_TEXT = "File too large (max 500 MB)."
BUSY_SEND_TEXT = "Wait for the current reply to finish before sending again."
BUSY_REGENERATE_TEXT = "Wait for the current reply to finish before regenerating."
EDIT_EXPIRED_TEXT = "Edit session expired. Choose Edit again and resend."


def valid_thread_id(value) -> bool:
    return (isinstance(value, str) and 0 < len(value) <= MAX_THREAD_ID_LENGTH
            and not any(c in value for c in "/\\\0") and value.strip(".") != ""
            and not any(ord(c) < 32 for c in value))


def channel(thread_id: str) -> str:
    return "chat:" + thread_id


class _Merged:
    """Events of several bus subscriptions as one stream source."""

    def __init__(self, subs):
        self.subs = subs

    def get(self, timeout: Optional[float] = None):
        deadline = time.monotonic() + (timeout or 0)
        while True:
            for sub in self.subs:
                try:
                    item = sub.get(timeout=0)
                except queue.Empty:
                    continue
                if item is END:
                    return END
                return item
            if time.monotonic() >= deadline:
                raise queue.Empty
            time.sleep(0.01)

    def close(self):
        for sub in self.subs:
            sub.close()


class Turn:
    def __init__(self, thread_id: str):
        self.thread_id = thread_id
        self.stop = threading.Event()
        self.done = threading.Event()
        # Set just before the closing "send" event: the turn only publishes from then on.
        self.closing = threading.Event()
        self.response = None  # an open model response, closed on stop
        # Set when the reply is cut off (a failure or the backend stopping) rather than finished.
        self.interrupted = False
        self.shutting_down = False
        # The app announced it stops us (it quits): the reply was cut by Kavo, not by a fault.
        self.stopped_by_app = False
        self.error: Optional[str] = None  # the failure told to the conversation, if any
        # The reply's text since its last stored part; escaped already when `escaped` says so.
        self.pieces: List[str] = []
        self.escaped = False
        # Guards the reply's stored rows: once the backend stopping has stored the reply, the turn
        # only brings that row up to date.
        self.lock = threading.Lock()
        self.began = False  # the user message is stored and the reply has begun
        self.settled = False  # the reply's end is stored (or found empty)
        self.reply_row: Optional[int] = None  # the row the backend stopping stored
        self.end_told = False

    def keep_response(self, response) -> None:
        self.response = response
        # A stop that came while the request was being made still ends the response.
        if self.stop.is_set():
            chat_agent.cut_response(response)


def register(app):
    app.migrate("chat", [
        "CREATE TABLE IF NOT EXISTS chat_conversations ("
        " id TEXT PRIMARY KEY, title TEXT NOT NULL DEFAULT '', created_at REAL NOT NULL,"
        " updated_at REAL NOT NULL)",
        "CREATE TABLE IF NOT EXISTS chat_messages ("
        " id INTEGER PRIMARY KEY AUTOINCREMENT, thread_id TEXT NOT NULL, role TEXT NOT NULL,"
        " content TEXT NOT NULL, timestamp TEXT NOT NULL, kind TEXT,"
        " image_urls TEXT NOT NULL DEFAULT '[]', file_attachments TEXT NOT NULL DEFAULT '[]',"
        " created_at REAL NOT NULL)",
        "CREATE INDEX IF NOT EXISTS chat_messages_thread ON chat_messages (thread_id, id)",
        # What a workspace pane had in view when the message was sent ({} for none).
        "ALTER TABLE chat_messages ADD COLUMN focus TEXT NOT NULL DEFAULT '{}'",
        # A reply's thumbs up or down ("thumbs_up", "thumbs_down"), or none.
        "ALTER TABLE chat_messages ADD COLUMN feedback TEXT",
        # The moment a message's time stands for (none where only its display text is known): its
        # display time is written from it in the zone the backend runs in.
        "ALTER TABLE chat_messages ADD COLUMN moment REAL",
    ])

    upload_dir = app.config.kavo_dir / "uploads"
    lock = threading.Lock()
    turns: Dict[str, Turn] = {}
    edits: Dict[str, int] = {}  # thread id -> message id of the user message being edited
    state = {"current": ""}
    # The conversation list reports the current thread in a reply header.
    app.chat_state = state
    chunk_delay = 0.0
    if app.config.test_host:
        try:
            chunk_delay = max(0.0, float(os.environ.get("KAVO_TEST_CHAT_CHUNK_DELAY", "0")))
        except ValueError:
            chunk_delay = 0.0

    # -- helpers ---------------------------------------------------------------

    def publish(thread_id: str, event: dict) -> None:
        event = dict(event)
        event["thread_id"] = thread_id
        app.bus.publish(channel(thread_id), event)

    def tell_turn_end(turn: Turn, outcome: str) -> None:
        """Tells the listeners (the activity feed) how a turn ended: "completed", "stopped",
        "interrupted", "interrupted_by_app" or "failed"."""
        with turn.lock:
            if turn.end_told:
                return
            turn.end_told = True
        for listener in list(app.state.get("chat_turn_end_listeners", [])):
            try:
                listener(turn.thread_id, outcome, turn.error)
            except Exception:
                log.exception("a turn end listener failed")

    def interrupted_outcome(turn: Turn) -> str:
        return "interrupted_by_app" if turn.stopped_by_app else "interrupted"

    def outcome_of(turn: Turn) -> str:
        if turn.error is not None:
            return "failed"
        if turn.shutting_down:
            return interrupted_outcome(turn)
        if turn.stop.is_set():
            return "stopped"
        return "completed"

    def failed(turn: Turn, message: str) -> None:
        turn.interrupted = True
        turn.error = message
        publish(turn.thread_id, {"type": "send_error", "message": message})

    def sidebar_changed() -> None:
        # The sidebar follows the conversation list on this stream.
        publish(SIDEBAR_THREAD, {"type": "conversations_changed"})

    def ensure_conversation(thread_id: str) -> None:
        refuse_erased = app.state.get("refuse_erased_conversation")
        if refuse_erased is not None:
            refuse_erased(thread_id)
        now = time.time()
        cur = app.db.execute("INSERT OR IGNORE INTO chat_conversations (id, created_at, updated_at) VALUES (?, ?, ?)",
                             (thread_id, now, now))
        if cur.rowcount:
            sidebar_changed()

    def add_message(thread_id: str, role: str, content: str, timestamp: Optional[str] = None,
                    attachments: Optional[List[dict]] = None, focus: Optional[dict] = None,
                    kind: Optional[str] = None, moment: Optional[float] = None) -> int:
        """The stored message's id; 0 when its conversation was erased meanwhile (nothing stored).
        Without a display time the message is stamped now."""
        now = time.time()
        if timestamp is None:
            moment = now if moment is None else moment
            timestamp = display_time(moment)
        is_erased = app.state.get("is_erased_conversation")
        with app.db.transaction() as conn:
            if is_erased is not None and is_erased(thread_id, conn):
                return 0
            conn.execute("INSERT OR IGNORE INTO chat_conversations (id, created_at, updated_at) VALUES (?, ?, ?)",
                         (thread_id, now, now))
            cur = conn.execute(
                "INSERT INTO chat_messages (thread_id, role, content, timestamp, kind, file_attachments, focus,"
                " created_at, moment) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                (thread_id, role, content, timestamp, kind, json.dumps(attachments or []), json.dumps(focus or {}),
                 now, moment))
            conn.execute("UPDATE chat_conversations SET updated_at = ? WHERE id = ?", (now, thread_id))
            # The first user message names an untitled conversation.
            first_user = role == "user" and conn.execute(
                "SELECT COUNT(*) AS n FROM chat_messages WHERE thread_id = ? AND role = 'user'",
                (thread_id,)).fetchone()["n"] == 1
            message_id = cur.lastrowid
        if first_user:
            # An asking thread joins the list now, named after its subject as it is now.
            name_asking_thread = app.state.get("name_asking_thread")
            if name_asking_thread:
                name_asking_thread(thread_id)
            sidebar_changed()
        return message_id

    def rows(thread_id: str):
        return app.db.query(
            "SELECT id, role, content, timestamp, moment, kind, image_urls, file_attachments FROM chat_messages"
            " WHERE thread_id = ? ORDER BY id", (thread_id,))

    def history_for_model(thread_id: str) -> List[dict]:
        return [{"role": r["role"], "content": r["content"]} for r in rows(thread_id)
                if r["role"] in ("user", "assistant") and r["content"].strip()]

    def thread_from(value, required: bool = True) -> str:
        if value is None or value == "":
            if state["current"]:
                return state["current"]
            if required:
                raise HttpError(400, "thread_id is required")
            return ""
        if not valid_thread_id(value):
            raise HttpError(400, "invalid thread id")
        return value

    def running(thread_id: str) -> Optional[Turn]:
        with lock:
            turn = turns.get(thread_id)
        return turn if turn is not None and not turn.done.is_set() else None

    def busy(thread_id: str) -> bool:
        """Whether a turn runs; one already sending its closing events is waited for, so a client
        that acts on the closing "send" is not told the thread is busy."""
        turn = running(thread_id)
        if turn is not None and turn.closing.is_set():
            turn.done.wait(CLOSING_WAIT_SECONDS)
            turn = running(thread_id)
        return turn is not None

    def stop_turn(thread_id: str, wait: bool = True) -> bool:
        turn = running(thread_id)
        if turn is None:
            return False
        turn.stop.set()
        response = turn.response
        if response is not None:
            chat_agent.cut_response(response)
        if wait:
            turn.done.wait(STOP_JOIN_SECONDS)
        return True

    # -- the turn --------------------------------------------------------------

    def focus_lines(focus: Optional[dict]) -> List[str]:
        describe = app.state.get("describe_focus")
        return describe(focus) if focus and describe is not None else []

    def run_turn(turn: Turn, previous: Optional[Turn], user_text: Optional[str],
                 attachments: List[dict], summary: bool = False, focus: Optional[dict] = None) -> None:
        tid = turn.thread_id
        text = ""
        try:
            if previous is not None:
                previous.stop.set()
                previous.done.wait(STOP_JOIN_SECONDS)
            if user_text is not None:
                sent_at = time.time()
                ts = display_time(sent_at)
                add_message(tid, "user", user_text, ts, attachments, focus, moment=sent_at)
                echo = {"type": "message_add", "text": user_text, "is_user": True, "timestamp": ts}
                if attachments:
                    echo["file_attachments"] = attachments
                publish(tid, echo)
            turn.began = True
            publish(tid, {"type": "send_button", "state": "stop"})
            publish(tid, {"type": "thinking_show"})
            publish(tid, {"type": "message_add", "text": "", "is_user": False, "bubble_type": "agent",
                          "timestamp": timestamp_now()})
            config = chat_agent.model_config(app.prefs.load())
            pieces = turn.pieces
            try:
                tool_text = run_tool(tid, user_text) if user_text is not None else None
                if summary:
                    history = history_for_model(tid)
                    if config is None:
                        source = iter([chat_agent.builtin_summary(history)])
                    else:
                        source = chat_agent.model_chunks(
                            config, history + [{"role": "user", "content": chat_agent.SUMMARY_REQUEST}],
                            turn.stop, turn.keep_response)
                elif tool_text is not None:
                    # A tool's text is outside text too: it never carries a live offer marker.
                    source = iter([escape_markers(tool_text)])
                    config = None
                elif config is None:
                    source = chat_agent.builtin_chunks(chunk_delay, turn.stop, in_view=focus_lines(focus),
                                                       text=chat_agent.builtin_text(app.prefs.load()))
                else:
                    history = chat_agent.with_focus_context(history_for_model(tid), focus_lines(focus))
                    source = tool_loop.agent_chunks(
                        config, history, chat_agent.ToolContext(tid, tool_publisher(tid), turn.stop), turn.keep_response)
                turn.escaped = config is not None
                for piece in source:
                    if turn.stop.is_set():
                        break
                    if piece is tool_loop.ROUND_BREAK:
                        # The text before a round of tools is a message of its own, above the tools.
                        said = escape_markers("".join(pieces))
                        with turn.lock:
                            if turn.reply_row is not None:
                                break
                            if said.strip():
                                add_message(tid, "assistant", said)
                            pieces = turn.pieces = []
                        continue
                    piece = escape_markers(piece) if config is not None else piece
                    pieces.append(piece)
                    publish(tid, {"type": "chunk", "text": piece})
            except chat_agent.AgentError as exc:
                failed(turn, str(exc))
            text = "".join(pieces)
            if config is not None:
                text = escape_markers(text)
            store_reply(turn, text)
        except Exception as exc:
            log.exception("chat turn failed")
            failed(turn, DISK_FULL_TEXT if is_disk_full(exc) else "The reply failed inside the backend.")
            try:
                store_reply(turn, text)
            except Exception:
                log.exception("storing the interrupted reply failed")
        finally:
            publish(tid, {"type": "message_update", "text": text})
            for influence in turn_summaries(app.config.kavo_dir, tid):
                publish(tid, influence)
            publish(tid, {"type": "thinking_hide"})
            if turn.began:
                tell_turn_end(turn, outcome_of(turn))
            turn.closing.set()
            publish(tid, {"type": "send_button", "state": "send"})
            turn.done.set()

    def store_reply(turn: Turn, text: str) -> None:
        """Keeps the reply as far as it came; a cut-off one is marked, also when it holds no text, so
        the conversation shows it was not answered and can be retried."""
        with turn.lock:
            if turn.reply_row is not None:
                # Stored as interrupted when the backend began stopping: it may have grown since, and
                # moves after the tool calls that ended meanwhile, so it stays the reply's last row.
                ended_at = time.time()
                app.db.execute(
                    "UPDATE chat_messages SET id = (SELECT MAX(id) + 1 FROM chat_messages), content = ?,"
                    " timestamp = ?, moment = ? WHERE id = ?",
                    (text, display_time(ended_at), ended_at, turn.reply_row))
                return
            turn.settled = True
            if turn.interrupted:
                add_message(turn.thread_id, "assistant", text, kind=INTERRUPTED_KIND)
            elif text.strip():
                add_message(turn.thread_id, "assistant", text)

    def keep_as_interrupted(turn: Turn) -> None:
        """Stores a reply the backend is stopping under as interrupted, at once: the turn may be
        waiting on the model or a tool for longer than the process has left."""
        with turn.lock:
            if not turn.began or turn.settled or turn.done.is_set():
                return
            text = "".join(turn.pieces)
            if turn.escaped:
                text = escape_markers(text)
            try:
                turn.reply_row = add_message(turn.thread_id, "assistant", text, kind=INTERRUPTED_KIND)
                turn.settled = True
            except Exception:
                log.exception("storing the interrupted reply failed")
                return
        tell_turn_end(turn, interrupted_outcome(turn))

    def run_tool(tid: str, user_text: str) -> Optional[str]:
        """Runs the first registered built-in tool that matches the message; its calls are stored."""
        found = chat_agent.match_chat_tool(user_text)
        if found is None:
            return None
        fn, match = found
        return fn(tid, match, tool_publisher(tid))

    def tool_publisher(tid: str):
        """Publishes a tool's events on the conversation and stores each finished call."""
        calls: Dict[str, dict] = {}

        def tool_publish(event: dict) -> None:
            event = dict(event)
            kind = event.get("type")
            call_id = event.get("tool_call_id")
            if kind == "tool_start" and isinstance(call_id, str):
                calls[call_id] = event
            publish(tid, event)
            if kind == "tool_result":
                start = calls.pop(call_id, {}) if isinstance(call_id, str) else {}
                row = {"tool_name": event.get("tool_name") or start.get("tool_name") or "tool",
                       "args_summary": start.get("args_summary", ""),
                       "result_preview": event.get("summary", ""),
                       "display_verb": start.get("display_verb", ""),
                       "display_detail": start.get("display_detail", ""),
                       "display_icon": start.get("display_icon", ""),
                       "tool_call_id": call_id or "",
                       "success": event.get("success", True) is not False}
                if event.get("declined") is True:
                    # The user refused the call: kept apart from a failure when the history loads.
                    row["declined"] = True
                add_message(tid, "tool", json.dumps(row))

        return tool_publish

    def start_turn(thread_id: str, user_text: Optional[str], attachments: List[dict],
                   summary: bool = False, focus: Optional[dict] = None) -> None:
        turn = Turn(thread_id)
        with lock:
            previous = turns.get(thread_id)
            if previous is not None and previous.done.is_set():
                previous = None
            turns[thread_id] = turn
        if previous is not None:
            previous.stop.set()
        threading.Thread(target=run_turn, args=(turn, previous, user_text, attachments, summary, focus),
                         daemon=True, name="chat-turn").start()

    def apply_edit(thread_id: str) -> None:
        """Drop the edited user message and everything after it."""
        with lock:
            message_id = edits.pop(thread_id, None)
        if message_id is None:
            raise HttpError(409, "edit_expired", payload={"error": "edit_expired", "message": EDIT_EXPIRED_TEXT})
        app.db.execute("DELETE FROM chat_messages WHERE thread_id = ? AND id >= ?", (thread_id, message_id))
        publish(thread_id, {"type": "messages_reload"})

    # -- routes ----------------------------------------------------------------

    @app.post("set_thread")
    def set_thread(req):
        body = req.json_object(allow_empty=True)
        tid = body.get("thread_id")
        if not valid_thread_id(tid):
            raise HttpError(400, "invalid thread id")
        # The app's stand-in for an id it could not use never names a conversation.
        if tid == "_invalid_id_":
            raise HttpError(404, "Conversation not found")
        ensure_conversation(tid)
        state["current"] = tid
        return {"ok": True}

    @app.get("chat/messages")
    def get_messages(req):
        tid = req.query.get("thread_id", "")
        if not valid_thread_id(tid):
            raise HttpError(400, "invalid thread id")
        out = []
        for r in rows(tid):
            row = {"role": r["role"], "content": r["content"], "timestamp": shown_timestamp(r["timestamp"], r["moment"]),
                   "image_urls": json.loads(r["image_urls"] or "[]"),
                   "file_attachments": json.loads(r["file_attachments"] or "[]")}
            if r["kind"]:
                row["kind"] = r["kind"]
            out.append(row)
        return out

    @app.get("chat/stream")
    def chat_stream(req):
        tid = req.query.get("thread_id", "")
        if not valid_thread_id(tid):
            # The stream's reader does not look at the status; an error must not look like events.
            return Response.text("invalid thread id\n", status=400)
        subs = [app.bus.subscribe(channel(tid)), app.bus.subscribe("system_events")]
        return EventStream(_Merged(subs))

    @app.post("send")
    def send(req):
        body = req.json_object()
        text = body.get("text")
        if not isinstance(text, str) or not text.strip():
            raise HttpError(400, "empty message", payload={"error": "empty_message", "message": "Type a message first."})
        if len(text) > MAX_TEXT_LENGTH:
            raise HttpError(413, "too long", payload={"error": "too_long", "message": TOO_LONG_TEXT})
        tid = thread_from(body.get("thread_id"))
        # The dashboard's mini-chat waits for its reply instead of replacing it.
        if body.get("surface") == "dashboard" and busy(tid):
            return 409, {"error": "thread_busy", "message": BUSY_SEND_TEXT}
        ensure_conversation(tid)
        if body.get("edit_last") is True:
            apply_edit(tid)
        start_turn(tid, escape_markers(text), [], focus=focus_of(body))
        return {"ok": True}

    @app.post("message")
    def post_message(req):
        fields, files, errors = read_multipart(req, upload_dir)
        text = fields.get("text", "")
        try:
            tid = thread_from(fields.get("thread_id") or None)
            if not text.strip() and not files:
                return 400, {"ok": False, "queued": False, "file_errors": errors,
                             "error": "empty_message", "message": "Type a message or attach a file."}
            ensure_conversation(tid)
            if fields.get("edit_last") == "true":
                apply_edit(tid)
        except Exception:
            # A refused message keeps none of its files.
            for f in files:
                (upload_dir / f["stored"]).unlink(missing_ok=True)
            raise
        port = req.handler.server.server_address[1]
        register = app.state.get("chat_register_attachment")

        def attachment_url(f):
            # Files get a stable attachment id when that module is present; the upload path otherwise.
            att = register(tid, f["stored"], f["filename"]) if register is not None else None
            if att:
                return "http://127.0.0.1:%d/attachment/id/%s" % (port, att)
            return "http://127.0.0.1:%d/chat/uploads/%s" % (port, f["stored"])
        attachments = [{"filename": escape_markers(f["filename"]), "url": attachment_url(f)} for f in files]
        start_turn(tid, escape_markers(text), attachments)
        return {"ok": True, "queued": True, "file_errors": errors}

    @app.get("chat/uploads/<name>")
    def get_upload(req):
        name = req.params["name"]
        if not re.fullmatch(r"[0-9a-f]{32}(\.[A-Za-z0-9]{1,10})?", name):
            raise HttpError(404, "not found")
        try:
            f = open(upload_dir / name, "rb")
        except OSError:
            raise HttpError(404, "not found")
        return _FileResponse(f)

    @app.post("trigger_stop")
    def trigger_stop(req):
        body = req.json_object(allow_empty=True)
        tid = thread_from(body.get("thread_id"), required=False)
        if not tid:
            return {"ok": True, "stopped": False}
        return {"ok": True, "stopped": stop_turn(tid)}

    if app.config.test_host:
        # A full disk without mounting one: the store refuses to grow until "full" is false again.
        @app.post("test/storage/full")
        def storage_full(req):
            full = req.json_object().get("full")
            if not isinstance(full, bool):
                raise HttpError(400, "full must be true or false")
            app.db.set_full(full)
            return {"ok": True}

        # How many requests were answered that the disk is full.
        @app.get("test/storage/full")
        def storage_full_answers(req):
            return {"disk_full_answers": app.state.get("disk_full_answers", 0)}

    @app.post("regenerate")
    def regenerate(req):
        body = req.json_object(allow_empty=True)
        tid = thread_from(body.get("thread_id"))
        if busy(tid):
            return 409, {"error": "thread_busy", "message": BUSY_REGENERATE_TEXT}
        last_user = app.db.query_one(
            "SELECT id FROM chat_messages WHERE thread_id = ? AND role = 'user' ORDER BY id DESC LIMIT 1", (tid,))
        if last_user is None:
            return 409, {"error": "nothing_to_regenerate", "message": "There is no message to answer again."}
        app.db.execute("DELETE FROM chat_messages WHERE thread_id = ? AND id > ?", (tid, last_user["id"]))
        with lock:
            edits.pop(tid, None)
        publish(tid, {"type": "messages_reload"})
        start_turn(tid, None, [])
        return {"ok": True}

    def message_index(body) -> int:
        index = body.get("message_index")
        if not isinstance(index, int) or isinstance(index, bool) or index < 0:
            raise HttpError(400, "invalid message index")
        return index

    @app.post("message_action")
    def message_action(req):
        body = req.json_object()
        action = body.get("action")
        tid = thread_from(body.get("thread_id"))
        if action == "cancel_edit_last":
            with lock:
                edits.pop(tid, None)
            return {"ok": True}
        if action == "edit_last":
            if busy(tid):
                return 409, {"error": "thread_busy", "message": BUSY_SEND_TEXT}
            last_user = app.db.query_one(
                "SELECT id FROM chat_messages WHERE thread_id = ? AND role = 'user' ORDER BY id DESC LIMIT 1",
                (tid,))
            if last_user is None:
                return {"ok": False}
            with lock:
                edits[tid] = last_user["id"]
            return {"ok": True}
        if action in ("thumbs_up", "thumbs_down"):
            index = message_index(body)
            all_rows = rows(tid)
            if index >= len(all_rows):
                return {"ok": False}
            app.db.execute("UPDATE chat_messages SET feedback = ? WHERE id = ?", (action, all_rows[index]["id"]))
            return {"ok": True}
        if action == "delete":
            index = message_index(body)
            if busy(tid):
                return 409, {"error": "thread_busy", "message": BUSY_SEND_TEXT}
            all_rows = rows(tid)
            if index >= len(all_rows):
                return {"ok": False}
            app.db.execute("DELETE FROM chat_messages WHERE id = ?", (all_rows[index]["id"],))
            publish(tid, {"type": "messages_reload"})
            return {"ok": True}
        raise HttpError(400, "unknown action")

    @app.get("chat/thread_state")
    def thread_state(req):
        tid = req.query.get("thread_id", "")
        if not valid_thread_id(tid):
            return Response.text("invalid thread id\n", status=400)
        reply = {
            # A turn sending its closing events counts as ended once they are out.
            "running": busy(tid),
            "coordinator_mode": False, "coordinator_open_tasks": 0, "coordinator_batch_id": "",
            "coordinator_blocked_tasks": 0,
            "council_active": False, "council_awaiting_synthesis": False, "council_failed": False,
            "council_failure_summary": "", "council_failure_batch_id": "", "council_batch_id": "",
            "council_seat_in_progress": "",
            "background_work": [],
        }
        # Other modules (the council) add their part of a thread's state.
        for provider in list(app.state.get("chat_thread_state_providers", [])):
            reply.update(provider(tid))
        return reply

    @app.get("chat/context_usage")
    def context_usage(req):
        tid = req.query.get("thread_id", "")
        if not valid_thread_id(tid):
            return Response.text("invalid thread id\n", status=400)
        row = app.db.query_one(
            "SELECT COUNT(*) AS n, COALESCE(SUM(LENGTH(content)), 0) AS chars FROM chat_messages"
            " WHERE thread_id = ?", (tid,))
        limit = 8192
        return {"estimated_tokens": int(row["chars"]) // 4, "context_limit": limit,
                "messages_count": int(row["n"]), "summarization_trigger_tokens": limit * 3 // 4}

    @app.post("conversations/<id>/trigger_agent_welcome")
    def trigger_agent_welcome(req):
        tid = req.params["id"]
        # "_invalid_id_" is what the app sends in place of an id it could not use.
        if not valid_thread_id(tid) or tid == "_invalid_id_":
            raise HttpError(400, "invalid thread id")
        if running(tid) is not None or app.db.query_one(
                "SELECT 1 FROM chat_messages WHERE thread_id = ? LIMIT 1", (tid,)) is not None:
            return {"ok": True, "welcomed": False}
        ensure_conversation(tid)
        text = "Hello! How can I help?"
        if chat_agent.model_config(app.prefs.load()) is None:
            text += " (No language model is configured yet.)"
        welcomed_at = time.time()
        ts = display_time(welcomed_at)
        add_message(tid, "assistant", text, ts, moment=welcomed_at)
        publish(tid, {"type": "message_add", "text": "", "is_user": False, "bubble_type": "agent", "timestamp": ts})
        publish(tid, {"type": "message_update", "text": text})
        return {"ok": True, "welcomed": True}

    # Shared with the modules that build on the chat (council, built-in tools).
    app.state["chat_turn_running"] = lambda thread_id: running(thread_id) is not None
    # The conversation a request names, or the current one (chat_interrupted).
    app.state["chat_thread_from"] = thread_from

    def running_thread_ids() -> List[str]:
        with lock:
            return [tid for tid, turn in turns.items() if not turn.done.is_set()]

    app.state["chat_running_thread_ids"] = running_thread_ids
    app.state["chat_stop_turn"] = stop_turn
    app.state["chat_publish"] = publish
    app.state["chat_add_message"] = add_message

    def start_turn_for(thread_id: str, text: str) -> None:
        # Work started for another feature (an approved observation) reads like a sent message.
        ensure_conversation(thread_id)
        start_turn(thread_id, escape_markers(text), [])

    app.state["chat_start_turn"] = start_turn_for
    # An agent turn without a new user message (the idle tick's follow-up).
    app.state["chat_follow_up_turn"] = lambda thread_id: start_turn(thread_id, None, [])
    # A summary of the conversation as an agent turn (the Edit menu's Summarize Conversation).
    app.state["chat_summary_turn"] = lambda thread_id: start_turn(thread_id, None, [], summary=True)
    app.state.setdefault("chat_thread_state_providers", [])

    def stop_all(by_app: bool = False):
        # The replies still running are kept as interrupted before the store closes.
        with lock:
            active = [turn for turn in turns.values() if not turn.done.is_set()]
        for turn in active:
            turn.interrupted = True
            turn.shutting_down = True
            turn.stopped_by_app = turn.stopped_by_app or by_app
            turn.stop.set()
            keep_as_interrupted(turn)
        for turn in active:
            response = turn.response
            if response is not None:
                chat_agent.cut_response(response)
        deadline = time.monotonic() + SHUTDOWN_JOIN_SECONDS
        for turn in active:
            turn.done.wait(max(0.0, deadline - time.monotonic()))

    app.on_cleanup(lambda: stop_all(by_app=True))
    app.on_shutdown(stop_all)


class _FileResponse(Response):
    """An uploaded file, sent in pieces rather than read whole."""

    def __init__(self, f):
        super().__init__(200, b"", "application/octet-stream", {"X-Content-Type-Options": "nosniff"})
        self.f = f

    def send(self, h) -> None:
        with self.f:
            size = os.fstat(self.f.fileno()).st_size
            h.send_response(200)
            h.send_header("Content-Type", self.content_type)
            h.send_header("Content-Length", str(size))
            for name, value in self.headers.items():
                h.send_header(name, value)
            h.end_headers()
            left = size
            while left > 0:
                data = self.f.read(min(READ_SIZE, left))
                if not data:
                    h.close_connection = True
                    break
                h.wfile.write(data)
                left -= len(data)


# -- multipart upload, streamed to disk -------------------------------------------

_SAFE_EXT = LazyPattern(r"^[A-Za-z0-9]{1,10}$")


def _param(header: str, name: str) -> Optional[str]:
    """A parameter of a Content-Disposition line; quoted values may use backslash escapes."""
    m = re.search(r'(?:^|;)\s*' + name + r'\s*=\s*("(?:[^"\\]|\\.)*"|[^;]*)', header, re.IGNORECASE)
    if not m:
        return None
    value = m.group(1).strip()
    if value.startswith('"'):
        value = re.sub(r"\\(.)", r"\1", value[1:-1])
    # RFC 7578 senders percent-encode quote, CR and LF.
    return value.replace("%22", '"').replace("%0D", "\r").replace("%0A", "\n").replace(
        "%0d", "\r").replace("%0a", "\n")


def display_name(raw: str) -> str:
    name = re.split(r"[/\\]", raw)[-1]
    name = "".join(c for c in name if ord(c) >= 32 and c != "\x7f").strip()
    if name.strip(".") == "":
        name = "file"
    return name[:200]


class _Body:
    """Reads exactly Content-Length bytes from the connection, with a look-ahead buffer."""

    def __init__(self, rfile, length: int):
        self.rfile = rfile
        self.left = length
        self.buf = b""

    def fill(self, want: int) -> bool:
        while len(self.buf) < want and self.left > 0:
            data = self.rfile.read(min(READ_SIZE, self.left))
            if not data:
                raise HttpError(400, "incomplete body")
            self.left -= len(data)
            self.buf += data
        return len(self.buf) >= want

    def readline(self, limit: int) -> bytes:
        while b"\r\n" not in self.buf:
            if len(self.buf) > limit or not self.fill(len(self.buf) + 1):
                raise HttpError(400, "bad multipart body")
        line, _, self.buf = self.buf.partition(b"\r\n")
        return line

    def drain(self) -> None:
        while self.left > 0:
            data = self.rfile.read(min(READ_SIZE, self.left))
            if not data:
                break
            self.left -= len(data)


def read_multipart(req, upload_dir: Path, file_fields=("files",)):
    """(text fields, stored files, file errors). Files go to upload_dir under generated names;
    only parts named in file_fields count as files."""
    ctype = req.headers.get("Content-Type") or ""
    m = re.search(r'boundary=("?)([^";]{1,200})\1', ctype)
    if not ctype.lower().startswith("multipart/form-data") or not m:
        raise HttpError(400, "expected multipart/form-data")
    if "chunked" in (req.headers.get("Transfer-Encoding") or "").lower():
        raise HttpError(411, "length required")
    try:
        length = int(req.headers.get("Content-Length") or "")
    except ValueError:
        raise HttpError(411, "length required")
    if length < 0:
        raise HttpError(400, "bad Content-Length")
    if length > MAX_UPLOAD_BYTES + MAX_FIELD_BYTES:
        raise HttpError(413, "file_too_large", payload={"error": "file_too_large", "message": TOO_LARGE_TEXT})
    req._body = b""  # consumed here, streamed
    body = _Body(req.handler.rfile, length)
    delim = b"\r\n--" + m.group(2).encode("latin-1")
    fields: Dict[str, str] = {}
    files: List[dict] = []
    errors: List[str] = []
    upload_dir.mkdir(mode=0o700, parents=True, exist_ok=True)
    # Every file this request opened, kept or not: none may outlive a failed upload.
    started: List[Path] = []
    try:
        with req.handler.body_read_deadline():
            body.buf = b"\r\n"  # so the first boundary matches the delimiter too
            if not body.fill(len(delim) + 2) or not body.buf.startswith(delim):
                raise HttpError(400, "bad multipart body")
            body.buf = body.buf[len(delim):]
            while True:
                body.fill(2)
                if body.buf.startswith(b"--"):
                    break
                body.readline(MAX_HEADER_BYTES)  # rest of the boundary line
                headers = {}
                size = 0
                while True:
                    line = body.readline(MAX_HEADER_BYTES)
                    if not line:
                        break
                    size += len(line)
                    if size > MAX_HEADER_BYTES:
                        raise HttpError(400, "bad multipart body")
                    name, _, value = line.decode("utf-8", "replace").partition(":")
                    headers[name.strip().lower()] = value.strip()
                disposition = headers.get("content-disposition", "")
                field = _param(disposition, "name") or ""
                filename = _param(disposition, "filename")
                sink = None
                path = None
                written = 0
                if filename is not None:
                    shown = display_name(filename)
                    ext = shown.rsplit(".", 1)[-1] if "." in shown else ""
                    stored = secrets.token_hex(16) + ("." + ext.lower() if _SAFE_EXT.match(ext) else "")
                    path = upload_dir / stored
                    fd = os.open(str(path), os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
                    started.append(path)
                    sink = os.fdopen(fd, "wb")
                value = bytearray()
                too_large = False
                try:
                    while True:
                        body.fill(len(delim) + READ_SIZE)
                        at = body.buf.find(delim)
                        if at >= 0:
                            part, body.buf = body.buf[:at], body.buf[at + len(delim):]
                        elif body.left == 0 and len(body.buf) < len(delim):
                            raise HttpError(400, "bad multipart body")
                        else:
                            keep = len(delim) - 1
                            part, body.buf = body.buf[:-keep], body.buf[-keep:]
                        if sink is not None:
                            written += len(part)
                            if written > MAX_UPLOAD_BYTES:
                                too_large = True
                            elif not too_large:
                                sink.write(part)
                        elif len(value) + len(part) > MAX_FIELD_BYTES:
                            raise HttpError(413, "field too large")
                        else:
                            value += part
                        if at >= 0:
                            break
                finally:
                    if sink is not None:
                        sink.close()
                if sink is not None:
                    if too_large:
                        path.unlink(missing_ok=True)
                        errors.append("%s: %s" % (shown, TOO_LARGE_TEXT))
                    elif field in file_fields:
                        files.append({"filename": shown, "stored": path.name, "size": written})
                    else:
                        path.unlink(missing_ok=True)
                elif field:
                    fields.setdefault(field, value.decode("utf-8", "replace"))
            body.drain()
    except BaseException:
        for path in started:
            path.unlink(missing_ok=True)
        req.handler.close_connection = True
        raise
    return fields, files, errors
