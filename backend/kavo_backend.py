"""Entry module of the stand-in backend.

The app runs `python3 -u -m kavo_backend` with this folder as the working
directory and on PYTHONPATH, and checks that this file exists before it
launches anything. Everything else lives in the `kavo_server` package.
"""

import sys

from kavo_server import start_collector

start_collector.pause()  # main() lets collections go on once the routes are registered

from kavo_server.main import main  # noqa: E402 (after the hold)

if __name__ == "__main__":
    sys.exit(main())
