"""Talking through the desktop robot, simulated (no hardware, nothing installed).

GET tts/reachy/listen/status reports the listening side from the preferences "reachy_enabled"
(the plug-in), "route_tts_to_robot" and "reachy_listen_from_robot", the simulated listening
support (POST tts/reachy/listen/install "installs" it in a few seconds) and the robot's daemon,
which is unreachable unless a test host says otherwise (POST test/reachy/daemon {"reachable"}).
With every gate passed the conversation is armed and waits for its wake word; POST
tts/reachy/listen/conversation/stop stops it until listening is switched off and on again.
"""

from __future__ import annotations

import threading
import time

from ..server import HttpError

INSTALL_SECONDS = 2.0


def register(app):
    lock = threading.Lock()
    state = {"installed": False, "install_ends": None, "daemon": False, "user_stopped": False,
             "listen_seen": False, "last_error": ""}

    def advance():
        ends = state["install_ends"]
        if ends is not None and time.monotonic() >= ends:
            state["installed"], state["install_ends"] = True, None

    def gates(prefs):
        missing = []
        if prefs.get("reachy_enabled") is not True:
            missing.append("plugin_disabled")
        if prefs.get("reachy_listen_from_robot") is not True:
            missing.append("listen_off")
        if prefs.get("route_tts_to_robot") is not True:
            missing.append("play_replies_off")
        if not state["installed"]:
            missing.append("media_stack")
        if not state["daemon"]:
            missing.append("daemon_unreachable")
        return missing

    @app.get("tts/reachy/listen/status")
    def listen_status(req):
        prefs = app.prefs.load()
        with lock:
            advance()
            listening = prefs.get("reachy_listen_from_robot") is True
            if not listening:
                state["user_stopped"] = False  # switching it off and on resumes
            missing = gates(prefs)
            armed = not missing and not state["user_stopped"]
            name = prefs.get("agent_display_name")
            return 200, {
                "listen_from_robot": listening,
                "plugin_enabled": prefs.get("reachy_enabled") is True,
                "ready": state["installed"],
                "installing": False,
                "media_stack": {"installing": state["install_ends"] is not None, "last_error": state["last_error"]},
                "conversation_armed": armed,
                "worker_warm": armed,
                "loop_state": "waiting" if armed else ("needs_setup" if listening and missing else "off"),
                "agent_display_name": name if isinstance(name, str) else "Assistant",
                "user_stopped": state["user_stopped"],
                "last_transcript": "",
                "last_reject_reason": "",
                "missing_gates": missing,
                "last_error": "",
            }

    @app.post("tts/reachy/listen/install")
    def listen_install(req):
        with lock:
            advance()
            if state["installed"]:
                return 200, {"ok": True, "message": "Robot listening support is installed."}
            if state["install_ends"] is None:
                state["install_ends"] = time.monotonic() + INSTALL_SECONDS
        return 202, {"ok": True, "message": "Installing robot listening support."}

    @app.post("tts/reachy/listen/conversation/stop")
    def conversation_stop(req):
        with lock:
            state["user_stopped"] = True
        return 200, {"ok": True}

    if not app.config.test_host:
        return

    @app.post("test/reachy/daemon")
    def set_daemon(req):
        reachable = req.json_object().get("reachable")
        if not isinstance(reachable, bool):
            raise HttpError(400, "reachable is required")
        with lock:
            state["daemon"] = reachable
        return 200, {"ok": True}
