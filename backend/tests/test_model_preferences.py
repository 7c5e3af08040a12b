"""The agent's model endpoint as the Models pane stores it in the preferences."""

import json
import stat
import unittest

from .helpers import BackendProcess, FakeModelEndpoint, SSEReader, wait_until


class ModelFromPreferencesTest(unittest.TestCase):
    def setUp(self):
        self.fake = FakeModelEndpoint()
        self.addCleanup(self.fake.close)

    def start(self, env=None):
        backend = BackendProcess(env=dict(env or {}, KAVO_BACKEND_LOG_LEVEL="DEBUG")).start()
        self.addCleanup(backend.cleanup)
        return backend

    def save(self, backend, prefs):
        self.assertEqual(backend.request("POST", "/preferences", body=prefs)[0], 200)

    def turn(self, backend, thread_id, text="hello"):
        """The chunks and the final text of one turn."""
        reader = SSEReader(backend.port, "/chat/stream?thread_id=" + thread_id, backend.token)
        self.addCleanup(reader.close)
        self.assertTrue(wait_until(
            lambda: backend.request("GET", "/test/subscribers/chat:" + thread_id)[1]["count"] >= 1))
        self.assertEqual(backend.request("POST", "/send", body={"text": text, "thread_id": thread_id})[0], 200)
        events = []
        while not (events and events[-1]["type"] == "send_button" and events[-1].get("state") == "send"):
            events.append(reader.next_event())
        errors = [e["message"] for e in events if e["type"] == "send_error"]
        final = next(e for e in events if e["type"] == "message_update")["text"]
        return final, errors

    def model_configured(self, backend):
        return backend.request("GET", "/preferences/mlx/status")[1]["agent_engine_probe"]["model_configured"]

    def test_external_api_with_key_gets_replies(self):
        backend = self.start()
        self.assertFalse(self.model_configured(backend))
        key = "sk-pref-" + "7" * 24
        # The URL as typed, without a scheme: the pane's rule puts "http://" in front.
        self.save(backend, {"inference_engine": "external", "use_external_backend": True, "mlx_enabled": False,
                            "backend_base_url": self.fake.url()[len("http://"):], "backend_api_key": key})
        self.assertTrue(self.model_configured(backend))

        final, errors = self.turn(backend, "p1")
        self.assertEqual((final, errors), ("Hi there", []))
        # No model key for the external API: the endpoint's first listed model answers.
        self.assertEqual([(m, p, a) for m, p, a, _ in self.fake.seen],
                         [("GET", "/v1/models", "Bearer " + key), ("POST", "/v1/chat/completions", "Bearer " + key)])
        self.assertEqual(self.fake.posts()[0][3]["model"], "tiny")

        prefs = backend.request("GET", "/preferences")[1]
        self.assertNotIn("backend_api_key", prefs)
        self.assertIs(prefs["backend_api_key_set"], True)
        self.assertNotIn(key, json.dumps(prefs))
        self.assertNotIn(key, backend.stderr_text())
        prefs_file = backend.home / ".kavo" / "app_prefs.json"
        self.assertEqual(stat.S_IMODE(prefs_file.stat().st_mode), 0o600)

        # Switching the API off for the local server moves the chat there: the simulated server
        # answers with the built-in text that says no local model runs here.
        self.save(backend, {"inference_engine": "mlx", "use_external_backend": False, "mlx_enabled": True,
                            "backend_base_url": "http://127.0.0.1:8452/v1", "mlx_model": "local-m"})
        final, errors = self.turn(backend, "p2")
        self.assertEqual(errors, [])
        self.assertIn("No real model runs in Kavo's simulated local engine", final)
        self.assertEqual(len(self.fake.posts()), 1)
        self.assertFalse(self.model_configured(backend))

    def test_recommended_setup_save_chats_with_the_simulated_engine(self):
        # The wizard's Recommended path names no engine, only the local server's switch and address.
        from .test_local_engine import RECOMMENDED_SAVE
        backend = self.start()
        self.save(backend, RECOMMENDED_SAVE)
        final, errors = self.turn(backend, "r1")
        self.assertEqual(errors, [])
        self.assertIn("No real model runs in Kavo's simulated local engine", final)
        self.assertEqual(backend.request("GET", "/activity/trust_summary")[1]["model"]["engine"], "mlx")
        self.assertEqual(self.fake.seen, [])

    def test_manual_sampling_goes_to_the_endpoint(self):
        backend = self.start()
        self.save(backend, {"inference_engine": "external", "use_external_backend": True,
                            "backend_base_url": self.fake.url(), "llm_sampling_automatic": True,
                            "llm_temperature": 0.3, "llm_top_k": 40})
        self.assertEqual(self.turn(backend, "s1"), ("Hi there", []))
        self.assertNotIn("temperature", self.fake.posts()[-1][3])
        self.save(backend, {"llm_sampling_automatic": False})
        self.assertEqual(self.turn(backend, "s2"), ("Hi there", []))
        body = self.fake.posts()[-1][3]
        self.assertEqual((body["temperature"], body["top_k"]), (0.3, 40))
        self.assertNotIn("top_p", body)

    def test_engine_model_key_names_the_model(self):
        backend = self.start()
        self.save(backend, {"inference_engine": "exo", "use_external_backend": False, "mlx_enabled": False,
                            "backend_base_url": self.fake.url(), "exo_backend_base_url": self.fake.url(),
                            "exo_model": " exo-model "})
        self.assertEqual(self.turn(backend, "e1"), ("Hi there", []))
        self.assertEqual([(m, p, a) for m, p, a, _ in self.fake.seen], [("POST", "/v1/chat/completions", None)])
        self.assertEqual(self.fake.posts()[0][3]["model"], "exo-model")

    def test_environment_key_stays_with_its_endpoint(self):
        env_key = "sk-env-" + "3" * 24
        backend = self.start({"KAVO_OPENAI_BASE_URL": self.fake.url(), "KAVO_OPENAI_MODEL": "env-model",
                              "KAVO_OPENAI_API_KEY": env_key})
        # Another endpoint chosen in the app gets neither the environment's key nor its model.
        self.save(backend, {"inference_engine": "external", "use_external_backend": True,
                            "backend_base_url": self.fake.url("/other")})
        self.assertEqual(self.turn(backend, "k1"), ("Hi there", []))
        self.assertEqual([(m, p, a) for m, p, a, _ in self.fake.seen],
                         [("GET", "/other/models", None), ("POST", "/other/chat/completions", None)])
        # The environment's own endpoint, chosen in the app, keeps its key and model.
        self.save(backend, {"backend_base_url": self.fake.url() + "/"})
        self.assertEqual(self.turn(backend, "k2"), ("Hi there", []))
        _, path, auth, body = self.fake.posts()[-1]
        self.assertEqual((path, auth, body["model"]), ("/v1/chat/completions", "Bearer " + env_key, "env-model"))
        self.assertNotIn(env_key, backend.stderr_text())

    def test_endpoint_without_models_says_so(self):
        self.fake.models = []
        backend = self.start()
        self.save(backend, {"use_external_backend": True, "backend_base_url": self.fake.url()})
        self.assertEqual(self.turn(backend, "n1"), ("", ["The model endpoint lists no model to chat with."]))
        self.assertEqual(self.fake.posts(), [])


if __name__ == "__main__":
    unittest.main()
