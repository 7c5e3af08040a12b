"""Files under ~/Documents/Kavo served for previews: names, links, ranges and page policy."""

import os
import unittest

from .helpers import BackendProcess

backend = None


def setUpModule():
    global backend
    backend = BackendProcess().start()


def tearDownModule():
    backend.cleanup()


class ResultsFilesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = backend.home / "Documents" / "Kavo"
        cls.folder.mkdir(parents=True, exist_ok=True)
        (cls.folder / "clip.mp4").write_bytes(bytes(range(256)) * 4)
        (cls.folder / "page.html").write_text("<p>hello</p>")
        (cls.folder / "sub").mkdir(exist_ok=True)
        (cls.folder / "sub" / "inner.txt").write_text("inner")
        outside = backend.home / "secret.txt"
        outside.write_text("secret")
        link = cls.folder / "link.txt"
        if not link.exists():
            os.symlink(outside, link)

    def test_whole_file_and_type(self):
        status, data, resp = backend.request("GET", "/files/clip.mp4")
        self.assertEqual(status, 200)
        self.assertEqual(len(data), 1024)
        self.assertEqual(resp.getheader("Content-Type"), "video/mp4")
        self.assertEqual(resp.getheader("Accept-Ranges"), "bytes")

    def test_ranges(self):
        cases = [("bytes=0-9", 206, "bytes 0-9/1024", 10), ("bytes=1000-", 206, "bytes 1000-1023/1024", 24),
                 ("bytes=-4", 206, "bytes 1020-1023/1024", 4), ("bytes=10-5000", 206, "bytes 10-1023/1024", 1014)]
        for header, status, content_range, length in cases:
            with self.subTest(header=header):
                got, data, resp = backend.request("GET", "/files/clip.mp4", headers={"Range": header})
                self.assertEqual(got, status)
                self.assertEqual(resp.getheader("Content-Range"), content_range)
                self.assertEqual(len(data), length)
        self.assertEqual(backend.request("GET", "/files/clip.mp4", headers={"Range": "bytes=5000-"})[0], 416)

    def test_pages_run_no_script(self):
        status, data, resp = backend.request("GET", "/files/page.html")
        self.assertEqual((status, data), (200, b"<p>hello</p>"))
        self.assertEqual(resp.getheader("Content-Security-Policy"), "script-src 'none'")

    def test_names_stay_in_the_folder(self):
        for path in ("/files/missing.txt", "/files/sub", "/files/link.txt", "/files/..%2Fsecret.txt",
                     "/files/sub%2Finner.txt"):
            with self.subTest(path=path):
                self.assertIn(backend.request("GET", path)[0], (400, 404))

    def test_token_required(self):
        self.assertEqual(backend.request("GET", "/files/page.html", token=None)[0], 403)


if __name__ == "__main__":
    unittest.main()
