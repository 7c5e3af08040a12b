"""The simulated local model server behind the "preferences/mlx/" routes."""

import time
import unittest
from pathlib import Path

from .helpers import BackendProcess


class MlxServerTest(unittest.TestCase):
    def setUp(self):
        self.backend = BackendProcess().start()
        self.addCleanup(self.backend.cleanup)
        self.faults({"download_seconds": 0.6, "still_loading_seconds": 0.4})

    def call(self, method, path, body=None, expect=200):
        code, reply, _ = self.backend.request(method, path, body=body)
        self.assertEqual(code, expect, reply)
        return reply

    def faults(self, body):
        self.call("POST", "/test/mlx/faults", body)

    def status(self):
        return self.call("GET", "/preferences/mlx/status")

    def wait_job(self, job_id, until=("completed", "failed", "cancelled")):
        deadline = time.monotonic() + 20
        replies = []
        while time.monotonic() < deadline:
            reply = self.call("GET", "/preferences/mlx/download/status/" + job_id)
            replies.append(reply)
            if reply["status"] in until:
                return replies
            time.sleep(0.05)
        self.fail("the download did not end: %r" % replies[-1])

    def download(self, repo="mlx-community/Qwen3-4B-4bit"):
        reply = self.call("POST", "/preferences/mlx/download", {"hf_repo": repo, "revision": "main"})
        self.assertIs(reply["ok"], True)
        return reply

    def test_install_update_and_remove(self):
        before = self.status()
        self.assertEqual((before["venv_installed"], before["version"]), (False, ""))
        reply = self.call("POST", "/preferences/mlx/install")
        self.assertIs(reply["ok"], True)
        binary = Path(self.backend.home) / ".kavo" / "mlx-serve" / "current" / "mlx-serve"
        self.assertIn("simulates", binary.read_text())
        after = self.status()
        self.assertIs(after["venv_installed"], True)
        self.assertEqual(after["mlx_stack"][0]["package"], "mlx-serve")
        self.assertTrue(after["version"])
        self.assertIs(self.call("POST", "/preferences/mlx/update")["ok"], True)
        self.call("POST", "/preferences/mlx/delete", {"remove_data": False})
        self.assertFalse(binary.exists())
        self.assertIs(self.status()["venv_installed"], False)

    def test_recommended_list_names_one_recommended_model(self):
        entries = self.call("GET", "/preferences/mlx/recommended")["recommended"]
        self.assertGreaterEqual(len(entries), 2)
        self.assertEqual(sum(1 for e in entries if e["recommended"]), 1)
        for entry in entries:
            self.assertEqual(set(entry), {"repo", "display", "size", "ram", "caps", "recommended", "revision"})

    def test_download_runs_then_creates_a_marked_model_folder(self):
        job_id = self.download()["job_id"]
        self.assertEqual(self.call("GET", "/preferences/mlx/download/active")["jobs"][0]["job_id"], job_id)
        replies = self.wait_job(job_id)
        final = replies[-1]
        self.assertEqual(final["status"], "completed")
        self.assertEqual(final["progress"], 1.0)
        self.assertEqual(final["downloaded_bytes"], final["total_bytes"])
        folder = Path(final["final_model_path"])
        self.assertEqual(folder.name, "mlx-community__Qwen3-4B-4bit")
        self.assertTrue((folder / "SIMULATED_MODEL.txt").is_file())
        models = self.call("GET", "/preferences/mlx/models")["models"]
        self.assertEqual(models, [{"path": str(folder), "display_name": "mlx-community/Qwen3-4B-4bit"}])
        self.assertEqual(self.call("GET", "/preferences/mlx/download/active")["jobs"], [])
        # A second download of the same model is answered at once.
        again = self.download()
        self.assertIs(again["already_installed"], True)
        self.assertEqual(again["final_model_path"], str(folder))
        self.assertEqual(self.wait_job(again["job_id"])[-1]["status"], "completed")

    def test_cancel_keeps_progress_for_the_next_download(self):
        self.faults({"download_seconds": 6})
        job_id = self.download()["job_id"]
        time.sleep(0.5)
        self.call("POST", "/preferences/mlx/download/cancel/" + job_id)
        stopped = self.wait_job(job_id)[-1]
        self.assertEqual(stopped["status"], "cancelled")
        self.assertGreater(stopped["downloaded_bytes"], 0)
        resumed = self.download()
        first = self.call("GET", "/preferences/mlx/download/status/" + resumed["job_id"])
        self.assertGreaterEqual(first["downloaded_bytes"], stopped["downloaded_bytes"])

    def test_unknown_jobs_and_bad_repositories(self):
        self.assertEqual(self.call("GET", "/preferences/mlx/download/status/nope")["status"], "unknown")
        job_id = self.download()["job_id"]
        self.call("POST", "/test/mlx/forget_jobs")
        self.assertEqual(self.call("GET", "/preferences/mlx/download/status/" + job_id)["status"], "unknown")
        for repo in ("", "no-slash", "../etc/passwd", "a/b/c"):
            with self.subTest(repo=repo):
                reply = self.call("POST", "/preferences/mlx/download", {"hf_repo": repo}, expect=400)
                self.assertIs(reply["ok"], False)

    def test_scripted_download_failure(self):
        self.faults({"download_seconds": 0.4, "download_fail": "Disk full (scripted)."})
        final = self.wait_job(self.download()["job_id"])[-1]
        self.assertEqual((final["status"], final["message"]), ("failed", "Disk full (scripted)."))

    def test_preflight(self):
        cases = [
            ("https://huggingface.co/mlx-community/Foo-4bit/tree/dev", "mlx-community/Foo-4bit", "dev", True, 0),
            ("  mlx-community/Foo-4bit \n", "mlx-community/Foo-4bit", "main", True, 0),
            ("someone/Plain-Model", "someone/Plain-Model", "main", True, 1),
            ("someone/Model-GGUF", "someone/Model-GGUF", "main", False, 1),
        ]
        for text, repo, revision, ok, warnings in cases:
            with self.subTest(text=text):
                reply = self.call("POST", "/preferences/mlx/preflight", {"url": text})
                self.assertEqual((reply["hf_repo"], reply["revision"], reply["ok"]), (repo, revision, ok))
                self.assertEqual(len(reply["warnings"]), warnings)
                self.assertIs(reply["already_installed"], False)
        reply = self.call("POST", "/preferences/mlx/preflight", {"url": "not a model"}, expect=400)
        self.assertIs(reply["ok"], False)
        self.faults({"preflight_status": 429})
        self.assertEqual(self.call("POST", "/preferences/mlx/preflight", {"url": "a/b"}, expect=429), {})

    def test_load_verify_probe_and_stop(self):
        self.assertEqual(self.call("POST", "/preferences/mlx/load_model",
                                   {"model_path": "x", "model_type": "auto"})["error"], "mlx_not_installed")
        self.call("POST", "/preferences/mlx/install")
        self.assertIs(self.call("POST", "/preferences/mlx/probe_tool_calls", {})["ok"], False)
        self.assertEqual(self.call("POST", "/preferences/mlx/load_model",
                                   {"model_path": "/nowhere", "model_type": "auto"})["error"], "model_not_found")
        path = self.wait_job(self.download()["job_id"])[-1]["final_model_path"]
        loaded = self.call("POST", "/preferences/mlx/load_model",
                           {"model_path": path, "model_type": "auto", "context_length": 32768})
        self.assertIs(loaded["ok"], True)
        self.assertIs(loaded["probe"]["native_tool_calls_ok"], True)
        status = self.status()
        self.assertIs(status["server_running"], True)
        self.assertEqual(status["runtime_fingerprint"]["context_length"], 32768)
        self.assertEqual(status["runtime_fingerprint"]["sampling"]["source"], "family")
        first = self.call("POST", "/preferences/mlx/verify_chat", {"max_tokens": 1})
        self.assertEqual((first["ok"], first["code"], first["still_loading"]), (False, "mlx_still_loading", True))
        deadline = time.monotonic() + 10
        while not self.call("POST", "/preferences/mlx/verify_chat", {"max_tokens": 1})["ok"]:
            self.assertLess(time.monotonic(), deadline)
            time.sleep(0.1)
        probe = self.call("POST", "/preferences/mlx/probe_tool_calls",
                          {"base_url": "http://127.0.0.1:8452/v1", "model": path})
        self.assertIs(probe["ok"], True)
        self.assertIs(self.status()["latest_native_tool_probe"]["native_tool_calls_ok"], True)
        self.call("POST", "/preferences/mlx/stop")
        self.assertIs(self.status()["server_running"], False)
        self.assertEqual(self.call("POST", "/preferences/mlx/verify_chat", {})["code"], "mlx_not_running")
        bodies = [r for r in self.call("GET", "/test/mlx/requests")["requests"] if r["route"] == "load_model"]
        self.assertEqual(bodies[-1]["body"]["context_length"], 32768)

    def test_scripted_load_and_template_faults(self):
        self.call("POST", "/preferences/mlx/install")
        path = self.wait_job(self.download()["job_id"])[-1]["final_model_path"]
        self.faults({"load_fail": "Out of memory (scripted).", "still_loading_seconds": 0})
        failed = self.call("POST", "/preferences/mlx/load_model", {"model_path": path, "model_type": "auto"})
        self.assertEqual((failed["ok"], failed["message"]), (False, "Out of memory (scripted)."))
        self.faults({"template_mismatch": ["qwen3-4b"], "still_loading_seconds": 0})
        self.assertIs(self.call("POST", "/preferences/mlx/load_model",
                                {"model_path": path, "model_type": "auto"})["ok"], True)
        self.assertEqual(self.call("POST", "/preferences/mlx/verify_chat", {})["code"], "mlx_template_mismatch")
        self.faults({"probe_fail": "xml only (scripted)"})
        probe = self.call("POST", "/preferences/mlx/probe_tool_calls", {})
        self.assertEqual((probe["ok"], probe["error_code"]), (False, "xml_only"))
        self.assertEqual(self.status()["latest_native_tool_probe"]["fallback_warning"], "xml only (scripted)")

    def test_needs_token(self):
        for method, path in (("GET", "/preferences/mlx/status"), ("POST", "/preferences/mlx/install"),
                             ("GET", "/preferences/mlx/models")):
            self.assertEqual(self.backend.request(method, path, token="wrong")[0], 403)


if __name__ == "__main__":
    unittest.main()
