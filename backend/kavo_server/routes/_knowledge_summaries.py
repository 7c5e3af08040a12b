"""Summaries of the knowledge library: a folder's overview and a document's summary.

With a model configured the model writes them (kept per folder until the texts change);
without one, or when the model fails, they are extracted from the documents and say so.
The extracted lines are plain text: a document's Markdown headings and markup never reach a
list item.

Helpers for routes/knowledge.py; no routes of their own.
"""

from __future__ import annotations

import json
import re
import threading
from pathlib import Path

from .. import chat_agent, logs
from ..lazy_pattern import LazyPattern
from ..lazy_module import hashlib

TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Callable, List, Optional

log = logs.get("kavo.knowledge")

NO_MODEL_NOTE = "No model is configured; this text was extracted from the documents, not written by a model."
MODEL_FAILED_NOTE = "The model could not write this summary; this text was extracted from the documents."
# Characters of each document the model reads for a folder overview, and for one summary.
OVERVIEW_CHARS_PER_DOCUMENT = 2000
SUMMARY_CHARS = 12000
CACHE_FILE = "summaries.json"

_SENTENCE_END = LazyPattern(r"(?<=[.!?])\s+")
_HEADING = LazyPattern(r"^\s{0,3}#{1,6}\s+")
_LIST_MARK = LazyPattern(r"^\s*(?:[-*+]|\d+[.)])\s+")
_QUOTE_MARK = LazyPattern(r"^\s*>\s?")
_IMAGE = LazyPattern(r"!\[([^\]]*)\]\([^)]*\)")
_LINK = LazyPattern(r"\[([^\]]+)\]\([^)]*\)")
_EMPHASIS = LazyPattern(r"(\*\*|__|\*|_|~~|`)(?=\S)(.+?)(?<=\S)\1")
_RULE = LazyPattern(r"^\s*(?:[-*_]\s*){3,}$")

_cache_lock = threading.Lock()


def plain_line(line: str) -> str:
    """One line of Markdown as plain text: no heading, list or quote marks, no emphasis or link syntax."""
    if _RULE.match(line):
        return ""
    text = _QUOTE_MARK.sub("", line)
    text = _HEADING.sub("", text)
    text = _LIST_MARK.sub("", text)
    text = _IMAGE.sub(r"\1", text)
    text = _LINK.sub(r"\1", text)
    previous = None
    while previous != text:
        previous, text = text, _EMPHASIS.sub(r"\2", text)
    return text.strip()


def plain_text(text: str) -> str:
    """Markdown as plain paragraphs; headings stay as lines of their own."""
    lines = [plain_line(line) for line in text.splitlines()]
    return "\n".join(lines).strip()


def first_sentence(text: str, limit: int = 200) -> str:
    """The document's opening sentence as plain text: its first paragraph that is not a heading,
    or its first heading when it has nothing else."""
    heading = ""
    paragraph: List[str] = []
    for raw in text.splitlines() + [""]:
        if _HEADING.match(raw):
            if paragraph:
                break
            heading = heading or plain_line(raw)
            continue
        line = plain_line(raw)
        if line:
            paragraph.append(line)
        elif paragraph:
            break
    body = " ".join(paragraph) or heading
    return _SENTENCE_END.split(body, 1)[0][:limit]


