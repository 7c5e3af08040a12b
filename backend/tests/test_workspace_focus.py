"""Workspace chats: the vault's asking threads, and the focus a message carries to the agent."""

import json
import sqlite3
import unittest

from .helpers import FakeModelEndpoint, SSEReader, BackendProcess, wait_until

backend = None


def setUpModule():
    global backend
    backend = BackendProcess().start()


def tearDownModule():
    backend.cleanup()


def call(proc, method, path, body=None):
    status, reply, _ = proc.request(method, path, body=body)
    return status, reply


def read_final_text(reader):
    while True:
        event = reader.next_event()
        if event["type"] == "message_update":
            return event["text"]


def seed_world(proc):
    assert call(proc, "POST", "/test/knowledge/corpora", {"slug": "tides", "label": "Tide Tables"})[0] == 200
    assert call(proc, "POST", "/test/knowledge/corpora/tides/documents",
                {"documents": [{"id": "moon", "filename": "moon.md", "text": "Spring tides follow the full moon."}]}
                )[0] == 200
    status, reply = call(proc, "POST", "/captures", {"text": "Buy rope before Friday.", "source": "vault",
                                                     "thread_id": "", "metadata": {"allow_duplicate": True},
                                                     "tags": [], "section": "", "title": "Harbour list"})
    assert status == 200, reply
    return reply["capture"]["id"]


class VaultConversationTest(unittest.TestCase):
    def test_one_stable_thread_per_note_project_and_vault(self):
        first = call(backend, "POST", "/vault/conversation", {"note_id": " n-1 "})[1]
        again = call(backend, "POST", "/vault/conversation", {"note_id": "n-1"})[1]
        self.assertEqual((first["created"], again["created"]), (True, False))
        self.assertEqual(again["thread_id"], first["thread_id"])
        project = call(backend, "POST", "/vault/conversation", {"project_id": "p-1"})[1]
        vault = call(backend, "POST", "/vault/conversation", {})[1]
        vault_again = call(backend, "POST", "/vault/conversation")[1]
        self.assertEqual(vault_again["thread_id"], vault["thread_id"])
        self.assertEqual(len({first["thread_id"], project["thread_id"], vault["thread_id"]}), 3)
        # The note id wins over the project id, as the pane sends only one of them.
        both = call(backend, "POST", "/vault/conversation", {"note_id": "n-1", "project_id": "p-1"})[1]
        self.assertEqual(both["thread_id"], first["thread_id"])

    def test_deleted_thread_is_made_again(self):
        first = call(backend, "POST", "/vault/conversation", {"project_id": "p-gone"})[1]
        self.assertEqual(call(backend, "DELETE", "/conversations/" + first["thread_id"])[0], 200)
        again = call(backend, "POST", "/vault/conversation", {"project_id": "p-gone"})[1]
        self.assertTrue(again["created"])
        self.assertNotEqual(again["thread_id"], first["thread_id"])

    def test_refuses_a_body_that_is_not_an_object(self):
        self.assertEqual(backend.request("POST", "/vault/conversation", body=[1, 2])[0], 400)


