"""Request authentication: every request carries the per-launch token."""

from __future__ import annotations

import hmac
from typing import Mapping, Optional

TOKEN_HEADER = "X-Auth-Token"
# WebSocket clients of the app put the token in this query item instead of a
# header; it is honoured on upgrade requests only.
WS_TOKEN_QUERY = "auth_token"


def _as_bytes(value: str) -> bytes:
    return value.encode("utf-8", "surrogateescape")


def token_matches(expected: str, presented: Optional[str]) -> bool:
    if not expected or presented is None:
        return False
    return hmac.compare_digest(_as_bytes(expected), _as_bytes(presented))


def is_authorized(expected: str, headers, query: Mapping[str, str], websocket_upgrade: bool = False) -> bool:
    if token_matches(expected, headers.get(TOKEN_HEADER)):
        return True
    if websocket_upgrade and WS_TOKEN_QUERY in query:
        return token_matches(expected, query[WS_TOKEN_QUERY])
    return False
