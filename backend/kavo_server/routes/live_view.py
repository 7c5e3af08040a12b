"""The live page the app embeds: a conversation's recent activity as one self-contained HTML page.

GET live_view?thread_id=<id> -> text/html. Authenticated by the X-Auth-Token header or, for this
page only, by the cookie "kavo_auth" holding the same token (the embedded web view cannot add
headers). The page defines window.switchThread(id), which shows another conversation, and posts
"showImageInWindow" {"dataUrl"} through window.webkit.messageHandlers when an inline image is
clicked. It carries no script of outside origin and a strict Content-Security-Policy.
"""

from __future__ import annotations

import json

from ..server import HttpError, Response
from .chat import valid_thread_id

RECENT_MESSAGES = 30
EXCERPT_CHARACTERS = 600

_PAGE = """<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Kavo live view</title>
<style>
body {{ font: 13px system-ui, sans-serif; margin: 0; padding: 16px; background: #fafaf8; color: #222; }}
@media (prefers-color-scheme: dark) {{ body {{ background: #1c1c1e; color: #eee; }} }}
h1 {{ font-size: 15px; margin: 0 0 12px; }}
.row {{ padding: 8px 10px; margin: 0 0 8px; border-radius: 8px; background: rgba(127,127,127,0.10); }}
.role {{ font-size: 11px; font-weight: 600; opacity: 0.6; text-transform: uppercase; }}
.text {{ white-space: pre-wrap; }}
img.inline {{ max-width: 160px; max-height: 120px; cursor: zoom-in; display: block; margin-top: 6px; }}
.empty {{ opacity: 0.6; }}
</style></head>
<body data-thread-id="{thread_attr}">
<h1>{title}</h1>
<div id="rows">{rows}</div>
<script>
(function() {{
  function post(name, body) {{
    var handlers = window.webkit && window.webkit.messageHandlers;
    if (handlers && handlers[name]) handlers[name].postMessage(body);
  }}
  window.switchThread = function(id) {{
    if (typeof id !== "string" || !id) return;
    window.location.replace("live_view?thread_id=" + encodeURIComponent(id));
  }};
  document.addEventListener("click", function(event) {{
    var target = event.target;
    if (target && target.tagName === "IMG" && target.src.indexOf("data:") === 0)
      post("showImageInWindow", {{ dataUrl: target.src }});
  }});
}})();
</script>
</body></html>
"""

_CSP = ("default-src 'none'; img-src data:; style-src 'unsafe-inline'; script-src 'unsafe-inline'; "
        "base-uri 'none'; form-action 'none'; frame-ancestors 'none'")


def register(app):
    def row_html(row) -> str:
        import html

        role = "You" if row["role"] == "user" else "Kavo"
        text = row["content"] or ""
        if len(text) > EXCERPT_CHARACTERS:
            text = text[:EXCERPT_CHARACTERS - 1] + "\u2026"
        images = ""
        for url in json.loads(row["image_urls"] or "[]"):
            if isinstance(url, str) and url.startswith("data:image/") and "," in url:
                images += '<img class="inline" alt="" src="%s">' % html.escape(url, quote=True)
        return ('<div class="row"><div class="role">%s</div><div class="text">%s</div>%s</div>'
                % (role, html.escape(text), images))

    @app.get("live_view")
    def live_view(req):
        import html

        thread_id = req.query.get("thread_id", "")
        if not valid_thread_id(thread_id) or thread_id == "_invalid_id_":
            raise HttpError(400, "invalid thread id")
        rows = app.db.query(
            "SELECT role, content, image_urls FROM chat_messages WHERE thread_id = ? ORDER BY id DESC LIMIT ?",
            (thread_id, RECENT_MESSAGES))
        body = "".join(row_html(r) for r in reversed(rows)) or '<p class="empty">No activity yet.</p>'
        page = _PAGE.format(thread_attr=html.escape(thread_id, quote=True), title="Live view", rows=body)
        return Response.text(page, content_type="text/html; charset=utf-8",
                             headers={"Content-Security-Policy": _CSP, "X-Content-Type-Options": "nosniff",
                                      "Cache-Control": "no-store"})
