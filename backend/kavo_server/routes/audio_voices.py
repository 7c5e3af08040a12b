"""Speech engines of the Audio settings: availability in GET preferences, the on-device engine's
setup ("preferences/audio/mlx_audio/status" and "repair") and the two voice imports.

GET preferences gains "supertonic_available", "chatterbox_installed", "supertonic_voices" (the ten
built-in ids, then "custom:<file>.json" for imported voices) and "chatterbox_voices" (profiles
{"id", "name"}); they are computed here and never stored. POST tts/import_voice {"path"} copies a
Supertonic voice file (an existing regular .json file of at most 256 KB holding an object);
POST tts/chatterbox/import_voice {"path"} makes a profile from a reference clip (an existing
regular audio file of at most 50 MB; a .wav must be RIFF/WAVE PCM) and answers 503 while the
Chatterbox runtime is not installed. Test hosts pin the on-device status with
POST test/audio/mlx_audio {"status", "detail"}.
"""

from __future__ import annotations

import json

from ..server import HttpError
from . import _audio_runtime as rt
from ..lazy_module import secrets, shutil, struct

MAX_VOICE_JSON = 256 * 1024
MAX_CLIP = 50 * 1024 * 1024
CLIP_SUFFIXES = {".wav", ".mp3", ".m4a", ".aif", ".aiff", ".flac", ".ogg"}


def wav_clip_seconds(path):
    """Seconds of a RIFF/WAVE PCM clip, or None when the file is not one."""
    try:
        with open(path, "rb") as f:
            head = f.read(1 << 16)
    except OSError:
        return None
    if len(head) < 12 or head[0:4] != b"RIFF" or head[8:12] != b"WAVE":
        return None
    pos, byte_rate, fmt_ok = 12, 0, False
    while pos + 8 <= len(head):
        chunk, size = head[pos:pos + 4], struct.unpack("<I", head[pos + 4:pos + 8])[0]
        body = pos + 8
        if chunk == b"fmt " and body + 16 <= len(head):
            audio_format = struct.unpack("<H", head[body:body + 2])[0]
            byte_rate = struct.unpack("<I", head[body + 8:body + 12])[0]
            fmt_ok = audio_format in (1, 3, 0xFFFE) and byte_rate > 0
        elif chunk == b"data":
            return size / byte_rate if fmt_ok else None
        pos = body + size + (size & 1)
    return None


def register(app):
    mlx = rt.mlx_state(app)

    def audio_view():
        return {
            "supertonic_available": True,
            "chatterbox_installed": rt.chatterbox_installed(app),
            "supertonic_voices": rt.supertonic_voices(app),
            "chatterbox_voices": [{"id": p["id"], "name": p.get("name", p["id"])} for p in rt.chatterbox_profiles(app)],
        }

    rt.add_preference_view(app, audio_view)
    app.tts_engine_installed = lambda engine: rt.engine_installed(app, engine)

    @app.get("preferences/audio/mlx_audio/status")
    def mlx_status(req):
        return 200, mlx.snapshot(start_setup=True)

    @app.post("preferences/audio/mlx_audio/repair")
    def mlx_repair(req):
        return 200, mlx.repair()

    @app.post("tts/import_voice")
    def import_supertonic(req):
        path = rt.regular_file(req.json_object().get("path"))
        if path is None or path.suffix.lower() != ".json":
            return 400, {"ok": False, "message": "Choose an existing voice file (.json)."}
        if path.stat().st_size > MAX_VOICE_JSON:
            return 400, {"ok": False, "message": "The voice file is too large."}
        try:
            parsed = json.loads(path.read_text(encoding="utf-8"))
        except (OSError, ValueError):
            parsed = None
        if not isinstance(parsed, dict):
            return 400, {"ok": False, "message": "The voice file is not a Supertonic voice."}
        folder = rt.tts_dir(app) / "supertonic_voices"
        folder.mkdir(mode=0o700, exist_ok=True)
        name = rt.safe_file_stem(path.stem) + ".json"
        shutil.copyfile(path, folder / name)
        return 200, {"ok": True, "supertonic_voices": rt.supertonic_voices(app), "voice_id": "custom:" + name}

    @app.post("tts/chatterbox/import_voice")
    def import_chatterbox(req):
        if not rt.chatterbox_installed(app):
            raise HttpError(503, "Chatterbox runtime is not installed")
        path = rt.regular_file(req.json_object().get("path"))
        suffix = path.suffix.lower() if path else ""
        if path is None or suffix not in CLIP_SUFFIXES:
            return 400, {"ok": False, "message": "Choose an existing audio clip (WAV, MP3, M4A or AIFF)."}
        if path.stat().st_size > MAX_CLIP:
            return 400, {"ok": False, "message": "The clip is too large."}
        warning = None
        if suffix == ".wav":
            seconds = wav_clip_seconds(path)
            if seconds is None:
                return 400, {"ok": False, "message": "The clip is not a PCM WAV file."}
            if seconds < 5 or seconds > 15:
                warning = "Clips of about 5–15 seconds work best; this one is %.1f s." % seconds
        profile_id = rt.safe_file_stem(path.stem)[:40] + "-" + secrets.token_hex(3)
        folder = rt.tts_dir(app) / "chatterbox_voices"
        folder.mkdir(mode=0o700, exist_ok=True)
        shutil.copyfile(path, folder / (profile_id + suffix))
        profiles = rt.chatterbox_profiles(app) + [{"id": profile_id, "name": path.stem}]
        rt.save_chatterbox_profiles(app, profiles)
        reply = {"ok": True, "chatterbox_voices": profiles, "voice_id": profile_id}
        if warning:
            reply["warning"] = warning
        return 200, reply

    if not app.config.test_host:
        return

    @app.post("test/audio/mlx_audio")
    def pin_mlx(req):
        body = req.json_object()
        status = body.get("status")
        if not isinstance(status, str):
            raise HttpError(400, "status is required")
        detail = body.get("detail") if isinstance(body.get("detail"), str) else ""
        mlx.pin(status, detail)
        return 200, {"ok": True}
