"""Text of the files and web pages a knowledge folder takes in: DOCX, ODT, XLSX, PDF, HTML."""

import http.server
import re
import socket
import threading
import unittest
import urllib.error
from unittest import mock
import zipfile
import zlib
from pathlib import Path

from kavo_server.routes import _knowledge_extract as extract
from kavo_server.routes import _knowledge_files as knowledge_files

from .helpers import BackendProcess, wait_until

backend = None


def setUpModule():
    global backend
    backend = BackendProcess().start()


def tearDownModule():
    backend.cleanup()


def write_zip(path, members):
    with zipfile.ZipFile(path, "w") as archive:
        for name, text in members.items():
            archive.writestr(name, text)


def minimal_pdf(pages, compress=True):
    """A small PDF whose page streams show the given lines."""
    body = bytearray(b"%PDF-1.4\n")
    for number, text in enumerate(pages):
        content = ("BT /F1 12 Tf 72 720 Td (%s) Tj ET" % text.replace("(", "\\(").replace(")", "\\)")).encode()
        header = b"<< /Length %d >>" % len(content)
        if compress:
            content = zlib.compress(content)
            header = b"<< /Length %d /Filter /FlateDecode >>" % len(content)
        body += b"%d 0 obj\n<< /Type /Page >>\nendobj\n" % (10 + number)
        body += b"%d 0 obj\n" % (20 + number) + header + b"\nstream\n" + content + b"\nendstream\nendobj\n"
    body += b"%%EOF\n"
    return bytes(body)


def positioned_pdf(pages, images_only=False):
    """A PDF with a page tree whose pages place each word with its own text position, as some
    writers do; an images-only one draws a picture on each page and shows no text."""
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", None,
               b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
    kids = []
    for text in pages:
        if images_only:
            pixels = zlib.compress(bytes(range(192)))
            objects.append(b"<< /Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceRGB"
                           b" /BitsPerComponent 8 /Filter /FlateDecode /Length %d >>\nstream\n" % len(pixels)
                           + pixels + b"\nendstream")
            content = b"q 400 0 0 400 100 200 cm /Im0 Do Q"
            resources = b"<< /XObject << /Im0 %d 0 R >> >>" % len(objects)
        else:
            shown, y = [], 750
            for line in text.split("\n"):
                x = 72
                for word in line.split(" "):
                    shown.append(b"BT /F1 12 Tf %d %d Td (%s) Tj ET" % (x, y, word.encode()))
                    x += 8 * len(word) + 6
                y -= 16
            content = b"\n".join(shown)
            resources = b"<< /Font << /F1 3 0 R >> >>"
        objects.append(b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream")
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents %d 0 R /Resources %s >>"
                       % (len(objects), resources))
        kids.append(len(objects))
    objects[1] = b"<< /Type /Pages /Kids [%s] /Count %d >>" % (b" ".join(b"%d 0 R" % k for k in kids), len(kids))
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    out += b"".join(b"%010d 00000 n \n" % o for o in offsets)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return bytes(out)


REPORT_PAGES = ["Page %d Observations of the delta\nsalinity rose at station %d" % (n + 1, n) for n in range(40)]


