"""Files the data commands write for the user: 0600 from their first byte, replaced atomically."""

from __future__ import annotations

import os
import tempfile
from pathlib import Path
from typing import Callable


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
