"""The preferences dictionary the settings window reads and saves."""

from .. import chat_agent, owner_proof, pref_secrets
from ..server import HttpError
from ._allowed_dirs import GRANTS_KEY, LEGACY_GRANTS_KEY, refusal_for
from .abilities import LEVELS, PRIVILEGED

# Switches the app turns on only after the device owner's password, with what each one is called.
OWNER_GATED_SWITCHES = {
    "allow_shell_execute": "Allowing shell commands",
    "allow_app_automation": "Allowing app control",
    "_config_debug_enabled": "Turning on debug logging",
}


def _turns_on(new, old) -> bool:
    return new not in (None, False, 0, "") and old is not True and new != old


# The levels a privileged ability may take without the owner's proof.
UNGATED_LEVELS = ("ask", "off")


def owner_gated_change(stored, changes):
    """What in `changes` needs the owner's proof, or None: a gated switch turned on, or a
    privileged ability set to a level other than "ask" or "off"."""
    for key, what in OWNER_GATED_SWITCHES.items():
        if key in changes and _turns_on(changes[key], stored.get(key)):
            return what
    abilities = changes.get("_config_abilities")
    if isinstance(abilities, dict):
        current = stored.get("_config_abilities")
        current = current if isinstance(current, dict) else {}
        for ability in sorted(owner_proof.PRIVILEGED_ABILITIES):
            level = abilities.get(ability, UNGATED_LEVELS[0])
            if level not in UNGATED_LEVELS and current.get(ability) != level:
                return "Allowing %s without asking" % ability
    return None


def abilities_refusal(value):
    """The error of an "_config_abilities" change that may not be stored, or None: levels are the
    grant levels spelled exactly, and a privileged ability is never at "notify" (as on its own route)."""
    if not isinstance(value, dict):
        return "invalid_abilities"
    for ability, level in value.items():
        if level not in LEVELS or (ability in PRIVILEGED and level == "notify"):
            return "invalid_level"
    return None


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

    @app.get("preferences/secret-storage")
    def get_secret_storage(req):
        # Where the keys and passwords typed into the settings are kept, for the panes to say.
        return 200, {"keyring": app.prefs.secrets_in_keyring(), "file": str(app.prefs.path)}

    @app.post("preferences")
    def save_preferences(req):
        # The app sends only the top-level keys it changed.
        changes = req.json_object()
        if "_config_abilities" in changes:
            refusal = abilities_refusal(changes["_config_abilities"])
            if refusal:
                raise HttpError(400, refusal)
        gated = owner_gated_change(app.prefs.load(), changes)
        if gated:
            owner_proof.require(app, req, gated)
        for key in (GRANTS_KEY, LEGACY_GRANTS_KEY):
            # A forbidden folder is refused whole, never stored.
            refusal = refusal_for(changes[key], key) if key in changes else None
            if refusal:
                raise HttpError(400, refusal, payload={"error": "folder_not_allowed", "message": refusal})
        # Areas check their sections and carry out command keys (never stored) before the merge.
        for hook in getattr(app, "preference_save_hooks", ()):
            hook(changes)
        merged = app.prefs.update(changes)
        return 200, {"ok": True, "preferences": pref_secrets.public_view(merged)}
