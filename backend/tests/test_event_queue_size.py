"""How far, and how long, a stream reader may fall behind, as a test host may set it."""

import os
import subprocess
import sys
import unittest
from pathlib import Path

BACKEND_DIR = Path(__file__).resolve().parent.parent


def setting(name, **env):
    environment = {k: v for k, v in os.environ.items() if not k.startswith("KAVO_TEST")}
    environment.update(env)
    environment["PYTHONPATH"] = str(BACKEND_DIR)
    out = subprocess.run([sys.executable, "-c", "from kavo_server import events; print(events.%s)" % name],
                         env=environment, capture_output=True, text=True, check=True, timeout=30)
    return out.stdout.strip()


def queue_size(**env):
    return int(setting("DEFAULT_QUEUE_SIZE", **env))


def stall_seconds(**env):
    return float(setting("DEFAULT_STALL_SECONDS", **env))


class EventQueueSizeTest(unittest.TestCase):
    def test_sizes(self):
        cases = [
            ({}, 10000),
            ({"KAVO_TEST_HOST": "1", "KAVO_TEST_EVENT_QUEUE_SIZE": "3"}, 3),
            # Only a test host takes the setting; nonsense keeps the default.
            ({"KAVO_TEST_EVENT_QUEUE_SIZE": "3"}, 10000),
            ({"KAVO_TEST_HOST": "1", "KAVO_TEST_EVENT_QUEUE_SIZE": "0"}, 10000),
            ({"KAVO_TEST_HOST": "1", "KAVO_TEST_EVENT_QUEUE_SIZE": "many"}, 10000),
        ]
        for env, expected in cases:
            with self.subTest(env=env):
                self.assertEqual(queue_size(**env), expected)

    def test_stall_seconds(self):
        cases = [
            ({}, 10.0),
            ({"KAVO_TEST_HOST": "1", "KAVO_TEST_EVENT_STALL_SECONDS": "0"}, 0.0),
            ({"KAVO_TEST_HOST": "1", "KAVO_TEST_EVENT_STALL_SECONDS": "2.5"}, 2.5),
            ({"KAVO_TEST_EVENT_STALL_SECONDS": "0"}, 10.0),
            ({"KAVO_TEST_HOST": "1", "KAVO_TEST_EVENT_STALL_SECONDS": "-1"}, 10.0),
            ({"KAVO_TEST_HOST": "1", "KAVO_TEST_EVENT_STALL_SECONDS": "soon"}, 10.0),
        ]
        for env, expected in cases:
            with self.subTest(env=env):
                self.assertEqual(stall_seconds(**env), expected)


if __name__ == "__main__":
    unittest.main()
