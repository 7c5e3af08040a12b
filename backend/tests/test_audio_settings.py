"""The Audio settings' routes: engine availability, on-device setup, voice imports and the robot."""

import io
import json
import os
import unittest
import wave

from .helpers import BackendProcess, wait_until


def write_wav(path, seconds, rate=8000):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(b"\x00\x00" * int(seconds * rate))


class AudioSettingsTest(unittest.TestCase):
    def setUp(self):
        self.backend = BackendProcess().start()
        self.addCleanup(self.backend.cleanup)

    def call(self, method, path, body=None, token="default"):
        return self.backend.request(method, path, body=body, token=token)[:2]

    def install_chatterbox(self):
        self.assertEqual(self.call("POST", "/test/software/install_seconds", {"seconds": 0})[0], 200)
        self.assertEqual(self.call("POST", "/software/chatterbox/install", {"reinstall": False})[0], 200)

    def test_preferences_report_engines_and_voices_without_storing_them(self):
        status, prefs = self.call("GET", "/preferences")
        self.assertEqual(status, 200)
        self.assertIs(prefs["supertonic_available"], True)
        self.assertIs(prefs["chatterbox_installed"], False)
        self.assertEqual(prefs["supertonic_voices"][:2], ["M1", "F1"])
        self.assertEqual(len(prefs["supertonic_voices"]), 10)
        self.assertEqual(prefs["chatterbox_voices"], [])
        # A client cannot set a computed key.
        self.call("POST", "/preferences", {"chatterbox_installed": True})
        self.assertIs(self.call("GET", "/preferences")[1]["chatterbox_installed"], False)

    def test_on_device_engine_goes_missing_installing_ready(self):
        self.assertEqual(self.call("POST", "/tts/synthesize", {"text": "Hi.", "tts_engine": "mlx_audio"})[0], 503)
        first = self.call("GET", "/preferences/audio/mlx_audio/status")[1]
        self.assertEqual(first["status"], "missing")
        self.assertNotIn("voices", first)
        self.assertEqual(self.call("GET", "/preferences/audio/mlx_audio/status")[1]["status"], "installing")
        self.assertTrue(wait_until(
            lambda: self.call("GET", "/preferences/audio/mlx_audio/status")[1]["status"] == "ready", 10))
        ready = self.call("GET", "/preferences/audio/mlx_audio/status")[1]
        self.assertIn("af_heart", ready["voices"])
        self.assertEqual(ready["default_voice"], "af_heart")
        self.assertEqual(self.call("POST", "/tts/synthesize", {"text": "Hi.", "tts_engine": "mlx_audio"})[0], 200)
        repair = self.call("POST", "/preferences/audio/mlx_audio/repair")[1]
        self.assertIs(repair["ok"], True)
        again = self.call("POST", "/preferences/audio/mlx_audio/repair")[1]
        self.assertIs(again["ok"], False)
        self.assertIsInstance(again["message"], str)

    def test_supertonic_import_takes_only_json_voice_files(self):
        good = os.path.join(self.backend.home, "Anna Voice.json")
        with open(good, "w") as f:
            json.dump({"style": [0.1, 0.2]}, f)
        not_object = os.path.join(self.backend.home, "list.json")
        with open(not_object, "w") as f:
            f.write("[1, 2]")
        other = os.path.join(self.backend.home, "voice.txt")
        with open(other, "w") as f:
            f.write("{}")
        link = os.path.join(self.backend.home, "folder.json")
        os.mkdir(link)
        for path in (not_object, other, link, "relative.json", os.path.join(self.backend.home, "gone.json"), 7):
            status, reply = self.call("POST", "/tts/import_voice", {"path": path})
            self.assertEqual(status, 400, path)
            self.assertIs(reply["ok"], False)
        status, reply = self.call("POST", "/tts/import_voice", {"path": good})
        self.assertEqual(status, 200)
        self.assertEqual(reply["voice_id"], "custom:Anna-Voice.json")
        self.assertEqual(reply["supertonic_voices"][-1], "custom:Anna-Voice.json")
        self.assertIn("custom:Anna-Voice.json", self.call("GET", "/preferences")[1]["supertonic_voices"])

    def test_chatterbox_import_needs_the_runtime_and_a_real_clip(self):
        clip = os.path.join(self.backend.home, "me.wav")
        write_wav(clip, 8)
        self.assertEqual(self.call("POST", "/tts/chatterbox/import_voice", {"path": clip})[0], 503)
        self.assertEqual(self.call("POST", "/tts/synthesize",
                                   {"text": "Hi.", "tts_engine": "chatterbox", "voice": "x"})[0], 503)
        self.install_chatterbox()
        fake = os.path.join(self.backend.home, "fake.wav")
        with open(fake, "wb") as f:
            f.write(b"not a wav at all")
        self.assertEqual(self.call("POST", "/tts/chatterbox/import_voice", {"path": fake})[0], 400)
        status, reply = self.call("POST", "/tts/chatterbox/import_voice", {"path": clip})
        self.assertEqual(status, 200)
        self.assertIs(reply["ok"], True)
        self.assertNotIn("warning", reply)
        self.assertEqual(reply["chatterbox_voices"][0]["name"], "me")
        self.assertEqual(reply["chatterbox_voices"][0]["id"], reply["voice_id"])
        short = os.path.join(self.backend.home, "short.wav")
        write_wav(short, 1)
        reply = self.call("POST", "/tts/chatterbox/import_voice", {"path": short})[1]
        self.assertIn("warning", reply)
        prefs = self.call("GET", "/preferences")[1]
        self.assertEqual([p["name"] for p in prefs["chatterbox_voices"]], ["me", "short"])
        self.assertEqual(self.call("GET", "/software/chatterbox/status")[1]["voice_count"], 2)

    def test_robot_listening_states(self):
        status, robot = self.call("GET", "/tts/reachy/status")
        self.assertEqual(status, 200)
        self.assertIs(robot["enabled"], False)
        listen = self.call("GET", "/tts/reachy/listen/status")[1]
        self.assertIs(listen["listen_from_robot"], False)
        self.assertEqual(listen["loop_state"], "off")
        self.assertIn("plugin_disabled", listen["missing_gates"])
        self.call("POST", "/preferences", {"reachy_enabled": True, "reachy_listen_from_robot": True,
                                           "route_tts_to_robot": True})
        listen = self.call("GET", "/tts/reachy/listen/status")[1]
        self.assertIs(listen["ready"], False)
        self.assertEqual(listen["loop_state"], "needs_setup")
        self.assertEqual(self.call("POST", "/tts/reachy/listen/install")[0], 202)
        self.assertIs(self.call("GET", "/tts/reachy/listen/status")[1]["media_stack"]["installing"], True)
        self.assertTrue(wait_until(lambda: self.call("GET", "/tts/reachy/listen/status")[1]["ready"], 10))
        self.assertEqual(self.call("GET", "/tts/reachy/listen/status")[1]["missing_gates"], ["daemon_unreachable"])
        self.call("POST", "/test/reachy/daemon", {"reachable": True})
        listen = self.call("GET", "/tts/reachy/listen/status")[1]
        self.assertIs(listen["conversation_armed"], True)
        self.assertEqual(listen["loop_state"], "waiting")
        self.assertEqual(self.call("POST", "/tts/reachy/listen/conversation/stop")[1], {"ok": True})
        listen = self.call("GET", "/tts/reachy/listen/status")[1]
        self.assertIs(listen["user_stopped"], True)
        self.assertIs(listen["conversation_armed"], False)

    def test_wrong_token_is_refused(self):
        self.assertEqual(self.call("GET", "/preferences/audio/mlx_audio/status", token="wrong")[0], 403)


if __name__ == "__main__":
    unittest.main()
