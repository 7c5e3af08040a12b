"""Optional runtimes the backend manages: the Chatterbox speech runtime and the Hyperframes renderer.

Simulated: an install takes a few seconds, writes its steps to ~/.kavo/logs/<name>_install.log and
leaves a marker in ~/.kavo/chatterbox-venv or ~/.kavo/hyperframes; nothing is downloaded or run.
POST software/<name>/install {"reinstall"} answers when the install has ended (409 while another
install of it runs); POST software/<name>/remove {"clear_cache"} removes the folder. The
Hyperframes doctor reports its checks only (never the environment or a token). Test hosts set the
install time with POST test/software/install_seconds {"seconds"}.
"""

from __future__ import annotations

import json
import threading
import time
from datetime import datetime, timezone

from ..server import HttpError
from . import _audio_runtime as rt
from ..lazy_module import shutil

RUNTIMES = {
    "chatterbox": {"folder": "chatterbox-venv", "log": "chatterbox_install.log", "cache": "chatterbox-cache"},
    "hyperframes": {"folder": "hyperframes", "log": "hyperframes_install.log", "cache": "hyperframes-chrome-cache"},
}
HYPERFRAMES_VERSION = "0.4.2"
NODE_VERSION = "22.11.0"


def register(app):
    lock = threading.Lock()
    installing = set()
    settings = {"seconds": 2.0}

    def log_line(name, text):
        path = rt.logs_dir(app) / RUNTIMES[name]["log"]
        stamp = datetime.now(timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")
        with open(path, "a", encoding="utf-8") as f:
            f.write(stamp + " " + text + "\n")
        path.chmod(0o600)

    def display_log_path(name):
        return "~/.kavo/logs/" + RUNTIMES[name]["log"]

    def installed(name):
        return rt.runtime_installed(app, RUNTIMES[name]["folder"])

    def flag(body, key):
        value = body.get(key, False)
        if not isinstance(value, bool):
            raise HttpError(400, key + " must be a boolean")
        return value

    def install(name, reinstall):
        with lock:
            if name in installing:
                return 409, {"ok": False, "error": "An install is already running."}
            if installed(name) and not reinstall:
                return 200, {"ok": True, "message": "Already installed."}
            installing.add(name)
            seconds = settings["seconds"]
        try:
            log_line(name, ("Reinstalling" if reinstall else "Installing") + " (simulated; nothing is downloaded).")
            folder = rt.runtime_dir(app, RUNTIMES[name]["folder"])
            if folder.exists():
                shutil.rmtree(folder, ignore_errors=True)
            time.sleep(seconds)
            folder.mkdir(mode=0o700, parents=True, exist_ok=True)
            (folder / rt.MARKER).write_text(json.dumps({"simulated": True}), encoding="utf-8")
            log_line(name, "Install finished.")
        finally:
            with lock:
                installing.discard(name)
        return 200, {"ok": True, "message": "Installed."}

    def remove(name, clear_cache):
        with lock:
            if name in installing:
                return 409, {"ok": False, "error": "An install is running."}
        folder = rt.runtime_dir(app, RUNTIMES[name]["folder"])
        if not folder.exists():
            return 200, {"ok": True, "message": "Not installed."}
        shutil.rmtree(folder, ignore_errors=True)
        if clear_cache:
            shutil.rmtree(rt.kavo_dir(app) / RUNTIMES[name]["cache"], ignore_errors=True)
        log_line(name, "Removed" + (" with its cache." if clear_cache else "."))
        return 200, {"ok": True, "message": "Removed."}

    @app.get("software/chatterbox/status")
    def chatterbox_status(req):
        with lock:
            busy = "chatterbox" in installing
        done = installed("chatterbox")
        return 200, {"installed": done, "installing": busy, "voice_count": len(rt.chatterbox_profiles(app)),
                     "install_log_path": display_log_path("chatterbox"),
                     "message": "Installing…" if busy else ("Ready" if done else "Not installed")}

    @app.post("software/chatterbox/install")
    def chatterbox_install(req):
        return install("chatterbox", flag(req.json_object(allow_empty=True), "reinstall"))

    @app.post("software/chatterbox/remove")
    def chatterbox_remove(req):
        return remove("chatterbox", flag(req.json_object(allow_empty=True), "clear_cache"))

    @app.get("software/hyperframes/status")
    def hyperframes_status(req):
        with lock:
            busy = "hyperframes" in installing
        done = installed("hyperframes")
        reply = {"installed": done, "installing": busy, "install_log_path": display_log_path("hyperframes"),
                 "ffmpeg_found": shutil.which("ffmpeg") is not None, "ffprobe_found": shutil.which("ffprobe") is not None,
                 "chrome_found": done}
        if done:
            reply["version"], reply["node_version"] = HYPERFRAMES_VERSION, NODE_VERSION
        return 200, reply

    @app.post("software/hyperframes/install")
    def hyperframes_install(req):
        return install("hyperframes", flag(req.json_object(allow_empty=True), "reinstall"))

    @app.post("software/hyperframes/remove")
    def hyperframes_remove(req):
        return remove("hyperframes", flag(req.json_object(allow_empty=True), "clear_cache"))

    @app.post("software/hyperframes/doctor")
    def hyperframes_doctor(req):
        done = installed("hyperframes")
        checks = {
            "hyperframes": {"ok": done, "version": HYPERFRAMES_VERSION if done else None},
            "node": {"ok": done, "version": NODE_VERSION if done else None},
            "ffmpeg": {"ok": shutil.which("ffmpeg") is not None},
            "chrome": {"ok": done},
        }
        ok = all(check["ok"] for check in checks.values())
        reply = {"ok": ok, "checks": checks}
        if not done:
            reply["error"] = "Hyperframes is not installed."
        return 200, reply

    if not app.config.test_host:
        return

    @app.post("test/software/install_seconds")
    def set_install_seconds(req):
        seconds = req.json_object().get("seconds")
        if not isinstance(seconds, (int, float)) or isinstance(seconds, bool) or not 0 <= seconds <= 60:
            raise HttpError(400, "seconds must be 0 to 60")
        with lock:
            settings["seconds"] = float(seconds)
        return 200, {"ok": True}
