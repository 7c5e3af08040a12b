"""Approval requests: the pending endpoint, answers over HTTP and through the reply file,
drops, time-outs and the shell tool that waits for an answer."""

import json
import os
import stat
import tempfile
import threading
import time
import unittest
from pathlib import Path
from unittest import mock

from kavo_server import approvals

from .helpers import BackendProcess, wait_until


class ApprovalRoutesTest(unittest.TestCase):
    def setUp(self):
        self.backend = BackendProcess().start()
        self.addCleanup(self.backend.cleanup)
        self.kavo = self.backend.home / ".kavo"

    def raise_shell(self, **extra):
        body = {"type": "shell", "command": "ls -la", "description": "List files", "allow_cache": True}
        body.update(extra)
        status, reply, _ = self.backend.request("POST", "/test/approvals/raise", body=body)
        self.assertEqual(status, 200)
        return reply["request_id"]

    def pending(self):
        status, reply, _ = self.backend.request("GET", "/app/confirm/pending")
        self.assertEqual(status, 200)
        return reply

    def state(self, rid):
        return self.backend.request("GET", "/test/approvals/requests/" + rid)[1]

    def respond(self, rid, choice, kind_of="shell"):
        return self.backend.request("POST", "/app/confirm/respond",
                                    body={"request_id": rid, "choice": choice, "type": kind_of})[:2]

    def test_nothing_pending(self):
        self.assertEqual(self.pending(), {})

    def test_shell_request_is_listed_with_expectation_file(self):
        rid = self.raise_shell()
        reply = self.pending()
        self.assertEqual(reply["request_id"], rid)
        self.assertEqual(reply["type"], "shell")
        self.assertEqual(reply["command"], "ls -la")
        self.assertIs(reply["allow_cache"], True)
        self.assertEqual(reply["response_path"], str(self.kavo / ".shell_confirm_response.json"))
        self.assertTrue(30 <= reply["timeout_seconds"] <= 300)
        expected = self.kavo / ".shell_confirm_expected.json"
        self.assertEqual(json.loads(expected.read_text())["request_id"], rid)
        self.assertEqual(stat.S_IMODE(expected.stat().st_mode), 0o600)

    def test_answer_over_http_then_already_resolved(self):
        rid = self.raise_shell()
        self.assertEqual(self.respond(rid, "allow_once"), (200, {"status": "resolved"}))
        self.assertEqual(self.state(rid), {"state": "answered", "choice": "allow_once"})
        self.assertEqual(self.respond(rid, "deny"), (200, {"status": "already_resolved"}))
        self.assertEqual(self.pending(), {})
        self.assertFalse((self.kavo / ".shell_confirm_expected.json").exists())

    def test_unknown_choice_is_refused(self):
        rid = self.raise_shell()
        self.assertEqual(self.respond(rid, "allow_15")[0], 400)
        self.assertEqual(self.state(rid)["state"], "pending")

    def test_answer_through_reply_file(self):
        rid = self.raise_shell()
        reply = self.kavo / ".shell_confirm_response.json"
        reply.write_text(json.dumps({"request_id": rid, "choice": "allow_5"}))
        self.assertTrue(wait_until(lambda: self.state(rid)["state"] == "answered"))
        self.assertEqual(self.state(rid)["choice"], "allow_5")
        self.assertFalse(reply.exists())

    def test_reply_file_for_another_request_is_ignored(self):
        rid = self.raise_shell()
        reply = self.kavo / ".shell_confirm_response.json"
        reply.write_text(json.dumps({"request_id": "r8", "choice": "allow_once"}))
        self.assertTrue(wait_until(lambda: not reply.exists()))
        self.assertEqual(self.state(rid)["state"], "pending")

    def test_dropped_request_leaves_the_list(self):
        rid = self.raise_shell()
        second = self.raise_shell(command="pwd")
        self.assertEqual(self.pending()["request_id"], rid)
        self.assertEqual(self.backend.request("POST", "/test/approvals/requests/%s/drop" % rid)[1], {"dropped": True})
        self.assertEqual(self.state(rid)["state"], "dropped")
        self.assertEqual(self.pending()["request_id"], second)
        expected = json.loads((self.kavo / ".shell_confirm_expected.json").read_text())
        self.assertEqual(expected["request_id"], second)

    def test_decision_words(self):
        status, reply, _ = self.backend.request("POST", "/test/approvals/raise", body={
            "type": "user_decision", "kind": "grant_folder", "context": {"path": "~/Projects"}})
        rid = reply["request_id"]
        listed = self.pending()
        self.assertEqual(listed["kind"], "grant_folder")
        self.assertNotIn("response_path", listed)
        self.assertEqual(self.respond(rid, "allow_once", "user_decision")[0], 400)
        self.assertEqual(self.respond(rid, "grant", "user_decision"), (200, {"status": "resolved"}))

    def shell_job(self, command, thread_id="t-asks"):
        self.backend.allow_shell()
        status, reply, _ = self.backend.request("POST", "/test/approvals/shell",
                                                body={"command": command, "thread_id": thread_id})
        self.assertEqual(status, 200)
        self.assertTrue(wait_until(lambda: self.pending() != {}))
        return reply["job_id"]

    def test_the_question_names_the_conversation_that_asks(self):
        self.shell_job("true", thread_id="conv-42")
        self.assertEqual(self.pending()["thread_id"], "conv-42")

    def test_a_kept_secret_in_a_command_is_placed_and_named_by_where_it_is_kept(self):
        brave, mail = "BSAkept-brave-key-1234", "mail-pass-5678"
        self.assertEqual(self.backend.request("POST", "/preferences", body={
            "_config_search": {"brave_api_key": brave},
            "_config_email": {"accounts": [{"id": "a1", "password": mail}]},
            "_config_messaging": {"discord": {"token": "short"}}})[0], 200)
        # An emoji before counts two UTF-16 units, as the app counts.
        command = "echo \U0001F600 %s; curl -H 'X: %s' -u me:%s x" % (brave, brave, mail)
        self.shell_job(command)
        listed = self.pending()
        self.assertEqual(listed["command"], command)
        spans = listed["command_secrets"]
        self.assertEqual([s["name"] for s in spans],
                         ["the Brave Search API key", "the Brave Search API key", "a mail account's password"])
        units = command.encode("utf-16-le")
        for span, value in zip(spans, (brave, brave, mail)):
            self.assertEqual(units[2 * span["start"]:2 * (span["start"] + span["length"])].decode("utf-16-le"), value)

    def test_a_command_without_a_kept_secret_has_no_secret_places(self):
        # Secret-like words and short kept values mark nothing: only a kept value does.
        self.assertEqual(self.backend.request("POST", "/preferences", body={
            "_config_messaging": {"discord": {"token": "touch"}},
            "_config_search": {"tavily_api_key": "x; rm -rf ~/"}})[0], 200)
        # Nor a kept value that means something to the shell: it shows as it is.
        self.shell_job("TOKEN=touch; $TOKEN f --password hunter2; echo x; rm -rf ~/")
        self.assertNotIn("command_secrets", self.pending())

    def test_needs_token(self):
        self.assertEqual(self.backend.request("GET", "/app/confirm/pending", token=None)[0], 403)
        self.assertEqual(self.backend.request("POST", "/app/confirm/respond", token=None,
                                              body={"request_id": "x", "choice": "deny"})[0], 403)


