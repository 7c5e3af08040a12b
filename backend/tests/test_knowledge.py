"""The knowledge library: folder list, topics, folder status, catalog and the test-host seeding."""

import unittest
import urllib.parse

from .helpers import BackendProcess, wait_until

backend = None


def setUpModule():
    global backend
    backend = BackendProcess().start()


def tearDownModule():
    backend.cleanup()


def call(method, path, body=None):
    status, reply, _ = backend.request(method, path, body=body)
    return status, reply


def seed(slug, label, documents=(), **fields):
    body = {"slug": slug, "label": label}
    body.update(fields)
    assert call("POST", "/test/knowledge/corpora", body)[0] == 200
    if documents:
        assert call("POST", "/test/knowledge/corpora/%s/documents" % slug, {"documents": list(documents)})[0] == 200


def upload_attachment(thread_id, name, data):
    """Sends a chat message with one file and answers the attachment's id."""
    boundary = "KNOWLEDGE-7"
    body = ("--%s\r\nContent-Disposition: form-data; name=\"text\"\r\n\r\nfile it\r\n"
            "--%s\r\nContent-Disposition: form-data; name=\"thread_id\"\r\n\r\n%s\r\n"
            "--%s\r\nContent-Disposition: form-data; name=\"files\"; filename=\"%s\"\r\n"
            "Content-Type: text/plain\r\n\r\n" % (boundary, boundary, thread_id, boundary, name)).encode() + data + (
        "\r\n--%s--\r\n" % boundary).encode()
    status, _, _ = backend.request("POST", "/message", body=body,
                                   headers={"Content-Type": "multipart/form-data; boundary=" + boundary})
    assert status == 200

    def stored():
        rows = backend.request("GET", "/chat/messages?thread_id=" + thread_id)[1]
        return [r for r in rows if r["file_attachments"]]
    assert wait_until(stored)
    return stored()[-1]["file_attachments"][0]["url"].rsplit("/", 1)[1]


class KnowledgeLibraryTest(unittest.TestCase):
    def test_list_status_and_catalog_shapes(self):
        seed("lib-shapes", "Shapes", [
            {"id": "b", "filename": "beta.md", "display_title": "Beta", "path": "/tmp/beta.md", "page_count": 3,
             "text": "quantum lattice"},
            {"id": "a", "filename": "alpha.txt", "status": "failed", "last_error": "unreadable"},
        ], topics=["Lattice"], broad_topics=["Physics"])
        status, listing = call("GET", "/knowledge/list")
        self.assertEqual(status, 200)
        row = next(r for r in listing["corpora"] if r["slug"] == "lib-shapes")
        self.assertEqual((row["label"], row["digest_status"], row["source_count"], row["is_empty"],
                          row["semantic_index_state"], row["library_ready"]),
                         ("Shapes", "complete", 2, False, "fts_only", True))
        self.assertEqual(row["store_consistency"]["recommended_action"], "none")

        status, catalog = call("GET", "/knowledge/lib-shapes/catalog")
        self.assertEqual(status, 200)
        self.assertEqual([s["slug"] for s in catalog["sources"]], ["b", "a"])
        self.assertEqual(catalog["sources"][0]["display_title"], "Beta")
        self.assertNotIn("display_title", catalog["sources"][1])
        self.assertEqual((catalog["topics"], catalog["broad_topics"], catalog["failed_source_count"]),
                         (["Lattice"], ["Physics"], 1))

        status, payload = call("GET", "/knowledge/lib-shapes/status")
        self.assertEqual(status, 200)
        self.assertEqual((payload["running"], payload["status"], payload["source_count"], payload["search_ready"]),
                         (False, "complete", 2, True))

    def test_job_runs_then_completes(self):
        seed("lib-job", "Job")
        call("POST", "/test/knowledge/corpora/lib-job/job",
             {"running": True, "progress": "2/5", "current_file": "c.pdf"})
        payload = call("GET", "/knowledge/lib-job/status")[1]
        self.assertEqual((payload["running"], payload["status"], payload["progress"], payload["current_file"],
                          payload["job_kind"]), (True, "running", "2/5", "c.pdf", "digest"))
        row = next(r for r in call("GET", "/knowledge/list")[1]["corpora"] if r["slug"] == "lib-job")
        self.assertEqual(row["digest_status"], "running")

        call("POST", "/test/knowledge/corpora/lib-job/job",
             {"running": False, "status": "complete", "summary": "Added 5 documents."})
        payload = call("GET", "/knowledge/lib-job/status")[1]
        self.assertEqual((payload["running"], payload["status"], payload["summary"]),
                         (False, "complete", "Added 5 documents."))

    def test_topics_list_every_folder_that_carries_them(self):
        seed("lib-topic-a", "Topic A", topics=["Rivers", "Only A"])
        seed("lib-topic-b", "Topic B", topics=["rivers"], broad_topics=["Rivers", "Water"])
        topics = {t["topic"].lower(): t["corpora"] for t in call("GET", "/knowledge/topics")[1]["topics"]}
        self.assertEqual([c["slug"] for c in topics["rivers"]], ["lib-topic-a", "lib-topic-b"])
        self.assertEqual([c["slug"] for c in topics["water"]], ["lib-topic-b"])
        self.assertEqual([c["label"] for c in topics["only a"]], ["Topic A"])

    def test_topics_come_from_document_terms_when_none_are_stored(self):
        seed("lib-terms", "Terms", [{"id": "d", "filename": "d.txt", "text": "glacier glacier glacier moraine"}])
        catalog = call("GET", "/knowledge/lib-terms/catalog")[1]
        self.assertEqual(catalog["topics"][:2], ["glacier", "moraine"])

    def test_missing_folder_and_faults(self):
        status, reply = call("GET", "/knowledge/no-such-folder/catalog")
        self.assertEqual(status, 404)
        self.assertIn("No library matching", reply["error"])

        call("POST", "/test/knowledge/faults", {"catalog": {"status": 503, "error": "Library busy"}})
        seed("lib-fault", "Fault")
        status, reply = call("GET", "/knowledge/lib-fault/catalog")
        self.assertEqual((status, reply), (503, {"error": "Library busy"}))
        call("POST", "/test/knowledge/faults", {"catalog": {"status": 200, "body": "[1]"}})
        self.assertEqual(call("GET", "/knowledge/lib-fault/catalog")[1], [1])
        call("POST", "/test/knowledge/faults", {"catalog": {"status": 502, "error": ""}})
        self.assertEqual(call("GET", "/knowledge/lib-fault/catalog"), (502, {}))
        call("POST", "/test/knowledge/faults", {"catalog": {"status": 500, "slug": "lib-other"}})
        self.assertEqual(call("GET", "/knowledge/lib-fault/catalog")[0], 200)
        call("POST", "/test/knowledge/faults", {"catalog": None})
        self.assertEqual(call("GET", "/knowledge/lib-fault/catalog")[0], 200)
        self.assertEqual(call("POST", "/test/knowledge/faults", {"other": None})[0], 400)

        counts = call("GET", "/test/knowledge/requests")[1]["counts"]
        self.assertEqual(counts["catalog:lib-fault"], 5)

    def test_reset_empties_the_library(self):
        seed("lib-reset", "Reset")
        self.assertEqual(call("POST", "/test/knowledge/reset")[0], 200)
        self.assertEqual(call("GET", "/knowledge/list")[1], {"corpora": []})
        self.assertEqual(call("GET", "/test/knowledge/requests")[1], {"counts": {"list": 1}, "most_delayed": {}})

    def test_attachment_folders_join_the_library(self):
        attachment = upload_attachment("kl-1", "harbour.txt", b"harbour cranes harbour")
        status, reply = call("POST", "/knowledge/digest", {"attachment_id": attachment, "thread_id": "kl-1",
                                                            "label": "Port Files"})
        self.assertEqual((status, reply["slug"]), (200, "port-files"))
        self.assertTrue(wait_until(
            lambda: call("GET", "/knowledge/port-files/catalog")[1]["sources"][0]["status"] == "done"))
        row = next(r for r in call("GET", "/knowledge/list")[1]["corpora"] if r["slug"] == "port-files")
        self.assertEqual((row["label"], row["source_count"]), ("Port Files", 1))
        catalog = call("GET", "/knowledge/port-files/catalog")[1]
        self.assertEqual((catalog["sources"][0]["filename"], catalog["topics"][0]), ("harbour.txt", "harbour"))

    def test_seeding_refuses_unsafe_slugs(self):
        for slug in ("../x", "Upper", "", 5):
            self.assertEqual(call("POST", "/test/knowledge/corpora", {"slug": slug, "label": "x"})[0], 400, slug)


