"""A page's own name, read from its markup (loaded by the requests that title a page)."""

from __future__ import annotations

from html.parser import HTMLParser

PAGE_TITLE_TAGS = {"title", "h1", "h2", "h3", "h4", "h5", "h6"}


class _PageTitleReader(HTMLParser):
    """Collects the text of a page's <title> and of its first heading."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.title = ""
        self.heading = ""
        self._open = None
        self._text = []

    def handle_starttag(self, tag, attrs):
        if self._open is None and tag in PAGE_TITLE_TAGS:
            self._open, self._text = tag, []

    def handle_endtag(self, tag):
        if tag != self._open:
            return
        text = " ".join("".join(self._text).split())
        if tag == "title":
            self.title = self.title or text
        else:
            self.heading = self.heading or text
        self._open = None

    def handle_data(self, data):
        if self._open is not None:
            self._text.append(data)


def page_title(page: str) -> str:
    """A page's own name: its <title>, else its first heading; "" when it has neither."""
    reader = _PageTitleReader()
    try:
        reader.feed(page)
        reader.close()
    except Exception:  # a page too broken to read keeps the title it was given
        return ""
    return reader.title or reader.heading
