"""Readable text of the files a knowledge folder takes in (standard library only).

Plain text, Markdown and HTML are read directly; DOCX, ODT and XLSX are zip archives of XML;
PDF goes through `pdftotext` (poppler-utils) when it is installed, else the text operators
of the page streams are read best-effort. Pages are separated by form feeds.
"""

from __future__ import annotations

import re
import subprocess
import zlib
from pathlib import Path
from ..lazy_pattern import LazyPattern
from ..lazy_module import shutil

TYPE_CHECKING = False
if TYPE_CHECKING:
    import zipfile  # loaded by the office formats' readers

MAX_READ_BYTES = 32 * 1024 * 1024
MAX_TEXT_CHARS = 8 * 1024 * 1024
TEXT_SUFFIXES = (".txt", ".md", ".markdown", ".text", ".rst", ".csv", ".json", ".html", ".htm", ".log")
OFFICE_SUFFIXES = (".docx", ".odt", ".xlsx", ".pdf")

_TAG = LazyPattern(r"<[^>]+>")
_SCRIPT = LazyPattern(r"<(script|style|noscript)\b.*?</\1\s*>", re.I | re.S)
_BLOCK = LazyPattern(r"<\s*(br|/p|/div|/h[1-6]|/li|/tr|/section|/article)\b[^>]*>", re.I)
_SPACES = LazyPattern(r"[ \t\r\f\v]+")
_BLANK_LINES = LazyPattern(r"\n\s*\n+")

_W = "{http://schemas.openxmlformats.org/wordprocessingml/2006/main}"
_S = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
_TEXT_NS = "{urn:oasis:names:tc:opendocument:xmlns:text:1.0}"


def readable_suffix(path: Path) -> bool:
    return path.suffix.lower() in TEXT_SUFFIXES + OFFICE_SUFFIXES


def html_text(raw: str) -> str:
    """Visible text of an HTML page: scripts and styles dropped, blocks on their own lines."""
    import html

    body = _SCRIPT.sub(" ", raw)
    body = _BLOCK.sub("\n", body)
    body = html.unescape(_TAG.sub(" ", body))
    lines = [_SPACES.sub(" ", line).strip() for line in body.split("\n")]
    return _BLANK_LINES.sub("\n\n", "\n".join(line for line in lines if line)).strip()


def _xml(archive: zipfile.ZipFile, name: str):
    from xml.etree import ElementTree  # at first use, not at start

    info = archive.getinfo(name)
    if info.file_size > MAX_READ_BYTES:
        raise ValueError("%s is too large" % name)
    return ElementTree.fromstring(archive.read(name))


def docx_text(path: Path) -> str:
    import zipfile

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
    import zipfile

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
    import zipfile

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


_PDF_STREAM = LazyPattern(rb"<<(.*?)>>\s*stream\r?\n(.*?)\r?\nendstream", re.S)
_PDF_STRING = LazyPattern(rb"\((?:\\.|[^\\()])*\)")
_PDF_OBJECT = LazyPattern(rb"(\d+)\s+\d+\s+obj\b(.*?)endobj", re.S)
_PDF_KIDS = LazyPattern(rb"/Kids\s*\[([^\]]*)\]")
_PDF_REF = LazyPattern(rb"(\d+)\s+\d+\s+R")
_PDF_CONTENTS = LazyPattern(rb"/Contents\s*(\[[^\]]*\]|\d+\s+\d+\s+R)")
_PDF_COUNT = LazyPattern(rb"/Type\s*/Pages\b[^>]*?/Count\s+(\d+)|/Count\s+(\d+)[^>]*?/Type\s*/Pages\b", re.S)
_PDF_TOKEN = LazyPattern(rb"\((?:\\.|[^\\()])*\)|<[0-9A-Fa-f\s]*>|\[|\]|/[^\s/\[\]()<>]+|[-+]?(?:\d+\.?\d*|\.\d+)"
                        rb"|[A-Za-z'\"*]+")
_PDF_NUMBER = LazyPattern(rb"[-+]?(?:\d+\.?\d*|\.\d+)$")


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


def _pdf_shown(token: bytes) -> str:
    if token.startswith(b"("):
        return _pdf_unescape(token)
    digits = re.sub(rb"\s", b"", token[1:-1])
    if len(digits) % 2:
        digits += b"0"
    return bytes.fromhex(digits.decode("ascii")).decode("latin-1") if digits else ""


