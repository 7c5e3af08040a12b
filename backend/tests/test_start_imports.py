"""What a start loads and compiles: what only some requests need waits for those requests."""

import os
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

BACKEND = Path(__file__).resolve().parent.parent

# Each is a noticeable part of a start's imports, and no start-up step needs it.
# `typing` serves type checkers only; `traceback` is for a failure's log line.
REQUEST_ONLY_MODULES = ("dataclasses", "difflib", "email", "html.entities", "html.parser", "http.client",
                        "http.cookies", "http.server", "imaplib", "inspect", "logging", "mimetypes", "pkgutil",
                        "platform", "ssl", "tomllib", "traceback", "typing", "urllib.error", "urllib.request", "uuid",
                        "wave", "xml.etree.ElementTree", "zipfile")

# A new home uses these once, to make its identity and its files (tempfile brings shutil, and with it
# bz2 and lzma); a later start needs none of them, nor do the app's first requests.
LATER_START_UNUSED_MODULES = ("_hashlib", "base64", "bz2", "hashlib", "hmac", "importlib.util", "lzma", "random",
                              "secrets", "shutil", "struct", "tempfile")

# Routes only a test host serves (KAVO_TEST_HOST=1), which this script's start is not.
TEST_HOST_ROUTE_MODULES = tuple(sorted("kavo_server.routes." + path.stem
                                       for path in (BACKEND / "kavo_server" / "routes").glob("testhost*.py")))

# Some of the app's first requests; reading the preferences reads the keyring, as every start does.
START_REQUESTS = ("/health", "/preferences", "/voice_prefs", "/kanban/tasks", "/onboarding/status", "/jobs")

# What the interpreter's own start loaded (a site's .pth files may bring zipfile) is not the backend's.
# With "request", the start then serves the app's first requests, with a token.
LOADED_AT_START = """
import sys
before = set(sys.modules)
from kavo_server import routes
from kavo_server.config import Config
from kavo_server.server import App, make_server

home, step, requests, names = sys.argv[1], sys.argv[2], sys.argv[3].split(), sys.argv[4:]
config = Config.from_env({"HOME": home, "KAVO_AUTH_TOKEN": "t" * 64})
config.ensure_kavo_dir()
app = App(config)
app.db.open_checked()
assert routes.register_all(app) == []
if step == "request":
    import socket, threading
    server = make_server(app)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    for path in requests:
        with socket.create_connection(("127.0.0.1", server.port)) as client:
            client.sendall(("GET %s HTTP/1.1\\r\\nHost: 127.0.0.1:%d\\r\\nX-Auth-Token: %s\\r\\n"
                            "Connection: close\\r\\n\\r\\n" % (path, server.port, config.token)).encode("ascii"))
            assert client.makefile("rb").readline().split()[1] == b"200", path
    server.shutdown()
    server.server_close()
print(" ".join(sorted(name for name in names if name in sys.modules and name not in before)))
app.close()
"""


# Put before a start's script: at its end, prints each regular expression our modules compiled (or
# took from the cache), from before the first import of ours.
OUR_PATTERNS_AT_EXIT = """
import atexit, re, sys
ours = []
real_re_compile = re._compile

def compile_pattern(pattern, flags):
    caller = sys._getframe(1)
    while caller.f_code.co_filename == real_re_compile.__code__.co_filename:
        caller = caller.f_back
    if "kavo_server" in caller.f_code.co_filename and not isinstance(pattern, re.Pattern):
        ours.append("%s: %r" % (caller.f_code.co_filename, pattern))
    return real_re_compile(pattern, flags)

re._compile = compile_pattern
atexit.register(lambda: print("\\n".join(ours)))
"""

# Counts what is compiled while the routes register in a fresh process: source text other than a
# module's own file (a quoted forward reference in a typing alias is compiled as it is built) and
# regular expressions.
COMPILED_WHILE_REGISTERING = """
import builtins, re, sys
from kavo_server import main, routes
from kavo_server.config import Config
from kavo_server.server import App

config = Config.from_env({"HOME": sys.argv[1], "KAVO_AUTH_TOKEN": "t" * 64})
config.ensure_kavo_dir()
app = App(config)
app.db.open_checked()
compiled = []
real_compile, real_re_compile = builtins.compile, re._compile

def compile_text(source, filename="", *args, **kwargs):
    # A module's own file is compiled by the import system where its byte code is missing.
    if isinstance(source, (str, bytes)) and not str(filename).endswith(".py"):
        compiled.append("source %r" % (source[:60],))
    return real_compile(source, filename, *args, **kwargs)

def compile_pattern(pattern, *args, **kwargs):
    compiled.append("pattern %r" % (pattern,))
    return real_re_compile(pattern, *args, **kwargs)

builtins.compile, re._compile = compile_text, compile_pattern
try:
    assert routes.register_all(app) == []
finally:
    builtins.compile, re._compile = real_compile, real_re_compile
print("\\n".join(compiled))
app.close()
"""


