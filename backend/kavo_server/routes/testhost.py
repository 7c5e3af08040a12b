"""Diagnostic routes for test hosts only (KAVO_TEST_HOST=1).

They let the backend's own tests, and the app's integration tests, exercise
routing, query decoding, event streams and WebSockets end to end.
"""

from ..server import HttpError


def register(app):
    @app.get("test/routing/literal")
    def routing_literal(req):
        return 200, {"route": "literal"}

    @app.get("test/routing/<id>")
    def routing_placeholder(req):
        return 200, {"route": "placeholder", "id": req.params["id"]}

    @app.get("test/routing/<id>/items/<item>")
    def routing_nested(req):
        return 200, {"route": "nested", "id": req.params["id"], "item": req.params["item"]}

    @app.get("test/query")
    def query(req):
        return 200, {"query": req.query, "query_all": req.query_all}

    @app.route("POST", "test/echo")
    @app.route("PUT", "test/echo")
    @app.route("PATCH", "test/echo")
    @app.route("DELETE", "test/echo")
    def echo(req):
        return 200, {"method": req.method, "body": req.json}

    @app.post("test/publish/<channel>")
    def publish(req):
        event = req.json_object()
        return 200, {"delivered": app.bus.publish(req.params["channel"], event)}

    @app.get("test/subscribers/<channel>")
    def subscribers(req):
        return 200, {"count": app.bus.subscriber_count(req.params["channel"])}

    @app.get("test/events/<channel>")
    def events(req):
        return app.bus.stream(req.params["channel"], initial=[{"type": "subscribed"}])

    @app.get("test/fail")
    def fail(req):
        raise RuntimeError("deliberate failure")

    @app.get("test/teapot")
    def teapot(req):
        raise HttpError(418, "short and stout")

    @app.websocket("test/ws/echo")
    def ws_echo(req):
        def session(ws):
            for message in ws:
                if isinstance(message, str):
                    ws.send_text(message)
                else:
                    ws.send_bytes(message)
        return req.websocket(session)