class BuiltinFocusTest(unittest.TestCase):
    def test_builtin_reply_names_what_is_in_view_and_the_focus_is_stored(self):
        note_id = seed_world(backend)
        reader = SSEReader(backend.port, "/chat/stream?thread_id=f1", backend.token)
        self.addCleanup(reader.close)
        wait_until(lambda: call(backend, "GET", "/test/subscribers/chat:f1")[1]["count"] >= 1)
        body = {"text": "what is this?", "thread_id": "f1",
                "knowledge_focus": {"folder": "tides", "source": "moon"},
                "vault_focus": {"note_id": note_id, "title": "Harbour list"},
                "results_focus": {"project_id": "r-1", "title": "Quarterly plan", "revision": 3}}
        self.assertEqual(call(backend, "POST", "/send", body)[0], 200)
        text = read_final_text(reader)
        self.assertIn("No language model is configured", text)
        self.assertIn("Document in view: moon.md", text)
        self.assertIn("Spring tides follow the full moon.", text)
        self.assertIn("Note body: Buy rope before Friday.", text)
        self.assertIn("Result in view: Quarterly plan (revision 3)", text)
        with sqlite3.connect(str(backend.home / ".kavo" / "standin.db")) as db:
            stored = db.execute("SELECT focus FROM chat_messages WHERE thread_id = 'f1' AND role = 'user'").fetchone()
        self.assertEqual(json.loads(stored[0])["results_focus"], body["results_focus"])

    def test_no_focus_leaves_the_builtin_reply_alone(self):
        reader = SSEReader(backend.port, "/chat/stream?thread_id=f2", backend.token)
        self.addCleanup(reader.close)
        wait_until(lambda: call(backend, "GET", "/test/subscribers/chat:f2")[1]["count"] >= 1)
        self.assertEqual(call(backend, "POST", "/send", {"text": "hi", "thread_id": "f2",
                                                         "knowledge_focus": "not an object"})[0], 200)
        self.assertNotIn("in view", read_final_text(reader))


class ModelFocusTest(unittest.TestCase):
    def test_focus_reaches_the_model_as_context_before_the_question(self):
        fake = FakeModelEndpoint(pieces=("ok",))
        self.addCleanup(fake.close)
        proc = BackendProcess(env={"KAVO_OPENAI_BASE_URL": fake.url(), "KAVO_OPENAI_MODEL": "tiny"}).start()
        self.addCleanup(proc.cleanup)
        seed_world(proc)
        reader = SSEReader(proc.port, "/chat/stream?thread_id=m1", proc.token)
        self.addCleanup(reader.close)
        wait_until(lambda: call(proc, "GET", "/test/subscribers/chat:m1")[1]["count"] >= 1)
        call(proc, "POST", "/send", {"text": "summarise", "thread_id": "m1",
                                     "knowledge_focus": {"folder": "tides", "source": None}})
        read_final_text(reader)
        messages = fake.posts()[0][3]["messages"]
        self.assertEqual([m["role"] for m in messages], ["system", "user"])
        self.assertIn("Knowledge folder in view: Tide Tables", messages[0]["content"])
        self.assertEqual(messages[1], {"role": "user", "content": "summarise"})


class KnowledgePreferencesTest(unittest.TestCase):
    def test_firecrawl_key_is_never_echoed_and_section_keys_are_kept(self):
        status, reply = call(backend, "POST", "/preferences", {
            "_config_knowledge": {"auto_digest": True, "firecrawl_api_key": "fc-secret-1"},
            "allow_knowledge_digest_outside_workspace": True})
        self.assertEqual(status, 200)
        self.assertNotIn("fc-secret-1", json.dumps(reply))
        self.assertTrue(reply["preferences"]["_config_knowledge"]["firecrawl_api_key_set"])
        prefs = call(backend, "GET", "/preferences")[1]
        self.assertNotIn("fc-secret-1", json.dumps(prefs))
        self.assertEqual(prefs["_config_knowledge"], {"auto_digest": True, "firecrawl_api_key_set": True})
        self.assertIs(prefs["allow_knowledge_digest_outside_workspace"], True)
        # A later save of the section without the key keeps it; the clear flag removes it.
        call(backend, "POST", "/preferences", {"_config_knowledge": {"auto_digest": False}})
        self.assertTrue(call(backend, "GET", "/preferences")[1]["_config_knowledge"]["firecrawl_api_key_set"])
        reply = call(backend, "POST", "/preferences", {"_config_knowledge": {"firecrawl_api_key_clear": True}})[1]
        self.assertFalse(reply["preferences"]["_config_knowledge"].get("firecrawl_api_key_set", False))
        self.assertNotIn("firecrawl_api_key_clear", json.dumps(reply))


if __name__ == "__main__":
    unittest.main()