def pdf_stream_text(stream: bytes) -> str:
    """The text shown by one content stream, laid out by the text positions: strings on one
    baseline form a line, and a gap wider than the shown text would need becomes a space."""
    lines = []          # [y, [text parts]]
    operands = []
    font_size = 12.0
    leading = 0.0
    line_x = line_y = 0.0
    state = {"x": None, "y": None, "end": None, "moved": True}

    def place(x, y):
        state["x"], state["y"], state["moved"] = x, y, True

    def show(text):
        if not text:
            return
        x, y = state["x"] or 0.0, state["y"] or 0.0
        same_line = lines and abs(lines[-1][0] - y) < max(font_size * 0.5, 1.0)
        if not same_line:
            lines.append([y, [text]])
        else:
            parts = lines[-1][1]
            wide_gap = state["moved"] and state["end"] is not None and x > state["end"] + font_size * 0.1
            if (wide_gap or (state["moved"] and state["end"] is not None and x < state["end"] - font_size)) \
                    and not parts[-1].endswith(" ") and not text.startswith(" "):
                parts.append(" ")
            parts.append(text)
        # Without font metrics, a glyph is taken as a little over half the font size wide.
        state["end"] = x + len(text) * font_size * 0.55
        state["x"], state["moved"] = state["end"], False

    def numbers(count):
        values = []
        for raw in operands[-count:]:
            try:
                values.append(float(raw))
            except (TypeError, ValueError):
                return None
        return values if len(values) == count else None

    tokens = iter(_PDF_TOKEN.findall(stream))
    for token in tokens:
        if token == b"[":
            array = []
            for inner in tokens:
                if inner == b"]":
                    break
                array.append(inner)
            operands.append(array)
            continue
        if token[:1] in (b"(", b"<", b"/") or _PDF_NUMBER.match(token):
            operands.append(token)
            continue
        op = token
        if op == b"BT":
            line_x = line_y = 0.0
            place(0.0, 0.0)
        elif op == b"Tf":
            size = numbers(1)
            if size:
                font_size = abs(size[0]) or font_size
        elif op == b"TL":
            value = numbers(1)
            if value:
                leading = value[0]
        elif op in (b"Td", b"TD"):
            move = numbers(2)
            if move:
                line_x, line_y = line_x + move[0], line_y + move[1]
                if op == b"TD":
                    leading = -move[1]
                place(line_x, line_y)
        elif op == b"Tm":
            matrix = numbers(6)
            if matrix:
                line_x, line_y = matrix[4], matrix[5]
                place(line_x, line_y)
        elif op in (b"T*", b"'", b'"'):
            line_y -= leading or font_size * 1.2
            place(line_x, line_y)
        if op in (b"Tj", b"'", b'"') and operands and isinstance(operands[-1], bytes) \
                and operands[-1][:1] in (b"(", b"<"):
            show(_pdf_shown(operands[-1]))
        elif op == b"TJ" and operands and isinstance(operands[-1], list):
            text = []
            for item in operands[-1]:
                if item[:1] in (b"(", b"<"):
                    text.append(_pdf_shown(item))
                elif _PDF_NUMBER.match(item) and float(item) < -200 and text and not text[-1].endswith(" "):
                    text.append(" ")
            show("".join(text))
        operands = []
    return "\n".join("".join(parts).strip() for _, parts in lines if "".join(parts).strip())


def _pdf_decoded(header: bytes, stream: bytes):
    if b"/FlateDecode" in header:
        try:
            return zlib.decompress(stream)
        except zlib.error:
            return None
    return None if b"/Filter" in header else stream


