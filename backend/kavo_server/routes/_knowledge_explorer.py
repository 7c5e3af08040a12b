"""What the connections explorer shows beyond themes and entities, worked out from the stored
documents: contradictions between claims of different documents (by negation, by number or by
polarity) and the folders whose connections index is missing or unreadable.

Helpers for routes/knowledge.py; no routes of their own.
"""

import json
import re
from ..lazy_pattern import LazyPattern

_WORD = LazyPattern(r"[a-z0-9]+")
_NUMBER = LazyPattern(r"\b\d+(?:[.,]\d+)?\b")
_NEGATIONS = {"not", "never", "no", "none", "cannot", "isn't", "doesn't", "don't", "wasn't", "aren't", "won't"}
_POLAR_PAIRS = [("increase", "decrease"), ("increases", "decreases"), ("rise", "fall"), ("rises", "falls"),
                ("more", "less"), ("higher", "lower"), ("positive", "negative"), ("good", "bad"),
                ("safe", "unsafe"), ("growing", "shrinking"), ("gains", "loses"), ("true", "false")]


def _words(text):
    return _WORD.findall(text.lower().replace("n't", " not"))


def _overlap(a, b):
    """Share of the smaller word set that both texts use (0 when either is empty)."""
    first, second = set(a), set(b)
    if not first or not second:
        return 0.0
    return len(first & second) / min(len(first), len(second))


def contradiction_kind(text_a, text_b):
    """"negation", "numeric", "polarity" or None for two claims about the same thing."""
    words_a, words_b = _words(text_a), _words(text_b)
    plain_a = [w for w in words_a if w not in _NEGATIONS]
    plain_b = [w for w in words_b if w not in _NEGATIONS]
    negated_a = len(plain_a) != len(words_a)
    negated_b = len(plain_b) != len(words_b)
    if negated_a != negated_b and _overlap(plain_a, plain_b) >= 0.8:
        return "negation"
    numbers_a, numbers_b = _NUMBER.findall(text_a), _NUMBER.findall(text_b)
    if numbers_a and numbers_b and numbers_a != numbers_b:
        rest_a = [w for w in plain_a if not w[0].isdigit()]
        rest_b = [w for w in plain_b if not w[0].isdigit()]
        if _overlap(rest_a, rest_b) >= 0.7:
            return "numeric"
    set_a, set_b = set(plain_a), set(plain_b)
    for one, other in _POLAR_PAIRS:
        if (one in set_a and other in set_b) or (other in set_a and one in set_b):
            rest_a = set_a - {one, other}
            rest_b = set_b - {one, other}
            if _overlap(rest_a, rest_b) >= 0.6:
                return "polarity"
    return None


def contradictions(slug, claims, entities, names):
    """Contradictions among one folder's claims: pairs from different documents that name the
    same entity and disagree. `names` maps document ids to file names."""
    found = []
    for entity in entities:
        label = entity["label"]
        about = [c for c in claims if label.lower() in c["claim_text"].lower()]
        for index, first in enumerate(about):
            for second in about[index + 1:]:
                if first["source_slug"] == second["source_slug"]:
                    continue
                kind = contradiction_kind(first["claim_text"], second["claim_text"])
                if not kind:
                    continue
                found.append({
                    "id": "%s:%s:%s" % (entity["entity_key"], first["source_slug"], second["source_slug"]),
                    "entity_key": entity["entity_key"], "entity_label": label, "kind": kind, "confidence": 0.6,
                    "corpus_slug": slug,
                    "claim_a": {"id": first["id"], "text": first["claim_text"], "source_slug": first["source_slug"],
                                "source_name": names.get(first["source_slug"], "")},
                    "claim_b": {"id": second["id"], "text": second["claim_text"], "source_slug": second["source_slug"],
                                "source_name": names.get(second["source_slug"], "")},
                })
    return found


def missing_index_entry(row, stored_index):
    """The folder's entry of "missing_connections_index", or None: a stored connections index
    that does not parse is "corrupt"."""
    if not stored_index.is_file():
        return None
    try:
        json.loads(stored_index.read_text("utf-8"))
    except (ValueError, UnicodeDecodeError):
        return {"slug": row["slug"], "label": row["label"], "reason": "corrupt"}
    return None
