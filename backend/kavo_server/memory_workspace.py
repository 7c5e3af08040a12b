"""The agent's memory workspace under the Kavo home: the hub "MEMORY.md" and one shard per topic in
"memory/shards/<slug>.md", each fact one "- " line under the topic's heading.

The workspace exists from the first start (an empty hub, the shard folder), so the memory atlas and
the session status find it before anything was remembered. A fact the agent remembers with its
memory tool (routes/memory.py) goes to the shard of its topic, and the hub lists every shard; a text
the user puts on About You's never-record or off-limits list leaves the shards again. The About You
profile is not kept here: the memory routes read without its unlock. Files are written 0600 and
replaced atomically.
"""

from __future__ import annotations

import hashlib
import re
import threading
from pathlib import Path
from typing import Callable, List, Optional

from .private_files import write_private_atomic

HUB_NAME = "MEMORY.md"
HUB_HEADING = "# Memory"
SHARD_INDEX_HEADING = "## Shards"
MAX_SLUG = 60

_lock = threading.Lock()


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


def _read(path: Path) -> str:
    try:
        return path.read_text(encoding="utf-8", errors="replace")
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
    for line in _read(path).splitlines():
        if line.startswith("# "):
            return line[2:].strip() or path.name[:-3]
    return path.name[:-3]


def _write_hub_index(kavo_dir: Path) -> None:
    """Keeps the hub's list of shards: what the user wrote in the hub above it stays as it is."""
    hub = hub_path(kavo_dir)
    if hub.is_symlink():
        return
    lines = _read(hub).splitlines()
    if SHARD_INDEX_HEADING in lines:
        lines = lines[:lines.index(SHARD_INDEX_HEADING)]
    kept = "\n".join(lines).rstrip("\n") or HUB_HEADING
    entries = ["- [%s](memory/shards/%s)" % (_shard_title(p), p.name) for p in _shard_files(kavo_dir)]
    body = kept + "\n"
    if entries:
        body += "\n" + SHARD_INDEX_HEADING + "\n" + "\n".join(entries) + "\n"
    write_private_atomic(hub, body.encode("utf-8"))


def add_fact(kavo_dir: Path, topic: str, fact: str) -> Optional[str]:
    """Adds one fact (one line) under its topic's shard; a fact already there is not added twice.
    The shard's file name when the fact is kept there, None when it could not be (OSError when the
    write failed)."""
    fact = " ".join(fact.split())
    topic = " ".join(topic.split()) or "Notes"
    if not fact:
        return None
    with _lock:
        base = shards_dir(kavo_dir)
        base.mkdir(parents=True, exist_ok=True)
        shard = base / (topic_slug(topic) + ".md")
        if shard.is_symlink():
            return None
        # A shard that is there but cannot be read is not replaced by a new one.
        text = shard.read_text(encoding="utf-8", errors="replace") if shard.exists() else ""
        if any(line.casefold() == fact.casefold() for line in _fact_lines(text)):
            return shard.name
        if not text.strip():
            text = "# %s\n\n" % topic
        elif not text.endswith("\n"):
            text += "\n"
        write_private_atomic(shard, (text + "- " + fact + "\n").encode("utf-8"))
        _write_hub_index(kavo_dir)
        return shard.name


def remove_facts(kavo_dir: Path, matches: Callable[[str], bool]) -> int:
    """Drops every fact line of the shards that `matches` picks; a shard left without facts goes."""
    removed = 0
    with _lock:
        changed = False
        for shard in _shard_files(kavo_dir):
            lines = _read(shard).splitlines()
            kept = [line for line in lines if not (line.startswith("- ") and matches(line[2:].strip()))]
            gone = len(lines) - len(kept)
            if not gone:
                continue
            removed += gone
            changed = True
            if all(not line.strip() or line.startswith("# ") for line in kept):
                shard.unlink(missing_ok=True)
            else:
                write_private_atomic(shard, ("\n".join(kept) + "\n").encode("utf-8"))
        if changed:
            _write_hub_index(kavo_dir)
    return removed
