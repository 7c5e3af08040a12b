"""The Advanced settings' stand-in routes: simulated runtimes, webhooks, self-review and skills."""

import json
import os
import stat
import threading
import time
import unittest
from pathlib import Path

from .helpers import BackendProcess

backend = None


def setUpModule():
    global backend
    backend = BackendProcess(env={"KAVO_STANDIN_INSTALL_SECONDS": "0.6"}).start()


def tearDownModule():
    backend.cleanup()


def call(method, path, body=None):
    status, data, _ = backend.request(method, path, body)
    return status, data


def kavo_dir():
    return Path(backend.home) / ".kavo"


class RuntimesTest(unittest.TestCase):
    def test_transcription_install_is_busy_while_running_then_ready(self):
        call("POST", "/test/advanced/transcription", {"installed": False, "installing": False, "reset_attempts": True})
        results = {}
        worker = threading.Thread(target=lambda: results.update(first=call("POST", "/preferences/advanced/transcription/install")))
        worker.start()
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline and not call("GET", "/preferences/advanced/transcription/status")[1]["installing"]:
            time.sleep(0.02)
        status, reply = call("POST", "/preferences/advanced/transcription/install")
        self.assertEqual(status, 409)
        self.assertIs(reply["ok"], False)
        worker.join(10)
        self.assertEqual(results["first"][0], 200)
        self.assertIs(results["first"][1]["ok"], True)
        status, reply = call("GET", "/preferences/advanced/transcription/status")
        self.assertEqual((reply["ready"], reply["package_installed"], reply["model_ready"], reply["installing"]),
                         (True, True, True, False))

    def test_repeated_install_attempts_are_rate_limited(self):
        call("POST", "/test/advanced/transcription", {"installing": True, "reset_attempts": True})
        statuses = [call("POST", "/preferences/advanced/transcription/install")[0] for _ in range(6)]
        self.assertEqual(statuses[:5], [409] * 5)
        self.assertEqual(statuses[5], 429)
        call("POST", "/test/advanced/transcription", {"installing": False, "reset_attempts": True})

    def test_formula_needs_shell_confirmation_and_grammar(self):
        body = {"formula": "ffmpeg", "tap": "", "user_confirmed": True}
        call("POST", "/preferences", {"allow_shell_execute": False})
        status, reply = call("POST", "/preferences/kavo_brew/install", body)
        self.assertEqual(status, 403)
        self.assertIs(reply["ok"], False)
        self.assertEqual(call("POST", "/preferences", {"allow_shell_execute": True})[0], 403)  # the token alone
        self.assertEqual(backend.confirmed_request("POST", "/preferences", {"allow_shell_execute": True})[0], 200)
        for bad in ({"formula": "ffmpeg; rm -rf ~", "tap": ""}, {"formula": "$(id)", "tap": ""},
                    {"formula": "ffmpeg", "tap": "user/repo && curl x"}, {"formula": "ffmpeg", "tap": "noslash"}):
            status, reply = call("POST", "/preferences/kavo_brew/install", dict(bad, user_confirmed=True))
            self.assertEqual(status, 400, bad)
            self.assertIs(reply["ok"], False)
        status, reply = call("POST", "/preferences/kavo_brew/install", {"formula": "ffmpeg", "tap": ""})
        self.assertEqual(status, 400)
        status, reply = call("POST", "/preferences/kavo_brew/install", {"formula": "yt-dlp", "tap": "homebrew/core",
                                                                        "user_confirmed": True})
        self.assertEqual(status, 200)
        self.assertIs(reply["ok"], True)
        self.assertFalse((kavo_dir() / "homebrew").exists())

    def test_kraken_and_utility_model(self):
        status, reply = call("POST", "/preferences/advanced/kraken/remove")
        self.assertIs(reply["ok"], False)
        self.assertIs(call("POST", "/preferences/advanced/kraken/install")[1]["ok"], True)
        self.assertIs(call("POST", "/preferences/advanced/kraken/remove")[1]["ok"], True)
        self.assertIs(call("POST", "/preferences/advanced/backend/sync")[1]["ok"], True)

        status, reply = call("GET", "/preferences/utility_model/status")
        self.assertEqual(reply["model_repo"], "mlx-community/gemma-4-E2B-it-qat-8bit")
        self.assertIs(reply["enabled"], True)
        self.assertIs(call("POST", "/preferences/utility_model/set_model", {"model_repo": "../../etc"})[1]["ok"], False)
        self.assertIs(call("POST", "/preferences/utility_model/set_model", {"model_repo": "/no/such/model"})[1]["ok"], False)
        self.assertIs(call("POST", "/preferences/utility_model/set_model", {"model_repo": str(backend.home)})[1]["ok"], True)
        self.assertEqual(call("GET", "/preferences/utility_model/status")[1]["model_repo"], str(backend.home))
        self.assertIs(call("POST", "/preferences/utility_model/set_model",
                           {"model_repo": "mlx-community/Qwen3.5-2B-4bit"})[1]["ok"], True)
        self.assertIs(call("POST", "/preferences/utility_model/install")[1]["ok"], True)
        self.assertIs(call("GET", "/preferences/utility_model/status")[1]["loaded"], True)
        self.assertEqual(call("POST", "/preferences/utility_model/unload")[0], 200)
        self.assertIs(call("GET", "/preferences/utility_model/status")[1]["loaded"], False)

    def test_playwright_install_reports_installed(self):
        self.assertIs(call("POST", "/preferences/advanced/playwright/install")[1]["ok"], True)
        status, reply = call("GET", "/preferences/advanced/playwright/status")
        self.assertEqual((reply["available"], reply["browsers_ready"]), (True, True))


