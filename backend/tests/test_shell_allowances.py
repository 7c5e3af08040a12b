"""What "Allow for N minutes" lets run unasked: the very command the user was shown, in that
conversation, until the window ends, shell commands are turned off or the user turns it off."""

import tempfile
import threading
import unittest
from pathlib import Path

from kavo_server import approvals

from .helpers import wait_until
from .test_approvals import FakeApp

ALLOWED = "echo allowed-text"


class ShellAllowanceTest(unittest.TestCase):
    def setUp(self):
        tmp = tempfile.TemporaryDirectory(prefix="kavo-allowances-")
        self.addCleanup(tmp.cleanup)
        self.home = Path(tmp.name)
        self.app = FakeApp(self.home)
        self.center = approvals.install(self.app)
        self.now = [1000.0]
        self.center.clock = lambda: self.now[0]

    def run_answering(self, thread_id, command, choice):
        """Runs `command`; a question it raises is answered with `choice`. Whether one was raised."""
        result = {}
        worker = threading.Thread(
            target=lambda: result.update(done=approvals.run_shell_tool(thread_id, command, None)))
        worker.start()
        self.assertTrue(wait_until(lambda: "done" in result or self.center.pending() != {}))
        asked = self.center.pending()
        if asked:
            self.assertEqual(asked["command"], command)
            self.center.respond(asked["request_id"], choice)
        worker.join()
        return bool(asked), result["done"]

    def outcome(self, thread_id, command):
        """ "asks" (the question is then refused) or "runs" (it ran without one)."""
        asked, (ok, summary) = self.run_answering(thread_id, command, "deny")
        if asked:
            return "asks"
        self.assertTrue(ok, summary)
        return "runs"

    def allow(self, thread_id=None, command=ALLOWED, choice="allow_20"):
        asked, (ok, summary) = self.run_answering(thread_id or "t1", command, choice)
        self.assertTrue(asked)
        self.assertTrue(ok, summary)

    def switch_shell(self, on):
        self.app.prefs.update({"allow_shell_execute": on})

    def revoke_all(self):
        for allowance, _ in self.center.live_allowances():
            self.assertTrue(self.center.revoke_allowance(allowance.id))

    def test_an_allowance_covers_only_the_command_shown_in_its_conversation(self):
        def nothing():
            pass

        def shell_off_then_on():
            self.switch_shell(False)
            self.switch_shell(True)

        def after_the_end():
            self.now[0] += 20 * 60

        def just_before_the_end():
            self.now[0] += 20 * 60 - 1

        # (what happens after ALLOWED was allowed for 20 minutes in t1, which conversation runs
        # which command, whether it asks or runs)
        cases = {
            "the same text": (nothing, "t1", ALLOWED, "runs"),
            "the same text just before the end": (just_before_the_end, "t1", ALLOWED, "runs"),
            "a different text": (nothing, "t1", "touch made-by-agent", "asks"),
            "another conversation": (nothing, "t2", ALLOWED, "asks"),
            "after shell commands were off": (shell_off_then_on, "t1", ALLOWED, "asks"),
            "after a revoke": (self.revoke_all, "t1", ALLOWED, "asks"),
            "after the end": (after_the_end, "t1", ALLOWED, "asks"),
        }
        for name, (step, thread_id, command, expected) in cases.items():
            with self.subTest(name):
                self.setUp()
                self.allow()
                step()
                self.assertEqual(self.outcome(thread_id, command), expected)
                self.assertFalse((self.home / "made-by-agent").exists())

    def test_a_hostile_look_alike_of_the_allowed_command_asks(self):
        # Each differs from the allowed text by what a glance at the question would miss.
        look_alikes = {
            "a doubled space": "echo  allowed-text",
            "a leading space": " echo allowed-text",
            "a trailing space": "echo allowed-text ",
            "a tab for the space": "echo\tallowed-text",
            "a trailing newline": "echo allowed-text\n",
            "a trailing carriage return": "echo allowed-text\r",
            "a second line": "echo allowed-text\ntouch made-by-agent",
            "a no-break space": "echo\u00a0allowed-text",
            "a zero-width space": "echo allowed\u200b-text",
            "a Cyrillic e": "echo allow\u0435d-text",
            "a non-breaking hyphen": "echo allowed\u2011text",
            "a semicolon appended": "echo allowed-text;",
            "a command appended": "echo allowed-text; touch made-by-agent",
            "an and appended": "echo allowed-text && touch made-by-agent",
            "a pipe appended": "echo allowed-text | sh",
            "a comment appended": "echo allowed-text # ok",
            "upper case": "ECHO allowed-text",
            "a prefix": "true; echo allowed-text",
        }
        self.allow()
        for name, command in look_alikes.items():
            with self.subTest(name):
                self.assertEqual(self.outcome("t1", command), "asks")
        self.assertFalse((self.home / "made-by-agent").exists())
        self.assertEqual(self.outcome("t1", ALLOWED), "runs")

    def test_a_decomposed_accent_is_another_command(self):
        self.allow(command="echo caf\u00e9")
        self.assertEqual(self.outcome("t1", "echo cafe\u0301"), "asks")
        self.assertEqual(self.outcome("t1", "echo caf\u00e9"), "runs")

    def test_a_window_answered_while_shell_commands_were_off_opens_nothing(self):
        for choice in ("allow_1", "allow_20"):
            with self.subTest(choice):
                self.setUp()

                def switch_off_then_allow():
                    self.assertTrue(wait_until(lambda: self.center.pending() != {}))
                    self.switch_shell(False)
                    self.center.respond(self.center.pending()["request_id"], choice)
                thread = threading.Thread(target=switch_off_then_allow)
                thread.start()
                self.assertEqual(approvals.run_shell_tool("t1", ALLOWED, None), (False, approvals.SHELL_OFF_TEXT))
                thread.join()
                self.switch_shell(True)
                self.assertEqual(self.outcome("t1", ALLOWED), "asks")
                self.assertEqual(self.center.live_allowances(), [])

    def test_allow_once_opens_no_window(self):
        self.allow(choice="allow_once")
        self.assertEqual(self.center.live_allowances(), [])
        self.assertEqual(self.outcome("t1", ALLOWED), "asks")

    def test_each_window_ends_after_its_minutes(self):
        for choice, minutes in (("allow_1", 1), ("allow_5", 5), ("allow_10", 10), ("allow_20", 20)):
            with self.subTest(choice):
                self.setUp()
                self.allow(choice=choice)
                [(allowance, left)] = self.center.live_allowances()
                self.assertEqual((allowance.thread_id, allowance.command, left), ("t1", ALLOWED, minutes * 60.0))
                self.now[0] += minutes * 60
                self.assertEqual(self.center.live_allowances(), [])

    def test_an_ended_window_asks_again_and_its_answer_opens_a_new_one(self):
        self.allow(choice="allow_1")
        self.now[0] += 90
        self.allow(choice="allow_5")
        self.allow(command="echo other")
        live = [(a.command, left) for a, left in self.center.live_allowances()]
        self.assertEqual(live, [(ALLOWED, 300.0), ("echo other", 1200.0)])

    def test_turning_shell_commands_off_ends_every_allowance(self):
        self.allow("t1")
        self.allow("t2", command="echo other")
        self.assertEqual(len(self.center.live_allowances()), 2)
        self.switch_shell(False)
        self.assertEqual(self.center.live_allowances(), [])

    def test_a_request_without_a_conversation_opens_no_window(self):
        for thread_id in ("", None):
            with self.subTest(thread_id=thread_id):
                self.assertIsNone(self.center.open_allowance(thread_id, ALLOWED, "allow_20"))
                self.assertFalse(self.center.allowance_covers(thread_id, ALLOWED))
        self.assertIsNone(self.center.open_allowance("t1", ALLOWED, "allow_once"))
        self.assertEqual(self.center.live_allowances(), [])


if __name__ == "__main__":
    unittest.main()
