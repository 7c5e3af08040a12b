"""A small Word document writer: paragraphs of text, headings in bold, bulleted and numbered lists,
in a real .docx package."""

from __future__ import annotations

import html
import io
import re
import zipfile
from collections import namedtuple
from html.parser import HTMLParser
from ..lazy_pattern import LazyPattern

TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import List, Optional

CONTENT_TYPES = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
    '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
    '<Default Extension="xml" ContentType="application/xml"/>'
    '<Override PartName="/word/document.xml"'
    ' ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>'
    '<Override PartName="/word/numbering.xml"'
    ' ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml"/>'
    '</Types>'
)
PACKAGE_RELS = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
    '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
    '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument"'
    ' Target="word/document.xml"/>'
    '</Relationships>'
)
DOCUMENT_RELS = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
    '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
    '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering"'
    ' Target="numbering.xml"/>'
    '</Relationships>'
)
DOCUMENT_HEAD = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
    '<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>'
)
DOCUMENT_TAIL = '</w:body></w:document>'
# XML 1.0 allows no other control characters.
INVALID_XML = LazyPattern("[\x00-\x08\x0b\x0c\x0e-\x1f]")

LIST_LEVELS = 9
BULLETS = ("\u2022", "\u25e6", "\u25aa")
# Numbering definitions: 1 is the bulleted list; every numbered list gets one of its own above it,
# so each starts again at 1.
BULLET_LIST = 1
NUMBERED_ABSTRACT = 2
BULLET_LINE = LazyPattern(r"^([-*+])\s+(.*)$")
NUMBERED_LINE = LazyPattern(r"^(\d{1,9})[.)]\s+(.*)$")


class Block(namedtuple("Block", ("text", "heading", "list_kind", "level"), defaults=(False, None, 0))):
    """One paragraph: its text (str), whether it is a heading, and its list ("bullet", "number" or
    None) and depth."""
    __slots__ = ()


def _level_xml(level: int, numbered: bool) -> str:
    indent = 720 * (level + 1)
    if numbered:
        formats = ("decimal", "lowerLetter", "lowerRoman")
        shape = '<w:numFmt w:val="%s"/><w:lvlText w:val="%%%d."/>' % (formats[level % 3], level + 1)
    else:
        shape = '<w:numFmt w:val="bullet"/><w:lvlText w:val="%s"/>' % BULLETS[level % 3]
    return ('<w:lvl w:ilvl="%d"><w:start w:val="1"/>%s<w:lvlJc w:val="left"/>'
            '<w:pPr><w:ind w:left="%d" w:hanging="360"/></w:pPr></w:lvl>' % (level, shape, indent))


def numbering_xml(numbered_lists: int) -> str:
    parts = ['<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
             '<w:numbering xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">']
    for abstract, numbered in ((BULLET_LIST, False), (NUMBERED_ABSTRACT, True)):
        parts.append('<w:abstractNum w:abstractNumId="%d"><w:multiLevelType w:val="hybridMultilevel"/>' % abstract)
        parts.extend(_level_xml(level, numbered) for level in range(LIST_LEVELS))
        parts.append('</w:abstractNum>')
    parts.append('<w:num w:numId="%d"><w:abstractNumId w:val="%d"/></w:num>' % (BULLET_LIST, BULLET_LIST))
    for index in range(numbered_lists):
        parts.append('<w:num w:numId="%d"><w:abstractNumId w:val="%d"/>'
                     '<w:lvlOverride w:ilvl="0"><w:startOverride w:val="1"/></w:lvlOverride></w:num>'
                     % (BULLET_LIST + 1 + index, NUMBERED_ABSTRACT))
    parts.append('</w:numbering>')
    return "".join(parts)


