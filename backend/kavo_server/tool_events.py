"""A tool call's card in the conversation: its "tool_start", then once its "tool_result", under one call id.

The app reads these events field by field in this order, and the history stores each finished
call from them (`routes/chat.py`), so every tool publishes them through here."""

from __future__ import annotations

from .lazy_module import secrets

TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Callable, Optional

    Publish = Callable[[dict], None]


def new_call_id() -> str:
    return secrets.token_hex(8)


def start_event(call_id: str, tool_name: str, verb: Optional[str] = None, detail: Optional[str] = None,
                icon: Optional[str] = None, args_summary: Optional[str] = None) -> dict:
    """The "tool_start" of a call; a field given as None is left out (the app then shows its own)."""
    event = {"type": "tool_start", "tool_call_id": call_id, "tool_name": tool_name}
    for key, value in (("display_verb", verb), ("display_detail", detail), ("display_icon", icon),
                       ("args_summary", args_summary)):
        if value is not None:
            event[key] = value
    event["summary"] = ""
    return event


def result_event(call_id: str, tool_name: str, summary: str, success: bool, **extra) -> dict:
    """The "tool_result" that ends a call; `extra` fields follow "success" in the order given."""
    event = {"type": "tool_result", "tool_call_id": call_id, "tool_name": tool_name, "summary": summary,
             "success": success}
    event.update(extra)
    return event


class ToolCard:
    """One tool call shown in the conversation: made, it publishes the start; `finish` publishes
    the result, once. A card nobody finishes is ended as failed by the tool loop."""

    def __init__(self, publish: Publish, tool_name: str, verb: Optional[str] = None,
                 detail: Optional[str] = None, icon: Optional[str] = None,
                 args_summary: Optional[str] = None, call_id: Optional[str] = None):
        self.publish = publish
        self.tool_name = tool_name
        self.call_id = call_id or new_call_id()
        self.finished = False
        publish(start_event(self.call_id, tool_name, verb, detail, icon, args_summary))

    def progress(self, **fields) -> None:
        """A "tool_progress" of the call, with `fields` in the order given."""
        event = {"type": "tool_progress", "tool_call_id": self.call_id}
        event.update(fields)
        self.publish(event)

    def finish(self, summary: str, success: bool, **extra) -> None:
        if self.finished:
            return
        self.finished = True
        self.publish(result_event(self.call_id, self.tool_name, summary, success, **extra))
