"""The user's preferences: one JSON object in ~/.kavo/app_prefs.json, and their secrets in the
desktop's keyring where one answers (in the same file, 0600, where none does)."""

from __future__ import annotations

import copy
import json
import threading
from pathlib import Path

from . import logs, pref_secrets
from .lazy_pattern import LazyPattern
from .private_files import keep_unreadable_aside, unreadable_copy_path, write_private_atomic

TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Any, Callable, Dict, List, Optional, Tuple

log = logs.get("kavo.preferences")

SECTION_PREFIX = "_config_"
# Stands for "no `missing` given": a fresh {} answers then.
_EMPTY = object()


def merge_preferences(current: Dict[str, Any], changes: Dict[str, Any]) -> Dict[str, Any]:
    """Top-level keys replace; a "_config_" section merges key by key into the kept one.

    Panes often save a section holding only the keys they changed, so the
    other keys of that section must survive. The merge goes one level deep only:
    a value inside a section replaces the kept one whole. The application's mirror
    merges the same way. Secrets follow pref_secrets on top of that.
    """
    changes = copy.deepcopy(changes)
    merged = dict(current)
    for key, value in changes.items():
        old = merged.get(key)
        if key.startswith(SECTION_PREFIX) and isinstance(old, dict) and isinstance(value, dict):
            section = dict(old)
            section.update(value)
            merged[key] = section
        else:
            merged[key] = value
    pref_secrets.settle_saved(current, merged, changes)
    return merged


def write_json_atomic(path: Path, obj: Any) -> None:
    """Write obj as JSON to path via a 0600 temp file in the same folder and os.replace."""
    text = json.dumps(obj, ensure_ascii=False, indent=2) + "\n"
    write_private_atomic(Path(path), text.encode("utf-8"))


def parse_preferences(raw: bytes, quiet: bool = False) -> Optional[Dict[str, Any]]:
    """The stored object, or None for a file that cannot be read as one: invalid UTF-8, bad or
    absurdly deep JSON, or a value that is not an object. Callers treat it as empty."""
    try:
        value = json.loads(raw.decode("utf-8"))
    except UnicodeDecodeError:
        problem = "is not UTF-8"
    except (ValueError, RecursionError):
        problem = "is not valid JSON"
    else:
        if isinstance(value, dict):
            return value
        problem = "does not hold an object"
    if not quiet:
        log.warning("preferences file %s; treating it as empty", problem)
    return None


# Bytes that are not UTF-8, as the "surrogateescape" decoding stands them in.
_DAMAGED = LazyPattern("[\udc80-\udcff]+")
# The characters of a number, true, false or null, and damaged bytes among them.
_LITERAL = LazyPattern("[0-9A-Za-z.+\\-\udc80-\udcff]*")
# Damaged bytes between or inside the JSON's own parts taken one by one at most; past that, and
# where one cannot be placed, every damaged byte is left out at once.
_STRAY_LIMIT = 64


def read_around_damage(raw: bytes) -> Optional[Tuple[Dict[str, Any], List[List[str]]]]:
    """What still reads of a preferences file that is not UTF-8, and the settings left out of it
    because a damaged byte fell in their name or value (each as its key path: a top-level key, or
    a "_config_" section and its key, with the damage taken out of the names). None when nothing
    reads. A damaged byte between the JSON's own parts costs nothing."""
    text = raw.decode("utf-8", "surrogateescape")
    value = _parse_around_strays(text)
    if isinstance(value, dict):
        return _without_damaged(value)
    # The damage could not be placed: every damaged byte is left out, and no setting is known lost.
    value = parse_preferences(_DAMAGED.sub("", text).encode("utf-8"), quiet=True)
    return None if value is None else (value, [])


def _parse_around_strays(text: str) -> Any:
    # A damaged byte inside a text stays there, to be found. One between the JSON's parts is left
    # out; a number, true, false or null it fell in becomes a damaged text, so its setting is
    # found as well.
    for _ in range(_STRAY_LIMIT):
        try:
            return json.loads(text)
        except json.JSONDecodeError as exc:
            if text.startswith("\\", exc.pos) and _DAMAGED.match(text, exc.pos + 1):
                # An escape the damage fell in: the text stays damaged without it.
                text = text[:exc.pos] + text[exc.pos + 1:]
                continue
            start = exc.pos
            while start > 0 and _LITERAL.fullmatch(text[start - 1]):
                start -= 1
            end = _LITERAL.match(text, exc.pos).end()
            span = text[start:end]
            if not _DAMAGED.search(span):
                return None
            if _DAMAGED.fullmatch(span):
                text = text[:start] + text[end:]
            else:
                text = text[:start] + '"\udc80"' + text[end:]
        except (ValueError, RecursionError):
            return None
    return None


def _holds_damage(value: Any) -> bool:
    # Without recursion: the JSON may nest as deep as the parser allowed.
    pending = [value]
    while pending:
        item = pending.pop()
        if isinstance(item, str):
            if _DAMAGED.search(item):
                return True
        elif isinstance(item, dict):
            pending.extend(item.keys())
            pending.extend(item.values())
        elif isinstance(item, list):
            pending.extend(item)
    return False