class _HTMLText(HTMLParser):
    """The blocks of an HTML page: headings, paragraphs and the items of its lists."""
    BLOCKS = {"p", "div", "br", "tr", "h1", "h2", "h3", "h4", "h5", "h6", "section", "article", "ul", "ol"}
    SKIPPED = {"script", "style", "head"}

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.blocks: List[Block] = []
        self.text: List[str] = []
        self.heading = False
        self.lists: List[str] = []
        self.item: Optional[Block] = None
        self.skipping = 0

    def _flush(self):
        line = " ".join("".join(self.text).split())
        self.text = []
        if line:
            if self.item is not None:
                self.blocks.append(self.item._replace(text=line))
                # The rest of the item's text continues it without a second marker.
                self.item = Block("", list_kind=None, level=self.item.level)
            else:
                self.blocks.append(Block(line, heading=self.heading))

    def handle_starttag(self, tag, attrs):
        if tag in self.SKIPPED:
            self.skipping += 1
            return
        if tag in self.BLOCKS or tag == "li":
            self._flush()
        if tag in ("ul", "ol"):
            self.lists.append("number" if tag == "ol" else "bullet")
        elif tag == "li":
            kind = self.lists[-1] if self.lists else "bullet"
            self.item = Block("", list_kind=kind, level=max(len(self.lists) - 1, 0))
        elif tag in ("h1", "h2", "h3"):
            self.heading = True

    def handle_endtag(self, tag):
        if tag in self.SKIPPED:
            if self.skipping:
                self.skipping -= 1
            return
        if tag in self.BLOCKS or tag == "li":
            self._flush()
        if tag in ("ul", "ol") and self.lists:
            self.lists.pop()
        elif tag == "li":
            self.item = None
        elif tag in ("h1", "h2", "h3"):
            self.heading = False

    def handle_data(self, data):
        if not self.skipping:
            self.text.append(data)

    def close(self):
        super().close()
        self._flush()


def html_blocks(html: str) -> List[Block]:
    parser = _HTMLText()
    parser.feed(html)
    parser.close()
    return parser.blocks


def markdown_blocks(text: str) -> List[Block]:
    """A block for every non-empty line; "- ", "* ", "+ " and "1. " lines are list items, two
    spaces (or a tab) of indent a level deeper."""
    result = []
    for raw in text.splitlines():
        line = raw.strip()
        if not line:
            continue
        indent = len(raw.expandtabs(4)) - len(raw.expandtabs(4).lstrip())
        level = min(indent // 2, LIST_LEVELS - 1)
        bullet = BULLET_LINE.match(line)
        numbered = NUMBERED_LINE.match(line)
        if bullet and bullet.group(2).strip():
            result.append(Block(bullet.group(2).strip(), list_kind="bullet", level=level))
        elif numbered and numbered.group(2).strip():
            result.append(Block(numbered.group(2).strip(), list_kind="number", level=level))
        elif line.startswith("#"):
            result.append(Block(line.lstrip("#").strip(), heading=True))
        else:
            result.append(Block(line))
    return result


def paragraphs(text: str, content_type: str) -> List[Block]:
    if content_type == "html":
        return html_blocks(text)
    if content_type == "text":
        return [Block(line.strip()) for line in text.splitlines() if line.strip()]
    return markdown_blocks(text)


def build_docx(text: str, content_type: str) -> bytes:
    body = []
    numbered_lists = 0
    current_number = None
    previous = None
    for block in paragraphs(text, content_type):
        properties = ""
        if block.list_kind == "bullet":
            properties = '<w:pPr><w:numPr><w:ilvl w:val="%d"/><w:numId w:val="%d"/></w:numPr></w:pPr>' % (
                block.level, BULLET_LIST)
        elif block.list_kind == "number":
            # A numbered list runs on across its nested items and starts again after anything else.
            if current_number is None or previous is None or previous.list_kind is None:
                numbered_lists += 1
                current_number = BULLET_LIST + numbered_lists
            properties = '<w:pPr><w:numPr><w:ilvl w:val="%d"/><w:numId w:val="%d"/></w:numPr></w:pPr>' % (
                block.level, current_number)
        elif block.level and not block.heading:
            properties = '<w:pPr><w:ind w:left="%d"/></w:pPr>' % (720 * (block.level + 1))
        if block.list_kind is None:
            current_number = None
        previous = block
        run_props = "<w:rPr><w:b/><w:sz w:val=\"32\"/></w:rPr>" if block.heading else ""
        # &, < and > escaped as xml.sax.saxutils does, without the urllib.request it imports.
        safe = html.escape(INVALID_XML.sub("", block.text), quote=False)
        body.append('<w:p>%s<w:r>%s<w:t xml:space="preserve">%s</w:t></w:r></w:p>' % (properties, run_props, safe))
    if not body:
        body.append("<w:p/>")
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as package:
        package.writestr("[Content_Types].xml", CONTENT_TYPES)
        package.writestr("_rels/.rels", PACKAGE_RELS)
        package.writestr("word/_rels/document.xml.rels", DOCUMENT_RELS)
        package.writestr("word/numbering.xml", numbering_xml(numbered_lists))
        package.writestr("word/document.xml", DOCUMENT_HEAD + "".join(body) + DOCUMENT_TAIL)
    return buffer.getvalue()
