"""The terminal stream: what approved shell commands write, as it arrives ("terminal/stream")."""

from .. import approvals

CHANNEL = "terminal"


def register(app):
    def to_stream(text):
        app.bus.publish(CHANNEL, {"type": "terminal_output", "text": text})

    approvals.set_terminal_sink(to_stream)
    app.on_shutdown(lambda: approvals.set_terminal_sink(None))

    @app.get("terminal/stream")
    def terminal_stream(req):
        return app.bus.stream(CHANNEL)
