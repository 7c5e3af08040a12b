"""Where a secret Kavo itself keeps (known_secrets) stands verbatim in a command.

A question shows such a stretch as a mark naming the secret instead of its characters: the name
is Kavo's own for the value, never taken from the command, so a command cannot make anything
else look like a secret.
"""

from __future__ import annotations

import re
from .lazy_pattern import LazyPattern

TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Any, Dict, List, Tuple

# Shorter values are too likely to stand in a command by chance (a word, a program's name): a
# mark in their place would hide what the command says.
MIN_LENGTH = 8
# Characters that cannot change how the shell reads a command: a value holding any other (white
# space, a quote, an operator, an expansion) is never hidden, so a mark never hides structure.
_INERT = LazyPattern(r"[A-Za-z0-9_.+/=:@%,^-]+")
KEPT_SECRET_TEXT = "[a secret Kavo keeps]"


def maskable(secrets: List[Tuple[str, str]]) -> List[Tuple[str, str]]:
    """The (name, value) pairs of known_secrets that a mark may stand for."""
    return [(name, value) for name, value in secrets if len(value) >= MIN_LENGTH and _INERT.fullmatch(value)]


def _utf16_length(text: str) -> int:
    return len(text.encode("utf-16-le", "surrogatepass")) // 2


def secret_spans(text: str, secrets: List[Tuple[str, str]]) -> List[Dict[str, Any]]:
    """Every verbatim stretch of a kept secret in `text`, as {"start", "length", "name"} in
    UTF-16 units (how the app counts), in order and never overlapping: where two overlap, the
    one that starts first (and then the longer) wins."""
    found = []
    for name, value in secrets:
        at = text.find(value)
        while at >= 0:
            found.append((at, -len(value), name))
            at = text.find(value, at + 1)
    spans: List[Dict[str, Any]] = []
    end = 0
    for at, negative_length, name in sorted(found):
        if at < end:
            continue
        length = -negative_length
        spans.append({"start": _utf16_length(text[:at]), "length": _utf16_length(text[at:at + length]),
                      "name": name})
        end = at + length
    return spans


def without_secrets(text: str, secrets: List[Tuple[str, str]]) -> str:
    """`text` with every kept secret's value replaced by a plain mention of it: for what is
    shown or stored beside the question (a tool's card, the conversation's history)."""
    for _, value in sorted(secrets, key=lambda pair: -len(pair[1])):
        text = text.replace(value, KEPT_SECRET_TEXT)
    return text
