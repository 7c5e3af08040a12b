"""A scripted local model server for the app's start-up tests (test hosts only).

POST test/mlx/script {"mode": "starting"|"failing"|"never"|"downloading"|"off", "polls": n,
                      "message": text, "venv_installed": bool}
    "starting" and "downloading" come up after n status polls (default 2), "failing" reports
    "failed" after n polls, "never" stays warming; "off" removes the script.
GET  test/mlx/script -> {"polls": the status polls the script has answered}
"""

from .. import model_server
from ..server import HttpError


def register(app):
    server = model_server.install(app)

    @app.post("test/mlx/script")
    def script(req):
        body = req.json_object()
        mode = body.get("mode")
        if mode == "off":
            server.set_script(None)
            return 200, {"ok": True}
        if mode not in model_server.MODES:
            raise HttpError(400, "mode must be one of starting, failing, never, downloading, off")
        polls = body.get("polls", 2)
        if not isinstance(polls, int) or isinstance(polls, bool) or polls < 0:
            raise HttpError(400, "polls must be a whole number")
        message = body.get("message") if isinstance(body.get("message"), str) else None
        venv = body.get("venv_installed") if isinstance(body.get("venv_installed"), bool) else None
        server.set_script(model_server.ModelServerScript(mode, polls, message, venv))
        return 200, {"ok": True}

    @app.get("test/mlx/script")
    def script_state(req):
        return 200, {"polls": server.polls_seen()}
