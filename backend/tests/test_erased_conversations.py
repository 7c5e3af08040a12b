"""An erased conversation stays erased: what writes to it is refused instead of making it anew."""

import unittest

from .helpers import BackendProcess, ScriptedModel, SSEReader, backend_on_model, read_turn, wait_until

backend = None


def setUpModule():
    global backend
    backend = BackendProcess().start()


def tearDownModule():
    backend.cleanup()


def call(method, path, body=None, headers=None):
    status, data, _ = backend.request(method, path, body, headers=headers)
    return status, data


def listed():
    return [c["thread_id"] for c in call("GET", "/conversations")[1]]


def erase_by_emptying_the_trash(thread_id):
    assert call("POST", "/conversations/%s/trash" % thread_id)[0] == 200
    assert call("DELETE", "/conversations/trash")[0] == 200


def erase_from_the_trash(thread_id):
    assert call("POST", "/conversations/%s/trash" % thread_id)[0] == 200
    assert call("DELETE", "/conversations/%s" % thread_id)[0] == 200


def send(thread_id):
    return call("POST", "/send", {"text": "Are you still there?", "thread_id": thread_id})


def post_message(thread_id):
    body = ("--b\r\nContent-Disposition: form-data; name=\"text\"\r\n\r\nAre you still there?\r\n"
            "--b\r\nContent-Disposition: form-data; name=\"thread_id\"\r\n\r\n%s\r\n--b--\r\n" % thread_id).encode()
    return call("POST", "/message", body, headers={"Content-Type": "multipart/form-data; boundary=b"})


def set_thread(thread_id):
    return call("POST", "/set_thread", {"thread_id": thread_id})


def welcome(thread_id):
    return call("POST", "/conversations/%s/trigger_agent_welcome" % thread_id)


class ErasedConversationTest(unittest.TestCase):
    def test_writes_to_an_erased_conversation_are_refused(self):
        erasures = {"emptied trash": erase_by_emptying_the_trash, "erased from the trash": erase_from_the_trash}
        writes = {"send": send, "message": post_message, "set_thread": set_thread, "welcome": welcome}
        for erasure_name, erase in erasures.items():
            for write_name, write in writes.items():
                with self.subTest(erasure=erasure_name, write=write_name):
                    thread_id = call("POST", "/conversations/new")[1]["thread_id"]
                    erase(thread_id)
                    status, reply = write(thread_id)
                    self.assertEqual(status, 410, reply)
                    self.assertEqual(reply["error"], "conversation_erased")
                    self.assertEqual(reply["message"], "This conversation was erased and can no longer be written to.")
                    self.assertNotIn(thread_id, listed())
                    self.assertNotIn(thread_id, [c["thread_id"] for c in call("GET", "/conversations/trashed")[1]])
                    self.assertEqual(call("GET", "/chat/messages?thread_id=" + thread_id), (200, []))

    def test_a_conversation_never_erased_is_still_written_to(self):
        thread_id = call("POST", "/conversations/new")[1]["thread_id"]
        self.assertEqual(set_thread(thread_id)[0], 200)
        trashed = call("POST", "/conversations/new")[1]["thread_id"]
        self.assertEqual(call("POST", "/conversations/%s/trash" % trashed)[0], 200)
        # In the Trash it is not erased yet: restoring it brings it back whole.
        self.assertEqual(set_thread(trashed)[0], 200)
        self.assertEqual(call("POST", "/conversations/%s/restore" % trashed)[0], 200)
        self.assertIn(trashed, listed())

    def test_ensure_makes_an_erased_id_anew_on_purpose(self):
        thread_id = "dash-erased-1"
        self.assertEqual(call("POST", "/conversations/ensure", {"thread_id": thread_id, "title": "Dashboard"})[0], 200)
        erase_from_the_trash(thread_id)
        self.assertEqual(set_thread(thread_id)[0], 410)
        status, record = call("POST", "/conversations/ensure", {"thread_id": thread_id, "title": "Dashboard"})
        self.assertEqual((status, record["title"]), (200, "Dashboard"))
        self.assertEqual(set_thread(thread_id)[0], 200)
        self.assertIn(thread_id, listed())


class ReplyRunningWhenErasedTest(unittest.TestCase):
    """A reply still streaming when its conversation is erased stores nothing and brings nothing back."""

    def setUp(self):
        self.model = ScriptedModel()
        self.addCleanup(self.model.close)
        self.backend = backend_on_model(self, self.model)

    def test_the_rest_of_the_reply_is_dropped(self):
        for erasure in ("emptied trash", "erased from the trash"):
            with self.subTest(erasure=erasure):
                thread_id = self.backend.request("POST", "/conversations/new")[1]["thread_id"]
                self.model.script([{"match": "", "reply": "A slow answer that goes on. " * 40, "piece_delay": 0.05}])
                reader = SSEReader(self.backend.port, "/chat/stream?thread_id=" + thread_id, self.backend.token)
                self.addCleanup(reader.close)
                self.assertTrue(wait_until(lambda: self.backend.request(
                    "GET", "/test/subscribers/chat:" + thread_id)[1]["count"] >= 1))
                self.assertEqual(self.backend.request(
                    "POST", "/send", body={"text": "Tell me slowly", "thread_id": thread_id})[0], 200)
                while reader.next_event()["type"] != "chunk":
                    pass
                self.assertEqual(self.backend.request("POST", "/conversations/%s/trash" % thread_id)[0], 200)
                path = "/conversations/trash" if erasure == "emptied trash" else "/conversations/" + thread_id
                self.assertEqual(self.backend.request("DELETE", path)[0], 200)
                read_turn(reader)
                ids = [c["thread_id"] for c in self.backend.request("GET", "/conversations")[1]]
                trashed = [c["thread_id"] for c in self.backend.request("GET", "/conversations/trashed")[1]]
                self.assertNotIn(thread_id, ids + trashed)
                self.assertEqual(self.backend.request("GET", "/chat/messages?thread_id=" + thread_id)[1], [])


if __name__ == "__main__":
    unittest.main()
