"""The backend's log: one line per message on standard error,
"kavo_backend LEVEL name: message", a traceback after it for `exception`.

Not the standard library's `logging`: importing it (with traceback, linecache, tokenize and
string) costs about 6 ms, all of it before the ready line the app waits for, and these few
calls are all the backend uses. Modules take `log = logs.get("kavo.<area>")`.
"""

from __future__ import annotations

import contextlib
import sys
import threading

TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Iterator, List, Tuple

DEBUG = 10
INFO = 20
WARNING = 30
ERROR = 40
_LEVEL_NAMES = {DEBUG: "DEBUG", INFO: "INFO", WARNING: "WARNING", ERROR: "ERROR"}
# The standard library's names; above ERROR nothing of the backend's is written.
_LEVELS_BY_NAME = {"NOTSET": 0, "DEBUG": DEBUG, "INFO": INFO, "WARNING": WARNING, "WARN": WARNING,
                   "ERROR": ERROR, "CRITICAL": 50, "FATAL": 50}

_lock = threading.Lock()
_threshold = INFO
# Replaced whole under the lock, so a reader never sees it change while it looks.
_captures: Tuple["_Capture", ...] = ()


def set_level(name: str) -> None:
    """The lowest level written, by the standard library's name ("DEBUG", "INFO", "WARNING",
    "ERROR" ...); another name means INFO."""
    global _threshold
    _threshold = _LEVELS_BY_NAME.get(name.upper(), INFO)


class Logger:
    __slots__ = ("name",)

    def __init__(self, name: str):
        self.name = name

    def isEnabledFor(self, level: int) -> bool:
        return level >= _threshold or any(c.takes(self.name, level) for c in _captures)

    def debug(self, msg: str, *args) -> None:
        self._log(DEBUG, msg, args, False)

    def info(self, msg: str, *args) -> None:
        self._log(INFO, msg, args, False)

    def warning(self, msg: str, *args) -> None:
        self._log(WARNING, msg, args, False)

    def error(self, msg: str, *args, exc_info: bool = False) -> None:
        self._log(ERROR, msg, args, exc_info)

    def exception(self, msg: str, *args) -> None:
        self._log(ERROR, msg, args, True)

    def _log(self, level: int, msg: str, args: tuple, exc_info: bool) -> None:
        if not self.isEnabledFor(level):
            return
        try:
            text = msg % args if args else str(msg)
        except (TypeError, ValueError):
            # A wrong format is the caller's slip; the message still says what it can.
            text = "%s %r" % (msg, args)
        if exc_info and sys.exc_info()[0] is not None:
            import traceback

            text += "\n" + traceback.format_exc().rstrip("\n")
        level_name = _LEVEL_NAMES[level]
        with _lock:
            for capture in _captures:
                if capture.takes(self.name, level):
                    capture.lines.append("%s:%s:%s" % (level_name, self.name, text))
            if level >= _threshold:
                _write("kavo_backend %s %s: %s\n" % (level_name, self.name, text))


def _write(line: str) -> None:
    stream = sys.stderr
    if stream is None:
        return
    try:
        stream.write(line)
        stream.flush()
    except (OSError, ValueError):
        pass  # standard error closed or gone: nowhere left to say it


def get(name: str) -> Logger:
    return Logger(name)


class _Capture:
    def __init__(self, name: str, level: int):
        self.name = name
        self.level = level
        self.lines: List[str] = []

    def takes(self, name: str, level: int) -> bool:
        return level >= self.level and (name == self.name or name.startswith(self.name + "."))


@contextlib.contextmanager
def capture(name: str, level: int = INFO) -> Iterator[List[str]]:
    """Also collects the messages of `name` and the loggers under it at `level` and above, as
    "LEVEL:name:message", while the block runs; for tests."""
    taken = _Capture(name, level)
    global _captures
    with _lock:
        _captures = _captures + (taken,)
    try:
        yield taken.lines
    finally:
        with _lock:
            _captures = tuple(c for c in _captures if c is not taken)
