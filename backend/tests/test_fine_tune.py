"""Adapters, the simulated tool-adapter training run and the Exo connection routes."""

import json
import threading
import time
import unittest
from pathlib import Path

from .helpers import BackendProcess, FakeModelEndpoint


class FineTuneTest(unittest.TestCase):
    def setUp(self):
        self.backend = BackendProcess(env={"KAVO_STANDIN_TRAINING_SECONDS": "0.6"}).start()
        self.addCleanup(self.backend.cleanup)

    def call(self, method, path, body=None, expect=200):
        code, reply, _ = self.backend.request(method, path, body=body)
        self.assertEqual(code, expect, reply)
        return reply

    def wait_end(self):
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            status = self.call("GET", "/fine-tune/status")
            if status["running"] is False:
                return status
            time.sleep(0.05)
        self.fail("training did not end")

    def test_run_saves_and_applies_an_adapter(self):
        self.assertEqual(self.call("GET", "/fine-tune/status"), {"kind": "", "running": False})
        self.call("POST", "/fine-tune/tool-adapter/start", {"apply_when_finished": True, "overwrite": False},
                  expect=400)
        started = self.call("POST", "/fine-tune/tool-adapter/start",
                            {"apply_when_finished": True, "overwrite": False,
                             "model_path": "/models/mlx-community__Qwen3-4B-4bit"})
        name = started["adapter_name"]
        self.assertEqual(name, "mlx-community__Qwen3-4B-4bit-tools")
        running = self.call("GET", "/fine-tune/status")
        self.assertEqual((running["kind"], running["running"], running["apply_when_finished"]),
                         ("tool_adapter", True, True))
        self.assertEqual(self.call("POST", "/fine-tune/tool-adapter/start", {"model_path": "x"}, expect=409)["ok"],
                         False)
        ended = self.wait_end()
        self.assertEqual((ended["phase"], ended["iteration"], ended["total_iters"]), ("complete", 600, 600))
        self.assertEqual(self.call("GET", "/fine-tune/adapters")["adapters"][0]["name"], name)
        self.assertEqual(self.call("GET", "/preferences")["mlx_active_adapter"], name)
        # The same name again needs "overwrite".
        self.call("POST", "/fine-tune/tool-adapter/start", {"model_path": "/models/mlx-community__Qwen3-4B-4bit"},
                  expect=409)
        self.call("POST", "/fine-tune/apply", {"adapter_name": ""})
        self.assertEqual(self.call("GET", "/preferences")["mlx_active_adapter"], "")
        self.call("POST", "/fine-tune/apply", {"adapter_name": "nope"}, expect=404)

    def test_plan_names_the_adapter_and_says_whether_it_exists(self):
        self.call("POST", "/fine-tune/tool-adapter/plan", {}, expect=400)
        model = "/models/mlx-community__Qwen3-4B-4bit"
        plan = self.call("POST", "/fine-tune/tool-adapter/plan", {"model_path": model})
        self.assertEqual((plan["adapter_name"], plan["iters"], plan["train_examples"]),
                         ("mlx-community__Qwen3-4B-4bit-tools", 600, 480))
        self.assertEqual((plan["adapter_exists"], plan["adapter_complete"]), (False, False))
        self.assertTrue(all(isinstance(w, str) for w in plan["warnings"]))
        # The saved model is planned for when none is given.
        self.call("POST", "/preferences", {"mlx_model": model})
        self.call("POST", "/fine-tune/tool-adapter/start", {"apply_when_finished": False})
        self.wait_end()
        again = self.call("POST", "/fine-tune/tool-adapter/plan", {})
        self.assertEqual((again["adapter_name"], again["adapter_exists"], again["adapter_complete"]),
                         (plan["adapter_name"], True, True))

    def test_cancel_and_scripted_failure(self):
        self.call("POST", "/test/fine-tune/script", {"seconds": 10, "restart_fails": True})
        self.call("POST", "/fine-tune/tool-adapter/start", {"apply_when_finished": False, "model_path": "m"})
        self.call("POST", "/fine-tune/cancel")
        ended = self.wait_end()
        self.assertEqual(ended["phase"], "cancelled")
        self.assertIn("failed to restart", ended["message"])
        self.assertIs(ended["apply_when_finished"], False)
        self.call("POST", "/test/fine-tune/script", {"seconds": 0.4, "fail": "Out of memory (scripted)."})
        self.call("POST", "/fine-tune/tool-adapter/start", {"model_path": "m2"})
        ended = self.wait_end()
        self.assertEqual((ended["phase"], ended["message"]), ("failed", "Out of memory (scripted)."))


class ExoEngineTest(unittest.TestCase):
    def setUp(self):
        self.backend = BackendProcess().start()
        self.addCleanup(self.backend.cleanup)

    def test_status_and_probe_ask_the_configured_address(self):
        fake = FakeModelEndpoint(models=("exo-a", "exo-b"))
        self.addCleanup(fake.close)
        self.backend.request("POST", "/preferences", body={"exo_backend_base_url": fake.url()[len("http://"):],
                                                           "exo_model": "exo-z"})
        code, status, _ = self.backend.request("GET", "/preferences/exo/status")
        self.assertEqual((code, status["state"], status["model_id"]), (200, "ready", "exo-z"))
        self.assertIn("exo-a", status["model_warning"])
        code, probe, _ = self.backend.request("POST", "/preferences/exo/probe_tool_calls",
                                              body={"base_url": fake.url(), "model": "exo-a"})
        self.assertEqual((probe["ok"], probe["error_code"]), (False, "no_tool_call"))
        sent = fake.posts()[-1]
        self.assertEqual((sent[1], sent[2], sent[3]["model"]), ("/v1/chat/completions", None, "exo-a"))
        self.assertEqual(sent[3]["tools"][0]["function"]["name"], "get_time")

    def test_unreachable_exo(self):
        self.backend.request("POST", "/preferences", body={"exo_backend_base_url": "http://127.0.0.1:9/v1"})
        status = self.backend.request("GET", "/preferences/exo/status")[1]
        self.assertEqual(status["state"], "error")
        probe = self.backend.request("POST", "/preferences/exo/probe_tool_calls", body={"model": "m"})[1]
        self.assertEqual((probe["ok"], probe["error_code"]), (False, "unreachable"))


if __name__ == "__main__":
    unittest.main()
