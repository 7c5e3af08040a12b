"""Optional local runtimes of the Advanced settings, simulated: nothing is downloaded or run.

Transcription (an install takes `KAVO_STANDIN_INSTALL_SECONDS`, default 2 s; 409 while one runs,
429 after five attempts within a minute), the private package manager (formula and tap checked
against a strict grammar, refused unless "allow_shell_execute" is on; never a shell), the Kraken
OCR environment, the backend's package update, the browser automation install and the utility
model. State lives in SQLite; replies carry "ok" and "message" or "error".
"""

from __future__ import annotations

import os
import re
import threading
import time
from pathlib import Path
from ..lazy_pattern import LazyPattern

INSTALL_ATTEMPT_LIMIT = 5
INSTALL_ATTEMPT_WINDOW = 60.0
FORMULA_RE = LazyPattern(r"^[a-z0-9][a-z0-9@._+-]{0,99}$")
TAP_RE = LazyPattern(r"^[A-Za-z0-9][A-Za-z0-9_-]{0,63}/[A-Za-z0-9][A-Za-z0-9_.-]{0,99}$")
HUB_MODEL_RE = LazyPattern(r"^[A-Za-z0-9][A-Za-z0-9_.-]{0,95}/[A-Za-z0-9][A-Za-z0-9_.-]{0,95}$")
DEFAULT_UTILITY_MODEL = "mlx-community/gemma-4-E2B-it-qat-8bit"
SIMULATED = "simulated: nothing was downloaded"


def _install_seconds() -> float:
    try:
        return max(0.0, float(os.environ.get("KAVO_STANDIN_INSTALL_SECONDS", "2")))
    except ValueError:
        return 2.0


