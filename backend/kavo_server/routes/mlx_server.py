"""A simulated local model server (mlx-serve) behind every "preferences/mlx/" route.

Nothing is downloaded and no process is started: this stand-in has no
accelerator and no outside network. Everything it makes is plainly marked as simulated:
- "install"/"update" write a marker file at ~/.kavo/mlx-serve/current/mlx-serve; "delete" removes it;
- a download is a job that runs a few seconds and then creates ~/.kavo/mlx/models/<org>__<name>/
  holding a "SIMULATED_MODEL.txt" marker (a cancelled job keeps its progress for the next one);
- "load_model" remembers the model and serves the local engine's address itself (see
  local_engine_listener.py); "verify_chat" answers "mlx_still_loading" for a moment after each load.
  The server counts as running only while that address really answers.
GET preferences names that address at all times as "local_engine_base_url" (computed, never stored).
The status route itself lives in agent_engine.py and adds `LocalModelServer.status_members`.

Test hosts script failures with POST test/mlx/faults (every key optional; {} clears them):
  {"load_fail": message, "template_mismatch": [model path parts], "still_loading_seconds": s,
   "download_seconds": s, "download_fail": message, "preflight_status": http status,
   "probe_fail": message}
and read GET test/mlx/requests for the bodies the routes received.
"""

from __future__ import annotations

import json
import re
import threading
import time
from pathlib import Path

from .. import chat_agent, logs, model_server
from ..local_engine_listener import LOCAL_ENGINE_PORT, REMEMBERED_NAME, LocalEngineListener, answers
from ._audio_runtime import add_preference_view
from ..lazy_pattern import LazyPattern
from ..lazy_module import shutil, uuid

TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Any, Callable, Dict, List, Optional

log = logs.get("kavo.mlx")

SIMULATED_VERSION = "0.0.0-simulated"
MARKER_NAME = "SIMULATED_MODEL.txt"
DEFAULT_DOWNLOAD_SECONDS = 4.0
DEFAULT_STILL_LOADING_SECONDS = 1.5
TRACKER_STEP_SECONDS = 0.1
REPO_PATTERN = LazyPattern(r"^[A-Za-z0-9][A-Za-z0-9._-]{0,95}/[A-Za-z0-9][A-Za-z0-9._-]{0,95}$")
HUB_LINK = LazyPattern(r"^https?://(?:www\.)?huggingface\.co/([^/?#]+)/([^/?#]+)(?:/(?:tree|blob)/([^/?#]+))?",
                      re.IGNORECASE)
BINARY_TEXT = ("This file stands in for the mlx-serve program. The Kavo stand-in backend simulates the "
               "local model server; nothing was downloaded and nothing runs.\n")

# The recommended list: (repo, display, size, ram, caps, needed RAM in GB). The first model that
# fits this computer's memory is the recommended one.
RECOMMENDED = [
    ("mlx-community/Qwen3-8B-4bit", "Qwen3 8B (4-bit)", "4.6 GB", "16 GB", ["tools", "chat"], 16),
    ("mlx-community/gemma-4-e4b-it-4bit", "Gemma 4 E4B (4-bit)", "3.1 GB", "8 GB", ["tools", "vision"], 8),
    ("mlx-community/Qwen3-4B-4bit", "Qwen3 4B (4-bit)", "2.3 GB", "8 GB", ["tools", "chat"], 8),
]
SIZE_BYTES = {"4.6 GB": 4_600_000_000, "3.1 GB": 3_100_000_000, "2.3 GB": 2_300_000_000}
DEFAULT_SIZE_BYTES = 1_200_000_000


def physical_memory_gb() -> float:
    try:
        with open("/proc/meminfo", encoding="ascii") as handle:
            for line in handle:
                if line.startswith("MemTotal:"):
                    return int(line.split()[1]) / 1_000_000
    except (OSError, ValueError, IndexError):
        pass
    return 8.0


def repo_folder_name(repo: str) -> str:
    return repo.replace("/", "__")


def resolve_hub_text(text: str) -> Optional[Dict[str, str]]:
    """The repository and revision a pasted hub link or "org/name" names; None when neither."""
    text = text.strip()
    match = HUB_LINK.match(text)
    if match:
        repo = match.group(1) + "/" + match.group(2)
        revision = match.group(3) or "main"
    else:
        repo, revision = text, "main"
    if not REPO_PATTERN.match(repo) or ".." in repo:
        return None
    return {"hf_repo": repo, "revision": revision}


