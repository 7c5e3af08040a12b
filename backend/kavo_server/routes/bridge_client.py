"""The stand-in as a client of the app's bridge server ("KAVO_CALENDAR_URL").

The app serves calendars, reminders, contacts, Note-to-Self messages, the clipboard and text
recognition on a loopback bridge that accepts a token of its own ("KAVO_CALENDAR_TOKEN", never the
backend's). `bridge_request` is the one way to call it: only to an http URL on a loopback address
(the token never goes anywhere else),
with a time-out, a size cap on the reply, and no redirects followed. The dashboard's calendar and
reminders tiles read through `calendar_tile_entries` / `reminder_tile_items`, and two built-in chat
tools use it: "/calendar [hours]" lists upcoming events and "/reminders" lists open reminders.
"""

from __future__ import annotations

import json
import re
import urllib.parse

from .. import chat_agent
from .. import http_client
from ..tool_events import ToolCard
from ..lazy_pattern import LazyPattern

TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Any, Dict, List, Optional, Tuple

BRIDGE_TIMEOUT = 40.0  # the bridge itself answers within 37 s
MAX_REPLY_BYTES = 4_000_000
LOOPBACK_HOSTS = ("127.0.0.1", "localhost", "::1")

CALENDAR_TOOL = LazyPattern(r"\s*/calendar(?:\s+(\d{1,3}))?\s*$")
REMINDERS_TOOL = LazyPattern(r"\s*/reminders\s*$")


def bridge_base(calendar_url: str) -> Optional[str]:
    """The bridge's base URL when it is plain http on loopback; None otherwise."""
    parts = urllib.parse.urlsplit(calendar_url or "")
    if parts.scheme != "http" or (parts.hostname or "") not in LOOPBACK_HOSTS or parts.port is None:
        return None
    return "http://%s:%d" % ("127.0.0.1" if parts.hostname == "localhost" else parts.hostname, parts.port)


def bridge_request(config, method: str, path: str, query: Optional[Dict[str, str]] = None,
                   body: Optional[Any] = None, timeout: float = BRIDGE_TIMEOUT) -> Tuple[Optional[int], Any]:
    """(status, parsed JSON) of one bridge call; (None, None) without a usable bridge, (0, None)
    when it could not be reached."""
    base = bridge_base(config.calendar_url)
    if base is None or not config.bridge_token:
        return None, None
    url = base + "/" + path.lstrip("/")
    if query:
        url += "?" + urllib.parse.urlencode(query, quote_via=urllib.parse.quote)
    data = None if body is None else json.dumps(body).encode("utf-8")
    request = http_client.Request(url, data=data, method=method, headers={"X-Auth-Token": config.bridge_token})
    if data is not None:
        request.add_header("Content-Type", "application/json")
    try:
        with http_client.no_redirects_opener().open(request, timeout=timeout) as reply:
            status, raw = reply.status, reply.read(MAX_REPLY_BYTES)
    except http_client.HTTPError as error:
        status, raw = error.code, error.read(MAX_REPLY_BYTES)
    except (OSError, ValueError):
        return 0, None
    try:
        return status, json.loads(raw.decode("utf-8"))
    except (UnicodeDecodeError, ValueError):
        return status, None


def calendar_tile_entries(body: Any) -> Optional[List[Dict[str, Any]]]:
    """The dashboard's calendar rows for a bridge events reply; None for any other reply."""
    if not isinstance(body, dict) or not isinstance(body.get("events"), list):
        return None
    rows = []
    for index, event in enumerate(e for e in body["events"] if isinstance(e, dict)):
        row = {"id": str(event.get("event_identifier") or "event-%d" % index), "title": str(event.get("title") or "")}
        for key in ("start", "end", "location", "calendar", "event_identifier"):
            if isinstance(event.get(key), str) and event[key]:
                row[key] = event[key]
        row["is_next"] = index == 0
        rows.append(row)
    return rows


def reminder_tile_items(body: Any) -> Optional[List[Dict[str, Any]]]:
    """The dashboard's reminder items for a bridge list reply; None for any other reply."""
    if not isinstance(body, dict) or not isinstance(body.get("reminders"), list):
        return None
    items = []
    for index, reminder in enumerate(r for r in body["reminders"] if isinstance(r, dict)):
        item = {"id": "reminder-%d" % index, "text": str(reminder.get("title") or "")}
        if isinstance(reminder.get("due_date"), str):
            item["urgency"] = "due"
        items.append(item)
    return items


def register(app):
    def run_tool(tool_name: str, verb: str, path: str, query: Dict[str, str], publish) -> str:
        card = ToolCard(publish, tool_name, verb, "", "calendar", "")
        status, body = bridge_request(app.config, "GET", path, query)
        ok = status == 200 and isinstance(body, dict) and isinstance(body.get("formatted"), str)
        if ok:
            text = body["formatted"]
        elif status is None:
            text = "Kavo's bridge isn't connected, so I can't reach your calendar or reminders."
        elif status == 403:
            text = "Kavo needs access to read this. Allow it when Kavo asks, then try again."
        else:
            message = body.get("message") if isinstance(body, dict) else None
            text = message if isinstance(message, str) and message else "The bridge couldn't answer (status %s)." % status
        card.finish(text[:200], ok)
        return chat_agent.escape_markers(text)

    def calendar_tool(tid, match, publish):
        hours = match.group(1) or "48"
        return run_tool("calendar_events", "Reading calendar", "calendar/events", {"hours": hours}, publish)

    def reminders_tool(tid, match, publish):
        return run_tool("reminders_list", "Reading reminders", "reminders/list", {}, publish)

    def calendar_model_tool(ctx, arguments):
        hours = arguments.get("hours")
        hours = 48 if hours is None else hours
        if not isinstance(hours, int) or isinstance(hours, bool) or not 1 <= hours <= 999:
            raise chat_agent.ToolArgumentError('"hours" must be a whole number from 1 to 999.')
        return run_tool("calendar_events", "Reading calendar", "calendar/events", {"hours": str(hours)}, ctx.publish)

    def reminders_model_tool(ctx, arguments):
        return run_tool("reminders_list", "Reading reminders", "reminders/list", {}, ctx.publish)

    chat_agent.register_chat_tool(
        CALENDAR_TOOL, calendar_tool, name="calendar_events",
        description="Read the user's calendar events of the coming hours.",
        parameters=chat_agent.object_schema(
            {"hours": {"type": "integer", "minimum": 1, "maximum": 999, "description": "how far ahead (default 48)"}}),
        handler=calendar_model_tool)
    chat_agent.register_chat_tool(REMINDERS_TOOL, reminders_tool, name="reminders_list",
                                  description="Read the user's open reminders.",
                                  parameters=chat_agent.object_schema({}), handler=reminders_model_tool)