class ExtractionTest(unittest.TestCase):
    def setUp(self):
        self.dir = Path(backend.home) / ("extract-%s" % self._testMethodName)
        self.dir.mkdir(parents=True, exist_ok=True)

    def test_docx_paragraphs(self):
        path = self.dir / "a.docx"
        w = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
        write_zip(path, {"word/document.xml":
                         '<w:document xmlns:w="%s"><w:body><w:p><w:r><w:t>Deltas form</w:t></w:r>'
                         '<w:r><w:tab/><w:t>slowly.</w:t></w:r></w:p><w:p/><w:p><w:r><w:t>Second</w:t></w:r></w:p>'
                         '</w:body></w:document>' % w})
        self.assertEqual(extract.extract_text(path), "Deltas form\tslowly.\nSecond")

    def test_odt_paragraphs_and_headings(self):
        path = self.dir / "a.odt"
        t = "urn:oasis:names:tc:opendocument:xmlns:text:1.0"
        write_zip(path, {"content.xml": '<office:document-content xmlns:office="urn:x" xmlns:text="%s">'
                                        '<text:h>Title</text:h><text:p>Body <text:span>text</text:span></text:p>'
                                        '</office:document-content>' % t})
        self.assertEqual(extract.extract_text(path), "Title\nBody text")

    def test_xlsx_rows_with_shared_and_inline_strings(self):
        path = self.dir / "a.xlsx"
        s = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
        write_zip(path, {
            "xl/sharedStrings.xml": '<sst xmlns="%s"><si><t>River</t></si><si><t>Length</t></si></sst>' % s,
            "xl/worksheets/sheet1.xml": '<worksheet xmlns="%s"><sheetData>'
                                        '<row><c t="s"><v>0</v></c><c t="s"><v>1</v></c></row>'
                                        '<row><c t="inlineStr"><is><t>Nile</t></is></c><c><v>6650</v></c></row>'
                                        '</sheetData></worksheet>' % s,
            "xl/worksheets/sheet2.xml": '<worksheet xmlns="%s"><sheetData><row><c><v>2</v></c></row>'
                                        '</sheetData></worksheet>' % s})
        self.assertEqual(extract.extract_text(path), "River\tLength\nNile\t6650\f2")

    def test_broken_archives_are_unreadable(self):
        path = self.dir / "broken.docx"
        path.write_bytes(b"not a zip")
        with self.assertRaises(OSError):
            extract.extract_text(path)

    def test_pdf_text_streams_without_poppler(self):
        text = extract.pdf_text_streams(minimal_pdf(["First page (one)", "Second page"]))
        self.assertEqual(text, "First page (one)\fSecond page")
        self.assertEqual(extract.pdf_page_count(text), 2)
        self.assertEqual(extract.pdf_text_streams(minimal_pdf(["Plain"], compress=False)), "Plain")

    def test_words_placed_one_by_one_keep_their_lines_and_spaces(self):
        data = positioned_pdf(REPORT_PAGES[:2])
        self.assertEqual(extract.pdf_text_streams(data),
                         "Page 1 Observations of the delta\nsalinity rose at station 0"
                         "\fPage 2 Observations of the delta\nsalinity rose at station 1")
        for case, stream, expected in [
                ("one string", b"BT /F1 12 Tf 72 700 Td (Tides rise) Tj ET", "Tides rise"),
                ("kerned pieces", b"BT /F1 10 Tf 72 700 Td [(Ti) -20 (des)] TJ ET", "Tides"),
                ("spaced pieces", b"BT /F1 10 Tf 72 700 Td [(Tides) -300 (rise)] TJ ET", "Tides rise"),
                ("next line", b"BT /F1 10 Tf 14 TL 72 700 Td (One) Tj T* (Two) Tj ET", "One\nTwo"),
                ("text matrix", b"BT /F1 10 Tf 1 0 0 1 72 700 Tm (A) Tj 1 0 0 1 72 680 Tm (B) Tj ET", "A\nB"),
                ("hex string", b"BT /F1 10 Tf 72 700 Td <4869> Tj ET", "Hi")]:
            with self.subTest(case):
                self.assertEqual(extract.pdf_stream_text(stream), expected)

    def test_a_pdf_that_gives_no_text_or_part_of_it_says_so(self):
        whole = positioned_pdf(REPORT_PAGES)
        for case, data, pages, problem, last_read in [
                ("whole", whole, 40, "", "station 39"),
                ("cut short", whole[:int(len(whole) * 0.55)], 40,
                 "Pages 24\u201340 of 40 could not be read; the file may be damaged or cut short.", "station 22"),
                ("images only", positioned_pdf(["x"] * 3, images_only=True), 3,
                 "No text could be read from this PDF; its pages may hold only images.", "")]:
            with self.subTest(case):
                path = self.dir / ("%s.pdf" % case.replace(" ", "-"))
                path.write_bytes(data)
                text, count, said = extract.extract_document(path)
                self.assertEqual((count, said), (pages, problem))
                self.assertEqual(text.count("\f") + 1, pages)
                # Poppler lays words out with the spacing of the page; only their order matters here.
                read = [re.sub(r" +", " ", page).strip() for page in text.split("\f") if page.strip()]
                self.assertTrue(read[-1].endswith(last_read) if last_read else not read)
                if read:
                    self.assertEqual(read[39 if case == "whole" else 22].split("\n")[0],
                                     "Page %d Observations of the delta" % (40 if case == "whole" else 23))

    def test_a_pdf_cut_or_damaged_before_any_text_says_so(self):
        whole = positioned_pdf(REPORT_PAGES)
        damaged = "No text could be read from this PDF; the file may be damaged or cut short."
        for case, data, problem in [
                ("cut in its header", whole[:int(len(whole) * 0.02)], damaged),
                ("only its first line", b"%PDF-1.4\n", damaged),
                ("images only, whole", positioned_pdf(["x"], images_only=True),
                 "No text could be read from this PDF; its pages may hold only images.")]:
            with self.subTest(case):
                path = self.dir / ("%s.pdf" % case.replace(" ", "-").replace(",", ""))
                path.write_bytes(data)
                self.assertEqual(extract.extract_document(path)[2], problem)
        self.assertEqual(extract.pdf_problem("Some text", 3, [3]),
                         "Page 3 of 3 could not be read; the file may be damaged or cut short.")

    def test_a_folder_that_cannot_be_opened_is_named_not_passed_over(self):
        import os
        import types
        root = self.dir / "tree"
        for rel in ("a.md", "open/b.md", "locked/c.md", ".hidden/d.md"):
            (root / rel).parent.mkdir(parents=True, exist_ok=True)
            (root / rel).write_text("Notes.")
        files = knowledge_files.library_files(types.SimpleNamespace(), self.dir, self.dir / "lib", lambda slug: None)
        real = os.scandir

        def scandir(path="."):
            # Running as root, no permission keeps a folder shut; this one is refused as if it did.
            if Path(path) == root / "locked":
                raise PermissionError(13, "Permission denied", str(path))
            return real(path)

        unreadable = []
        with mock.patch("os.scandir", scandir):
            found = files.folder_files(root, unreadable)
        self.assertEqual(found, [root / "a.md", root / "open/b.md"])
        self.assertEqual(unreadable, [root / "locked"])

    def test_a_file_without_text_says_so(self):
        for name, data, problem in [
                ("empty.txt", b"", "This file holds no text to read."),
                ("blank.md", b"  \n\t\n", "This file holds no text to read."),
                ("notes.txt", b"Tides rise.", "")]:
            with self.subTest(name):
                path = self.dir / name
                path.write_bytes(data)
                self.assertEqual(extract.extract_document(path)[1:], (0, problem))

    def test_html_keeps_visible_text_only(self):
        page = "<html><head><style>p{}</style><script>var x='<p>';</script></head>" \
               "<body><h1>Deltas &amp; rivers</h1><p>Sediment   settles.</p></body></html>"
        self.assertEqual(extract.html_text(page), "Deltas & rivers\nSediment settles.")


