"""GET attachment/id/att_<n> against a real process: only uploaded files, by id, never by path."""

import struct
import unittest
import zlib

from kavo_server.routes.attachments import content_type_for

from .helpers import BackendProcess, wait_until


def tiny_png() -> bytes:
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", 1, 1, 8, 2, 0, 0, 0)
    pixels = zlib.compress(b"\x00\xff\x00\x00")
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", pixels) + chunk(b"IEND", b"")


def multipart(thread_id: str, files):
    boundary = "ATTACH-BOUNDARY-42"
    body = ("--%s\r\nContent-Disposition: form-data; name=\"thread_id\"\r\n\r\n%s\r\n" % (boundary, thread_id)).encode()
    for name, data in files:
        body += ("--%s\r\nContent-Disposition: form-data; name=\"files\"; filename=\"%s\"\r\n"
                 "Content-Type: application/octet-stream\r\n\r\n" % (boundary, name)).encode() + data + b"\r\n"
    body += ("--%s--\r\n" % boundary).encode()
    return body, {"Content-Type": "multipart/form-data; boundary=" + boundary}


class ContentTypeTest(unittest.TestCase):
    def test_types(self):
        self.assertEqual(content_type_for("a.PNG"), "image/png")
        self.assertEqual(content_type_for("a.jpg"), "image/jpeg")
        self.assertEqual(content_type_for("page.html"), "application/octet-stream")
        self.assertEqual(content_type_for("drawing.svg"), "application/octet-stream")
        self.assertEqual(content_type_for("README"), "application/octet-stream")


class AttachmentRouteTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.backend = BackendProcess().start()

    @classmethod
    def tearDownClass(cls):
        cls.backend.stop()
        cls.backend.cleanup()

    def upload(self, thread_id, files):
        body, headers = multipart(thread_id, files)
        status, reply, _ = self.backend.request("POST", "/message", body=body, headers=headers)
        self.assertEqual(status, 200, reply)
        self.assertTrue(wait_until(lambda: self.history_files(thread_id)))

    def history_files(self, thread_id):
        status, rows, _ = self.backend.request("GET", "/chat/messages?thread_id=" + thread_id)
        self.assertEqual(status, 200)
        return [a for row in rows for a in row.get("file_attachments", [])]

    def attachments(self, thread_id):
        status, reply, _ = self.backend.request("GET", "/chat/attachments?thread_id=" + thread_id)
        self.assertEqual(status, 200, reply)
        return reply["attachments"]

    def test_uploaded_files_are_served_by_id(self):
        png = tiny_png()
        self.upload("t-att", [("shot.png", png), ("notes.txt", b"plain words")])
        listed = self.attachments("t-att")
        self.assertEqual([a["filename"] for a in listed], ["shot.png", "notes.txt"])
        for item in listed:
            self.assertRegex(item["id"], r"^att_\d+$")
            self.assertTrue(item["url"].endswith("/attachment/id/" + item["id"]))
        status, data, resp = self.backend.request("GET", "/attachment/id/" + listed[0]["id"])
        self.assertEqual((status, data), (200, png))
        self.assertEqual(resp.getheader("Content-Type"), "image/png")
        self.assertEqual(resp.getheader("X-Content-Type-Options"), "nosniff")
        # The conversation's own thread id is accepted, another one is not.
        status, data, _ = self.backend.request("GET", "/attachment/id/%s?thread_id=t-att" % listed[1]["id"])
        self.assertEqual((status, data), (200, b"plain words"))
        status, _, _ = self.backend.request("GET", "/attachment/id/%s?thread_id=other" % listed[1]["id"])
        self.assertEqual(status, 404)
        # Ids stay the same on a second look.
        self.assertEqual(self.attachments("t-att"), listed)

    def test_token_required(self):
        status, _, _ = self.backend.request("GET", "/attachment/id/att_1", token=None)
        self.assertEqual(status, 403)

    def test_only_known_ids_and_never_paths(self):
        # A file dropped into the uploads folder that no message names is not served.
        uploads = self.backend.home / ".kavo" / "uploads"
        uploads.mkdir(mode=0o700, parents=True, exist_ok=True)
        (uploads / ("ab" * 16 + ".txt")).write_bytes(b"stray")
        for attachment_id in ("att_999999", "att_x", "att_", "ab" * 16 + ".txt", "att_1.txt", "..%2Fstandin.db"):
            status, data, _ = self.backend.request("GET", "/attachment/id/" + attachment_id)
            self.assertIn(status, (400, 404), attachment_id)
            self.assertNotEqual(data, b"stray")
        status, _, _ = self.backend.request("GET", "/attachment/id/att_1/../../standin.db")
        self.assertIn(status, (400, 404))

    def test_missing_file_is_not_found(self):
        self.upload("t-gone", [("gone.bin", b"\x00\x01")])
        [item] = self.attachments("t-gone")
        for stored in (self.backend.home / ".kavo" / "uploads").iterdir():
            stored.unlink()
        status, _, _ = self.backend.request("GET", "/attachment/id/" + item["id"])
        self.assertEqual(status, 404)

    def test_thread_id_required_for_listing(self):
        status, _, _ = self.backend.request("GET", "/chat/attachments")
        self.assertEqual(status, 400)


if __name__ == "__main__":
    unittest.main()
