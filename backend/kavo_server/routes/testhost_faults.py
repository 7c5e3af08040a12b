"""Misbehaviour on request, for the app's supervisor tests (test hosts only).

KAVO_TEST_EXIT_AFTER_SECONDS=<s>  exit with status 1 that long after start (past the ready line)
KAVO_TEST_IGNORE_SIGTERM=1        ignore SIGTERM, so only SIGKILL ends the process
"""

import logging
import os
import signal
import threading
import time

log = logging.getLogger("kavo.testhost_faults")


def register(app):
    if not app.config.test_host:
        return

    if os.environ.get("KAVO_TEST_IGNORE_SIGTERM") == "1":
        # Registration runs on the main thread, after the regular handlers were installed.
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
        log.warning("ignoring SIGTERM on request")

    raw = os.environ.get("KAVO_TEST_EXIT_AFTER_SECONDS", "")
    try:
        delay = float(raw) if raw else None
    except ValueError:
        delay = None
    if delay is not None and delay >= 0:
        def crash():
            time.sleep(delay)
            log.warning("exiting on request")
            os._exit(1)

        threading.Thread(target=crash, name="test-crash", daemon=True).start()
