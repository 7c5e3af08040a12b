"""State the audio and optional-software stand-ins share (simulated engines, nothing downloaded).

The Chatterbox runtime and Hyperframes are "installed" by writing a marker file into their
folders under ~/.kavo; voice profiles and custom Supertonic voices are files under ~/.kavo/tts.
"""

from __future__ import annotations

import json
import os
import re
import threading
import time
from pathlib import Path

from ..prefs_store import write_json_atomic
from ..private_files import holds_json_list, keep_unreadable_aside
from ..lazy_pattern import LazyPattern

TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import List, Optional

DEFAULT_SUPERTONIC_VOICES = ["M1", "F1", "M2", "F2", "M3", "M4", "M5", "F3", "F4", "F5"]
MARKER = "kavo-installed.json"
SAFE_NAME = LazyPattern(r"[^A-Za-z0-9_.-]+")


def kavo_dir(app) -> Path:
    return app.config.kavo_dir


def logs_dir(app) -> Path:
    path = kavo_dir(app) / "logs"
    path.mkdir(mode=0o700, parents=True, exist_ok=True)
    return path


def tts_dir(app) -> Path:
    path = kavo_dir(app) / "tts"
    path.mkdir(mode=0o700, parents=True, exist_ok=True)
    return path


def runtime_dir(app, name: str) -> Path:
    return kavo_dir(app) / name


def runtime_installed(app, name: str) -> bool:
    return (runtime_dir(app, name) / MARKER).is_file()


def chatterbox_installed(app) -> bool:
    return runtime_installed(app, "chatterbox-venv")


def safe_file_stem(text: str) -> str:
    stem = SAFE_NAME.sub("-", text).strip(".-")[:64]
    return stem or "voice"


def supertonic_voices(app) -> List[str]:
    folder = tts_dir(app) / "supertonic_voices"
    custom = sorted(p.name for p in folder.glob("*.json") if p.is_file()) if folder.is_dir() else []
    return DEFAULT_SUPERTONIC_VOICES + ["custom:" + name for name in custom]


def _profiles_path(app) -> Path:
    return tts_dir(app) / "chatterbox_voices.json"


def chatterbox_profiles(app) -> List[dict]:
    try:
        value = json.loads(_profiles_path(app).read_text(encoding="utf-8"))
    except (OSError, ValueError):
        return []
    if not isinstance(value, list):
        return []
    return [p for p in value if isinstance(p, dict) and isinstance(p.get("id"), str) and p["id"]]


def save_chatterbox_profiles(app, profiles: List[dict]) -> None:
    keep_unreadable_aside(_profiles_path(app), holds_json_list)
    write_json_atomic(_profiles_path(app), profiles)


def regular_file(path_text) -> Optional[Path]:
    """The path when it names an existing regular file by an absolute path (links resolved)."""
    if not isinstance(path_text, str) or not path_text or "\x00" in path_text or not os.path.isabs(path_text):
        return None
    path = Path(path_text)
    try:
        resolved = path.resolve(strict=True)
    except (OSError, RuntimeError):
        return None
    return resolved if resolved.is_file() else None


class MlxAudioState:
    """The on-device engine: "missing" until first asked about, then "installing", then "ready"."""

    VOICES = ["af_heart", "am_adam", "bf_emma", "bm_george"]

    def __init__(self, setup_seconds: float = 2.0):
        self.lock = threading.Lock()
        self.status = "missing"
        self.detail = ""
        self.ready_at: Optional[float] = None
        self.setup_seconds = setup_seconds
        self.pinned = False

    def _advance(self) -> None:
        if self.ready_at is not None and time.monotonic() >= self.ready_at:
            self.status, self.ready_at = "ready", None

    def snapshot(self, start_setup: bool) -> dict:
        with self.lock:
            self._advance()
            reply = {"status": self.status, "detail": self.detail}
            if start_setup and self.status == "missing" and not self.pinned:
                # Answered as missing once; the setup runs from now on.
                self.status, self.ready_at = "installing", time.monotonic() + self.setup_seconds
            if reply["status"] == "ready":
                reply["voices"], reply["default_voice"] = list(self.VOICES), "af_heart"
            return reply

    def repair(self) -> dict:
        with self.lock:
            self._advance()
            if self.status == "installing":
                return {"ok": False, "message": "On-device speech is already being set up."}
            self.pinned = False
            self.status, self.detail = "installing", ""
            self.ready_at = time.monotonic() + self.setup_seconds
            return {"ok": True, "message": "Repair started."}

    def pin(self, status: str, detail: str) -> None:
        with self.lock:
            self.status, self.detail, self.ready_at, self.pinned = status, detail, None, True

    def is_ready(self) -> bool:
        with self.lock:
            self._advance()
            return self.status == "ready"


def mlx_state(app) -> MlxAudioState:
    state = getattr(app, "mlx_audio_state", None)
    if state is None:
        state = MlxAudioState()
        app.mlx_audio_state = state
    return state


def engine_installed(app, engine: str) -> bool:
    """Whether a backend speech engine can speak now (503 from synthesis otherwise)."""
    if engine == "chatterbox":
        return chatterbox_installed(app)
    if engine == "mlx_audio":
        return mlx_state(app).is_ready()
    return True


def add_preference_view(app, fn) -> None:
    """Registers computed keys that GET preferences adds to the stored ones."""
    views = getattr(app, "preference_views", None)
    if views is None:
        views = []
        app.preference_views = views
    views.append(fn)
