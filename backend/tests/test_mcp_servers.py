"""Connected tools: the document, status, checks, probes over stdio, import and presets."""

import json
import os
import sys
import tempfile
import unittest
from pathlib import Path

from .helpers import BackendProcess

FIXTURE = str(Path(__file__).resolve().parent / "fixtures" / "mcp_stdio_server.py")


class McpServersTest(unittest.TestCase):
    def setUp(self):
        self.backend = BackendProcess().start()
        self.addCleanup(self.backend.cleanup)
        self.path = self.backend.home / ".kavo" / "mcp_servers.json"

    def call(self, method, path, body=None):
        return self.backend.request(method, path, body=body)[:2]

    def save(self, servers, **extra):
        document = dict(extra, mcpServers=servers)
        self.assertEqual(self.call("PUT", "/preferences/mcp/config", document), (200, {"ok": True}))
        return document

    def test_missing_document_reads_as_empty_and_a_save_is_private(self):
        status, reply = self.call("GET", "/preferences/mcp/status")
        self.assertEqual(status, 200)
        self.assertFalse(reply["config_exists"])
        self.assertTrue(reply["mcp_enabled"])
        self.assertEqual(reply["servers"], [])
        document = self.save({"web": {"url": "https://example.com/mcp", "headers": {"Authorization": "Bearer t"}}},
                             note="kept")
        self.assertEqual(self.call("GET", "/preferences/mcp/config"), (200, document))
        self.assertEqual(os.stat(self.path).st_mode & 0o777, 0o600)
        servers = self.call("GET", "/preferences/mcp/status")[1]["servers"]
        self.assertEqual(servers, [{"id": "web", "enabled": True, "transport": "http",
                                    "summary": "https://example.com/mcp"}])

    def test_invalid_file_on_disk_is_reported(self):
        self.path.parent.mkdir(parents=True, exist_ok=True)
        self.path.write_text("{broken")
        reply = self.call("GET", "/preferences/mcp/status")[1]
        self.assertTrue(reply["config_exists"])
        self.assertFalse(reply["config_valid"])
        self.assertEqual(self.call("GET", "/preferences/mcp/config")[0], 500)

    def test_save_refuses_a_non_object_server_map(self):
        self.assertEqual(self.call("PUT", "/preferences/mcp/config", {"mcpServers": []})[0], 422)
        self.assertEqual(self.call("PUT", "/preferences/mcp/config", [1])[0], 400)

    def test_mcp_enabled_follows_the_preference(self):
        self.assertEqual(self.call("POST", "/preferences", {"mcp_enabled": False})[0], 200)
        self.assertFalse(self.call("GET", "/preferences/mcp/status")[1]["mcp_enabled"])

    def test_health_discovery_and_cache_against_a_stdio_server(self):
        self.save({"fix": {"command": sys.executable, "args": [FIXTURE]},
                   "gone": {"command": "kavo-no-such-command"},
                   "off": {"command": sys.executable, "enabled": False}})
        health = {e["id"]: e for e in self.call("POST", "/preferences/mcp/health", {})[1]["servers"]}
        self.assertEqual(health["fix"], {"id": "fix", "reachable": True, "tool_count": 2})
        self.assertFalse(health["gone"]["reachable"])
        self.assertIn("kavo-no-such-command", health["gone"]["error"])
        self.assertFalse(health["off"]["reachable"])
        status, found = self.call("POST", "/preferences/mcp/discover")
        self.assertEqual(status, 200)
        self.assertEqual(found["tools_by_server"], {"fix": ["echo", "add"]})
        self.assertEqual([e["server_id"] for e in found["errors"]], ["gone"])
        self.assertEqual(self.call("GET", "/preferences/mcp/status")[1]["cached_tool_count"], 2)

    def test_health_body_probes_a_draft_without_storing_it(self):
        draft = {"mcpServers": {"fix": {"command": sys.executable, "args": [FIXTURE]}, "other": {"url": "ftp://x"}}}
        status, reply = self.call("POST", "/preferences/mcp/health_body", {"config": draft, "server_ids": ["fix"]})
        self.assertEqual((status, reply), (200, {"servers": [{"id": "fix", "reachable": True, "tool_count": 2}]}))
        self.assertFalse(self.path.exists())

    def test_preflight_issues_are_text_only(self):
        draft = {"mcpServers": {"a": {"command": "kavo-no-such-command"}, "b": {"url": "file:///etc"},
                                "c": {"command": sys.executable, "enabled": False}, "d": 3}}
        reply = self.call("POST", "/preferences/mcp/preflight", {"config": draft})[1]
        issues = {s["id"]: [i["code"] for i in s["issues"]] for s in reply["servers"]}
        self.assertEqual(issues, {"a": ["command_not_found"], "b": ["invalid_url"], "d": ["invalid_entry"]})
        for server in reply["servers"]:
            for issue in server["issues"]:
                self.assertTrue(all(isinstance(v, str) for v in issue.values()))
        only = self.call("POST", "/preferences/mcp/preflight", {"config": draft, "server_ids": ["c"]})[1]
        self.assertEqual(only, {"servers": [{"id": "c", "issues": []}]})
        self.assertEqual(self.call("POST", "/preferences/mcp/preflight", {"config": []})[0], 400)

    def test_import_preview_per_policy(self):
        self.save({"a": {"command": "x"}, "a_2": {"command": "y"}})
        source = self.backend.home / "cursor.json"
        source.write_text(json.dumps({"mcpServers": {"a": {"command": "z"}, "b": {"url": "https://b.example"},
                                                     "bad": 1}}))
        expected = {
            "rename": ({"a": "x", "a_2": "y", "a_3": "z"}, [{"server_id": "a", "action": "renamed", "resolved_id": "a_3"}]),
            "skip": ({"a": "x", "a_2": "y"}, [{"server_id": "a", "action": "skipped", "resolved_id": "a"}]),
            "overwrite": ({"a": "z", "a_2": "y"}, [{"server_id": "a", "action": "overwritten", "resolved_id": "a"}]),
        }
        for policy, (commands, conflicts) in expected.items():
            status, reply = self.call("POST", "/preferences/mcp/import/preview", {"path": str(source), "on_conflict": policy})
            self.assertEqual(status, 200, policy)
            merged = reply["merged"]["mcpServers"]
            self.assertEqual({k: v["command"] for k, v in merged.items() if "command" in v}, commands)
            self.assertIn("b", merged)
            self.assertEqual(reply["conflicts"], conflicts)
            self.assertEqual(len(reply["warnings"]), 1)
        self.assertEqual(self.call("GET", "/preferences/mcp/config")[1]["mcpServers"]["a"], {"command": "x"})

    def test_import_reads_only_bounded_regular_json_files(self):
        home = self.backend.home
        (home / "big.json").write_bytes(b" " * (1024 * 1024 + 1))
        (home / "text.json").write_text("not json")
        fifo = home / "pipe.json"
        os.mkfifo(fifo)
        cases = {str(home / "missing.json"): 404, str(home): 400, str(fifo): 400,
                 str(home / "big.json"): 413, str(home / "text.json"): 422}
        for path, code in cases.items():
            status, reply = self.call("POST", "/preferences/mcp/import/preview", {"path": path, "on_conflict": "skip"})
            self.assertEqual(status, code, path)
            self.assertIsInstance(reply["error"], str)
        self.assertEqual(self.call("POST", "/preferences/mcp/import/preview",
                                   {"path": str(home / "text.json"), "on_conflict": "merge"})[0], 400)

    def test_presets_carry_templates_with_placeholders(self):
        presets = self.call("GET", "/preferences/mcp/presets")[1]["presets"]
        self.assertGreaterEqual(len(presets), 2)
        for preset in presets:
            self.assertIn("{{SERVER_ID}}", preset["template"]["mcpServers"])


if __name__ == "__main__":
    unittest.main()
