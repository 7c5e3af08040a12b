"""What the main window asks at start-up: the voice pane switch and the onboarding status."""

from __future__ import annotations

import time

from ._audio_runtime import add_preference_view

VOICE_MODE_KEY = "voice_conversation_mode_enabled"


def register(app):
    def voice_mode_enabled() -> bool:
        # The voice session service is served, so the pane is on unless the user turned it off.
        stored = app.prefs.value(VOICE_MODE_KEY)
        return stored if isinstance(stored, bool) else True

    # The preference and the status say the same, so the Audio pane's mirror of the preference
    # never turns off the pane the status turned on.
    add_preference_view(app, lambda: {VOICE_MODE_KEY: voice_mode_enabled()})

    app.migrate("main_window", [
        "CREATE TABLE IF NOT EXISTS onboarding_state (id INTEGER PRIMARY KEY CHECK (id = 1), completed_at REAL)",
    ])

    @app.get("voice_session/status")
    def voice_status(req):
        return {"voice_conversation_pane_enabled": voice_mode_enabled()}

    @app.get("onboarding/status")
    def onboarding_status(req):
        row = app.db.query_one("SELECT completed_at FROM onboarding_state WHERE id = 1")
        return {"needed": row is None}

    @app.post("onboarding/complete")
    def onboarding_complete(req):
        app.db.execute("INSERT OR REPLACE INTO onboarding_state (id, completed_at) VALUES (1, ?)", (time.time(),))
        return {"ok": True}

    if app.config.test_host:
        @app.post("test/onboarding/reset")
        def onboarding_reset(req):
            app.db.execute("DELETE FROM onboarding_state")
            return {"ok": True}
