"""The setup runner: the optional tools of the first-run wizard and the Network pane's local search.

POST "setup/run" {"steps": [...]} starts a run of the named steps ("searxng", "kraken", "playwright",
"utility_model"), taken in that order. Each step takes SETUP_SECONDS and is simulated: local search
switches the container on (as the Network pane's own setup did), the others leave a marked folder
under ~/.kavo. "setup/status" answers {"running", "retry_running", "step", "message", "error",
"progress"}: "step" names the running step, "done" at the end or "failed" when a step failed, and
"progress" lists finished steps and "<id>_skipped". POST "setup/skip_step?step=<id>" skips a step
(running, failed or still to come); POST "setup/retry_step?step=<id>" runs a failed step again and
answers 409 while a retry runs.

POST "setup/complete" closes the first-run setup: 409 with "error" while the recommended run's model
is unverified ("first_run_setup_state" "configuring"), else "wizard_done = true" is written to
~/.kavo/kavo_config.toml, which the app reads at launch.

Test hosts script faults with POST "test/setup/script" {"fail": {"<id>": "docker" | text},
"fail_times": n, "retry_conflicts": n, "step_seconds": s}; {} clears the script.
"""

from __future__ import annotations

import json
import os
import threading
import time

from ..private_files import encoded_text, text_for_update
from ..server import HttpError
from . import settings_network

STEP_ORDER = ("searxng", "kraken", "playwright", "utility_model")
SETUP_SECONDS = float(os.environ.get("KAVO_STANDIN_SETUP_SECONDS", "2"))
DOCKER_DENIED = ("permission denied while trying to connect to the Docker daemon socket at "
                 "unix:///var/run/docker.sock")
SIMULATED_FOLDERS = {"kraken": "kraken-venv", "playwright": "playwright-venv", "utility_model": "mlx-utility-venv"}
NOT_VERIFIED = "The local model is not verified yet. Finish the model setup, then continue."


class SetupRunner:
    """One run at a time, advanced by the clock whenever it is looked at; kept in SQLite."""

    def __init__(self, app):
        self.app = app
        self.lock = threading.Lock()
        self.script = {}

    # Storage -----------------------------------------------------------------

    def load(self):
        row = self.app.db.execute("SELECT state FROM setup_runner WHERE id = 1").fetchone()
        return json.loads(row[0]) if row else None

    def save(self, run):
        self.app.db.execute("INSERT INTO setup_runner (id, state) VALUES (1, ?) "
                            "ON CONFLICT(id) DO UPDATE SET state = excluded.state", (json.dumps(run),))

    def step_seconds(self):
        value = self.script.get("step_seconds")
        return float(value) if isinstance(value, (int, float)) and not isinstance(value, bool) else SETUP_SECONDS

    # Faults ------------------------------------------------------------------

    def scripted_failure(self, step):
        fail = self.script.get("fail")
        if not isinstance(fail, dict) or step not in fail:
            return None
        left = self.script.get("fail_times_left", {})
        if left.get(step, 0) <= 0:
            return None
        left[step] -= 1
        text = fail[step]
        if text == "docker":
            text = DOCKER_DENIED
        return "%s: %s" % (step, text)

    # The simulated installs --------------------------------------------------

    def install(self, step):
        if step == "searxng":
            settings_network.finish_local_search_setup(self.app)
            return
        folder = self.app.config.kavo_dir / SIMULATED_FOLDERS[step]
        folder.mkdir(parents=True, exist_ok=True)
        (folder / "SIMULATED").write_text("Installed by the stand-in backend's simulated setup; nothing runs here.\n")

    # The clock -----------------------------------------------------------------

    def advance(self, run, now):
        seconds = self.step_seconds()
        retry = run.get("retry")
        if retry:
            if now - retry["started"] < seconds:
                return
            run["retry"] = None
            step = retry["step"]
            failure = self.scripted_failure(step)
            if failure:
                run["failed"] = {"step": step, "error": failure}
                return
            run["failed"] = None
            self.finish(run, step, now)
        while not run["failed"] and run["index"] < len(run["steps"]):
            step = run["steps"][run["index"]]
            if step + "_skipped" in run["progress"]:
                run["index"] += 1
                run["step_started"] = now
                continue
            if now - run["step_started"] < seconds:
                return
            failure = self.scripted_failure(step)
            if failure:
                run["failed"] = {"step": step, "error": failure}
                return
            self.finish(run, step, run["step_started"] + seconds)

    def finish(self, run, step, when):
        self.install(step)
        run["progress"].append(step)
        run["index"] += 1
        run["step_started"] = when

    def status(self):
        with self.lock:
            run = self.load()
            if run is None:
                return {"running": False, "retry_running": False, "step": "", "message": "", "error": "",
                        "progress": []}
            self.advance(run, time.time())
            self.save(run)
            retrying = bool(run.get("retry"))
            if retrying:
                step, error = run["retry"]["step"], ""
            elif run["failed"]:
                step, error = "failed", run["failed"]["error"]
            elif run["index"] >= len(run["steps"]):
                step, error = "done", ""
            else:
                step, error = run["steps"][run["index"]], ""
            return {"running": step not in ("done", "failed"), "retry_running": retrying, "step": step,
                    "message": "", "error": error, "progress": list(run["progress"])}

    # Requests ------------------------------------------------------------------

    def start(self, steps):
        with self.lock:
            fail = self.script.get("fail")
            times = self.script.get("fail_times", 1)
            self.script["fail_times_left"] = {name: times for name in fail} if isinstance(fail, dict) else {}
            ordered = [name for name in STEP_ORDER if name in steps]
            self.save({"steps": ordered, "index": 0, "step_started": time.time(), "progress": [],
                       "failed": None, "retry": None})

    def skip(self, step):
        with self.lock:
            run = self.load()
            if run is None or step not in run["steps"]:
                raise HttpError(400, "%s is not part of this setup run" % step)
            now = time.time()
            self.advance(run, now)
            if step in run["progress"] or step + "_skipped" in run["progress"]:
                self.save(run)
                return
            run["progress"].append(step + "_skipped")
            current = run["steps"][run["index"]] if run["index"] < len(run["steps"]) else None
            if run["failed"] and run["failed"]["step"] == step:
                run["failed"] = None
            if run.get("retry") and run["retry"]["step"] == step:
                run["retry"] = None
            if current == step:
                run["index"] += 1
                run["step_started"] = now
            self.save(run)

    def retry(self, step):
        with self.lock:
            conflicts = self.script.get("retry_conflicts", 0)
            if isinstance(conflicts, int) and conflicts > 0:
                self.script["retry_conflicts"] = conflicts - 1
                return 409, {"message": "A retry of %s is already in progress." % step}
            run = self.load()
            if run is None:
                raise HttpError(400, "No setup run to retry.")
            now = time.time()
            self.advance(run, now)
            if run.get("retry"):
                self.save(run)
                return 409, {"message": "A retry of %s is already in progress." % run["retry"]["step"]}
            if not run["failed"] or run["failed"]["step"] != step:
                self.save(run)
                raise HttpError(400, "%s has not failed." % step)
            run["retry"] = {"step": step, "started": now}
            self.save(run)
            return 200, {"ok": True, "message": "Retrying %s." % step}


