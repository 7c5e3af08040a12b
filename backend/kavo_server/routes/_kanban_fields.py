"""Values the task board and its named jobs read and write alike: time stamps and request texts."""

import time
from datetime import datetime, timezone

from ..server import HttpError

MAX_TEXT = 20000


def utc_stamp(ts=None):
    """One fixed-width UTC form for every time stamp the board compares as text."""
    moment = datetime.fromtimestamp(time.time() if ts is None else ts, tz=timezone.utc)
    return moment.strftime("%Y-%m-%dT%H:%M:%S.") + "%06dZ" % moment.microsecond


def body_text(body, key, default="", limit=MAX_TEXT):
    value = body.get(key, default)
    if value is None:
        return default
    if not isinstance(value, str) or len(value) > limit:
        raise HttpError(400, "%s must be text" % key)
    return value
