"""Readable text of the files a knowledge folder takes in (standard library only).

Plain text, Markdown and HTML are read directly; DOCX, ODT and XLSX are zip archives of XML;
PDF goes through `pdftotext` (poppler-utils) when it is installed, else the text operators
of the page streams are read best-effort. Pages are separated by form feeds.
"""

from __future__ import annotations

import html
import re
import shutil
import subprocess
import zipfile
import zlib
from pathlib import Path
from xml.etree import ElementTree

MAX_READ_BYTES = 32 * 1024 * 1024
MAX_TEXT_CHARS = 8 * 1024 * 1024
TEXT_SUFFIXES = (".txt", ".md", ".markdown", ".text", ".rst", ".csv", ".json", ".html", ".htm", ".log")
OFFICE_SUFFIXES = (".docx", ".odt", ".xlsx", ".pdf")

_TAG = re.compile(r"<[^>]+>")
_SCRIPT = re.compile(r"<(script|style|noscript)\b.*?</\1\s*>", re.I | re.S)
_BLOCK = re.compile(r"<\s*(br|/p|/div|/h[1-6]|/li|/tr|/section|/article)\b[^>]*>", re.I)
_SPACES = re.compile(r"[ \t\r\f\v]+")
_BLANK_LINES = re.compile(r"\n\s*\n+")

_W = "{http://schemas.openxmlformats.org/wordprocessingml/2006/main}"
_S = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
_TEXT_NS = "{urn:oasis:names:tc:opendocument:xmlns:text:1.0}"


def readable_suffix(path: Path) -> bool:
    return path.suffix.lower() in TEXT_SUFFIXES + OFFICE_SUFFIXES


def html_text(raw: str) -> str:
    """Visible text of an HTML page: scripts and styles dropped, blocks on their own lines."""
    body = _SCRIPT.sub(" ", raw)
    body = _BLOCK.sub("\n", body)
    body = html.unescape(_TAG.sub(" ", body))
    lines = [_SPACES.sub(" ", line).strip() for line in body.split("\n")]
    return _BLANK_LINES.sub("\n\n", "\n".join(line for line in lines if line)).strip()


def _xml(archive: zipfile.ZipFile, name: str):
    info = archive.getinfo(name)
    if info.file_size > MAX_READ_BYTES:
        raise ValueError("%s is too large" % name)
    return ElementTree.fromstring(archive.read(name))


def docx_text(path: Path) -> str:
    with zipfile.ZipFile(path) as archive:
        root = _xml(archive, "word/document.xml")
    paragraphs = []
    for paragraph in root.iter(_W + "p"):
        parts = []
        for node in paragraph.iter():
            if node.tag == _W + "t" and node.text:
                parts.append(node.text)
            elif node.tag == _W + "tab":
                parts.append("\t")
            elif node.tag in (_W + "br", _W + "cr"):
                parts.append("\n")
        paragraphs.append("".join(parts))
    return "\n".join(p for p in paragraphs if p.strip())


def odt_text(path: Path) -> str:
    with zipfile.ZipFile(path) as archive:
        root = _xml(archive, "content.xml")
    blocks = []
    for node in root.iter():
        if node.tag in (_TEXT_NS + "p", _TEXT_NS + "h"):
            text = "".join(node.itertext()).strip()
            if text:
                blocks.append(text)
    return "\n".join(blocks)


def xlsx_text(path: Path) -> str:
    """Each sheet's rows as tab-separated cells, sheets separated by form feeds."""
    with zipfile.ZipFile(path) as archive:
        names = archive.namelist()
        shared = []
        if "xl/sharedStrings.xml" in names:
            for item in _xml(archive, "xl/sharedStrings.xml").iter(_S + "si"):
                shared.append("".join(t.text or "" for t in item.iter(_S + "t")))
        sheets = sorted((n for n in names if re.fullmatch(r"xl/worksheets/sheet\d+\.xml", n)),
                        key=lambda n: int(re.search(r"(\d+)\.xml$", n).group(1)))
        pages = []
        for name in sheets:
            rows = []
            for row in _xml(archive, name).iter(_S + "row"):
                cells = []
                for cell in row.iter(_S + "c"):
                    kind = cell.get("t")
                    value = cell.find(_S + "v")
                    if kind == "s" and value is not None and (value.text or "").isdigit():
                        index = int(value.text)
                        cells.append(shared[index] if index < len(shared) else "")
                    elif kind == "inlineStr":
                        cells.append("".join(t.text or "" for t in cell.iter(_S + "t")))
                    else:
                        cells.append(value.text if value is not None and value.text else "")
                if any(c.strip() for c in cells):
                    rows.append("\t".join(cells).rstrip())
            pages.append("\n".join(rows))
    return "\f".join(pages)


