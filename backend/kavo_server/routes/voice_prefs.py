"""Dictation and speech-output preferences.

GET voice_prefs answers the dictation keys ("voice_insert", "voice_prefer_on_device",
"voice_push_to_talk", "voice_auto_send_on_release") with their defaults filled in, together with
the speech keys the app reads ("speak_agent_replies", "tts_engine", "tts_voice_identifier",
"voice_duplex_barge_in_enabled"). POST voice_prefs stores any of those keys in the shared
preferences file; other keys are refused, so this route never writes what it does not own.
"""

from __future__ import annotations

from ..server import HttpError

DICTATION_DEFAULTS = {
    "voice_insert": True,
    "voice_prefer_on_device": False,
    "voice_push_to_talk": False,
}
SPEECH_DEFAULTS = {
    "speak_agent_replies": False,
    "tts_engine": "apple",
    "tts_voice_identifier": "",
    "voice_duplex_barge_in_enabled": True,
}
WRITABLE = set(DICTATION_DEFAULTS) | set(SPEECH_DEFAULTS) | {"voice_auto_send_on_release"}


def voice_prefs(prefs):
    out = {}
    for key, default in list(DICTATION_DEFAULTS.items()) + list(SPEECH_DEFAULTS.items()):
        value = prefs.get(key)
        out[key] = value if type(value) is type(default) else default
    release = prefs.get("voice_auto_send_on_release")
    out["voice_auto_send_on_release"] = release if isinstance(release, bool) else out["voice_push_to_talk"]
    return out


def register(app):
    @app.get("voice_prefs")
    def get_voice_prefs(req):
        return 200, voice_prefs(app.prefs.public())

    @app.post("voice_prefs")
    def save_voice_prefs(req):
        changes = req.json_object()
        unknown = sorted(k for k in changes if k not in WRITABLE)
        if unknown:
            raise HttpError(400, "not a voice preference: " + ", ".join(unknown))
        for key, value in changes.items():
            expected = str if key in ("tts_engine", "tts_voice_identifier") else bool
            if not isinstance(value, expected):
                raise HttpError(400, key + " has the wrong type")
        merged = app.prefs.update(changes)
        return 200, voice_prefs(merged)
