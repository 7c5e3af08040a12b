"""A small Word document writer: paragraphs of text, headings in bold, in a real .docx package."""

from __future__ import annotations

import io
import re
import zipfile
from html.parser import HTMLParser
from typing import List, Tuple
from xml.sax.saxutils import escape

CONTENT_TYPES = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
    '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
    '<Default Extension="xml" ContentType="application/xml"/>'
    '<Override PartName="/word/document.xml"'
    ' ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>'
    '</Types>'
)
PACKAGE_RELS = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
    '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
    '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument"'
    ' Target="word/document.xml"/>'
    '</Relationships>'
)
DOCUMENT_HEAD = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
    '<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>'
)
DOCUMENT_TAIL = '</w:body></w:document>'
# XML 1.0 allows no other control characters.
INVALID_XML = re.compile("[\x00-\x08\x0b\x0c\x0e-\x1f]")


class _HTMLText(HTMLParser):
    BLOCKS = {"p", "div", "br", "li", "tr", "h1", "h2", "h3", "h4", "h5", "h6", "section", "article"}
    SKIPPED = {"script", "style", "head"}

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.parts: List[str] = []
        self.skipping = 0

    def handle_starttag(self, tag, attrs):
        if tag in self.SKIPPED:
            self.skipping += 1
        elif tag in self.BLOCKS:
            self.parts.append("\n")
        if tag in ("h1", "h2", "h3"):
            self.parts.append("# ")

    def handle_endtag(self, tag):
        if tag in self.SKIPPED and self.skipping:
            self.skipping -= 1
        elif tag in self.BLOCKS:
            self.parts.append("\n")

    def handle_data(self, data):
        if not self.skipping:
            self.parts.append(data)


def html_to_text(html: str) -> str:
    parser = _HTMLText()
    parser.feed(html)
    parser.close()
    return "".join(parser.parts)


def paragraphs(text: str, content_type: str) -> List[Tuple[str, bool]]:
    """(text, heading) for every non-empty line."""
    if content_type == "html":
        text = html_to_text(text)
    result = []
    for line in text.splitlines():
        line = line.strip()
        if not line:
            continue
        heading = content_type != "text" and line.startswith("#")
        if heading:
            line = line.lstrip("#").strip()
        result.append((line, heading))
    return result


def build_docx(text: str, content_type: str) -> bytes:
    body = []
    for line, heading in paragraphs(text, content_type):
        run_props = "<w:rPr><w:b/><w:sz w:val=\"32\"/></w:rPr>" if heading else ""
        safe = escape(INVALID_XML.sub("", line))
        body.append('<w:p><w:r>%s<w:t xml:space="preserve">%s</w:t></w:r></w:p>' % (run_props, safe))
    if not body:
        body.append("<w:p/>")
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as package:
        package.writestr("[Content_Types].xml", CONTENT_TYPES)
        package.writestr("_rels/.rels", PACKAGE_RELS)
        package.writestr("word/document.xml", DOCUMENT_HEAD + "".join(body) + DOCUMENT_TAIL)
    return buffer.getvalue()