def _config_lines_without_wizard_done(path):
    lines = text_for_update(path).splitlines()
    return [line for line in lines if not line.strip().startswith("wizard_done")]


def _write_config_lines(path, lines):
    temporary = path.with_name(path.name + ".tmp")
    temporary.write_bytes(encoded_text("\n".join(lines) + "\n"))
    os.replace(temporary, path)


def clear_wizard_done(kavo_dir):
    """Drops "wizard_done" from kavo_config.toml, so the next launch runs setup again."""
    path = kavo_dir / "kavo_config.toml"
    if path.exists():
        _write_config_lines(path, _config_lines_without_wizard_done(path))


def write_wizard_done(kavo_dir):
    """Sets "wizard_done = true" in kavo_config.toml, keeping every other line."""
    path = kavo_dir / "kavo_config.toml"
    kept = _config_lines_without_wizard_done(path)
    # A top-level key must come before the first table.
    first_table = next((i for i, line in enumerate(kept) if line.strip().startswith("[")), len(kept))
    kept.insert(first_table, "wizard_done = true")
    kavo_dir.mkdir(parents=True, exist_ok=True)
    _write_config_lines(path, kept)


def register(app):
    app.migrate("setup_runner", [
        "CREATE TABLE IF NOT EXISTS setup_runner (id INTEGER PRIMARY KEY CHECK (id = 1), state TEXT NOT NULL)",
    ])
    runner = SetupRunner(app)

    def step_query(req):
        step = req.query.get("step", "")
        if step not in STEP_ORDER:
            raise HttpError(400, "unknown setup step")
        return step

    @app.post("setup/run")
    def run_setup(req):
        body = req.json
        steps = body.get("steps") if isinstance(body, dict) else None
        if not isinstance(steps, list) or not steps or any(not isinstance(s, str) for s in steps):
            return 400, {"ok": False, "error": "steps must be a list of step names"}
        if any(s not in STEP_ORDER for s in steps):
            return 400, {"ok": False, "error": "unknown setup step"}
        runner.start(steps)
        return 200, {"ok": True, "message": "Setup started."}

    @app.get("setup/status")
    def setup_status(req):
        return 200, runner.status()

    @app.post("setup/skip_step")
    def skip_step(req):
        runner.skip(step_query(req))
        return 200, {"ok": True}

    @app.post("setup/retry_step")
    def retry_step(req):
        return runner.retry(step_query(req))

    @app.post("setup/complete")
    def complete_setup(req):
        if app.prefs.value("first_run_setup_state") == "configuring":
            return 409, {"ok": False, "error": NOT_VERIFIED}
        write_wizard_done(app.config.kavo_dir)
        return 200, {"ok": True}

    if not app.config.test_host:
        return

    @app.post("test/setup/script")
    def script(req):
        body = req.json_object(allow_empty=True)
        with runner.lock:
            runner.script = {key: body[key] for key in ("fail", "fail_times", "retry_conflicts", "step_seconds")
                             if key in body}
        return 200, {"ok": True}
