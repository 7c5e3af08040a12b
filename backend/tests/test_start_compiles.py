"""What registering the routes compiles at a start: nothing, each compile waits for its first use."""

import os
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

BACKEND = Path(__file__).resolve().parent.parent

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


class StartCompilesTest(unittest.TestCase):
    def test_registering_the_routes_compiles_nothing(self):
        with tempfile.TemporaryDirectory(prefix="kavo-start-compiles-") as home:
            environment = dict(os.environ, PYTHONPATH=str(BACKEND))
            environment.pop("KAVO_TEST_HOST", None)
            done = subprocess.run([sys.executable, "-c", COMPILED_WHILE_REGISTERING, home],
                                  cwd=BACKEND, env=environment, capture_output=True, text=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout.strip(), "")


if __name__ == "__main__":
    unittest.main()
