"""Changes that need the device owner's password in the app carry its proof.

The app checks the owner's password, then signs the exact request with the key it handed this
process at launch (KAVO_OWNER_KEY): X-Kavo-Owner-Proof is "<nonce>:<mac>", the mac being the hex
HMAC-SHA256 of "<nonce>\\n<auth token>\\n<method>\\n<encoded path>\\n<body>". A proof counts once:
the nonce is remembered, so the same bytes sent again are refused, and the auth token signed in
ties it to this backend process (a restarted one has another). The auth token alone is not enough
for such a change; without a key (a backend started by hand) no change of this kind is accepted.
"""

from __future__ import annotations

import re
import threading

from .server import HttpError
from .lazy_pattern import LazyPattern
from .lazy_module import hashlib, hmac, secrets

HEADER = "X-Kavo-Owner-Proof"
# Abilities whose raise to "allowed" needs the owner's password ("notify" is not offered for them).
PRIVILEGED_ABILITIES = frozenset({"email_send"})
REFUSAL = "owner_confirmation_required"
_NONCE = LazyPattern(r"[0-9a-f]{32}")
# Set on a request once its proof was accepted, so a route that asks twice does not spend it twice.
_CONFIRMED_ATTR = "_owner_proof_confirmed"


def proof_for(key: str, token: str, method: str, path: str, body: bytes, nonce: str | None = None) -> str:
    nonce = nonce if nonce is not None else secrets.token_hex(16)
    message = b"\n".join(part.encode("utf-8") for part in (nonce, token, method, path)) + b"\n" + body
    return nonce + ":" + hmac.new(key.encode("utf-8"), message, hashlib.sha256).hexdigest()


class SpentNonces:
    """Nonces of proofs already accepted by this process."""

    def __init__(self):
        self._lock = threading.Lock()
        self._spent: set[str] = set()

    def spend(self, nonce: str) -> bool:
        """True the first time `nonce` is seen."""
        with self._lock:
            if nonce in self._spent:
                return False
            self._spent.add(nonce)
            return True


def _spent_nonces(app) -> SpentNonces:
    return app.state.setdefault("owner_proof_nonces", SpentNonces())


def is_confirmed(app, req) -> bool:
    if getattr(req, _CONFIRMED_ATTR, False):
        return True
    key = app.config.owner_key
    nonce, _, given = (req.headers.get(HEADER) or "").strip().partition(":")
    if not key or not given or not _NONCE.fullmatch(nonce):
        return False
    expected = proof_for(key, app.config.token, req.method, req.path, req.body, nonce)
    if not hmac.compare_digest(expected.encode("ascii"), (nonce + ":" + given).encode("utf-8", "replace")):
        return False
    if not _spent_nonces(app).spend(nonce):
        return False
    setattr(req, _CONFIRMED_ATTR, True)
    return True


def require(app, req, what: str) -> None:
    """403 unless the request carries the owner's proof; `what` names the change."""
    if not is_confirmed(app, req):
        message = "%s needs the device owner's password in Kavo." % what
        raise HttpError(403, REFUSAL, payload={"error": REFUSAL, "message": message})
