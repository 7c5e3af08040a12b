"""Request authentication: every request carries the per-launch token."""

from __future__ import annotations

# hmac.compare_digest itself where Python is built without OpenSSL: importing hmac would load
# OpenSSL, a large part of the start, for this one comparison.
from _operator import _compare_digest as compare_digest

TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Mapping, Optional

TOKEN_HEADER = "X-Auth-Token"
# WebSocket clients of the app put the token in this query item instead of a
# header; it is honoured on upgrade requests only.
WS_TOKEN_QUERY = "auth_token"
# The app's embedded live page carries the token in this cookie; it is honoured
# only for the requests that page itself makes (see COOKIE_PATHS).
AUTH_COOKIE = "kavo_auth"
COOKIE_PATHS = frozenset({"live_view"})


def _as_bytes(value: str) -> bytes:
    return value.encode("utf-8", "surrogateescape")


def token_matches(expected: str, presented: Optional[str]) -> bool:
    if not expected or presented is None:
        return False
    return compare_digest(_as_bytes(expected), _as_bytes(presented))


def cookie_token(headers) -> Optional[str]:
    """The value of the auth cookie, or None when the request carries none (or an unreadable one)."""
    raw = headers.get("Cookie")
    if not raw:
        return None
    from http.cookies import CookieError, SimpleCookie  # most requests carry no cookie: not at start

    jar = SimpleCookie()
    try:
        jar.load(raw)
    except CookieError:
        return None
    morsel = jar.get(AUTH_COOKIE)
    return morsel.value if morsel is not None else None


def is_authorized(expected: str, headers, query: Mapping[str, str], websocket_upgrade: bool = False,
                  cookie_allowed: bool = False) -> bool:
    if token_matches(expected, headers.get(TOKEN_HEADER)):
        return True
    if websocket_upgrade and WS_TOKEN_QUERY in query:
        return token_matches(expected, query[WS_TOKEN_QUERY])
    if cookie_allowed:
        return token_matches(expected, cookie_token(headers))
    return False