def register(app):
    app.migrate("advanced_runtimes", [
        "CREATE TABLE IF NOT EXISTS advanced_runtimes (name TEXT PRIMARY KEY, installed INTEGER NOT NULL DEFAULT 0,"
        " installing INTEGER NOT NULL DEFAULT 0, detail TEXT NOT NULL DEFAULT '', updated_at REAL NOT NULL DEFAULT 0)",
        "CREATE TABLE IF NOT EXISTS brew_formulas (formula TEXT PRIMARY KEY, tap TEXT NOT NULL, installed_at REAL NOT NULL)",
        "CREATE TABLE IF NOT EXISTS utility_model (id INTEGER PRIMARY KEY CHECK (id = 1), model_repo TEXT NOT NULL,"
        " enabled INTEGER NOT NULL, available INTEGER NOT NULL, loaded INTEGER NOT NULL, last_error TEXT NOT NULL)",
    ])
    lock = threading.Lock()
    attempts = []

    def runtime(name):
        row = app.db.query_one("SELECT installed, installing, detail FROM advanced_runtimes WHERE name = ?", (name,))
        if row is None:
            return {"installed": False, "installing": False, "detail": ""}
        return {"installed": bool(row["installed"]), "installing": bool(row["installing"]), "detail": row["detail"]}

    def set_runtime(name, **fields):
        current = runtime(name)
        current.update(fields)
        app.db.execute(
            "INSERT OR REPLACE INTO advanced_runtimes (name, installed, installing, detail, updated_at) VALUES (?, ?, ?, ?, ?)",
            (name, int(current["installed"]), int(current["installing"]), current["detail"], time.time()))

    # Installs interrupted by a restart are not running any more.
    app.db.execute("UPDATE advanced_runtimes SET installing = 0")

    # -- File transcription ---------------------------------------------------------------

    def transcription_status():
        state = runtime("transcription")
        installed = state["installed"]
        return {
            "ready": installed and not state["installing"],
            "package_installed": installed,
            "model_ready": installed,
            "installing": state["installing"],
            "apple_silicon": True,
            "detail": state["detail"],
            "pref_on": app.prefs.value("allow_local_transcription") is True,
        }

    @app.get("preferences/advanced/transcription/status")
    def get_transcription_status(req):
        return transcription_status()

    @app.post("preferences/advanced/transcription/install")
    def install_transcription(req):
        now = time.monotonic()
        with lock:
            attempts[:] = [t for t in attempts if now - t < INSTALL_ATTEMPT_WINDOW]
            if len(attempts) >= INSTALL_ATTEMPT_LIMIT:
                return 429, {"ok": False, "error": "Too many install attempts.", "retry_after": int(INSTALL_ATTEMPT_WINDOW)}
            attempts.append(now)
            if runtime("transcription")["installing"]:
                return 409, {"ok": False, "error": "An install is already in progress."}
            set_runtime("transcription", installing=True, detail="")
        time.sleep(_install_seconds())
        with lock:
            set_runtime("transcription", installed=True, installing=False, detail="")
        return {"ok": True, "message": "Speech engine and model installed (%s)." % SIMULATED}

    # -- Private package manager ----------------------------------------------------------

    @app.post("preferences/kavo_brew/install")
    def install_formula(req):
        body = req.json_object()
        formula = body.get("formula")
        tap = body.get("tap", "")
        if body.get("user_confirmed") is not True:
            return 400, {"ok": False, "error": "The install was not confirmed."}
        if app.prefs.value("allow_shell_execute") is not True:
            return 403, {"ok": False, "error": "Shell execution is off. Allow shell command execution first."}
        if not isinstance(formula, str) or not FORMULA_RE.match(formula):
            return 400, {"ok": False, "error": "Not a formula name."}
        if not isinstance(tap, str) or (tap and not TAP_RE.match(tap)):
            return 400, {"ok": False, "error": "A tap is written user/repo."}
        # Recorded only: no command is built and nothing runs.
        app.db.execute("INSERT OR REPLACE INTO brew_formulas (formula, tap, installed_at) VALUES (?, ?, ?)",
                       (formula, tap, time.time()))
        return {"ok": True, "message": "Installed %s into ~/.kavo/homebrew (%s)." % (formula, SIMULATED)}

    # -- Kraken OCR and backend packages --------------------------------------------------

    @app.post("preferences/advanced/kraken/install")
    def install_kraken(req):
        set_runtime("kraken", installed=True, installing=False)
        return {"ok": True, "message": "Kraken OCR environment created (%s)." % SIMULATED}

    @app.post("preferences/advanced/kraken/remove")
    def remove_kraken(req):
        if not runtime("kraken")["installed"]:
            return 404, {"ok": False, "error": "The Kraken OCR environment is not installed."}
        set_runtime("kraken", installed=False)
        return {"ok": True, "message": "Kraken OCR environment has been removed."}

    @app.post("preferences/advanced/backend/sync")
    def sync_backend(req):
        return {"ok": True, "message": "Backend packages are up to date (the stand-in needs none)."}

    # -- Browser automation ---------------------------------------------------------------

    @app.post("preferences/advanced/playwright/install")
    def install_playwright(req):
        set_runtime("playwright", installed=True)
        app.state["playwright_simulated_installed"] = True
        return {"ok": True, "message": "Playwright and Chromium installed (%s)." % SIMULATED}

    if runtime("playwright")["installed"]:
        app.state["playwright_simulated_installed"] = True

    # -- Utility model --------------------------------------------------------------------

    def utility():
        row = app.db.query_one("SELECT model_repo, enabled, available, loaded, last_error FROM utility_model WHERE id = 1")
        if row is None:
            return {"model_repo": DEFAULT_UTILITY_MODEL, "enabled": True, "available": False, "loaded": False, "last_error": ""}
        return {"model_repo": row["model_repo"], "enabled": bool(row["enabled"]), "available": bool(row["available"]),
                "loaded": bool(row["loaded"]), "last_error": row["last_error"]}

    def save_utility(state):
        app.db.execute(
            "INSERT OR REPLACE INTO utility_model (id, model_repo, enabled, available, loaded, last_error) VALUES (1, ?, ?, ?, ?, ?)",
            (state["model_repo"], int(state["enabled"]), int(state["available"]), int(state["loaded"]), state["last_error"]))

    @app.get("preferences/utility_model/status")
    def utility_status(req):
        return utility()

    @app.post("preferences/utility_model/toggle")
    def utility_toggle(req):
        enabled = req.json_object().get("enabled")
        if not isinstance(enabled, bool):
            return 400, {"ok": False, "message": "\"enabled\" must be true or false."}
        state = utility()
        state["enabled"] = enabled
        state["loaded"] = enabled and state["available"]
        save_utility(state)
        return {"ok": True}

    @app.post("preferences/utility_model/set_model")
    def utility_set_model(req):
        repo = req.json_object().get("model_repo")
        if not isinstance(repo, str) or not repo.strip():
            return 400, {"ok": False, "message": "No model given."}
        if repo.startswith("/") or repo.startswith("~"):
            path = Path(os.path.expanduser(repo))
            if not (path.is_dir() or path.is_file()):
                return 404, {"ok": False, "message": "No model folder or file at that path."}
            available = True
        elif HUB_MODEL_RE.match(repo):
            available = False
        else:
            return 400, {"ok": False, "message": "Not a model repository or a local path."}
        state = utility()
        state.update(model_repo=repo, available=available, loaded=False, last_error="")
        save_utility(state)
        return {"ok": True}

    @app.post("preferences/utility_model/install")
    def utility_install(req):
        state = utility()
        state["available"] = True
        state["loaded"] = state["enabled"]
        save_utility(state)
        return {"ok": True, "message": "Model weights ready (%s)." % SIMULATED}

    @app.post("preferences/utility_model/unload")
    def utility_unload(req):
        state = utility()
        state["loaded"] = False
        save_utility(state)
        return {"ok": True}

    if app.config.test_host:
        @app.post("test/advanced/transcription")
        def script_transcription(req):
            body = req.json_object()
            fields = {key: body[key] for key in ("installed", "installing", "detail") if key in body}
            with lock:
                set_runtime("transcription", **fields)
                if body.get("reset_attempts"):
                    attempts.clear()
            return transcription_status()
