"""Requests about the app's own lifecycle."""


def register(app):
    @app.post("app/shutdown-cleanup")
    def shutdown_cleanup(req):
        # The app stops us right after this; flush what would otherwise be
        # lost, but do not exit on our own.
        app.run_cleanup()
        return 200, {"ok": True}
