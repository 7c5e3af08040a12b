"""The Exo cluster the user runs: the Models pane's connection test and tool-call probe.

Both ask the configured address for real (it is the user's own server; no token goes there):
"preferences/exo/status" lists its models (GET <url>/models), "preferences/exo/probe_tool_calls"
streams one completion offering one tool and reports whether the reply used delta.tool_calls.
"""

from __future__ import annotations

import json

from .. import chat_agent
from .. import http_client

TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Any, Dict

TIMEOUT_SECONDS = 20
MAX_BYTES = 1_000_000


def _exo_base(prefs: Dict[str, Any], given: Any = None) -> str:
    text = given if isinstance(given, str) and given.strip() else prefs.get("exo_backend_base_url")
    if not isinstance(text, str) or not text.strip():
        text = "http://127.0.0.1:52415/v1"
    return chat_agent.normalize_base_url(text).rstrip("/")


def _ok_scheme(url: str) -> bool:
    # A space or control character in the address would only fail later, inside the request.
    if not url.lower().startswith(("http://", "https://")):
        return False
    return not any(c.isspace() or ord(c) < 32 or ord(c) == 127 for c in url)


def exo_status(prefs: Dict[str, Any]) -> Dict[str, Any]:
    base = _exo_base(prefs)
    if not _ok_scheme(base):
        return {"state": "error", "message": "The Exo address must start with http:// or https://."}
    request = http_client.Request(base + "/models", headers={"Accept": "application/json"}, method="GET")
    try:
        with http_client.no_redirects_opener().open(request, timeout=TIMEOUT_SECONDS) as response:
            listing = json.loads(response.read(MAX_BYTES).decode("utf-8", "replace"))
    except http_client.HTTPError as exc:
        exc.close()
        return {"state": "error", "message": "Exo answered HTTP %d at %s." % (exc.code, base)}
    except (http_client.URLError, OSError, ValueError):
        return {"state": "error", "message": "Could not reach Exo at %s." % base}
    models = [entry["id"] for entry in (listing.get("data") or []) if isinstance(listing, dict)
              and isinstance(entry, dict) and isinstance(entry.get("id"), str)] if isinstance(listing, dict) else []
    if not models:
        return {"state": "error", "message": "Exo at %s lists no model." % base}
    wanted = prefs.get("exo_model") if isinstance(prefs.get("exo_model"), str) else ""
    wanted = wanted.strip()
    reply = {"state": "ready", "message": "Connected to Exo at %s." % base, "model_id": wanted or models[0]}
    if wanted and wanted not in models:
        reply["model_warning"] = "Exo does not list %s; it lists %s." % (wanted, ", ".join(models[:5]))
    return reply


def exo_probe(prefs: Dict[str, Any], body: Dict[str, Any]) -> Dict[str, Any]:
    base = _exo_base(prefs, body.get("base_url"))
    if not _ok_scheme(base):
        return {"ok": False, "message": "The Exo address must start with http:// or https://.",
                "error_code": "bad_url"}
    model = body.get("model") if isinstance(body.get("model"), str) and body["model"].strip() else None
    if model is None:
        status = exo_status(prefs)
        model = status.get("model_id")
        if not model:
            return {"ok": False, "message": status.get("message", ""), "error_code": "no_model"}
    payload = {"model": model, "stream": True, "max_tokens": 64,
               "messages": [{"role": "user", "content": "What time is it? Use the tool."}],
               "tools": [{"type": "function", "function": {
                   "name": "get_time", "description": "Current time",
                   "parameters": {"type": "object", "properties": {}}}}]}
    request = http_client.Request(base + "/chat/completions", data=json.dumps(payload).encode("utf-8"),
                                  headers={"Content-Type": "application/json",
                                           "Accept": "text/event-stream"}, method="POST")
    saw_tool_call, saw_markup = False, False
    try:
        with http_client.no_redirects_opener().open(request, timeout=TIMEOUT_SECONDS) as response:
            read = 0
            for raw in response:
                read += len(raw)
                if read > MAX_BYTES:
                    break
                line = raw.decode("utf-8", "replace").strip()
                if not line.startswith("data:") or line[5:].strip() == "[DONE]":
                    continue
                try:
                    delta = json.loads(line[5:])["choices"][0].get("delta", {})
                except (ValueError, KeyError, IndexError, TypeError, AttributeError):
                    continue
                if delta.get("tool_calls"):
                    saw_tool_call = True
                content = delta.get("content")
                if isinstance(content, str) and "<tool_call" in content:
                    saw_markup = True
    except http_client.HTTPError as exc:
        exc.close()
        return {"ok": False, "message": "Exo answered HTTP %d." % exc.code, "error_code": "http_error"}
    except (http_client.URLError, OSError, ValueError):
        return {"ok": False, "message": "Could not reach Exo at %s." % base, "error_code": "unreachable"}
    if saw_tool_call:
        return {"ok": True, "message": "Streaming delta.tool_calls observed from %s." % model}
    if saw_markup:
        return {"ok": False, "message": "The model wrote tool markup in its text.", "error_code": "xml_only"}
    return {"ok": False, "message": "The model answered without calling the tool.", "error_code": "no_tool_call"}


def register(app):
    @app.get("preferences/exo/status")
    def status(req):
        return exo_status(app.prefs.load())

    @app.post("preferences/exo/probe_tool_calls")
    def probe(req):
        body = req.json
        return exo_probe(app.prefs.load(), body if isinstance(body, dict) else {})
