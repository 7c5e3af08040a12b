"""The model drives the built-in tools through its own tool calls, against the scripted model server."""

import json
import re
import threading
import unittest

from kavo_server import approvals, chat_agent, logs, tool_loop

from .helpers import SSEReader, BackendProcess, ScriptedModel, read_turn, wait_until

MODEL = "kavo-test-chat"
COMMIT = "commit_results_deliverable"


def start_backend(model):
    backend = BackendProcess(env={"KAVO_OPENAI_BASE_URL": model.base_url, "KAVO_OPENAI_MODEL": MODEL}).start().allow_shell()
    # Board workers would ask the same model; they stay out of the way.
    backend.request("POST", "/preferences", body={"_config_kanban": {"enabled": False}})
    return backend


def setUpModule():
    global model, backend
    model = ScriptedModel()
    try:
        backend = start_backend(model)
    except BaseException:
        model.close()
        raise


def tearDownModule():
    backend.cleanup()
    model.close()


def of_type(events, kind):
    return [e for e in events if e["type"] == kind]


def tool_messages(request):
    return [m for m in request["messages"] if m.get("role") == "tool"]


def call(name, arguments, call_id=None):
    entry = {"name": name, "arguments": arguments}
    if call_id:
        entry["id"] = call_id
    return entry


def calling(match, calls, answer="Done.", **first):
    """A script whose model answers `match` with the calls, then, given their results, with `answer`."""
    return [dict(first, match=match, tool_calls=calls),
            {"match": match, "after_tool": True, "reply": answer}]


