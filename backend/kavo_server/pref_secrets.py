"""Secrets the user types into the preferences (API keys, bot tokens, passwords).

A save that sets one sends it once; the backend keeps it (in the desktop's keyring, or in the
preferences file (0600) where no keyring answers: prefs_store) and never hands it back: a reply carries "<name>_set" in its place, computed here and never taken
from the client. A later save of the same object that leaves the secret out keeps the stored
one; "<name>_clear": true, an empty text or null removes it. The clear flag is a command and is
never stored.
"""

from __future__ import annotations

import copy

TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Any, Dict, Iterator, Optional, Tuple

SET_SUFFIX = "_set"
CLEAR_SUFFIX = "_clear"
# Stands for every entry of a list on the way to a secret.
EACH = "*"

# The key of the model endpoint that the Models pane's external API uses.
MODEL_API_KEY = ("backend_api_key",)

# Where each secret lives: the keys from the top level down to the object that holds it, then
# its name. The one list of secret preference keys; the application keeps the same list.
SECRET_PATHS: Tuple[Tuple[str, ...], ...] = (
    MODEL_API_KEY,
    ("_config_search", "brave_api_key"),
    ("_config_search", "tavily_api_key"),
    ("_config_knowledge", "firecrawl_api_key"),
    ("_config_messaging", "discord", "token"),              # the Discord bot token
    ("_config_email", "accounts", EACH, "password"),        # one per mail account
)

# What each secret is, as a sentence names it.
SECRET_NAMES: Dict[Tuple[str, ...], str] = {
    MODEL_API_KEY: "the model endpoint's API key",
    ("_config_search", "brave_api_key"): "the Brave Search API key",
    ("_config_search", "tavily_api_key"): "the Tavily API key",
    ("_config_knowledge", "firecrawl_api_key"): "the Firecrawl API key",
    ("_config_messaging", "discord", "token"): "the Discord bot token",
    ("_config_email", "accounts", EACH, "password"): "a mail account's password",
}

_MISSING = object()


def is_secret_value(value: Any) -> bool:
    return isinstance(value, str) and value.strip() != ""


def _value_at(obj: Any, keys) -> Any:
    for key in keys:
        if not isinstance(obj, dict) or key not in obj:
            return _MISSING
        obj = obj[key]
    return obj


def _holders(obj: Any, keys) -> Iterator[dict]:
    """Every object that the keys lead to, through each entry of a list at EACH."""
    if not keys:
        if isinstance(obj, dict):
            yield obj
        return
    head, rest = keys[0], keys[1:]
    if head == EACH:
        if isinstance(obj, list):
            for item in obj:
                yield from _holders(item, rest)
    elif isinstance(obj, dict) and head in obj:
        yield from _holders(obj[head], rest)


def _settle(holder: dict, sent: dict, stored: Optional[dict], name: str) -> None:
    clear = sent.get(name + CLEAR_SUFFIX) is True
    has_value = name in sent
    value = sent.get(name)
    holder.pop(name + SET_SUFFIX, None)
    holder.pop(name + CLEAR_SUFFIX, None)
    if has_value:
        if is_secret_value(value):
            holder[name] = value
        else:
            holder.pop(name, None)
    elif clear:
        holder.pop(name, None)
    elif name not in holder and stored is not None and is_secret_value(stored.get(name)):
        # The object was sent without its secret (the app's mirror never holds one): keep ours.
        holder[name] = stored[name]


def settle_saved(stored: Dict[str, Any], merged: Dict[str, Any], changes: Dict[str, Any]) -> None:
    """Apply the secret rules to `merged` (the stored preferences with `changes` merged in), in place.

    `merged` may share objects with `changes`; both are thrown away by the caller afterwards.
    """
    for path in SECRET_PATHS:
        keys, name = path[:-1], path[-1]
        if EACH in keys:
            # A list is always sent whole: each of its entries is as the client sent it.
            if _value_at(changes, keys[:keys.index(EACH)]) is _MISSING:
                continue
            for holder in _holders(merged, keys):
                _settle(holder, dict(holder), None, name)
            continue
        sent = _value_at(changes, keys)
        holder = _value_at(merged, keys)
        if not isinstance(sent, dict) or not isinstance(holder, dict):
            continue
        kept = _value_at(stored, keys)
        _settle(holder, sent, kept if isinstance(kept, dict) else None, name)


