"""The Network pane's backend side: the local search engine's container, its one-step setup and the
browser extension's settings.

Nothing on the system changes: the container is a state machine kept in SQLite ("absent",
"stopped", "running"). Until the user chooses, search uses the local engine only once it is installed:
GET preferences shows "use_local_docker" false while nothing is stored for it and the container is absent
(a new user who skipped the local search setup). The setup runner (setup_runner.py) installs the engine: its "searxng" step
ends in finish_local_search_setup, with the engine running and "_config_search" switched to the
local engine. "browser_extension/settings" takes exactly one of
"agent_capture_enabled" (Bool) or "forget_extension_binding" (true) and answers the stored values.
"""

from __future__ import annotations

from ._audio_runtime import add_preference_view


ACTIONS = ("start", "stop", "restart", "remove")


def set_container_state(app, state):
    app.db.execute("INSERT INTO searxng_container (id, state) VALUES (1, ?) "
                   "ON CONFLICT(id) DO UPDATE SET state = excluded.state", (state,))


def container_state(app):
    row = app.db.execute("SELECT state FROM searxng_container WHERE id = 1").fetchone()
    return row[0] if row else "absent"


def uses_local_engine(app, search: dict) -> bool:
    """Whether search goes to the local engine: the stored choice, else whether it is installed."""
    chosen = search.get("use_local_docker")
    if chosen is not None:
        return chosen is not False and chosen != 0
    return container_state(app) != "absent"


def finish_local_search_setup(app):
    """The simulated install of the local search engine: the container runs and search uses it."""
    set_container_state(app, "running")
    app.prefs.update({"_config_search": {"use_local_docker": True}})


def register(app):
    app.migrate("settings_network", [
        "CREATE TABLE IF NOT EXISTS searxng_container (id INTEGER PRIMARY KEY CHECK (id = 1), state TEXT NOT NULL)",
        "CREATE TABLE IF NOT EXISTS searxng_setup (id INTEGER PRIMARY KEY CHECK (id = 1), started REAL NOT NULL, finished INTEGER NOT NULL)",
    ])

    def search_view():
        search = app.prefs.section("search")
        if "use_local_docker" in search:
            return {}
        section = dict(app.prefs.section("search", public=True))
        section["use_local_docker"] = uses_local_engine(app, search)
        return {"_config_search": section}

    add_preference_view(app, search_view)

    @app.get("preferences/searxng/status")
    def searxng_status(req):
        state = container_state(app)
        return 200, {"status": "not installed" if state == "absent" else state}

    def container_action(action):
        def handle(req):
            state = container_state(app)
            if action == "remove":
                set_container_state(app, "absent")
                app.prefs.update({"_config_search": {"use_local_docker": False}})
                return 200, {"ok": True, "message": "SearXNG container removed."}
            if state == "absent":
                return 200, {"ok": False, "error": "SearXNG is not installed. Run Setup first."}
            if action == "stop":
                set_container_state(app, "stopped")
                return 200, {"ok": True, "message": "SearXNG stopped."}
            set_container_state(app, "running")
            return 200, {"ok": True, "message": "SearXNG %s." % ("restarted" if action == "restart" else "started")}
        return handle

    for word in ACTIONS:
        app.post("preferences/searxng/" + word)(container_action(word))

    def extension_section():
        return app.prefs.object_at("browser_extension")

    def update_extension(changes):
        # A top-level key is replaced whole, so the other setting is carried over.
        section = dict(extension_section())
        section.update(changes)
        app.prefs.update({"browser_extension": section})

    def extension_reply():
        section = extension_section()
        pinned = section.get("pinned_extension_id")
        return {"agent_capture_enabled": section.get("agent_capture_enabled") is True,
                "pinned_extension_id": pinned if isinstance(pinned, str) else ""}

    @app.get("browser_extension/status")
    def extension_status(req):
        return 200, extension_reply()

    @app.post("browser_extension/settings")
    def extension_settings(req):
        body = req.json
        if not isinstance(body, dict) or len(body) != 1:
            return 400, {"error": "send exactly one setting"}
        if "agent_capture_enabled" in body:
            if not isinstance(body["agent_capture_enabled"], bool):
                return 400, {"error": "agent_capture_enabled must be true or false"}
            update_extension({"agent_capture_enabled": body["agent_capture_enabled"]})
        elif body.get("forget_extension_binding") is True:
            update_extension({"pinned_extension_id": ""})
        else:
            return 400, {"error": "unknown setting"}
        return 200, extension_reply()

    # The extension pins itself on its first valid request; tests stand in for it here.
    @app.post("testhost/browser_extension/pin")
    def pin_extension(req):
        body = req.json
        pinned = body.get("id") if isinstance(body, dict) else None
        if not isinstance(pinned, str) or not pinned.strip():
            return 400, {"error": "id must be text"}
        update_extension({"pinned_extension_id": pinned.strip()})
        return 200, extension_reply()
