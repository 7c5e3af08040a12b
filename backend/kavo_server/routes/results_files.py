"""Files under ~/Documents/Kavo, served for previews: GET "files/<name>".

The name is one path segment: it never names a folder, and a name that a link carries outside
the folder is not served. One byte range ("Range: bytes=a-b", "a-" or "-n") answers 206 with
"Content-Range", so video players can seek; a range outside the file answers 416. Pages are served
with a policy that runs no script.
"""

from __future__ import annotations

import os
import re
from pathlib import Path

from ..server import HttpError, Response
from ..lazy_pattern import LazyPattern

TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Optional, Tuple

READ_LIMIT = 64 * 1024 * 1024
RANGE = LazyPattern(r"bytes=(\d*)-(\d*)$")


def documents_folder(app) -> Path:
    return app.config.kavo_documents_dir


def resolve_file(folder: Path, name: str) -> Optional[Path]:
    """The regular file `name` directly below `folder` (links resolved), else None."""
    if not name or "/" in name or "\\" in name or name in (".", "..") or "\x00" in name:
        return None
    try:
        root = folder.resolve(strict=True)
        target = (folder / name).resolve(strict=True)
    except (OSError, RuntimeError):
        return None
    if target.parent != root or not target.is_file():
        return None
    return target


def byte_range(header: Optional[str], size: int) -> Optional[Tuple[int, int]]:
    """(first, last) of a single satisfiable range; None without a usable header.
    Raises 416 for a range that lies outside the file."""
    if not header:
        return None
    match = RANGE.match(header.strip())
    if not match or (not match.group(1) and not match.group(2)):
        return None
    if match.group(1):
        first = int(match.group(1))
        last = int(match.group(2)) if match.group(2) else size - 1
    else:
        first = max(0, size - int(match.group(2)))
        last = size - 1
    if first >= size or last < first:
        raise HttpError(416, "range not satisfiable")
    return first, min(last, size - 1)


def register(app):
    @app.get("files/<name>")
    def get_file(req):
        path = resolve_file(documents_folder(app), req.params["name"])
        if path is None:
            raise HttpError(404, "file not found")
        size = path.stat().st_size
        import mimetypes  # not at start: only a served file needs it

        content_type = mimetypes.guess_type(path.name, strict=False)[0] or "application/octet-stream"
        headers = {"Accept-Ranges": "bytes", "X-Content-Type-Options": "nosniff"}
        if content_type == "text/html":
            content_type = "text/html; charset=utf-8"
            headers["Content-Security-Policy"] = "script-src 'none'"
        wanted = byte_range(req.headers.get("Range"), size)
        first, last = wanted if wanted else (0, size - 1)
        length = max(0, last - first + 1)
        if length > READ_LIMIT:
            if not wanted:
                raise HttpError(413, "file too large to send whole; ask for a range")
            last = first + READ_LIMIT - 1
            length = READ_LIMIT
        with open(path, "rb") as f:
            f.seek(first)
            data = f.read(length)
        if wanted:
            headers["Content-Range"] = "bytes %d-%d/%d" % (first, last, size)
            return Response(206, data, content_type, headers)
        return Response(200, data, content_type, headers)