class AgentToolsTest(unittest.TestCase):
    thread_count = 0

    def setUp(self):
        AgentToolsTest.thread_count += 1
        self.tid = "agent-%d" % AgentToolsTest.thread_count
        self.first_request = len(model.requests())

    def stream(self, path=None, channel=None):
        """A reader of the conversation's stream, or of `path` on bus channel `channel`."""
        reader = SSEReader(backend.port, path or "/chat/stream?thread_id=" + self.tid, backend.token)
        self.addCleanup(reader.close)
        channel = channel or "chat:" + self.tid
        wait_until(lambda: backend.request("GET", "/test/subscribers/" + channel)[1]["count"] >= 1)
        return reader

    def send(self, text):
        status, reply, _ = backend.request("POST", "/send", body={"text": text, "thread_id": self.tid})
        self.assertEqual((status, reply), (200, {"ok": True}))

    def turn_requests(self):
        """The chat requests this test's turns sent."""
        return model.requests()[self.first_request:]

    def pending_shell(self):
        pending = {}

        def listed():
            pending.clear()
            pending.update(backend.request("GET", "/app/confirm/pending")[1])
            return pending.get("type") == "shell"
        self.assertTrue(wait_until(listed))
        return pending

    def answer(self, pending, choice):
        status, reply, _ = backend.request("POST", "/app/confirm/respond",
                                           body={"request_id": pending["request_id"], "choice": choice})
        self.assertEqual((status, reply["status"]), (200, "resolved"))

    def history(self):
        return backend.request("GET", "/chat/messages?thread_id=" + self.tid)[1]

    def test_the_request_offers_every_built_in_tool(self):
        model.script([{"match": "hello", "reply": "Hi."}])
        reader = self.stream()
        self.send("hello")
        read_turn(reader)
        request = self.turn_requests()[0]
        self.assertEqual(request["tool_choice"], "auto")
        names = [t["function"]["name"] for t in request["tools"]]
        self.assertEqual(sorted(names), sorted([
            "calendar_events", "commit_results_deliverable", "hire_job", "kanban_create_task", "offer_council",
            "read_file", "reminders_list", "remember", "remember_about_user", "shell", "update_job",
            "update_task_plan"]))
        for tool in request["tools"]:
            self.assertEqual(tool["type"], "function")
            self.assertTrue(tool["function"]["description"])
            self.assertEqual(tool["function"]["parameters"]["type"], "object")

    def test_the_chat_is_told_the_whole_command(self):
        # What hides past a long run of spaces or far below the first line is still sent whole.
        for command in ("echo hello" + " " * 300 + "; echo tail", "echo hello" + "\n" * 31 + "echo tail",
                        "echo " + "a" * 3000 + " tail"):
            with self.subTest(length=len(command)):
                model.script([{"match": "run it", "tool_calls": [call("shell", {"command": command}, "call_long")],
                               "once": True},
                              {"match": "run it", "after_tool": True, "reply": "Not run.", "once": True}])
                reader = self.stream()
                self.send("run it")
                self.answer(self.pending_shell(), "deny")
                start = of_type(read_turn(reader), "tool_start")[0]
                self.assertEqual((start["display_detail"], start["args_summary"]), (command, command))

    def test_approved_command_output_reaches_the_model_and_the_panel(self):
        (backend.home / "notes").mkdir(exist_ok=True)
        (backend.home / "notes" / "groceries.txt").write_text("milk")
        model.script([
            {"match": "list my notes", "tool_calls": [call("shell", {"command": "ls notes"}, "call_ls")]},
            {"match": "list my notes", "after_tool": True, "reply": "Your notes:", "quote_tool_results": True},
        ])
        reader = self.stream()
        terminal = self.stream("/terminal/stream", "terminal")
        self.send("list my notes")
        pending = self.pending_shell()
        self.assertEqual(pending["command"], "ls notes")
        # The model said nothing of what the command does: the question says nothing for it.
        self.assertFalse(pending.get("description"))
        self.answer(pending, "allow_once")
        events = read_turn(reader)
        kinds = [e["type"] for e in events]
        self.assertLess(kinds.index("tool_start"), kinds.index("tool_result"))
        start, result = of_type(events, "tool_start")[0], of_type(events, "tool_result")[0]
        self.assertEqual((start["tool_name"], start["display_detail"]), ("shell", "ls notes"))
        self.assertEqual((result["tool_name"], result["success"], result["tool_call_id"]),
                         ("shell", True, start["tool_call_id"]))
        self.assertEqual(result["summary"], "The command finished.\ngroceries.txt\n")
        # The activity feed keeps the head line only.
        shell = [e for e in backend.request("GET", "/activity/status")[1]["recent"]
                 if e.get("source") == "shell" and e.get("thread_id") == self.tid]
        self.assertEqual(shell[-1]["summary"], "The command finished.")
        final = of_type(events, "message_update")[0]["text"]
        self.assertIn("[call_ls] The command finished.\ngroceries.txt", final)
        self.assertTrue(final.startswith("Your notes:"))
        self.assertEqual(terminal.next_event()["text"], "$ ls notes\n")
        asked_again = self.turn_requests()[1]
        answer = asked_again["messages"][-2]
        self.assertEqual(answer["tool_calls"][0]["id"], "call_ls")
        self.assertEqual(json.loads(answer["tool_calls"][0]["function"]["arguments"]), {"command": "ls notes"})
        self.assertEqual(tool_messages(asked_again)[0]["tool_call_id"], "call_ls")
        self.assertEqual([r["role"] for r in self.history()], ["user", "tool", "assistant"])

    def test_an_approved_line_runs_through_the_shell_as_shown(self):
        (backend.home / "Documents").mkdir(exist_ok=True)
        (backend.home / "Documents" / "letter.txt").write_text("x")
        for command, printed in (("echo hello-from-shell && echo second", "hello-from-shell\nsecond\n"),
                                 ("echo ~", str(backend.home) + "\n"),
                                 ("ls -a ~/Documents | grep -v '^[.]'", "letter.txt\n")):
            with self.subTest(command=command):
                model.script(calling("run " + command, [call("shell", {"command": command})]))
                reader = self.stream()
                self.send("run " + command)
                pending = self.pending_shell()
                self.assertEqual(pending["command"], command)
                self.answer(pending, "allow_once")
                result = of_type(read_turn(reader), "tool_result")[0]
                self.assertEqual((result["success"], result["summary"]), (True, "The command finished.\n" + printed))

    def test_model_calls_publish_the_slash_forms_events(self):
        model.script(calling("plan it", [call("update_task_plan", {"action": "create", "title": "Trip",
                                                                  "steps": ["Book", "Pack"]})]))
        reader = self.stream()
        self.send("plan it")
        by_model = [e for e in read_turn(reader) if e["type"].startswith("tool_")]
        self.send("/plan Trip: Book; Pack")
        by_slash = [e for e in read_turn(reader) if e["type"].startswith("tool_")]
        self.assertEqual([(e["type"], sorted(e)) for e in by_model], [(e["type"], sorted(e)) for e in by_slash])
        self.assertEqual([e["summary"] for e in by_model], [e["summary"] for e in by_slash])

    def test_denied_command_tells_the_model_and_runs_nothing(self):
        model.script(calling("tidy up", [call("shell", {"command": "touch made-by-model"})], "Understood."))
        reader = self.stream()
        self.send("tidy up")
        self.answer(self.pending_shell(), "deny")
        events = read_turn(reader)
        self.assertFalse(of_type(events, "tool_result")[0]["success"])
        self.assertEqual(of_type(events, "message_update")[0]["text"], "Understood.")
        self.assertEqual(tool_messages(self.turn_requests()[1])[0]["content"], "denied by the user")
        self.assertFalse((backend.home / "made-by-model").exists())

    def test_a_command_while_shell_commands_are_off_is_refused_unasked(self):
        self.assertEqual(backend.request("POST", "/preferences", body={"allow_shell_execute": False})[0], 200)
        self.addCleanup(backend.allow_shell)
        model.script(calling("clean up", [call("shell", {"command": "touch made-while-off"})], "Understood."))
        reader = self.stream()
        self.send("clean up")
        events = read_turn(reader)
        self.assertEqual(backend.request("GET", "/app/confirm/pending")[1], {})
        result = of_type(events, "tool_result")[0]
        self.assertFalse(result["success"])
        self.assertIn("Allow shell command execution", result["summary"])
        self.assertIn("Allow shell command execution", tool_messages(self.turn_requests()[1])[0]["content"])
        self.assertFalse((backend.home / "made-while-off").exists())

    def test_turning_shell_commands_off_while_asked_outweighs_the_answer(self):
        # However the user allows it, an answer that comes after the switch went off runs nothing.
        self.addCleanup(backend.allow_shell)
        for choice in ("allow_once", "allow_5"):
            with self.subTest(choice):
                self.tid = "agent-off-%s" % choice
                self.first_request = len(model.requests())
                marker = "made-after-off-" + choice
                model.script(calling("tidy " + choice, [call("shell", {"command": "touch " + marker})], "Understood."))
                reader = self.stream()
                self.send("tidy " + choice)
                pending = self.pending_shell()
                self.assertEqual(backend.request("POST", "/preferences", body={"allow_shell_execute": False})[0], 200)
                self.answer(pending, choice)
                events = read_turn(reader)
                result = of_type(events, "tool_result")[0]
                self.assertEqual((result["success"], result["summary"]), (False, approvals.SHELL_OFF_TEXT))
                self.assertEqual(tool_messages(self.turn_requests()[1])[0]["content"], approvals.SHELL_OFF_TEXT)
                self.assertNotIn("tool_progress", [e["type"] for e in events])
                self.assertFalse((backend.home / marker).exists())
                backend.allow_shell()
                # The refused answer opened no window: turned on again, the same command asks.
                model.script(calling("again " + choice, [call("shell", {"command": "touch " + marker})], "Understood."))
                self.send("again " + choice)
                self.answer(self.pending_shell(), "deny")
                read_turn(reader)
                self.assertFalse((backend.home / marker).exists())

    def test_a_longer_window_lets_only_the_command_it_showed_run_unasked(self):
        model.script(calling("check the time", [call("shell", {"command": "echo checked"})])
                     + calling("check again", [call("shell", {"command": "echo checked"})])
                     + calling("tidy up now", [call("shell", {"command": "echo checked; touch made-in-window"})],
                               "Understood."))
        reader = self.stream()
        self.send("check the time")
        self.answer(self.pending_shell(), "allow_20")
        self.assertTrue(of_type(read_turn(reader), "tool_result")[0]["success"])
        self.send("check again")
        events = read_turn(reader)
        self.assertEqual(of_type(events, "tool_result")[0]["summary"], "The command finished.\nchecked\n")
        self.send("tidy up now")
        pending = self.pending_shell()
        self.assertEqual(pending["command"], "echo checked; touch made-in-window")
        self.answer(pending, "deny")
        self.assertFalse(of_type(read_turn(reader), "tool_result")[0]["success"])
        self.assertFalse((backend.home / "made-in-window").exists())

    def test_reads_only_inside_granted_folders(self):
        granted = backend.home / "granted"
        granted.mkdir(exist_ok=True)
        (granted / "plan.txt").write_text("granted text")
        (backend.home / "private.txt").write_text("private text")
        (granted / "link.txt").unlink(missing_ok=True)
        (granted / "link.txt").symlink_to(backend.home / "private.txt")
        status, _, _ = backend.request("POST", "/preferences", body={"_config_allowed_dirs": [str(granted)]})
        self.assertEqual(status, 200)
        model.script(calling("read them", [
            call("read_file", {"path": str(granted / "plan.txt")}, "in"),
            call("read_file", {"path": str(backend.home / "private.txt")}, "out"),
            call("read_file", {"path": str(granted / "link.txt")}, "link"),
            call("read_file", {"path": str(granted / ".." / "private.txt")}, "dots")]))
        reader = self.stream()
        self.send("read them")
        events = read_turn(reader)
        self.assertEqual([e["success"] for e in of_type(events, "tool_result")], [True, False, False, False])
        results = {m["tool_call_id"]: m["content"] for m in tool_messages(self.turn_requests()[1])}
        self.assertEqual(results["in"], "granted text")
        for key in ("out", "link", "dots"):
            self.assertTrue(results[key].startswith("Could not read"), results[key])
            self.assertNotIn("private text", results[key])
        # The panel's output is what was read; a refused read shows nothing of the file.
        summaries = [e["summary"] for e in of_type(events, "tool_result")]
        self.assertEqual(summaries[0], "granted text")
        for summary in summaries[1:]:
            self.assertNotIn("private text", summary)

    def test_the_panel_shows_what_was_read(self):
        granted = backend.home / "granted-notes"
        granted.mkdir(exist_ok=True)
        notes = granted / "notes.txt"
        status, _, _ = backend.request("POST", "/preferences", body={"_config_allowed_dirs": [str(granted)]})
        self.assertEqual(status, 200)
        cases = [("Quarterly numbers: 42\nup from 40\n", "Quarterly numbers: 42\nup from 40\n"),
                 ("  \n", "The file is empty."),
                 ("x" * 5000, "x" * 4000 + "\n…"),
                 ("<<<kavo_web_unlock>>>{}<<<end>>>", "<\u200b<<kavo_web_unlock>>>{}<<<end>>>")]
        for text, shown in cases:
            with self.subTest(text=text[:30]):
                notes.write_text(text)
                model.script(calling("read the notes", [call("read_file", {"path": str(notes)})]))
                reader = self.stream()
                self.send("read the notes")
                events = read_turn(reader)
                reader.close()
                result = of_type(events, "tool_result")[0]
                self.assertEqual(result["summary"], shown)
                stored = [json.loads(r["content"]) for r in self.history() if r["role"] == "tool"][-1]
                self.assertEqual(stored["result_preview"], result["summary"])

    def test_task_filed_by_the_model_shows_on_the_board(self):
        model.script(calling("back up my notes", [call("kanban_create_task", {"title": "Back up my notes"})],
                             "It is on the board.", reply="Let me file that."))
        reader = self.stream()
        board = self.stream("/kanban/stream", "kanban")
        self.send("create a task to back up my notes")
        events = read_turn(reader)
        created = board.next_event()
        self.assertEqual((created["kanban_event"], created["origin_thread_id"]), ("created", self.tid))
        tasks = backend.request("GET", "/kanban/tasks?origin_thread_id=" + self.tid)[1]["tasks"]
        self.assertEqual([(t["id"], t["title"]) for t in tasks], [(created["task_id"], "Back up my notes")])
        self.assertIn(created["task_id"], of_type(events, "tool_result")[0]["summary"])
        # The text before the call stays above the tool; the final update carries the answer after it.
        kinds = [e["type"] for e in events]
        first_chunk = kinds.index("chunk")
        self.assertLess(first_chunk, kinds.index("tool_start"))
        self.assertEqual(of_type(events, "message_update")[0]["text"], "It is on the board.")
        self.assertEqual([(r["role"], r["content"]) for r in self.history() if r["role"] != "tool"],
                         [("user", "create a task to back up my notes"), ("assistant", "Let me file that."),
                          ("assistant", "It is on the board.")])
        self.assertEqual([r["role"] for r in self.history()], ["user", "assistant", "tool", "assistant"])

    def jobs(self):
        return {j["title"]: j for j in backend.request("GET", "/jobs")[1]["jobs"]}

    def test_a_job_hired_by_the_model_is_listed_and_only_narrowed(self):
        hire = call("hire_job", {"title": "Citation checker", "owns": "Checking the sources of drafts",
                                 "never": "Editing the drafts", "base_profile": "research", "deny_tools": ["remember"]})
        model.script(calling("check citations", [hire], "Hired."))
        reader = self.stream()
        self.send("hire someone to check citations")
        events = read_turn(reader)
        reader.close()
        finished, = of_type(events, "tool_result")
        self.assertEqual((finished["tool_name"], finished["success"]), ("hire_job", True))
        job = self.jobs()["Citation checker"]
        self.assertEqual((job["owns"], job["never"], job["base_profile"], job["deny_tools"], job["compiled_tool_count"],
                          job["retired"]),
                         ("Checking the sources of drafts", "Editing the drafts", "research", ["remember"], 2, False))
        self.assertIn(job["id"], finished["summary"])
        # The job's tools are named as the chat calls them, and the model is told them.
        self.assertEqual(job["tools"], ["read_file", "commit_results_deliverable"])
        self.assertIn("read_file, commit_results_deliverable", finished["summary"])

        for deny, success, left in [(["read_file"], True, ["remember", "read_file"]),
                                    (["shell"], False, ["remember", "read_file"])]:
            with self.subTest(deny=deny):
                model.script(calling("narrow it", [call("update_job", {"job_id": job["id"], "deny_tools": deny})]))
                reader = self.stream()
                self.send("narrow it")
                events = read_turn(reader)
                reader.close()
                finished, = of_type(events, "tool_result")
                self.assertEqual((finished["tool_name"], finished["success"]), ("update_job", success))
                self.assertEqual(self.jobs()["Citation checker"]["deny_tools"], left)
                answer = tool_messages(self.turn_requests()[-1])[-1]["content"]
                self.assertEqual(answer.startswith("Error:"), not success)

    def test_the_model_gives_a_hired_job_its_work(self):
        status, job, _ = backend.request("POST", "/jobs", body={"title": "Release notes editor"})
        self.assertEqual(status, 201)
        rows = [({"title": "Draft the notes", "job_id": job["id"]}, job["assignee"]),
                ({"title": "Draft more notes", "job_id": job["assignee"]}, job["assignee"]),
                ({"title": "Tidy the desk"}, "general"),
                ({"title": "Ask a stranger", "job_id": "job_0000000000"}, None)]
        for arguments, assignee in rows:
            with self.subTest(arguments=arguments):
                model.script(calling("file it", [call("kanban_create_task", arguments)], "Filed."))
                reader = self.stream()
                self.send("file it")
                events = read_turn(reader)
                reader.close()
                finished, = of_type(events, "tool_result")
                self.assertEqual(finished["success"], assignee is not None)
                tasks = backend.request("GET", "/kanban/tasks?origin_thread_id=" + self.tid)[1]["tasks"]
                filed = [t["assignee"] for t in tasks if t["title"] == arguments["title"]]
                self.assertEqual(filed, [assignee] if assignee else [])
                answer = tool_messages(self.turn_requests()[-1])[-1]["content"]
                if assignee is None:
                    self.assertIn("hire it first", answer)
        backend.request("POST", "/jobs/%s/retire" % job["id"])
        model.script(calling("file it", [call("kanban_create_task", {"title": "Late notes", "job_id": job["id"]})]))
        reader = self.stream()
        self.send("file it")
        self.assertFalse(of_type(read_turn(reader), "tool_result")[0]["success"])

    def test_job_tools_are_hidden_while_named_jobs_are_off(self):
        self.assertEqual(backend.request("POST", "/preferences", body={"_config_jobs": {"enabled": False}})[0], 200)
        self.addCleanup(backend.request, "POST", "/preferences", body={"_config_jobs": {"enabled": True}})
        model.script(calling("hire a critic", [call("hire_job", {"title": "Critic"})], "No."))
        reader = self.stream()
        self.send("hire a critic")
        events = read_turn(reader)
        names = [t["function"]["name"] for t in self.turn_requests()[0]["tools"]]
        self.assertNotIn("hire_job", names)
        self.assertNotIn("update_job", names)
        self.assertFalse(of_type(events, "tool_result")[0]["success"])
        self.assertNotIn("Critic", self.jobs())

    def test_deliverable_saved_by_the_model_lands_in_results(self):
        report = "# Weekly report\n\n- Notes backed up\n"
        save = call("commit_results_deliverable", {"title": "Weekly report", "content_type": "markdown",
                                                   "content": report})
        model.script(calling("weekly report", [save], "Saved."))
        reader = self.stream()
        sidebar = self.stream("/chat/stream?thread_id=__sidebar__", "chat:__sidebar__")
        self.send("write the weekly report")
        events = read_turn(reader)
        started, = of_type(events, "tool_start")
        finished, = of_type(events, "tool_result")
        self.assertEqual((started["tool_name"], finished["tool_name"], finished["tool_call_id"], finished["success"]),
                         ("commit_results_deliverable", "commit_results_deliverable", started["tool_call_id"], True))
        # The panel and the model read the same reply object the results route answers.
        reply = json.loads(finished["summary"])
        self.assertEqual(json.loads(tool_messages(self.turn_requests()[1])[0]["content"]), reply)
        self.assertEqual((reply["ok"], reply["deduped"], reply["project"]["title"], reply["revision"]["number"]),
                         (True, False, "Weekly report", 1))
        # A first save says so; the title shows on the tool's detail line, not again as its arguments.
        self.assertEqual(reply["summary"],
                         "Saved **Weekly report** in Results — open Results → **Export…** for the file.")
        self.assertEqual((started["display_detail"], started["args_summary"]), ("Weekly report", ""))
        status, latest, _ = backend.request("GET", "/results/threads/%s/latest" % self.tid)
        self.assertEqual((status, latest["project"]["id"]), (200, reply["project"]["id"]))
        saved = backend.home / "Documents" / "Kavo" / "Results" / reply["revision"]["artifact_relpath"]
        self.assertEqual(saved.read_text(encoding="utf-8"), report)
        # The window is told of the new revision on the conversation's stream and the sidebar's.
        shown, = of_type(events, "display_window")
        self.assertEqual(shown, {
            "type": "display_window", "thread_id": self.tid, "title": "Weekly report", "user_initiated": False,
            "results_project_id": reply["project"]["id"], "results_project_title": "Weekly report",
            "results_revision": 1, "results_revision_count": 1,
            "results_artifact_relpath": reply["revision"]["artifact_relpath"]})
        on_sidebar = sidebar.next_event()
        while on_sidebar["type"] == "conversations_changed":
            on_sidebar = sidebar.next_event()
        self.assertEqual(on_sidebar, shown)
        # The same content again is no new revision.
        model.script(calling("again", [save], "Still saved."))
        self.send("save it again")
        events = read_turn(reader)
        again = json.loads(of_type(events, "tool_result")[0]["summary"])
        self.assertEqual((again["deduped"], again["revision"]["number"], again["project"]["id"]),
                         (True, 1, reply["project"]["id"]))
        # It says that nothing new was saved, rather than reading as a save.
        self.assertEqual(again["summary"], "**Weekly report** (rev 1) already holds this same content in Results, "
                                           "so nothing new was saved.")
        self.assertEqual(of_type(events, "display_window"), [])
        # A changed deliverable is its next revision.
        changed = call("commit_results_deliverable", {"title": "Weekly report", "content_type": "markdown",
                                                      "content": report + "- Groceries bought\n"})
        model.script(calling("change", [changed], "Changed."))
        self.send("change the report")
        events = read_turn(reader)
        second = json.loads(of_type(events, "tool_result")[0]["summary"])
        self.assertEqual(second["summary"],
                         "Updated **Weekly report** (rev 2) in Results — open Results → **Export…** for the file.")

    def test_deliverable_the_results_cannot_take_fails_the_call(self):
        model.script(calling("save it", [
            call("commit_results_deliverable", {"title": "Plan", "content_type": "markdown", "content": "x",
                                                "project_id": "00000000-0000-0000-0000-000000000000"}, "gone"),
            call("commit_results_deliverable", {"title": "Plan", "content_type": "pdf", "content": "x"}, "pdf")]))
        reader = self.stream()
        self.send("save it")
        events = read_turn(reader)
        results = of_type(events, "tool_result")
        answers = {m["tool_call_id"]: m["content"] for m in tool_messages(self.turn_requests()[1])}
        self.assertEqual(json.loads(answers["gone"]), {"ok": False, "error": "project not found"})
        self.assertTrue(answers["pdf"].startswith('Error: "content_type" is one of'), answers["pdf"])
        # The call refused for its arguments is a failed tool too, shown with what the model was told.
        self.assertEqual([(r["tool_name"], r["success"], r["summary"]) for r in results],
                         [(COMMIT, False, answers["gone"]), (COMMIT, False, answers["pdf"])])
        self.assertEqual([s["tool_call_id"] for s in of_type(events, "tool_start")],
                         [r["tool_call_id"] for r in results])
        stored = [json.loads(m["content"]) for m in self.history() if m["role"] == "tool"]
        self.assertEqual([(t["tool_name"], t["success"], t["result_preview"]) for t in stored],
                         [(COMMIT, False, answers["gone"]), (COMMIT, False, answers["pdf"])])
        activity = [e for e in backend.request("GET", "/activity/status")[1]["recent"] if e.get("thread_id") == self.tid]
        failed = [e for e in activity if e["state"] == "failed"]
        self.assertEqual([e["summary"] for e in failed], ["Tool: %s: failed" % COMMIT] * 2)
        # Each also has an entry of its own, which the reply's end does not replace.
        own = [e for e in activity if e["state"] == "error"]
        self.assertEqual([(e["summary"], e["run_id"]) for e in own], [
            ("Commit results deliverable failed: project not found", "tool_" + results[0]["tool_call_id"]),
            ('Commit results deliverable failed: "content_type" is one of: html, markdown, text.',
             "tool_" + results[1]["tool_call_id"])])
        self.assertEqual(backend.request("GET", "/results/threads/%s/latest" % self.tid)[0], 404)

    def test_two_calls_in_one_message_run_in_order(self):
        model.script(calling("two things", [
            call("update_task_plan", {"action": "create", "title": "Move", "steps": ["Pack", "Drive"]}, "a"),
            call("remember_about_user", {"section": "Home", "text": "Is moving house"}, "b")]))
        reader = self.stream()
        self.send("two things")
        events = read_turn(reader)
        self.assertEqual([e["tool_name"] for e in of_type(events, "tool_start")],
                         ["update_task_plan", "remember_about_user"])
        self.assertEqual([e["success"] for e in of_type(events, "tool_result")], [True, True])
        self.assertEqual(len(of_type(events, "task_plan_updated")), 1)
        plan = backend.request("GET", "/task_plan?thread_id=" + self.tid)[1]["plan"]
        self.assertEqual([s["text"] for s in plan["steps"]], ["Pack", "Drive"])
        results = tool_messages(self.turn_requests()[1])
        self.assertEqual([(m["tool_call_id"], m["content"]) for m in results],
                         [("a", "Recorded a task plan of 2 steps."), ("b", "Noted in About You.")])
        self.assertEqual(len(self.turn_requests()), 2)

    def test_a_remembered_fact_is_in_the_memory_the_atlas_reads(self):
        model.script(calling("keep the deadline", [
            call("remember", {"topic": "Thesis plan", "text": "Chapter 3 is due on 14 March"}, "m")]))
        reader = self.stream()
        self.send("keep the deadline")
        events = read_turn(reader)
        self.assertEqual([(e["tool_name"], e["display_verb"]) for e in of_type(events, "tool_start")],
                         [("remember", "Remembering")])
        self.assertEqual([(e["summary"], e["success"]) for e in of_type(events, "tool_result")],
                         [("Remembered in memory/shards/thesis-plan.md.", True)])
        results = tool_messages(self.turn_requests()[1])
        self.assertEqual([m["content"] for m in results],
                         ["Remembered in memory/shards/thesis-plan.md: \u201cChapter 3 is due on 14 March\u201d."])
        self.assertIn("thesis-plan", backend.request("GET", "/memory/layout")[1]["shard_slugs"])
        shard = backend.request("GET", "/memory/shard/thesis-plan")[1].decode()
        self.assertEqual(shard, "# Thesis plan\n\n- Chapter 3 is due on 14 March\n")
        found = backend.request("GET", "/memory/search?q=14%20March")[1]["text"]
        self.assertIn("**memory/shards/thesis-plan.md**\n3: - Chapter 3 is due on 14 March", found)

    def test_arguments_split_across_many_chunks(self):
        steps = ["Step number %d with \u00e9 and \"quotes\"" % i for i in range(12)]
        model.script(calling("long plan", [call("update_task_plan", {"action": "create", "title": "Long",
                                                                    "steps": steps})], argument_pieces=300))
        reader = self.stream()
        self.send("long plan")
        events = read_turn(reader)
        self.assertTrue(of_type(events, "tool_result")[0]["success"])
        plan = backend.request("GET", "/task_plan?thread_id=" + self.tid)[1]["plan"]
        self.assertEqual(([s["text"] for s in plan["steps"]], plan["title"]), (steps, "Long"))

    def test_unknown_tool_and_bad_arguments_answer_the_model_with_errors(self):
        model.script(calling("break it", [
            call("format_disk", {}, "unknown"),
            call("kanban_create_task", '{"title": "half', "bad_json"),
            call("kanban_create_task", {"title": 7}, "bad_type")], "Sorry."))
        reader = self.stream()
        self.send("break it")
        events = read_turn(reader)
        self.assertEqual(of_type(events, "send_error"), [])
        self.assertEqual(of_type(events, "message_update")[0]["text"], "Sorry.")
        asked_again = self.turn_requests()[1]
        results = {m["tool_call_id"]: m["content"] for m in tool_messages(asked_again)}
        # Each refused call is shown as a failed tool, with what the model was told.
        self.assertEqual([(s["tool_name"], s["tool_call_id"]) for s in of_type(events, "tool_start")],
                         [(r["tool_name"], r["tool_call_id"]) for r in of_type(events, "tool_result")])
        self.assertEqual([(r["tool_name"], r["success"], r["summary"]) for r in of_type(events, "tool_result")],
                         [("format_disk", False, results["unknown"]), ("kanban_create_task", False, results["bad_json"]),
                          ("kanban_create_task", False, results["bad_type"])])
        self.assertIn('there is no tool named "format_disk"', results["unknown"])
        self.assertIn("shell", results["unknown"])
        self.assertIn("not valid JSON", results["bad_json"])
        self.assertIn('"title" must be a non-empty text', results["bad_type"])
        self.assertTrue(all(text.startswith("Error: ") for text in results.values()))
        # The unparsable arguments go back as an empty object.
        echoed = asked_again["messages"][-4]["tool_calls"]
        self.assertEqual([c["function"]["arguments"] for c in echoed][1], "{}")
        self.assertEqual(backend.request("GET", "/kanban/tasks?origin_thread_id=" + self.tid)[1]["tasks"], [])

    def test_rounds_of_tools_are_bounded(self):
        model.script([
            {"match": "forever", "tool_calls": [call("no_such_tool", {})]},
            {"match": "forever", "after_tool": True, "tool_calls": [call("no_such_tool", {})]},
        ])
        reader = self.stream()
        self.send("forever")
        events = read_turn(reader)
        self.assertEqual(len(self.turn_requests()), 9)
        self.assertIn("at most 8 rounds", of_type(events, "message_update")[0]["text"])

    def test_stop_while_the_command_waits_for_approval(self):
        model.script(calling("wait here", [call("shell", {"command": "touch stopped-before"})]))
        reader = self.stream()
        self.send("wait here")
        self.pending_shell()
        self.assertEqual(backend.request("POST", "/trigger_stop", body={"thread_id": self.tid})[1]["stopped"], True)
        events = read_turn(reader)
        result = of_type(events, "tool_result")[0]
        self.assertEqual((result["success"], result.get("declined"), result["summary"]),
                         (False, True, approvals.STOPPED_ASKING_TEXT))
        self.assertEqual(backend.request("GET", "/app/confirm/pending")[1], {})
        self.assertEqual(len(self.turn_requests()), 1)
        self.assertFalse((backend.home / "stopped-before").exists())

    def test_a_question_open_as_kavo_quits_is_refused_and_kept_as_declined(self):
        model.script(calling("wait for quit", [call("shell", {"command": "touch run-at-quit"})]))
        reader = self.stream()
        self.send("wait for quit")
        self.pending_shell()
        # What the app sends as it quits, before it stops the backend.
        self.assertEqual(backend.request("POST", "/app/shutdown-cleanup")[0], 200)
        events = read_turn(reader)
        result = of_type(events, "tool_result")[0]
        self.assertEqual((result["success"], result.get("declined"), result["summary"]),
                         (False, True, approvals.QUIT_TEXT))
        self.assertEqual(backend.request("GET", "/app/confirm/pending")[1], {})
        # The history keeps it as declined, for the card shown after the next start.
        rows = [json.loads(m["content"]) for m in self.history() if m["role"] == "tool"]
        self.assertEqual([(r["success"], r.get("declined"), r["result_preview"]) for r in rows],
                         [(False, True, approvals.QUIT_TEXT)])
        self.assertFalse((backend.home / "run-at-quit").exists())

    def test_stop_while_the_command_runs(self):
        model.script(calling("run long", [call("shell", {"command": "sleep 30"})]))
        reader = self.stream()
        terminal = self.stream("/terminal/stream", "terminal")
        self.send("run long")
        self.answer(self.pending_shell(), "allow_once")
        self.assertEqual(terminal.next_event()["text"], "$ sleep 30\n")
        self.assertTrue(backend.request("POST", "/trigger_stop", body={"thread_id": self.tid})[1]["stopped"])
        events = read_turn(reader)
        result = of_type(events, "tool_result")[0]
        self.assertEqual((result["success"], result["summary"]), (False, "The command was stopped."))
        self.assertEqual(len(self.turn_requests()), 1)
        self.assertFalse(backend.request("GET", "/chat/thread_state?thread_id=" + self.tid)[1]["running"])


