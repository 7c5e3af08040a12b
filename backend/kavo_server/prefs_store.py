"""The user's preferences: one JSON object in ~/.kavo/app_prefs.json."""

from __future__ import annotations

import copy
import json
import logging
import os
import threading
import time
from pathlib import Path
from typing import Any, Dict, Optional

from . import pref_secrets
from .private_files import write_private_atomic

log = logging.getLogger("kavo.preferences")

SECTION_PREFIX = "_config_"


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


class PreferencesStore:
    def __init__(self, path: Path):
        self.path = Path(path)
        # Serialises read-merge-write so concurrent saves never lose a key.
        self._lock = threading.Lock()

    def load(self) -> Dict[str, Any]:
        try:
            raw = self.path.read_bytes()
        except FileNotFoundError:
            return {}
        except OSError as exc:
            log.warning("cannot read preferences: %s", exc.strerror or exc)
            return {}
        value = parse_preferences(raw)
        return {} if value is None else value

    def public(self) -> Dict[str, Any]:
        """The preferences as replies show them: no secret, "<name>_set" in its place."""
        return pref_secrets.public_view(self.load())

    def section(self, name: str) -> Dict[str, Any]:
        """The "_config_<name>" section, or {} when missing or not an object (secrets included)."""
        value = self.load().get(SECTION_PREFIX + name)
        return value if isinstance(value, dict) else {}

    def update(self, changes: Dict[str, Any]) -> Dict[str, Any]:
        with self._lock:
            self._keep_unreadable_copy()
            merged = merge_preferences(self.load(), changes)
            self.path.parent.mkdir(mode=0o700, parents=True, exist_ok=True)
            write_json_atomic(self.path, merged)
            return merged

    def clear(self) -> None:
        """Forgets every stored preference (the full reset)."""
        with self._lock:
            try:
                self.path.unlink()
            except FileNotFoundError:
                pass

    def _keep_unreadable_copy(self) -> None:
        # A broken file is about to be replaced; keep it aside so nothing the
        # user had is destroyed without a trace.
        try:
            raw = self.path.read_bytes()
        except OSError:
            return
        if parse_preferences(raw, quiet=True) is not None:
            return
        backup = self.path.with_name(self.path.name + ".unreadable-%d" % int(time.time()))
        try:
            os.replace(self.path, backup)
            log.warning("kept the unreadable preferences file as %s", backup.name)
        except OSError:
            pass
