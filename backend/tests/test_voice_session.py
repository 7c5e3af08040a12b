"""Hands-free voice sessions: start, stop, interrupt and the transcript WebSocket against a real process."""

import json
import struct
import unittest

from kavo_server import websocket as ws

from .helpers import BackendProcess, SSEReader, WSClient


class VoiceSessionTest(unittest.TestCase):
    def setUp(self):
        self.backend = BackendProcess().start()
        self.addCleanup(self.backend.cleanup)

    def call(self, method, path, body=None):
        return self.backend.request(method, path, body=body)[:2]

    def start_session(self, thread_id="voice-thread"):
        status, reply = self.call("POST", "/voice_session/start",
                                  {"thread_id": "  %s \n" % thread_id, "sample_rate": 16000, "channels": 1,
                                   "codec": "pcm_s16le"})
        self.assertEqual(status, 200)
        return reply

    def open_stream(self, headers=None, query=""):
        client = WSClient(self.backend.port, "/voice_session/stream" + query,
                          headers if headers is not None else {"X-Auth-Token": self.backend.token})
        self.addCleanup(client.close)
        return client

    def send(self, client, message):
        client.send(ws.OP_TEXT, json.dumps(message).encode())

    def receive(self, client):
        fin, op, payload = client.recv()
        self.assertEqual(op, ws.OP_TEXT)
        return json.loads(payload.decode())

    def attach(self, client, reply, thread_id="voice-thread"):
        self.send(client, {"type": "start", "seq": 1, "thread_id": thread_id, "sample_rate": 16000, "channels": 1,
                           "codec": "pcm_s16le", "resume_session_id": reply["session_id"],
                           "resume_token": reply["resume_token"]})
        return self.receive(client)

    def test_start_answers_credentials_speech_preferences_and_service(self):
        self.call("POST", "/voice_prefs", {"tts_engine": "supertonic", "voice_duplex_barge_in_enabled": False})
        reply = self.start_session()
        self.assertTrue(reply["session_id"].startswith("vs_"))
        self.assertGreater(len(reply["resume_token"]), 20)
        self.assertEqual(reply["tts"]["tts_engine"], "supertonic")
        self.assertIs(reply["tts"]["voice_duplex_barge_in_enabled"], False)
        self.assertEqual(reply["tts"]["voice_duplex_forced_finalize_ms"], 500)
        self.assertIs(reply["tts"]["tts_ready"], True)
        self.assertEqual(reply["service"], {"available": True, "warmed": True, "detail": ""})
        status, row = self.call("GET", "/voice_session/sessions/" + reply["session_id"])
        self.assertEqual((status, row["thread_id"], row["state"]), (200, "voice-thread", "active"))

    def test_status_opens_the_voice_pane_of_the_main_window(self):
        self.assertEqual(self.call("GET", "/voice_session/status"), (200, {"voice_conversation_pane_enabled": True}))
        # The preference the Audio pane mirrors says the same, and a stored choice rules both.
        self.assertIs(self.call("GET", "/preferences")[1]["voice_conversation_mode_enabled"], True)
        self.call("POST", "/preferences", {"voice_conversation_mode_enabled": False})
        self.assertEqual(self.call("GET", "/voice_session/status")[1], {"voice_conversation_pane_enabled": False})
        self.assertIs(self.call("GET", "/preferences")[1]["voice_conversation_mode_enabled"], False)
        self.call("POST", "/preferences", {"voice_conversation_mode_enabled": True})
        self.assertEqual(self.backend.request("GET", "/voice_session/status", token="wrong")[0], 403)
        # The pane's sessions are the ordinary ones.
        reply = self.start_session("pane-thread")
        self.assertEqual(self.call("GET", "/voice_session/sessions/" + reply["session_id"])[1]["thread_id"],
                         "pane-thread")

    def test_start_refuses_a_missing_conversation(self):
        for body in ({}, {"thread_id": "   "}, {"thread_id": "a/b"}):
            self.assertEqual(self.call("POST", "/voice_session/start", body)[0], 400)

    def test_stop_and_interrupt_know_only_stored_sessions(self):
        reply = self.start_session()
        self.assertEqual(self.call("POST", "/voice_session/interrupt", {"session_id": reply["session_id"]}),
                         (200, {"ok": True}))
        self.assertEqual(self.call("POST", "/voice_session/stop", {"session_id": reply["session_id"]})[0], 200)
        self.assertEqual(self.call("GET", "/voice_session/sessions/" + reply["session_id"])[1]["state"], "ended")
        self.assertEqual(self.call("POST", "/voice_session/stop", {"session_id": "vs_unknown"})[0], 404)
        self.assertEqual(self.call("POST", "/voice_session/interrupt", {"session_id": "vs_unknown"})[0], 404)

    def test_stream_needs_the_token(self):
        self.assertEqual(self.open_stream(headers={}).status, 403)
        self.assertEqual(self.open_stream(headers={}, query="?auth_token=" + self.backend.token).status, 101)

    def test_an_utterance_becomes_a_chat_turn_streamed_on_the_chat_stream(self):
        reply = self.start_session()
        events = SSEReader(self.backend.port, "/chat/stream?thread_id=voice-thread", self.backend.token)
        self.addCleanup(events.close)
        client = self.open_stream()
        self.assertEqual(self.attach(client, reply),
                         {"type": "session_state", "state": "started", "session_id": reply["session_id"]})
        self.send(client, {"type": "text_chunk", "seq": 2, "session_id": reply["session_id"], "text": "hello"})
        self.assertEqual(self.receive(client)["text"], "hello")
        self.send(client, {"type": "end_utterance", "seq": 3, "session_id": reply["session_id"],
                           "text": "hello world"})
        final = self.receive(client)
        self.assertEqual((final["type"], final["text"]), ("stt_final", "hello world"))
        seen = []
        while True:
            event = events.next_event()
            seen.append(event["type"])
            if event["type"] == "message_add" and event.get("is_user"):
                self.assertEqual(event["text"], "hello world")
            if event["type"] == "message_update":
                self.assertTrue(event["text"].strip())
                break
        self.assertIn("chunk", seen)
        self.assertEqual(self.call("GET", "/voice_session/sessions/" + reply["session_id"])[1]["utterances"], 1)

    def test_expired_session_and_other_conversation_are_refused(self):
        reply = self.start_session()
        client = self.open_stream()
        self.assertEqual(self.attach(client, reply, thread_id="other")["code"], "thread_mismatch")
        self.send(client, {"type": "start", "thread_id": "voice-thread", "resume_session_id": reply["session_id"],
                           "resume_token": "wrong"})
        self.assertEqual(self.receive(client)["code"], "session_expired")
        self.assertEqual(self.attach(client, reply)["state"], "started")
        self.call("POST", "/test/voice_session/expire", {"session_id": reply["session_id"]})
        self.send(client, {"type": "text_chunk", "session_id": reply["session_id"], "text": "late"})
        error = self.receive(client)
        self.assertEqual((error["type"], error["code"]), ("error", "session_expired"))

    def test_a_deeply_nested_frame_is_ignored(self):
        reply = self.start_session()
        client = self.open_stream()
        self.attach(client, reply)
        client.send(ws.OP_TEXT, b"[" * 100_000)
        self.send(client, {"type": "text_chunk", "session_id": "vs_unknown", "text": "still here"})
        error = self.receive(client)
        self.assertEqual((error["type"], error["code"]), ("error", "session_expired"))

    def test_drop_closes_the_stream_with_1011(self):
        reply = self.start_session()
        client = self.open_stream()
        self.attach(client, reply)
        self.assertEqual(self.call("POST", "/test/voice_session/drop", {"session_id": reply["session_id"]}),
                         (200, {"dropped": True}))
        fin, op, payload = client.recv()
        self.assertEqual((op, struct.unpack("!H", payload[:2])[0]), (ws.OP_CLOSE, 1011))


if __name__ == "__main__":
    unittest.main()