class WebhooksTest(unittest.TestCase):
    def test_source_secret_is_given_once_and_kept_private(self):
        status, reply = call("POST", "/preferences/webhooks/sources", {"source": "github"})
        self.assertEqual(status, 201)
        secret = reply["hmac_secret"]
        self.assertEqual(reply["capability"], "notify_only")
        status, listing = call("GET", "/preferences/webhooks/status")
        self.assertIn({"source": "github", "created_at": listing["sources"][0]["created_at"], "capability": "notify_only"},
                      listing["sources"])
        self.assertNotIn(secret, json.dumps(listing))
        path = kavo_dir() / "webhook_secrets.json"
        self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), 0o600)
        self.assertEqual(call("POST", "/preferences/webhooks/sources", {"source": "github"})[0], 409)
        rotated = call("POST", "/preferences/webhooks/sources/github/rotate")[1]["hmac_secret"]
        self.assertNotEqual(rotated, secret)
        self.assertEqual(call("POST", "/preferences/webhooks/sources/github/capability", {"capability": "full_turn"})[0], 200)
        self.assertEqual(call("POST", "/preferences/webhooks/sources/github/capability", {"capability": "root"})[0], 400)
        self.assertEqual(call("DELETE", "/preferences/webhooks/sources/github")[0], 200)
        self.assertEqual(call("POST", "/preferences/webhooks/sources/github/rotate")[0], 404)

    def test_bad_source_names_are_refused(self):
        for name in ("../x", "a b", "", "..", "x" * 65, 5):
            status, reply = call("POST", "/preferences/webhooks/sources", {"source": name})
            self.assertEqual(status, 400, name)
            self.assertIn("error", reply)

    def test_primary_token(self):
        token = call("POST", "/preferences/webhooks/rotate_primary")[1]["primary_token"]
        self.assertGreaterEqual(len(token), 32)
        status, reply = call("GET", "/preferences/webhooks/status")
        self.assertIs(reply["has_primary_token"], True)
        self.assertNotIn(token, json.dumps(reply))

    def test_outbound_targets_are_https_or_loopback(self):
        for url in ("http://example.com/hook", "ftp://example.com", "https://user:pw@example.com/", "javascript:alert(1)", ""):
            status, reply = call("POST", "/preferences/outbound_webhooks", {"slug": "bad", "url": url, "label": ""})
            self.assertEqual(status, 400, url)
        self.assertEqual(call("POST", "/preferences/outbound_webhooks",
                              {"slug": "Bad Slug", "url": "https://example.com", "label": ""})[0], 400)
        status, reply = call("POST", "/preferences/outbound_webhooks", {"slug": "local", "url": "http://127.0.0.1:9/h", "label": ""})
        self.assertEqual(status, 201)
        status, reply = call("POST", "/preferences/outbound_webhooks",
                             {"slug": "notion", "url": "https://example.com/hook", "label": "Notes"})
        self.assertEqual(status, 201)
        secret = reply["hmac_secret"]
        listing = call("GET", "/preferences/outbound_webhooks")[1]["outbound_webhooks"]
        notion = [t for t in listing if t["slug"] == "notion"][0]
        self.assertEqual((notion["url"], notion["label"], notion["has_secret"]), ("https://example.com/hook", "Notes", True))
        self.assertNotIn(secret, json.dumps(listing))
        self.assertNotEqual(call("POST", "/preferences/outbound_webhooks/notion/rotate")[1]["hmac_secret"], secret)
        self.assertEqual(call("DELETE", "/preferences/outbound_webhooks/notion")[0], 200)
        self.assertEqual(call("DELETE", "/preferences/outbound_webhooks/notion")[0], 404)


