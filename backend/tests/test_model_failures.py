"""A model endpoint that fails says why, in the chat's error row and in the doctor's model check."""

import socket
import unittest

from .helpers import ScriptedBackendCase, SSEReader, wait_until

KEY = "sk-right-" + "5" * 24


def closed_port() -> int:
    with socket.socket() as sock:
        sock.bind(("127.0.0.1", 0))
        return sock.getsockname()[1]


class ModelFailureWordsTest(ScriptedBackendCase):
    MODEL_ARGS = ("--require-key", KEY)

    def use(self, base_url, key=KEY):
        prefs = {"inference_engine": "external", "use_external_backend": True, "mlx_enabled": False,
                 "backend_base_url": base_url, "backend_api_key": key, "_config_kanban": {"enabled": False}}
        self.assertEqual(self.backend.request("POST", "/preferences", body=prefs)[0], 200)

    def turn_errors(self, thread_id):
        reader = SSEReader(self.backend.port, "/chat/stream?thread_id=" + thread_id, self.backend.token)
        self.addCleanup(reader.close)
        self.assertTrue(wait_until(
            lambda: self.backend.request("GET", "/test/subscribers/chat:" + thread_id)[1]["count"] >= 1))
        self.assertEqual(self.backend.request("POST", "/send", body={"text": "hello", "thread_id": thread_id})[0],
                         200)
        events = []
        while not (events and events[-1]["type"] == "send_button" and events[-1].get("state") == "send"):
            events.append(reader.next_event())
        return [e["message"] for e in events if e["type"] == "send_error"]

    def model_check(self):
        status, report = self.backend.request("GET", "/diagnostics/doctor")[:2]
        self.assertEqual(status, 200)
        return next(c for c in report["checks"] if c["name"] == "model")

    CASES = [
        # name, key, script, words the chat and the doctor both show
        ("key refused", "sk-wrong", {}, "refused the API key (HTTP 401)"),
        ("server failed", KEY, {"turns": [{"match": "", "status": 503}], "models_status": 503}, "failed (HTTP 503)"),
        ("no such model", KEY, {"turns": [{"match": "", "status": 404}], "models_status": 404},
         "has no such model or address (HTTP 404)"),
    ]

    def test_http_failures_name_their_cause(self):
        for index, (name, key, script, words) in enumerate(self.CASES):
            with self.subTest(name):
                self.model.call("POST", "/_script", dict(script, turns=script.get("turns", [])))
                self.use(self.model.base_url, key)
                errors = self.turn_errors("f%d" % index)
                self.assertEqual(len(errors), 1, errors)
                self.assertIn(words, errors[0])
                self.assertIn("127.0.0.1:%d" % self.model.port, errors[0])
                check = self.model_check()
                # A non-2xx answer is never a passed check.
                self.assertFalse(check["ok"])
                self.assertIn(words, check["detail"]["error"])
        self.assertNotIn(KEY, self.backend.stderr_text())

    def test_unreachable_endpoint_says_nothing_answers(self):
        port = closed_port()
        self.use("http://user:secret@127.0.0.1:%d/v1" % port)
        errors = self.turn_errors("u1")
        self.assertEqual(len(errors), 1, errors)
        self.assertIn("Nothing answers at http://127.0.0.1:%d" % port, errors[0])
        self.assertNotIn("secret", errors[0])
        check = self.model_check()
        self.assertFalse(check["ok"])
        self.assertIn("could not be reached", check["detail"]["error"])

    def test_working_endpoint_passes_with_the_key(self):
        self.model.call("POST", "/_script", {"turns": []})
        self.use(self.model.base_url, KEY)
        self.assertEqual(self.turn_errors("w1"), [])
        check = self.model_check()
        self.assertTrue(check["ok"], check)
        self.assertEqual(check["detail"]["status"], 200)


if __name__ == "__main__":
    unittest.main()
