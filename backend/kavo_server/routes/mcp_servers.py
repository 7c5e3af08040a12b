"""Connected tools (MCP servers): the document ~/.kavo/mcp_servers.json and its checks.

GET/PUT preferences/mcp/config read and replace the document ({"mcpServers": {id: entry}}; an
entry runs a local program ("command", "args", "cwd") or reaches a URL ("url", "headers")).
GET preferences/mcp/status reports the document, the "mcp_enabled" preference and the number of
tools the last discovery cached. POST .../health and .../discover speak JSON-RPC ("initialize",
then "tools/list") to every enabled server: stdio servers as a child process with one JSON message
per line, URL servers by HTTP POST; each server gets a few seconds at most. POST .../health_body
does the same for the servers of a draft ({"config", "server_ids"}) without storing it.
POST .../preflight checks a draft without starting anything: issues carry text members only
("code", "message"). POST .../import/preview merges another client's file ({"path",
"on_conflict"}: "rename", "skip" or "overwrite") into the stored document and answers the result;
it reads only regular JSON files of at most 1 MB. GET .../presets lists ready-made templates.
"""

from __future__ import annotations

import json
import os
import select
import stat
import subprocess
import time
import urllib.parse
from pathlib import Path

from .. import http_client
from ..prefs_store import write_json_atomic
from ..private_files import holds_json_object, keep_unreadable_aside
from ..server import HttpError
from ..lazy_module import shutil

TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Any, Dict, List, Optional, Tuple

PROBE_SECONDS = 6.0
IMPORT_LIMIT = 1024 * 1024
POLICIES = ("rename", "skip", "overwrite")

PRESETS = [
    {
        "id": "remote_http",
        "title": "Remote MCP server (HTTP)",
        "description": "A server reached at a URL, with an optional bearer token.",
        "template": {"mcpServers": {"{{SERVER_ID}}": {
            "url": "{{URL}}", "headers": {"Authorization": "Bearer {{TOKEN}}"}, "enabled": True}}},
    },
    {
        "id": "npx_package",
        "title": "Node package (npx)",
        "description": "Runs an MCP server published as an npm package.",
        "template": {"mcpServers": {"{{SERVER_ID}}": {
            "command": "npx", "args": ["-y", "{{PACKAGE_NAME}}"], "enabled": True}}},
    },
    {
        "id": "python_module",
        "title": "Python module",
        "description": "Runs an MCP server module with the Kavo Python environment.",
        "template": {"mcpServers": {"{{SERVER_ID}}": {
            "command": "~/.kavo/venv/bin/python", "args": ["-m", "{{MODULE_NAME}}"], "enabled": True}}},
    },
]


# -- the document ---------------------------------------------------------------

def servers_of(document: Any) -> Dict[str, Any]:
    servers = document.get("mcpServers") if isinstance(document, dict) else None
    return servers if isinstance(servers, dict) else {}


def transport_of(entry: Any) -> str:
    if isinstance(entry, dict) and isinstance(entry.get("url"), str) and "command" not in entry:
        return "http"
    return "stdio"


def summary_of(entry: Any) -> str:
    if not isinstance(entry, dict):
        return "invalid entry"
    if transport_of(entry) == "http":
        return entry["url"]
    args = entry.get("args") if isinstance(entry.get("args"), list) else []
    return " ".join([str(entry.get("command", ""))] + [str(a) for a in args]).strip()


def enabled_of(entry: Any) -> bool:
    return not (isinstance(entry, dict) and entry.get("enabled") is False)


def expanded(path: str) -> str:
    return os.path.expanduser(path) if path.startswith("~") else path


# -- checks -----------------------------------------------------------------------

def entry_issues(entry: Any) -> List[Dict[str, str]]:
    if not isinstance(entry, dict):
        return [{"code": "invalid_entry", "message": "The server entry must be a JSON object."}]
    if isinstance(entry.get("url"), str) and "command" not in entry:
        parsed = urllib.parse.urlparse(entry["url"].strip())
        if parsed.scheme not in ("http", "https") or not parsed.netloc:
            return [{"code": "invalid_url", "message": "The URL must start with http:// or https:// and name a host."}]
        return []
    command = entry.get("command")
    if not isinstance(command, str) or not command.strip():
        return [{"code": "missing_command", "message": "The server needs a \"command\" or a \"url\"."}]
    issues = []
    program = expanded(command.strip())
    if shutil.which(program) is None:
        issues.append({"code": "command_not_found", "message": "Command not found: %s" % command.strip()})
    args = entry.get("args", [])
    if not isinstance(args, list) or not all(isinstance(a, str) for a in args):
        issues.append({"code": "invalid_args", "message": "\"args\" must be a list of texts."})
    cwd = entry.get("cwd")
    if cwd is not None and (not isinstance(cwd, str) or not os.path.isdir(expanded(cwd))):
        issues.append({"code": "cwd_not_found", "message": "Working directory not found: %s" % cwd})
    return issues


