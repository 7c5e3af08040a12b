"""The local model server's start-up status as "preferences/mlx/status" reports it.

No local model server runs beside this backend, so its status says so plainly: not running, and
"failed" with a message when the preferences ask for it. Test hosts can script a server instead
(`POST test/mlx/script`): one that starts after a few polls, fails, never starts, or downloads its
weights first. Each status request counts as one poll of the script.
"""

from __future__ import annotations

import threading

TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Any, Dict, Optional

UNAVAILABLE_MESSAGE = "No local model server is available in this backend."
FAILED_MESSAGE = "The local model server exited during start-up."
MODES = ("starting", "failing", "never", "downloading")


class ModelServerScript:
    """A scripted model server: its mode, how many polls it takes, and the polls seen so far."""

    def __init__(self, mode: str, polls: int, message: Optional[str], venv_installed: Optional[bool]):
        self.mode = mode
        self.polls = max(0, polls)
        self.message = message
        self.venv_installed = venv_installed
        self.seen = 0

    def next_status(self) -> Dict[str, Any]:
        self.seen += 1
        done = self.seen > self.polls
        reply: Dict[str, Any] = {"server_running": False}
        if self.mode == "starting":
            if done:
                reply.update(server_running=True, runtime_state={"status": "ready", "message": "Model ready"})
            else:
                reply["runtime_state"] = {"status": "starting", "message": "Starting the model server…"}
        elif self.mode == "failing":
            if done:
                reply["runtime_state"] = {"status": "failed", "message": self.message or FAILED_MESSAGE}
            else:
                reply["runtime_state"] = {"status": "starting", "message": "Starting the model server…"}
        elif self.mode == "never":
            reply["runtime_state"] = {"status": "warming", "message": "Warming up the model…"}
        else:  # downloading
            if done:
                reply.update(server_running=True, runtime_state={"status": "ready", "message": "Model ready"})
            else:
                fraction = round(self.seen / (self.polls + 1), 3)
                reply["runtime_state"] = {"status": "downloading", "message": "Downloading model weights…"}
                reply["download_progress"] = fraction
                reply["download"] = {"progress": fraction}
        if self.venv_installed is not None:
            reply["venv_installed"] = self.venv_installed
        return reply


class ModelServerStatus:
    def __init__(self):
        self._lock = threading.Lock()
        self._script: Optional[ModelServerScript] = None

    def set_script(self, script: Optional[ModelServerScript]) -> None:
        with self._lock:
            self._script = script

    def scripted(self) -> bool:
        with self._lock:
            return self._script is not None

    def polls_seen(self) -> int:
        with self._lock:
            return self._script.seen if self._script else 0

    def status(self, prefs: Dict[str, Any]) -> Dict[str, Any]:
        """The status members of one reply (without the engine probe)."""
        with self._lock:
            if self._script is not None:
                return self._script.next_status()
        if prefs.get("mlx_enabled") is True:
            return {"server_running": False, "runtime_state": {"status": "failed", "message": UNAVAILABLE_MESSAGE}}
        return {"server_running": False, "runtime_state": {"status": "stopped", "message": ""}}


def install(app) -> ModelServerStatus:
    status = app.state.get("model_server_status")
    if status is None:
        status = ModelServerStatus()
        app.state["model_server_status"] = status
    return status