def extracted_summary(filename: str, text: str, note: str, min_chars: int) -> str:
    """The document's first sentences (a third of it, at least `min_chars`), under `note`."""
    plain = " ".join(line for line in plain_text(text).splitlines() if line)
    sentences = [s.strip() for s in _SENTENCE_END.split(plain) if s.strip()]
    budget = max(min_chars, len(text) // 3)
    kept, used = [], 0
    for sentence in sentences:
        if kept and used + len(sentence) > budget:
            break
        kept.append(sentence)
        used += len(sentence) + 1
    body = " ".join(kept)
    return "%s\n\n# %s\n\n%s" % (note, filename, body) if body else ""


def extracted_overview(label: str, docs: List[dict], topics: List[str], note: str) -> str:
    lines = ["# %s" % label, "", note, "", "## Documents"]
    for doc in docs:
        lines.append("- %s: %s" % (doc["display_title"] or doc["filename"], first_sentence(doc["text"])))
    if topics:
        lines += ["", "## Topics", ", ".join(topics)]
    return "\n".join(lines) + "\n"


def texts_key(kind: str, parts: List[str]) -> str:
    digest = hashlib.sha256(kind.encode("utf-8"))
    for part in parts:
        digest.update(b"\0" + part.encode("utf-8", "replace"))
    return digest.hexdigest()


def _read_cache(folder: Path) -> dict:
    try:
        value = json.loads((folder / CACHE_FILE).read_text("utf-8"))
    except (OSError, ValueError):
        return {}
    return value if isinstance(value, dict) else {}


def _write_cache(folder: Path, key: str, text: str) -> None:
    with _cache_lock:
        cache = _read_cache(folder)
        cache[key] = text
        try:
            folder.mkdir(parents=True, exist_ok=True)
            (folder / CACHE_FILE).write_text(json.dumps(cache), "utf-8")
        except OSError as exc:
            log.warning("summary cache not written: %s", type(exc).__name__)


def model_text(config: "chat_agent.ModelConfig", system: str, user: str) -> Optional[str]:
    """The model's whole answer, or None when it fails or says nothing."""
    history = [{"role": "system", "content": system}, {"role": "user", "content": user}]
    try:
        text = "".join(chat_agent.model_chunks(config, history, threading.Event())).strip()
    except Exception as exc:  # noqa: BLE001 - any failure falls back to the extracted text
        log.warning("knowledge summary by the model failed: %s", type(exc).__name__)
        return None
    return text or None


class Summaries:
    """Writes overviews and summaries with the configured model, else extracts them."""

    def __init__(self, load_prefs: Callable[[], dict], min_chars: int):
        self._load_prefs = load_prefs
        self._min_chars = min_chars

    def _config(self):
        try:
            return chat_agent.model_config(self._load_prefs())
        except Exception:  # noqa: BLE001 - a broken preference file means no model
            return None

    def _written(self, folder: Path, key: str, system: str, user: str) -> Optional[str]:
        """The cached or newly written text; None with no model or when the model fails."""
        cached = _read_cache(folder).get(key)
        if isinstance(cached, str) and cached.strip():
            return cached
        config = self._config()
        if config is None:
            return None
        text = model_text(config, system, user)
        if text:
            _write_cache(folder, key, text)
        return text

    def overview(self, folder: Path, label: str, docs: List[dict], topics: List[str]) -> str:
        if not docs:
            return ""
        key = texts_key("overview", [label] + [d["doc_id"] + "\0" + d["text"] for d in docs])
        excerpts = "\n\n".join("## %s\n%s" % (d["display_title"] or d["filename"],
                                             plain_text(d["text"])[:OVERVIEW_CHARS_PER_DOCUMENT]) for d in docs)
        written = self._written(
            folder, key,
            "You write the overview of a folder of documents, in Markdown: a title line '# <folder name>', "
            "a short paragraph on what the folder holds, then '## Documents' with one bullet per document "
            "(its name, a colon and one sentence about it). Use only what the documents say.",
            "Folder: %s\n\n%s" % (label, excerpts))
        if written:
            return written if written.endswith("\n") else written + "\n"
        note = NO_MODEL_NOTE if self._config() is None else MODEL_FAILED_NOTE
        return extracted_overview(label, docs, topics, note)

    def summary(self, folder: Path, doc: dict) -> str:
        text = doc["text"]
        if not text.strip():
            return ""
        key = texts_key("summary", [doc["doc_id"], text])
        written = self._written(
            folder, key,
            "You summarise one document in Markdown: a title line '# <document name>' and a few short "
            "paragraphs or bullets with its main points. Use only what the document says.",
            "Document: %s\n\n%s" % (doc["filename"], text[:SUMMARY_CHARS]))
        if written:
            return written
        note = NO_MODEL_NOTE if self._config() is None else MODEL_FAILED_NOTE
        return extracted_summary(doc["filename"], text, note, self._min_chars)
