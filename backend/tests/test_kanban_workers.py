"""The board's workers against a real process: how many run at once and a claim that outlives its time."""

import unittest
from datetime import datetime, timezone

from .helpers import BackendProcess, wait_until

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


if __name__ == "__main__":
    unittest.main()
