"""Results: commits into projects and revisions, artifact files, catalog, rename, delete."""

import io
import os
import tempfile
import unittest
import zipfile
from pathlib import Path
from unittest import mock
from xml.etree import ElementTree

from kavo_server.routes import results as results_route

from .helpers import SSEReader, BackendProcess, wait_until

backend = None


def setUpModule():
    global backend
    backend = BackendProcess().start()


def tearDownModule():
    backend.cleanup()


def call(method, path, body=None):
    status, data, _ = backend.request(method, path, body)
    return status, data


def commit(thread, title, content, content_type="markdown", **extra):
    key = {"html": "inline_html", "markdown": "inline_markdown", "text": "inline_body"}[content_type]
    body = {"thread_id": thread, "title": title, "content_type": content_type,
            "source": content_type + "_fence", key: content}
    body.update(extra)
    return call("POST", "/results/commit", body)


class ResultsTest(unittest.TestCase):
    def test_commit_writes_artifact_and_dedupes(self):
        status, reply = commit("thread-a", "Plan", "# Plan\n\nFirst")
        self.assertEqual(status, 200, reply)
        self.assertFalse(reply["deduped"])
        project, revision = reply["project"], reply["revision"]
        self.assertEqual((revision["number"], project["revision_count"], project["title"]), (1, 1, "Plan"))
        artifact = backend.home / "Documents/Kavo/Results" / revision["artifact_relpath"]
        self.assertEqual(artifact.read_text(), "# Plan\n\nFirst")

        status, again = commit("thread-a", "Plan", "# Plan\n\nFirst")
        self.assertTrue(again["deduped"])
        self.assertEqual(again["revision"]["number"], 1)

        status, second = commit("thread-a", "Plan v2", "# Plan\n\nSecond")
        self.assertEqual((second["project"]["id"], second["revision"]["number"]), (project["id"], 2))
        status, latest = call("GET", "/results/threads/thread-a/latest")
        self.assertEqual(latest["revision"]["number"], 2)
        # Padded and plain numbers name the same revision.
        self.assertEqual(call("GET", "/results/projects/%s/revisions/001" % project["id"])[1]["revision"]["title"], "Plan")
        self.assertEqual(call("GET", "/results/projects/%s/revisions/1" % project["id"])[1]["revision"]["number"], 1)
        self.assertEqual(call("GET", "/results/projects/%s/revisions/latest" % project["id"])[1]["revision"]["number"], 2)

        status, full = call("GET", "/results/projects/" + project["id"])
        self.assertEqual([r["number"] for r in full["revisions"]], [1, 2])
        self.assertEqual(call("DELETE", "/results/projects/%s/revisions/002" % project["id"])[0], 200)
        self.assertFalse((backend.home / "Documents/Kavo/Results" / second["revision"]["artifact_relpath"]).exists())
        self.assertEqual(call("GET", "/results/projects/%s/revisions/2" % project["id"])[0], 404)

    def test_a_fence_handed_in_again_is_not_saved_over_a_later_revision(self):
        first = commit("thread-again", "Plan", "# Plan\n\nAgent's")[1]
        project = first["project"]["id"]
        edited = commit("thread-again", "Plan", "# Plan\n\nUser's", project_id=project)[1]
        self.assertEqual(edited["revision"]["number"], 2)
        # The window hands the reply's fence in again at its next start: nothing is saved.
        status, again = commit("thread-again", "Plan", "# Plan\n\nAgent's")
        self.assertEqual(status, 200, again)
        self.assertTrue(again["deduped"])
        self.assertEqual((again["revision"]["number"], again["project"]["revision_count"]), (2, 2))
        # The model's own save and an edit may still bring older content back.
        restored = commit("thread-again", "Plan", "# Plan\n\nAgent's", project_id=project)[1]
        self.assertEqual((restored["deduped"], restored["revision"]["number"]), (False, 3))

    def test_a_saved_revision_whose_file_went_missing_is_written_again(self):
        first = commit("thread-moved", "Notes", "Plain notes", content_type="text")[1]
        artifact = backend.home / "Documents/Kavo/Results" / first["revision"]["artifact_relpath"]
        artifact.unlink()
        status, again = commit("thread-moved", "Notes", "Plain notes", content_type="text")
        self.assertEqual(status, 200, again)
        self.assertTrue(again["deduped"])
        self.assertEqual(again["revision"]["artifact_relpath"], first["revision"]["artifact_relpath"])
        self.assertEqual(artifact.read_text(), "Plain notes")

    def test_results_are_named_by_what_they_hold(self):
        # (title sent, content type, content, conversation title) -> (project title, revision title)
        cases = [
            ("Generated page", "html",
             "<html><head><title>Reading  list</title></head><body><h1>Books</h1></body></html>", None,
             ("Reading list", "Reading list")),
            ("Generated page", "html", "<body><p>Intro</p><h2>Q3 &amp; Q4\nplan</h2></body>", "Money talk",
             ("Q3 & Q4 plan", "Q3 & Q4 plan")),
            ("Generated page", "html", "<p>No name here</p>", "Trip ideas", ("Trip ideas", "Generated page")),
            ("Report", "markdown", "Just a list\n\n- one", "Groceries", ("Groceries", "Report")),
            ("Budget", "html", "<title>Something else</title>", "Money talk", ("Budget", "Budget")),
            ("Generated page", "html", "<p>No name here</p>", None, ("Generated page", "Generated page")),
        ]
        for number, (title, content_type, content, conversation, expected) in enumerate(cases):
            with self.subTest(content=content):
                extra = {"conversation_title": conversation} if conversation else {}
                status, reply = commit("thread-named-%d" % number, title, content, content_type=content_type, **extra)
                self.assertEqual(status, 200, reply)
                self.assertEqual((reply["project"]["title"], reply["revision"]["title"]), expected)
                status, listed = call("GET", "/results/projects/" + reply["project"]["id"])
                self.assertEqual(listed["revisions"][0]["title"], expected[1])
        # The model names its own deliverables: a title it gives is kept as given.
        status, reply = commit("thread-named-model", "Generated page", "<title>Other</title>", content_type="html",
                               source=None)
        self.assertEqual(reply["project"]["title"], "Generated page")
        # A later page of the same result keeps the result's name and brings its own.
        status, first = commit("thread-named-0", "Generated page", "<title>Reading list, part two</title>",
                               content_type="html")
        self.assertEqual((first["project"]["title"], first["revision"]["title"]),
                         ("Reading list", "Reading list, part two"))

    def test_word_document_of_a_revision(self):
        status, reply = commit("thread-docx", "Report", "# Findings <&>\n\nBody \x01 text")
        project = reply["project"]["id"]
        commit("thread-docx", "Report", "<h1>Second</h1><p>Two</p><script>x()</script>", content_type="html",
               project_id=project)
        for which, expected, absent in (("1", "Findings &lt;&amp;&gt;", "\x01"), ("latest", "Second", "x()")):
            status, data, headers = backend.request("GET", "/results/projects/%s/revisions/%s/docx" % (project, which))
            self.assertEqual(status, 200)
            self.assertIn("wordprocessingml", headers.getheader("Content-Type"))
            document = zipfile.ZipFile(io.BytesIO(data)).read("word/document.xml").decode("utf-8")
            self.assertIn(expected, document)
            self.assertNotIn(absent, document)
        status, error = call("GET", "/results/projects/%s/revisions/9/docx" % project)
        self.assertEqual(status, 404)
        self.assertIn("error", error)

    def test_word_document_keeps_lists(self):
        markdown = ("# Weekly report\n\n- item one\n- item two\n  - nested\n\nBetween.\n\n"
                    "1. first\n2. second\n\nAfter.\n\n3) again\n")
        html = "<h2>Page</h2><ul><li>dot one</li><li>dot two<ol><li>inner</li></ol></li></ul><p>End</p>"
        status, reply = commit("thread-docx-lists", "Lists", markdown)
        project = reply["project"]["id"]
        commit("thread-docx-lists", "Lists", html, content_type="html", project_id=project)

        def word_paragraphs(which):
            status, data, _ = backend.request("GET", "/results/projects/%s/revisions/%s/docx" % (project, which))
            self.assertEqual(status, 200)
            package = zipfile.ZipFile(io.BytesIO(data))
            namespace = {"w": "http://schemas.openxmlformats.org/wordprocessingml/2006/main"}
            document = ElementTree.fromstring(package.read("word/document.xml"))
            numbering = ElementTree.fromstring(package.read("word/numbering.xml"))
            self.assertIn("numbering.xml", package.read("word/_rels/document.xml.rels").decode("utf-8"))
            self.assertIn("/word/numbering.xml", package.read("[Content_Types].xml").decode("utf-8"))
            formats = {}
            for num in numbering.findall("w:num", namespace):
                abstract_id = num.find("w:abstractNumId", namespace).get("{%s}val" % namespace["w"])
                abstract = numbering.find("w:abstractNum[@w:abstractNumId='%s']" % abstract_id, namespace)
                formats[num.get("{%s}numId" % namespace["w"])] = abstract.find(
                    "w:lvl/w:numFmt", namespace).get("{%s}val" % namespace["w"])
            result = []
            for paragraph in document.iter("{%s}p" % namespace["w"]):
                text = "".join(t.text or "" for t in paragraph.iter("{%s}t" % namespace["w"]))
                num_id = paragraph.find("w:pPr/w:numPr/w:numId", namespace)
                level = paragraph.find("w:pPr/w:numPr/w:ilvl", namespace)
                if num_id is None:
                    result.append((text, None, None, None))
                else:
                    value = num_id.get("{%s}val" % namespace["w"])
                    result.append((text, formats[value], int(level.get("{%s}val" % namespace["w"])), value))
            return result

        shown = word_paragraphs("1")
        self.assertEqual([(text, kind, level) for text, kind, level, _ in shown], [
            ("Weekly report", None, None), ("item one", "bullet", 0), ("item two", "bullet", 0),
            ("nested", "bullet", 1), ("Between.", None, None), ("first", "decimal", 0),
            ("second", "decimal", 0), ("After.", None, None), ("again", "decimal", 0)])
        # The numbered list after a paragraph counts from 1 again.
        self.assertEqual(shown[5][3], shown[6][3])
        self.assertNotEqual(shown[6][3], shown[8][3])

        shown = word_paragraphs("2")
        self.assertEqual([(text, kind, level) for text, kind, level, _ in shown], [
            ("Page", None, None), ("dot one", "bullet", 0), ("dot two", "bullet", 0),
            ("inner", "decimal", 1), ("End", None, None)])

    def test_refusals(self):
        self.assertEqual(call("GET", "/results/threads/none-here/latest")[0], 404)
        self.assertEqual(commit("t", "x", "body", content_type="text", project_id="missing")[0], 404)
        status, reply = call("POST", "/results/commit", {"thread_id": "t", "title": "x", "content_type": "pdf"})
        self.assertEqual(status, 400)
        self.assertIn("error", reply)
        self.assertEqual(call("GET", "/results/projects/..%2F..")[0], 400)
        # A deliverable holds at most 2 MB of text; one byte more is refused and nothing is kept.
        self.assertEqual(commit("t-size", "Full", "\u00e9" * (1024 * 1024), content_type="text")[0], 200)
        status, reply = commit("t-size-over", "Over", "\u00e9" * (1024 * 1024) + "x", content_type="text")
        self.assertEqual((status, reply["error"]), (413, "content is larger than 2 MB, the most a deliverable may hold"))
        self.assertEqual(call("GET", "/results/threads/t-size-over/latest")[0], 404)

    def test_catalog_search_paging_and_order(self):
        ids = []
        for n in range(5):
            ids.append(commit("cat-%d" % n, "Catalog %d" % n, "body %d" % n, content_type="text")[1]["project"]["id"])
        commit("cat-odd", "100% sure_thing", "odd", content_type="text")
        status, page = call("GET", "/results/projects?limit=2&offset=0&q=Catalog")
        self.assertEqual(status, 200)
        self.assertEqual((page["total_count"], page["has_more"]), (5, True))
        self.assertEqual([p["id"] for p in page["projects"]], [ids[4], ids[3]])
        status, last = call("GET", "/results/projects?limit=2&offset=4&q=Catalog")
        self.assertEqual(([p["id"] for p in last["projects"]], last["has_more"]), ([ids[0]], False))
        # Wildcards in the query are literal text.
        self.assertEqual(call("GET", "/results/projects?q=%25%20sure_")[1]["total_count"], 1)
        self.assertEqual(call("GET", "/results/projects?q=_")[1]["total_count"], 1)

    def test_rename_publishes_and_delete_removes_folder(self):
        reply = commit("rename-thread", "Old", "<p>hi</p>", content_type="html")[1]
        project_id = reply["project"]["id"]
        reader = SSEReader(backend.port, "/chat/stream?thread_id=rename-thread", backend.token)
        try:
            wait_until(lambda: backend.request("GET", "/test/subscribers/chat:rename-thread")[1]["count"] >= 1)
            status, renamed = call("PATCH", "/results/projects/" + project_id, {"title": "  New\n name "})
            self.assertEqual((status, renamed["project"]["title"]), (200, "New name"))
            event = reader.next_event()
            while event.get("type") != "results_project_renamed":
                event = reader.next_event()
            self.assertEqual((event["results_project_id"], event["results_project_title"]), (project_id, "New name"))
        finally:
            reader.close()
        self.assertEqual(call("PATCH", "/results/projects/" + project_id, {"title": "  "})[0], 400)
        folder = backend.home / "Documents/Kavo/Results" / project_id
        self.assertTrue(folder.is_dir())
        self.assertEqual(call("DELETE", "/results/projects/" + project_id)[0], 200)
        self.assertFalse(folder.exists())
        self.assertEqual(call("GET", "/results/projects/" + project_id)[0], 404)
        self.assertEqual(call("DELETE", "/results/projects/" + project_id)[0], 404)


