"""Vault captures and their pre-capture attachments against a real process."""

import unittest

from kavo_server.routes import vault_capture

from .helpers import BackendProcess


def upload_body(filename: str, data: bytes):
    boundary = "VAULT-BOUNDARY-7"
    body = b""
    for name in ("note_id", "project_id"):
        body += ("--%s\r\nContent-Disposition: form-data; name=\"%s\"\r\n\r\n\r\n" % (boundary, name)).encode()
    body += ("--%s\r\nContent-Disposition: form-data; name=\"files\"; filename=\"%s\"\r\n"
             "Content-Type: text/plain\r\n\r\n" % (boundary, filename)).encode() + data + b"\r\n"
    body += ("--%s--\r\n" % boundary).encode()
    return body, {"Content-Type": "multipart/form-data; boundary=" + boundary}


def capture(text, refs=None, allow_duplicate=True):
    body = {"text": text, "source": "vault", "thread_id": "t-1",
            "metadata": {"triage_state": "filed", "allow_duplicate": allow_duplicate, "surface": "chat"},
            "tags": [], "section": ""}
    if refs is not None:
        body["attachment_refs"] = refs
    return body


class VaultCaptureTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.backend = BackendProcess().start()

    @classmethod
    def tearDownClass(cls):
        cls.backend.stop()
        cls.backend.cleanup()

    def upload(self, name="n.txt", data=b"hello"):
        body, headers = upload_body(name, data)
        status, reply, _ = self.backend.request("POST", "/vault/attachments", body=body, headers=headers)
        self.assertEqual(status, 200, reply)
        self.assertTrue(reply["ok"])
        return reply["attachment"]["id"]

    def test_note_is_stored_and_listed_with_its_attachments(self):
        first, second = self.upload("a.txt", b"one"), self.upload("b.txt", b"two")
        status, reply, _ = self.backend.request("POST", "/captures", body=capture("[Attached files]", [first, second]))
        self.assertEqual(status, 200, reply)
        self.assertEqual(reply["capture"]["status"], "filed")
        status, listing, _ = self.backend.request("GET", "/captures?thread_id=t-1")
        self.assertEqual(status, 200)
        stored = [c for c in listing["captures"] if c["id"] == reply["capture"]["id"]]
        self.assertEqual(len(stored), 1)
        self.assertEqual([a["filename"] for a in stored[0]["attachments"]], ["a.txt", "b.txt"])
        self.assertEqual(stored[0]["metadata"]["surface"], "chat")
        # Removing a note's file takes it off the note; a second removal finds nothing.
        status, _, _ = self.backend.request("DELETE", "/vault/attachments/" + first)
        self.assertEqual(status, 200)
        status, detail, _ = self.backend.request("GET", "/captures/" + reply["capture"]["id"])
        self.assertEqual(status, 200)
        self.assertEqual([a["id"] for a in detail["attachments"]], [second])
        status, _, _ = self.backend.request("DELETE", "/vault/attachments/" + first)
        self.assertEqual(status, 404)

    def test_a_new_note_has_its_title_and_no_body(self):
        body = dict(capture("Untitled"), title="Untitled")
        status, reply, _ = self.backend.request("POST", "/captures", body=body)
        self.assertEqual(status, 200, reply)
        self.assertEqual((reply["capture"]["title"], reply["capture"]["body"]), ("Untitled", ""))
        status, detail, _ = self.backend.request("GET", "/captures/" + reply["capture"]["id"])
        self.assertEqual((detail["capture"]["title"], detail["capture"]["body"]), ("Untitled", ""))
        # A text of its own beside a title is the note's body.
        status, reply, _ = self.backend.request("POST", "/captures", body=dict(capture("Seeds and soil"), title="Garden"))
        self.assertEqual((reply["capture"]["title"], reply["capture"]["body"]), ("Garden", "Seeds and soil"))

    def test_a_thought_without_a_title_is_listed_in_the_inbox_under_its_first_line(self):
        # What the Quick Panel sends: no title, the thought as text, no project.
        body = {"text": "  Call the dentist\nabout Tuesday", "source": "quick_panel", "thread_id": "t-2",
                "project_id": "", "section": "", "tags": [], "metadata": {"surface": "quick", "allow_duplicate": True}}
        status, reply, _ = self.backend.request("POST", "/captures", body=body)
        self.assertEqual(status, 200, reply)
        self.assertEqual((reply["capture"]["title"], reply["capture"]["body"]),
                         ("Call the dentist", "  Call the dentist\nabout Tuesday"))
        status, listing, _ = self.backend.request(
            "GET", "/captures?status=inbox&triage_state=inbox&unfiled=true&limit=20")
        self.assertEqual(status, 200, listing)
        listed = [c for c in listing["captures"] if c["id"] == reply["capture"]["id"]]
        self.assertEqual([c["title"] for c in listed], ["Call the dentist"])
        # A long first line is cut to a heading's length.
        status, reply, _ = self.backend.request("POST", "/captures", body=dict(body, text="word " * 60))
        self.assertEqual(status, 200, reply)
        self.assertLessEqual(len(reply["capture"]["title"]), 80)
        self.assertTrue(reply["capture"]["title"].startswith("word word"))

    def test_detail_lists_body_attachments_and_backlinks(self):
        status, target, _ = self.backend.request("POST", "/captures", body=capture("Target body"))
        self.assertEqual(status, 200)
        target_id = target["capture"]["id"]
        status, _, _ = self.backend.request("PATCH", "/captures/" + target_id,
                                            body={"title": "Garden Plan", "body": "Beds and seeds"})
        self.assertEqual(status, 200)
        status, source, _ = self.backend.request("POST", "/captures", body=capture("See [[garden plan|the plan]]"))
        self.assertEqual(status, 200)
        self.backend.request("POST", "/captures", body=capture("No link to [[Other]] here"))
        body, headers = upload_body("photo.png", b"png")
        body = body.replace(b'name="note_id"\r\n\r\n', b'name="note_id"\r\n\r\n' + target_id.encode())
        status, uploaded, _ = self.backend.request("POST", "/vault/attachments", body=body, headers=headers)
        self.assertEqual(status, 200, uploaded)
        attachment_id = uploaded["attachment"]["id"]
        self.assertRegex(attachment_id, r"^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$")

        status, detail, _ = self.backend.request("GET", "/captures/" + target_id)
        self.assertEqual(status, 200)
        self.assertEqual(detail["capture"]["body"], "Beds and seeds")
        self.assertEqual(detail["backlinks"], [{"src_id": source["capture"]["id"]}])
        self.assertEqual(len(detail["attachments"]), 1)
        self.assertEqual(detail["attachments"][0]["id"], attachment_id)
        self.assertEqual(detail["attachments"][0]["mime_type"], "image/png")
        self.assertEqual(detail["attachments"][0]["metadata"]["original_filename"], "photo.png")

        # A PATCH with "attachment_refs" sets the whole set.
        status, _, _ = self.backend.request("PATCH", "/captures/" + target_id, body={"attachment_refs": []})
        self.assertEqual(status, 200)
        status, detail, _ = self.backend.request("GET", "/captures/" + target_id)
        self.assertEqual(detail["attachments"], [])
        for missing in ("/captures/nope", "/captures/_invalid_id_"):
            status, _, _ = self.backend.request("GET", missing)
            self.assertIn(status, (400, 404))

    def test_rollback_delete_removes_an_unused_upload(self):
        attachment = self.upload()
        status, _, _ = self.backend.request("DELETE", "/vault/attachments/" + attachment)
        self.assertEqual(status, 200)
        status, _, _ = self.backend.request("DELETE", "/vault/attachments/" + attachment)
        self.assertEqual(status, 404)
        status, reply, _ = self.backend.request("POST", "/captures", body=capture("x", [attachment]))
        self.assertEqual((status, reply["error"]), (400, "unknown attachment"))

    def test_duplicates_are_refused_unless_allowed(self):
        status, _, _ = self.backend.request("POST", "/captures", body=capture("same idea", allow_duplicate=False))
        self.assertEqual(status, 200)
        status, reply, _ = self.backend.request("POST", "/captures", body=capture("same idea", allow_duplicate=False))
        self.assertEqual((status, reply["error"]), (409, "duplicate capture"))
        status, _, _ = self.backend.request("POST", "/captures", body=capture("same idea"))
        self.assertEqual(status, 200)

    def test_long_notes_are_kept_whole(self):
        # What people paste: a log or a chapter of several MB, in one line or many, any script.
        for name, text in (("5 MB in lines", "line of a pasted log\n" * 250_000),
                           ("5 MB in one line", "x" * 5_000_000),
                           ("non-Latin", "\u00e9\u4e2d\U0001F600 " * 1_250_000)):
            with self.subTest(name):
                status, created, _ = self.backend.request("POST", "/captures", body=capture(text))
                self.assertEqual(status, 200, created if status != 200 else "")
                capture_id = created["capture"]["id"]
                status, detail, _ = self.backend.request("GET", "/captures/" + capture_id)
                self.assertEqual(status, 200)
                self.assertEqual(detail["capture"]["body"], text)
                edited = text + "and one more line"
                status, patched, _ = self.backend.request("PATCH", "/captures/" + capture_id,
                                                          body={"title": "Long", "body": edited})
                self.assertEqual(status, 200, patched if status != 200 else "")
                status, detail, _ = self.backend.request("GET", "/captures/" + capture_id)
                self.assertEqual((detail["capture"]["title"], detail["capture"]["body"]), ("Long", edited))

    def test_a_note_over_the_limit_is_refused_with_the_reason(self):
        status, created, _ = self.backend.request("POST", "/captures", body=capture("kept as it was"))
        self.assertEqual(status, 200)
        capture_id = created["capture"]["id"]
        over = "x" * (vault_capture.MAX_TEXT_CHARS + 1)
        limit = format(vault_capture.MAX_TEXT_CHARS, ",")
        for name, method, path, body in (
                ("new note", "POST", "/captures", capture(over)),
                ("body", "PATCH", "/captures/" + capture_id, {"body": over}),
                ("title", "PATCH", "/captures/" + capture_id, {"title": over})):
            with self.subTest(name):
                status, reply, _ = self.backend.request(method, path, body=body)
                self.assertEqual(status, 413)
                self.assertIn("too long", reply["error"])
                self.assertIn(limit, reply["error"])
        status, detail, _ = self.backend.request("GET", "/captures/" + capture_id)
        self.assertEqual(detail["capture"]["body"], "kept as it was")

    def test_bad_bodies(self):
        for body in (capture("   "), capture("ok", ["../etc/passwd"]), {"text": 5}):
            status, _, _ = self.backend.request("POST", "/captures", body=body)
            self.assertEqual(status, 400)
        status, _, _ = self.backend.request("POST", "/captures", body=capture("t"), token="wrong")
        self.assertEqual(status, 403)


if __name__ == "__main__":
    unittest.main()
