"""What a start loads and compiles: what only some requests need waits for those requests."""

import os
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

BACKEND = Path(__file__).resolve().parent.parent

# Each is a noticeable part of a start's imports, and no start-up step needs it.
REQUEST_ONLY_MODULES = ("dataclasses", "difflib", "email", "html.entities", "html.parser", "http.client",
                        "http.cookies", "http.server", "imaplib", "inspect", "mimetypes", "pkgutil", "platform", "ssl",
                        "tomllib", "urllib.error", "urllib.request", "uuid", "wave", "xml.etree.ElementTree", "zipfile")

# A new home uses these once, to make its identity and its files; a later start needs none of them,
# nor does checking the token of a request.
LATER_START_UNUSED_MODULES = ("_hashlib", "base64", "hashlib", "hmac", "importlib.util", "random", "secrets",
                              "struct", "tempfile")

# What the interpreter's own start loaded (a site's .pth files may bring zipfile) is not the backend's.
# With "request", the start then serves one request with a token, as the app's first ones.
LOADED_AT_START = """
import sys
before = set(sys.modules)
from kavo_server import routes
from kavo_server.config import Config
from kavo_server.server import App, make_server

home, step, names = sys.argv[1], sys.argv[2], sys.argv[3:]
config = Config.from_env({"HOME": home, "KAVO_AUTH_TOKEN": "t" * 64})
config.ensure_kavo_dir()
app = App(config)
app.db.open_checked()
assert routes.register_all(app) == []
if step == "request":
    import socket, threading
    server = make_server(app)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    with socket.create_connection(("127.0.0.1", server.port)) as client:
        client.sendall(("GET /health HTTP/1.1\\r\\nHost: 127.0.0.1:%d\\r\\nX-Auth-Token: %s\\r\\n"
                        "Connection: close\\r\\n\\r\\n" % (server.port, config.token)).encode("ascii"))
        assert client.makefile("rb").readline().split()[1] == b"200"
    server.shutdown()
    server.server_close()
print(" ".join(sorted(name for name in names if name in sys.modules and name not in before)))
app.close()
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


def run_a_start(script: str, home: str, *args: str) -> subprocess.CompletedProcess:
    """Runs script (a start's steps) in a fresh process on the home given as its first argument."""
    environment = dict(os.environ, PYTHONPATH=str(BACKEND))
    environment.pop("KAVO_TEST_HOST", None)
    return subprocess.run([sys.executable, "-c", script, home, *args],
                          cwd=BACKEND, env=environment, capture_output=True, text=True, timeout=120)


class StartImportsTest(unittest.TestCase):
    def loaded_at_start(self, home, names, step="start"):
        done = run_a_start(LOADED_AT_START, home, step, *names)
        self.assertEqual(done.returncode, 0, done.stderr)
        return done.stdout.split()

    def test_a_start_loads_no_request_only_module(self):
        with tempfile.TemporaryDirectory(prefix="kavo-start-imports-") as home:
            self.assertEqual(self.loaded_at_start(home, REQUEST_ONLY_MODULES), [])

    def test_a_later_start_loads_what_only_a_new_home_needs_at_first_use(self):
        with tempfile.TemporaryDirectory(prefix="kavo-start-imports-") as home:
            self.loaded_at_start(home, ())
            self.assertEqual(self.loaded_at_start(home, REQUEST_ONLY_MODULES + LATER_START_UNUSED_MODULES), [])
            self.assertEqual(self.loaded_at_start(home, LATER_START_UNUSED_MODULES, "request"), [])

    def test_registering_the_routes_compiles_nothing(self):
        with tempfile.TemporaryDirectory(prefix="kavo-start-imports-") as home:
            done = run_a_start(COMPILED_WHILE_REGISTERING, home)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout.strip(), "")

    def test_the_entry_imports_the_backend_without_collecting(self):
        with tempfile.TemporaryDirectory(prefix="kavo-start-imports-") as home:
            done = run_a_start(COLLECTED_WHILE_IMPORTING, home)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout.split(), ["0", "False"])  # main() lets them go on


if __name__ == "__main__":
    unittest.main()