class UnfinishedWritesTest(unittest.TestCase):
    def setUp(self):
        tmp = tempfile.TemporaryDirectory(prefix="kavo-results-")
        self.addCleanup(tmp.cleanup)
        self.folder = Path(tmp.name)

    def test_a_write_cut_short_leaves_nothing_under_the_revisions_name(self):
        # A failing disk, and a process ended while it writes, stop the write at the same point.
        for stopped_by in (OSError(28, "No space left on device"), SystemExit(1)):
            with self.subTest(type(stopped_by).__name__):
                target = self.folder / "rev-001.md"
                with mock.patch.object(os, "fsync", side_effect=stopped_by):
                    with self.assertRaises(type(stopped_by)):
                        results_route.write_whole(target, "# Report\n\n" + "words " * 1000)
                self.assertEqual(list(self.folder.iterdir()), [])

    def test_a_start_clears_what_unfinished_writes_left(self):
        home = tempfile.TemporaryDirectory(prefix="kavo-results-home-")
        self.addCleanup(home.cleanup)
        project = Path(home.name) / "Documents" / "Kavo" / "Results" / "0b6f3c52-7a1e-4c55-9d9e-2f4e1b0c8a11"
        project.mkdir(parents=True)
        (project / "rev-001.md").write_text("kept")
        (project / ".rev-002.md.1a2b3c4d.tmp").write_text("cut sh")
        started = BackendProcess(home=home.name).start()
        self.addCleanup(started.cleanup)
        self.assertEqual(sorted(p.name for p in project.iterdir()), ["rev-001.md"])


if __name__ == "__main__":
    unittest.main()
