"""The General pane's maintenance actions: fresh personality templates, a re-run of the first-run
setup and a full reset.

POST "onboarding/reset" writes the workspace personality templates afresh (the old files go to the
trash). POST "setup/rerun" removes the runtime environments under ~/.kavo/runtimes, the setup
marker and "wizard_done" in kavo_config.toml, so the next launch sets them up again. POST "setup/full_reset" does that too, moves the
personality files to the trash and forgets the stored preferences. Each answers 200 {"ok": true}.
"""

from __future__ import annotations

import os
import time
from pathlib import Path

from .setup_runner import clear_wizard_done
from ..lazy_module import shutil

TEMPLATES = {
    "IDENTITY.md": "# Identity\n\nName: Kavo\nCreature: assistant\nVibe: calm, exact, kind\n",
    "USER.md": "# About you\n\nNothing recorded yet.\n",
}


def _kavo_home() -> Path:
    return Path.home() / ".kavo"


def _trash_folder() -> Path:
    data = os.environ.get("XDG_DATA_HOME") or str(Path.home() / ".local" / "share")
    return Path(data) / "Trash" / "files"


def _move_to_trash(path: Path) -> None:
    if not path.exists():
        return
    trash = _trash_folder()
    trash.mkdir(parents=True, exist_ok=True)
    target = trash / ("kavo-%s-%d" % (path.name, int(time.time() * 1000)))
    shutil.move(str(path), str(target))


def _write_templates(workspace: Path) -> None:
    workspace.mkdir(parents=True, exist_ok=True)
    for name, text in TEMPLATES.items():
        (workspace / name).write_text(text, encoding="utf-8")


def register(app):
    app.migrate("settings_setup", [
        "CREATE TABLE IF NOT EXISTS setup_resets (kind TEXT NOT NULL, at REAL NOT NULL)",
    ])

    def record(kind):
        app.db.execute("INSERT INTO setup_resets (kind, at) VALUES (?, ?)", (kind, time.time()))

    def remove_runtimes():
        shutil.rmtree(_kavo_home() / "runtimes", ignore_errors=True)
        try:
            (_kavo_home() / ".setup_wizard_done").unlink()
        except FileNotFoundError:
            pass
        # The configuration's own "done" flag would otherwise keep setup from running again.
        clear_wizard_done(_kavo_home())

    @app.post("onboarding/reset")
    def reset_identity(req):
        workspace = _kavo_home() / "workspace"
        for name in TEMPLATES:
            _move_to_trash(workspace / name)
        _write_templates(workspace)
        record("identity")
        return 200, {"ok": True}

    @app.post("setup/rerun")
    def rerun_setup(req):
        remove_runtimes()
        record("rerun")
        return 200, {"ok": True}

    @app.post("setup/full_reset")
    def full_reset(req):
        remove_runtimes()
        _move_to_trash(_kavo_home() / "workspace")
        app.prefs.clear()
        record("full_reset")
        return 200, {"ok": True}
