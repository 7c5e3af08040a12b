"""The simulated local engine answers at its own address, and its status follows a real probe."""

import http.server
import json
import socket
import tempfile
import threading
import time
import types
import unittest
import urllib.request
from pathlib import Path

from kavo_server.chat_agent import chosen_engine
from kavo_server.local_engine_listener import BUILTIN_LOCAL_REPLY
from kavo_server.prefs_store import PreferencesStore
from kavo_server.routes.mlx_server import LocalModelServer, follow_moved_address

from .helpers import BackendProcess

LOCAL_CHOICE = {"inference_engine": "mlx", "use_external_backend": False, "mlx_enabled": True,
                "backend_base_url": "http://127.0.0.1:8452/v1"}
# What the setup wizard's Recommended path saves: no "inference_engine" at all.
RECOMMENDED_SAVE = {"mlx_enabled": True, "use_local_ollama": False, "backend_base_url": "http://127.0.0.1:8452/v1",
                    "llm_setup_complete": True, "llm_context_length": 65536, "first_run_ready_for_chat": True,
                    "first_run_proactive_welcome_enabled": True, "first_run_init_failures": 0,
                    "first_run_validation_required": True, "first_run_setup_state": "ready"}


def streamed_text(base_url, model):
    body = json.dumps({"model": model, "stream": True,
                       "messages": [{"role": "user", "content": "hello"}]}).encode()
    request = urllib.request.Request(base_url + "/chat/completions", data=body, method="POST",
                                     headers={"Content-Type": "application/json"})
    text = []
    with urllib.request.urlopen(request, timeout=10) as reply:
        for raw in reply:
            line = raw.decode().strip()
            if line.startswith("data:") and line[5:].strip() != "[DONE]":
                text.append(json.loads(line[5:])["choices"][0]["delta"].get("content") or "")
    return "".join(text)


