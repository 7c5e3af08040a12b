"""The board's workers against a real process: how many run at once, a claim that outlives its time,
a model that never finishes, and a worker's turn through the agent's tools and questions."""

import json
import unittest
from datetime import datetime, timezone

from .helpers import BackendProcess, ScriptedModel, wait_until

START = 2000000000


def stamp(ts):
    moment = datetime.fromtimestamp(ts, tz=timezone.utc)
    return moment.strftime("%Y-%m-%dT%H:%M:%S.") + "%06dZ" % moment.microsecond


class BoardCase(unittest.TestCase):
    ENV = None

    def setUp(self):
        self.backend = BackendProcess(env=self.ENV).start()
        self.addCleanup(self.backend.cleanup)

    def request(self, method, path, body=None):
        status, reply = self.backend.request(method, path, body=body)[:2]
        self.assertIn(status, (200, 201), reply)
        return reply

    def configure(self, **section):
        self.request("POST", "/preferences", {"_config_kanban": dict({"tick_seconds": 0.05}, **section)})

    def create(self, title, **extra):
        return self.request("POST", "/kanban/tasks", dict({"title": title}, **extra))

    def task(self, task_id):
        return self.request("GET", "/kanban/tasks/" + task_id)

    def runs(self, task_id):
        return self.request("GET", "/kanban/tasks/%s/runs" % task_id)["runs"]

    def at(self, seconds):
        self.request("POST", "/test/kanban/clock", {"now": START + seconds})

    def dispatcher_looks_again(self, passes=10):
        ticks = self.request("GET", "/test/kanban/ticks")["ticks"]
        self.assertTrue(wait_until(lambda: self.request("GET", "/test/kanban/ticks")["ticks"] >= ticks + passes, 10))

    def statuses(self, tasks):
        return [self.task(t["id"])["status"] for t in tasks]

    def use_model(self, model):
        self.request("POST", "/preferences", {
            "inference_engine": "external", "use_external_backend": True, "mlx_enabled": False,
            "backend_base_url": model.base_url, "backend_api_key": "", "external_model": "kavo-test-chat"})


class KanbanLanesTest(BoardCase):
    def test_each_lane_runs_as_many_workers_as_it_says(self):
        # (the section's "concurrency", the tasks' assignee, how many of five run at once)
        rows = [
            ({}, "general", 3),
            ({}, "research", 2),
            ({}, "code_readonly", 4),
            ({"general": 5}, "general", 5),
            ({"general": 1}, "general", 1),
            ({"general": 0}, "general", 0),
            ({}, "job:job_0123456789", 1),
            ({"job:job_0123456789": 2}, "job:job_0123456789", 2),
        ]
        self.request("POST", "/test/kanban/worker_mode", {"mode": "hold"})
        for lanes, assignee, running in rows:
            with self.subTest(lanes=lanes, assignee=assignee):
                self.configure(concurrency=lanes)
                tasks = [self.create("Task %d" % n, assignee=assignee) for n in range(5)]
                if running:
                    self.assertTrue(wait_until(lambda: self.statuses(tasks).count("in_progress") == running, 10),
                                    self.statuses(tasks))
                self.dispatcher_looks_again()
                self.assertEqual(sorted(self.statuses(tasks)), sorted(["in_progress"] * running +
                                                                      ["ready"] * (5 - running)))
                health = self.request("GET", "/kanban/dispatcher/health")["dispatcher"]
                self.assertEqual(health["active_workers"], running)
                for task in tasks:
                    self.request("POST", "/kanban/tasks/%s/cancel" % task["id"], {})
                self.assertTrue(wait_until(
                    lambda: self.request("GET", "/kanban/dispatcher/health")["dispatcher"]["active_workers"] == 0))

    def test_lanes_of_two_assignees_run_side_by_side(self):
        self.request("POST", "/test/kanban/worker_mode", {"mode": "hold"})
        self.configure(concurrency={"general": 2, "research": 1})
        general = [self.create("General %d" % n) for n in range(3)]
        research = [self.create("Research %d" % n, assignee="research") for n in range(3)]
        self.assertTrue(wait_until(lambda: self.statuses(general + research).count("in_progress") == 3, 10))
        self.dispatcher_looks_again()
        self.assertEqual(self.statuses(general).count("in_progress"), 2)
        self.assertEqual(self.statuses(research).count("in_progress"), 1)


