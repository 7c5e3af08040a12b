"""Regular expressions compiled at their first use.

Most of the backend's patterns serve requests a start never makes, and compiling them all at
import was a large part of the wait for the ready line.
"""

from __future__ import annotations

import re


class LazyPattern:
    """Stands in for `re.compile(source, flags)`: every attribute of the compiled pattern (match,
    sub, pattern, groups, ...) is the real one's, compiled the first time one is asked for."""

    __slots__ = ("_source", "_flags", "_compiled")

    def __init__(self, source, flags: int = 0):
        self._source = source
        self._flags = flags
        self._compiled = None

    def compiled(self) -> "re.Pattern":
        compiled = self._compiled
        if compiled is None:
            # Two threads may both compile it: each gets an equal pattern, and one is kept.
            compiled = re.compile(self._source, self._flags)
            self._compiled = compiled
        return compiled

    def __getattr__(self, name: str):
        return getattr(self.compiled(), name)

    def __repr__(self) -> str:
        return "LazyPattern(%r)" % (self._source,)