# -- JSON-RPC probes --------------------------------------------------------------

def _rpc(method: str, ident: Optional[int], params: Optional[dict] = None) -> dict:
    message = {"jsonrpc": "2.0", "method": method}
    if ident is not None:
        message["id"] = ident
    if params is not None:
        message["params"] = params
    return message


INITIALIZE_PARAMS = {"protocolVersion": "2024-11-05", "capabilities": {},
                     "clientInfo": {"name": "kavo-standin", "version": "1"}}


def _tool_names(result: Any) -> List[str]:
    tools = result.get("tools") if isinstance(result, dict) else None
    if not isinstance(tools, list):
        raise ValueError("tools/list answered without a tool list")
    return [t["name"] for t in tools if isinstance(t, dict) and isinstance(t.get("name"), str)]


def _read_reply(proc: subprocess.Popen, ident: int, deadline: float, pending: bytearray) -> dict:
    fd = proc.stdout.fileno()
    while True:
        while b"\n" in pending:
            line, _, rest = bytes(pending).partition(b"\n")
            pending[:] = rest
            try:
                message = json.loads(line.decode("utf-8"))
            except ValueError:
                continue
            if isinstance(message, dict) and message.get("id") == ident:
                if isinstance(message.get("error"), dict):
                    raise ValueError(str(message["error"].get("message") or "the server answered with an error"))
                return message.get("result")
        remaining = deadline - time.monotonic()
        if remaining <= 0:
            raise TimeoutError("the server did not answer in time")
        ready, _, _ = select.select([fd], [], [], remaining)
        if not ready:
            continue
        chunk = os.read(fd, 65536)
        if not chunk:
            raise ConnectionError("the server exited")
        pending.extend(chunk)
        if len(pending) > 4 * 1024 * 1024:
            raise ValueError("the server's reply is too long")