class LocalEngineTest(unittest.TestCase):
    def setUp(self):
        self.backend = BackendProcess().start()
        self.addCleanup(self.backend.cleanup)
        self.call("POST", "/test/mlx/faults", {"download_seconds": 0.3, "still_loading_seconds": 0})

    def call(self, method, path, body=None):
        code, reply, _ = self.backend.request(method, path, body=body)
        self.assertEqual(code, 200, reply)
        return reply

    def model_rows(self):
        doctor = next(c for c in self.call("GET", "/diagnostics/doctor")["checks"] if c["name"] == "model")
        return doctor, self.call("GET", "/activity/trust_summary")["model"]

    def loaded_model(self):
        self.call("POST", "/preferences/mlx/install")
        job = self.call("POST", "/preferences/mlx/download", {"hf_repo": "mlx-community/Qwen3-4B-4bit",
                                                               "revision": "main"})["job_id"]
        deadline = time.monotonic() + 20
        while True:
            reply = self.call("GET", "/preferences/mlx/download/status/" + job)
            if reply["status"] == "completed":
                return reply["final_model_path"]
            self.assertLess(time.monotonic(), deadline, reply)
            time.sleep(0.05)

    def test_another_program_on_the_usual_port_is_not_the_local_engine(self):
        class Answers(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                body = b'{"object": "list", "data": [{"id": "elsewhere"}]}'
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        try:
            other = http.server.ThreadingHTTPServer(("127.0.0.1", 8452), Answers)
        except OSError:
            other = None  # already held by another program: the case itself
        if other is not None:
            threading.Thread(target=other.serve_forever, daemon=True).start()
            self.addCleanup(other.server_close)
            self.addCleanup(other.shutdown)
        self.call("POST", "/preferences", LOCAL_CHOICE)
        doctor, trust = self.model_rows()
        self.assertEqual((doctor["ok"], trust["ok"]), (False, False))
        self.assertIn("could not be reached", trust["detail"])

    def test_chosen_local_engine_serves_the_honest_reply(self):
        self.call("POST", "/preferences", LOCAL_CHOICE)
        # Chosen but not started: nothing answers, and nothing says otherwise.
        self.assertIs(self.call("GET", "/preferences/mlx/status")["server_running"], False)
        doctor, trust = self.model_rows()
        self.assertEqual((doctor["ok"], trust["ok"]), (False, False))
        self.assertIn("could not be reached", trust["detail"])

        path = self.loaded_model()
        self.assertIs(self.call("POST", "/preferences/mlx/load_model", {"model_path": path})["ok"], True)
        status = self.call("GET", "/preferences/mlx/status")
        self.assertIs(status["server_running"], True)
        url = status["server_url"]
        with urllib.request.urlopen(url + "/models", timeout=5) as reply:
            self.assertEqual([m["id"] for m in json.loads(reply.read())["data"]], [path])
        self.assertEqual(streamed_text(url, path), BUILTIN_LOCAL_REPLY)
        self.assertIn("Settings \u2192 Models \u2192 External API", BUILTIN_LOCAL_REPLY)
        self.assertIs(self.call("POST", "/preferences/mlx/verify_chat", {})["ok"], True)
        doctor, trust = self.model_rows()
        self.assertEqual((doctor["ok"], trust["ok"]), (True, True))

        self.call("POST", "/preferences/mlx/stop")
        self.assertIs(self.call("GET", "/preferences/mlx/status")["server_running"], False)
        with self.assertRaises(OSError):
            urllib.request.urlopen(url + "/models", timeout=5)
        self.assertEqual(self.call("POST", "/preferences/mlx/verify_chat", {})["code"], "mlx_not_running")


class ChosenEngineTest(unittest.TestCase):
    def test_engine_as_the_models_pane_reads_the_keys(self):
        cases = [
            (RECOMMENDED_SAVE, "mlx"),
            (LOCAL_CHOICE, "mlx"),
            ({"inference_engine": "exo", "mlx_enabled": False}, "exo"),
            ({"inference_engine": "exo", "use_external_backend": True}, "exo"),
            ({"inference_engine": "external", "use_external_backend": False, "mlx_enabled": False}, "external"),
            ({"inference_engine": "mlx", "use_external_backend": True, "mlx_enabled": False}, "external"),
            ({"use_external_backend": True, "mlx_enabled": True}, "external"),
            # The local server's switch turned off: chat goes to the address left in its place.
            ({"inference_engine": "mlx", "mlx_enabled": False, "backend_base_url": "http://h:1/v1"}, "external"),
            ({"backend_base_url": "http://h:1/v1"}, "external"),
            ({}, "external"),
        ]
        for prefs, engine in cases:
            with self.subTest(prefs=prefs):
                self.assertEqual(chosen_engine(prefs), engine)


def _port(hold: bool):
    """A port of 127.0.0.1 and the socket that holds it without answering HTTP (None: left free)."""
    holder = socket.socket()
    holder.bind(("127.0.0.1", 0))
    port = holder.getsockname()[1]
    if not hold:
        holder.close()
        return port, None
    return port, holder


class TakenAddressTest(unittest.TestCase):
    def test_loaded_model_answers_wherever_it_could_listen(self):
        for name, hold in (("usual port free", False), ("usual port held by another program", True)):
            with self.subTest(name):
                port, holder = _port(hold)
                if holder is not None:
                    self.addCleanup(holder.close)
                home = tempfile.TemporaryDirectory()
                self.addCleanup(home.cleanup)
                server = LocalModelServer(Path(home.name), port)
                self.addCleanup(server.close)
                server.faults["still_loading_seconds"] = 0
                server.install()
                server.write_model("org/model")
                self.assertIs(server.load(server.installed_models()[0]["path"], None)["ok"], True)
                members = server.status_members()
                self.assertIs(members.get("server_running"), True)
                self.assertEqual(members["server_url"].rsplit(":", 1)[1] == "%d/v1" % port, not hold)
                self.assertIs(server.verify_chat()["ok"], True)
                with urllib.request.urlopen(members["server_url"] + "/models", timeout=5) as reply:
                    self.assertEqual(json.load(reply)["data"][0]["id"], server.installed_models()[0]["path"])


def _port_outside_the_ephemeral_range():
    """A free port of 127.0.0.1 below the range the kernel hands out to bind(0) and to outgoing
    connections: nothing else running then takes it by chance while a backend restarts."""
    try:
        low = int(Path("/proc/sys/net/ipv4/ip_local_port_range").read_text().split()[0])
    except (OSError, ValueError, IndexError):
        low = 32768
    for port in range(low - 1, max(1024, low - 4000), -1):
        with socket.socket() as probe:
            try:
                probe.bind(("127.0.0.1", port))
            except OSError:
                continue
        return port
    raise unittest.SkipTest("no free port below the ephemeral range")


def _refused(port):
    try:
        socket.create_connection(("127.0.0.1", port), timeout=5).close()
    except ConnectionRefusedError:
        return True
    return False


class AddressInUseTest(unittest.TestCase):
    """The address the local engine has for this user is known, and kept, before any model runs."""

    def server(self, home, port):
        server = LocalModelServer(Path(home), port)
        self.addCleanup(server.close)
        return server

    def test_address_is_held_and_remembered(self):
        for name, hold in (("usual port free", False), ("usual port held by another program", True)):
            with self.subTest(name):
                port, holder = _port(hold)
                if holder is not None:
                    self.addCleanup(holder.close)
                home = tempfile.TemporaryDirectory()
                self.addCleanup(home.cleanup)
                first = self.server(home.name, port)
                url = first.listener.base_url()
                taken = int(url.rsplit(":", 1)[1].split("/")[0])
                self.assertEqual(taken == port, not hold, url)
                # Held while nothing is served: connections are refused and no one else binds it.
                self.assertTrue(_refused(taken))
                with socket.socket() as other, self.assertRaises(OSError):
                    other.bind(("127.0.0.1", taken))
                if holder is not None:
                    holder.close()
                first.close()
                # The next start keeps it, even with the usual port free again.
                again = self.server(home.name, port)
                self.assertEqual(again.listener.base_url(), url)
                again.install()
                again.write_model("org/model")
                self.assertIs(again.load(again.installed_models()[0]["path"], None)["ok"], True)
                self.assertEqual(again.status_members()["server_url"], url)
                again.stop()
                self.assertEqual(again.listener.base_url(), url)
                self.assertTrue(_refused(taken))

    def test_an_address_taken_meanwhile_moves_and_is_told(self):
        home = tempfile.TemporaryDirectory()
        self.addCleanup(home.cleanup)
        moves = []
        server = LocalModelServer(Path(home.name), 0, lambda old, new: moves.append((old, new)))
        self.addCleanup(server.close)
        first = server.listener.base_url()
        self.assertEqual(moves, [("http://127.0.0.1:8452/v1", first)])
        port = int(first.rsplit(":", 1)[1].split("/")[0])
        server.listener._release()  # as if another program had taken it in between
        other = socket.socket()
        other.bind(("127.0.0.1", port))
        self.addCleanup(other.close)
        server.install()
        server.write_model("org/model")
        self.assertIs(server.load(server.installed_models()[0]["path"], None)["ok"], True)
        moved = server.listener.base_url()
        self.assertNotEqual(moved, first)
        self.assertEqual(server.status_members()["server_url"], moved)
        self.assertEqual(moves[-1], (first, moved))
        self.assertEqual(json.loads((Path(home.name) / "local_engine.json").read_text())["port"],
                         int(moved.rsplit(":", 1)[1].split("/")[0]))


class AddressInPreferencesTest(unittest.TestCase):
    def start(self, home=None):
        backend = BackendProcess(home=home).start()
        self.addCleanup(backend.cleanup)
        return backend

    def prefs(self, backend):
        code, reply, _ = backend.request("GET", "/preferences")
        self.assertEqual(code, 200, reply)
        return reply

    def test_a_test_host_never_takes_the_usual_port(self):
        home = tempfile.TemporaryDirectory()
        self.addCleanup(home.cleanup)
        url = self.prefs(self.start(home.name))["local_engine_base_url"]
        self.assertRegex(url, r"^http://127\.0\.0\.1:\d+/v1$")
        self.assertNotEqual(url, "http://127.0.0.1:8452/v1")

    def test_preferences_name_the_address_in_use_across_restarts(self):
        home = tempfile.TemporaryDirectory()
        self.addCleanup(home.cleanup)
        # A port other programs' connections are not given meanwhile, remembered from an earlier run.
        port = _port_outside_the_ephemeral_range()
        kavo = Path(home.name) / ".kavo"
        kavo.mkdir()
        (kavo / "local_engine.json").write_text(json.dumps({"port": port}))
        backend = self.start(home.name)
        url = self.prefs(backend)["local_engine_base_url"]
        self.assertEqual(url, "http://127.0.0.1:%d/v1" % port)
        self.assertTrue(_refused(int(url.rsplit(":", 1)[1].split("/")[0])))
        # Said by the backend, never stored from a save.
        code, _, _ = backend.request("POST", "/preferences", body={"local_engine_base_url": "http://h:1/v1"})
        self.assertEqual(code, 200)
        self.assertEqual(self.prefs(backend)["local_engine_base_url"], url)
        stored = json.loads((Path(home.name) / ".kavo" / "app_prefs.json").read_text())
        self.assertNotIn("local_engine_base_url", stored)
        backend.stop()
        self.assertEqual(self.prefs(self.start(home.name))["local_engine_base_url"], url)

    def test_the_chosen_local_engine_follows_its_address(self):
        home = tempfile.TemporaryDirectory()
        self.addCleanup(home.cleanup)
        kavo = Path(home.name) / ".kavo"
        kavo.mkdir()
        (kavo / "app_prefs.json").write_text(json.dumps(LOCAL_CHOICE))
        backend = self.start(home.name)
        url = self.prefs(backend)["local_engine_base_url"]
        deadline = time.monotonic() + 20
        while self.prefs(backend)["backend_base_url"] != url:
            self.assertLess(time.monotonic(), deadline, self.prefs(backend))
            time.sleep(0.05)


class FollowMovedAddressTest(unittest.TestCase):
    def test_only_the_local_engine_at_its_old_address_follows(self):
        old, new = "http://127.0.0.1:8452/v1", "http://127.0.0.1:40845/v1"
        for name, prefs, follows in (
                ("local engine at the old address", LOCAL_CHOICE, True),
                ("recommended save", RECOMMENDED_SAVE, True),
                ("typed with a slash", dict(LOCAL_CHOICE, backend_base_url=old + "/"), True),
                ("local engine elsewhere", dict(LOCAL_CHOICE, backend_base_url="http://127.0.0.1:9/v1"), False),
                ("external API at that address", dict(LOCAL_CHOICE, use_external_backend=True), False)):
            with self.subTest(name):
                home = tempfile.TemporaryDirectory()
                self.addCleanup(home.cleanup)
                store = PreferencesStore(Path(home.name) / "app_prefs.json")
                store.update(prefs)
                app = types.SimpleNamespace(prefs=store)
                follow_moved_address(app, old, new).join(20)
                self.assertEqual(store.load()["backend_base_url"], new if follows else prefs["backend_base_url"])

if __name__ == "__main__":
    unittest.main()
