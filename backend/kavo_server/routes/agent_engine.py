"""The agent engine's status as the app reads it before an unprompted welcome."""

from .. import chat_agent, model_server
from . import mlx_server

# First-run flags are read from the preferences file, so a test or the settings window can set them.
FIRST_RUN_KEYS = ("first_run_validation_required", "first_run_ready_for_chat",
                  "first_run_proactive_welcome_enabled")


def local_model_env_installed(kavo_dir):
    """Whether the local model server is installed: its program under ~/.kavo/mlx-serve, or an
    older environment under ~/.kavo/mlx-venv with an interpreter."""
    if (kavo_dir / "mlx-serve" / "current" / "mlx-serve").is_file():
        return True
    bin_dir = kavo_dir / "mlx-venv" / "bin"
    return any((bin_dir / name).is_file() for name in ("python3", "python"))


def register(app):
    server = model_server.install(app)
    local = mlx_server.install(app)

    @app.get("preferences/mlx/status")
    def agent_engine_status(req):
        prefs = app.prefs.load()
        reply = {"agent_engine_probe": {"ok": True, "model_configured": chat_agent.model_config(prefs) is not None},
                 "venv_installed": local_model_env_installed(app.config.kavo_dir)}
        local_members = local.status_members()
        reply.update(local_members)
        # A scripted server may name its own "venv_installed"; a simulated server with a loaded
        # model reports itself running.
        if server.scripted() or not local_members.get("server_running"):
            reply.update(server.status(prefs))
        for key in FIRST_RUN_KEYS:
            if isinstance(prefs.get(key), bool):
                reply[key] = prefs[key]
        return 200, reply