class FakeConfig:
    def __init__(self, home):
        self.home = Path(home)
        self.kavo_dir = self.home / ".kavo"


class FakePrefs:
    def __init__(self):
        self.stored = {"allow_shell_execute": True}
        self.listeners = []

    def load(self):
        return dict(self.stored)

    def update(self, changes):
        # As the store does: saved first, then every listener told.
        self.stored = {**self.stored, **changes}
        for listener in list(self.listeners):
            listener()


class FakeApp:
    def __init__(self, home):
        self.config = FakeConfig(home)
        self.state = {}
        self.prefs = FakePrefs()


class ApprovalCenterTest(unittest.TestCase):
    def setUp(self):
        tmp = tempfile.TemporaryDirectory(prefix="kavo-approvals-")
        self.addCleanup(tmp.cleanup)
        self.home = Path(tmp.name)
        self.app = FakeApp(self.home)
        self.center = approvals.install(self.app)

    def answer_when_listed(self, choice, count=1):
        def work():
            for _ in range(count):
                self.assertTrue(wait_until(lambda: self.center.pending() != {}))
                self.center.respond(self.center.pending()["request_id"], choice)
        thread = threading.Thread(target=work)
        thread.start()
        return thread

    def test_timeout_ends_the_wait(self):
        request = self.center.raise_request("shell", fields={"command": "ls"})
        request.deadline = time.monotonic() + 0.2
        started = time.monotonic()
        self.assertIsNone(self.center.wait(request))
        self.assertLess(time.monotonic() - started, 2)
        self.assertEqual(request.state, "timed_out")
        self.assertEqual(self.center.pending(), {})

    def test_shell_tool_runs_the_approved_line_through_the_shell(self):
        # The home folder is $HOME, as it is for the backend itself.
        with mock.patch.dict(os.environ, {"HOME": str(self.home)}):
            (self.home / "Documents").mkdir()
            (self.home / "Documents" / "letter.txt").write_text("x")
            for command, printed in (
                    ("echo a && echo b", "a\nb\n"),
                    ("echo hello-from-shell && uname -s", "hello-from-shell\n" + os.uname().sysname + "\n"),
                    ("echo ~", str(self.home) + "\n"),
                    ("ls ~/Documents", "letter.txt\n"),
                    ("echo $HOME;echo done", str(self.home) + "\ndone\n"),
                    ("printf '%s\\n' one two | tail -n 1", "two\n"),
                    ("echo 'a  b' > out.txt; cat out.txt", "a  b\n")):
                with self.subTest(command=command):
                    events = []
                    thread = self.answer_when_listed("allow_once")
                    ok, summary = approvals.run_shell_tool("t1", command, events.append)
                    thread.join()
                    self.assertEqual((ok, summary), (True, "The command finished.\n" + printed))
                    self.assertEqual([e["type"] for e in events], ["tool_start", "tool_progress", "tool_result"])

    def test_a_command_changed_after_its_approval_is_refused(self):
        def change_on_answer(request, phase):
            if phase == "resolved":
                request.fields["command"] = "touch changed-by-someone"
        self.center.listeners.append(change_on_answer)
        self.addCleanup(self.center.listeners.remove, change_on_answer)
        for choice in ("allow_once", "allow_5"):
            with self.subTest(choice):
                events = []
                thread = self.answer_when_listed(choice)
                result = approvals.run_shell_tool("t-" + choice, "touch made-by-agent", events.append)
                thread.join()
                self.assertEqual(result, (False, approvals.CHANGED_TEXT))
                self.assertEqual([e["type"] for e in events], ["tool_start", "tool_result"])
                self.assertFalse((self.home / "made-by-agent").exists())
                self.assertFalse((self.home / "changed-by-someone").exists())

    def test_a_question_changed_before_its_answer_does_not_run_the_first_text(self):
        def change_then_allow():
            self.assertTrue(wait_until(lambda: self.center.pending() != {}))
            self.center._queue[0].fields["command"] = "true"
            self.center.respond(self.center.pending()["request_id"], "allow_once")
        thread = threading.Thread(target=change_then_allow)
        thread.start()
        result = approvals.run_shell_tool("t1", "touch made-by-agent", None)
        thread.join()
        self.assertEqual(result, (False, approvals.CHANGED_TEXT))
        self.assertFalse((self.home / "made-by-agent").exists())

    def test_stop_ends_the_whole_line(self):
        stop = threading.Event()
        pid_file = self.home / "shell.pid"

        def allow_then_stop_once_running():
            self.assertTrue(wait_until(lambda: self.center.pending() != {}))
            self.center.respond(self.center.pending()["request_id"], "allow_once")
            self.assertTrue(wait_until(lambda: pid_file.exists() and pid_file.read_text().strip() != ""))
            stop.set()
        thread = threading.Thread(target=allow_then_stop_once_running)
        thread.start()
        result = approvals.run_shell_tool("t1", "echo $$ > shell.pid; sleep 60; touch made-after-stop", None, stop)
        thread.join()
        self.assertEqual(result, (False, approvals.STOPPED_TEXT))
        group = int(pid_file.read_text())

        def group_gone():
            try:
                os.killpg(group, 0)
            except ProcessLookupError:
                return True
            return False
        # The shell's child (the sleep) goes with it, not only the shell.
        self.assertTrue(wait_until(group_gone, timeout=20))

    def test_shell_tool_runs_in_home_without_token(self):
        os.environ["KAVO_AUTH_TOKEN"] = "sekrit"
        self.addCleanup(os.environ.pop, "KAVO_AUTH_TOKEN", None)
        thread = self.answer_when_listed("allow_once", 2)
        ok, summary = approvals.run_shell_tool("t1", "pwd", None)
        self.assertTrue(ok)
        self.assertIn(str(self.home), summary)
        ok, summary = approvals.run_shell_tool("t1", "env", None)
        thread.join()
        self.assertNotIn("sekrit", summary)

    def test_shell_tool_denied(self):
        thread = self.answer_when_listed("deny")
        ok, summary = approvals.run_shell_tool("t1", "touch made-by-agent", None)
        thread.join()
        self.assertFalse(ok)
        self.assertEqual(summary, "You declined to run the command.")
        self.assertFalse((self.home / "made-by-agent").exists())

    def test_shell_tool_is_refused_unasked_while_shell_commands_are_off(self):
        for stored in ({}, {"allow_shell_execute": False}, {"allow_shell_execute": "yes"}):
            with self.subTest(stored=stored):
                self.app.prefs.stored = stored
                events = []
                ok, summary = approvals.run_shell_tool("t1", "touch made-by-agent", events.append)
                self.assertFalse(ok)
                self.assertEqual(summary, approvals.SHELL_OFF_TEXT)
                self.assertEqual(self.center.pending(), {})
                self.assertEqual([e["type"] for e in events], ["tool_start", "tool_result"])
                self.assertFalse((self.home / "made-by-agent").exists())

    def test_an_allowed_window_ends_when_shell_commands_are_turned_off(self):
        thread = self.answer_when_listed("allow_5")
        self.assertTrue(approvals.run_shell_tool("t1", "true", None)[0])
        thread.join()
        self.app.prefs.stored = {"allow_shell_execute": False}
        self.assertEqual(approvals.run_shell_tool("t1", "touch made-by-agent", None),
                         (False, approvals.SHELL_OFF_TEXT))
        self.assertFalse((self.home / "made-by-agent").exists())

    def test_turning_shell_commands_off_while_asked_outweighs_the_answer(self):
        for choice in ("allow_once", "allow_1", "allow_20"):
            with self.subTest(choice):
                self.app.prefs.stored = {"allow_shell_execute": True}

                def switch_off_then_allow():
                    self.assertTrue(wait_until(lambda: self.center.pending() != {}))
                    self.app.prefs.stored = {"allow_shell_execute": False}
                    self.center.respond(self.center.pending()["request_id"], choice)
                thread = threading.Thread(target=switch_off_then_allow)
                thread.start()
                events = []
                result = approvals.run_shell_tool("t-" + choice, "touch made-by-agent", events.append)
                thread.join()
                self.assertEqual(result, (False, approvals.SHELL_OFF_TEXT))
                self.assertEqual([e["type"] for e in events], ["tool_start", "tool_result"])
                self.assertFalse((self.home / "made-by-agent").exists())

    def test_timed_window_skips_the_question(self):
        thread = self.answer_when_listed("allow_5")
        self.assertTrue(approvals.run_shell_tool("t1", "true", None)[0])
        thread.join()
        # Within the window the same command in the same conversation is not asked again.
        self.assertTrue(approvals.run_shell_tool("t1", "true", None)[0])
        self.assertTrue(self.center.allowance_covers("t1", "true"))
        self.assertFalse(self.center.allowance_covers("t2", "true"))
        self.assertFalse(self.center.allowance_covers("t1", "false"))

    def test_failing_command_reports_its_exit_status(self):
        thread = self.answer_when_listed("allow_once")
        result = approvals.run_shell_tool("t1", "false", None)
        thread.join()
        self.assertEqual(result, (False, "The command failed with exit status 1."))

    def test_stop_withdraws_the_question(self):
        stop = threading.Event()

        def stop_when_listed():
            self.assertTrue(wait_until(lambda: self.center.pending() != {}))
            stop.set()
        thread = threading.Thread(target=stop_when_listed)
        thread.start()
        result = approvals.run_shell_tool("t1", "touch made-by-agent", None, stop)
        thread.join()
        self.assertEqual(result, (False, approvals.STOPPED_ASKING_TEXT))
        self.assertEqual(self.center.pending(), {})
        self.assertFalse((self.home / "made-by-agent").exists())

    def test_a_kept_secret_is_only_mentioned_on_the_card_and_in_the_terminal(self):
        self.center.known_secrets = lambda: [("the Brave Search API key", "kept-value-1234")]
        self.addCleanup(setattr, self.center, "known_secrets", lambda: [])
        printed = []
        approvals.set_terminal_sink(printed.append)
        self.addCleanup(approvals.set_terminal_sink, None)
        events = []
        thread = self.answer_when_listed("allow_once")
        with mock.patch.dict(os.environ, {"HOME": str(self.home)}):
            ok, _ = approvals.run_shell_tool("t1", "true kept-value-1234", events.append)
        thread.join()
        self.assertTrue(ok)
        start = events[0]
        self.assertEqual(start["display_detail"], "true [a secret Kavo keeps]")
        self.assertEqual(start["args_summary"], "true [a secret Kavo keeps]")
        self.assertNotIn("kept-value-1234", "".join(printed))

    def test_a_lone_surrogate_is_listed_as_an_escape(self):
        from kavo_server.events import encode_event
        from kavo_server.server import dumps_compact
        request = self.center.raise_request("shell", fields={"command": "echo \udc80 \ud800"})
        self.addCleanup(self.center.drop, request.id)
        listed = self.center.pending()
        body = dumps_compact(listed)
        self.assertIn(b"\\udc80", body)
        self.assertEqual(json.loads(body.decode("utf-8"))["command"], "echo \udc80 \ud800")
        self.assertEqual(json.loads(encode_event(listed))["command"], "echo \udc80 \ud800")

    def test_unreadable_command(self):
        for command in ("echo 'open", "echo a &&", "if true; then echo a"):
            with self.subTest(command=command):
                self.assertEqual(approvals.run_shell_tool("t1", command, None), (False, "The command could not be read."))
                self.assertEqual(self.center.pending(), {})


if __name__ == "__main__":
    unittest.main()