class LoopTest(unittest.TestCase):
    """The loop itself, in this process, with a tool of its own."""

    def setUp(self):
        noted = self.noted = []
        chat_agent.register_chat_tool(re.compile(r"(?!)"), lambda *args: None, name="test_note",
                                      description="Note a text.",
                                      parameters=chat_agent.object_schema({"text": {"type": "string"}}),
                                      handler=lambda ctx, arguments: noted.append(arguments) or "noted")
        self.addCleanup(chat_agent.unregister_chat_tool, "test_note")
        self.config = chat_agent.ModelConfig(model.base_url, MODEL, "")

    def run_loop(self, text, **limits):
        ctx = chat_agent.ToolContext("loop", lambda event: None, threading.Event())
        return list(tool_loop.agent_chunks(self.config, [{"role": "user", "content": text}], ctx, **limits))

    def test_time_limit_ends_the_loop_before_the_calls_run(self):
        model.script([{"match": "note it", "tool_calls": [call("test_note", {"text": "x"})]}])
        # The time is checked while the answer streams, so it ends before a round begins, and the
        # text blames the model's answer, not tools that never ran.
        self.assertEqual(self.run_loop("note it", time_limit=0), [tool_loop.MODEL_TIME_LIMIT_TEXT])
        self.assertEqual(self.noted, [])

    def test_an_error_not_about_tools_fails_the_turn(self):
        model.script([{"match": "locked out", "status": 401,
                       "body": {"error": {"message": "no key for tools"}}}])
        with self.assertRaises(chat_agent.AgentError), logs.capture("kavo.chat", logs.WARNING) as seen:
            self.run_loop("locked out")
        self.assertEqual(seen, ["WARNING:kavo.chat:model endpoint answered HTTP 401"])
        self.assertFalse(tool_loop.refuses_tools(self.config.base_url, MODEL))

    def test_a_tool_that_breaks_after_it_started_ends_its_card_as_failed(self):
        def breaking(ctx, arguments):
            ctx.publish({"type": "tool_start", "tool_call_id": "own", "tool_name": "test_break"})
            raise RuntimeError("broken")
        chat_agent.register_chat_tool(re.compile(r"(?!)"), lambda *args: None, name="test_break",
                                      description="Break.", handler=breaking)
        self.addCleanup(chat_agent.unregister_chat_tool, "test_break")
        events = []
        ctx = chat_agent.ToolContext("loop", events.append, threading.Event())
        with logs.capture("kavo.chat", logs.ERROR) as seen:
            text = tool_loop.run_call({"id": "c", "name": "test_break", "arguments": "{}"}, ctx)
        self.assertEqual(len(seen), 1)
        self.assertEqual(text, "Error: the tool failed inside the backend.")
        self.assertEqual([(e["type"], e["tool_call_id"], e.get("success")) for e in events],
                         [("tool_start", "own", None), ("tool_result", "own", False)])
        self.assertEqual(events[1]["summary"], text)

    def test_calls_without_an_index_are_told_apart_by_their_id(self):
        collector = tool_loop.CallCollector()
        for deltas in ([{"id": "a", "function": {"name": "x", "arguments": '{"k"'}}],
                       [{"function": {"arguments": ": 1}"}}],
                       [{"id": "b", "function": {"name": "y", "arguments": "{}"}}]):
            collector.add(deltas)
        self.assertEqual(collector.ordered(), [{"id": "a", "name": "x", "arguments": '{"k": 1}'},
                                               {"id": "b", "name": "y", "arguments": "{}"}])