class KanbanClaimTest(BoardCase):
    def test_a_claim_that_outlives_its_time_is_taken_back(self):
        self.at(0)
        self.configure(default_claim_ttl_seconds=60, retry_backoff_base_seconds=30, concurrency={"general": 1})
        self.request("POST", "/test/kanban/worker_mode", {"mode": "hold"})
        stuck = self.create("Stuck")
        self.assertTrue(wait_until(lambda: self.task(stuck["id"])["status"] == "in_progress", 10))
        waiting = self.create("Waiting its turn")
        self.assertEqual(self.task(stuck["id"])["claim_expires_at"], stamp(START + 60))

        # Until the claim's time is up the task stays with its worker, and the lane stays full.
        self.at(59)
        self.dispatcher_looks_again()
        self.assertEqual(self.statuses([stuck, waiting]), ["in_progress", "ready"])

        self.at(61)
        self.assertTrue(wait_until(lambda: self.task(stuck["id"])["status"] == "ready", 10), self.task(stuck["id"]))
        taken_back = self.task(stuck["id"])
        self.assertEqual((taken_back["failure_count"], taken_back["claim_handle"], taken_back["claim_expires_at"]),
                         (1, "", ""))
        self.assertEqual(taken_back["next_eligible_at"], stamp(START + 91)[:19] + "Z")
        run = self.runs(stuck["id"])[0]
        self.assertEqual((run["outcome"], run["typed_reason"]), ("crashed", "claim_expired"))
        self.assertEqual(run["metadata"]["progress_log"][-1]["phase"], "error")
        # The freed lane takes up the next task.
        self.assertTrue(wait_until(lambda: self.task(waiting["id"])["status"] == "in_progress", 10))

        # The stopped worker writes nothing more into the attempt it lost.
        self.request("POST", "/test/kanban/release")
        self.assertTrue(wait_until(lambda: self.task(waiting["id"])["status"] == "done", 10))
        self.assertEqual(self.runs(stuck["id"])[0], run)
        self.assertEqual(self.task(stuck["id"])["status"], "ready")


class KanbanWorkerActivityTest(BoardCase):
    """A worker's attempt is listed in the activity, as the agent's other work is."""

    def activity(self, task_id):
        recent = self.request("GET", "/activity/status")["recent"]
        return [e for e in recent if e.get("source") == "kanban-worker" and e.get("job_id") == task_id]

    def test_an_attempt_is_listed_from_its_start_to_its_end(self):
        # (worker mode, board settings, the states listed, words of the last summary)
        rows = [("normal", {}, ["started", "progress", "completed"], "Finished the board task"),
                ("fail", {"failure_limit": 1}, ["started", "error"], "Gave up on the board task"),
                ("fail", {"failure_limit": 3, "retry_backoff_base_seconds": 600}, ["started", "error"], "tried again"),
                ("block", {}, ["started", "stopped"], "Needs input")]
        for mode, section, states, words in rows:
            with self.subTest(mode=mode, section=section):
                self.request("POST", "/test/kanban/worker_mode", {"mode": mode})
                self.configure(**section)
                task = self.create("Sort the photos " + mode, origin_thread_id="thread-photos")
                self.assertTrue(wait_until(lambda: [e["state"] for e in self.activity(task["id"])] == states, 10),
                                self.activity(task["id"]))
                events = self.activity(task["id"])
                self.assertIn(words, events[-1]["summary"])
                self.assertIn("Sort the photos", events[0]["summary"])
                self.assertEqual((events[0]["meta"]["kanban_task_id"], events[0]["meta"]["task_title"],
                                  events[0]["thread_id"]), (task["id"], task["title"], "thread-photos"))
                self.assertEqual(len({e["run_id"] for e in events}), 1)
                self.request("POST", "/kanban/tasks/%s/cancel" % task["id"], {})

    def test_an_attempt_the_user_cancels_ends_its_entry(self):
        self.request("POST", "/test/kanban/worker_mode", {"mode": "hold"})
        self.configure()
        task = self.create("Wait for me")
        self.assertTrue(wait_until(lambda: [e["state"] for e in self.activity(task["id"])] == ["started"], 10))
        self.request("POST", "/kanban/tasks/%s/cancel" % task["id"], {})
        self.assertTrue(wait_until(lambda: self.activity(task["id"])[-1]["state"] == "cancelled", 10))
        active = self.request("GET", "/activity/status")["active"]
        self.assertFalse([e for e in active if e.get("job_id") == task["id"]])