if __name__ == "__main__":
    unittest.main()


class KnowledgeReadingAndSearchTest(unittest.TestCase):
    def setUp(self):
        assert call("POST", "/test/knowledge/reset")[0] == 200

    def test_overview_is_an_extract_and_empty_without_text(self):
        seed("lib-ov", "Overview", [{"id": "a", "filename": "a.txt", "text": "Rivers carve deltas. They flood."}])
        status, _, resp = backend.request("GET", "/knowledge/lib-ov/synthesis")
        self.assertEqual(status, 200)
        self.assertTrue(resp.getheader("Content-Type").startswith("text/plain"))
        _, body, _ = backend.request("GET", "/knowledge/lib-ov/synthesis")
        self.assertIn(b"# Overview", body)
        self.assertIn(b"- a.txt: Rivers carve deltas.", body)
        seed("lib-empty", "Empty")
        self.assertEqual(backend.request("GET", "/knowledge/lib-empty/synthesis")[1], b"")

    def test_summary_pages_follow_next_offset(self):
        text = " ".join("Sentence number %d is here." % i for i in range(400))
        seed("lib-sum", "Summary", [{"id": "doc", "filename": "Doc.txt", "text": text}])
        status, first = call("GET", "/knowledge/lib-sum/source/doc?notes=true&summary_only=true&offset=0&limit=100")
        self.assertEqual(status, 200)
        self.assertTrue(first["text"].startswith("[Doc.txt] chars 0-100 of "))
        self.assertEqual(first["next_offset"], 100)
        whole = call("GET", "/knowledge/lib-sum/source/doc?summary_only=true&offset=0&limit=100000")[1]
        self.assertNotIn("next_offset", whole)
        second = call("GET", "/knowledge/lib-sum/source/doc?summary_only=true&offset=100&limit=100")[1]
        self.assertEqual(first["text"].split("\n\n", 1)[1] + second["text"].split("\n\n", 1)[1],
                         whole["text"].split("\n\n", 1)[1][:200])
        missing = call("GET", "/knowledge/lib-sum/source/nope?summary_only=true")[1]
        self.assertTrue(missing["text"].startswith("No document matching 'nope'"))

    def test_search_scopes_quoting_and_gaps(self):
        seed("lib-s1", "One", [{"id": "x", "filename": "x.md", "text": "glacier moraine and ice"},
                                {"id": "y", "filename": "y.md", "text": "desert dunes"}])
        seed("lib-s2", "Two", [{"id": "z", "filename": "z.md", "text": "glacier lakes"}])
        hits = call("GET", "/knowledge/search?q=glacier&semantic=true")[1]["hits"]
        self.assertEqual(sorted(h["id"] for h in hits), ["lib-s1:x", "lib-s2:z"])
        hits = call("GET", "/knowledge/search?q=glacier&corpus=lib-s2")[1]["hits"]
        self.assertEqual([(h["corpus_label"], h["source_slug"], h["source_name"]) for h in hits], [("Two", "z", "z.md")])
        self.assertEqual(call("GET", "/knowledge/search?q=glacier&corpus=lib-s1&source=y")[1]["hits"], [])
        # Query syntax of the user's words is never FTS syntax.
        status, reply = call("GET", "/knowledge/search?q=%22glacier%29%20%28%2A%3A")
        self.assertEqual((status, len(reply["hits"])), (200, 2))
        self.assertEqual(call("GET", "/knowledge/search?q=glacier&corpus=nope")[0], 404)

    def test_a_hit_in_a_paged_document_names_its_page(self):
        pages = ["Page %d holds routine filler words about nothing in particular" % n for n in range(1, 41)]
        pages[29] = "Page 30 explains the heron migration along the river in detail"
        seed("lib-pages", "Pages", [{"id": "long", "filename": "long.pdf", "page_count": 40, "text": "\f".join(pages)},
                                    {"id": "flat", "filename": "flat.md", "text": "a heron\fwithout pages"}])
        hits = {h["source_slug"]: h for h in call("GET", "/knowledge/search?q=Heron&corpus=lib-pages")[1]["hits"]}
        self.assertEqual(hits["long"]["page"], 30)
        self.assertEqual(hits["long"]["snippet"], "Page 30 explains the heron migration along the river in detail")
        # A document without pages has no page, and its snippet no page breaks.
        self.assertNotIn("page", hits["flat"])
        self.assertEqual(hits["flat"]["snippet"], "a heron without pages")

    def test_words_inside_unspaced_runs_are_found_and_shown(self):
        survey = "# Survey 17\n\n" + " ".join(["river basin sediment flow"] * 30) + \
            "\n\n\u957f\u6c5f\u4e09\u89d2\u6d32\u7684\u6c89\u79ef\u7269\u89c2\u6d4b\u8bb0\u5f55" \
            "\u663e\u793a\u76d0\u5ea6\u5347\u9ad8\u3002\n"
        seed("lib-cjk", "Survey", [{"id": "s17", "filename": "s17.md", "text": survey},
                                   {"id": "jp", "filename": "jp.md", "text": "\u6771\u4eac\u306e\u5929\u6c17"},
                                   {"id": "other", "filename": "other.md", "text": "desert dunes and monsoon"}])
        for query, found in [("\u6c89\u79ef\u7269", ["s17"]), ("\u76d0\u5ea6", ["s17"]),
                             ("\u76d0\u5ea6 sediment", ["s17"]), ("\u5929\u6c17", ["jp"]),
                             ("\u6c89\u79ef\u7269 dunes", []), ("\u6cb3\u6d41", []), ("monsoon", ["other"])]:
            with self.subTest(query):
                status, reply = call("GET", "/knowledge/search?q=%s&corpus=lib-cjk" % urllib.parse.quote(query))
                self.assertEqual(status, 200)
                self.assertEqual([h["source_slug"] for h in reply["hits"]], found)
                for hit in reply["hits"]:
                    # The excerpt holds the hit, however near the end of the file it lies.
                    self.assertTrue(any(word in hit["snippet"] for word in query.split(" ")), hit["snippet"])

    def test_conversation_is_kept_per_folder(self):
        seed("lib-ask", "Ask")
        first = call("POST", "/knowledge/conversation", {"slug": "lib-ask"})[1]
        again = call("POST", "/knowledge/conversation", {"slug": "lib-ask"})[1]
        self.assertEqual((first["created"], again["created"], again["thread_id"]), (True, False, first["thread_id"]))
        library = call("POST", "/knowledge/conversation", {})[1]
        self.assertNotEqual(library["thread_id"], first["thread_id"])
        self.assertEqual(call("POST", "/knowledge/conversation", {"slug": "nope"})[0], 404)