def probe_stdio(entry: dict) -> List[str]:
    command = expanded(entry["command"].strip())
    args = [a for a in entry.get("args", []) if isinstance(a, str)]
    cwd = expanded(entry["cwd"]) if isinstance(entry.get("cwd"), str) and entry["cwd"] else None
    env = dict(os.environ)
    if isinstance(entry.get("env"), dict):
        env.update({str(k): str(v) for k, v in entry["env"].items()})
    for key in [k for k in env if k.startswith("KAVO_AUTH")]:
        env.pop(key)
    deadline = time.monotonic() + PROBE_SECONDS
    proc = subprocess.Popen([command] + args, cwd=cwd, env=env, stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    try:
        pending = bytearray()

        def send(message):
            proc.stdin.write((json.dumps(message) + "\n").encode("utf-8"))
            proc.stdin.flush()

        send(_rpc("initialize", 1, INITIALIZE_PARAMS))
        _read_reply(proc, 1, deadline, pending)
        send(_rpc("notifications/initialized", None))
        send(_rpc("tools/list", 2, {}))
        return _tool_names(_read_reply(proc, 2, deadline, pending))
    except BrokenPipeError:
        raise ConnectionError("the server exited")
    finally:
        try:
            proc.kill()
        except OSError:
            pass
        proc.wait(timeout=5)


def _post_rpc(url: str, headers: Dict[str, str], message: dict, session: Optional[str]) -> Tuple[Any, Optional[str]]:
    body = json.dumps(message).encode("utf-8")
    request = http_client.Request(url, data=body, method="POST")
    request.add_header("Content-Type", "application/json")
    request.add_header("Accept", "application/json, text/event-stream")
    for key, value in headers.items():
        request.add_header(key, value)
    if session:
        request.add_header("Mcp-Session-Id", session)
    with http_client.urlopen(request, timeout=PROBE_SECONDS / 2) as reply:
        raw = reply.read(4 * 1024 * 1024).decode("utf-8", "replace")
        session = reply.headers.get("Mcp-Session-Id") or session
    if "id" not in message:
        return None, session
    text = raw.strip()
    if not text.startswith("{"):
        # An event stream: the message is on a "data:" line.
        lines = [line[5:].strip() for line in text.splitlines() if line.startswith("data:")]
        text = lines[-1] if lines else ""
    answer = json.loads(text)
    if isinstance(answer.get("error"), dict):
        raise ValueError(str(answer["error"].get("message") or "the server answered with an error"))
    return answer.get("result"), session


def probe_http(entry: dict) -> List[str]:
    headers = {str(k): str(v) for k, v in entry.get("headers", {}).items()} if isinstance(entry.get("headers"), dict) else {}
    url = entry["url"].strip()
    _, session = _post_rpc(url, headers, _rpc("initialize", 1, INITIALIZE_PARAMS), None)
    try:
        _post_rpc(url, headers, _rpc("notifications/initialized", None), session)
    except (http_client.HTTPError, ValueError):
        pass
    result, _ = _post_rpc(url, headers, _rpc("tools/list", 2, {}), session)
    return _tool_names(result)


def probe(entry: Any) -> Tuple[bool, List[str], str]:
    """(reachable, tool names, error) of one server entry."""
    issues = entry_issues(entry)
    if issues:
        return False, [], issues[0]["message"]
    try:
        tools = probe_http(entry) if transport_of(entry) == "http" else probe_stdio(entry)
        return True, tools, ""
    except http_client.HTTPError as error:
        return False, [], "HTTP %d from the server" % error.code
    except (OSError, ValueError, TimeoutError) as error:
        return False, [], str(error) or error.__class__.__name__


def health_entries(servers: Dict[str, Any], ids: Optional[List[str]] = None) -> List[dict]:
    entries = []
    for server_id, entry in servers.items():
        if ids is not None and server_id not in ids:
            continue
        if not enabled_of(entry):
            entries.append({"id": server_id, "reachable": False, "tool_count": 0, "error": "Server is disabled."})
            continue
        reachable, tools, error = probe(entry)
        item = {"id": server_id, "reachable": reachable, "tool_count": len(tools)}
        if error:
            item["error"] = error
        entries.append(item)
    return entries


# -- import -------------------------------------------------------------------------

def read_import_file(path: str) -> dict:
    if not isinstance(path, str) or not path or "\x00" in path:
        raise HttpError(400, "A file path is required.")
    target = Path(os.path.expanduser(path))
    try:
        info = target.stat()
    except OSError:
        raise HttpError(404, "File not found: %s" % path)
    if not stat.S_ISREG(info.st_mode):
        raise HttpError(400, "Not a regular file: %s" % path)
    if info.st_size > IMPORT_LIMIT:
        raise HttpError(413, "The file is larger than 1 MB.")
    with open(target, "rb") as handle:
        raw = handle.read(IMPORT_LIMIT + 1)
    try:
        document = json.loads(raw.decode("utf-8"))
    except (UnicodeDecodeError, ValueError):
        raise HttpError(422, "The file is not valid JSON.")
    if not isinstance(document, dict):
        raise HttpError(422, "The file does not hold a JSON object.")
    return document


def merge_import(current: dict, incoming: dict, policy: str) -> Tuple[dict, List[dict], List[str]]:
    merged = dict(current)
    servers = dict(servers_of(current))
    source = incoming.get("mcpServers", incoming.get("servers"))
    conflicts, warnings = [], []
    if not isinstance(source, dict):
        warnings.append("The file has no \"mcpServers\" object; nothing was imported.")
        source = {}
    for server_id, entry in source.items():
        if not isinstance(entry, dict):
            warnings.append("Skipped %s: its entry is not an object." % server_id)
            continue
        if server_id not in servers:
            servers[server_id] = entry
            continue
        if policy == "skip":
            conflicts.append({"server_id": server_id, "action": "skipped", "resolved_id": server_id})
        elif policy == "overwrite":
            servers[server_id] = entry
            conflicts.append({"server_id": server_id, "action": "overwritten", "resolved_id": server_id})
        else:
            n = 2
            while "%s_%d" % (server_id, n) in servers:
                n += 1
            resolved = "%s_%d" % (server_id, n)
            servers[resolved] = entry
            conflicts.append({"server_id": server_id, "action": "renamed", "resolved_id": resolved})
    merged["mcpServers"] = servers
    return merged, conflicts, warnings


def register(app):
    app.migrate("mcp_servers", [
        "CREATE TABLE IF NOT EXISTS mcp_tool_cache (server_id TEXT NOT NULL, tool TEXT NOT NULL)",
    ])
    path = app.config.kavo_dir / "mcp_servers.json"

    def load_document() -> Tuple[bool, bool, dict]:
        """(exists, valid, document)."""
        try:
            raw = path.read_text(encoding="utf-8")
        except FileNotFoundError:
            return False, True, {"mcpServers": {}}
        except OSError:
            return True, False, {"mcpServers": {}}
        try:
            document = json.loads(raw)
        except ValueError:
            return True, False, {"mcpServers": {}}
        if not isinstance(document, dict):
            return True, False, {"mcpServers": {}}
        return True, True, document

    def draft_of(req) -> Tuple[dict, Optional[List[str]]]:
        body = req.json_object()
        config = body.get("config")
        if not isinstance(config, dict):
            raise HttpError(400, "\"config\" must be a JSON object.")
        ids = body.get("server_ids")
        if ids is not None and (not isinstance(ids, list) or not all(isinstance(i, str) for i in ids)):
            raise HttpError(400, "\"server_ids\" must be a list of texts.")
        return config, ids

    @app.get("preferences/mcp/status")
    def status(req):
        exists, valid, document = load_document()
        enabled = app.prefs.value("mcp_enabled", True)
        cached = app.db.query_one("SELECT COUNT(*) AS n FROM mcp_tool_cache")["n"]
        return {
            "sdk_installed": True,
            "config_exists": exists,
            "config_valid": valid,
            "mcp_enabled": enabled if isinstance(enabled, bool) else True,
            "cached_tool_count": cached,
            "servers": [{"id": sid, "enabled": enabled_of(entry), "transport": transport_of(entry),
                         "summary": summary_of(entry)} for sid, entry in servers_of(document).items()],
        }

    @app.get("preferences/mcp/config")
    def get_config(req):
        exists, valid, document = load_document()
        if exists and not valid:
            raise HttpError(500, "The config file on disk is not a valid JSON object.")
        return document

    @app.put("preferences/mcp/config")
    def put_config(req):
        document = req.json_object()
        if "mcpServers" in document and not isinstance(document["mcpServers"], dict):
            raise HttpError(422, "\"mcpServers\" must be an object.")
        app.config.ensure_kavo_dir()
        # The document may hold bearer tokens: 0600 before anything is written.
        keep_unreadable_aside(path, holds_json_object)
        write_json_atomic(path, document)
        return {"ok": True}

    @app.post("preferences/mcp/health")
    def health(req):
        _, _, document = load_document()
        return {"servers": health_entries(servers_of(document))}

    @app.post("preferences/mcp/health_body")
    def health_body(req):
        config, ids = draft_of(req)
        return {"servers": health_entries(servers_of(config), ids)}

    @app.post("preferences/mcp/discover")
    def discover(req):
        _, _, document = load_document()
        tools_by_server, errors = {}, []
        for server_id, entry in servers_of(document).items():
            if not enabled_of(entry):
                continue
            reachable, tools, error = probe(entry)
            if reachable:
                tools_by_server[server_id] = tools
            else:
                errors.append({"server_id": server_id, "error": error})
        with app.db.transaction() as db:
            db.execute("DELETE FROM mcp_tool_cache")
            db.executemany("INSERT INTO mcp_tool_cache (server_id, tool) VALUES (?, ?)",
                           [(sid, tool) for sid, tools in tools_by_server.items() for tool in tools])
        return {"tools_by_server": tools_by_server, "errors": errors}

    @app.post("preferences/mcp/preflight")
    def preflight(req):
        config, ids = draft_of(req)
        servers = []
        for server_id, entry in servers_of(config).items():
            if ids is None and not enabled_of(entry):
                continue
            if ids is not None and server_id not in ids:
                continue
            servers.append({"id": server_id, "issues": entry_issues(entry)})
        return {"servers": servers}

    @app.post("preferences/mcp/import/preview")
    def import_preview(req):
        body = req.json_object()
        policy = body.get("on_conflict", "rename")
        if policy not in POLICIES:
            raise HttpError(400, "\"on_conflict\" must be rename, skip or overwrite.")
        incoming = read_import_file(body.get("path"))
        _, _, current = load_document()
        merged, conflicts, warnings = merge_import(current, incoming, policy)
        problems = [p["message"] for entry in servers_of(merged).values() for p in entry_issues(entry)
                    if p["code"] != "command_not_found"]
        return {"merged": merged, "conflicts": conflicts, "warnings": warnings,
                "validation_error": problems[0] if problems else None}

    @app.get("preferences/mcp/presets")
    def presets(req):
        return {"presets": PRESETS}
