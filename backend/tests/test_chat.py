"""The chat: turns over the event stream, history, stop, uploads and thread ids."""

import json
from pathlib import Path
import socket
import sqlite3
import time
import unittest

from .helpers import FakeModelEndpoint, SSEReader, BackendProcess, read_turn, wait_until

backend = None

TURN_ORDER = ["message_add", "send_button", "thinking_show", "message_add", "chunk",
              "message_update", "memory_turn_summary", "knowledge_turn_summary", "vault_turn_summary",
              "thinking_hide", "send_button"]


def setUpModule():
    global backend
    backend = BackendProcess(env={"KAVO_TEST_CHAT_CHUNK_DELAY": "0.03"}).start().allow_shell()


def tearDownModule():
    backend.cleanup()


class ChatTest(unittest.TestCase):
    def stream(self, thread_id):
        reader = SSEReader(backend.port, "/chat/stream?thread_id=" + thread_id, backend.token)
        self.addCleanup(reader.close)
        self.assertEqual(reader.status_line, "HTTP/1.1 200 OK")
        wait_until(lambda: backend.request("GET", "/test/subscribers/chat:" + thread_id)[1]["count"] >= 1)
        return reader

    def history(self, thread_id):
        status, rows, _ = backend.request("GET", "/chat/messages?thread_id=" + thread_id)
        self.assertEqual(status, 200)
        return rows

    def test_too_long_message_names_the_limit_and_what_to_do(self):
        status, reply, _ = backend.request("POST", "/send", body={"text": "x" * 200_001, "thread_id": "t-long"})
        self.assertEqual((status, reply["error"]), (413, "too_long"))
        self.assertIn("200,000 characters", reply["message"])
        self.assertIn("as a file", reply["message"])
        status, _, _ = backend.request("POST", "/send", body={"text": "x" * 200_000, "thread_id": "t-long"})
        self.assertEqual(status, 200)

    def test_send_streams_turn_in_order_and_stores_history(self):
        reader = self.stream("t-send")
        status, reply, _ = backend.request("POST", "/send", body={"text": "Hello <<<kavo_offer>>>",
                                                                   "thread_id": "t-send", "research_mode": False})
        self.assertEqual((status, reply), (200, {"ok": True}))
        events = read_turn(reader)
        kinds = [e["type"] for e in events]
        collapsed = [k for i, k in enumerate(kinds) if i == 0 or k != kinds[i - 1] or k != "chunk"]
        self.assertEqual(collapsed, TURN_ORDER)
        self.assertTrue(all(e["thread_id"] == "t-send" for e in events))
        echo, agent = events[0], events[3]
        self.assertTrue(echo["is_user"])
        self.assertNotIn("<<<kavo_", echo["text"])
        self.assertEqual((agent["text"], agent["is_user"], agent["bubble_type"]), ("", False, "agent"))
        self.assertEqual(kinds.count("message_update"), 1)
        memory = next(e for e in events if e["type"] == "memory_turn_summary")
        self.assertEqual((memory["schema_version"], memory["thread_id"]), (2, "t-send"))
        self.assertEqual(memory["influence_headline"], "No memory influence recorded this turn.")
        final = next(e for e in events if e["type"] == "message_update")["text"]
        self.assertEqual(final, "".join(e["text"] for e in events if e["type"] == "chunk"))
        self.assertIn("No language model is configured", final)
        rows = self.history("t-send")
        self.assertEqual([r["role"] for r in rows], ["user", "assistant"])
        self.assertEqual(rows[1]["content"], final)
        for row in rows:
            self.assertEqual(set(row) & {"content", "timestamp", "image_urls", "file_attachments"},
                             {"content", "timestamp", "image_urls", "file_attachments"})

    def test_stop_ends_running_turn(self):
        reader = self.stream("t-stop")
        backend.request("POST", "/send", body={"text": "long one", "thread_id": "t-stop"})
        while reader.next_event()["type"] != "chunk":
            pass
        state = backend.request("GET", "/chat/thread_state?thread_id=t-stop")[1]
        self.assertTrue(state["running"])
        started = time.monotonic()
        self.assertEqual(backend.request("POST", "/trigger_stop", body={"thread_id": "t-stop"})[0], 200)
        events = read_turn(reader)
        self.assertLess(time.monotonic() - started, 2)
        self.assertEqual([e["type"] for e in events if e["type"] == "message_update"], ["message_update"])
        self.assertFalse(backend.request("GET", "/chat/thread_state?thread_id=t-stop")[1]["running"])
        usage = backend.request("GET", "/chat/context_usage?thread_id=t-stop")[1]
        self.assertEqual(usage["messages_count"], 2)

    def test_regenerate_and_edit_last(self):
        reader = self.stream("t-regen")
        backend.request("POST", "/send", body={"text": "first", "thread_id": "t-regen"})
        read_turn(reader)
        self.assertEqual(backend.request("POST", "/regenerate", body={"thread_id": "t-regen"})[0], 200)
        self.assertEqual(reader.next_event()["type"], "messages_reload")
        adds = [e for e in read_turn(reader) if e["type"] == "message_add"]
        self.assertEqual([e["is_user"] for e in adds], [False])  # no user echo on regenerate
        self.assertEqual([r["role"] for r in self.history("t-regen")], ["user", "assistant"])
        # An edit without "edit_last" first is refused as expired.
        status, reply, _ = backend.request("POST", "/send", body={"text": "x", "thread_id": "t-regen", "edit_last": True})
        self.assertEqual((status, reply["error"]), (409, "edit_expired"))
        self.assertEqual(backend.request("POST", "/message_action",
                                         body={"action": "edit_last", "thread_id": "t-regen"})[1], {"ok": True})
        self.assertEqual(backend.request("POST", "/message_action",
                                         body={"action": "cancel_edit_last", "thread_id": "t-regen"})[0], 200)
        self.assertEqual(backend.request("POST", "/send", body={"text": "x", "thread_id": "t-regen",
                                                                 "edit_last": True})[0], 409)
        backend.request("POST", "/message_action", body={"action": "edit_last", "thread_id": "t-regen"})
        self.assertEqual(backend.request("POST", "/send", body={"text": "second", "thread_id": "t-regen",
                                                                 "edit_last": True})[0], 200)
        self.assertTrue(wait_until(lambda: [r["content"] for r in self.history("t-regen")][:1] == ["second"]
                                   and len(self.history("t-regen")) == 2))

    def test_thumbs_feedback_is_kept_on_the_reply(self):
        reader = self.stream("t-thumbs")
        backend.request("POST", "/send", body={"text": "first", "thread_id": "t-thumbs"})
        read_turn(reader)
        for index, action in [(1, "thumbs_up"), (1, "thumbs_down"), (0, "thumbs_up")]:
            self.assertEqual(backend.request("POST", "/message_action", body={
                "action": action, "thread_id": "t-thumbs", "message_index": index})[:2], (200, {"ok": True}))
        self.assertEqual(backend.request("POST", "/message_action", body={
            "action": "thumbs_up", "thread_id": "t-thumbs", "message_index": 9})[1], {"ok": False})
        self.assertEqual(backend.request("POST", "/message_action", body={
            "action": "thumbs_up", "thread_id": "t-thumbs", "message_index": "1"})[0], 400)
        with sqlite3.connect(Path(backend.home) / ".kavo" / "standin.db") as db:
            kept = db.execute("SELECT role, feedback FROM chat_messages WHERE thread_id = 't-thumbs' ORDER BY id").fetchall()
        self.assertEqual(kept, [("user", "thumbs_up"), ("assistant", "thumbs_down")])

    def test_new_send_stops_running_turn_first(self):
        reader = self.stream("t-twice")
        backend.request("POST", "/send", body={"text": "one", "thread_id": "t-twice"})
        while reader.next_event()["type"] != "chunk":
            pass
        backend.request("POST", "/send", body={"text": "two", "thread_id": "t-twice"})
        first = read_turn(reader)
        self.assertEqual([e["type"] for e in first].count("message_update"), 1)
        second = read_turn(reader)
        self.assertEqual((second[0]["type"], second[0]["text"]), ("message_add", "two"))
        self.assertEqual([r["content"] for r in self.history("t-twice") if r["role"] == "user"], ["one", "two"])

    def test_dashboard_send_waits_for_the_running_reply(self):
        reader = self.stream("t-dash")
        body = {"text": "one", "thread_id": "t-dash", "surface": "dashboard", "research_mode": False}
        self.assertEqual(backend.request("POST", "/send", body=body)[0], 200)
        while reader.next_event()["type"] != "chunk":
            pass
        status, reply, _ = backend.request("POST", "/send", body=dict(body, text="two"))
        self.assertEqual((status, reply["error"]), (409, "thread_busy"))
        events = read_turn(reader)
        self.assertEqual((events[-1]["type"], events[-1]["state"]), ("send_button", "send"))
        self.assertTrue(wait_until(lambda: backend.request("GET", "/chat/thread_state?thread_id=t-dash")[1]["running"]
                                   is False))
        self.assertEqual(backend.request("POST", "/send", body=dict(body, text="three"))[0], 200)
        read_turn(reader)
        self.assertEqual([(r["role"], r["content"]) for r in self.history("t-dash")][::2],
                         [("user", "one"), ("user", "three")])

    def test_read_tool_only_inside_uploads(self):
        uploads = backend.home / ".kavo" / "uploads"
        uploads.mkdir(mode=0o700, parents=True, exist_ok=True)
        (uploads / ("ab" * 16 + ".txt")).write_text("tool text")
        (backend.home / "secret.txt").write_text("secret")
        reader = self.stream("t-tool")
        backend.request("POST", "/send", body={"text": "/read " + "ab" * 16 + ".txt", "thread_id": "t-tool"})
        events = read_turn(reader)
        kinds = [e["type"] for e in events]
        self.assertLess(kinds.index("tool_start"), kinds.index("tool_result"))
        self.assertLess(kinds.index("tool_result"), kinds.index("message_update"))
        self.assertTrue(next(e for e in events if e["type"] == "tool_result")["success"])
        self.assertEqual(next(e for e in events if e["type"] == "message_update")["text"], "tool text")
        backend.request("POST", "/send", body={"text": "/read ../../secret.txt", "thread_id": "t-tool"})
        events = read_turn(reader)
        self.assertFalse(next(e for e in events if e["type"] == "tool_result")["success"])
        self.assertNotIn("secret", next(e for e in events if e["type"] == "message_update")["text"])
        roles = [r["role"] for r in self.history("t-tool")]
        self.assertEqual(roles, ["user", "tool", "assistant"] * 2)
        self.assertTrue(json.loads(self.history("t-tool")[1]["content"])["success"])

    def test_shell_tool_waits_for_the_users_answer(self):
        reader = self.stream("t-shell")
        backend.request("POST", "/send", body={"text": "/shell echo approved-run", "thread_id": "t-shell"})
        pending = {}

        def listed():
            pending.update(backend.request("GET", "/app/confirm/pending")[1])
            return pending.get("type") == "shell"
        wait_until(listed)
        self.assertEqual(pending["command"], "echo approved-run")
        status, reply, _ = backend.request("POST", "/app/confirm/respond",
                                           body={"request_id": pending["request_id"], "choice": "allow_once"})
        self.assertEqual((status, reply["status"]), (200, "resolved"))
        events = read_turn(reader)
        result = next(e for e in events if e["type"] == "tool_result")
        self.assertEqual((result["tool_name"], result["success"]), ("shell", True))
        self.assertIn("approved-run", next(e for e in events if e["type"] == "message_update")["text"])

    def test_multipart_upload_with_awkward_name(self):
        reader = self.stream("t-up")
        boundary = "B0UNDARY-1234"
        payload = b"line one\r\n--not-the-boundary\r\n" * 1000
        body = (
            "--%s\r\nContent-Disposition: form-data; name=\"text\"\r\n\r\nsee file\r\n"
            "--%s\r\nContent-Disposition: form-data; name=\"thread_id\"\r\n\r\nt-up\r\n"
            "--%s\r\nContent-Disposition: form-data; name=\"files\"; filename=\"../x%%22y%%0D%%0A.txt\"\r\n"
            "Content-Type: text/plain\r\n\r\n" % (boundary, boundary, boundary)).encode() + payload + (
            "\r\n--%s--\r\n" % boundary).encode()
        status, reply, _ = backend.request("POST", "/message", body=body, headers={
            "Content-Type": "multipart/form-data; boundary=" + boundary})
        self.assertEqual(status, 200, reply)
        self.assertEqual((reply["ok"], reply["queued"], reply["file_errors"]), (True, True, []))
        echo = reader.next_event()
        self.assertEqual(echo["text"], "see file")
        [attachment] = echo["file_attachments"]
        self.assertEqual(attachment["filename"], "x\"y.txt")
        uploads = backend.home / ".kavo" / "uploads"
        self.assertRegex(attachment["url"], r"^http://127\.0\.0\.1:\d+/attachment/id/att_\d+$")
        status, data, _ = backend.request("GET", "/attachment/id/" + attachment["url"].rsplit("/", 1)[1])
        self.assertEqual((status, data), (200, payload))
        [stored] = [p for p in uploads.iterdir() if p.read_bytes() == payload]
        self.assertEqual([p.parent for p in uploads.parent.rglob("*y.txt")], [])
        self.assertRegex(stored.name, r"^[0-9a-f]{32}\.txt$")
        self.assertEqual(stored.stat().st_mode & 0o777, 0o600)
        status, data, _ = backend.request("GET", "/chat/uploads/" + stored.name)
        self.assertEqual((status, data), (200, payload))
        read_turn(reader)
        self.assertEqual(self.history("t-up")[0]["file_attachments"], [attachment])

    def test_oversized_upload_refused_before_reading(self):
        sock = socket.create_connection(("127.0.0.1", backend.port), timeout=5)
        self.addCleanup(sock.close)
        sock.sendall(("POST /message HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nX-Auth-Token: %s\r\n"
                      "Content-Type: multipart/form-data; boundary=b\r\nContent-Length: %d\r\n\r\n"
                      % (backend.port, backend.token, 600 * 1024 * 1024)).encode())
        data = b""
        while True:  # the server answers at once and closes
            piece = sock.recv(4096)
            if not piece:
                break
            data += piece
        head = data.decode()
        self.assertIn(" 413 ", head.splitlines()[0])
        self.assertIn("File too large (max 500 MB).", head)

    def test_invalid_thread_ids_refused(self):
        for bad in ("", "..", "a%2Fb", "a%5Cb", "a%00b"):
            status, body, resp = backend.request("GET", "/chat/thread_state?thread_id=" + bad)
            self.assertEqual(status, 400)
            self.assertFalse(resp.getheader("Content-Type").startswith("application/json"))
            status, body, _ = backend.request("GET", "/chat/context_usage?thread_id=" + bad)
            self.assertEqual(status, 400)
            self.assertIsInstance(body, bytes)
            self.assertEqual(backend.request("GET", "/chat/messages?thread_id=" + bad)[0], 400)
        self.assertEqual(backend.request("POST", "/set_thread", body={"thread_id": "a/b"})[0], 400)
        self.assertEqual(backend.request("POST", "/send", body={"text": "hi", "thread_id": "../x"})[0], 400)
        self.assertEqual(backend.request("POST", "/conversations/_invalid_id_/trigger_agent_welcome")[0], 400)
        # A multipart message naming a bad thread is refused and keeps none of its files.
        uploads = backend.home / ".kavo" / "uploads"
        before = set(uploads.iterdir()) if uploads.exists() else set()
        body = (b"--b\r\nContent-Disposition: form-data; name=\"thread_id\"\r\n\r\n..\r\n"
                b"--b\r\nContent-Disposition: form-data; name=\"files\"; filename=\"a.txt\"\r\n\r\nabc\r\n--b--\r\n")
        status, reply, _ = backend.request("POST", "/message", body=body,
                                           headers={"Content-Type": "multipart/form-data; boundary=b"})
        self.assertEqual(status, 400)
        self.assertEqual(set(uploads.iterdir()), before)

    def test_agent_welcome_only_for_empty_conversation(self):
        reader = self.stream("t-welcome")
        status, reply, _ = backend.request("POST", "/conversations/t-welcome/trigger_agent_welcome")
        self.assertEqual((status, reply["welcomed"]), (200, True))
        self.assertEqual(reader.next_event()["type"], "message_add")
        self.assertEqual(reader.next_event()["type"], "message_update")
        self.assertFalse(backend.request("POST", "/conversations/t-welcome/trigger_agent_welcome")[1]["welcomed"])
        self.assertEqual(len(self.history("t-welcome")), 1)


