"""The agent's memory workspace under the Kavo home: the hub "MEMORY.md" and one shard per topic in
"memory/shards/<slug>.md", each fact one "- " line under the topic's heading.

The workspace exists from the first start (an empty hub, the shard folder), so the memory atlas and
the session status find it before anything was remembered. A fact the agent remembers with its
memory tool (routes/memory.py) goes to the shard of its topic, and the hub lists every shard; a text
the user puts on About You's never-record or off-limits list leaves the shards again. The About You
profile is not kept here: the memory routes read without its unlock. Files are written 0600 and
replaced atomically; what a file held that is not UTF-8 is written back as it was.

The agent fills the memory only so far: at most MAX_SHARDS topics and MAX_MEMORY_BYTES in all its
shards; a fact past either is refused (MemoryFull) and the user's own edits are not limited here.
"""

from __future__ import annotations

import re
import threading
from pathlib import Path

from .private_files import encoded_text, text_for_update, write_private_atomic
from .lazy_pattern import LazyPattern
from .lazy_module import hashlib

TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Callable, List, Optional

HUB_NAME = "MEMORY.md"
HUB_HEADING = "# Memory"
SHARD_INDEX_HEADING = "## Shards"
MAX_SLUG = 60
MAX_SHARDS = 200
MAX_MEMORY_BYTES = 2 * 1024 * 1024
TITLE_BYTES = 4096

_lock = threading.Lock()
_SURROGATES = LazyPattern("[\ud800-\udfff]")


def hub_path(kavo_dir: Path) -> Path:
    return Path(kavo_dir) / HUB_NAME


def shards_dir(kavo_dir: Path) -> Path:
    return Path(kavo_dir) / "memory" / "shards"


def topic_slug(topic: str) -> str:
    """A shard's file name for a topic: lower-case letters, digits and dashes; a topic written in
    another script keeps a shard of its own under a name made from its digest."""
    slug = re.sub(r"[^a-z0-9]+", "-", topic.casefold()).strip("-")[:MAX_SLUG].strip("-")
    return slug or "topic-" + hashlib.sha1(topic.casefold().encode("utf-8")).hexdigest()[:10]


def ensure(kavo_dir: Path) -> None:
    """Makes the hub (empty) and the shard folder when they are missing; never touches what is there."""
    with _lock:
        shards_dir(kavo_dir).mkdir(parents=True, exist_ok=True)
        hub = hub_path(kavo_dir)
        if not hub.exists() and not hub.is_symlink():
            write_private_atomic(hub, b"")


class MemoryFull(Exception):
    """A fact the memory has no more room for; the text says which bound it met."""


def _head(path: Path) -> str:
    try:
        with open(path, "rb") as handle:
            return handle.read(TITLE_BYTES).decode("utf-8", errors="replace")
    except OSError:
        return ""


def _fact_lines(text: str) -> List[str]:
    return [line[2:].strip() for line in text.splitlines() if line.startswith("- ")]


def _shard_files(kavo_dir: Path) -> List[Path]:
    base = shards_dir(kavo_dir)
    if not base.is_dir():
        return []
    return sorted(p for p in base.iterdir() if p.is_file() and not p.is_symlink() and p.name.endswith(".md"))


def _shard_title(path: Path) -> str:
    for line in _head(path).splitlines():
        if line.startswith("# "):
            return line[2:].strip() or path.name[:-3]
    return path.name[:-3]


def _write_hub_index(kavo_dir: Path) -> None:
    """Keeps the hub's list of shards: what the user wrote in the hub above it stays as it is."""
    hub = hub_path(kavo_dir)
    if hub.is_symlink():
        return
    lines = text_for_update(hub).splitlines()
    if SHARD_INDEX_HEADING in lines:
        lines = lines[:lines.index(SHARD_INDEX_HEADING)]
    kept = "\n".join(lines).rstrip("\n") or HUB_HEADING
    entries = ["- [%s](memory/shards/%s)" % (_shard_title(p), p.name) for p in _shard_files(kavo_dir)]
    body = kept + "\n"
    if entries:
        body += "\n" + SHARD_INDEX_HEADING + "\n" + "\n".join(entries) + "\n"
    write_private_atomic(hub, encoded_text(body))


def _room_for(kavo_dir: Path, shard: Path, size: int) -> None:
    """MemoryFull unless the agent may make `shard` `size` bytes long."""
    shards = _shard_files(kavo_dir)
    if shard not in shards and len(shards) >= MAX_SHARDS:
        raise MemoryFull("the memory already holds %d topics, the most the agent may fill. Add it under one "
                         "of the topics there, or ask the user to tidy the memory." % MAX_SHARDS)
    used = 0
    for path in shards:
        try:
            used += path.stat().st_size if path != shard else 0
        except OSError:
            pass
    if used + size > MAX_MEMORY_BYTES:
        raise MemoryFull("the memory's topics already hold %s of the %s the agent may fill. Ask the user to "
                         "tidy the memory." % (_size_text(used), _size_text(MAX_MEMORY_BYTES)))


def _size_text(size: int) -> str:
    return "%.1f MB" % (size / (1024 * 1024)) if size >= 1024 * 1024 else "%d KB" % -(-size // 1024)


def add_fact(kavo_dir: Path, topic: str, fact: str) -> Optional[str]:
    """Adds one fact (one line) under its topic's shard; a fact already there is not added twice.
    The shard's file name when the fact is kept there, None when it could not be (OSError when the
    write failed, MemoryFull past the agent's bounds)."""
    # A lone surrogate would be written as a byte that is not UTF-8.
    fact = _SURROGATES.sub("\ufffd", " ".join(fact.split()))
    topic = _SURROGATES.sub("\ufffd", " ".join(topic.split())) or "Notes"
    if not fact:
        return None
    with _lock:
        base = shards_dir(kavo_dir)
        base.mkdir(parents=True, exist_ok=True)
        shard = base / (topic_slug(topic) + ".md")
        if shard.is_symlink():
            return None
        text = text_for_update(shard)
        if any(line.casefold() == fact.casefold() for line in _fact_lines(text)):
            return shard.name
        if not text.strip():
            text = "# %s\n\n" % topic
        elif not text.endswith("\n"):
            text += "\n"
        data = encoded_text(text + "- " + fact + "\n")
        _room_for(kavo_dir, shard, len(data))
        write_private_atomic(shard, data)
        _write_hub_index(kavo_dir)
        return shard.name


def remove_facts(kavo_dir: Path, matches: Callable[[str], bool]) -> int:
    """Drops every fact line of the shards that `matches` picks; a shard left without facts goes."""
    removed = 0
    with _lock:
        changed = False
        for shard in _shard_files(kavo_dir):
            lines = text_for_update(shard).splitlines()
            kept = [line for line in lines if not (line.startswith("- ") and matches(line[2:].strip()))]
            gone = len(lines) - len(kept)
            if not gone:
                continue
            removed += gone
            changed = True
            if all(not line.strip() or line.startswith("# ") for line in kept):
                shard.unlink(missing_ok=True)
            else:
                write_private_atomic(shard, encoded_text("\n".join(kept) + "\n"))
        if changed:
            _write_hub_index(kavo_dir)
    return removed