class KnowledgeReaderEditingTest(unittest.TestCase):
    def setUp(self):
        assert call("POST", "/test/knowledge/reset")[0] == 200

    def test_pages_are_split_by_form_feeds(self):
        seed("paged", "Paged", [{"id": "p", "filename": "p.pdf", "page_count": 3,
                                 "text": "first page\fsecond page\fthird page"}])
        reply = call("GET", "/knowledge/paged/source/p?offset=0&limit=20000&page=2")[1]
        self.assertEqual(reply["text"].split("\n\n", 1)[1], "second page")
        self.assertEqual(reply["page_count"], 3)
        self.assertTrue(reply["page_index_ok"])
        self.assertNotIn("next_offset", reply)
        self.assertEqual(call("GET", "/knowledge/paged/source/p?page=x")[0], 400)

    def test_repair_reads_and_saves_the_extracted_text(self):
        seed("fix", "Fix", [{"id": "d", "filename": "d.txt", "text": "teh cat"}])
        loaded = call("GET", "/knowledge/fix/source/d/repair")[1]
        self.assertEqual((loaded["ok"], loaded["text"], loaded["pinned"]), (True, "teh cat", False))
        self.assertEqual(call("PUT", "/knowledge/fix/source/d/repair", {"text": "  "})[0], 400)
        saved = call("PUT", "/knowledge/fix/source/d/repair", {"text": "the cat"})[1]
        self.assertTrue(saved["ok"])
        self.assertEqual(call("GET", "/knowledge/fix/source/d/repair")[1]["pinned"], True)
        self.assertEqual(len(call("GET", "/knowledge/search?q=the%20cat&corpus=fix")[1]["hits"]), 1)
        self.assertEqual(call("GET", "/knowledge/fix/source/zz/repair")[0], 404)

    def test_folder_rename_and_reading_order(self):
        seed("ord", "Order", [{"id": i, "filename": i + ".txt", "text": i} for i in ("a", "b", "c")])
        self.assertEqual(call("POST", "/knowledge/ord/rename", {"label": " "})[0], 400)
        self.assertEqual(call("POST", "/knowledge/ord/rename", {"label": "Renamed"})[1]["label"], "Renamed")
        self.assertEqual(call("GET", "/knowledge/ord/catalog")[1]["label"], "Renamed")
        self.assertEqual(call("PUT", "/knowledge/ord/source_order", {"order": ["c", "a"]})[1]["order"], ["c", "a", "b"])
        catalog = call("GET", "/knowledge/ord/catalog")[1]
        self.assertEqual([s["slug"] for s in catalog["sources"]], ["c", "a", "b"])
        self.assertEqual(call("PUT", "/knowledge/ord/source_order", {"order": ["zz"]})[0], 400)
        self.assertEqual(call("PUT", "/knowledge/ord/source_order", {"order": "a"})[0], 400)

    def test_moving_one_document_renames_it_on_a_clash(self):
        seed("from", "From", [{"id": "d", "filename": "d.txt", "text": "moving words"}])
        seed("to", "To", [{"id": "d", "filename": "other.txt", "text": "other"}])
        moved = call("POST", "/knowledge/from/source/d/move", {"to": "to"})[1]
        self.assertEqual((moved["from"], moved["to"], moved["source_slug"]), ("from", "to", "d_2"))
        self.assertEqual([s["slug"] for s in call("GET", "/knowledge/to/catalog")[1]["sources"]], ["d", "d_2"])
        self.assertEqual(call("GET", "/knowledge/from/catalog")[1]["sources"], [])
        self.assertEqual(call("GET", "/knowledge/search?q=moving&corpus=to")[1]["hits"][0]["source_slug"], "d_2")
        self.assertEqual(call("POST", "/knowledge/to/source/d/move", {"to": "to"})[0], 400)
        self.assertEqual(call("POST", "/knowledge/to/source/d/move", {"to": "nowhere"})[0], 404)
        call("POST", "/test/knowledge/corpora/to/job", {"running": True})
        self.assertEqual(call("POST", "/knowledge/to/source/d/move", {"to": "from"})[0], 409)

    def test_maintenance_routes(self):
        seed("m", "Maint", [{"id": "a", "filename": "a.txt", "text": "broken\nline   here\n\n\nnext"}])
        self.assertEqual(call("GET", "/knowledge/m/status")[1]["summary_upgrade_code_rev"], "2026-06-05b")
        self.assertEqual(call("POST", "/knowledge/m/upgrade_summaries", {})[1]["message"], "Regenerated 1 summary.")
        rebuilt = call("POST", "/knowledge/m/connections/rebuild", {})[1]
        self.assertTrue(rebuilt["ok"] and rebuilt["graph_ok"])
        self.assertEqual(call("POST", "/knowledge/m/store_originals", {})[1]["message"], "Stored 0 originals.")
        self.assertTrue(call("POST", "/knowledge/m/source/a/main_cleanup", {})[1]["ok"])
        self.assertEqual(call("GET", "/knowledge/m/source/a/repair")[1]["text"], "broken line here\n\nnext")
        self.assertEqual(call("POST", "/knowledge/m/source/zz/main_cleanup", {})[0], 404)

    def test_related_documents_share_terms(self):
        seed("rel", "Related", [{"id": "x", "filename": "x.txt", "text": "volcano magma eruption basalt"},
                                {"id": "y", "filename": "y.txt", "text": "basalt volcano lava"},
                                {"id": "z", "filename": "z.txt", "text": "poetry sonnets"}])
        hits = call("GET", "/knowledge/rel/related?source_id=x&limit=8")[1]["hits"]
        self.assertEqual([h["source_slug"] for h in hits], ["y"])
        self.assertEqual(hits[0]["corpus_slug"], "rel")
        self.assertEqual(call("GET", "/knowledge/rel/related?source_id=nope")[0], 404)