def public_view(prefs: Dict[str, Any]) -> Dict[str, Any]:
    """A copy of the preferences for a reply: every secret replaced by "<name>_set"."""
    view = copy.deepcopy(prefs)
    for path in SECRET_PATHS:
        keys, name = path[:-1], path[-1]
        for holder in _holders(view, keys):
            value = holder.pop(name, None)
            holder.pop(name + CLEAR_SUFFIX, None)
            holder[name + SET_SUFFIX] = is_secret_value(value)
    return view


def stored_secret(prefs: Dict[str, Any], path: Tuple[str, ...]) -> Optional[str]:
    """The stored value of a secret without a list on its way, or None."""
    value = _value_at(prefs, path)
    return value if is_secret_value(value) else None


def _list_step(index: int, item: Any) -> Dict[str, Any]:
    # An entry of a list is found again by its id where it has one, else by its place.
    step: Dict[str, Any] = {"index": index}
    if isinstance(item, dict) and isinstance(item.get("id"), str):
        step["id"] = item["id"]
    return step


def _walk(obj: Any, keys, steps) -> Iterator[Tuple[list, dict]]:
    """(steps taken, holder) for every object that the keys lead to."""
    if not keys:
        if isinstance(obj, dict):
            yield steps, obj
        return
    head, rest = keys[0], keys[1:]
    if head == EACH:
        if isinstance(obj, list):
            for index, item in enumerate(obj):
                yield from _walk(item, rest, steps + [_list_step(index, item)])
    elif isinstance(obj, dict) and head in obj:
        yield from _walk(obj[head], rest, steps + [head])


def split_secrets(prefs: Dict[str, Any]) -> Tuple[Dict[str, Any], list]:
    """A copy of the preferences without their secrets, and the secrets as entries
    {"path": [...], "value": text} that `with_secrets` puts back."""
    plain = copy.deepcopy(prefs)
    entries = []
    for path in SECRET_PATHS:
        keys, name = path[:-1], path[-1]
        for steps, holder in _walk(plain, keys, []):
            value = holder.pop(name, None)
            if is_secret_value(value):
                entries.append({"path": steps + [name], "value": value})
    return plain, entries


def _follow(obj: Any, step: Any) -> Any:
    if isinstance(step, str):
        return obj.get(step) if isinstance(obj, dict) else None
    if not isinstance(step, dict) or not isinstance(obj, list):
        return None
    wanted = step.get("id")
    if isinstance(wanted, str):
        for item in obj:
            if isinstance(item, dict) and item.get("id") == wanted:
                return item
        return None
    index = step.get("index")
    return obj[index] if isinstance(index, int) and 0 <= index < len(obj) else None


def with_secrets(prefs: Dict[str, Any], entries: Any) -> Dict[str, Any]:
    """The preferences with the secrets of `entries` put back where their holders still are."""
    merged = copy.deepcopy(prefs)
    for entry in entries if isinstance(entries, list) else ():
        if not isinstance(entry, dict) or not isinstance(entry.get("path"), list) or not entry["path"]:
            continue
        value, steps = entry.get("value"), entry["path"]
        shape = tuple(EACH if isinstance(step, dict) else step for step in steps)
        if not is_secret_value(value) or shape not in SECRET_PATHS:
            continue
        holder: Any = merged
        for step in steps[:-1]:
            holder = _follow(holder, step)
        if isinstance(holder, dict) and not is_secret_value(holder.get(steps[-1])):
            holder[steps[-1]] = value
    return merged


def named_secrets(prefs: Dict[str, Any]) -> Iterator[Tuple[str, str]]:
    """(what it is, value) of every secret the preferences hold."""
    for path in SECRET_PATHS:
        keys, name = path[:-1], path[-1]
        for holder in _holders(prefs, keys):
            if is_secret_value(holder.get(name)):
                yield SECRET_NAMES[path], holder[name]
