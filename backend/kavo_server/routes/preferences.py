"""The preferences dictionary the settings window reads and saves."""


def register(app):
    @app.get("preferences")
    def get_preferences(req):
        return 200, app.prefs.load()

    @app.post("preferences")
    def save_preferences(req):
        # The app sends only the top-level keys it changed.
        changes = req.json_object()
        merged = app.prefs.update(changes)
        return 200, {"ok": True, "preferences": merged}