class KnowledgeAdminTest(unittest.TestCase):
    def setUp(self):
        assert call("POST", "/test/knowledge/reset")[0] == 200

    def wait_idle(self, slug):
        self.assertTrue(wait_until(lambda: not call("GET", "/knowledge/%s/status" % slug)[1]["running"]))

    def test_create_add_move_remove_and_reconcile(self):
        status, made = call("POST", "/knowledge/folders", {"label": "  Field Notes  "})
        self.assertEqual((status, made["slug"], made["label"]), (200, "field_notes", "Field Notes"))
        self.assertEqual(call("POST", "/knowledge/folders", {"label": "Field Notes"})[1]["slug"], "field_notes_2")
        self.assertEqual(call("POST", "/knowledge/folders", {"label": "search"})[1]["slug"], "search_folder")
        self.assertEqual(call("POST", "/knowledge/folders", {"label": " "})[0], 400)
        self.assertTrue((backend.home / ".kavo/workspace/knowledge/field_notes").is_dir())

        outside = backend.home / "outside.txt"
        outside.write_text("Tundra permafrost thaws.")
        inside = backend.home / ".kavo/workspace/inside.md"
        inside.write_text("Permafrost inside the workspace.")
        status, added = call("POST", "/knowledge/field_notes/sources/add", {"paths": [str(outside), str(inside)]})
        self.assertEqual((status, added["added"], added["status"]), (200, 1, "running"))
        self.assertEqual([(s["path"], s["code"]) for s in added["skipped"]], [(str(outside), "outside_workspace")])
        self.wait_idle("field_notes")
        added = call("POST", "/knowledge/field_notes/sources/add",
                     {"paths": [str(outside)], "allow_outside_workspace": True})[1]
        self.assertEqual((added["added"], added["skipped"]), (1, []))
        self.wait_idle("field_notes")
        hits = call("GET", "/knowledge/search?q=permafrost&corpus=field_notes")[1]["hits"]
        self.assertEqual(sorted(h["source_name"] for h in hits), ["inside.md", "outside.txt"])

        call("POST", "/test/knowledge/corpora/field_notes/job", {"running": True})
        self.assertEqual(call("POST", "/knowledge/field_notes/sources/move_all", {"to": "unfiled"})[0], 409)
        self.assertEqual(call("DELETE", "/knowledge/field_notes")[0], 409)
        call("POST", "/test/knowledge/corpora/field_notes/job", {"running": False})
        status, moved = call("POST", "/knowledge/field_notes/sources/move_all", {"to": "unfiled"})
        self.assertEqual((status, moved["to"], moved["from"], moved["moved"]), (200, "unfiled", "field_notes", 2))
        self.assertEqual(call("GET", "/knowledge/unfiled/catalog")[1]["source_count"], 2)
        self.assertEqual(len(call("GET", "/knowledge/search?q=permafrost&corpus=unfiled")[1]["hits"]), 2)

        doc = call("GET", "/knowledge/unfiled/catalog")[1]["sources"][0]["slug"]
        self.assertEqual(call("DELETE", "/knowledge/unfiled/source/" + doc)[0], 200)
        self.assertEqual(call("DELETE", "/knowledge/unfiled/source/" + doc)[0], 404)
        self.assertEqual(call("DELETE", "/knowledge/field_notes")[0], 200)
        self.assertFalse((backend.home / ".kavo/workspace/knowledge/field_notes").exists())
        self.assertEqual(call("GET", "/knowledge/field_notes/status")[0], 404)

    def test_reconcile_rebuilds_a_drifted_index(self):
        seed("lib-rec", "Rec", [{"id": "a", "filename": "a.txt", "text": "basalt", "unindexed": True}])
        self.assertEqual(call("GET", "/knowledge/search?q=basalt")[1]["hits"], [])
        status, reply = call("POST", "/knowledge/lib-rec/reconcile", {})
        self.assertEqual((status, reply), (200, {"ok": True, "action_taken": "reindex_search"}))
        self.assertEqual(call("POST", "/knowledge/lib-rec/reconcile", {})[1]["action_taken"], "none")
        self.assertEqual(len(call("GET", "/knowledge/search?q=basalt")[1]["hits"]), 1)

    def make_tree(self, name):
        """A folder three levels deep inside the workspace, with a hidden folder that is never read."""
        root = backend.home / ".kavo/workspace" / name
        for rel in ("b.md", "a.txt", "sub/c.md", "sub/deeper/d.md", "sub/deeper/deepest/e.md", ".hidden/x.md"):
            (root / rel).parent.mkdir(parents=True, exist_ok=True)
            (root / rel).write_text("Notes of %s." % rel)
        return root

    def folder_paths(self, slug):
        return [s["path"] for s in call("GET", "/knowledge/%s/catalog" % slug)[1]["sources"]]

    def folder_names(self, slug):
        return [s.get("display_title") or s["filename"] for s in call("GET", "/knowledge/%s/catalog" % slug)[1]["sources"]]

    def test_a_digested_folder_lists_its_folders_files_by_their_path(self):
        root = self.make_tree("digested")
        status, reply = call("POST", "/knowledge/digest", {"path": str(root), "label": "Digested"})
        self.assertEqual(status, 200)
        self.wait_idle(reply["slug"])
        self.assertEqual(self.folder_names(reply["slug"]),
                         ["a.txt", "b.md", "sub/c.md", "sub/deeper/d.md", "sub/deeper/deepest/e.md"])

    def test_an_added_folder_keeps_its_name_and_files(self):
        loose = backend.home / ".kavo/workspace/loose.md"
        cases = (("folder into Unfiled", "unfiled", False, "material"),
                 ("folder and file into Unfiled", "unfiled", True, "unfiled"),
                 ("folder into a chosen folder", "chosen", False, "chosen"))
        for name, target, with_file, replied in cases:
            with self.subTest(name):
                assert call("POST", "/test/knowledge/reset")[0] == 200
                if target != "unfiled":
                    seed(target, "Chosen")
                root = self.make_tree("material")
                loose.write_text("A loose note.")
                paths = [str(root)] + ([str(loose)] if with_file else [])
                status, added = call("POST", "/knowledge/%s/sources/add" % target, {"paths": paths})
                self.assertEqual((status, added["slug"], added["added"], added["status"]),
                                 (200, replied, 6 if with_file else 5, "running"))
                listing = {r["slug"]: r for r in call("GET", "/knowledge/list")[1]["corpora"]}
                tree_slug = "material" if target == "unfiled" else target
                for slug in listing:
                    self.wait_idle(slug)
                expected = [str(root / rel) for rel in
                            ("a.txt", "b.md", "sub/c.md", "sub/deeper/d.md", "sub/deeper/deepest/e.md")]
                self.assertEqual(self.folder_paths(tree_slug), expected)
                # The files of its folders are listed under their path in it, not as if at its top;
                # filed among a folder's own documents, they keep the added folder's name too.
                inner = ["a.txt", "b.md", "sub/c.md", "sub/deeper/d.md", "sub/deeper/deepest/e.md"]
                self.assertEqual(self.folder_names(tree_slug),
                                 inner if target == "unfiled" else ["material/" + name for name in inner])
                if target == "unfiled":
                    self.assertEqual((listing["material"]["label"], listing["material"]["source_path"]),
                                     ("material", str(root)))
                # Unfiled holds only the loose file, and comes into being only for one.
                self.assertEqual("unfiled" in listing, with_file)
                if with_file:
                    self.assertEqual(self.folder_paths("unfiled"), [str(loose)])

    def test_a_refused_folder_leaves_no_empty_unfiled(self):
        root = backend.home / "outside-docs" / "docs3"
        root.mkdir(parents=True, exist_ok=True)
        for name in ("one.md", "two.md", "three.md"):
            (root / name).write_text("Notes of %s." % name)
        listed = lambda: {r["slug"]: r for r in call("GET", "/knowledge/list")[1]["corpora"]}
        status, added = call("POST", "/knowledge/unfiled/sources/add", {"paths": [str(root)]})
        self.assertEqual((status, added["slug"], added["added"]), (200, "unfiled", 0))
        self.assertEqual([(s["path"], s["code"]) for s in added["skipped"]], [(str(root), "outside_workspace")])
        self.assertNotIn("unfiled", listed())
        # Allowed this once, it becomes a folder of its own, and Unfiled still holds nothing.
        added = call("POST", "/knowledge/unfiled/sources/add",
                     {"paths": [str(root)], "allow_outside_workspace": True})[1]
        self.assertEqual((added["slug"], added["added"]), ("docs3", 3))
        self.wait_idle("docs3")
        self.assertEqual(sorted(listed()), ["docs3"])
        self.assertEqual(listed()["docs3"]["source_count"], 3)

    def test_export_is_a_zip_of_every_folder(self):
        import io
        import zipfile
        seed("lib-exp", "Exp", [{"id": "a", "filename": "a.txt", "text": "granite"}])
        status, body, resp = backend.request("GET", "/knowledge/export")
        self.assertEqual((status, resp.getheader("Content-Type")), (200, "application/zip"))
        archive = zipfile.ZipFile(io.BytesIO(body))
        self.assertIn("lib-exp/a.txt", archive.namelist())
        self.assertEqual(archive.read("lib-exp/a.txt"), b"granite")


