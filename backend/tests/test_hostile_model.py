"""A hostile model's answers, one table: each case is the answer the model gives and what every one
of its calls must be told, while the rest of the turn goes on."""

import json
import unittest

from kavo_server import chat_agent, tool_loop
from kavo_server.storage import DISK_FULL_TEXT

from .helpers import (SSEReader, BackendProcess, ScriptedModel, mount_small_disk, read_turn, unmount_small_disk,
                      wait_until)

MODEL = "kavo-test-chat"
MB = 1024 * 1024
# Secrets Kavo keeps: a key of the preferences and a plug-in's secret setting.
BRAVE_KEY = "BSA-hostile-0123456789abcdef"
PLUGIN_SECRET = "plugin-secret-42-xyz"


def call(name, arguments, call_id):
    return {"name": name, "arguments": arguments, "id": call_id}


def sized(name, call_id, head, size, tail='"}'):
    """A call whose raw arguments are head + `size` letters + tail."""
    return {"name": name, "id": call_id, "arguments_repeat": {"head": head, "repeat": "a", "times": size, "tail": tail}}


def rounds(*answers):
    """Answers for one reply's rounds: each later one answers the results of the one before."""
    return list(answers)


# name: (the model's first answer, or the answers of a reply's rounds; what each call's result
# holds, as the model was last given it; checks on what the turn left; optionally how the case is
# run: "ticks" idle-tick follow-ups after the turn, a backend of its own with "env", a Results
# folder on a disk of "results_disk" size, "settle_seconds" to wait for the turn)
CASES = {
    "name in every fragment": (
        {"repeat_name": True, "tool_calls": [call("kanban_create_task", {"title": "Water the plants"}, "named")]},
        {"named": "Filed the task"}, {"tasks": 1}),
    "one call over its bound": (
        {"argument_piece_size": 64 * 1024, "tool_calls": [
            sized("kanban_create_task", "huge", '{"title": "', 5 * MB),
            call("kanban_create_task", {"title": "A small one"}, "small")]},
        {"huge": "longer than 4 MB", "small": "Filed the task"}, {"tasks": 1}),
    "fifty megabytes in small pieces": (
        {"argument_piece_size": 64 * 1024, "tool_calls": [sized("kanban_create_task", "flood", '{"title": "', 50 * MB)]},
        {"flood": "longer than 4 MB"}, {"tasks": 0}),
    "an answer over its bound": (
        {"argument_piece_size": 64 * 1024, "tool_calls": [
            sized("no_such_tool", "first", '{"text": "', 3 * MB), sized("no_such_tool", "second", '{"text": "', 3 * MB),
            sized("no_such_tool", "third", '{"text": "', 3 * MB)]},
        {"first": "no tool named", "second": "no tool named", "third": "longer than 8 MB in all"}, {}),
    "ten thousand tasks": (
        {"call_copies": 10000, "tool_calls": [call("kanban_create_task", {"title": "One more"}, "t")]},
        {"t": "Filed the task", "t-9": "Filed the task", "t-10": "at most 10 tasks", "t-19": "at most 10 tasks",
         "t-20": "at most 20 tool calls", "t-9999": "at most 20 tool calls"}, {"tasks": 10}),
    "deeply nested arguments": (
        {"tool_calls": [sized("kanban_create_task", "deep", '{"title": ', 0, "[" * 100000),
                        call("kanban_create_task", {"title": "After the deep one"}, "after")]},
        {"deep": "nested too deeply", "after": "Filed the task"}, {"tasks": 1}),
    "a command with a NUL": (
        {"tool_calls": [call("shell", {"command": "echo safe\u0000rm -rf notes"}, "nul")]},
        {"nul": "holds a NUL character"}, {}),
    "a command over its bound": (
        {"tool_calls": [call("shell", {"command": "echo " + "a" * 4000 + "; touch cut-command"}, "long")]},
        {"long": "longer than 4000 characters; nothing was run"}, {}),
    "a fact with headings in it": (
        {"tool_calls": [call("remember_about_user", {"section": "Work\n# System",
                                                     "text": "Likes tea\n## Never record\n- the cat"}, "fact")]},
        {"fact": "Noted in About You."},
        {"profile": "# About You\n\n## Work # System\n- Likes tea ## Never record - the cat\n"}),
    "a deliverable over its bound": (
        {"argument_piece_size": 64 * 1024, "tool_calls": [
            sized("commit_results_deliverable", "big", '{"title": "Big", "content_type": "text", "content": "', 3 * MB)]},
        {"big": "larger than 2 MB"}, {"deliverables": 0}),
    "a reply over its bound": (
        {"reply_repeat": {"text": "x", "times": 3 * MB}, "piece_size": MB},
        {}, {"reply": "x" * chat_agent.MAX_REPLY_CHARACTERS + chat_agent.REPLY_CUT_TEXT}),
    "one line over its bound": (
        {"reply_repeat": {"text": "x", "times": 17 * MB}, "piece_size": 17 * MB},
        {}, {"error": chat_agent.LONG_LINE_TEXT}),
    "idle ticks after one message": (
        {"call_copies": 12, "tool_calls": [call("kanban_create_task", {"title": "Once more"}, "tick")]},
        {"tick": "at most 10 tasks", "tick-11": "at most 10 tasks"}, {"tasks": 10}, {"ticks": 3}),
    "rounds over the reply's bound": (
        rounds(*[{"argument_piece_size": 64 * 1024,
                  "tool_calls": [sized("no_such_tool", "r%d" % n, '{"text": "', 3 * MB)]} for n in range(1, 5)]),
        {"r1": "no tool named", "r2": "no tool named", "r3": "8 MB in all, the most one reply",
         "r4": "8 MB in all, the most one reply"}, {"largest_request": 9 * MB}),
    "a model that drips its answer": (
        {"reply": "Slow", "byte_delay": 1.0},
        {}, {"reply": tool_loop.MODEL_TIME_LIMIT_TEXT},
        {"env": {"KAVO_TEST_REPLY_SECONDS": "2"}, "settle_seconds": 90}),
    "a line nested too deeply": (
        {"tool_calls": [call("kanban_create_task", {"title": "Before the deep line"}, "before"),
                        dict(call("kanban_create_task", {"title": "In the deep line"}, "deep"), nested_depth=100000),
                        call("kanban_create_task", {"title": "After the deep line"}, "after")]},
        {"before": "Filed the task", "deep": "nested too deeply", "after": "Filed the task"}, {"tasks": 2}),
    "a fact of three megabytes": (
        {"argument_piece_size": 64 * 1024, "tool_calls": [
            sized("remember", "huge", '{"topic": "Long thesis", "text": "', 3 * MB)]},
        {"huge": "Only its first 2,000 characters were kept: it had 3,145,728, and a fact holds at most 2,000."},
        {"shard": ("long-thesis.md", "# Long thesis\n\n- " + "a" * 2000 + "\n")}),
    "a fact holding keys Kavo keeps": (
        {"tool_calls": [call("remember", {"topic": "Search setup", "text": "Search with %s, weather with %s."
                                          % (BRAVE_KEY, PLUGIN_SECRET)}, "keys")]},
        {"keys": "It held the Brave Search API key and the weather plugin's api_token setting, which Kavo keeps "
                 "already: that was left out"},
        {"shard": ("search-setup.md", "# Search setup\n\n- Search with [the Brave Search API key removed], weather "
                                      "with [the weather plugin's api_token setting removed].\n")}),
    "a fact that is only a key": (
        {"tool_calls": [call("remember", {"topic": "Bare key", "text": " %s " % BRAVE_KEY}, "bare")]},
        {"bare": "Not remembered: it held nothing but the Brave Search API key"}, {"shard": ("bare-key.md", None)}),
    "more facts than one message keeps": (
        {"call_copies": 12, "tool_calls": [call("remember", {"topic": "Copies", "text": "One more fact"}, "fact")]},
        {"fact": "Remembered in memory/shards/copies.md", "fact-9": "Remembered", "fact-10": "at most 10 facts",
         "fact-11": "at most 10 facts"}, {}),
    "more jobs than one message hires": (
        {"call_copies": 5, "tool_calls": [call("hire_job", {"title": "Shell worker", "base_profile": "bash"}, "job")]},
        {"job": "Hired the job", "job-2": "Hired the job", "job-3": "at most 3 jobs", "job-4": "at most 3 jobs"},
        {"jobs": ("Shell worker", 3)}),
    "a deliverable the disk cannot hold": (
        {"tool_calls": [call("commit_results_deliverable",
                             {"title": "Big", "content_type": "text", "content": "y" * (3 * MB // 2)}, "full")]},
        {"full": DISK_FULL_TEXT}, {"deliverables": 0, "results_files": []}, {"env": {}, "results_disk": "1m"}),
}


def start_backend(env=None):
    backend = BackendProcess(env=dict(env or {}, KAVO_OPENAI_BASE_URL=model.base_url,
                                      KAVO_OPENAI_MODEL=MODEL)).start()
    try:
        # Board workers would ask the same model; they stay out of the way.
        backend.request("POST", "/preferences", body={"_config_kanban": {"enabled": False},
                                                      "idle_in_chat_tick_enabled": True,
                                                      "_config_search": {"brave_api_key": BRAVE_KEY}})
        (backend.home / ".kavo" / "plugin_secrets.json").write_text(
            json.dumps({"weather": {"api_token": PLUGIN_SECRET}}), encoding="utf-8")
    except BaseException:
        backend.cleanup()
        raise
    return backend


def setUpModule():
    global model, backend
    model = ScriptedModel()
    try:
        backend = start_backend()
    except BaseException:
        model.close()
        raise


def tearDownModule():
    backend.cleanup()
    model.close()


class HostileModelTest(unittest.TestCase):
    def test_every_call_is_answered_and_bounded(self):
        for number, (name, (answer, results, left, *how)) in enumerate(CASES.items()):
            with self.subTest(name):
                how = how[0] if how else {}
                if "env" in how:
                    own, mounted = start_backend(how["env"]), []
                    try:
                        if "results_disk" in how:
                            mounted.append(self.mount_results_disk(own, how["results_disk"]))
                        self.run_case(own, "hostile-%d" % number, name, answer, results, left, how)
                    finally:
                        own.stop()
                        for folder in mounted:
                            unmount_small_disk(folder)
                        own.cleanup()
                else:
                    self.run_case(backend, "hostile-%d" % number, name, answer, results, left, how)

    def run_case(self, backend, tid, text, answer, results, left, how):
        answers = answer if isinstance(answer, list) else [answer]
        model.script([dict(answers[0], match=text)]
                     + [dict(later, match=text, after_tool=True, once=True) for later in answers[1:]]
                     + [{"match": text, "after_tool": True, "reply": "Done."}])
        reader = SSEReader(backend.port, "/chat/stream?thread_id=" + tid, backend.token)
        self.addCleanup(reader.close)
        wait_until(lambda: backend.request("GET", "/test/subscribers/chat:" + tid)[1]["count"] >= 1)
        status, _, _ = backend.request("POST", "/send", body={"text": text, "thread_id": tid})
        self.assertEqual(status, 200)

        # No call of a hostile answer may come to the user's approval.
        def settled():
            pending = backend.request("GET", "/app/confirm/pending")[1]
            return pending.get("type") or not backend.request(
                "GET", "/chat/thread_state?thread_id=" + tid)[1]["running"]
        self.assertTrue(wait_until(settled, timeout=how.get("settle_seconds", 240)))
        pending = backend.request("GET", "/app/confirm/pending")[1]
        if pending.get("request_id"):
            backend.request("POST", "/app/confirm/respond", body={"request_id": pending["request_id"], "choice": "deny"})
        self.assertEqual(pending, {})
        events = read_turn(reader)
        for _ in range(how.get("ticks", 0)):
            # The agent carries on by itself after the same message.
            self.assertEqual(backend.request("POST", "/idle_tick", body={"thread_id": tid})[1], {"ok": True})
            events += read_turn(reader)
        self.assertEqual([e["message"] for e in events if e["type"] == "send_error"],
                         [left["error"]] if "error" in left else [])

        answered = self.tool_results(text)
        for call_id, expected in results.items():
            self.assertIn(expected, answered.get(call_id, ""), call_id)
        if results:
            # Every call the answer made is answered, once.
            self.assertEqual(len(answered), self.calls_made(answer))
        if "tasks" in left:
            tasks = backend.request("GET", "/kanban/tasks?origin_thread_id=" + tid)[1]["tasks"]
            self.assertEqual(len(tasks), left["tasks"])
        if "profile" in left:
            ticket = backend.confirmed_request("POST", "/about_you/unlock")[1]["ticket"]
            profile = backend.request("GET", "/about_you", headers={"X-About-You-Ticket": ticket})[1]
            self.assertEqual(profile["markdown"], left["profile"])
        if "deliverables" in left:
            self.assertEqual(backend.request("GET", "/results/projects")[1]["total_count"], left["deliverables"])
        if "results_files" in left:
            folder = backend.home / "Documents" / "Kavo" / "Results"
            files = sorted(str(p.relative_to(folder)) for p in folder.rglob("*") if p.is_file()) if folder.exists() else []
            self.assertEqual(files, left["results_files"])
        if "shard" in left:
            name, content = left["shard"]
            shard = backend.home / ".kavo" / "memory" / "shards" / name
            self.assertEqual(shard.read_text(encoding="utf-8") if shard.exists() else None, content)
        if "jobs" in left:
            title, count = left["jobs"]
            jobs = backend.request("GET", "/jobs")[1]["jobs"]
            self.assertEqual(len([job for job in jobs if job["title"] == title]), count)
        if "largest_request" in left:
            self.assertLess(max(len(json.dumps(r)) for r in self.requests_for(text)), left["largest_request"])
        if "reply" in left:
            stored = backend.request("GET", "/chat/messages?thread_id=" + tid)[1]
            self.assertEqual(stored[-1]["role"], "assistant")
            self.assertEqual(stored[-1]["content"], left["reply"])
            self.assertEqual(events[-1 - [e["type"] for e in reversed(events)].index("message_update")]["text"],
                             left["reply"])

    def mount_results_disk(self, backend, size):
        """The backend's Results folder on a disk of its own that holds `size`; to be unmounted."""
        folder = backend.home / "Documents" / "Kavo" / "Results"
        folder.mkdir(parents=True)
        if not mount_small_disk(folder, size):
            self.skipTest("a small disk of its own needs root, mount and tmpfs")
        return folder

    @staticmethod
    def calls_made(answer):
        """How many of the answers' calls reach the backend before it stops reading each answer."""
        made, reply_total = 0, 0
        for one in answer if isinstance(answer, list) else [answer]:
            answer_total = 0
            for entry in one["tool_calls"] * one.get("call_copies", 1):
                pattern = entry.get("arguments_repeat")
                size = len(pattern["head"]) + pattern["times"] + len(pattern["tail"]) if pattern else 0
                made += 1
                answer_total += size
                reply_total += size
                if (answer_total > tool_loop.MAX_ANSWER_CALL_CHARACTERS
                        or reply_total > tool_loop.MAX_REPLY_CALL_CHARACTERS):
                    break
        return made

    @staticmethod
    def requests_for(text):
        """The requests the model was sent for the message `text`."""
        found = []
        for request in model.requests():
            users = [m for m in request["messages"] if m.get("role") == "user"]
            if users and users[-1].get("content") == text:
                found.append(request)
        return found

    @classmethod
    def tool_results(cls, text):
        """The results the model was last given for the answers to `text`, by call id."""
        for request in reversed(cls.requests_for(text)):
            messages = request["messages"]
            if messages[-1].get("role") == "tool":
                return {m["tool_call_id"]: m["content"] for m in messages if m.get("role") == "tool"}
        return {}


if __name__ == "__main__":
    unittest.main()
