"""Tool-calling adapters of the local model server, and a simulated training run.

No accelerator and no model run beside this stand-in, so a "tool_adapter" run is simulated: it
counts iterations for about a minute (KAVO_STANDIN_TRAINING_SECONDS shortens it), then writes a
marked adapter folder under ~/.kavo/mlx/adapters/<name>/ and, when asked, makes it the active
adapter ("mlx_active_adapter"). The status reports the run's apply choice ("apply_when_finished").

GET  fine-tune/adapters              {"adapters": [{"name", "created"}]}
POST fine-tune/apply                 {"adapter_name"} (empty: none) -> {"ok", "message"}
GET  fine-tune/status                {"kind", "running", "phase", "iteration", "total_iters", "progress",
                                      "loss", "eta_seconds", "adapter_name", "message", "apply_when_finished"}
POST fine-tune/tool-adapter/plan     {"model_path"?} -> {"adapter_name", "iters", "train_examples", "warnings",
                                      "adapter_exists", "adapter_complete"}; 400 without a model
POST fine-tune/tool-adapter/start    {"apply_when_finished", "overwrite", "model_path"?}; 409 while running
POST fine-tune/cancel
Test hosts: POST test/fine-tune/script {"fail": message, "restart_fails": bool, "seconds": s}.
"""

from __future__ import annotations

import json
import os
import re
import threading
import time
from pathlib import Path

from ..server import HttpError
from ..lazy_pattern import LazyPattern
from ..lazy_module import shutil

TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Any, Dict

TOTAL_ITERS = 600
TRAIN_EXAMPLES = 480
DEFAULT_SECONDS = 60.0
ADAPTER_NAME = LazyPattern(r"^[A-Za-z0-9][A-Za-z0-9._-]{0,79}$")
MARKER = "SIMULATED_ADAPTER.txt"


class TrainingRun:
    def __init__(self, adapters_dir: Path, prefs, seconds: float, script: Dict[str, Any]):
        self.adapters_dir = adapters_dir
        self.prefs = prefs
        self.seconds = seconds
        self.script = script
        self.lock = threading.Lock()
        self.stop = threading.Event()
        self.state: Dict[str, Any] = {"kind": "", "running": False}

    def status(self) -> Dict[str, Any]:
        with self.lock:
            return dict(self.state)

    def running(self) -> bool:
        with self.lock:
            return self.state.get("running") is True

    def start(self, name: str, apply: bool) -> None:
        with self.lock:
            self.stop.clear()
            self.state = {"kind": "tool_adapter", "running": True, "phase": "preflight", "iteration": 0,
                          "total_iters": TOTAL_ITERS, "progress": 0.0, "adapter_name": name,
                          "message": "Preparing the tool-call training set (simulated).",
                          "apply_when_finished": apply}
        threading.Thread(target=self._run, args=(name, apply), daemon=True).start()

    def _update(self, **changes) -> None:
        with self.lock:
            self.state.update(changes)

    def _run(self, name: str, apply: bool) -> None:
        step = self.seconds / TOTAL_ITERS * 10
        started = time.monotonic()
        fail = self.script.get("fail")
        for iteration in range(10, TOTAL_ITERS + 1, 10):
            if self.stop.wait(step):
                message = "Training stopped (simulated)."
                if self.script.get("restart_fails"):
                    message += " The MLX server failed to restart."
                self._update(running=False, phase="cancelled", message=message)
                return
            elapsed = time.monotonic() - started
            left = max(0, int(round(elapsed / iteration * (TOTAL_ITERS - iteration))))
            self._update(phase="training", iteration=iteration, progress=round(iteration / TOTAL_ITERS, 4),
                         loss=round(2.0 / (1 + iteration / 60), 4), eta_seconds=left,
                         message="Training (simulated): no model weights change here.")
            if isinstance(fail, str) and iteration * 2 >= TOTAL_ITERS:
                self._update(running=False, phase="failed", message=fail)
                return
        folder = self.adapters_dir / name
        folder.mkdir(mode=0o700, parents=True, exist_ok=True)
        (folder / MARKER).write_text("Simulated tool-calling adapter made by the Kavo stand-in backend.\n"
                                     + json.dumps({"created": time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime())})
                                     + "\n", encoding="utf-8")
        if apply:
            self.prefs.update({"mlx_active_adapter": name})
        message = "Adapter saved (simulated)."
        if self.script.get("restart_fails"):
            message += " The MLX server failed to restart."
        self._update(running=False, phase="complete", progress=1.0, eta_seconds=0, message=message)


