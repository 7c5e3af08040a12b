"""Changes that need the device owner's password in the app carry its proof.

The app checks the owner's password, then signs the exact request with the key it handed this
process at launch (KAVO_OWNER_KEY): X-Kavo-Owner-Proof is the hex HMAC-SHA256 of
"<method>\\n<encoded path>\\n<body>". The auth token alone is not enough for such a change; without
a key (a backend started by hand) no change of this kind is accepted.
"""

from __future__ import annotations

import hashlib
import hmac

from .server import HttpError

HEADER = "X-Kavo-Owner-Proof"
# Abilities whose raise to "allowed" needs the owner's password ("notify" is not offered for them).
PRIVILEGED_ABILITIES = frozenset({"email_send"})
REFUSAL = "owner_confirmation_required"


def proof_for(key: str, method: str, path: str, body: bytes) -> str:
    message = method.encode("utf-8") + b"\n" + path.encode("utf-8") + b"\n" + body
    return hmac.new(key.encode("utf-8"), message, hashlib.sha256).hexdigest()


def is_confirmed(app, req) -> bool:
    key = app.config.owner_key
    given = req.headers.get(HEADER) or ""
    if not key or not given:
        return False
    expected = proof_for(key, req.method, req.path, req.body)
    return hmac.compare_digest(expected.encode("ascii"), given.strip().encode("utf-8", "replace"))


def require(app, req, what: str) -> None:
    """403 unless the request carries the owner's proof; `what` names the change."""
    if not is_confirmed(app, req):
        message = "%s needs the device owner's password in Kavo." % what
        raise HttpError(403, REFUSAL, payload={"error": REFUSAL, "message": message})