def _without_damaged(prefs: Dict[str, Any]) -> Tuple[Dict[str, Any], List[List[str]]]:
    # A setting is a top-level key, or a key of a section (saves merge those one by one).
    kept: Dict[str, Any] = {}
    lost: List[List[str]] = []
    for key, value in prefs.items():
        if not _holds_damage(key) and key.startswith(SECTION_PREFIX) and isinstance(value, dict):
            section = {}
            for inner, inner_value in value.items():
                if _holds_damage(inner) or _holds_damage(inner_value):
                    lost.append([key, _DAMAGED.sub("", inner)])
                else:
                    section[inner] = inner_value
            kept[key] = section
        elif _holds_damage(key) or _holds_damage(value):
            lost.append([_DAMAGED.sub("", key)])
        else:
            kept[key] = value
    return kept, [path for path in lost if all(path)]


class PreferencesStore:
    def __init__(self, path: Path, keyring: Optional[Any] = None):
        self.path = Path(path)
        # Serialises read-merge-write so concurrent saves never lose a key.
        self._lock = threading.RLock()
        # Reads, writes and removes the secrets' item (keyring_secrets.KeyringSecrets); None
        # keeps them in the file.
        self._keyring = keyring
        # The keyring's secrets as last read or written; None until the first load asks.
        self._kept: Optional[list] = None
        self._in_keyring = False
        # Called after every save or reset, with no lock held, so a listener may read the
        # preferences and take locks of its own.
        self.listeners: List[Callable[[], None]] = []
        # A damaged file read this launch: its bytes, those of it kept aside as they were, and
        # what the user is told of it (damage()). The file lock is held while the file is
        # replaced, and while a damaged read is noted and repaired: start-up reads the file
        # without the store's lock, and its repair must not overwrite a save.
        self._file_lock = threading.Lock()
        self._damaged_bytes: Optional[bytes] = None
        self._kept_aside_bytes: Optional[bytes] = None
        self._damage: Optional[Dict[str, Any]] = None
        self._damage_checked = False

    def secrets_in_keyring(self) -> bool:
        """Whether the secrets live in the keyring (else in the file, 0600)."""
        with self._lock:
            self._settle_secrets()
            return self._in_keyring

    def load(self) -> Dict[str, Any]:
        with self._lock:
            self._settle_secrets()
            prefs = self._load_file()
            return pref_secrets.with_secrets(prefs, self._kept) if self._in_keyring else prefs

    def load_without_secrets(self) -> Dict[str, Any]:
        """The file's preferences without asking the keyring, which may be locked and waiting
        for its password: for start-up, which must not wait on the user. No lock either, since a
        first load may hold it through that wait; the file is only ever replaced whole."""
        return self._load_file()

    def _settle_secrets(self) -> None:
        # On the first load: ask the keyring, and move secrets an earlier version (or a time
        # without a keyring) left in the file into it.
        if self._kept is not None or self._keyring is None:
            return
        answered, entries = self._keyring.read()
        self._kept = entries or []
        self._in_keyring = answered
        if not answered:
            return
        prefs = self._load_file()
        plain, in_file = pref_secrets.split_secrets(prefs)
        if not in_file:
            return
        # The file's copy is the newer one: it was written while no keyring took it.
        together = pref_secrets.split_secrets(pref_secrets.with_secrets(prefs, self._kept))[1]
        if not self._keyring.write(together):
            self._in_keyring = False
            return
        self._kept = together
        self.path.parent.mkdir(mode=0o700, parents=True, exist_ok=True)
        with self._file_lock:
            write_json_atomic(self.path, plain)
        log.info("moved the keys and passwords of the preferences into the keyring")

    def _load_file(self) -> Dict[str, Any]:
        try:
            raw = self.path.read_bytes()
        except FileNotFoundError:
            return {}
        except OSError as exc:
            log.warning("cannot read preferences: %s", exc.strerror or exc)
            return {}
        value = parse_preferences(raw, quiet=True)
        if value is not None:
            return value
        # Invalid UTF-8 is the common damage: the rest of the file still reads, and the file as it
        # was is kept aside.
        read = read_around_damage(raw)
        if read is None:
            parse_preferences(raw)  # says why it reads as empty
        else:
            log.warning("preferences file is not UTF-8; reading what it holds around the damaged bytes")
        value, lost = read if read is not None else ({}, [])
        self._note_damage(raw, value, lost, read is not None)
        return value

    def _note_damage(self, raw: bytes, value: Dict[str, Any], lost: List[List[str]], partly_read: bool) -> None:
        # Copied aside at once, so the user can be told where it is, and the file replaced by what
        # was read of it, so the next launch reads it whole and says nothing.
        with self._file_lock:
            if self._damaged_bytes == raw:
                return
            kept = self._copy_kept_aside(raw)
            self._damaged_bytes = raw
            self._damage = {"partly_read": partly_read}
            if lost:
                self._damage["not_read"] = lost
            if kept is not None:
                self._kept_aside_bytes = raw
                self._damage["kept_aside_as"] = kept.name
                self._repair(raw, value)

    def _repair(self, raw: bytes, value: Dict[str, Any]) -> None:
        # Only the damaged bytes are replaced: a save that came first is left alone.
        try:
            if self.path.read_bytes() != raw:
                return
            write_json_atomic(self.path, value)
        except OSError as exc:
            log.warning("could not rewrite the damaged preferences file: %s", exc.strerror or exc)
            return
        log.warning("rewrote %s with what could be read of it", self.path.name)

    def _copy_kept_aside(self, raw: bytes) -> Optional[Path]:
        # A copy of the same bytes kept by an earlier launch serves again.
        for earlier in sorted(self.path.parent.glob(self.path.name + ".unreadable-*")):
            try:
                if earlier.is_file() and not earlier.is_symlink() and earlier.read_bytes() == raw:
                    return earlier
            except OSError:
                continue
        kept = unreadable_copy_path(self.path)
        try:
            write_private_atomic(kept, raw)
        except OSError as exc:
            log.warning("could not keep the damaged preferences file aside: %s", exc.strerror or exc)
            return None
        log.warning("%s could not all be read; kept it as %s and reads what it can of it", self.path.name, kept.name)
        return kept

    def damage(self) -> Optional[Dict[str, Any]]:
        """What the user is told of a damaged preferences file read this launch: "partly_read"
        (whether any of it is in use), "not_read" (the key paths of the settings left out, which are
        back to their defaults; absent when none is known) and "kept_aside_as" (the name beside it
        that the file as it was is kept under, absent when it could not be copied); None when it
        read whole."""
        if not self._damage_checked:
            self._damage_checked = True
            self._load_file()
        return self._damage

    def public(self) -> Dict[str, Any]:
        """The preferences as replies show them: no secret, "<name>_set" in its place."""
        return pref_secrets.public_view(self.load())

    def value(self, key: str, default: Any = None) -> Any:
        """One stored preference, or `default` when it is not stored."""
        return self.load().get(key, default)

    def section(self, name: str, public: bool = False, missing: Any = _EMPTY) -> Any:
        """The "_config_<name>" section (secrets included; `public`: as replies show it), or {} (or
        `missing` when given) when it is not stored or not an object. A save merges it key by key."""
        return self.object_at(SECTION_PREFIX + name, public, missing)

    def object_at(self, key: str, public: bool = False, missing: Any = _EMPTY) -> Any:
        """The object stored under the top-level `key` (replaced whole by a save, unlike a
        section), or {} (or `missing` when given) when it is not stored or not an object."""
        value = (self.public() if public else self.load()).get(key)
        if isinstance(value, dict):
            return value
        return {} if missing is _EMPTY else missing

    def update(self, changes: Dict[str, Any]) -> Dict[str, Any]:
        with self._lock:
            merged = self._save(changes)
        self._changed()
        return merged

    def update_when(self, test, changes: Dict[str, Any]) -> bool:
        """Saves `changes` only when `test` holds for the stored preferences, in one step."""
        with self._lock:
            if not test(self.load()):
                return False
            self._save(changes)
        self._changed()
        return True

    def _save(self, changes: Dict[str, Any]) -> Dict[str, Any]:
        # Read before a damaged file is moved aside: what still reads of it goes into the save.
        current = self.load()
        with self._file_lock:
            keep_unreadable_aside(self.path, self._kept_or_readable)
            merged = merge_preferences(current, changes)
            self.path.parent.mkdir(mode=0o700, parents=True, exist_ok=True)
            write_json_atomic(self.path, self._file_form(merged))
        return merged

    def _kept_or_readable(self, raw: bytes) -> bool:
        # A damaged file already copied aside needs no second copy.
        return raw == self._kept_aside_bytes or parse_preferences(raw, quiet=True) is not None

    def _changed(self) -> None:
        for listener in list(self.listeners):
            try:
                listener()
            except Exception:
                log.exception("a preferences listener failed")

    def _file_form(self, merged: Dict[str, Any]) -> Dict[str, Any]:
        # What goes to the file: without the secrets once the keyring holds them.
        if not self._in_keyring:
            return merged
        plain, entries = pref_secrets.split_secrets(merged)
        if entries == self._kept:
            return plain
        if not entries:
            self._keyring.remove()
        elif not self._keyring.write(entries):
            log.warning("keeping the keys and passwords in the preferences file (0600) instead")
            self._in_keyring = False
            return merged
        self._kept = entries
        return plain

    def clear(self) -> None:
        """Forgets every stored preference (the full reset)."""
        with self._lock, self._file_lock:
            try:
                self.path.unlink()
            except FileNotFoundError:
                pass
            if self._in_keyring:
                self._keyring.remove()
                self._kept = []
        self._changed()