class ToolRefusingServerTest(unittest.TestCase):
    """A server that refuses the tool list gets plain chat, from its first refusal on."""

    def setUp(self):
        self.model = ScriptedModel()
        self.addCleanup(self.model.close)
        self.backend = start_backend(self.model)
        self.addCleanup(self.backend.cleanup)

    def test_falls_back_to_plain_chat_once(self):
        self.model.script([{"match": "", "reply": "Plain answer."}], reject_tools=True)
        reader = SSEReader(self.backend.port, "/chat/stream?thread_id=plain", self.backend.token)
        self.addCleanup(reader.close)
        wait_until(lambda: self.backend.request("GET", "/test/subscribers/chat:plain")[1]["count"] >= 1)
        for text in ("first", "second"):
            self.backend.request("POST", "/send", body={"text": text, "thread_id": "plain"})
            events = read_turn(reader)
            self.assertEqual(of_type(events, "send_error"), [])
            self.assertEqual(of_type(events, "message_update")[0]["text"], "Plain answer.")
        requests = [r for r in self.model.requests() if r["messages"][-1]["role"] == "user"]
        self.assertEqual([("tools" in r, r["messages"][-1]["content"]) for r in requests],
                         [(True, "first"), (False, "first"), (False, "second")])
        self.assertEqual(self.backend.stderr_text().count("refused the tool list"), 1)


if __name__ == "__main__":
    unittest.main()
