"""What the main window asks at start-up: the voice pane switch and the onboarding status."""

from __future__ import annotations

import time


def register(app):
    app.migrate("main_window", [
        "CREATE TABLE IF NOT EXISTS onboarding_state (id INTEGER PRIMARY KEY CHECK (id = 1), completed_at REAL)",
    ])

    @app.get("voice_session/status")
    def voice_status(req):
        # The voice session service (voice_session/start and its stream) is served, so the main
        # window may show its voice conversation pane.
        return {"voice_conversation_pane_enabled": True}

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
