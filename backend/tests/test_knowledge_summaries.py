"""Folder overviews and document summaries: written by the configured model, else extracted as
plain text under a note that says which of the two happened."""

import socket
import unittest

from kavo_server.routes import _knowledge_summaries as summaries

from .helpers import BackendProcess, FakeModelEndpoint

GARDEN = "# Garden plan\n\nPlant **tomatoes** in May. Water them [daily](https://example.org).\n\n## Later\nHarvest."
FIELD = "Rivers carve deltas. They move silt."


def seeded(backend, slug):
    documents = [{"id": "g", "filename": "garden-plan.md", "text": GARDEN},
                 {"id": "f", "filename": "field.txt", "text": FIELD}]
    assert backend.request("POST", "/test/knowledge/corpora", body={"slug": slug, "label": "Garden"})[0] == 200
    assert backend.request("POST", "/test/knowledge/corpora/%s/documents" % slug,
                           body={"documents": documents})[0] == 200


def overview(backend, slug):
    return backend.request("GET", "/knowledge/%s/synthesis" % slug)[1].decode("utf-8")


def summary(backend, slug, doc):
    text = backend.request("GET", "/knowledge/%s/source/%s?summary_only=true&offset=0&limit=100000" % (slug, doc))[1]["text"]
    return text.split("\n\n", 1)[1]  # after the "[name] chars a-b of n" line


def closed_port_url():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return "http://127.0.0.1:%d/v1" % probe.getsockname()[1]


class PlainTextTest(unittest.TestCase):
    def test_plain_lines_and_first_sentences(self):
        cases = [("# Garden plan", "Garden plan"), ("- **bold** and _it_", "bold and it"),
                 ("> quoted `code`", "quoted code"), ("see [the map](x.png) ![pic](y.png)", "see the map pic"),
                 ("---", ""), ("2 * 3 * 4", "2 * 3 * 4")]
        for line, plain in cases:
            self.assertEqual(summaries.plain_line(line), plain, line)
        self.assertEqual(summaries.first_sentence(GARDEN), "Plant tomatoes in May.")
        self.assertEqual(summaries.first_sentence("# Only a title\n"), "Only a title")
        self.assertEqual(summaries.first_sentence(FIELD), "Rivers carve deltas.")


class WithoutModelTest(unittest.TestCase):
    def setUp(self):
        self.backend = BackendProcess().start()
        self.addCleanup(self.backend.cleanup)

    def test_extracted_texts_say_so_and_carry_no_markup(self):
        seeded(self.backend, "garden")
        text = overview(self.backend, "garden")
        self.assertIn(summaries.NO_MODEL_NOTE, text)
        self.assertIn("- garden-plan.md: Plant tomatoes in May.\n", text)
        self.assertIn("- field.txt: Rivers carve deltas.\n", text)
        studied = summary(self.backend, "garden", "g")
        self.assertTrue(studied.startswith(summaries.NO_MODEL_NOTE))
        self.assertIn("Plant tomatoes in May.", studied)
        self.assertNotIn("**", studied)


class WithModelTest(unittest.TestCase):
    def start(self, base_url):
        self.backend = BackendProcess(env={"KAVO_OPENAI_BASE_URL": base_url, "KAVO_OPENAI_MODEL": "tiny"}).start()
        self.addCleanup(self.backend.cleanup)

    def test_the_model_writes_them_once_per_text(self):
        fake = FakeModelEndpoint(pieces=("# Garden\n\n", "Plans for the garden."))
        self.addCleanup(fake.close)
        self.start(fake.url())
        seeded(self.backend, "garden")
        self.assertEqual(overview(self.backend, "garden"), "# Garden\n\nPlans for the garden.\n")
        posts = fake.posts()
        self.assertEqual(len(posts), 1)
        asked = posts[0][3]["messages"][-1]["content"]
        self.assertIn("garden-plan.md", asked)
        self.assertIn("Plant tomatoes in May.", asked)
        # Asked again with the same documents: the written text, no second request.
        self.assertEqual(overview(self.backend, "garden"), "# Garden\n\nPlans for the garden.\n")
        self.assertEqual(len(fake.posts()), 1)
        self.assertEqual(summary(self.backend, "garden", "f"), "# Garden\n\nPlans for the garden.")
        self.assertEqual(len(fake.posts()), 2)

    def test_a_failing_model_is_not_reported_as_missing(self):
        self.start(closed_port_url())
        seeded(self.backend, "garden")
        text = overview(self.backend, "garden")
        self.assertNotIn(summaries.NO_MODEL_NOTE, text)
        self.assertIn(summaries.MODEL_FAILED_NOTE, text)
        self.assertIn("- garden-plan.md: Plant tomatoes in May.\n", text)


if __name__ == "__main__":
    unittest.main()
