"""Liveness check."""

import os


def register(app):
    @app.get("health")
    def health(req):
        reply = {"ok": True, "status": "ok", "version": app.config.app_version, "pid": os.getpid()}
        # What did not start as it should, so the app can say so; absent when all is well.
        failed = app.state.get("failed_route_modules")
        if failed:
            reply["status"] = "degraded"
            reply["failed_modules"] = list(failed)
        if app.db.set_aside_as:
            reply["database_set_aside_as"] = app.db.set_aside_as
        damaged = app.prefs.damage()
        if damaged:
            reply["preferences_damaged"] = damaged
        return 200, reply