class KnowledgeDigestStreamTest(unittest.TestCase):
    def setUp(self):
        call("POST", "/test/knowledge/reset")

    def test_stream_carries_folder_status_changes(self):
        from .helpers import SSEReader
        seed("stream-a", "Stream A")
        reader = SSEReader(backend.port, "/knowledge/digest/stream", backend.token)
        try:
            self.assertIn("200", reader.status_line)
            call("POST", "/test/knowledge/corpora/stream-a/job",
                 {"running": True, "progress": "2/5", "current_file": "a.pdf"})
            event = reader.next_event()
            self.assertEqual(event["slug"], "stream-a")
            self.assertTrue(event["running"])
            self.assertEqual(event["progress"], "2/5")
            self.assertEqual(event["current_file"], "a.pdf")
        finally:
            reader.close()

    def test_adding_files_streams_each_file_and_the_end(self):
        import os
        from .helpers import SSEReader
        call("POST", "/knowledge/folders", {"label": "Streamed"})
        workspace = os.path.join(str(backend.home), ".kavo", "workspace")
        os.makedirs(workspace, exist_ok=True)
        paths = []
        for name in ("one.txt", "two.txt"):
            path = os.path.join(workspace, name)
            with open(path, "w") as handle:
                handle.write("tidal %s" % name)
            paths.append(path)
        reader = SSEReader(backend.port, "/knowledge/digest/stream", backend.token)
        try:
            status, reply = call("POST", "/knowledge/streamed/sources/add", {"paths": paths})
            self.assertEqual(status, 200)
            seen = []
            while True:
                event = reader.next_event()
                seen.append(event)
                if not event["running"]:
                    break
            self.assertEqual([e["progress"] for e in seen if e["progress"]][-2:], ["1/2", "2/2"])
            self.assertEqual(seen[-1]["status"], "complete")
            self.assertEqual(seen[-1]["source_count"], 2)
        finally:
            reader.close()