class _Page(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        body = b"<html><body><p>Mangroves protect coasts.</p></body></html>"
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


class DigestPathTest(unittest.TestCase):
    def setUp(self):
        assert backend.request("POST", "/test/knowledge/reset")[0] == 200

    def wait_done(self, slug):
        def finished():
            status, reply, _ = backend.request("GET", "/knowledge/%s/status" % slug)
            return status == 200 and not reply["running"]
        wait_until(finished)
        return backend.request("GET", "/knowledge/%s/catalog" % slug)[1]

    def test_a_workspace_folder_and_a_web_page_are_digested(self):
        folder = Path(backend.home) / ".kavo" / "workspace" / "inbox-docs"
        folder.mkdir(parents=True, exist_ok=True)
        (folder / "notes.md").write_text("Tides move sand.")
        (folder / "scan.pdf").write_bytes(minimal_pdf(["Page one text", "Page two text"]))
        status, reply, _ = backend.request("POST", "/knowledge/digest",
                                           body={"path": str(folder), "label": "Inbox docs", "ingest_profile": "docs"})
        self.assertEqual(status, 200)
        catalog = self.wait_done(reply["slug"])
        by_name = {s["filename"]: s for s in catalog["sources"]}
        self.assertEqual(sorted(by_name), ["notes.md", "scan.pdf"])
        # The finished add says what it did, for the library's status line.
        finished = backend.request("GET", "/knowledge/%s/status" % reply["slug"])[1]
        self.assertEqual(finished["summary"], "Added 2 documents to \u201cInbox docs\u201d.")
        self.assertEqual(by_name["scan.pdf"]["page_count"], 2)
        page = backend.request("GET", "/knowledge/%s/source/%s?page=2" % (reply["slug"], by_name["scan.pdf"]["slug"]))[1]
        self.assertTrue(page["text"].endswith("Page two text"))

        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), _Page)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        try:
            url = "http://127.0.0.1:%d/coasts" % server.server_address[1]
            status, web, _ = backend.request("POST", "/knowledge/digest", body={"path": url, "label": "Coasts"})
            self.assertEqual(status, 200)
            catalog = self.wait_done(web["slug"])
        finally:
            server.shutdown()
        self.assertEqual(catalog["sources"][0]["filename"], "coasts.html")
        text = backend.request("GET", "/knowledge/%s/source/%s" % (web["slug"], catalog["sources"][0]["slug"]))[1]
        self.assertIn("Mangroves protect coasts.", text["text"])

    def test_pdfs_that_could_not_be_read_whole_say_so_on_their_rows(self):
        folder = Path(backend.home) / ".kavo" / "workspace" / "pdf-docs"
        folder.mkdir(parents=True, exist_ok=True)
        whole = positioned_pdf(REPORT_PAGES)
        (folder / "report.pdf").write_bytes(whole)
        (folder / "report-cut.pdf").write_bytes(whole[:int(len(whole) * 0.55)])
        (folder / "scan.pdf").write_bytes(positioned_pdf(["x"] * 3, images_only=True))
        status, reply, _ = backend.request("POST", "/knowledge/digest",
                                           body={"path": str(folder), "label": "PDF docs", "ingest_profile": "docs"})
        self.assertEqual(status, 200)
        by_name = {s["filename"]: s for s in self.wait_done(reply["slug"])["sources"]}
        for name, state, error in [
                ("report.pdf", "done", ""),
                ("report-cut.pdf", "failed",
                 "Pages 24\u201340 of 40 could not be read; the file may be damaged or cut short."),
                ("scan.pdf", "failed", "No text could be read from this PDF; its pages may hold only images.")]:
            with self.subTest(name):
                row = by_name[name]
                self.assertEqual((row["status"], row["last_error"]), (state, error))
                self.assertEqual((row["page_count"], row["page_index_ok"]), (3 if name == "scan.pdf" else 40, True))
        finished = backend.request("GET", "/knowledge/%s/status" % reply["slug"])[1]
        self.assertEqual(finished["summary"], "Added 3 documents to \u201cPDF docs\u201d. 2 could not be read.")
        # What was read of the cut file is still found, word by word.
        hits = backend.request("GET", "/knowledge/search?q=Observations&corpus=%s" % reply["slug"])[1]["hits"]
        self.assertEqual(sorted(h["source_name"] for h in hits), ["report-cut.pdf", "report.pdf"])

    def test_a_web_page_nothing_answers_for_says_so_on_its_row(self):
        probe = socket.socket()
        probe.bind(("127.0.0.1", 0))
        url = "http://127.0.0.1:%d/coasts" % probe.getsockname()[1]
        probe.close()
        status, reply, _ = backend.request("POST", "/knowledge/digest", body={"path": url, "label": "Coasts"})
        self.assertEqual(status, 200)
        row = self.wait_done(reply["slug"])["sources"][0]
        self.assertEqual((row["status"], row["last_error"]), ("failed", "Nothing answers at 127.0.0.1."))

    def test_refusals(self):
        outside = Path(backend.home) / "elsewhere"
        outside.mkdir(exist_ok=True)
        self.assertEqual(backend.request("POST", "/knowledge/digest", body={"path": str(outside), "label": "X"})[0], 403)
        self.assertEqual(backend.request("POST", "/knowledge/digest", body={"path": "/nope/x", "label": "X"})[0], 404)
        self.assertEqual(backend.request("POST", "/knowledge/digest", body={"path": str(outside), "label": " "})[0], 400)