class ReflectionAndSkillsTest(unittest.TestCase):
    def test_run_now_writes_a_marked_block_and_updates_status(self):
        status, reply = call("POST", "/background/reflection/run_now")
        self.assertEqual(status, 200)
        self.assertIs(reply["has_utility_text"], False)
        self.assertEqual(reply["open_loops"], 0)
        text = (kavo_dir() / "memory" / "insights.md").read_text("utf-8")
        self.assertIn("no model wrote this", text)
        status, reply = call("GET", "/background/reflection/status")
        self.assertEqual(reply["last_run"]["last_week_id"], text.split("Self-review ")[1].split(" ")[0])
        self.assertTrue(reply["last_run"]["last_run_ts"].endswith("Z"))
        call("POST", "/preferences", {"_config_ledger_reflection": {"enabled": True}})
        self.assertIs(call("GET", "/background/reflection/status")[1]["enabled"], True)

    def test_metrics_and_skills(self):
        call("POST", "/test/evolution/signals", {"signals": [
            {"source": "kanban", "success": True}, {"source": "kanban", "success": False},
            {"source": "kanban", "success": True}, {"source": "research", "success": True}]})
        status, reply = call("GET", "/evolution/capability_metrics")
        self.assertEqual(reply["signal_count"], 4)
        self.assertEqual(reply["window_days"], 30)
        self.assertEqual(reply["by_source"]["kanban"]["signals"], 3)
        self.assertEqual(reply["by_source"]["kanban"]["successes"], 2)
        self.assertEqual(reply["by_source"]["kanban"]["label"], "Kanban tasks")
        self.assertEqual(call("GET", "/skills/archived")[1], {"archived": []})
        call("POST", "/test/skills/archived", {"names": ["old-flow", "older-flow"]})
        self.assertEqual(sorted(call("GET", "/skills/archived")[1]["archived"]), ["old-flow", "older-flow"])
        self.assertEqual(call("GET", "/skills/lifecycle_status")[1]["last_counts"], {})
        call("POST", "/test/skills/lifecycle_run", {"pending_rejected": 2, "scheduled_prompts_updated": 0})
        self.assertEqual(call("GET", "/skills/lifecycle_status")[1]["last_counts"],
                         {"pending_rejected": 2, "scheduled_prompts_updated": 0})


if __name__ == "__main__":
    unittest.main()