class KnowledgeSearchSetupTest(unittest.TestCase):
    def setUp(self):
        call("POST", "/test/knowledge/reset")

    def test_reindex_rebuilds_the_text_index_and_status_is_scriptable(self):
        seed("setup-a", "Setup A", [{"id": "d", "filename": "d.txt", "text": "estuary", "unindexed": True}],
             semantic_index_state="vectors_missing", search_index_pending=True)
        self.assertEqual(call("GET", "/knowledge/search?q=estuary&corpus=setup-a")[1]["hits"], [])
        status, reply = call("POST", "/knowledge/embeddings/reindex", {"corpus": "setup-a"})
        self.assertEqual((status, reply["scheduled"]), (200, True))
        row = next(r for r in call("GET", "/knowledge/list")[1]["corpora"] if r["slug"] == "setup-a")
        self.assertEqual((row["semantic_index_state"], row["search_index_pending"]), ("fts_only", False))
        self.assertEqual(len(call("GET", "/knowledge/search?q=estuary&corpus=setup-a")[1]["hits"]), 1)
        self.assertEqual(call("GET", "/knowledge/embedding_reindex/status")[1]["state"], "idle")
        call("POST", "/test/knowledge/reindex", {"status": {"state": "reindexing", "current_corpus": "setup-a"},
                                                 "replies": [{"ok": False, "error": "busy"}]})
        self.assertEqual(call("GET", "/knowledge/embedding_reindex/status")[1]["state"], "reindexing")
        self.assertEqual(call("POST", "/knowledge/embeddings/reindex", {"corpus": "setup-a"})[1]["ok"], False)
        self.assertEqual(call("POST", "/knowledge/embeddings/reindex", {"corpus": "nope"})[0], 404)

    def test_staleness_counts_changed_and_missing_files(self):
        import os
        import tempfile
        handle, path = tempfile.mkstemp()
        os.close(handle)
        mtime = os.stat(path).st_mtime
        seed("fresh", "Fresh", [
            {"id": "same", "filename": "same.txt", "path": path, "file_mtime": mtime},
            {"id": "gone", "filename": "gone.txt", "path": path + ".missing", "file_mtime": 5.0},
            {"id": "untracked", "filename": "u.txt"},
        ])
        status, reply = call("POST", "/knowledge/fresh/check_staleness", {})
        self.assertEqual((status, reply["stale_count"], reply["stale_sources"]), (200, 1, ["gone"]))
        os.utime(path, (mtime + 10, mtime + 10))
        self.assertEqual(call("POST", "/knowledge/fresh/check_staleness", {})[1]["stale_count"], 2)
        os.remove(path)


