"""Whether the chosen model endpoint answers right now, as the doctor and the trust summary show it."""

from __future__ import annotations

from . import chat_agent
from .routes import mlx_server

TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Any, Dict, Optional

PROBE_SECONDS = 2.0


def chosen_endpoint(app, prefs: dict) -> Optional[chat_agent.ModelConfig]:
    """The endpoint chat goes to; for the simulated local engine, the address it serves."""
    config = chat_agent.model_config(prefs)
    if config is None and chat_agent.uses_simulated_local_server(prefs):
        config = chat_agent.ModelConfig(mlx_server.install(app).listener.base_url(), "", "")
    return config


def endpoint_check(app, prefs: dict) -> Dict[str, Any]:
    """{"ok": True, "status"} when GET <base>/models answers 2xx, else {"ok": False, "error", "status"?}."""
    config = chosen_endpoint(app, prefs)
    if config is None:
        return {"ok": False, "error": "no model endpoint configured"}
    # The simulated engine answers only while this backend serves it: whatever else holds its
    # usual port (another user's Kavo) is not it.
    if chat_agent.model_config(prefs) is None and not mlx_server.install(app).listener.listening():
        return {"ok": False, "error": chat_agent.unreachable_words(config.base_url)}
    try:
        return {"ok": True, "status": chat_agent.probe_model_list(config, PROBE_SECONDS)}
    except chat_agent.ModelHttpError as failure:
        return {"ok": False, "status": failure.code, "error": str(failure)}
    except chat_agent.AgentError as failure:
        return {"ok": False, "error": str(failure)}
