"""Voice preferences, speech synthesis and the robot routes against a real process."""

import io
import unittest
import wave

from .helpers import BackendProcess


def wav_info(data):
    with wave.open(io.BytesIO(data), "rb") as w:
        return w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes()


class VoicePrefsTest(unittest.TestCase):
    def setUp(self):
        self.backend = BackendProcess().start()
        self.addCleanup(self.backend.cleanup)

    def call(self, method, path, body=None, headers=None):
        return self.backend.request(method, path, body=body, headers=headers)[:2]

    def test_defaults_then_saved_values(self):
        status, prefs = self.call("GET", "/voice_prefs")
        self.assertEqual(status, 200)
        self.assertIs(prefs["voice_insert"], True)
        self.assertIs(prefs["voice_push_to_talk"], False)
        self.assertIs(prefs["voice_auto_send_on_release"], False)
        self.assertIs(prefs["speak_agent_replies"], False)
        status, prefs = self.call("POST", "/voice_prefs", {"voice_push_to_talk": True, "speak_agent_replies": True})
        self.assertEqual(status, 200)
        # Sending on release follows push-to-talk until it is set itself.
        self.assertIs(prefs["voice_auto_send_on_release"], True)
        self.assertIs(self.call("GET", "/preferences")[1]["speak_agent_replies"], True)
        self.call("POST", "/voice_prefs", {"voice_auto_send_on_release": False})
        self.assertIs(self.call("GET", "/voice_prefs")[1]["voice_auto_send_on_release"], False)

    def test_refuses_other_keys_and_types(self):
        self.assertEqual(self.call("POST", "/voice_prefs", {"theme": "dark"})[0], 400)
        self.assertEqual(self.call("POST", "/voice_prefs", {"voice_insert": "yes"})[0], 400)
        self.assertNotIn("theme", self.call("GET", "/preferences")[1])


class SynthesisTest(unittest.TestCase):
    def setUp(self):
        self.backend = BackendProcess().start()
        self.addCleanup(self.backend.cleanup)

    def call(self, method, path, body=None, headers=None):
        return self.backend.request(method, path, body=body, headers=headers)[:2]

    def test_each_engine_answers_a_pcm_wav(self):
        # The engines the backend runs itself must be set up first.
        self.call("POST", "/test/software/install_seconds", {"seconds": 0})
        self.call("POST", "/software/chatterbox/install", {"reinstall": False})
        self.call("POST", "/test/audio/mlx_audio", {"status": "ready"})
        for body in ({"text": "Hello there.", "tts_engine": "supertonic", "voice": "M1", "speed": 1.05, "steps": 5},
                     {"text": "Hello there.", "tts_engine": "mlx_audio", "voice": "", "speed": 1.0},
                     {"text": "Hello there.", "tts_engine": "chatterbox", "voice": "me.wav", "variant": "turbo"}):
            status, data = self.call("POST", "/tts/synthesize", body)
            self.assertEqual(status, 200, body)
            channels, width, rate, frames = wav_info(data)
            self.assertEqual((channels, width), (1, 2))
            self.assertGreater(frames / rate, 0.2)

    def test_errors_are_error_objects(self):
        cases = [({"text": "  ", "tts_engine": "supertonic"}, 400),
                 ({"text": "Hi.", "tts_engine": "apple"}, 400),
                 ({"text": "Hi.", "tts_engine": "chatterbox"}, 400)]
        self.call("POST", "/test/software/install_seconds", {"seconds": 0})
        self.call("POST", "/software/chatterbox/install", {"reinstall": False})
        for body, expected in cases:
            status, reply = self.call("POST", "/tts/synthesize", body)
            self.assertEqual(status, expected, body)
            self.assertIsInstance(reply.get("error"), str)

    def test_unavailable_switch_answers_503(self):
        self.assertEqual(self.call("POST", "/test/tts/unavailable", {"engine": "mlx_audio", "unavailable": True})[0], 200)
        status, reply = self.call("POST", "/tts/synthesize", {"text": "Hi.", "tts_engine": "mlx_audio"})
        self.assertEqual(status, 503)
        self.assertIn("error", reply)
        self.assertEqual(self.call("POST", "/tts/synthesize", {"text": "Hi.", "tts_engine": "supertonic"})[0], 200)

    def test_robot_route_follows_preference_and_rising_commands(self):
        wav = self.call("POST", "/tts/synthesize", {"text": "Hi.", "tts_engine": "supertonic"})[1]
        self.assertEqual(self.call("GET", "/tts/reachy/status")[1]["route_tts_to_robot"], False)
        status, reply = self.call("POST", "/tts/reachy/play", wav, {"X-Kavo-Reachy-Cmd": "5", "Content-Type": "audio/wav"})
        self.assertEqual((status, reply), (200, {"played": "none"}))
        self.call("POST", "/preferences", {"route_tts_to_robot": True})
        self.assertEqual(self.call("GET", "/tts/reachy/status")[1]["route_tts_to_robot"], True)
        status, reply = self.call("POST", "/tts/reachy/play", wav, {"X-Kavo-Reachy-Cmd": "6", "Content-Type": "audio/wav"})
        self.assertEqual(status, 200)
        self.assertEqual(reply["played"], "robot")
        self.assertGreater(reply["duration_sec"], 0)
        self.assertEqual(self.call("POST", "/tts/reachy/play", wav, {"X-Kavo-Reachy-Cmd": "6"})[0], 409)
        self.assertEqual(self.call("POST", "/tts/reachy/play", wav)[0], 400)
        self.assertEqual(self.call("POST", "/tts/reachy/stop", None, {"X-Kavo-Reachy-Cmd": "9"})[0], 200)
        self.assertEqual(self.call("POST", "/tts/reachy/play", wav, {"X-Kavo-Reachy-Cmd": "8"})[0], 409)


if __name__ == "__main__":
    unittest.main()
