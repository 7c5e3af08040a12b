"""Liveness check."""

import os


def register(app):
    @app.get("health")
    def health(req):
        return 200, {"ok": True, "status": "ok", "version": app.config.app_version, "pid": os.getpid()}
