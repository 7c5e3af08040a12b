"""The secrets Kavo itself keeps, by what they are, so that text the agent would store can be
checked against them: the keys and passwords of the preferences, the backend's access tokens, and
whatever the areas that keep secrets of their own register with `add_source` (plug-in settings,
webhook secrets, the chat encryption key).

A secret counts where it appears verbatim (its runs of white space read as one space, as the
stored text has them); one shorter than ANYWHERE_CHARACTERS only as a word of its own, so that a
short password does not eat into ordinary words, and one shorter than MIN_CHARACTERS not at all.
"""

from __future__ import annotations

import re

from . import pref_secrets
from .lazy_pattern import LazyPattern

TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Callable, Iterable, List, Tuple

MIN_CHARACTERS = 4
ANYWHERE_CHARACTERS = 8
REMOVED_TEXT = "[%s removed]"
# What REMOVED_TEXT leaves in a text (every name starts with "the" or "a").
REMOVED_PATTERN = LazyPattern(r"\[(?:the|a|an) [^\[\]]*? removed\]")

if TYPE_CHECKING:
    Source = Callable[[], Iterable[Tuple[str, str]]]


def add_source(app, source: Source) -> None:
    """`source()` yields (what it is, value) of every secret an area keeps."""
    app.state.setdefault("known_secret_sources", []).append(source)


def known_secrets(app) -> List[Tuple[str, str]]:
    """(what it is, value) of every secret Kavo keeps; a source that fails raises, since what it
    keeps cannot be checked then."""
    found = list(pref_secrets.named_secrets(app.prefs.load()))
    found += [("the backend's access token", token) for token in (app.config.token, app.config.bridge_token)]
    for source in app.state.get("known_secret_sources", []):
        found += list(source())
    return [(name, " ".join(value.split())) for name, value in found
            if isinstance(value, str) and len(" ".join(value.split())) >= MIN_CHARACTERS]


def without_known_secrets(app, text: str) -> Tuple[str, List[str]]:
    """`text` with every secret Kavo keeps that it holds replaced by "[<what it is> removed]", and
    what those secrets are, in the order the text holds them."""
    removed: List[str] = []
    # The longest first: a secret that holds a shorter one goes whole.
    for name, value in sorted(known_secrets(app), key=lambda entry: -len(entry[1])):
        if len(value) >= ANYWHERE_CHARACTERS:
            pattern = re.escape(value)
        else:
            pattern = r"(?<![^\W_])%s(?![^\W_])" % re.escape(value)
        text, count = re.subn(pattern, lambda _: REMOVED_TEXT % name, text)
        if count and name not in removed:
            removed.append(name)
    return text, sorted(removed, key=lambda name: text.find(REMOVED_TEXT % name))
