"""The task board against a real process: records, actions, the dispatcher and the stream."""

import socket
import time
import unittest
from datetime import datetime, timezone

from .helpers import BackendProcess, ScriptedModel, SSEReader, wait_until


def retry_stamp(ts):
    return datetime.fromtimestamp(ts, tz=timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")


class KanbanTest(unittest.TestCase):
    def setUp(self):
        self.backend = BackendProcess().start()
        self.addCleanup(self.backend.cleanup)

    def request(self, method, path, body=None):
        return self.backend.request(method, path, body=body)[:2]

    def configure(self, **section):
        status, _ = self.request("POST", "/preferences", {"_config_kanban": section})
        self.assertEqual(status, 200)

    def hold_workers(self):
        self.assertEqual(self.request("POST", "/test/kanban/worker_mode", {"mode": "hold"})[0], 200)

    def create(self, title, **extra):
        status, task = self.request("POST", "/kanban/tasks", dict({"title": title, "body": "", "assignee": "general",
                                                                    "priority": 3, "tags": []}, **extra))
        self.assertEqual(status, 201)
        return task

    def task(self, task_id):
        return self.request("GET", "/kanban/tasks/" + task_id)[1]

    def test_records_keep_their_json_types(self):
        self.hold_workers()
        parent = self.create("Parent", tags=["a"], specifier_profile="coder")
        child = self.create("Child", parent_ids=[parent["id"]])
        status, listing = self.request("GET", "/kanban/tasks?limit=200")
        self.assertEqual(status, 200)
        self.assertEqual([t["id"] for t in listing["tasks"]], [child["id"], parent["id"]])
        for task in listing["tasks"]:
            self.assertIsInstance(task["priority"], int)
            self.assertIsInstance(task["tags"], list)
            self.assertIsInstance(task["metadata"], dict)
            self.assertRegex(task["updated_at"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z$")
        self.assertEqual(child["status"], "todo")
        self.assertEqual(parent["metadata"], {"specifier_profile": "coder"})
        self.assertEqual(self.request("GET", "/kanban/tasks/nope")[0], 404)

    def test_dispatcher_runs_a_task_to_done_with_a_progress_log(self):
        self.configure(tick_seconds=0.1)
        reader = SSEReader(self.backend.port, "/kanban/stream", self.backend.token)
        self.addCleanup(reader.close)
        self.assertTrue(reader.status_line.endswith("200 OK"))
        self.assertTrue(reader.next_line().startswith(":"))
        task = self.create("Write the summary", origin_thread_id="thread1")
        self.assertTrue(wait_until(lambda: self.task(task["id"])["status"] == "done", 10))
        kinds = []
        while "completed" not in kinds:
            event = reader.next_event()
            self.assertEqual(event["origin_thread_id"], "thread1")
            kinds.append(event["kanban_event"])
        self.assertEqual(kinds[0], "created")
        self.assertIn("claimed", kinds)
        self.assertIn("progress", kinds)
        status, runs = self.request("GET", "/kanban/tasks/%s/runs" % task["id"])
        self.assertEqual(status, 200)
        run = runs["runs"][0]
        self.assertEqual(run["outcome"], "completed")
        self.assertIn("No language model is configured", run["summary"])
        log_entries = run["metadata"]["progress_log"]
        self.assertGreaterEqual(len(log_entries), 3)
        self.assertEqual(log_entries[0]["phase"], "status")
        self.assertTrue(log_entries[0]["note"].startswith("Started attempt"))
        steps = [entry for entry in log_entries if entry.get("tool") == "compose_result"]
        self.assertEqual([entry["phase"] for entry in steps], ["start", "done"])
        self.assertEqual(steps[0]["call_id"], steps[1]["call_id"])
        self.assertIn("No language model is configured", steps[1]["result_preview"])
        self.assertIs(run["harness_synthesized"], False)

    def test_failing_worker_backs_off_then_gives_up(self):
        self.configure(tick_seconds=0.05, failure_limit=2, retry_base_seconds=0.2)
        self.request("POST", "/test/kanban/worker_mode", {"mode": "fail"})
        task = self.create("Flaky")
        self.assertTrue(wait_until(lambda: self.task(task["id"])["failure_count"] == 1, 5))
        retrying = self.task(task["id"])
        self.assertEqual(retrying["status"], "ready")
        self.assertRegex(retrying["next_eligible_at"], r"Z$")
        self.assertTrue(wait_until(lambda: self.task(task["id"])["status"] == "blocked", 5))
        self.assertEqual(self.task(task["id"])["failure_count"], 2)
        runs = self.request("GET", "/kanban/tasks/%s/runs" % task["id"])[1]["runs"]
        self.assertEqual([r["outcome"] for r in runs], ["gave_up", "crashed"])

    def test_cancel_cascades_and_delete_refuses_parents_of_active_children(self):
        self.hold_workers()
        parent = self.create("Parent")
        child = self.create("Child", parent_ids=[parent["id"]])
        grandchild = self.create("Grandchild", parent_ids=[child["id"]])
        status, reply = self.request("DELETE", "/kanban/tasks/" + parent["id"])
        self.assertEqual(status, 409)
        self.assertEqual(reply["code"], "parent_of_active_children")
        self.assertIn("1 active child task", reply["error"])
        status, reply = self.request("POST", "/kanban/tasks/%s/cancel" % parent["id"], {"cascade": True})
        self.assertEqual(status, 200)
        self.assertEqual(sorted(reply["cancelled"]), sorted([parent["id"], child["id"], grandchild["id"]]))
        self.assertEqual(self.request("DELETE", "/kanban/tasks/" + parent["id"])[0], 200)

    def test_a_block_racing_the_dispatcher_claim_stays_blocked(self):
        self.configure(tick_seconds=0.01, max_concurrency=16)
        self.hold_workers()
        ids = []
        for n in range(20):
            task = self.create("Race %d" % n)
            self.request("POST", "/kanban/tasks/%s/block" % task["id"], {"reason": "manual"})
            ids.append(task["id"])
        time.sleep(0.3)
        self.assertEqual([self.task(i)["status"] for i in ids], ["blocked"] * len(ids))

    def test_clear_search_block_patch_and_jobs(self):
        self.hold_workers()
        a = self.create("Fix login form")
        b = self.create("Write release notes")
        self.request("POST", "/kanban/tasks/%s/block" % b["id"], {"reason": "manual"})
        self.assertEqual(self.task(b["id"])["status"], "blocked")
        status, hits = self.request("GET", "/kanban/tasks/search?q=login%20form&limit=20&semantic=true")
        self.assertEqual([t["id"] for t in hits["tasks"]], [a["id"]])
        self.assertIsInstance(hits["tasks"][0]["_search_score"], float)
        self.assertEqual(hits["tasks"][0]["_source"], "text")
        status, reply = self.request("PATCH", "/kanban/tasks/" + a["id"], {"status": "sideways"})
        self.assertEqual(status, 400)
        self.assertIn("error", reply)
        status, reply = self.request("PATCH", "/kanban/tasks/" + a["id"], {"priority": 1})
        self.assertEqual((status, reply["priority"]), (200, 1))
        # A worker that claimed the task before the block still runs until it is let go; then it can be cleared.
        self.request("POST", "/test/kanban/worker_mode", {"mode": "normal"})
        deadline = time.monotonic() + 5
        while True:
            status, reply = self.request("POST", "/kanban/tasks/clear", {"status": "blocked"})
            if reply["deleted_count"] or time.monotonic() > deadline:
                break
            time.sleep(0.05)
        self.assertEqual(reply, {"deleted_count": 1, "skipped_count": 0, "deleted_ids": [b["id"]]})
        status, job = self.request("POST", "/jobs", {"title": "Nightly digest"})
        self.assertEqual(status, 201)
        self.assertEqual(self.request("POST", "/jobs/%s/retire" % job["id"])[0], 200)
        status, jobs = self.request("GET", "/jobs")
        self.assertEqual(jobs["jobs"][0]["retired"], True)
        self.assertEqual(self.request("DELETE", "/jobs/" + job["id"])[0], 200)
        status, health = self.request("GET", "/kanban/dispatcher/health")
        self.assertIs(health["dispatcher"]["running"], True)

    def test_named_job_allowances_retire_and_delete(self):
        self.hold_workers()
        status, job = self.request("POST", "/jobs", {"title": "Digest", "owns": "the digest", "never": "email anyone",
                                                     "base_profile": "research",
                                                     "deny_tools": ["commit_results_deliverable", "remember"]})
        self.assertEqual((status, job["deny_tools"], job["compiled_tool_count"], job["tools"]),
                         (201, ["commit_results_deliverable", "remember"], 1, ["read_file"]))
        self.assertEqual(self.request("PATCH", "/jobs/" + job["id"], {"remove_deny_tools": ["remember"]})[0], 200)
        self.assertEqual(self.request("PATCH", "/jobs/" + job["id"], {"base_profile": "bash"})[0], 200)
        status, reply = self.request("PATCH", "/jobs/" + job["id"], {"base_profile": "root"})
        self.assertEqual(status, 400)
        listed = self.request("GET", "/jobs")[1]["jobs"][0]
        self.assertEqual((listed["base_profile"], listed["deny_tools"], listed["compiled_tool_count"]),
                         ("bash", ["commit_results_deliverable"], 2))
        # An active job cannot be deleted; retiring counts its unstarted tasks.
        status, reply = self.request("DELETE", "/jobs/" + job["id"])
        self.assertEqual(status, 409)
        self.assertIn("retire", reply["error"])
        for title in ("One", "Two"):
            task = self.create(title, assignee=job["assignee"])
            self.request("POST", "/kanban/tasks/%s/block" % task["id"], {"reason": "manual"})
        status, reply = self.request("POST", "/jobs/%s/retire" % job["id"])
        self.assertEqual((status, reply["stranded"]), (200, 2))
        self.assertEqual(self.request("DELETE", "/jobs/" + job["id"])[0], 200)
        self.assertEqual(self.request("GET", "/jobs")[1]["jobs"], [])

    def test_runs_newest_first_and_similar_scores(self):
        self.hold_workers()
        a = self.create("Fix the login form", metadata={"web_act_run_dir": "~/runs/a", "status": "x"})
        self.assertEqual(a["metadata"], {"web_act_run_dir": "~/runs/a"})
        b = self.create("Fix the login page")
        for attempt in (1, 2):
            status, _ = self.request("POST", "/test/kanban/run", {"task_id": b["id"], "attempt": attempt, "outcome": "crashed"})
            self.assertEqual(status, 201)
        runs = self.request("GET", "/kanban/tasks/%s/runs" % b["id"])[1]["runs"]
        self.assertEqual([r["attempt"] for r in runs][:2], sorted([r["attempt"] for r in runs], reverse=True)[:2])
        similar = self.request("GET", "/kanban/tasks/%s/similar" % a["id"])[1]["tasks"]
        self.assertEqual(similar[0]["id"], b["id"])
        self.assertAlmostEqual(similar[0]["_search_score"], 0.75)

    def test_scripted_run_keeps_its_progress_log(self):
        self.hold_workers()
        task = self.create("Render the chart")
        entry = {"ts": "2030-01-01T00:00:00Z", "phase": "done", "note": "Saved", "preview_thumb": "iVBORw0K"}
        status, _ = self.request("POST", "/test/kanban/run", {"task_id": task["id"], "outcome": "completed",
                                                             "progress_log": [entry]})
        self.assertEqual(status, 201)
        runs = self.request("GET", "/kanban/tasks/%s/runs" % task["id"])[1]["runs"]
        scripted = [r for r in runs if r["outcome"] == "completed"]
        self.assertEqual(scripted[0]["metadata"]["progress_log"], [entry])
        status, _ = self.request("POST", "/test/kanban/run", {"task_id": task["id"], "progress_log": ["text"]})
        self.assertEqual(status, 400)


class KanbanFailingModelTest(unittest.TestCase):
    """A worker whose model fails: each failure waits its backoff, and the limit ends the retries.

    The dispatcher's clock is fixed by the test, so the waits are read from the stored retry times
    and the attempts counted after the dispatcher has looked again, never timed."""

    START = 2000000000

    @classmethod
    def setUpClass(cls):
        cls.model = ScriptedModel()
        cls.model.script([{"match": "", "status": 500}], models=["tiny"], models_status=500)
        # Bound but never listening: every connection to it is refused at once.
        cls.refusing = socket.socket()
        cls.refusing.bind(("127.0.0.1", 0))

    @classmethod
    def tearDownClass(cls):
        cls.refusing.close()
        cls.model.close()

    def setUp(self):
        self.backend = BackendProcess().start()
        self.addCleanup(self.backend.cleanup)

    def request(self, method, path, body=None):
        status, reply = self.backend.request(method, path, body=body)[:2]
        self.assertEqual(status, 200 if method != "POST" or path != "/kanban/tasks" else 201, reply)
        return reply

    def task(self, task_id):
        return self.request("GET", "/kanban/tasks/" + task_id)

    def at(self, seconds):
        self.request("POST", "/test/kanban/clock", {"now": self.START + seconds})

    def dispatcher_looks_again(self, passes=10):
        ticks = self.request("GET", "/test/kanban/ticks")["ticks"]
        self.assertTrue(wait_until(lambda: self.request("GET", "/test/kanban/ticks")["ticks"] >= ticks + passes, 10))

    def use_model(self, base_url):
        self.request("POST", "/preferences", {
            "inference_engine": "external", "use_external_backend": True, "mlx_enabled": False,
            "backend_base_url": base_url, "backend_api_key": "", "external_model": "tiny",
            "_config_kanban": {"tick_seconds": 0.05, "failure_limit": 3, "retry_backoff_base_seconds": 30,
                               "retry_backoff_cap_seconds": 45}})

    def test_a_failing_model_waits_its_backoff_and_gives_up_at_the_limit(self):
        cases = [
            ("connection refused", lambda: "http://127.0.0.1:%d/v1" % self.refusing.getsockname()[1], "could not be reached"),
            ("server error", lambda: self.model.base_url, "HTTP 500"),
        ]
        for name, url, words in cases:
            with self.subTest(name):
                self.at(0)
                self.use_model(url())
                task_id = self.request("POST", "/kanban/tasks", {"title": "Look up the opening hours"})["id"]

                def failures():
                    return self.task(task_id)["failure_count"]

                # Each failure waits base x 2^(failures - 1), at most the cap, from the time it failed.
                waits = [(0, 1, 30), (30, 2, 75)]
                for moment, count, eligible in waits:
                    self.at(moment)
                    self.assertTrue(wait_until(lambda: failures() == count, 10), self.task(task_id))
                    waiting = self.task(task_id)
                    self.assertEqual((waiting["status"], waiting["last_attempt"]), ("ready", count))
                    self.assertEqual(waiting["next_eligible_at"], retry_stamp(self.START + eligible))
                    # Until its time comes the task is not claimed again.
                    self.at(eligible - 1)
                    self.dispatcher_looks_again()
                    self.assertEqual(self.task(task_id)["last_attempt"], count)

                # The third failure reaches the limit: the attempt gives up and the task waits, blocked,
                # for the user; it is never claimed again on its own.
                self.at(75)
                self.assertTrue(wait_until(lambda: self.task(task_id)["status"] == "blocked", 10), self.task(task_id))
                self.at(10 ** 6)
                self.dispatcher_looks_again()
                given_up = self.task(task_id)
                self.assertEqual((given_up["status"], given_up["last_attempt"], given_up["failure_count"],
                                  given_up["next_eligible_at"]), ("blocked", 3, 3, ""))
                runs = self.request("GET", "/kanban/tasks/%s/runs" % task_id)
                self.assertEqual(runs["total"], 3)
                self.assertEqual([(r["attempt"], r["outcome"]) for r in runs["runs"]],
                                 [(3, "gave_up"), (2, "crashed"), (1, "crashed")])
                for run in runs["runs"]:
                    self.assertIn(words, run["error"])
                    # The worker's log ends in the failure, not in a step that reads as done.
                    last = run["metadata"]["progress_log"][-1]
                    self.assertEqual(last["phase"], "error", run["metadata"]["progress_log"])
                    self.assertIn(words, last["note"])

                # Unblocked, it retries with the whole limit before it: one more failure waits again.
                self.request("POST", "/kanban/tasks/%s/unblock" % task_id)
                self.assertTrue(wait_until(lambda: self.task(task_id)["last_attempt"] == 4, 10), self.task(task_id))
                self.assertTrue(wait_until(lambda: failures() == 1, 10), self.task(task_id))
                retried = self.task(task_id)
                self.assertEqual((retried["status"], retried["next_eligible_at"]),
                                 ("ready", retry_stamp(self.START + 10 ** 6 + 30)))

    def test_backoff_off_retries_at_once_up_to_the_limit(self):
        self.at(0)
        self.use_model("http://127.0.0.1:%d/v1" % self.refusing.getsockname()[1])
        self.request("POST", "/preferences", {"_config_kanban": {"tick_seconds": 0.05, "failure_limit": 2,
                                                                 "retry_backoff_base_seconds": 0}})
        task_id = self.request("POST", "/kanban/tasks", {"title": "Check the weather"})["id"]
        self.assertTrue(wait_until(lambda: self.task(task_id)["status"] == "blocked", 10), self.task(task_id))
        self.dispatcher_looks_again()
        self.assertEqual(self.task(task_id)["last_attempt"], 2)


class KanbanRunsPageTest(unittest.TestCase):
    """A task with many attempts answers its newest runs a page at a time, with the count of all."""

    def setUp(self):
        self.backend = BackendProcess().start()
        self.addCleanup(self.backend.cleanup)

    def test_runs_limit_answers_the_newest_and_the_total(self):
        self.assertEqual(self.backend.request("POST", "/test/kanban/worker_mode", body={"mode": "hold"})[0], 200)
        self.assertEqual(self.backend.request("POST", "/preferences", body={"_config_kanban": {"enabled": False}})[0], 200)
        status, task = self.backend.request("POST", "/kanban/tasks", body={"title": "Retried for days"})[:2]
        self.assertEqual(status, 201)
        for attempt in range(1, 31):
            self.assertEqual(self.backend.request("POST", "/test/kanban/run", body={
                "task_id": task["id"], "attempt": attempt, "outcome": "crashed"})[0], 201)
        cases = [
            # query, attempts answered
            ("", list(range(30, 0, -1))),
            ("?limit=5", [30, 29, 28, 27, 26]),
            ("?limit=0", [30]),
            ("?limit=100000", list(range(30, 0, -1))),
        ]
        for query, attempts in cases:
            with self.subTest(query or "no limit"):
                status, reply = self.backend.request("GET", "/kanban/tasks/%s/runs%s" % (task["id"], query))[:2]
                self.assertEqual(status, 200)
                self.assertEqual([r["attempt"] for r in reply["runs"]], attempts)
                self.assertEqual(reply["total"], 30)
        status, reply = self.backend.request("GET", "/kanban/tasks/%s/runs?limit=many" % task["id"])[:2]
        self.assertEqual(status, 400)


class KanbanRestartTest(unittest.TestCase):
    """An attempt under way when the backend went away has no worker in the next process."""

    def test_an_attempt_the_last_process_left_open_ends_and_the_task_runs_again(self):
        for ending in ("quit", "crash"):
            with self.subTest(ending=ending):
                first = BackendProcess().start()
                self.addCleanup(first.cleanup)
                self.assertEqual(first.request("POST", "/preferences", body={"_config_kanban": {"tick_seconds": 0.1}})[0], 200)
                self.assertEqual(first.request("POST", "/test/kanban/worker_mode", body={"mode": "hold"})[0], 200)
                status, task = first.request("POST", "/kanban/tasks", body={"title": "Write the weekly report"})[:2]
                self.assertEqual(status, 201)
                self.assertTrue(wait_until(
                    lambda: first.request("GET", "/kanban/tasks/" + task["id"])[1]["status"] == "in_progress", 10))
                if ending == "crash":
                    first.proc.kill()
                    first.proc.wait()
                else:
                    first.stop()

                second = BackendProcess(home=str(first.home), token=first.token).start()
                self.addCleanup(second.cleanup)

                def runs():
                    return second.request("GET", "/kanban/tasks/%s/runs" % task["id"])[1]["runs"]

                stale = [r for r in runs() if r["attempt"] == 1][0]
                self.assertIn(stale["outcome"], ("crashed", "cancelled"))
                self.assertTrue(stale["ended_at"])
                # The worker loop of the new process takes the task up again and finishes it.
                self.assertTrue(wait_until(
                    lambda: second.request("GET", "/kanban/tasks/" + task["id"])[1]["status"] == "done", 10))
                self.assertEqual([r["outcome"] for r in runs()], ["completed", stale["outcome"]])
                health = second.request("GET", "/kanban/dispatcher/health")[1]
                self.assertEqual(health["counts"]["in_progress"], 0)


if __name__ == "__main__":
    unittest.main()
