"""Outgoing requests: loopback targets are reached directly, all others through the environment's proxy."""

import http.server
import os
import socket
import threading
import time
import unittest
import urllib.error
import urllib.request
from unittest import mock

from kavo_server import http_client

from .helpers import BackendProcess


class _Recorder(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, address, answer: bytes, family=socket.AF_INET, redirects=None):
        self.address_family = family
        self.seen = []
        self.answer = answer
        redirects = redirects or {}

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(handler):
                handler.server.seen.append(handler.path)
                if handler.path in redirects:
                    handler.send_response(302)
                    handler.send_header("Location", redirects[handler.path])
                    handler.send_header("Content-Length", "0")
                    handler.end_headers()
                    return
                handler.send_response(200)
                handler.send_header("Content-Length", str(len(answer)))
                handler.end_headers()
                handler.wfile.write(answer)

            def log_message(handler, *args):
                pass
        super().__init__(address, Handler)
        threading.Thread(target=self.serve_forever, kwargs={"poll_interval": 0.1}, daemon=True).start()

    @property
    def port(self) -> int:
        return self.server_address[1]

    def close(self) -> None:
        self.shutdown()
        self.server_close()


def _ipv6_loopback_available() -> bool:
    try:
        with socket.socket(socket.AF_INET6, socket.SOCK_STREAM) as probe:
            probe.bind(("::1", 0))
        return True
    except OSError:
        return False


class ProxyChoiceTest(unittest.TestCase):
    def setUp(self):
        # A logging proxy: answers every request itself and notes the target it was asked for.
        self.proxy = _Recorder(("127.0.0.1", 0), b"via proxy")
        self.target = _Recorder(("127.0.0.1", 0), b"direct")
        self.addCleanup(self.proxy.close)
        self.addCleanup(self.target.close)
        self.target6 = None
        if _ipv6_loopback_available():
            self.target6 = _Recorder(("::1", 0), b"direct", socket.AF_INET6)
            self.addCleanup(self.target6.close)
        proxy_url = "http://127.0.0.1:%d" % self.proxy.port
        environment = {k: v for k, v in os.environ.items() if k.lower() not in ("no_proxy", "http_proxy",
                                                                                 "https_proxy", "all_proxy")}
        environment.update({"http_proxy": proxy_url, "HTTP_PROXY": proxy_url})
        for patcher in (mock.patch.dict(os.environ, environment, clear=True),
                        # The shared openers read the environment when first built: build them anew here.
                        mock.patch.dict(http_client._built, clear=True)):
            patcher.start()
            self.addCleanup(patcher.stop)

    def test_loopback_goes_direct_and_the_rest_through_the_proxy(self):
        cases = [("127.0.0.1", "http://127.0.0.1:%d/v1/models" % self.target.port, b"direct"),
                 ("localhost", "http://localhost:%d/v1/models" % self.target.port, b"direct"),
                 ("[::1]", "http://[::1]:%d/v1/models" % (self.target6.port if self.target6 else 9), b"direct"),
                 ("a remote name", "http://models.example/v1/models", b"via proxy")]
        for name, url, answer in cases:
            with self.subTest(name):
                if name == "[::1]" and self.target6 is None:
                    self.skipTest("no IPv6 loopback here")
                for open_url in (lambda: http_client.urlopen(url, timeout=10),
                                 lambda: http_client.opener().open(url, timeout=10),
                                 lambda: http_client.no_redirects_opener().open(url, timeout=10),
                                 lambda: http_client.http_only_redirects_opener().open(url, timeout=10)):
                    before = list(self.proxy.seen)
                    with open_url() as reply:
                        self.assertEqual(reply.read(), answer)
                    asked = self.proxy.seen[len(before):]
                    self.assertEqual(asked, [url] if answer == b"via proxy" else [])


class RedirectTest(unittest.TestCase):
    def setUp(self):
        self.server = _Recorder(("127.0.0.1", 0), b"arrived", redirects={
            "/to-http": "/arrive", "/to-ftp": "ftp://127.0.0.1/arrive"})
        self.addCleanup(self.server.close)

    def url(self, path: str) -> str:
        return "http://127.0.0.1:%d%s" % (self.server.port, path)

    def test_the_no_redirects_opener_answers_the_redirect_itself(self):
        with self.assertRaises(http_client.HTTPError) as raised:
            http_client.no_redirects_opener().open(http_client.Request(self.url("/to-http")), timeout=10)
        raised.exception.close()
        self.assertEqual(raised.exception.code, 302)
        self.assertIsInstance(raised.exception, urllib.error.HTTPError)
        self.assertEqual(self.server.seen, ["/to-http"])

    def test_the_http_only_opener_follows_http_redirects_alone(self):
        with http_client.http_only_redirects_opener().open(self.url("/to-http"), timeout=10) as reply:
            self.assertEqual(reply.read(), b"arrived")
        with self.assertRaises(http_client.HTTPError) as raised:
            http_client.http_only_redirects_opener().open(self.url("/to-ftp"), timeout=10)
        raised.exception.close()
        self.assertEqual(raised.exception.code, 302)
        self.assertEqual(self.server.seen, ["/to-http", "/arrive", "/to-ftp"])

    def test_a_shared_opener_is_built_once_for_all_threads(self):
        with mock.patch.dict(http_client._built, clear=True):
            built = []
            threads = [threading.Thread(target=lambda: built.append(http_client.no_redirects_opener()))
                       for _ in range(8)]
            for thread in threads:
                thread.start()
            for thread in threads:
                thread.join()
            self.assertEqual(len({id(opener) for opener in built}), 1)
            self.assertIs(http_client.no_redirects_opener(), built[0])
            self.assertIsNot(http_client.http_only_redirects_opener(), built[0])


class LocalEngineBehindAProxyTest(unittest.TestCase):
    def test_the_loaded_local_engine_answers_with_a_proxy_set(self):
        proxy = _Recorder(("127.0.0.1", 0), b"via proxy")
        self.addCleanup(proxy.close)
        proxy_url = "http://127.0.0.1:%d" % proxy.port
        backend = BackendProcess(env={"http_proxy": proxy_url, "HTTP_PROXY": proxy_url, "no_proxy": "",
                                      "NO_PROXY": ""}).start()
        self.addCleanup(backend.cleanup)

        def call(method, path, body=None):
            code, reply, _ = backend.request(method, path, body=body)
            self.assertEqual(code, 200, reply)
            return reply
        call("POST", "/test/mlx/faults", {"download_seconds": 0.1, "still_loading_seconds": 0})
        call("POST", "/preferences/mlx/install")
        job = call("POST", "/preferences/mlx/download", {"hf_repo": "mlx-community/Qwen3-4B-4bit",
                                                          "revision": "main"})["job_id"]
        deadline = time.monotonic() + 30
        while (status := call("GET", "/preferences/mlx/download/status/" + job))["status"] != "completed":
            self.assertLess(time.monotonic(), deadline, status)
            time.sleep(0.05)
        self.assertIs(call("POST", "/preferences/mlx/load_model",
                           {"model_path": status["final_model_path"]})["ok"], True)
        self.assertIs(call("GET", "/preferences/mlx/status")["server_running"], True)
        self.assertEqual(proxy.seen, [])


if __name__ == "__main__":
    unittest.main()
