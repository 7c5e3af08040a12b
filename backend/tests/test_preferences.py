"""GET/POST preferences against a real process and its file on disk."""

import json
import stat
import threading
import unittest

from kavo_server import pref_secrets
from kavo_server.keyring_secrets import KeyringSecrets
from kavo_server.prefs_store import read_around_damage

from .helpers import BackendProcess

# Keys the audio settings and the local engine compute for every reply (never stored); these tests
# look at the rest.
COMPUTED = ("supertonic_available", "chatterbox_installed", "supertonic_voices", "chatterbox_voices",
            "voice_conversation_mode_enabled", "local_engine_base_url")


def stored_view(reply, stored_search=None):
    """The reply without what is computed for it: the keys above, and the search section's engine
    choice, shown while none is stored (`stored_search`: the search section as stored, if any)."""
    status, prefs = reply[:2]
    if isinstance(prefs, dict):
        prefs = {k: v for k, v in prefs.items() if k not in COMPUTED}
        search = prefs.get("_config_search")
        if isinstance(search, dict) and "use_local_docker" not in (stored_search or {}):
            search = {k: v for k, v in search.items() if k != "use_local_docker"}
            if search:
                prefs["_config_search"] = search
            else:
                prefs.pop("_config_search")
    return status, prefs


class PreferencesTest(unittest.TestCase):
    def setUp(self):
        self.backend = BackendProcess().start()
        self.addCleanup(self.backend.cleanup)
        self.file = self.backend.home / ".kavo" / "app_prefs.json"

    def post(self, body):
        return self.backend.request("POST", "/preferences", body=body)[:2]

    def get(self):
        try:
            stored = json.loads(self.file.read_text()).get("_config_search")
        except (OSError, ValueError, AttributeError, RecursionError):
            stored = None
        return stored_view(self.backend.request("GET", "/preferences"), stored if isinstance(stored, dict) else None)

    def test_empty_when_missing(self):
        self.assertFalse(self.file.exists())
        self.assertEqual(self.get(), (200, {"backend_api_key_set": False}))

    def test_merge_top_level_and_sections(self):
        self.assertEqual(self.post({"theme": "dark", "_config_kanban": {"enabled": True, "columns": 4},
                                    "list": [1, 2], "plain": {"a": 1, "b": 2}})[0], 200)
        status, reply = self.post({"_config_kanban": {"enabled": False, "new": "x"},
                                   "plain": {"c": 3}, "list": [3], "n": None})
        self.assertEqual(status, 200)
        expected = {"theme": "dark", "_config_kanban": {"enabled": False, "columns": 4, "new": "x"},
                    "list": [3], "plain": {"c": 3}, "n": None}
        shown = dict(expected, backend_api_key_set=False)
        self.assertEqual(reply, {"ok": True, "preferences": shown})
        self.assertEqual(self.get(), (200, shown))
        self.assertEqual(json.loads(self.file.read_text()), expected)

    def test_section_replaced_by_non_object_and_back(self):
        self.post({"_config_sound_enabled": True, "_config_x": {"a": 1}})
        self.post({"_config_x": "flat"})
        self.post({"_config_sound_enabled": False})
        self.assertEqual(self.get()[1], {"_config_sound_enabled": False, "_config_x": "flat",
                                         "backend_api_key_set": False})
        self.post({"_config_x": {"b": 2}})
        self.assertEqual(self.get()[1]["_config_x"], {"b": 2})

    def test_file_is_private(self):
        self.post({"k": "v"})
        self.assertEqual(stat.S_IMODE(self.file.stat().st_mode), 0o600)
        leftovers = [p.name for p in self.file.parent.iterdir() if p.name.endswith(".tmp")]
        self.assertEqual(leftovers, [])

    def test_non_object_body_rejected(self):
        for body in ([1, 2], "text", 5, None):
            with self.subTest(body=body):
                status, reply = self.backend.request("POST", "/preferences", body=json.dumps(body),
                                                     headers={"Content-Type": "application/json"})[:2]
                self.assertEqual(status, 400)
                self.assertIn("error", reply)
        self.assertEqual(self.backend.request("POST", "/preferences", body=b"{bad")[0], 400)
        self.assertFalse(self.file.exists())

    def test_concurrent_posts_keep_every_key(self):
        errors = []

        def worker(i):
            try:
                status, _ = self.post({"key_%d" % i: i, "_config_shared": {"k%d" % i: i}})
                if status != 200:
                    errors.append(status)
            except Exception as exc:  # pragma: no cover - reported below
                errors.append(exc)

        threads = [threading.Thread(target=worker, args=(i,)) for i in range(24)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(10)
        self.assertEqual(errors, [])
        prefs = self.get()[1]
        for i in range(24):
            self.assertEqual(prefs["key_%d" % i], i)
            self.assertEqual(prefs["_config_shared"]["k%d" % i], i)

    def test_corrupt_file_reads_what_it_still_holds_and_is_kept_aside(self):
        damaged = (
            ("truncated JSON", b"{broken", {}),
            ("an invalid byte", b'{"a": "\xff", "b": 2}', {"b": 2}),
            ("an invalid byte between a key and its value",
             b'{"theme": "light", "external_model": \xff{"url": "http://x/v1", "model": "m"}, "b": 2}',
             {"theme": "light", "external_model": {"url": "http://x/v1", "model": "m"}, "b": 2}),
            ("deep nesting", b"[" * 100_000, {}),
            ("not an object", b"[1, 2]", {}),
        )
        for name, raw, still_read in damaged:
            with self.subTest(name):
                for old in self.file.parent.glob("app_prefs.json*"):
                    old.unlink()
                self.file.parent.mkdir(parents=True, exist_ok=True)
                self.file.write_bytes(raw)
                self.assertEqual(self.get(), (200, dict(still_read, backend_api_key_set=False)))
                # Rewritten at once with what was read, before any save.
                self.assertEqual(json.loads(self.file.read_bytes().decode("utf-8")), still_read)
                self.assertEqual(stat.S_IMODE(self.file.stat().st_mode), 0o600)
                self.assertEqual(self.post({"a": 1})[0], 200)
                self.assertEqual(self.get()[1], dict(still_read, a=1, backend_api_key_set=False))
                kept = [p for p in self.file.parent.iterdir() if p.name.startswith("app_prefs.json.unreadable-")]
                self.assertEqual(len(kept), 1)
                self.assertEqual(kept[0].read_bytes(), raw)

    def test_a_damaged_file_is_told_of_once_with_where_it_is_kept(self):
        damaged = (
            ("an invalid byte", b'{"theme": "dark", "b": "\xff"}', True, [["b"]]),
            ("truncated JSON", b'{"theme": "da', False, None),
        )
        # Each launch has the home to itself.
        self.backend.stop()
        home = self.backend.home
        for name, raw, partly_read, not_read in damaged:
            with self.subTest(name):
                for old in self.file.parent.glob("app_prefs.json*"):
                    old.unlink()
                self.file.write_bytes(raw)
                launch = BackendProcess(home=str(home)).start()
                try:
                    told = launch.request("GET", "/health")[1].get("preferences_damaged")
                    expected = {"partly_read": partly_read, "kept_aside_as": told.get("kept_aside_as")}
                    if not_read:
                        expected["not_read"] = not_read
                    self.assertEqual(told, expected)
                    # Named by the local time as a person reads it, not by seconds since 1970.
                    self.assertRegex(told["kept_aside_as"], r"^app_prefs\.json\.unreadable-\d{4}-\d{2}-\d{2}-\d{6}$")
                    kept = self.file.parent / told["kept_aside_as"]
                    self.assertEqual(kept.read_bytes(), raw)
                    self.assertEqual(stat.S_IMODE(kept.stat().st_mode), 0o600)
                    # The save that replaces the file keeps no second copy.
                    self.assertEqual(launch.request("POST", "/preferences", body={"a": 1})[0], 200)
                    self.assertEqual(launch.request("GET", "/health")[1].get("preferences_damaged"), told)
                finally:
                    launch.cleanup()
                self.assertEqual(sorted(self.file.parent.glob("app_prefs.json.unreadable-*")), [kept])
                # The next launch reads the file the save wrote: nothing to tell.
                launch = BackendProcess(home=str(home)).start()
                try:
                    self.assertNotIn("preferences_damaged", launch.request("GET", "/health")[1])
                finally:
                    launch.cleanup()

    def test_a_damaged_file_left_unsaved_is_repaired_and_told_of_once(self):
        raw = (b'{"theme": "d\xffrk", "assistant_name": "Ada", "_config_kanban": {"enabled": true, '
               b'"columns": 4\xff2}, "about": "caf\xc3\xa9"}')
        read = {"assistant_name": "Ada", "_config_kanban": {"enabled": True}, "about": "caf\u00e9"}
        self.file.parent.mkdir(parents=True, exist_ok=True)
        self.file.write_bytes(raw)
        told = self.backend.request("GET", "/health")[1]["preferences_damaged"]
        self.assertEqual(told["not_read"], [["theme"], ["_config_kanban", "columns"]])
        self.assertEqual(json.loads(self.file.read_bytes().decode("utf-8")), read)
        self.assertEqual((self.file.parent / told["kept_aside_as"]).read_bytes(), raw)
        self.backend.stop()
        for _ in range(2):
            again = BackendProcess(home=str(self.backend.home)).start()
            try:
                self.assertNotIn("preferences_damaged", again.request("GET", "/health")[1])
                self.assertEqual(stored_view(again.request("GET", "/preferences"))[1],
                                 dict(read, backend_api_key_set=False))
            finally:
                again.cleanup()
        self.assertEqual(len(list(self.file.parent.glob("app_prefs.json.unreadable-*"))), 1)

    def test_what_reads_around_damaged_bytes_and_the_settings_it_costs(self):
        cases = (
            ("in a text", b'{"theme": "d\xffrk", "b": 2}', {"b": 2}, [["theme"]]),
            ("in a key", b'{"th\xffeme": "dark", "b": 2}', {"b": 2}, [["theme"]]),
            ("in a section's key", b'{"_config_kanban": {"co\xfflumns": 4, "enabled": true}}',
             {"_config_kanban": {"enabled": True}}, [["_config_kanban", "columns"]]),
            ("in a section's name", b'{"_config_kan\xffban": {"columns": 4}, "b": 2}', {"b": 2},
             [["_config_kanban"]]),
            ("deep in a value", b'{"external_model": {"url": "http://x/v1", "model": ["m\xff"]}, "b": 2}',
             {"b": 2}, [["external_model"]]),
            ("in a number", b'{"size": 1\xff4, "b": 2}', {"b": 2}, [["size"]]),
            ("in true", b'{"on": tr\xffue, "b": 2}', {"b": 2}, [["on"]]),
            ("in an escape", b'{"a": "x\\\xff", "b": 2}', {"b": 2}, [["a"]]),
            ("between the parts", b'\xff{"a" \xff: \xfe\xff 1 \xff, \xff"b": 2}\xff', {"a": 1, "b": 2}, []),
            ("a key of nothing but damage", b'{"\xff\xfe": 1, "b": 2}', {"b": 2}, []),
        )
        for name, raw, still_read, not_read in cases:
            with self.subTest(name):
                self.assertEqual(read_around_damage(raw), (still_read, not_read))
        self.assertIsNone(read_around_damage(b'{"a": "\xff'))


# One secret at each kind of place: a top-level key, a section key, an object inside a section.
# (description, body that sets it, where its holder is in GET, name)
SECRET_CASES = (
    ("top level", lambda v: {"backend_api_key": v}, (), "backend_api_key"),
    ("section", lambda v: {"_config_search": {"engine": "searx", "brave_api_key": v}}, ("_config_search",),
     "brave_api_key"),
    ("nested object", lambda v: {"_config_messaging": {"enabled": True, "discord": {"prefix": "!", "token": v}}},
     ("_config_messaging", "discord"), "token"),
)


def holder_at(obj, keys):
    for key in keys:
        obj = obj[key]
    return obj


class SecretPreferencesTest(unittest.TestCase):
    """Secrets go in once and never come back out; "<name>_set" is the backend's own report."""

    def setUp(self):
        self.backend = BackendProcess(env={"KAVO_BACKEND_LOG_LEVEL": "DEBUG"}).start()
        self.addCleanup(self.backend.cleanup)
        self.file = self.backend.home / ".kavo" / "app_prefs.json"

    def post(self, body):
        status, reply = self.backend.request("POST", "/preferences", body=body)[:2]
        self.assertEqual(status, 200)
        return reply["preferences"]

    def get(self):
        status, prefs = self.backend.request("GET", "/preferences")[:2]
        self.assertEqual(status, 200)
        return prefs

    def stored(self):
        """What the backend keeps: the file, with the keyring's secrets where it keeps them there."""
        text = self.file.read_text()
        if not self.backend.request("GET", "/preferences/secret-storage")[1]["keyring"]:
            return json.loads(text)
        entries = KeyringSecrets(self.file).read()[1] or []
        for entry in entries:
            self.assertNotIn(entry["value"], text)
        return pref_secrets.with_secrets(json.loads(text), entries)

    def test_secret_is_kept_but_never_returned(self):
        for label, body, keys, name in SECRET_CASES:
            with self.subTest(label):
                secret = "s3cret-" + label.replace(" ", "-")
                for reply in (self.post(body(secret)), self.get()):
                    holder = holder_at(reply, keys)
                    self.assertNotIn(name, holder)
                    self.assertIs(holder[name + "_set"], True)
                    self.assertNotIn(secret, json.dumps(reply))
                self.assertEqual(holder_at(self.stored(), keys)[name], secret)
                self.assertNotIn(name + "_set", holder_at(self.stored(), keys))
                self.assertEqual(stat.S_IMODE(self.file.stat().st_mode), 0o600)

                # The app's mirror sends the object again without the secret, and with the
                # backend's own flag: the secret stays, nothing of the flag is stored.
                without = body(secret)
                holder_at(without, keys).pop(name)
                holder_at(without, keys)[name + "_set"] = True
                self.assertIs(holder_at(self.post(without), keys)[name + "_set"], True)
                self.assertEqual(holder_at(self.stored(), keys)[name], secret)
                self.assertNotIn(name + "_set", holder_at(self.stored(), keys))

                # A clear flag removes it and is not kept itself.
                clear = body(secret)
                holder_at(clear, keys).pop(name)
                holder_at(clear, keys)[name + "_clear"] = True
                holder = holder_at(self.post(clear), keys)
                self.assertIs(holder[name + "_set"], False)
                self.assertNotIn(name + "_clear", holder)
                self.assertNotIn(name, holder_at(self.stored(), keys))
                self.assertNotIn(name + "_clear", holder_at(self.stored(), keys))

                # The client's word is never the flag.
                claim = body(secret)
                holder_at(claim, keys).pop(name)
                holder_at(claim, keys)[name + "_set"] = True
                self.assertIs(holder_at(self.post(claim), keys)[name + "_set"], False)

                # Set again, then an empty text removes it too.
                self.post(body(secret))
                self.assertIs(holder_at(self.post(body("  ")), keys)[name + "_set"], False)
                self.assertNotIn(name, holder_at(self.stored(), keys))
        self.assertNotIn("s3cret", self.backend.stderr_text())

    def test_partial_section_save_keeps_secret_and_other_keys(self):
        self.post({"_config_knowledge": {"enabled": True, "max_original_mb": 200, "firecrawl_api_key": "fc-1"}})
        reply = self.post({"_config_knowledge": {"enabled": False}})
        self.assertEqual(reply["_config_knowledge"], {"enabled": False, "max_original_mb": 200,
                                                      "firecrawl_api_key_set": True})
        self.assertEqual(self.stored()["_config_knowledge"]["firecrawl_api_key"], "fc-1")
        # Other top-level keys and sections leave the stored secret alone.
        self.post({"theme": "dark", "_config_search": {"engine": "searx"}})
        self.assertEqual(self.stored()["_config_knowledge"]["firecrawl_api_key"], "fc-1")
        # Without a local engine installed, the engine choice is shown as the public one.
        self.assertEqual(self.get()["_config_search"], {"engine": "searx", "brave_api_key_set": False,
                                                        "tavily_api_key_set": False, "use_local_docker": False})

    def test_mail_account_passwords_follow_the_list(self):
        accounts = [{"id": "a", "imap_host": "imap.example.org", "password": "pw-a"},
                    {"id": "b", "imap_host": "imap.example.net"}]
        reply = self.post({"_config_email": {"schema_version": 2, "accounts": accounts}})
        self.assertEqual(reply["_config_email"]["accounts"],
                         [{"id": "a", "imap_host": "imap.example.org", "password_set": True},
                          {"id": "b", "imap_host": "imap.example.net", "password_set": False}])
        self.assertEqual(self.get()["_config_email"], reply["_config_email"])
        self.assertEqual([a.get("password") for a in self.stored()["_config_email"]["accounts"]], ["pw-a", None])
        # The list is sent whole: an entry without its password has none any more.
        self.post({"_config_email": {"accounts": [{"id": "a", "imap_host": "imap.example.org"}]}})
        self.assertEqual(self.get()["_config_email"]["accounts"], [{"id": "a", "imap_host": "imap.example.org",
                                                                     "password_set": False}])
        self.assertNotIn("pw-a", self.file.read_text())


if __name__ == "__main__":
    unittest.main()


class ModelEndpointPreferenceTest(unittest.TestCase):
    def start(self, env):
        backend = BackendProcess(env=env).start()
        self.addCleanup(backend.cleanup)
        return backend

    def test_configured_model_shows_as_backend_base_url(self):
        backend = self.start({"KAVO_OPENAI_BASE_URL": "http://127.0.0.1:9/v1", "KAVO_OPENAI_MODEL": "m"})
        status, prefs = backend.request("GET", "/preferences")[:2]
        self.assertEqual(status, 200)
        self.assertEqual(prefs.get("backend_base_url"), "http://127.0.0.1:9/v1")
        # Only shown, never stored; a stored value wins.
        self.assertFalse((backend.home / ".kavo" / "app_prefs.json").exists())
        backend.request("POST", "/preferences", body={"backend_base_url": "http://127.0.0.1:8/v1"})
        self.assertEqual(backend.request("GET", "/preferences")[1]["backend_base_url"], "http://127.0.0.1:8/v1")
        self.assertNotIn("KAVO_OPENAI_API_KEY", json.dumps(prefs))

    def test_no_model_adds_nothing(self):
        backend = self.start({})
        self.assertEqual(stored_view(backend.request("GET", "/preferences")), (200, {"backend_api_key_set": False}))
