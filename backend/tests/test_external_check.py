"""The external API's connection check and chosen model, against the scripted model server."""

import unittest

from .helpers import ScriptedBackendCase, SSEReader, read_turn, wait_until

KEY = "sk-check-" + "8" * 24


class ExternalCheckTest(ScriptedBackendCase):
    MODEL_ARGS = ("--require-key", KEY)

    def setUp(self):
        self.model.script([])
        self.save({"inference_engine": "external", "use_external_backend": True, "mlx_enabled": False,
                   "backend_base_url": self.model.base_url, "backend_api_key": KEY, "external_model": "",
                   "_config_kanban": {"enabled": False}})

    def save(self, prefs):
        self.assertEqual(self.backend.request("POST", "/preferences", body=prefs)[0], 200)

    def turn(self, thread_id, text):
        """The chat stream's events of one turn."""
        reader = SSEReader(self.backend.port, "/chat/stream?thread_id=" + thread_id, self.backend.token)
        self.addCleanup(reader.close)
        self.assertTrue(wait_until(
            lambda: self.backend.request("GET", "/test/subscribers/chat:" + thread_id)[1]["count"] >= 1))
        self.assertEqual(self.backend.request("POST", "/send", body={"text": text, "thread_id": thread_id})[0], 200)
        return read_turn(reader)

    def check(self, body):
        code, reply, _ = self.backend.request("POST", "/preferences/external/check", body=body)
        self.assertEqual(code, 200, reply)
        return reply

    def test_connected_lists_models_and_asks_the_chosen_one(self):
        self.model.script([], models=["kavo-test-chat", "kavo-test-large", "kavo-test-embed"])
        reply = self.check({"base_url": self.model.base_url[len("http://"):], "model": "kavo-test-large"})
        # The embedding model is no chat model to offer, and the words say it was left out.
        self.assertEqual((reply["ok"], reply["message"]), (True, "Connected: 2 chat models (1 embedding model left out)"))
        self.assertEqual(reply["models"], ["kavo-test-chat", "kavo-test-large"])
        last = self.model.call("GET", "/_requests")[-1]
        self.assertEqual((last["body"]["model"], last["body"]["max_tokens"]), ("kavo-test-large", 1))
        self.assertEqual(last["authorization"], "Bearer " + KEY)
        self.assertNotIn(KEY, str(reply))

    def test_several_models_and_none_chosen_picks_none(self):
        self.model.script([], models=["kavo-test-chat", "kavo-test-large"])
        before = len(self.model.call("GET", "/_requests"))
        reply = self.check({})
        self.assertEqual((reply["ok"], reply["message"]), (True, "Connected: 2 chat models. Choose the model to chat with."))
        self.assertNotIn("model", reply)
        self.assertEqual(len(self.model.call("GET", "/_requests")), before)
        # The only chat model listed is the one asked.
        self.model.script([])
        reply = self.check({})
        self.assertEqual((reply["ok"], reply["message"], reply["model"]),
                         (True, "Connected: 1 chat model (1 embedding model left out)", "kavo-test-chat"))
        self.model.script([], models=["m-chat", "m-large", "nomic-embed-text", "text-embedding-3-small"])
        self.assertEqual(self.check({})["message"],
                         "Connected: 2 chat models (2 embedding models left out). Choose the model to chat with.")
        self.model.script([], models=["nomic-embed-text"])
        self.assertEqual(self.check({})["message"], "This address lists no chat model.")

    def test_typed_key_is_used_before_it_is_stored(self):
        self.save({"backend_api_key_clear": True})
        self.assertEqual(self.check({})["message"], "The server answered 401: check the API key.")
        reply = self.check({"api_key": KEY})
        self.assertEqual((reply["ok"], reply["message"]), (True, "Connected: 1 chat model (1 embedding model left out)"))
        self.assertEqual(self.model.call("GET", "/_requests")[-1]["authorization"], "Bearer " + KEY)
        self.assertEqual(self.check({"api_key": "sk-wrong"})["message"], "The server answered 401: check the API key.")
        self.assertFalse(self.backend.request("GET", "/preferences")[1]["backend_api_key_set"])

    def test_failures_say_why(self):
        self.save({"backend_api_key_clear": True})
        self.assertFalse(self.backend.request("GET", "/preferences")[1]["backend_api_key_set"])
        self.assertEqual(self.check({})["message"], "The server answered 401: check the API key.")
        self.save({"backend_api_key": KEY})
        self.model.script([], models_status=404)
        self.assertEqual(self.check({})["message"], "No model list at this address.")
        self.model.script([{"match": "", "status": 503}])
        reply = self.check({})
        self.assertFalse(reply["ok"])
        self.assertIn("failed (HTTP 503)", reply["message"])
        self.assertEqual(self.check({"base_url": " "})["ok"], False)

    def test_chat_sends_the_chosen_model(self):
        self.save({"external_model": "kavo-test-embed"})
        events = self.turn("x1", "hi")
        self.assertEqual([e for e in events if e["type"] == "send_error"], [])
        chats = self.model.call("GET", "/_requests")
        self.assertEqual(chats[-1]["body"]["model"], "kavo-test-embed")

    def test_slow_first_token_still_answers(self):
        # A server loading its model takes a while before the first piece; the turn waits for it.
        self.save({"external_model": "kavo-test-chat"})
        self.model.script([{"match": "slow", "reply": "Ready now.", "first_token_delay": 2.5}])
        events = self.turn("x2", "slow start")
        self.assertEqual([e for e in events if e["type"] == "send_error"], [])
        self.assertEqual([e["text"] for e in events if e["type"] == "message_update"][-1], "Ready now.")
        self.assertEqual(self.check({})["message"], "Connected: 1 chat model (1 embedding model left out)")


if __name__ == "__main__":
    unittest.main()
