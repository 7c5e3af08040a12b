"""A model's shell command is asked about, shown, run and reported back exactly as the model
wrote it: white space at its ends is part of the line."""

import json
import unittest

from .helpers import SSEReader, ScriptedModel, answer_shell_question, backend_on_model, read_turn, wait_until

# (name, the command, what it prints)
COMMANDS = [
    ("trailing tab and spaces", "printf '[%s]' x\t   ", "[x]"),
    # The backslash escapes the space after it: trimmed, the line would end in a lone backslash.
    ("backslash and space at the end", "printf '[%s]' a\\ ", "[a ]"),
    ("leading spaces", "   printf '[%s]' lead", "[lead]"),
    ("line break inside quotes", "printf '[%s]' 'one\ntwo'", "[one\ntwo]"),
    ("carriage return alone", "printf '[%s]' 'a\rb'", "[a\rb]"),
    ("look-alike letter", "printf '[%s]' \u0455ee", "[\u0455ee]"),
]


class ShellCommandAsGivenTest(unittest.TestCase):
    def setUp(self):
        self.model = ScriptedModel()
        self.addCleanup(self.model.close)
        self.backend = backend_on_model(self, self.model).allow_shell()

    def test_the_command_is_shown_run_and_reported_as_written(self):
        for index, (name, command, printed) in enumerate(COMMANDS):
            with self.subTest(name):
                tid = "given-%d" % index
                ask = "run case %d" % index
                self.model.script([{"match": ask, "tool_calls": [{"name": "shell", "arguments": {"command": command},
                                                                  "id": "call-%d" % index}]},
                                   {"match": ask, "after_tool": True, "reply": "Done."}])
                reader = SSEReader(self.backend.port, "/chat/stream?thread_id=" + tid, self.backend.token)
                self.addCleanup(reader.close)
                wait_until(lambda: self.backend.request("GET", "/test/subscribers/chat:" + tid)[1]["count"] >= 1)
                self.assertEqual(self.backend.request("POST", "/send", body={"text": ask, "thread_id": tid})[0], 200)
                question = answer_shell_question(self.backend)
                self.assertEqual(question["command"], command)
                events = [e for e in read_turn(reader) if e["type"].startswith("tool_")]
                start, result = events[0], events[-1]
                self.assertEqual((start["display_detail"], start["args_summary"]), (command, command))
                self.assertEqual(result["summary"], "The command finished.\n" + printed)
                # The model reads back the call it made and the output of that very line.
                after = self.model.requests()[-1]["messages"]
                calls = [c for m in after if m.get("role") == "assistant" for c in m.get("tool_calls") or []]
                self.assertEqual(json.loads(calls[-1]["function"]["arguments"])["command"], command)
                told = [m["content"] for m in after if m.get("role") == "tool"]
                self.assertEqual(told[-1], "The command finished.\n" + printed)


if __name__ == "__main__":
    unittest.main()
