"""The secrets Kavo itself keeps (the settings' keys and passwords, the plug-ins' secret
settings), and where one of them stands verbatim in a text.

A question shows such a stretch as a mark naming the secret instead of its characters: the name
comes from where Kavo keeps the value, never from the text, so a text cannot make anything else
look like a secret.
"""

from __future__ import annotations

import re
from typing import Any, Dict, List, Tuple

from . import pref_secrets

# Shorter values are too likely to stand in a text by chance (a word, a program's name): a
# mark in their place would hide what the text says.
MIN_LENGTH = 8
# Characters that cannot change how the shell reads a command: a value holding any other (white
# space, a quote, an operator, an expansion) is never hidden, so a mark never hides structure.
_INERT = re.compile(r"[A-Za-z0-9_.+/=:@%,^-]+")
PLUGIN_PREFIX = "plugin:"


def stored_secrets(prefs: Dict[str, Any], plugin_secrets: Any) -> List[Tuple[str, str]]:
    """(name, value) of every secret kept that a mark may stand for: a setting's shape of keys
    joined by "." ("*" for a list's entry), or "plugin:<slug>" for a plug-in's secret setting."""
    found: List[Tuple[str, str]] = []
    for entry in pref_secrets.split_secrets(prefs)[1]:
        shape = [pref_secrets.EACH if isinstance(step, dict) else step for step in entry["path"]]
        found.append((".".join(shape), entry["value"]))
    if isinstance(plugin_secrets, dict):
        for slug, values in plugin_secrets.items():
            if not isinstance(slug, str) or not isinstance(values, dict):
                continue
            for value in values.values():
                if pref_secrets.is_secret_value(value):
                    found.append((PLUGIN_PREFIX + slug, value))
    return [(name, value) for name, value in found if len(value) >= MIN_LENGTH and _INERT.fullmatch(value)]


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


KEPT_SECRET_TEXT = "[a secret Kavo keeps]"


def without_secrets(text: str, secrets: List[Tuple[str, str]]) -> str:
    """`text` with every kept secret's value replaced by a plain mention of it: for what is
    shown or stored beside the question (a tool's card, the conversation's history)."""
    for _, value in sorted(secrets, key=lambda pair: -len(pair[1])):
        text = text.replace(value, KEPT_SECRET_TEXT)
    return text
