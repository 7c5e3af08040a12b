"""The memory files of the atlas against a real process: layout, reads, truncation, atomic writes
and slugs that name nothing."""

import unittest

from .helpers import BackendProcess


class MemoryFilesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.backend = BackendProcess().start()
        memory = cls.backend.home / ".kavo" / "memory"
        (memory / "shards").mkdir(parents=True, exist_ok=True)
        (memory / "archives").mkdir()
        (cls.backend.home / ".kavo" / "MEMORY.md").write_text("# Memory\n- likes green tea\n")
        (memory / "shards" / "travel.md").write_text("Trip to Lisbon in May.\nGreen tea at the hotel.\n")
        (memory / "archives" / "2024.md").write_text("old notes\n")
        (memory / "insights.md").write_text("## Superseded / Contradicted Info\n- Prefers coffee\n")
        (cls.backend.home / "secret.md").write_text("outside")

    @classmethod
    def tearDownClass(cls):
        cls.backend.stop()
        cls.backend.cleanup()

    def raw(self, method, path, body=None):
        return self.backend.request(method, path, body=body)

    def test_layout_lists_the_folders(self):
        status, layout, _ = self.raw("GET", "/memory/layout")
        self.assertEqual(status, 200)
        self.assertTrue(layout["sharded"])
        self.assertIn("travel", layout["shard_slugs"])
        self.assertEqual(layout["archive_slugs"], ["2024"])
        self.assertTrue(layout["insights_exists"])

    def test_reads_writes_and_truncation(self):
        status, body, headers = self.raw("GET", "/memory/shard/travel")
        self.assertEqual(status, 200)
        self.assertIn("Lisbon", body if isinstance(body, str) else body.decode())
        self.assertEqual(self.raw("GET", "/memory/shard/missing")[0], 404)
        self.assertEqual(self.raw("GET", "/memory/archive/2024")[0], 200)
        self.assertEqual(self.raw("PUT", "/memory/shard/new-one", {"content": "fresh"})[0], 200)
        self.assertEqual(self.raw("GET", "/memory/shard/new-one")[0], 200)
        self.assertNotEqual(self.raw("PUT", "/memory/archive/2024", {"content": "x"})[0], 200)
        self.assertEqual((self.backend.home / ".kavo" / "memory" / "archives" / "2024.md").read_text(), "old notes\n")
        self.raw("POST", "/test/memory/truncate_cap", {"bytes": 5})
        status, body, headers = self.raw("GET", "/memory/hub")
        self.assertEqual(status, 200)
        self.assertEqual(headers.getheader("X-Kavo-Truncated"), "true")
        self.raw("POST", "/test/memory/truncate_cap", {})
        self.assertEqual(self.raw("PUT", "/memory/hub", {"content": "# Memory\n- likes green tea\n"})[0], 200)

    def test_slugs_outside_the_listing_name_nothing(self):
        for path in ("/memory/shard/..%2F..%2Fsecret", "/memory/shard/%2E%2E", "/memory/summary/..",
                     "/memory/shard/a%20b"):
            self.assertIn(self.raw("GET", path)[0], (400, 404), path)
        self.assertIn(self.raw("PUT", "/memory/shard/..%2Fescape", {"content": "x"})[0], (400, 404))
        self.assertFalse((self.backend.home / ".kavo" / "memory" / "escape.md").exists())


if __name__ == "__main__":
    unittest.main()
