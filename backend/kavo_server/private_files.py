"""Files the stand-in writes for the user: 0600 from their first byte, replaced atomically; and
the one rule for a file that is read, changed and written back: one that cannot be read is kept
aside under a name of its own before the save, never overwritten."""

from __future__ import annotations

import json
import os
import time
from pathlib import Path

from . import logs
from .lazy_module import tempfile

TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Callable, Optional

log = logs.get("kavo.files")


def write_private_atomic(path: Path, data: bytes) -> None:
    """Write data to path through a 0600 temporary file in the same folder and os.replace."""
    write_private_with(path, lambda tmp: tmp.write_bytes(data))


def write_private_with(path: Path, fill: Callable[[Path], None]) -> None:
    """Create a 0600 temporary file next to path, let fill write it, then move it into place."""
    path = Path(path)
    fd, tmp = tempfile.mkstemp(dir=str(path.parent), prefix="." + path.name + ".", suffix=".tmp")
    try:
        os.fchmod(fd, 0o600)
        os.close(fd)
        fill(Path(tmp))
        os.chmod(tmp, 0o600)
        with open(tmp, "rb") as fh:
            os.fsync(fh.fileno())
        os.replace(tmp, path)
    except BaseException:
        try:
            os.unlink(tmp)
        except FileNotFoundError:
            pass
        raise


def json_object_of(data: bytes) -> Optional[dict]:
    """The JSON object `data` holds, or None when it is not UTF-8, not JSON or not an object."""
    try:
        value = json.loads(data.decode("utf-8"))
    except (UnicodeDecodeError, ValueError, RecursionError):
        return None
    return value if isinstance(value, dict) else None


def holds_json_object(data: bytes) -> bool:
    return json_object_of(data) is not None


def holds_json_list(data: bytes) -> bool:
    try:
        return isinstance(json.loads(data.decode("utf-8")), list)
    except (UnicodeDecodeError, ValueError, RecursionError):
        return False


def unreadable_copy_path(path: Path) -> Path:
    """A free name beside `path` for a copy that could not be read: "<name>.unreadable-<time>", the
    local time as a person reads it and as names sort ("2027-01-03-035136")."""
    path = Path(path)
    base = "%s.unreadable-%s" % (path.name, time.strftime("%Y-%m-%d-%H%M%S", time.localtime()))
    candidate, number = path.with_name(base), 1
    while candidate.exists() or candidate.is_symlink():
        number += 1
        candidate = path.with_name("%s-%d" % (base, number))
    return candidate


def keep_unreadable_aside(path: Path, readable: Optional[Callable[[bytes], bool]] = None) -> Optional[Path]:
    """Call before a save replaces `path` with what was read from it: a file there that cannot be
    read, or whose bytes `readable` refuses, is renamed beside it (named in the log), so that the
    save never destroys what the user had. The copy's path; None when the file is readable or
    missing. OSError when it cannot be moved: the save must not go on then."""
    path = Path(path)
    try:
        data = path.read_bytes()
    except FileNotFoundError:
        return None
    except OSError:
        data = None
    if data is not None and (readable is None or readable(data)):
        return None
    kept = unreadable_copy_path(path)
    os.replace(path, kept)
    log.warning("%s could not be read; kept it as %s and started a new one", path.name, kept.name)
    return kept


def text_for_update(path: Path) -> str:
    """The text of a file that is about to be changed and written back with `encoded_text`: bytes
    that are not UTF-8 come back as they were; a file that cannot be read at all is kept aside
    (keep_unreadable_aside) and reads as empty."""
    keep_unreadable_aside(path)
    try:
        return Path(path).read_bytes().decode("utf-8", "surrogateescape")
    except FileNotFoundError:
        return ""


def encoded_text(text: str) -> bytes:
    """A text read with `text_for_update` (and lines added to it) as the bytes to write back."""
    return text.encode("utf-8", "surrogateescape")
