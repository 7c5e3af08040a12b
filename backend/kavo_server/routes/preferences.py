"""The preferences dictionary the settings window reads and saves."""

from .. import chat_agent, pref_secrets
from ..server import HttpError
from ._allowed_dirs import refusal_for


def register(app):
    @app.get("preferences")
    def get_preferences(req):
        # Secrets never leave the backend; "<name>_set" says whether one is on file.
        prefs = app.prefs.public()
        # The model endpoint the backend was started with counts as the configured one unless the
        # user stored another; it is never written back.
        config = chat_agent.env_model_config()
        if config is not None and not isinstance(prefs.get("backend_base_url"), str):
            prefs["backend_base_url"] = config.base_url
        # Computed keys of other areas (engine availability, voice lists); never stored.
        for view in getattr(app, "preference_views", ()):
            prefs.update(view())
        return 200, prefs

    @app.post("preferences")
    def save_preferences(req):
        # The app sends only the top-level keys it changed.
        changes = req.json_object()
        if "_config_allowed_dirs" in changes:
            # A forbidden folder is refused whole, never stored.
            refusal = refusal_for(changes["_config_allowed_dirs"])
            if refusal:
                raise HttpError(400, refusal, payload={"error": "folder_not_allowed", "message": refusal})
        # Areas check their sections and carry out command keys (never stored) before the merge.
        for hook in getattr(app, "preference_save_hooks", ()):
            hook(changes)
        merged = app.prefs.update(changes)
        return 200, {"ok": True, "preferences": pref_secrets.public_view(merged)}
