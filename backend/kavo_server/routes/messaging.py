"""The messaging gateway's two checks for the Messaging pane.

"_config_messaging" itself lives in the preferences (its Discord "token" is a secret: stored once,
reported as "token_set"). POST "preferences/messaging/imessage/test" {"self_handles", "prefix"}
asks the app's bridge: /messages/self_candidates finds the user's Note-to-Self conversations, and
/messages/poll reads the most recent Note-to-Self messages (up to 50) of the given handles (the
candidates when none are given), counting those that start with the trigger prefix. The reply is
{"ok": true, "matched_last_7_days", "candidates"} or {"ok": false, "error"}. POST
"preferences/messaging/discord/test" cannot reach Discord (the stand-in has no outside network)
and says so.
"""

from __future__ import annotations

from .bridge_client import bridge_request

POLL_LIMIT = 50


def register(app):
    @app.post("preferences/messaging/imessage/test")
    def imessage_test(req):
        body = req.json_object(allow_empty=True)
        handles = body.get("self_handles")
        handles = [h.strip() for h in handles if isinstance(h, str) and h.strip()] if isinstance(handles, list) else []
        prefix = body.get("prefix") if isinstance(body.get("prefix"), str) else ""

        status, found = bridge_request(app.config, "GET", "messages/self_candidates")
        if status is None:
            return 200, {"ok": False, "error": "Kavo's bridge isn't connected, so Messages can't be checked."}
        if status != 200 or not isinstance(found, dict):
            return 200, {"ok": False, "error": "The bridge couldn't check Messages access."}
        if found.get("ok") is not True:
            message = found.get("message")
            return 200, {"ok": False, "error": message if isinstance(message, str) else "Messages can't be read."}
        candidates = [c.get("handle") for c in found.get("candidates") or [] if isinstance(c, dict) and isinstance(c.get("handle"), str)]

        wanted = handles or candidates
        matched = 0
        if wanted:
            status, polled = bridge_request(app.config, "GET", "messages/poll",
                                            {"after_rowid": "0", "limit": str(POLL_LIMIT), "self_handles": ",".join(wanted)})
            if status != 200 or not isinstance(polled, dict):
                return 200, {"ok": False, "error": "The bridge couldn't read Messages."}
            if polled.get("ok") is not True:
                message = polled.get("message")
                return 200, {"ok": False, "error": message if isinstance(message, str) else "Messages can't be read."}
            folded = prefix.strip().casefold()
            for row in polled.get("messages") or []:
                text = row.get("text") if isinstance(row, dict) else None
                if isinstance(text, str) and (not folded or text.strip().casefold().startswith(folded)):
                    matched += 1
        return 200, {"ok": True, "matched_last_7_days": matched, "candidates": candidates}

    @app.post("preferences/messaging/discord/test")
    def discord_test(req):
        body = req.json_object(allow_empty=True)
        token = body.get("token")
        if not isinstance(token, str) or not token.strip():
            return 200, {"ok": False, "error": "Enter a bot token first."}
        return 200, {"ok": False, "error": "The stand-in backend has no outside network, so it can't reach Discord to test this token."}