class KanbanDrippingModelTest(BoardCase):
    """A model that sends its answer a byte a second outlives the reply's deadline (shortened here)."""

    ENV = {"KAVO_TEST_REPLY_SECONDS": "1"}

    def test_a_worker_turn_ends_at_the_reply_deadline(self):
        model = ScriptedModel()
        self.addCleanup(model.close)
        model.script([{"match": "", "reply": "Slowly, one byte at a time", "byte_delay": 1.0}])
        self.at(0)
        self.use_model(model)
        self.configure(retry_backoff_base_seconds=30, failure_limit=3)
        task = self.create("Summarise the notes")
        self.assertTrue(wait_until(lambda: self.task(task["id"])["failure_count"] == 1, 60), self.task(task["id"]))
        waiting = self.task(task["id"])
        self.assertEqual((waiting["status"], waiting["last_attempt"]), ("ready", 1))
        run = self.runs(task["id"])[0]
        self.assertEqual((run["outcome"], run["typed_reason"]), ("timed_out", "timed_out"))
        self.assertIn("ran out of time", run["error"])
        self.assertEqual(run["summary"], "")


def tool_call(name, arguments, call_id):
    return {"name": name, "arguments": arguments, "id": call_id}


class KanbanWorkerToolsTest(BoardCase):
    """A worker's turn is the agent's: the same tools, the same questions (naming the task) and its
    steps in the run's progress log."""

    def setUp(self):
        super().setUp()
        self.model = ScriptedModel()
        self.addCleanup(self.model.close)
        self.backend.allow_shell()
        self.use_model(self.model)
        self.configure()

    def pending_shell(self):
        pending = {}

        def listed():
            pending.clear()
            pending.update(self.backend.request("GET", "/app/confirm/pending")[1])
            return pending.get("type") == "shell"
        self.assertTrue(wait_until(listed, 10))
        return pending

    def answer(self, pending, choice):
        reply = self.request("POST", "/app/confirm/respond", {"request_id": pending["request_id"], "choice": choice})
        self.assertEqual(reply["status"], "resolved")

    def test_a_worker_runs_a_command_after_the_user_allows_it_and_saves_a_deliverable(self):
        self.model.script([
            {"match": "Tidy the downloads", "once": True, "reply": "First the folder.",
             "tool_calls": [tool_call("shell", {"command": "touch made-by-the-task"}, "cmd")]},
            {"match": "Tidy the downloads", "after_tool": True, "once": True,
             "tool_calls": [tool_call("commit_results_deliverable",
                                      {"title": "Downloads report", "content_type": "markdown",
                                       "content": "# Done\n\nTidied."}, "save")]},
            {"match": "Tidy the downloads", "after_tool": True, "reply": "Tidied; the report is in Results."}])
        task = self.create("Tidy the downloads", body="Keep what is new.", origin_thread_id="thread-tidy")
        pending = self.pending_shell()
        self.assertEqual({k: pending.get(k) for k in ("command", "task_id", "task_title", "thread_id")},
                         {"command": "touch made-by-the-task", "task_id": task["id"],
                          "task_title": "Tidy the downloads", "thread_id": "thread-tidy"})
        self.answer(pending, "allow_once")
        self.assertTrue(wait_until(lambda: self.task(task["id"])["status"] == "done", 20), self.task(task["id"]))
        self.assertTrue((self.backend.home / "made-by-the-task").exists())

        run = self.runs(task["id"])[0]
        self.assertEqual(run["summary"], "Tidied; the report is in Results.")
        steps = [(e["phase"], e.get("tool", ""), e.get("call_id", "") != "") for e in run["metadata"]["progress_log"]]
        self.assertEqual(steps, [("status", "", False), ("start", "compose_result", True), ("status", "", False),
                                 ("start", "shell", True), ("done", "shell", True),
                                 ("start", "commit_results_deliverable", True),
                                 ("done", "commit_results_deliverable", True), ("done", "compose_result", True)])
        log_entries = run["metadata"]["progress_log"]
        self.assertEqual(log_entries[2]["note"], "First the folder.")
        self.assertEqual(log_entries[3]["args_preview"], "touch made-by-the-task")
        self.assertEqual(log_entries[3]["call_id"], log_entries[4]["call_id"])
        self.assertIn("The command finished.", log_entries[4]["result_preview"])

        projects = self.request("GET", "/results/projects")
        titles = [(p["title"], p["thread_id"]) for p in projects["projects"]]
        self.assertIn(("Downloads report", "thread-tidy"), titles)
        # The model was offered the agent's tools and told each call's result.
        requests = self.model.requests()
        self.assertIn("shell", [t["function"]["name"] for t in requests[0]["tools"]])
        self.assertEqual([m["tool_call_id"] for m in requests[1]["messages"] if m["role"] == "tool"], ["cmd"])

    def test_a_refused_or_switched_off_command_does_not_run(self):
        rows = [
            ("denied", "deny", "denied by the user"),
            ("shell off", None, "Shell commands are turned off"),
        ]
        for name, choice, told in rows:
            with self.subTest(name):
                if choice is None:
                    self.request("POST", "/preferences", {"allow_shell_execute": False})
                marker = "refused-" + name.replace(" ", "-")
                self.model.script([
                    {"match": name, "once": True, "tool_calls": [tool_call("shell", {"command": "touch " + marker},
                                                                           "cmd")]},
                    {"match": name, "after_tool": True, "quote_tool_results": True, "reply": "Stopped."}])
                task = self.create("Task " + name)
                if choice is not None:
                    self.answer(self.pending_shell(), choice)
                self.assertTrue(wait_until(lambda: self.task(task["id"])["status"] == "done", 20),
                                self.task(task["id"]))
                self.assertFalse((self.backend.home / marker).exists())
                run = self.runs(task["id"])[0]
                self.assertIn(told, run["summary"])
                shell_end = [e for e in run["metadata"]["progress_log"] if e.get("tool") == "shell"][-1]
                self.assertEqual(shell_end["phase"], "error")

    def test_a_named_job_works_its_tasks_with_its_own_tools_only(self):
        job = self.request("POST", "/jobs", {"title": "Citation checker", "owns": "Checking sources",
                                             "never": "Editing drafts", "base_profile": "research",
                                             "deny_tools": ["remember"]})
        self.model.script([
            {"match": "Check the sources", "once": True,
             "tool_calls": [tool_call("shell", {"command": "touch made-by-the-job"}, "cmd")]},
            {"match": "Check the sources", "after_tool": True, "quote_tool_results": True, "reply": "Checked."}])
        task = self.create("Check the sources", assignee=job["assignee"])
        self.assertTrue(wait_until(lambda: self.task(task["id"])["status"] == "done", 20), self.task(task["id"]))
        first = self.model.requests()[0]
        self.assertEqual([t["function"]["name"] for t in first["tools"]], ["read_file", "commit_results_deliverable"])
        prompt = first["messages"][0]["content"]
        self.assertIn("Citation checker", prompt)
        self.assertIn("Editing drafts", prompt)
        # A tool the job was not given is refused, naming the ones it has.
        self.assertFalse((self.backend.home / "made-by-the-job").exists())
        self.assertIn("read_file, commit_results_deliverable", self.runs(task["id"])[0]["summary"])

    def test_a_retired_job_or_named_jobs_off_leaves_its_tasks_waiting(self):
        self.model.script([{"match": "", "reply": "Done."}])
        rows = [("retired", lambda job: self.request("POST", "/jobs/%s/retire" % job["id"], {})),
                ("jobs off", lambda job: self.request("POST", "/preferences", {"_config_jobs": {"enabled": False}}))]
        for name, pause in rows:
            with self.subTest(name):
                job = self.request("POST", "/jobs", {"title": "Editor " + name})
                pause(job)
                task = self.create("Edit " + name, assignee=job["assignee"])
                self.dispatcher_looks_again()
                self.assertEqual(self.task(task["id"])["status"], "ready")
        # Named jobs back on, the job that is not retired takes its task up.
        self.request("POST", "/preferences", {"_config_jobs": {"enabled": True}})
        self.assertTrue(wait_until(lambda: self.task(task["id"])["status"] == "done", 20), self.task(task["id"]))

    def test_a_worker_files_at_most_the_tasks_a_message_may(self):
        self.request("POST", "/test/kanban/worker_mode", {"mode": "normal"})
        self.model.script([
            {"match": "Plan the move", "once": True, "call_copies": 12,
             "tool_calls": [tool_call("kanban_create_task", {"title": "Pack a box"}, "file")]},
            {"match": "Plan the move", "after_tool": True, "reply": "Filed."},
            {"match": "Pack a box", "reply": "Packed."}])
        task = self.create("Plan the move")
        self.assertTrue(wait_until(lambda: self.task(task["id"])["status"] == "done", 20), self.task(task["id"]))
        listing = self.request("GET", "/kanban/tasks?limit=200")["tasks"]
        self.assertEqual(len([t for t in listing if t["title"] == "Pack a box"]), 10)
        ends = [e for e in self.runs(task["id"])[0]["metadata"]["progress_log"]
                if e.get("tool") == "kanban_create_task" and e["phase"] in ("done", "error")]
        self.assertEqual([e["phase"] for e in ends], ["done"] * 10 + ["error"] * 2)
        self.assertIn("at most 10 tasks", json.dumps(ends[-1]))


if __name__ == "__main__":
    unittest.main()
