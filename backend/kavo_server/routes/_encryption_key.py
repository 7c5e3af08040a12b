"""The chat encryption key: created once, kept 0600 under ~/.kavo, never logged."""

from __future__ import annotations

import re
import threading
from pathlib import Path

from ..private_files import keep_unreadable_aside, write_private_atomic
from ..lazy_pattern import LazyPattern
from ..lazy_module import secrets

TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Optional

KEY_FILE_NAME = "chat_encryption.key"
_KEY_FORM = LazyPattern(r"^[0-9a-f]{64}$")
_lock = threading.Lock()


def is_valid_key(value) -> bool:
    return isinstance(value, str) and _KEY_FORM.match(value) is not None


def key_path(kavo_dir: Path) -> Path:
    return Path(kavo_dir) / KEY_FILE_NAME


def _text_of(data: bytes) -> Optional[str]:
    try:
        return data.decode("utf-8").strip()
    except UnicodeDecodeError:
        return None


def _read(kavo_dir: Path) -> Optional[str]:
    try:
        text = _text_of(key_path(kavo_dir).read_bytes())
    except FileNotFoundError:
        return None
    return text if is_valid_key(text) else None


def stored_key(kavo_dir: Path) -> Optional[str]:
    """The stored key, or None when there is none (none is made here)."""
    with _lock:
        return _read(kavo_dir)


def current_key(kavo_dir: Path) -> str:
    """The stored key; a new one is made (once) when there is none or it is damaged."""
    with _lock:
        key = _read(kavo_dir)
        if key is None:
            Path(kavo_dir).mkdir(mode=0o700, parents=True, exist_ok=True)
            # A damaged key may still be the one the chats were sealed with: it is kept, not replaced.
            keep_unreadable_aside(key_path(kavo_dir), lambda data: is_valid_key(_text_of(data)))
            key = secrets.token_hex(32)
            write_private_atomic(key_path(kavo_dir), key.encode("ascii"))
        return key


def replace_key(kavo_dir: Path, key: str) -> None:
    if not is_valid_key(key):
        raise ValueError("malformed key")
    with _lock:
        Path(kavo_dir).mkdir(mode=0o700, parents=True, exist_ok=True)
        write_private_atomic(key_path(kavo_dir), key.encode("ascii"))
