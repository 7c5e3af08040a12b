"""A reply cut off before it finished is kept as far as it came and stored as interrupted."""

import json
import unittest

from .helpers import BackendProcess, ScriptedModel, SSEReader, backend_on_model, read_turn, wait_until

LONG_REPLY = "A slow reply that keeps going for quite a while. " * 40


class InterruptedReplyTest(unittest.TestCase):
    def setUp(self):
        self.model = ScriptedModel()
        self.addCleanup(self.model.close)
        self.backend = backend_on_model(self, self.model)

    def open_stream(self, thread_id):
        reader = SSEReader(self.backend.port, "/chat/stream?thread_id=" + thread_id, self.backend.token)
        self.addCleanup(reader.close)
        self.assertTrue(wait_until(
            lambda: self.backend.request("GET", "/test/subscribers/chat:" + thread_id)[1]["count"] >= 1))
        return reader

    def send(self, thread_id, text="hello"):
        status = self.backend.request("POST", "/send", body={"text": text, "thread_id": thread_id})[0]
        self.assertEqual(status, 200)

    def messages(self, thread_id):
        return self.backend.request("GET", "/chat/messages?thread_id=" + thread_id)[1]

    def first_chunk(self, reader):
        while True:
            event = reader.next_event()
            if event["type"] == "chunk":
                return event

    def test_a_model_server_dying_mid_reply_leaves_an_interrupted_reply(self):
        self.model.script([{"match": "", "reply": LONG_REPLY, "piece_delay": 0.05}])
        reader = self.open_stream("dies")
        self.send("dies")
        self.first_chunk(reader)
        self.model.close()
        events = read_turn(reader)
        errors = [e["message"] for e in events if e["type"] == "send_error"]
        self.assertEqual(errors, ["The model's reply was cut off."])
        reply = self.messages("dies")[-1]
        self.assertEqual((reply["role"], reply.get("kind")), ("assistant", "interrupted"))
        self.assertTrue(reply["content"].strip())
        self.assertTrue(LONG_REPLY.startswith(reply["content"]))
        self.assertLess(len(reply["content"]), len(LONG_REPLY))

    def test_a_message_the_model_server_never_answers_is_marked_interrupted(self):
        self.model.close()
        reader = self.open_stream("down")
        self.send("down")
        events = read_turn(reader)
        self.assertEqual(len([e for e in events if e["type"] == "send_error"]), 1)
        rows = self.messages("down")
        self.assertEqual([(r["role"], r.get("kind")) for r in rows], [("user", None), ("assistant", "interrupted")])
        self.assertEqual(rows[-1]["content"], "")

    def test_a_dismissed_cut_off_reply_stays_dismissed_after_a_restart(self):
        self.model.close()
        reader = self.open_stream("settled")
        self.send("settled")
        read_turn(reader)
        reader.close()
        status, reply, _ = self.backend.request("POST", "/chat/dismiss_interrupted", body={"thread_id": "settled"})
        self.assertEqual((status, reply), (200, {"ok": True, "dismissed": 1}))
        self.backend.stop()
        restarted = BackendProcess(home=str(self.backend.home), token=self.backend.token).start()
        self.addCleanup(restarted.cleanup)
        rows = restarted.request("GET", "/chat/messages?thread_id=settled")[1]
        self.assertEqual([(r["role"], r.get("kind")) for r in rows],
                         [("user", None), ("assistant", "interrupted_dismissed")])
        # Nothing is left to dismiss; a thread id is required.
        self.assertEqual(restarted.request("POST", "/chat/dismiss_interrupted", body={"thread_id": "settled"})[1],
                         {"ok": True, "dismissed": 0})
        self.assertEqual(restarted.request("POST", "/chat/dismiss_interrupted", body={"thread_id": "../x"})[0], 400)

    def test_a_finished_reply_is_stored_plainly(self):
        self.model.script([{"match": "", "reply": "All done."}])
        reader = self.open_stream("fine")
        self.send("fine")
        read_turn(reader)
        reply = self.messages("fine")[-1]
        self.assertEqual((reply["role"], reply["content"], reply.get("kind")), ("assistant", "All done.", None))

    def test_a_reply_running_when_the_backend_stops_is_kept_as_interrupted(self):
        self.model.script([{"match": "", "reply": LONG_REPLY, "piece_delay": 0.05}])
        reader = self.open_stream("quit")
        self.send("quit")
        shown = self.first_chunk(reader)["text"]
        self.backend.stop()
        restarted = BackendProcess(home=str(self.backend.home), token=self.backend.token).start()
        self.addCleanup(restarted.cleanup)
        rows = restarted.request("GET", "/chat/messages?thread_id=quit")[1]
        self.assertEqual([(r["role"], r.get("kind")) for r in rows], [("user", None), ("assistant", "interrupted")])
        self.assertTrue(rows[-1]["content"].startswith(shown))

    def test_a_reply_the_backend_stops_at_any_point_of_its_turn_is_kept_as_interrupted(self):
        missing = {"name": "read_file", "id": "call_read", "arguments": {"path": "/no/such/file.txt"}}
        shell = {"name": "shell", "id": "call_shell", "arguments": {"command": "true"}}
        slow = {"match": "", "first_token_delay": 120, "reply": "Too late."}
        slow_after_tool = dict(slow, after_tool=True)
        read_then_slow = [{"match": "", "tool_calls": [missing]}, slow_after_tool]
        cases = [
            # (thread, script, model requests made when the turn waits, waits on an approval,
            #  quits as the app does (cleanup request, then killed), rows kept)
            ("before-text", [slow], 1, False, False, [("user", None), ("assistant", "interrupted")]),
            ("after-tool", read_then_slow, 2, False, False,
             [("user", None), ("tool", None), ("assistant", "interrupted")]),
            ("after-tool-app-quit", read_then_slow, 2, False, True,
             [("user", None), ("tool", None), ("assistant", "interrupted")]),
            ("in-tool", [{"match": "", "tool_calls": [shell]}, slow_after_tool], 1, True, False,
             [("user", None), ("tool", None), ("assistant", "interrupted")]),
        ]
        self.backend.allow_shell()
        for thread, turns, asked, approval, app_quit, kept in cases:
            with self.subTest(thread):
                self.model.script(turns)
                before = len(self.model.requests())
                reader = self.open_stream(thread)
                self.send(thread)
                self.assertTrue(wait_until(lambda: len(self.model.requests()) >= before + asked, timeout=20))
                if approval:
                    self.assertTrue(wait_until(
                        lambda: self.backend.request("GET", "/app/confirm/pending")[1] != {}, timeout=20))
                reader.close()
                if app_quit:
                    self.assertEqual(self.backend.request("POST", "/app/shutdown-cleanup")[0], 200)
                    self.backend.proc.kill()
                    self.backend.proc.wait()
                self.backend.stop()
                self.backend = BackendProcess(home=str(self.backend.home), token=self.backend.token).start()
                self.addCleanup(self.backend.cleanup)
                rows = self.messages(thread)
                self.assertEqual([(r["role"], r.get("kind")) for r in rows], kept)
                self.assertEqual(rows[-1]["content"], "")

    def crash_and_restart(self):
        """The backend killed outright, as a crash ends it, and started again on the same home."""
        self.backend.proc.kill()
        self.backend.proc.wait()
        self.backend.stop()
        self.backend = BackendProcess(home=str(self.backend.home), token=self.backend.token).start()
        self.addCleanup(self.backend.cleanup)

    def hand_over(self, thread_id, question, reply, **extra):
        body = dict(extra, thread_id=thread_id, question=question, reply=reply)
        return self.backend.request("POST", "/chat/keep_interrupted", body=body)[:2]

    @staticmethod
    def shown_tool(event):
        return {"role": "tool", "tool_name": event.get("tool_name", ""), "tool_call_id": event.get("tool_call_id", ""),
                "args_summary": event.get("args_summary", ""), "result_preview": "", "display_verb": "Running…"}

    def test_a_reply_the_backend_crashes_under_is_kept_from_what_the_app_showed(self):
        shell = {"name": "shell", "id": "call_shell", "arguments": {"command": "true"}}
        slow = {"match": "", "first_token_delay": 120, "reply": "Too late."}
        cases = [
            # (thread, script, where the crash comes: "asked" (the model has the request),
            #  "text" (text is on screen) or "tool" (a tool waits), rows kept)
            ("before-text", [slow], "asked", [("user", None), ("assistant", "interrupted")]),
            ("mid-text", [{"match": "", "reply": LONG_REPLY, "piece_delay": 0.05}], "text",
             [("user", None), ("assistant", "interrupted")]),
            ("in-tool", [{"match": "", "tool_calls": [shell]}, dict(slow, after_tool=True)], "tool",
             [("user", None), ("tool", None), ("assistant", "interrupted")]),
            # The text before the tool is the backend's own: it is not stored twice.
            ("text-then-tool", [{"match": "", "reply": "Let me look first.", "tool_calls": [shell]},
                                dict(slow, after_tool=True)], "tool",
             [("user", None), ("assistant", None), ("tool", None), ("assistant", "interrupted")]),
        ]
        for thread, turns, cut, kept in cases:
            with self.subTest(thread):
                self.backend.allow_shell()
                self.model.script(turns)
                before = len(self.model.requests())
                reader = self.open_stream(thread)
                self.send(thread, "question of " + thread)
                shown, tools = "", []
                if cut == "asked":
                    self.assertTrue(wait_until(lambda: len(self.model.requests()) > before, timeout=20))
                while cut != "asked":
                    event = reader.next_event()
                    if event["type"] == "chunk":
                        shown += event["text"]
                        if cut == "text" and len(shown) > 30:
                            break
                    elif event["type"] == "tool_start":
                        tools.append(self.shown_tool(event))
                        break
                reader.close()
                self.crash_and_restart()
                rows = self.messages(thread)
                # The crash kept nothing of the reply's end: only the app still has it.
                self.assertNotIn("interrupted", [r.get("kind") for r in rows])

                reply = ([{"role": "assistant", "content": shown, "timestamp": "2025-05-01T10:00:00"}] if shown else []) + tools
                self.assertEqual(self.hand_over(thread, "question of " + thread, reply), (200, {"ok": True, "stored": len(kept) - len(rows)}))
                rows = self.messages(thread)
                self.assertEqual([(r["role"], r.get("kind")) for r in rows], kept)
                self.assertEqual(rows[-1]["content"], shown if cut == "text" else "")
                if cut == "text":
                    self.assertEqual(rows[-1]["timestamp"], "2025-05-01T10:00:00")
                if tools:
                    tool = json.loads(rows[-2]["content"])
                    self.assertEqual((tool["tool_name"], tool["tool_call_id"], tool["success"]),
                                     ("shell", tools[0]["tool_call_id"], False))
                # Handed over again (a second reload, another pane), nothing doubles.
                self.assertEqual(self.hand_over(thread, "question of " + thread, reply), (200, {"ok": True, "stored": 0}))
                self.backend.stop()
                self.backend = BackendProcess(home=str(self.backend.home), token=self.backend.token).start()
                self.addCleanup(self.backend.cleanup)
                self.assertEqual(self.messages(thread), rows)

    def test_a_handed_over_reply_is_stored_only_where_it_belongs(self):
        self.model.script([{"match": "slow", "first_token_delay": 120, "reply": "Too late."},
                           {"match": "", "reply": "All done here."}])
        reader = self.open_stream("settled-2")
        self.send("settled-2", "quick one")
        read_turn(reader)
        cases = [
            # (what the app hands over, what it is told)
            ("a finished reply", "quick one", [{"role": "assistant", "content": "All done"}], {"ok": True, "stored": 0}),
            ("a reply answered again since", "quick one",
             [{"role": "assistant", "content": "Half an answer that was cut"}], {"ok": True, "stored": 0}),
            ("another question", "not asked", [{"role": "assistant", "content": "Other"}], {"ok": True, "stored": 0}),
            ("an unknown thread", "quick one", [], {"ok": True, "stored": 0}),
        ]
        for name, question, reply, told in cases:
            with self.subTest(name):
                thread = "nowhere" if name == "an unknown thread" else "settled-2"
                self.assertEqual(self.hand_over(thread, question, reply), (200, told))
        self.assertEqual([(r["role"], r["content"]) for r in self.messages("settled-2")],
                         [("user", "quick one"), ("assistant", "All done here.")])
        self.assertEqual(self.messages("nowhere"), [])

        # While a reply runs it keeps its own end: the app is asked to come back.
        self.send("settled-2", "slow one")
        self.assertTrue(wait_until(lambda: len(self.model.requests()) >= 2, timeout=20))
        self.assertEqual(self.hand_over("settled-2", "slow one", []), (200, {"ok": False, "running": True}))
        reader.close()

        # Stopped, it stored nothing; a reply whose notice was dismissed is stored as dismissed.
        self.assertEqual(self.backend.request("POST", "/trigger_stop", body={"thread_id": "settled-2"})[0], 200)
        self.assertEqual(self.messages("settled-2")[-1]["content"], "slow one")
        self.assertEqual(self.hand_over("settled-2", "slow one", [{"role": "assistant", "content": "Half"}],
                                        dismissed=True), (200, {"ok": True, "stored": 1}))
        self.assertEqual([(r["content"], r.get("kind")) for r in self.messages("settled-2")][-1],
                         ("Half", "interrupted_dismissed"))

        for body in ({"thread_id": "../x", "question": "", "reply": []},
                     {"thread_id": "settled-2", "question": 3, "reply": []},
                     {"thread_id": "settled-2", "question": "", "reply": {}},
                     {"thread_id": "settled-2", "question": "", "reply": [{"role": "user", "content": "x"}]},
                     {"thread_id": "settled-2", "question": "", "reply": [{"role": "assistant", "content": 5}]},
                     {"thread_id": "settled-2", "question": "", "reply": [{"role": "tool", "tool_name": []}]},
                     {"thread_id": "settled-2", "question": "", "reply": [{"role": "assistant"}] * 201}):
            with self.subTest(body=str(body)[:80]):
                self.assertEqual(self.backend.request("POST", "/chat/keep_interrupted", body=body)[0], 400)

    def test_the_stop_cuts_a_model_stream_that_has_gone_quiet(self):
        # The model has sent its headers and then nothing: the turn is waiting on a silent
        # stream, which the app's shutdown cleanup must cut rather than wait out.
        self.model.script([{"match": "", "reply": "Far too late.", "first_token_delay": 600}])
        self.send("quiet")
        self.assertTrue(wait_until(lambda: len(self.model.requests()) >= 1))
        self.assertEqual(self.backend.request("POST", "/app/shutdown-cleanup")[0], 200)
        rows = self.messages("quiet")
        self.assertEqual([(r["role"], r.get("kind")) for r in rows], [("user", None), ("assistant", "interrupted")])
        self.assertEqual(rows[-1]["content"], "")


if __name__ == "__main__":
    unittest.main()
