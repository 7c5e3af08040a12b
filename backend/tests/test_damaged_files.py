"""Every file the backend reads, changes and writes back, damaged on disk, then saved to: the save
never destroys what the file held. One that cannot be read is kept aside whole (and said so where the
user saves); in a text file whose lines are read one by one, the lines it could not read stay as
they were."""

import json
import os
import unittest

from .helpers import BackendProcess, wait_until

BAD = b"\xff\xfe"


def put_plugin_settings(backend):
    folder = backend.home / ".kavo" / "plugins" / "weather"
    folder.mkdir(parents=True)
    (folder / "plugin.toml").write_text('name = "Weather"\n[settings]\nfields = [{key = "api_token", type = "secret"}]\n')
    return backend.request("PUT", "/preferences/plugins/weather/settings", body={"settings": {"api_token": "new-1"}})


def put_dashboard_plugin_settings(backend):
    folder = backend.home / ".kavo" / "dashboard_plugins" / "dash_clock"
    folder.mkdir(parents=True)
    (folder / "plugin.json").write_text(json.dumps({"name": "Clock", "settings_schema": [
        {"key": "api_token", "type": "secret"}]}))
    return backend.request("PUT", "/preferences/dashboard-plugins/dash_clock/settings",
                           body={"settings": {"api_token": "new-2"}})


def import_chatterbox_voice(backend):
    marker = backend.home / ".kavo" / "chatterbox-venv" / "kavo-installed.json"
    marker.parent.mkdir(parents=True)
    marker.write_text("{}")
    clip = backend.home / "voice.mp3"
    clip.write_bytes(b"ID3 not really audio")
    return backend.request("POST", "/tts/chatterbox/import_voice", body={"path": str(clip)})


def remember(backend, topic):
    thread = "damaged-" + topic
    backend.request("POST", "/send", body={"text": "/memory %s: A new fact" % topic, "thread_id": thread})
    replied = lambda: [m for m in backend.request("GET", "/chat/messages?thread_id=" + thread)[1]
                       if m["role"] == "assistant"]
    wait_until(replied, timeout=30)
    return 200, {}, {}


def json_of(data):
    return json.loads(data.decode("utf-8"))


# name: (the file under ~/.kavo, its damaged bytes, the save, what the file holds after it: for a file
# kept aside, a check of the new file, and the note the save's reply carries ("warning"); for one
# kept in place, its bytes)
CASES = {
    "preferences": (
        "app_prefs.json", b'{"theme": "dark", ' + BAD + b"}",
        lambda b: b.request("POST", "/preferences", body={"saved": 1}),
        ("aside", lambda data: json_of(data)["saved"] == 1, None)),
    "plugin secrets, saved by a plugin": (
        "plugin_secrets.json", b'{"other": {"token": "still-mine"}, ' + BAD + b"}", put_plugin_settings,
        ("aside", lambda data: json_of(data) == {"weather": {"api_token": "new-1"}},
         "The plugins' secrets file could not be read, so it was kept as ~/.kavo/plugin_secrets.json.unreadable-")),
    "plugin secrets, saved by a dashboard plugin": (
        "plugin_secrets.json", b'{"other": {"token": "still-mine"' + BAD, put_dashboard_plugin_settings,
        ("aside", lambda data: json_of(data) == {"dashboard/dash_clock": {"api_token": "new-2"}},
         "Enter the other plugins' secrets again, or mend that copy.")),
    "webhook secrets": (
        "webhook_secrets.json", b'{"primary": "still-mine"' + BAD,
        lambda b: b.request("POST", "/preferences/webhooks/sources", body={"source": "ci"}),
        ("aside", lambda data: list(json_of(data)["sources"]) == ["ci"], None)),
    "MCP servers": (
        "mcp_servers.json", b'{"mcpServers": {"mine": ' + BAD,
        lambda b: b.request("PUT", "/preferences/mcp/config", body={"mcpServers": {}}),
        ("aside", lambda data: json_of(data) == {"mcpServers": {}}, None)),
    "chat encryption key": (
        "chat_encryption.key", b"0123456789abcdef" + BAD,
        lambda b: b.request("GET", "/encryption/key/export"),
        ("aside", lambda data: len(data.decode("ascii")) == 64, None)),
    "voice profiles": (
        "tts/chatterbox_voices.json", b'[{"id": "mine", "name": "Mine"}' + BAD, import_chatterbox_voice,
        ("aside", lambda data: [p["name"] for p in json_of(data)] == ["voice"], None)),
    "setup configuration": (
        "kavo_config.toml", b'name = "caf\xe9"\nwizard_done = false\n[model]\nid = "x"\n',
        lambda b: b.request("POST", "/setup/complete"),
        ("in place", b'name = "caf\xe9"\nwizard_done = true\n[model]\nid = "x"\n')),
    "self-review notes": (
        "memory/insights.md", b"# Insights\n\nThe caf\xe9 note\n",
        lambda b: b.request("POST", "/background/reflection/run_now"),
        ("in place", b"# Insights\n\nThe caf\xe9 note\n\n## Self-review ")),
    "memory topic": (
        "memory/shards/cafe.md", b"# Cafe\n\n- The caf\xe9 opens at 8\n", lambda b: remember(b, "Cafe"),
        ("in place", b"# Cafe\n\n- The caf\xe9 opens at 8\n- A new fact\n")),
    "memory hub": (
        "MEMORY.md", b"# Mine\n\nNotes from the caf\xe9\n", lambda b: remember(b, "Hub"),
        ("in place", b"# Mine\n\nNotes from the caf\xe9\n\n## Shards\n")),
}


class DamagedFilesTest(unittest.TestCase):
    def test_a_save_never_destroys_a_damaged_file(self):
        for name, (relative, damaged, save, (kept, *expected)) in CASES.items():
            with self.subTest(name):
                backend = BackendProcess().start()
                self.addCleanup(backend.cleanup)
                path = backend.home / ".kavo" / relative
                path.parent.mkdir(parents=True, exist_ok=True)
                # Put in place whole: the running backend may read the file at any moment, and a
                # file written in place is empty for a while.
                staged = path.with_name(path.name + ".staged")
                staged.write_bytes(damaged)
                os.replace(staged, path)
                status, reply, _ = save(backend)
                self.assertIn(status, (200, 201), reply)
                copies = sorted(path.parent.glob(path.name + ".unreadable-*"))
                if kept == "in place":
                    self.assertEqual(copies, [])
                    self.assertTrue(path.read_bytes().startswith(expected[0]), path.read_bytes())
                    continue
                holds, note = expected
                self.assertEqual([copy.read_bytes() for copy in copies], [damaged])
                self.assertTrue(holds(path.read_bytes()), path.read_bytes())
                self.assertEqual(oct(path.stat().st_mode & 0o777), "0o600")
                if note:
                    self.assertIn(note, reply.get("warning", ""))
                    self.assertIn(copies[0].name, reply["warning"])
                self.assertTrue(wait_until(lambda: "kept it as " + copies[0].name in backend.stderr_text()))
                backend.stop()


if __name__ == "__main__":
    unittest.main()
