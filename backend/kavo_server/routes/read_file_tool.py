"""The agent's file reader ("read_file").

"/read <name>" in a chat reads an uploaded file (stored name or attachment id), only inside the
uploads folder. The model may also read a file by absolute path inside a folder the user granted
(_allowed_dirs.granted_folders), judged on its canonical form by the folder rules.
"""

from __future__ import annotations

import re
from pathlib import Path

from .. import chat_agent
from ..tool_events import ToolCard
from ._allowed_dirs import granted_path as granted_file
from ..lazy_pattern import LazyPattern

TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Optional

PREVIEW_BYTES = 4000
MODEL_READ_BYTES = 8000
# How much of what was read the tool panel's output shows.
PANEL_OUTPUT_CAP = 4000
TOOL_PATTERN = LazyPattern(r"\s*/read\s+(\S+)\s*$")
REFUSED_UPLOAD_TEXT = "I could not read that file: only uploaded files can be read."
REFUSED_MODEL_TEXT = ("Could not read %s: only uploaded files and files inside the folders the user granted "
                      "can be read, and the file must exist.")


def panel_output(text: str) -> str:
    """What was read as the tool panel shows it: capped, and never an offer of the stand-in's own."""
    if not text.strip():
        return "The file is empty."
    if len(text) > PANEL_OUTPUT_CAP:
        text = text[:PANEL_OUTPUT_CAP] + "\n…"
    return chat_agent.escape_markers(text)


def register(app):
    upload_dir = app.config.kavo_dir / "uploads"

    def upload_path(name: str) -> Optional[Path]:
        if "\x00" in name:
            return None
        root = upload_dir.resolve()
        resolve = app.state.get("chat_attachment_stored_name")
        if resolve is not None and re.fullmatch(r"att_[0-9]{1,18}", name):
            # An attachment id from a message's link names its stored upload.
            stored = resolve(name) or name
        else:
            stored = name
        path = (root / stored).resolve()
        return path if path.parent == root else None

    def granted_path(name: str) -> Optional[Path]:
        found = granted_file(name, app.prefs.load())
        return Path(found) if found is not None else None

    def read(name: str, path: Optional[Path], limit: int, publish) -> Optional[str]:
        """The file's first `limit` bytes as text, or None when it cannot be read."""
        card = ToolCard(publish, "read_file", "Reading file", name, "doc.text", name)
        try:
            if path is None or not path.is_file():
                raise OSError("outside the allowed folders or missing")
            with open(path, "rb") as f:
                text = f.read(limit).decode("utf-8", "replace")
            # The file's name is on the panel already; its output is what was read.
            ok, summary = True, panel_output(text)
        except OSError:
            text, ok, summary = None, False, "Could not read %s" % name
        card.progress(progress_pct=100)
        card.finish(summary, ok)
        return text

    def read_upload_tool(tid: str, match, publish) -> Optional[str]:
        name = match.group(1)
        text = read(name, upload_path(name), PREVIEW_BYTES, publish)
        if text is None:
            return REFUSED_UPLOAD_TEXT
        return chat_agent.escape_markers(text) if text.strip() else "The file is empty."

    def read_model_tool(ctx, arguments):
        name = chat_agent.text_argument(arguments, "path", limit=4096)
        path = granted_path(name) if name.startswith("/") else upload_path(name)
        text = read(name, path, MODEL_READ_BYTES, ctx.publish)
        if text is None:
            return REFUSED_MODEL_TEXT % name
        return text if text.strip() else "The file is empty."

    chat_agent.register_chat_tool(
        TOOL_PATTERN, read_upload_tool, name="read_file",
        description="Read a text file (its first %d bytes): an uploaded file by its stored name or attachment "
                    "id, or a file by absolute path inside a folder the user granted." % MODEL_READ_BYTES,
        parameters=chat_agent.object_schema(
            {"path": {"type": "string", "description": "an absolute path, or an upload's stored name"}}, ["path"]),
        handler=read_model_tool)
