"""The Models pane's "Check connection" for the external API.

POST "preferences/external/check" {"base_url"?, "model"?, "api_key"?} runs the path chat takes: it
lists the address's chat models (GET <base>/models, embedding models left out) and asks the chosen
model for a one-token completion, with the given key, else the stored one. Without a chosen model
the only listed one is asked; among several none is picked for the user, and the list is the
answer. It answers 200 {"ok", "message", "models", "model"?}: "message" says the outcome in words
("Connected: 2 chat models", "The server answered 401: check the API key", "No model list at this
address"…), counting the chat models and naming the embedding models left out, so the count
matches the list the user is offered. The key is never echoed or logged.
"""

from __future__ import annotations

import threading

from .. import chat_agent
from ..pref_secrets import MODEL_API_KEY, stored_secret

TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Any, Dict

LIST_SECONDS = 10
COMPLETION_SECONDS = 60


def _failure_message(failure: chat_agent.AgentError, step: str) -> str:
    if isinstance(failure, chat_agent.ModelHttpError):
        if failure.code in (401, 403):
            return "The server answered %d: check the API key." % failure.code
        if failure.code == 404 and step == "list":
            return "No model list at this address."
    return str(failure)


def _count_words(chat_models: int, embeddings: int) -> str:
    words = "1 chat model" if chat_models == 1 else "%d chat models" % chat_models
    if embeddings:
        words += " (%s left out)" % ("1 embedding model" if embeddings == 1 else "%d embedding models" % embeddings)
    return words


def check_connection(prefs: Dict[str, Any], body: Dict[str, Any]) -> Dict[str, Any]:
    given = body.get("base_url")
    base = chat_agent.normalize_base_url(given if isinstance(given, str) and given.strip()
                                         else str(prefs.get("backend_base_url") or ""))
    if not base:
        return {"ok": False, "message": "Enter the API base URL first.", "models": []}
    if not base.lower().startswith(("http://", "https://")) or any(c.isspace() for c in base):
        return {"ok": False, "message": "The address must start with http:// or https://.", "models": []}
    typed_key = body.get("api_key")
    key = typed_key.strip() if isinstance(typed_key, str) and typed_key.strip() else stored_secret(prefs, MODEL_API_KEY)
    config = chat_agent.ModelConfig(base, "", key or "")
    try:
        models, embeddings = chat_agent.list_models_and_embeddings(config, LIST_SECONDS)
    except chat_agent.AgentError as failure:
        return {"ok": False, "message": _failure_message(failure, "list"), "models": []}
    if not models:
        return {"ok": False, "message": "This address lists no chat model.", "models": []}
    count = _count_words(len(models), embeddings)
    wanted = body.get("model")
    model = wanted.strip() if isinstance(wanted, str) and wanted.strip() else ""
    if not model and len(models) > 1:
        return {"ok": True, "message": "Connected: %s. Choose the model to chat with." % count, "models": models}
    model = model or models[0]
    payload = {"model": model, "stream": True, "max_tokens": 1,
               "messages": [{"role": "user", "content": "Say OK."}]}
    try:
        for _ in chat_agent.stream_deltas(config, payload, threading.Event()):
            pass
    except chat_agent.AgentError as failure:
        return {"ok": False, "message": _failure_message(failure, "chat"), "models": models, "model": model}
    return {"ok": True, "message": "Connected: " + count, "models": models, "model": model}


def register(app):
    @app.post("preferences/external/check")
    def check_route(req):
        body = req.json if isinstance(req.json, dict) else {}
        return 200, check_connection(app.prefs.load(), body)
