"""The plug-ins' live event stream.

GET plugin_stream/stream?thread_id=<id> streams the events plug-ins publish on the bus channel
"plugin_stream" (test hosts publish with POST test/publish/plugin_stream), after a first
"plugin_stream_connected" event. No plug-in here ties its events to a thread, so every id
("__all__" included) gets them all.
"""

from __future__ import annotations

from ..server import HttpError

CHANNEL = "plugin_stream"


def register(app):
    @app.get("plugin_stream/stream")
    def plugin_stream(req):
        thread_id = req.query.get("thread_id", "")
        if not isinstance(thread_id, str) or not thread_id:
            raise HttpError(400, "thread_id required")
        return app.bus.stream(CHANNEL, initial=[{"type": "plugin_stream_connected", "thread_id": thread_id}])
