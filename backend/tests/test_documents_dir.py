"""The Kavo documents folder: the one the app names, else ~/Documents/Kavo."""

import unittest
from pathlib import Path

from kavo_server.config import Config


class DocumentsDirTests(unittest.TestCase):
    def test_default_is_under_home(self):
        config = Config.from_env({"HOME": "/home/ada"})
        self.assertEqual(config.kavo_documents_dir, Path("/home/ada/Documents/Kavo"))

    def test_localised_folder_from_the_app(self):
        config = Config.from_env({"HOME": "/home/ada", "KAVO_DOCUMENTS_DIR": "/home/ada/Dokumente"})
        self.assertEqual(config.kavo_documents_dir, Path("/home/ada/Dokumente/Kavo"))


if __name__ == "__main__":
    unittest.main()