_PDF_STREAM = re.compile(rb"<<(.*?)>>\s*stream\r?\n(.*?)\r?\nendstream", re.S)
_PDF_STRING = re.compile(rb"\((?:\\.|[^\\()])*\)")
_PDF_TEXT_BLOCK = re.compile(rb"BT(.*?)ET", re.S)
_PDF_PAGE = re.compile(rb"/Type\s*/Page\b")


def _pdf_unescape(raw: bytes) -> str:
    body = raw[1:-1]
    out = bytearray()
    index = 0
    escapes = {b"n": b"\n", b"r": b"\r", b"t": b"\t", b"b": b"\b", b"f": b"\f"}
    while index < len(body):
        char = body[index:index + 1]
        if char == b"\\" and index + 1 < len(body):
            following = body[index + 1:index + 2]
            if following in escapes:
                out += escapes[following]
                index += 2
                continue
            octal = re.match(rb"[0-7]{1,3}", body[index + 1:index + 4])
            if octal:
                out.append(int(octal.group(0), 8) & 0xFF)
                index += 1 + len(octal.group(0))
                continue
            out += following
            index += 2
            continue
        out += char
        index += 1
    return out.decode("latin-1")


def pdf_text_streams(data: bytes) -> str:
    """Best effort without poppler: the strings shown by text operators, one page per stream."""
    pages = []
    for header, stream in _PDF_STREAM.findall(data):
        if b"/FlateDecode" in header:
            try:
                stream = zlib.decompress(stream)
            except zlib.error:
                continue
        elif b"/Filter" in header:
            continue
        lines = []
        for block in _PDF_TEXT_BLOCK.findall(stream):
            shown = [_pdf_unescape(s) for s in _PDF_STRING.findall(block)]
            if shown:
                lines.append("".join(shown))
        if lines:
            pages.append("\n".join(lines))
    return "\f".join(pages)


def pdf_text(path: Path) -> str:
    tool = shutil.which("pdftotext")
    if tool:
        try:
            done = subprocess.run([tool, "-enc", "UTF-8", "-layout", "--", str(path), "-"],
                                  stdin=subprocess.DEVNULL, capture_output=True, timeout=120, check=False)
            if done.returncode == 0:
                return done.stdout.decode("utf-8", "replace").rstrip("\f")
        except (OSError, subprocess.SubprocessError):
            pass
    return pdf_text_streams(path.read_bytes()[:MAX_READ_BYTES])


def pdf_page_count(text: str) -> int:
    return text.count("\f") + 1 if text.strip() else 0


def extract_text(path: Path) -> str:
    """The readable text of a supported file; "" for other kinds. Raises OSError when unreadable."""
    suffix = path.suffix.lower()
    try:
        if suffix == ".docx":
            return docx_text(path)[:MAX_TEXT_CHARS]
        if suffix == ".odt":
            return odt_text(path)[:MAX_TEXT_CHARS]
        if suffix == ".xlsx":
            return xlsx_text(path)[:MAX_TEXT_CHARS]
        if suffix == ".pdf":
            return pdf_text(path)[:MAX_TEXT_CHARS]
    except (zipfile.BadZipFile, KeyError, ValueError, ElementTree.ParseError) as exc:
        raise OSError("unreadable %s file: %s" % (suffix.lstrip("."), exc)) from exc
    if suffix not in TEXT_SUFFIXES:
        return ""
    raw = path.read_bytes()[:MAX_TEXT_CHARS].decode("utf-8", "replace")
    if suffix in (".html", ".htm"):
        return html_text(raw)
    return raw