def register(app):
    adapters_dir = app.config.kavo_dir / "mlx" / "adapters"
    script: Dict[str, Any] = {}
    seconds = float(os.environ.get("KAVO_STANDIN_TRAINING_SECONDS") or DEFAULT_SECONDS)
    run = TrainingRun(adapters_dir, app.prefs, seconds, script)

    def adapters():
        listed = []
        if adapters_dir.is_dir():
            for folder in sorted(adapters_dir.iterdir()):
                marker = folder / MARKER
                if folder.is_dir() and marker.is_file():
                    try:
                        created = json.loads(marker.read_text(encoding="utf-8").splitlines()[-1]).get("created", "")
                    except (OSError, ValueError, IndexError, AttributeError):
                        created = ""
                    listed.append({"name": folder.name, "created": created if isinstance(created, str) else ""})
        return listed

    @app.get("fine-tune/adapters")
    def list_adapters(req):
        return {"adapters": adapters()}

    @app.post("fine-tune/apply")
    def apply_adapter(req):
        body = req.json_object()
        name = body.get("adapter_name")
        if not isinstance(name, str):
            raise HttpError(400, "adapter_name must be text")
        name = name.strip()
        if name and name not in {a["name"] for a in adapters()}:
            return 404, {"ok": False, "message": "No adapter named %s." % name}
        app.prefs.update({"mlx_active_adapter": name})
        return {"ok": True, "message": ("Adapter %s is active." % name) if name else "No adapter is active."}

    def chosen_model(body) -> str:
        model = body.get("model_path") if isinstance(body.get("model_path"), str) else ""
        model = model.strip() or (app.prefs.value("mlx_model") or "")
        return model if isinstance(model, str) else ""

    def adapter_name_for(model: str) -> str:
        base = re.sub(r"[^A-Za-z0-9._-]+", "-", Path(model).name).strip("-.") or "model"
        name = base[:60] + "-tools"
        return name if ADAPTER_NAME.match(name) else "model-tools"

    @app.post("fine-tune/tool-adapter/plan")
    def plan(req):
        model = chosen_model(req.json_object())
        if not model:
            return 400, {"ok": False, "message": "Choose a local model first."}
        name = adapter_name_for(model)
        folder = adapters_dir / name
        warnings = ["Simulated run: the stand-in trains nothing and changes no model weights."]
        if run.running():
            warnings.append("A training job is already running.")
        return {"adapter_name": name, "iters": TOTAL_ITERS, "train_examples": TRAIN_EXAMPLES,
                "warnings": warnings, "adapter_exists": folder.exists(),
                "adapter_complete": (folder / MARKER).is_file()}

    @app.get("fine-tune/status")
    def status(req):
        return run.status()

    @app.post("fine-tune/tool-adapter/start")
    def start(req):
        body = req.json_object()
        if run.running():
            return 409, {"ok": False, "error": "A training job is already running."}
        apply = body.get("apply_when_finished") is not False
        overwrite = body.get("overwrite") is True
        model = chosen_model(body)
        if not model:
            return 400, {"ok": False, "message": "Choose a local model first."}
        name = adapter_name_for(model)
        if (adapters_dir / name).exists():
            if not overwrite:
                return 409, {"ok": False, "message": "An adapter named %s exists. Turn on Overwrite to replace it."
                             % name}
            shutil.rmtree(adapters_dir / name, ignore_errors=True)
        run.start(name, apply)
        return {"ok": True, "adapter_name": name, "message": "Training started (simulated)."}

    @app.post("fine-tune/cancel")
    def cancel(req):
        run.stop.set()
        return {"ok": True}

    if not app.config.test_host:
        return

    @app.post("test/fine-tune/script")
    def script_route(req):
        body = req.json_object()
        script.clear()
        script.update(body)
        if isinstance(body.get("seconds"), (int, float)) and not isinstance(body.get("seconds"), bool):
            run.seconds = float(body["seconds"])
        return {"ok": True}