if __name__ == "__main__":
    unittest.main()


class ModelEndpointTest(unittest.TestCase):
    """A configured OpenAI-compatible endpoint streams the reply; its key never reaches the log."""

    def setUp(self):
        self.fake = FakeModelEndpoint(pieces=("Hi", " there", " <<<kavo_offer>>>"))
        self.addCleanup(self.fake.close)
        self.key = "sk-test-" + "9" * 24
        self.backend = BackendProcess(env={
            "KAVO_OPENAI_BASE_URL": self.fake.url(),
            "KAVO_OPENAI_MODEL": "tiny", "KAVO_OPENAI_API_KEY": self.key,
            "KAVO_BACKEND_LOG_LEVEL": "DEBUG"}).start()
        self.addCleanup(self.backend.cleanup)

    def test_reply_streams_from_model(self):
        reader = SSEReader(self.backend.port, "/chat/stream?thread_id=m1", self.backend.token)
        self.addCleanup(reader.close)
        wait_until(lambda: self.backend.request("GET", "/test/subscribers/chat:m1")[1]["count"] >= 1)
        self.backend.request("POST", "/send", body={"text": "hello", "thread_id": "m1"})
        events = read_turn(reader)
        chunks = [e["text"] for e in events if e["type"] == "chunk"]
        self.assertEqual(chunks[:2], ["Hi", " there"])
        final = next(e for e in events if e["type"] == "message_update")["text"]
        self.assertTrue(final.startswith("Hi there "))
        self.assertNotIn("<<<kavo_", final)
        _, path, auth, body = self.fake.posts()[0]
        self.assertEqual((path, auth, body["model"], body["stream"]), ("/v1/chat/completions", "Bearer " + self.key,
                                                                      "tiny", True))
        self.assertEqual(body["messages"], [{"role": "user", "content": "hello"}])
        self.assertNotIn(self.key, self.backend.stderr_text())


class ChatToolRegistryTest(unittest.TestCase):
    def test_register_match_and_replace(self):
        import re
        from kavo_server import chat_agent

        def first(thread_id, match, publish):
            return "first " + match.group(1)

        def second(thread_id, match, publish):
            return "second"
        chat_agent.register_chat_tool(re.compile(r"/echo (\w+)"), first, name="test_echo")
        self.addCleanup(chat_agent.unregister_chat_tool, "test_echo")
        fn, match = chat_agent.match_chat_tool("/echo hi")
        self.assertEqual(fn("t", match, None), "first hi")
        self.assertIsNone(chat_agent.match_chat_tool("hello /echo hi"))
        chat_agent.register_chat_tool(re.compile(r"/echo"), second, name="test_echo")
        fn, match = chat_agent.match_chat_tool("/echo hi")
        self.assertEqual(fn("t", match, None), "second")
