"""Server-sent events and WebSockets over real connections."""

import json
import os
import struct
import time
import unittest

from kavo_server import websocket as ws

from .helpers import BackendProcess, SSEReader, WSClient, wait_until

backend = None


def setUpModule():
    global backend
    backend = BackendProcess().start()


def tearDownModule():
    backend.cleanup()


def subscribers(channel):
    return backend.request("GET", "/test/subscribers/" + channel)[1]["count"]


class SSETest(unittest.TestCase):
    def open(self, channel):
        reader = SSEReader(backend.port, "/test/events/" + channel, backend.token)
        self.addCleanup(reader.close)
        return reader

    def test_two_clients_receive_published_event(self):
        a = self.open("alpha")
        b = self.open("alpha")
        other = self.open("beta")
        for reader in (a, b, other):
            self.assertEqual(reader.status_line, "HTTP/1.1 200 OK")
            self.assertEqual(reader.headers["content-type"], "text/event-stream")
            self.assertEqual(reader.headers["cache-control"], "no-cache")
            self.assertEqual(reader.next_event(), {"type": "subscribed"})
        event = {"type": "message_add", "thread_id": "t1", "text": "héllo\nworld"}
        status, reply, _ = backend.request("POST", "/test/publish/alpha", body=event)
        self.assertEqual((status, reply), (200, {"delivered": 2}))
        for reader in (a, b):
            line = reader.next_line()
            while not line.startswith("data"):
                line = reader.next_line()
            self.assertEqual(line, "data: " + json.dumps(event, ensure_ascii=False, separators=(",", ":")))
            self.assertEqual(reader.next_line(), "")
        backend.request("POST", "/test/publish/beta", body={"type": "only_beta"})
        self.assertEqual(other.next_event(), {"type": "only_beta"})

    def test_keep_alive_comment(self):
        reader = self.open("quiet")
        reader.next_event()
        started = time.monotonic()
        line = reader.next_line()
        while line == "":
            line = reader.next_line()
        self.assertEqual(line, ": keep-alive")
        self.assertLess(time.monotonic() - started, 3)

    def test_disconnect_unsubscribes(self):
        reader = SSEReader(backend.port, "/test/events/gone", backend.token)
        reader.next_event()
        self.assertEqual(subscribers("gone"), 1)
        reader.close()
        self.assertTrue(wait_until(lambda: subscribers("gone") == 0))
        # and the server is fine afterwards
        self.assertEqual(backend.request("GET", "/health")[0], 200)

    def test_stream_needs_token(self):
        reader = SSEReader(backend.port, "/test/events/x", "wrong")
        self.addCleanup(reader.close)
        self.assertTrue(reader.status_line.startswith("HTTP/1.1 403"))


class WebSocketTest(unittest.TestCase):
    def connect(self, path=None, headers=None, version="13"):
        client = WSClient(backend.port, path or "/test/ws/echo?auth_token=" + backend.token, headers, version)
        self.addCleanup(client.close)
        return client

    def test_handshake_and_echo(self):
        client = self.connect()
        self.assertEqual(client.status, 101)
        self.assertEqual(client.headers["sec-websocket-accept"], ws.accept_key(client.key))
        message = json.dumps({"type": "start", "seq": 1, "text": "…"})
        client.send(ws.OP_TEXT, message.encode())
        fin, op, payload = client.recv()
        self.assertEqual((fin, op, payload.decode()), (True, ws.OP_TEXT, message))

    def test_header_token_also_works(self):
        client = self.connect("/test/ws/echo", {"X-Auth-Token": backend.token})
        self.assertEqual(client.status, 101)

    def test_fragmented_binary_and_large_frames(self):
        client = self.connect()
        client.send(ws.OP_BINARY, b"ab", fin=False)
        client.send(ws.OP_PING, b"mid")
        client.send(ws.OP_CONT, b"cd", fin=True)
        self.assertEqual(client.recv(), (True, ws.OP_PONG, b"mid"))
        self.assertEqual(client.recv(), (True, ws.OP_BINARY, b"abcd"))
        big = os.urandom(70000)
        client.send(ws.OP_BINARY, big)
        self.assertEqual(client.recv(), (True, ws.OP_BINARY, big))

    def test_ping_pong_and_close(self):
        client = self.connect()
        client.send(ws.OP_PING, b"hi")
        self.assertEqual(client.recv(), (True, ws.OP_PONG, b"hi"))
        client.send(ws.OP_CLOSE, struct.pack("!H", 1000))
        fin, op, payload = client.recv()
        self.assertEqual((op, struct.unpack("!H", payload[:2])[0]), (ws.OP_CLOSE, 1000))
        self.assertEqual(client.file.read(1), b"")  # connection closed after the close handshake

    def test_unmasked_frame_is_protocol_error(self):
        client = self.connect()
        client.sock.sendall(ws.encode_frame(ws.OP_TEXT, b"x"))
        fin, op, payload = client.recv()
        self.assertEqual((op, struct.unpack("!H", payload[:2])[0]), (ws.OP_CLOSE, ws.CLOSE_PROTOCOL_ERROR))

    def test_invalid_utf8_text_closes_1007(self):
        client = self.connect()
        client.send(ws.OP_TEXT, b"\xff\xfe")
        fin, op, payload = client.recv()
        self.assertEqual((op, struct.unpack("!H", payload[:2])[0]), (ws.OP_CLOSE, ws.CLOSE_INVALID_DATA))

    def test_without_token_is_refused(self):
        client = self.connect("/test/ws/echo?auth_token=wrong")
        self.assertEqual(client.status, 403)

    def test_plain_get_on_websocket_route(self):
        status, body, _ = backend.request("GET", "/test/ws/echo")
        self.assertEqual((status, body), (400, {"error": "websocket upgrade expected"}))

    def test_bad_version(self):
        client = self.connect(version="8")
        self.assertEqual(client.status, 426)
        self.assertEqual(client.headers["sec-websocket-version"], "13")


if __name__ == "__main__":
    unittest.main()
