"""Councils: a multi-seat deliberation the agent offers for a conversation.

An offer is made by the built-in chat tool "/council <question>" and shows in the thread state
as "council_pending_offer". Approving it runs the seats (researcher, verifier, contrarian) one
after the other on a thread of its own, then posts the synthesis as an agent message. Offers and
runs are stored in SQLite; every change asks the conversation to reload its thread state.
"""

from __future__ import annotations

import os
import re
import threading
import time

from .. import chat_agent
from ..chat_agent import escape_markers
from ..lazy_pattern import LazyPattern
from ..server import HttpError
from ..tool_events import ToolCard
from .trust import record_decision, short_detail
from ..lazy_module import secrets

TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Dict, Optional

SEATS = ("research", "verifier", "contrarian")
MAX_ID_LENGTH = 200


def _text(body: dict, key: str) -> str:
    value = body.get(key)
    if not isinstance(value, str) or not value.strip() or len(value) > MAX_ID_LENGTH:
        raise HttpError(400, "%s is required" % key)
    if any(ord(c) < 32 for c in value) or any(c in value for c in "/\\"):
        raise HttpError(400, "invalid %s" % key)
    return value


def register(app):
    app.migrate("council", [
        "CREATE TABLE IF NOT EXISTS council_offers ("
        " offer_id TEXT PRIMARY KEY, thread_id TEXT NOT NULL, question TEXT NOT NULL,"
        " rationale TEXT NOT NULL, status TEXT NOT NULL, created_at REAL NOT NULL)",
        "CREATE INDEX IF NOT EXISTS council_offers_thread ON council_offers (thread_id, status)",
        "CREATE TABLE IF NOT EXISTS council_runs ("
        " batch_id TEXT PRIMARY KEY, thread_id TEXT NOT NULL, question TEXT NOT NULL,"
        " status TEXT NOT NULL, seat TEXT NOT NULL DEFAULT '', failure_summary TEXT NOT NULL DEFAULT '',"
        " created_at REAL NOT NULL, updated_at REAL NOT NULL)",
        "CREATE INDEX IF NOT EXISTS council_runs_thread ON council_runs (thread_id, updated_at)",
    ])

    seat_seconds = 1.0
    if app.config.test_host:
        try:
            seat_seconds = max(0.0, float(os.environ.get("KAVO_TEST_COUNCIL_SEAT_SECONDS", "0.2")))
        except ValueError:
            seat_seconds = 0.2
    lock = threading.Lock()
    stops: Dict[str, threading.Event] = {}  # batch id -> stop signal of a running council

    def publish(thread_id: str, event: dict) -> None:
        publish_chat = app.state.get("chat_publish")
        if publish_chat is not None:
            publish_chat(thread_id, event)

    def active_run(thread_id: str):
        return app.db.query_one(
            "SELECT * FROM council_runs WHERE thread_id = ? AND status IN ('running', 'synthesis')"
            " ORDER BY updated_at DESC LIMIT 1", (thread_id,))

    def thread_state(thread_id: str) -> dict:
        state = {}
        offer = app.db.query_one(
            "SELECT offer_id, rationale FROM council_offers WHERE thread_id = ? AND status = 'pending'"
            " ORDER BY created_at DESC LIMIT 1", (thread_id,))
        if offer is not None:
            state["council_pending_offer"] = {"offer_id": offer["offer_id"], "rationale": offer["rationale"]}
        run = active_run(thread_id)
        if run is not None:
            state.update({"council_active": True, "council_batch_id": run["batch_id"],
                          "council_seat_in_progress": run["seat"],
                          "council_awaiting_synthesis": run["status"] == "synthesis"})
            return state
        last = app.db.query_one(
            "SELECT * FROM council_runs WHERE thread_id = ? ORDER BY updated_at DESC LIMIT 1", (thread_id,))
        if last is not None and last["status"] == "failed":
            state.update({"council_failed": True, "council_failure_summary": last["failure_summary"],
                          "council_failure_batch_id": last["batch_id"]})
        return state

    app.state.setdefault("chat_thread_state_providers", []).append(thread_state)

    def set_run(batch_id: str, only_live: bool = True, **fields) -> None:
        # Field names come from this module only; a stopped run is never revived by its worker.
        names = ", ".join("%s = ?" % k for k in fields)
        live = " AND status IN ('running', 'synthesis')" if only_live else ""
        app.db.execute("UPDATE council_runs SET %s, updated_at = ? WHERE batch_id = ?%s" % (names, live),
                       tuple(fields.values()) + (time.time(), batch_id))

    def run_council(batch_id: str, thread_id: str, question: str, stop: threading.Event) -> None:
        notes = []
        try:
            for seat in SEATS:
                set_run(batch_id, seat=seat)
                publish(thread_id, {"type": "thread_state_reload"})
                if stop.wait(seat_seconds):
                    return
                notes.append("- %s looked at: %s" % (seat.capitalize(), question))
            set_run(batch_id, status="synthesis", seat="")
            publish(thread_id, {"type": "thread_state_reload"})
            if stop.wait(seat_seconds):
                return
            text = "Council synthesis for “%s”:\n%s\n(No language model is configured, so the seats only " \
                   "restate the question.)" % (question, "\n".join(notes))
            add = app.state.get("chat_add_message")
            if add is not None:
                add(thread_id, "assistant", escape_markers(text))
            set_run(batch_id, status="done", seat="")
            publish(thread_id, {"type": "messages_reload"})
            publish(thread_id, {"type": "thread_state_reload"})
        except Exception:
            set_run(batch_id, status="failed", seat="", failure_summary="The council stopped on an internal error.")
            publish(thread_id, {"type": "thread_state_reload"})
        finally:
            with lock:
                stops.pop(batch_id, None)

    # -- the offer, made by a built-in chat tool ---------------------------------------------

    def offer_council(thread_id: str, question: str, tool_publish) -> None:
        card = ToolCard(tool_publish, "offer_council", "Offering a council", question[:200])
        now = time.time()
        with app.db.transaction() as conn:
            conn.execute("UPDATE council_offers SET status = 'superseded' WHERE thread_id = ? AND status = 'pending'",
                         (thread_id,))
            conn.execute("INSERT INTO council_offers VALUES (?, ?, ?, ?, 'pending', ?)",
                         (secrets.token_hex(12), thread_id, question,
                          "Three seats can weigh this question before you decide.", now))
        card.finish("Council offered", True)
        publish(thread_id, {"type": "thread_state_reload"})

    def council_tool(thread_id: str, match, tool_publish) -> Optional[str]:
        offer_council(thread_id, match.group(1).strip(), tool_publish)
        return "I can convene a council on this. Approve or skip the offer."

    def council_model_tool(ctx, arguments):
        offer_council(ctx.thread_id, chat_agent.text_argument(arguments, "question"), ctx.publish)
        return "The user now sees an offer to convene a council on this question; they approve or skip it."

    chat_agent.register_chat_tool(
        LazyPattern(r"\s*/council\s+(\S.*)$", re.DOTALL), council_tool, name="offer_council",
        description="Offer the user a council: three seats weigh a hard question before they decide. "
                    "The user approves or skips the offer.",
        parameters=chat_agent.object_schema(
            {"question": {"type": "string", "description": "the question for the council"}}, ["question"]),
        handler=council_model_tool)

    # -- routes ------------------------------------------------------------------------------

    def pending_offer(thread_id: str, offer_id: str):
        return app.db.query_one(
            "SELECT * FROM council_offers WHERE offer_id = ? AND thread_id = ? AND status = 'pending'",
            (offer_id, thread_id))

    @app.post("council/approve_offer")
    def approve_offer(req):
        body = req.json_object()
        thread_id, offer_id = _text(body, "thread_id"), _text(body, "offer_id")
        offer = pending_offer(thread_id, offer_id)
        if offer is None:
            return 404, {"ok": False, "error": "This council offer is no longer open."}
        running = app.state.get("chat_turn_running")
        if running is not None and running(thread_id):
            return 409, {"ok": False, "error": "agent_busy"}
        if active_run(thread_id) is not None:
            return 409, {"ok": False, "error": "A council is already running for this conversation."}
        batch_id = "council-" + secrets.token_hex(8)
        now = time.time()
        with app.db.transaction() as conn:
            conn.execute("UPDATE council_offers SET status = 'approved' WHERE offer_id = ?", (offer_id,))
            conn.execute("INSERT INTO council_runs (batch_id, thread_id, question, status, seat, created_at, updated_at)"
                         " VALUES (?, ?, ?, 'running', ?, ?, ?)",
                         (batch_id, thread_id, offer["question"], SEATS[0], now, now))
        record_decision(app, "approve", "Approved a council", detail=short_detail(offer["question"]),
                        source_label="Chat")
        stop = threading.Event()
        with lock:
            stops[batch_id] = stop
        threading.Thread(target=run_council, args=(batch_id, thread_id, offer["question"], stop),
                         daemon=True, name="council").start()
        return {"ok": True, "batch_id": batch_id}

    @app.post("council/dismiss_offer")
    def dismiss_offer(req):
        body = req.json_object()
        thread_id, offer_id = _text(body, "thread_id"), _text(body, "offer_id")
        offer = pending_offer(thread_id, offer_id)
        if offer is None:
            return 404, {"ok": False, "error": "This council offer is no longer open."}
        app.db.execute("UPDATE council_offers SET status = 'dismissed' WHERE offer_id = ?", (offer_id,))
        record_decision(app, "dismiss", "Dismissed a council offer", detail=short_detail(offer["question"]),
                        source_label="Chat")
        publish(thread_id, {"type": "thread_state_reload"})
        return {"ok": True}

    @app.post("council/stop")
    def stop_council(req):
        body = req.json_object()
        thread_id = _text(body, "thread_id")
        run = active_run(thread_id)
        if run is None:
            return 404, {"ok": False, "error": "no_active_council"}
        with lock:
            stop = stops.pop(run["batch_id"], None)
        if stop is not None:
            stop.set()
        set_run(run["batch_id"], status="stopped", seat="")
        publish(thread_id, {"type": "thread_state_reload"})
        return {"ok": True}

    def stop_all():
        with lock:
            for stop in stops.values():
                stop.set()

    app.on_shutdown(stop_all)
