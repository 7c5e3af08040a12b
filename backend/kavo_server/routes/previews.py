"""Video preview requests from the chat's video chips.

The real backend opens the video in a preview window. The stand-in checks the link against the
same small rule set the app uses (the recognised hosts of five video services), never fetches
anything, stores each accepted request and publishes it on the "display_requests" channel, where
a window of the app (or a test) can pick it up. Links it cannot preview are refused with 422, so
the app falls back to the browser.
"""

import time
from urllib.parse import urlsplit

from ..server import HttpError

VIDEO_HOSTS = {
    "youtube.com": "youtube", "www.youtube.com": "youtube", "m.youtube.com": "youtube",
    "music.youtube.com": "youtube", "youtube-nocookie.com": "youtube", "www.youtube-nocookie.com": "youtube",
    "youtu.be": "youtube", "www.youtu.be": "youtube",
    "vimeo.com": "vimeo", "www.vimeo.com": "vimeo", "m.vimeo.com": "vimeo", "player.vimeo.com": "vimeo",
    "twitch.tv": "twitch", "www.twitch.tv": "twitch", "m.twitch.tv": "twitch", "player.twitch.tv": "twitch",
    "kick.com": "kick", "www.kick.com": "kick", "player.kick.com": "kick",
    "rumble.com": "rumble", "www.rumble.com": "rumble",
}
MAX_URL_LENGTH = 4096
MAX_TITLE_LENGTH = 300
MAX_THREAD_ID_LENGTH = 256


def video_platform(url: str):
    """The service word of an http(s) link on a recognised video host, else None."""
    try:
        parts = urlsplit(url)
    except ValueError:
        return None
    if parts.scheme.lower() not in ("http", "https") or parts.username or parts.password:
        return None
    host = (parts.hostname or "").lower()
    platform = VIDEO_HOSTS.get(host)
    if platform is None:
        return None
    if len(parts.path) <= 1 and not parts.query:
        return None
    return platform


def _checked_body(req):
    body = req.json_object()
    url = body.get("url")
    thread_id = body.get("thread_id")
    title = body.get("title")
    if not isinstance(url, str) or not url.strip() or len(url) > MAX_URL_LENGTH:
        raise HttpError(400, "url must be a non-empty string")
    if not isinstance(thread_id, str) or len(thread_id) > MAX_THREAD_ID_LENGTH:
        raise HttpError(400, "thread_id must be a string")
    if title is not None and (not isinstance(title, str) or len(title) > MAX_TITLE_LENGTH):
        raise HttpError(400, "title must be a string")
    return url.strip(), thread_id, (title.strip() or None) if isinstance(title, str) else None


def register(app):
    app.migrate("previews", [
        "CREATE TABLE IF NOT EXISTS video_previews ("
        " id INTEGER PRIMARY KEY AUTOINCREMENT, thread_id TEXT NOT NULL, url TEXT NOT NULL,"
        " platform TEXT NOT NULL, title TEXT, created_at REAL NOT NULL)",
    ])

    @app.post("preview/web_video")
    def request_video_preview(req):
        url, thread_id, title = _checked_body(req)
        platform = video_platform(url)
        if platform is None:
            raise HttpError(422, "not a previewable video link")
        now = time.time()
        with app.db.transaction() as tx:
            cursor = tx.execute(
                "INSERT INTO video_previews (thread_id, url, platform, title, created_at) VALUES (?, ?, ?, ?, ?)",
                (thread_id, url, platform, title, now))
            preview_id = cursor.lastrowid
        preview = {"id": preview_id, "thread_id": thread_id, "url": url, "platform": platform,
                   "title": title, "created_at": now}
        app.bus.publish("display_requests", {"type": "display_request", "kind": "video", **preview})
        return {"ok": True, "preview": preview}

    @app.get("preview/web_video")
    def list_video_previews(req):
        thread_id = req.query.get("thread_id")
        if thread_id is None:
            rows = app.db.query("SELECT * FROM video_previews ORDER BY id")
        else:
            rows = app.db.query("SELECT * FROM video_previews WHERE thread_id = ? ORDER BY id", (thread_id,))
        return {"previews": [dict(row) for row in rows]}
