"""Every built-in tool the model calls shows as one card: a "tool_start" and a "tool_result" with
the same call id, their fields in the order the app reads them."""

import unittest

from .helpers import SSEReader, ScriptedModel, answer_shell_question, backend_on_model, read_turn, wait_until

START = ["type", "tool_call_id", "tool_name", "display_verb", "display_detail", "display_icon", "args_summary",
         "summary", "thread_id"]
RESULT = ["type", "tool_call_id", "tool_name", "summary", "success", "thread_id"]

# (tool, arguments, the start's fields, the result's fields, what passes between them)
TOOLS = [
    ("shell", {"command": "echo card"}, START,
     ["type", "tool_call_id", "tool_name", "summary", "success", "declined", "thread_id"], ["tool_progress"]),
    ("read_file", {"path": "/no/such/file.txt"}, START, RESULT, ["tool_progress"]),
    ("kanban_create_task", {"title": "Water the plants"}, START, RESULT, []),
    ("update_task_plan", {"action": "create", "title": "Trip", "steps": ["Book", "Pack"]}, START, RESULT, []),
    ("remember", {"topic": "garden", "text": "Tomatoes want sun."}, START, RESULT, []),
    ("remember_about_user", {"section": "Work", "text": "Works on gardens."}, START, RESULT, []),
    ("calendar_events", {"hours": 24}, START, RESULT, []),
    ("reminders_list", {}, START, RESULT, []),
    ("offer_council", {"question": "Which garden first?"},
     ["type", "tool_call_id", "tool_name", "display_verb", "display_detail", "summary", "thread_id"], RESULT, []),
    ("hire_job", {"title": "Garden keeper"}, START, RESULT, []),
    ("update_job", {"job_id": "job_nobody", "deny_tools": ["shell"]}, START, RESULT, []),
    ("commit_results_deliverable", {"title": "Garden notes", "content_type": "markdown", "content": "# Beds"},
     START, RESULT, []),
    # A call of no tool still shows, as a failed card of its own.
    ("no_such_tool", {}, ["type", "tool_call_id", "tool_name", "args_summary", "summary", "thread_id"], RESULT, []),
]


class ToolEventsTest(unittest.TestCase):
    def setUp(self):
        self.model = ScriptedModel()
        self.addCleanup(self.model.close)
        self.backend = backend_on_model(self, self.model).allow_shell()

    def test_each_tool_publishes_one_start_and_its_result(self):
        for index, (name, arguments, start_fields, result_fields, between) in enumerate(TOOLS):
            with self.subTest(tool=name):
                tid = "card-%d" % index
                ask = "use %s" % name
                self.model.script([{"match": ask, "tool_calls": [{"name": name, "arguments": arguments}]},
                                   {"match": ask, "after_tool": True, "reply": "Done."}])
                reader = SSEReader(self.backend.port, "/chat/stream?thread_id=" + tid, self.backend.token)
                self.addCleanup(reader.close)
                wait_until(lambda: self.backend.request("GET", "/test/subscribers/chat:" + tid)[1]["count"] >= 1)
                status, _, _ = self.backend.request("POST", "/send", body={"text": ask, "thread_id": tid})
                self.assertEqual(status, 200)
                if name == "shell":
                    self.assertTrue(answer_shell_question(self.backend))
                events = [e for e in read_turn(reader) if e["type"].startswith("tool_")]
                self.assertEqual([e["type"] for e in events], ["tool_start"] + between + ["tool_result"])
                start, result = events[0], events[-1]
                self.assertEqual(list(start), start_fields)
                self.assertEqual(list(result), result_fields)
                self.assertEqual({e["tool_call_id"] for e in events}, {start["tool_call_id"]})
                self.assertEqual((start["tool_name"], result["tool_name"]), (name, name))
                self.assertEqual(start["summary"], "")
                self.assertIsInstance(result["success"], bool)
                stored = [m for m in self.backend.request("GET", "/chat/messages?thread_id=" + tid)[1]
                          if m["role"] == "tool"]
                self.assertEqual(len(stored), 1)


if __name__ == "__main__":
    unittest.main()