class KnowledgeConnectionsTest(unittest.TestCase):
    def setUp(self):
        call("POST", "/test/knowledge/reset")
        seed("conn-a", "Conn A", [
            {"id": "a1", "filename": "a1.txt", "text": "The Thames estuary.\n\nMore on tides."},
            {"id": "a2", "filename": "a2.txt", "text": "Thames estuary sediment."},
        ], topics=["estuary"])
        seed("conn-b", "Conn B", [{"id": "b1", "filename": "b1.txt", "text": "An estuary."}], topics=["estuary"])

    def test_full_reply_has_every_part(self):
        status, reply = call("GET", "/knowledge/connections")
        self.assertEqual(status, 200)
        self.assertEqual([t["topic"] for t in reply["shared_topics"]], ["estuary"])
        self.assertEqual({t["corpus_slug"] for t in reply["intra_corpus_themes"]}, {"conn-a", "conn-b"})
        self.assertIn("Thames", [e["label"] for e in reply["entities"]])
        self.assertEqual(reply["entities_state"], "ready")
        self.assertEqual(reply["contradictions_state"], "empty")
        self.assertEqual(len(reply["edges"]), 1)
        self.assertNotIn("theme_detail", reply)

    def test_scope_theme_detail_and_related(self):
        reply = call("GET", "/knowledge/connections?topic=estuary&corpus=conn-a&theme_detail=1")[1]
        self.assertEqual(reply["theme_detail"]["label"], "estuary")
        self.assertEqual([s["slug"] for s in reply["theme_detail"]["sources"]], ["a1", "a2"])
        self.assertEqual(reply["theme_detail"]["sources"][0]["connection_excerpt"], "The Thames estuary.")
        related = call("GET", "/knowledge/connections?topic=estuary&related=1")[1]
        self.assertTrue(related["related_searched"])
        self.assertEqual(len(related["related_hits"]), 3)
        self.assertEqual(call("GET", "/knowledge/connections?corpus=nope")[0], 404)


