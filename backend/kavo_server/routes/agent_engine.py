"""The agent engine's status as the app reads it before an unprompted welcome."""

from .. import chat_agent, model_server

# First-run flags are read from the preferences file, so a test or the settings window can set them.
FIRST_RUN_KEYS = ("first_run_validation_required", "first_run_ready_for_chat",
                  "first_run_proactive_welcome_enabled")


def local_model_env_installed(kavo_dir):
    """Whether the local model server's environment exists under ~/.kavo/mlx-venv with an interpreter."""
    bin_dir = kavo_dir / "mlx-venv" / "bin"
    return any((bin_dir / name).is_file() for name in ("python3", "python"))


def register(app):
    server = model_server.install(app)

    @app.get("preferences/mlx/status")
    def agent_engine_status(req):
        prefs = app.prefs.load()
        reply = {"agent_engine_probe": {"ok": True, "model_configured": chat_agent.model_config(prefs) is not None},
                 "venv_installed": local_model_env_installed(app.config.kavo_dir)}
        # A scripted server may name its own "venv_installed".
        reply.update(server.status(prefs))
        for key in FIRST_RUN_KEYS:
            if isinstance(prefs.get(key), bool):
                reply[key] = prefs[key]
        return 200, reply
