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

# What the interpreter's own start loaded (a site's .pth files may bring zipfile) is not the backend's.
LOADED_AT_START = """
import sys
before = set(sys.modules)
from kavo_server import routes
from kavo_server.config import Config
from kavo_server.server import App

config = Config.from_env({"HOME": sys.argv[1], "KAVO_AUTH_TOKEN": "t" * 64})
config.ensure_kavo_dir()
app = App(config)
app.db.open_checked()
assert routes.register_all(app) == []
print(" ".join(sorted(name for name in sys.argv[2:] if name in sys.modules and name not in before)))
app.close()
"""


# Counts what is compiled while the routes register in a fresh process: source text (a quoted
# forward reference in a typing alias is compiled as it is built) and regular expressions.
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

def compile_text(source, *args, **kwargs):
    if isinstance(source, (str, bytes)):
        compiled.append("source %r" % (source[:60],))
    return real_compile(source, *args, **kwargs)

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


def start_in_a_fresh_process(script: str, *args: str) -> subprocess.CompletedProcess:
    """Runs script (a start's steps) with a throw-away home as its first argument."""
    with tempfile.TemporaryDirectory(prefix="kavo-start-imports-") as home:
        environment = dict(os.environ, PYTHONPATH=str(BACKEND))
        environment.pop("KAVO_TEST_HOST", None)
        return subprocess.run([sys.executable, "-c", script, home, *args],
                              cwd=BACKEND, env=environment, capture_output=True, text=True, timeout=120)


class StartImportsTest(unittest.TestCase):
    def test_a_start_loads_no_request_only_module(self):
        done = start_in_a_fresh_process(LOADED_AT_START, *REQUEST_ONLY_MODULES)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout.strip(), "")

    def test_registering_the_routes_compiles_nothing(self):
        done = start_in_a_fresh_process(COMPILED_WHILE_REGISTERING)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout.strip(), "")


if __name__ == "__main__":
    unittest.main()
