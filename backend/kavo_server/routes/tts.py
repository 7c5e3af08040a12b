"""Speech synthesis and the (absent) desktop robot.

POST tts/synthesize takes an engine body ("text", "tts_engine" and the engine's settings) and
answers a 16-bit PCM mono WAV: espeak-ng speaks the text when it is installed (run with an
argument list, the text on stdin), otherwise a quiet tone lasts about as long as the text would.
Failures answer {"error"}; an engine that is not installed (Chatterbox without its runtime, the
on-device engine before its setup is ready) answers 503. Test hosts can make an engine answer 503 with
POST test/tts/unavailable {"engine", "unavailable"}.

No robot exists: GET tts/reachy/status reports "enabled" ("reachy_enabled") and
"route_tts_to_robot" from those preferences;
POST tts/reachy/play needs a rising "X-Kavo-Reachy-Cmd" and, when routed, answers
{"played": "robot", "duration_sec"} (else {"played": "none"}); POST tts/reachy/stop is accepted.
"""

from __future__ import annotations

import io
import math
import subprocess
import threading

from ..server import HttpError, Response
from ..lazy_module import shutil, struct

ENGINES = ("supertonic", "chatterbox", "mlx_audio")
MAX_TEXT = 20000
TONE_RATE = 16000
SECONDS_PER_CHARACTER = 0.06
MAX_SECONDS = 60.0
ESPEAK_TIMEOUT = 60
MAX_ROBOT_WAV = 32 * 1024 * 1024


def wav_bytes(samples: bytes, rate: int) -> bytes:
    import wave  # first use, not at start

    out = io.BytesIO()
    with wave.open(out, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(samples)
    return out.getvalue()


def tone_for(text: str) -> bytes:
    seconds = min(MAX_SECONDS, max(0.2, len(text) * SECONDS_PER_CHARACTER))
    count = int(seconds * TONE_RATE)
    frames = bytearray()
    for i in range(count):
        frames += struct.pack("<h", int(3000 * math.sin(2 * math.pi * 440 * i / TONE_RATE)))
    return wav_bytes(bytes(frames), TONE_RATE)


def pcm_of_stream_wav(raw: bytes):
    """(samples, rate) of espeak's streamed WAV, whose size fields are not filled in."""
    if len(raw) < 44 or raw[0:4] != b"RIFF" or raw[8:12] != b"WAVE":
        return None
    pos, rate = 12, None
    while pos + 8 <= len(raw):
        chunk, size = raw[pos:pos + 4], struct.unpack("<I", raw[pos + 4:pos + 8])[0]
        body = pos + 8
        if chunk == b"fmt " and body + 16 <= len(raw):
            channels, rate, bits = struct.unpack("<H", raw[body + 2:body + 4])[0], \
                struct.unpack("<I", raw[body + 4:body + 8])[0], struct.unpack("<H", raw[body + 14:body + 16])[0]
            if channels != 1 or bits != 16:
                return None
        elif chunk == b"data":
            data = raw[body:]
            return (data[:len(data) - len(data) % 2], rate) if rate else None
        pos = body + size + (size & 1)
    return None


def espeak(text: str, speed: float):
    binary = shutil.which("espeak-ng")
    if binary is None:
        return None
    words_per_minute = str(int(max(80, min(450, 175 * speed))))
    try:
        done = subprocess.run([binary, "--stdout", "--stdin", "-s", words_per_minute], input=text.encode("utf-8"),
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=ESPEAK_TIMEOUT, check=False)
    except (OSError, subprocess.TimeoutExpired):
        return None
    if done.returncode != 0:
        return None
    parsed = pcm_of_stream_wav(done.stdout)
    return wav_bytes(*parsed) if parsed and parsed[0] else None


def wav_seconds(data: bytes) -> float:
    import wave

    try:
        with wave.open(io.BytesIO(data), "rb") as w:
            return w.getnframes() / float(w.getframerate() or 1)
    except (wave.Error, EOFError, struct.error):
        return 0.0


def register(app):
    unavailable = set()
    robot = {"last_cmd": 0}
    lock = threading.Lock()

    @app.post("tts/synthesize")
    def synthesize(req):
        body = req.json_object()
        text, engine = body.get("text"), body.get("tts_engine")
        if not isinstance(text, str) or not text.strip():
            raise HttpError(400, "text is required")
        if len(text) > MAX_TEXT:
            raise HttpError(413, "text is too long")
        if engine not in ENGINES:
            raise HttpError(400, "unknown tts_engine")
        with lock:
            down = engine in unavailable
        installed = getattr(app, "tts_engine_installed", None)
        if down or (installed is not None and not installed(engine)):
            raise HttpError(503, engine + " is not running")
        if engine == "chatterbox" and not (isinstance(body.get("voice"), str) and body["voice"].strip()):
            raise HttpError(400, "chatterbox needs a reference voice")
        speed = body.get("speed")
        speed = float(speed) if isinstance(speed, (int, float)) and not isinstance(speed, bool) and speed > 0 else 1.0
        audio = espeak(text, speed) or tone_for(text)
        return Response.bytes(audio, content_type="audio/wav", headers={"X-Kavo-TTS-Engine": engine})

    @app.get("tts/reachy/status")
    def reachy_status(req):
        prefs = app.prefs.load()
        routed = prefs.get("route_tts_to_robot") is True
        return 200, {"enabled": prefs.get("reachy_enabled") is True, "route_tts_to_robot": routed, "connected": False}

    @app.post("tts/reachy/play")
    def reachy_play(req):
        raw_cmd = req.headers.get("X-Kavo-Reachy-Cmd", "")
        if not raw_cmd.isdigit():
            raise HttpError(400, "X-Kavo-Reachy-Cmd is required")
        cmd = int(raw_cmd)
        data = req.body
        if len(data) > MAX_ROBOT_WAV:
            raise HttpError(413, "audio is too large")
        with lock:
            if cmd <= robot["last_cmd"]:
                raise HttpError(409, "stale robot command")
            robot["last_cmd"] = cmd
        if app.prefs.value("route_tts_to_robot") is not True:
            return 200, {"played": "none"}
        seconds = wav_seconds(data)
        if seconds <= 0:
            raise HttpError(400, "audio is not a WAV")
        return 200, {"played": "robot", "duration_sec": round(seconds, 3)}

    @app.post("tts/reachy/stop")
    def reachy_stop(req):
        raw_cmd = req.headers.get("X-Kavo-Reachy-Cmd", "")
        if raw_cmd.isdigit():
            with lock:
                robot["last_cmd"] = max(robot["last_cmd"], int(raw_cmd))
        return 200, {"ok": True}

    if not app.config.test_host:
        return

    @app.post("test/tts/unavailable")
    def set_unavailable(req):
        body = req.json_object()
        engine = body.get("engine")
        if engine not in ENGINES or not isinstance(body.get("unavailable"), bool):
            raise HttpError(400, "engine and unavailable are required")
        with lock:
            (unavailable.add if body["unavailable"] else unavailable.discard)(engine)
        return 200, {"ok": True}