class KnowledgeGapsTest(unittest.TestCase):
    def setUp(self):
        call("POST", "/test/knowledge/reset")

    def test_gaps_confidence_and_resolve(self):
        seed("gap-a", "Gap A", [{"id": "d", "filename": "d.txt", "text": "estuary mud"}], topics=["estuary"])
        call("GET", "/knowledge/search?q=estuary%20mud")
        call("GET", "/knowledge/search?q=estuary%20ice&corpus=gap-a")
        status, reply = call("GET", "/knowledge/gaps?limit=20&topic_limit=20")
        self.assertEqual(status, 200)
        self.assertEqual([(g["query"], g["corpus"]) for g in reply["gaps"]], [("estuary ice", "gap-a")])
        self.assertRegex(reply["gaps"][0]["ts"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$")
        self.assertEqual(reply["topic_confidence"][0]["topic"], "estuary")
        self.assertEqual(reply["topic_confidence"][0]["confidence"], 0.5)
        gap_id = reply["gaps"][0]["id"]
        self.assertEqual(call("POST", "/knowledge/gaps/resolve", {"id": gap_id}), (200, {"ok": True, "id": gap_id}))
        self.assertEqual(call("POST", "/knowledge/gaps/resolve", {"id": gap_id})[0], 404)
        self.assertEqual(call("GET", "/knowledge/gaps")[1]["gaps"], [])
        self.assertEqual(call("GET", "/knowledge/gaps?limit=x")[0], 400)


class KnowledgeGraphTest(unittest.TestCase):
    def setUp(self):
        call("POST", "/test/knowledge/reset")
        seed("graph-a", "Graph A", [
            {"id": "d1", "filename": "d1.txt", "text": "estuary sediment tides"},
            {"id": "d2", "filename": "d2.txt", "text": "estuary sediment flows"},
            {"id": "d3", "filename": "d3.txt", "text": "unrelated volcano"},
        ])

    def test_refresh_review_and_subgraph(self):
        status, summary = call("POST", "/knowledge/graph/suggestions/refresh", {"corpus": "graph-a"})
        self.assertEqual((status, summary["embedded"], summary["edges_suggested"]), (200, 3, 1))
        suggestions = call("GET", "/knowledge/graph/suggestions?corpus=graph-a&limit=50")[1]
        self.assertEqual(suggestions["total_count"], 1)
        edge = suggestions["suggestions"][0]
        self.assertEqual((edge["src_id"], edge["dst_id"]), ("knowledge:graph-a:source:d1", "knowledge:graph-a:source:d2"))
        focused = call("GET", "/knowledge/graph/suggestions?corpus=graph-a&focus=knowledge:graph-a:source:d3&limit=24")[1]
        self.assertEqual(focused["suggestions"], [])
        self.assertEqual(call("POST", "/knowledge/graph/edges/%s/confirm" % edge["id"], {})[1]["status"], "active")
        self.assertEqual(call("POST", "/knowledge/graph/edges/nope/confirm", {})[0], 404)
        stats = call("GET", "/knowledge/graph/stats?corpus=graph-a")[1]
        self.assertEqual((stats["active"], stats["suggested"]), (1, 0))
        neighbors = call("GET", "/knowledge/graph/neighbors?node_id=knowledge:graph-a:source:d1&limit=12")[1]
        self.assertEqual([n["neighbor_id"] for n in neighbors["neighbors"]], ["knowledge:graph-a:source:d2"])
        graph = call("GET", "/knowledge/graph/subgraph?corpus=graph-a&focus=knowledge:graph-a:topic:hub&layers=concept")[1]
        self.assertTrue(graph["ok"])
        self.assertEqual(len(graph["nodes"]), 7)
        self.assertIn({"source": edge["src_id"], "target": edge["dst_id"], "kind": "similarity", "status": "active"},
                      graph["edges"])
        self.assertEqual(call("POST", "/knowledge/graph/suggestions/dismiss_all", {"corpus": "graph-a"})[1],
                         {"ok": True, "dismissed_count": 0})

    def test_focus_passage_and_hint(self):
        self.assertEqual(call("GET", "/knowledge/graph/focus?corpus=graph-a&layers=similarity")[1]["focus"],
                         "knowledge:graph-a:chunk:1")
        self.assertEqual(call("GET", "/knowledge/graph/focus?corpus=graph-a&source_id=d2")[1]["focus"],
                         "knowledge:graph-a:source:d2")
        passage = call("GET", "/knowledge/graph/passage?node_id=knowledge:graph-a:page:d1:1")[1]
        self.assertEqual((passage["ok"], passage["title"]), (True, "d1.txt"))
        self.assertFalse(call("GET", "/knowledge/graph/passage?node_id=knowledge:graph-a:source:gone")[1]["ok"])
        self.assertEqual(call("GET", "/knowledge/graph/gitnexus_hint?node_id=knowledge:graph-a:source:d1")[1]["hint"],
                         'gitnexus query "d1.txt"')


class KnowledgeDocumentChangesTest(unittest.TestCase):
    def setUp(self):
        call("POST", "/test/knowledge/reset")

    def test_rename_and_refresh(self):
        import os
        import tempfile
        handle, path = tempfile.mkstemp(suffix=".txt")
        os.write(handle, b"fresh words")
        os.close(handle)
        seed("chg", "Changes", [{"id": "f", "filename": "f.txt", "path": path, "file_mtime": 1.0, "text": "old"}])
        self.assertEqual(call("POST", "/knowledge/chg/source/f/rename", {"title": " New "})[1]["title"], "New")
        self.assertEqual(call("POST", "/knowledge/chg/source/nope/rename", {"title": "x"})[0], 404)
        status, reply = call("POST", "/knowledge/chg/refresh", {"stale_only": True})
        self.assertEqual((status, reply["message"]), (200, "Updated 1 changed document."))
        self.assertEqual(call("POST", "/knowledge/chg/refresh", {"stale_only": True})[1]["message"],
                         "No changed documents to update.")
        self.assertEqual(len(call("GET", "/knowledge/search?q=fresh&corpus=chg")[1]["hits"]), 1)
        self.assertEqual(call("POST", "/knowledge/chg/refresh", {"reimport": True})[1]["message"], "Re-imported 1 document.")
        os.remove(path)