# Counts the collections while the entry imports the backend, as `python -m kavo_backend` does.
COLLECTED_WHILE_IMPORTING = """
import gc
collections = []
gc.callbacks.append(lambda phase, info: phase == "start" and collections.append(info["generation"]))
import kavo_backend
print(len(collections), gc.isenabled())
"""


def run_a_start(script: str, home: str, *args: str, byte_code: str = "") -> subprocess.CompletedProcess:
    """Runs script (a start's steps) in a fresh process on the home given as its first argument;
    with `byte_code`, the backend's byte code lives in that folder, written by the first run."""
    environment = dict(os.environ, PYTHONPATH=str(BACKEND))
    environment.pop("KAVO_TEST_HOST", None)
    if byte_code:
        environment["PYTHONPYCACHEPREFIX"] = byte_code
        environment.pop("PYTHONDONTWRITEBYTECODE", None)
    return subprocess.run([sys.executable, "-c", script, home, *args],
                          cwd=BACKEND, env=environment, capture_output=True, text=True, timeout=120)


class StartImportsTest(unittest.TestCase):
    def loaded_at_start(self, home, names, step="start"):
        done = run_a_start(LOADED_AT_START, home, step, " ".join(START_REQUESTS), *names)
        self.assertEqual(done.returncode, 0, done.stderr)
        return done.stdout.split()

    def test_a_start_loads_no_request_only_module(self):
        with tempfile.TemporaryDirectory(prefix="kavo-start-imports-") as home:
            self.assertEqual(self.loaded_at_start(home, REQUEST_ONLY_MODULES), [])

    def test_a_start_off_a_test_host_loads_no_test_host_route_module(self):
        self.assertIn("kavo_server.routes.testhost", TEST_HOST_ROUTE_MODULES)
        with tempfile.TemporaryDirectory(prefix="kavo-start-imports-") as home:
            self.assertEqual(self.loaded_at_start(home, TEST_HOST_ROUTE_MODULES), [])

    def test_a_later_start_loads_what_only_a_new_home_needs_at_first_use(self):
        with tempfile.TemporaryDirectory(prefix="kavo-start-imports-") as home:
            self.loaded_at_start(home, ())
            self.assertEqual(self.loaded_at_start(home, REQUEST_ONLY_MODULES + LATER_START_UNUSED_MODULES), [])
            self.assertEqual(self.loaded_at_start(home, REQUEST_ONLY_MODULES + LATER_START_UNUSED_MODULES, "request"),
                             [])

    def test_a_later_start_and_the_first_requests_compile_no_pattern_of_ours(self):
        with tempfile.TemporaryDirectory(prefix="kavo-start-imports-") as home:
            self.loaded_at_start(home, ())
            done = run_a_start(OUR_PATTERNS_AT_EXIT + LOADED_AT_START, home, "request", " ".join(START_REQUESTS))
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout.strip(), "")

    def test_registering_the_routes_compiles_nothing(self):
        with tempfile.TemporaryDirectory(prefix="kavo-start-imports-") as home:
            done = run_a_start(COMPILED_WHILE_REGISTERING, home)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout.strip(), "")

    def test_the_entry_imports_the_backend_without_collecting(self):
        # From byte code, as an installed backend starts and as a checkout's does after its first
        # start: compiling a module before the entry pauses the collector would collect.
        with tempfile.TemporaryDirectory(prefix="kavo-start-imports-") as home, \
                tempfile.TemporaryDirectory(prefix="kavo-byte-code-") as byte_code:
            run_a_start("import kavo_backend", home, byte_code=byte_code)
            done = run_a_start(COLLECTED_WHILE_IMPORTING, home, byte_code=byte_code)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout.split(), ["0", "False"])  # main() lets them go on


if __name__ == "__main__":
    unittest.main()
