"""Knowledge digest of a chat attachment."""

import unittest

from .helpers import BackendProcess, wait_until

backend = None


def setUpModule():
    global backend
    backend = BackendProcess().start()


def tearDownModule():
    backend.cleanup()


def upload(thread_id, name, data):
    boundary = "BOUNDARY-42"
    body = ("--%s\r\nContent-Disposition: form-data; name=\"text\"\r\n\r\nfile it\r\n"
            "--%s\r\nContent-Disposition: form-data; name=\"thread_id\"\r\n\r\n%s\r\n"
            "--%s\r\nContent-Disposition: form-data; name=\"files\"; filename=\"%s\"\r\n"
            "Content-Type: text/plain\r\n\r\n" % (boundary, boundary, thread_id, boundary, name)).encode() + data + (
        "\r\n--%s--\r\n" % boundary).encode()
    status, reply, _ = backend.request("POST", "/message", body=body,
                                       headers={"Content-Type": "multipart/form-data; boundary=" + boundary})
    assert status == 200, reply

    def stored():
        _, rows, _ = backend.request("GET", "/chat/messages?thread_id=" + thread_id)
        return [r for r in rows if r["file_attachments"]]
    wait_until(stored)
    return stored()[-1]["file_attachments"][0]["url"].rsplit("/", 1)[1]


class KnowledgeDigestTest(unittest.TestCase):
    def digest(self, body):
        status, reply, _ = backend.request("POST", "/knowledge/digest", body=body)
        return status, reply

    def test_new_folder_then_existing_folder_and_update(self):
        attachment = upload("k-1", "notes.txt", b"alpha beta")
        status, reply = self.digest({"attachment_id": attachment, "thread_id": "k-1", "label": "Team Notes",
                                     "ingest_profile": "docs"})
        self.assertEqual((status, reply), (200, {"ok": True, "slug": "team-notes"}))
        wait_until(lambda: backend.request("GET", "/knowledge/digest/team-notes")[1]["items"][0]["status"] == "done")
        folder = backend.request("GET", "/knowledge/digest/team-notes")[1]
        self.assertEqual((folder["label"], folder["items"][0]["filename"], folder["items"][0]["size"]),
                         ("Team Notes", "notes.txt", 10))
        # The run shows in the activity: one job, started then completed.

        def runs():
            recent = backend.request("GET", "/activity/status")[1]["recent"]
            return [(e["state"], e["job_id"]) for e in recent if e.get("source") == "knowledge_digest"]
        self.assertTrue(wait_until(lambda: ("completed", "digest:team-notes:" + attachment) in runs()))
        self.assertIn(("started", "digest:team-notes:" + attachment), runs())
        # The same item again: refused with a text that suggests an update, then accepted with one.
        status, reply = self.digest({"attachment_id": attachment, "thread_id": "k-1", "folder_slug": "team-notes"})
        self.assertEqual(status, 409)
        self.assertIn("already exists", reply["error"])
        status, reply = self.digest({"attachment_id": attachment, "thread_id": "k-1", "label": "Team Notes",
                                     "update": True})
        self.assertEqual((status, reply["ok"]), (200, True))

    def test_refusals(self):
        attachment = upload("k-2", "a.txt", b"x")
        cases = [
            ({"thread_id": "k-2", "label": "L"}, 400),
            ({"attachment_id": attachment, "thread_id": "k-2"}, 400),
            ({"attachment_id": "../../standin.db", "thread_id": "k-2", "label": "L"}, 400),
            # An attachment of another conversation is not this one's to file.
            ({"attachment_id": attachment, "thread_id": "k-other", "label": "L"}, 404),
            ({"attachment_id": attachment, "thread_id": "k-2", "folder_slug": "missing"}, 404),
        ]
        for body, expected in cases:
            status, reply = self.digest(body)
            self.assertEqual(status, expected, body)
            self.assertIsInstance(reply["error"], str)


if __name__ == "__main__":
    unittest.main()