class WebPageFailureTest(unittest.TestCase):
    """A web page that could not be fetched is named in a sentence, never by the socket's error number."""

    def test_each_failure_reads_as_a_sentence(self):
        url = "https://en.example.org/wiki/Tomato"
        cases = [
            ("no name lookup", urllib.error.URLError(socket.gaierror(-3, "Temporary failure in name resolution")),
             "Could not look up en.example.org; this computer may be offline."),
            ("refused", urllib.error.URLError(ConnectionRefusedError(111, "Connection refused")),
             "Nothing answers at en.example.org."),
            ("connect time-out", urllib.error.URLError(socket.timeout("timed out")),
             "en.example.org did not answer in time."),
            ("read time-out", TimeoutError("The read operation timed out"), "en.example.org did not answer in time."),
            ("no route", urllib.error.URLError(OSError(101, "Network is unreachable")),
             "The page could not be read: Network is unreachable."),
            ("HTTP error", urllib.error.HTTPError(url, 404, "Not Found", {}, None),
             "The page could not be read: en.example.org answered 404 (Not Found)."),
        ]
        for name, error, sentence in cases:
            with self.subTest(name), mock.patch.object(knowledge_files.http_client, "urlopen", side_effect=error):
                with self.assertRaises(OSError) as raised:
                    knowledge_files.WebPage(url).text()
                self.assertEqual(str(raised.exception), sentence)


if __name__ == "__main__":
    unittest.main()