class DownloadJob:
    def __init__(self, job_id: str, repo: str, total: int, start_bytes: int):
        self.job_id = job_id
        self.repo = repo
        self.total = total
        self.downloaded = start_bytes
        self.status = "downloading"
        self.message = ""
        self.final_path = ""
        self.cancel = threading.Event()

    def reply(self) -> Dict[str, Any]:
        reply = {"job_id": self.job_id, "hf_repo": self.repo, "status": self.status, "message": self.message,
                 "progress": round(self.downloaded / self.total, 4) if self.total else 0.0,
                 "downloaded_bytes": self.downloaded, "total_bytes": self.total}
        if self.status == "completed":
            reply["final_model_path"] = self.final_path
        return reply


class LocalModelServer:
    def __init__(self, kavo_dir: Path, listen_port: int, moved: Optional[Callable[[str, str], None]] = None):
        self.kavo_dir = kavo_dir
        self.listener = LocalEngineListener(listen_port, kavo_dir / REMEMBERED_NAME, moved)
        self.lock = threading.Lock()
        self.running = False
        self.model_path = ""
        self.context_length: Optional[int] = None
        self.loaded_at = 0.0
        self.latest_probe: Optional[Dict[str, Any]] = None
        self.jobs: Dict[str, DownloadJob] = {}
        self.partial: Dict[str, int] = {}
        self.faults: Dict[str, Any] = {}
        self.requests: List[Dict[str, Any]] = []

    # -- places -------------------------------------------------------------------------------

    @property
    def binary(self) -> Path:
        return self.kavo_dir / "mlx-serve" / "current" / "mlx-serve"

    @property
    def models_dir(self) -> Path:
        return self.kavo_dir / "mlx" / "models"

    def installed(self) -> bool:
        return self.binary.is_file()

    def record(self, route: str, body: Any) -> None:
        with self.lock:
            self.requests.append({"route": route, "body": body})
            del self.requests[:-200]

    # -- install ------------------------------------------------------------------------------

    def install(self) -> None:
        self.binary.parent.mkdir(mode=0o700, parents=True, exist_ok=True)
        tmp = self.binary.with_suffix(".tmp")
        tmp.write_text(BINARY_TEXT + "version " + SIMULATED_VERSION + "\n", encoding="utf-8")
        tmp.replace(self.binary)

    def remove(self, remove_data: bool) -> None:
        self.stop()
        shutil.rmtree(self.kavo_dir / "mlx-serve", ignore_errors=True)
        if remove_data:
            shutil.rmtree(self.models_dir, ignore_errors=True)

    def stop(self) -> None:
        with self.lock:
            self.running = False
            self.latest_probe = None
        self.listener.stop()

    def close(self) -> None:
        self.stop()
        self.listener.close()

    # -- models -------------------------------------------------------------------------------

    def installed_models(self) -> List[Dict[str, str]]:
        models = []
        if self.models_dir.is_dir():
            for folder in sorted(self.models_dir.iterdir()):
                marker = folder / MARKER_NAME
                if folder.is_dir() and marker.is_file():
                    try:
                        repo = json.loads(marker.read_text(encoding="utf-8").splitlines()[-1]).get("repo")
                    except (OSError, ValueError, IndexError, AttributeError):
                        repo = None
                    display = repo if isinstance(repo, str) else folder.name.replace("__", "/")
                    models.append({"path": str(folder), "display_name": display})
        return models

    def folder_for(self, repo: str) -> Path:
        return self.models_dir / repo_folder_name(repo)

    def model_installed(self, repo: str) -> bool:
        return (self.folder_for(repo) / MARKER_NAME).is_file()

    def write_model(self, repo: str) -> Path:
        folder = self.folder_for(repo)
        folder.mkdir(mode=0o700, parents=True, exist_ok=True)
        (folder / MARKER_NAME).write_text(
            "Simulated model folder made by the Kavo stand-in backend; it holds no weights.\n"
            + json.dumps({"repo": repo}) + "\n", encoding="utf-8")
        return folder

    # -- downloads ----------------------------------------------------------------------------

    def start_download(self, repo: str) -> DownloadJob:
        total = DEFAULT_SIZE_BYTES
        for entry in RECOMMENDED:
            if entry[0] == repo:
                total = SIZE_BYTES.get(entry[2], DEFAULT_SIZE_BYTES)
        job = DownloadJob(uuid.uuid4().hex, repo, total, min(self.partial.get(repo, 0), total))
        if self.model_installed(repo):
            job.status, job.downloaded, job.final_path = "completed", total, str(self.folder_for(repo))
            job.message = "Already on this computer."
        with self.lock:
            self.jobs[job.job_id] = job
        if job.status == "downloading":
            seconds = float(self.faults.get("download_seconds", DEFAULT_DOWNLOAD_SECONDS))
            threading.Thread(target=self._run_download, args=(job, seconds), daemon=True).start()
        return job

    def _run_download(self, job: DownloadJob, seconds: float) -> None:
        steps = max(1, int(seconds / TRACKER_STEP_SECONDS))
        per_step = max(1, (job.total - job.downloaded) // steps)
        fail = self.faults.get("download_fail")
        while True:
            if job.cancel.wait(TRACKER_STEP_SECONDS):
                with self.lock:
                    self.partial[job.repo] = job.downloaded
                    job.status, job.message = "cancelled", "Download stopped. Files already downloaded are kept."
                return
            with self.lock:
                job.downloaded = min(job.total, job.downloaded + per_step)
                job.message = "Downloading %s (simulated)…" % job.repo
                done = job.downloaded >= job.total
                halfway = job.downloaded * 2 >= job.total
            if isinstance(fail, str) and halfway:
                with self.lock:
                    self.partial[job.repo] = job.downloaded
                    job.status, job.message = "failed", fail
                return
            if done:
                folder = self.write_model(job.repo)
                with self.lock:
                    self.partial.pop(job.repo, None)
                    job.status, job.message, job.final_path = "completed", "Download complete.", str(folder)
                return

    def job(self, job_id: str) -> Optional[DownloadJob]:
        with self.lock:
            return self.jobs.get(job_id)

    def active_jobs(self) -> List[Dict[str, Any]]:
        with self.lock:
            return [job.reply() for job in self.jobs.values() if job.status == "downloading"]

    # -- loading and chat checks -----------------------------------------------------------------

    def load(self, model_path: str, context_length: Optional[int]) -> Dict[str, Any]:
        if not self.installed():
            return {"ok": False, "message": "mlx-serve is not installed. Install it first.",
                    "error": "mlx_not_installed"}
        if not model_path:
            return {"ok": False, "message": "No model was given to load.", "error": "missing_model_path"}
        known = {m["path"] for m in self.installed_models()} | {m["display_name"] for m in self.installed_models()}
        if model_path not in known:
            return {"ok": False, "message": "The model %s is not on this computer." % model_path,
                    "error": "model_not_found"}
        fail = self.faults.get("load_fail")
        if isinstance(fail, str):
            return {"ok": False, "message": fail, "error": "mlx_load_failed"}
        probe = {"native_tool_calls_ok": True, "fallback_warning": "", "probe_status": "ok",
                 "message": "Native tool calls verified (simulated server)."}
        with self.lock:
            self.running, self.model_path, self.context_length = True, model_path, context_length
            self.loaded_at = time.monotonic()
            self.latest_probe = dict(probe)
        self.listener.start(model_path)
        return {"ok": True, "message": "Model loaded (simulated server; no model runs here).",
                "native_tool_calls_ok": True, "probe_status": "ok", "probe": probe}

    def answering(self) -> bool:
        """Loaded, and its address answers a real request now."""
        with self.lock:
            running = self.running
        return running and answers(self.listener.base_url())

    def verify_chat(self) -> Dict[str, Any]:
        with self.lock:
            model, loaded_at = self.model_path, self.loaded_at
        if not self.answering():
            return {"ok": False, "code": "mlx_not_running", "message": "The local model server is not running."}
        if time.monotonic() - loaded_at < float(self.faults.get("still_loading_seconds",
                                                                DEFAULT_STILL_LOADING_SECONDS)):
            return {"ok": False, "code": "mlx_still_loading", "still_loading": True,
                    "message": "The model is still loading."}
        for part in self.faults.get("template_mismatch") or []:
            if isinstance(part, str) and part and part.lower() in model.lower():
                return {"ok": False, "code": "mlx_template_mismatch",
                        "message": "The model's chat template does not match its tool format."}
        return {"ok": True, "message": "The simulated local server answered the test chat."}

    def probe(self, model: str) -> Dict[str, Any]:
        if not self.answering():
            return {"ok": False, "message": "The local model server is not running.", "error_code": "not_running"}
        fail = self.faults.get("probe_fail")
        if isinstance(fail, str):
            result = {"ok": False, "message": fail, "error_code": "xml_only",
                      "error_detail": "Tool markup arrived in the text instead of delta.tool_calls."}
            with self.lock:
                self.latest_probe = {"native_tool_calls_ok": False, "fallback_warning": fail}
            return result
        with self.lock:
            self.latest_probe = {"native_tool_calls_ok": True, "fallback_warning": ""}
        return {"ok": True, "message": "Streaming delta.tool_calls observed (simulated server, model %s)."
                % (model or self.model_path)}

    # -- status -------------------------------------------------------------------------------

    def status_members(self) -> Dict[str, Any]:
        installed = self.installed()
        running = self.answering()
        with self.lock:
            model, context, probe = self.model_path, self.context_length, self.latest_probe
        members: Dict[str, Any] = {
            "version": SIMULATED_VERSION if installed else "",
            "port_conflict": False,
            "simulated": True,
            "mlx_stack": [{"package": "mlx-serve", "installed": SIMULATED_VERSION if installed else "",
                           "update_available": ""}],
        }
        if running:
            members["server_running"] = True
            members["server_url"] = self.listener.base_url()
            members["runtime_state"] = {"status": "ready", "message": "Model ready (simulated)"}
            members["runtime_fingerprint"] = {
                "model_path": model, "context_length": context, "supports_thinking": True,
                "parser": {"tool_call_parser": "simulated", "source": "stand-in"},
                "sampling": {"source": "family",
                             "thinking_values": {"temperature": 0.6, "top_p": 0.95, "top_k": 20},
                             "non_thinking_values": {"temperature": 0.7, "top_p": 0.8, "top_k": 20}},
            }
            if probe is not None:
                members["latest_native_tool_probe"] = dict(probe)
        return members


LOCAL_ENGINE_URL_KEY = "local_engine_base_url"


def follow_moved_address(app, old: str, new: str) -> threading.Thread:
    """The local engine chosen with the address it had before: chat's address becomes the new one."""
    def named_old(prefs: dict) -> bool:
        stored = prefs.get("backend_base_url")
        return chat_agent.chosen_engine(prefs) == "mlx" and isinstance(stored, str) \
            and chat_agent.normalize_base_url(stored).rstrip("/") == old

    def follow() -> None:
        # The file alone first: most starts have nothing to change and never ask the keyring.
        if named_old(app.prefs.load_without_secrets()):
            app.prefs.update_when(named_old, {"backend_base_url": new})

    # Off the caller's thread: the first load of the preferences may wait for the keyring.
    thread = threading.Thread(target=follow, name="local-engine-moved", daemon=True)
    thread.start()
    return thread


def install(app) -> LocalModelServer:
    server = app.state.get("local_model_server")
    if server is None:
        # Test hosts run side by side: each takes a free port instead of the usual one.
        server = LocalModelServer(app.config.kavo_dir, 0 if app.config.test_host else LOCAL_ENGINE_PORT,
                                  lambda old, new: follow_moved_address(app, old, new))
        app.state["local_model_server"] = server
        app.on_shutdown(server.close)
    return server


def _optional_body(req) -> Dict[str, Any]:
    body = req.json
    return body if isinstance(body, dict) else {}


def resume_chosen_model(app, server: LocalModelServer) -> None:
    """At start-up, serve the model the preferences left chosen for the local engine, as before."""
    prefs = app.prefs.load_without_secrets()
    model = prefs.get("mlx_model")
    if chat_agent.chosen_engine(prefs) != "mlx" or not isinstance(model, str):
        return
    if server.load(model.strip(), None).get("ok"):
        log.info("the simulated local engine serves its model again")


def register(app):
    server = install(app)
    model_server.install(app)
    resume_chosen_model(app, server)

    add_preference_view(app, lambda: {LOCAL_ENGINE_URL_KEY: server.listener.base_url()})

    def before_save(changes: dict) -> None:
        changes.pop(LOCAL_ENGINE_URL_KEY, None)  # the backend's to say, never stored

    hooks = getattr(app, "preference_save_hooks", None)
    if hooks is None:
        hooks = []
        app.preference_save_hooks = hooks
    hooks.append(before_save)

    @app.post("preferences/mlx/install")
    def install_route(req):
        server.record("install", None)
        server.install()
        return {"ok": True, "message": "mlx-serve installed (simulated: nothing was downloaded)."}

    @app.post("preferences/mlx/update")
    def update_route(req):
        server.record("update", None)
        server.install()
        with server.lock:
            had_model = server.running
        message = "mlx-serve reinstalled (simulated)."
        if had_model:
            message += " The server restarted; a quick chat check is still pending."
        return {"ok": True, "message": message}

    @app.post("preferences/mlx/delete")
    def delete_route(req):
        body = _optional_body(req)
        server.record("delete", body)
        server.remove(body.get("remove_data") is True)
        return {"ok": True, "message": "mlx-serve removed."}

    @app.post("preferences/mlx/stop")
    def stop_route(req):
        server.record("stop", None)
        server.stop()
        return {"ok": True}

    @app.post("preferences/mlx/load_model")
    def load_route(req):
        body = req.json_object()
        server.record("load_model", body)
        path = body.get("model_path") if isinstance(body.get("model_path"), str) else ""
        context = body.get("context_length")
        if not isinstance(context, int) or isinstance(context, bool):
            context = None
        return server.load(path.strip(), context)

    @app.post("preferences/mlx/verify_chat")
    def verify_route(req):
        server.record("verify_chat", _optional_body(req))
        return server.verify_chat()

    @app.post("preferences/mlx/probe_tool_calls")
    def probe_route(req):
        body = _optional_body(req)
        server.record("probe_tool_calls", body)
        model = body.get("model") if isinstance(body.get("model"), str) else ""
        return server.probe(model)

    @app.get("preferences/mlx/models")
    def models_route(req):
        return {"models": server.installed_models()}

    @app.get("preferences/mlx/recommended")
    def recommended_route(req):
        memory = physical_memory_gb()
        chosen = next((entry[0] for entry in RECOMMENDED if entry[5] <= memory), RECOMMENDED[-1][0])
        return {"recommended": [
            {"repo": repo, "display": display, "size": size, "ram": ram, "caps": list(caps),
             "recommended": repo == chosen, "revision": "main"}
            for repo, display, size, ram, caps, _ in RECOMMENDED]}

    @app.post("preferences/mlx/preflight")
    def preflight_route(req):
        body = req.json_object()
        server.record("preflight", body)
        scripted = server.faults.get("preflight_status")
        if isinstance(scripted, int) and not isinstance(scripted, bool):
            return scripted, {}
        text = body.get("url") if isinstance(body.get("url"), str) else ""
        resolved = resolve_hub_text(text)
        if resolved is None:
            return 400, {"ok": False, "blockers": [],
                         "message": "Paste a Hugging Face model link or an org/name repository id."}
        repo = resolved["hf_repo"]
        blockers, warnings = [], []
        if "gguf" in repo.lower():
            blockers.append("GGUF repositories cannot be loaded by mlx-serve; pick an MLX conversion.")
        if not repo.lower().startswith("mlx-community/") and "mlx" not in repo.lower():
            warnings.append("This repository does not say it is in MLX format; mlx-serve may not load it.")
        installed = server.model_installed(repo)
        reply = {"ok": not blockers, "blockers": blockers, "warnings": warnings, "already_installed": installed,
                 "canonical_path": str(server.folder_for(repo)), "hf_repo": repo, "revision": resolved["revision"],
                 "estimated_gb": round(DEFAULT_SIZE_BYTES / 1e9, 2), "message": "Checked (simulated)."}
        return reply

    @app.post("preferences/mlx/download")
    def download_route(req):
        body = req.json_object()
        server.record("download", body)
        repo = body.get("hf_repo").strip() if isinstance(body.get("hf_repo"), str) else ""
        if not REPO_PATTERN.match(repo) or ".." in repo:
            return 400, {"ok": False, "message": "Not a model repository: give it as org/name."}
        job = server.start_download(repo)
        reply = {"ok": True, "job_id": job.job_id, "message": "Download started (simulated)."}
        if job.status == "completed":
            reply.update(already_installed=True, final_model_path=job.final_path,
                         message="Already on this computer.")
        return reply

    @app.get("preferences/mlx/download/active")
    def active_route(req):
        return {"jobs": server.active_jobs()}

    @app.get("preferences/mlx/download/status/<job_id>")
    def download_status_route(req):
        job = server.job(req.params["job_id"])
        if job is None:
            return {"status": "unknown", "message": ""}
        with server.lock:
            return job.reply()

    @app.post("preferences/mlx/download/cancel/<job_id>")
    def download_cancel_route(req):
        job = server.job(req.params["job_id"])
        if job is None:
            return {"ok": False, "message": "No such download."}
        job.cancel.set()
        return {"ok": True}

    if not app.config.test_host:
        return

    @app.post("test/mlx/faults")
    def faults_route(req):
        body = req.json_object()
        server.faults = dict(body)
        return {"ok": True}

    @app.get("test/mlx/requests")
    def requests_route(req):
        with server.lock:
            return {"requests": list(server.requests)}

    @app.post("test/mlx/forget_jobs")
    def forget_jobs_route(req):
        # A restarted engine no longer knows its jobs.
        with server.lock:
            for job in server.jobs.values():
                job.cancel.set()
            server.jobs.clear()
        return {"ok": True}
