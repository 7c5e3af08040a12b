"""Whether the browser automation behind web automation scripts and web unlock is usable.

"available": the playwright package can be imported; "browsers_ready": its browsers are
downloaded; "web_act_config_enabled": "_config_web_act" does not switch web automation off.
"""

from __future__ import annotations

import os
from pathlib import Path

from ..lazy_module import importlib_util


def _browsers_folder() -> Path:
    configured = os.environ.get("PLAYWRIGHT_BROWSERS_PATH", "").strip()
    if configured and configured != "0":
        return Path(configured)
    return Path.home() / ".cache" / "ms-playwright"


def playwright_state(app) -> dict:
    forced = os.environ.get("KAVO_TEST_PLAYWRIGHT", "") if app.config.test_host else ""
    if forced == "ready":
        available, browsers = True, True
    elif forced == "no_browsers":
        available, browsers = True, False
    elif forced == "missing":
        available, browsers = False, False
    elif app.state.get("playwright_simulated_installed"):
        # The Advanced pane's install is simulated (advanced_runtimes.py).
        available, browsers = True, True
    else:
        available = importlib_util.find_spec("playwright") is not None
        folder = _browsers_folder()
        try:
            browsers = available and folder.is_dir() and any(folder.iterdir())
        except OSError:
            browsers = False
    enabled = app.prefs.section("web_act").get("enabled", True) is not False
    return {"available": available, "browsers_ready": browsers, "web_act_config_enabled": enabled}


def register(app):
    @app.get("preferences/advanced/playwright/status")
    def playwright_status(req):
        return 200, playwright_state(app)