class PdfPages:
    """What the page streams of a PDF give without poppler: the text of each page, in page
    order, and how many pages the file declares (which can be more than it holds)."""

    def __init__(self, data: bytes):
        objects = {int(number): body for number, body in _PDF_OBJECT.findall(data)}
        declared = [int(a or b) for a, b in _PDF_COUNT.findall(data)]
        self.declared = max(declared, default=0)
        kids = []
        for body in objects.values():
            if re.search(rb"/Type\s*/Pages\b", body):
                kids_match = _PDF_KIDS.search(body)
                if kids_match:
                    kids.extend(int(r) for r in _PDF_REF.findall(kids_match.group(1)))
        self.pages = []
        if kids:
            pages_of = {k: objects.get(k) for k in kids}
            if any(b is not None and re.search(rb"/Type\s*/Pages\b", b) for b in pages_of.values()):
                kids = []  # nested page trees: read the streams in file order instead
        if kids:
            for kid in kids:
                page = objects.get(kid)
                contents = _PDF_CONTENTS.search(page) if page is not None else None
                if contents is None:
                    self.pages.append(None)
                    continue
                parts = []
                readable = True
                for ref in _PDF_REF.findall(contents.group(1)):
                    stream = _PDF_STREAM.search(objects.get(int(ref), b""))
                    decoded = _pdf_decoded(stream.group(1), stream.group(2)) if stream else None
                    if decoded is None:
                        readable = False
                        continue
                    parts.append(pdf_stream_text(decoded))
                self.pages.append("\n".join(p for p in parts if p) if readable or parts else None)
            self.declared = max(self.declared, len(kids))
        else:
            for header, stream in _PDF_STREAM.findall(data):
                decoded = _pdf_decoded(header, stream)
                text = pdf_stream_text(decoded) if decoded is not None else ""
                if text:
                    self.pages.append(text)
            self.declared = max(self.declared, len(self.pages))
        self.pages += [None] * (self.declared - len(self.pages))

    def text(self) -> str:
        return "\f".join(page or "" for page in self.pages)

    def unread_pages(self):
        return [number for number, page in enumerate(self.pages, start=1) if page is None]


def pdf_text_streams(data: bytes) -> str:
    """Best effort without poppler: the text of each page's streams, pages separated by form feeds."""
    return PdfPages(data).text()


def _page_ranges(numbers) -> str:
    ranges = []
    for number in numbers:
        if ranges and ranges[-1][1] == number - 1:
            ranges[-1][1] = number
        else:
            ranges.append([number, number])
    return ", ".join(str(a) if a == b else "%d\u2013%d" % (a, b) for a, b in ranges)


def pdf_looks_cut(data: bytes) -> bool:
    """Whether a PDF lacks the end-of-file marker every whole one closes with."""
    return b"%%EOF" not in data[-2048:]


def pdf_problem(text: str, pages: int, unread, cut: bool = False) -> str:
    """Why a PDF's text is missing or partial, in words for the user; empty when it was read whole."""
    if not text.strip() and (cut or unread):
        return "No text could be read from this PDF; the file may be damaged or cut short."
    if unread:
        return "%s %s of %d could not be read; the file may be damaged or cut short." % (
            "Page" if len(unread) == 1 else "Pages", _page_ranges(unread), pages)
    if not text.strip():
        return "No text could be read from this PDF; its pages may hold only images."
    return ""


def pdf_document(path: Path):
    """(text, page count, problem) of a PDF: poppler when it reads the file, else the page streams."""
    with path.open("rb") as file:
        file.seek(0, 2)
        file.seek(max(0, file.tell() - 2048))
        cut = pdf_looks_cut(file.read())
    tool = shutil.which("pdftotext")
    if tool:
        try:
            done = subprocess.run([tool, "-enc", "UTF-8", "-layout", "--", str(path), "-"],
                                  stdin=subprocess.DEVNULL, capture_output=True, timeout=120, check=False)
            if done.returncode == 0:
                out = done.stdout.decode("utf-8", "replace")
                # Every page ends with a form feed, even one without text.
                pages = out.count("\f") or (1 if out.strip() else 0)
                text = out[:-1] if out.endswith("\f") else out
                return text, pages, pdf_problem(text, pages, [], cut)
        except (OSError, subprocess.SubprocessError):
            pass
    read = PdfPages(path.read_bytes()[:MAX_READ_BYTES])
    text = read.text()
    return text, len(read.pages), pdf_problem(text, len(read.pages), read.unread_pages(), cut)


def pdf_text(path: Path) -> str:
    return pdf_document(path)[0]


def pdf_page_count(text: str) -> int:
    return text.count("\f") + 1 if text.strip() else 0


def extract_document(path: Path):
    """(text, page count, problem): the readable text of a supported file, its pages (PDFs
    only, else 0) and, when part of it could not be read or it holds none, why. Raises OSError
    when unreadable."""
    if path.suffix.lower() == ".pdf":
        try:
            text, pages, problem = pdf_document(path)
        except (ValueError, re.error) as exc:
            raise OSError("unreadable pdf file: %s" % exc) from exc
        return text[:MAX_TEXT_CHARS], pages, problem
    text = extract_text(path)
    # An empty file is added, but its row says there is nothing in it to read or search.
    return text, 0, "" if text.strip() else "This file holds no text to read."


def extract_text(path: Path) -> str:
    """The readable text of a supported file; "" for other kinds. Raises OSError when unreadable."""
    import zipfile
    from xml.etree import ElementTree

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
