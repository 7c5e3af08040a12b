"""Standing-permission offers the agent makes for one of its abilities, and their answers.

The agent's "propose_ability_grant" tool records an offer with `create_offer`; the user answers
it once through POST "grant-offers/<id>/resolve" with {"decision": <level> | "accept" | "decline",
"level": <level>}. An accepted level is stored in "_config_abilities" of the preferences.
"""

from __future__ import annotations

import time

from .. import owner_proof
from ..server import HttpError
from .trust import ABILITY_LABELS, record_decision
from ..lazy_module import secrets

ABILITIES = ("anticipatory_work", "email", "email_send")
LEVELS = ("allowed", "notify", "ask")
# Sending mail either acts or asks; a notice alone is not offered for it.
LEVELS_BY_ABILITY = {"email_send": ("allowed", "ask")}
LEVEL_WORDS = {"allowed": "acts without asking", "notify": "acts and tells you", "ask": "asks first"}


def create_offer(app, thread_id: str, ability: str, suggested_level: str, rationale: str = "") -> str:
    ability = ability.strip().lower()
    suggested_level = suggested_level.strip().lower()
    if ability not in ABILITIES or suggested_level not in LEVELS:
        raise ValueError("unknown ability or level")
    offer_id = "go_" + secrets.token_hex(8)
    app.db.execute(
        "INSERT INTO grant_offers (id, thread_id, ability, suggested_level, rationale, status, created_at)"
        " VALUES (?, ?, ?, ?, ?, 'pending', ?)",
        (offer_id, thread_id, ability, suggested_level, rationale, time.time()))
    return offer_id


def register(app):
    app.migrate("grant_offers", [
        "CREATE TABLE IF NOT EXISTS grant_offers ("
        " id TEXT PRIMARY KEY, thread_id TEXT NOT NULL DEFAULT '', ability TEXT NOT NULL,"
        " suggested_level TEXT NOT NULL, rationale TEXT NOT NULL DEFAULT '',"
        " status TEXT NOT NULL, level TEXT, created_at REAL NOT NULL, resolved_at REAL)",
    ])
    app.state["grant_offers.create"] = lambda *args, **kwargs: create_offer(app, *args, **kwargs)

    @app.post("grant-offers/<id>/resolve")
    def resolve(req):
        body = req.json_object()
        decision = body.get("decision")
        level = body.get("level")
        if not isinstance(decision, str) or not decision:
            raise HttpError(400, "invalid_decision")
        if level is not None and not isinstance(level, str):
            raise HttpError(400, "invalid_level")
        if decision != "decline":
            if decision in LEVELS:
                level = decision if level is None else level
                if level != decision:
                    raise HttpError(400, "invalid_level")
            elif decision != "accept":
                raise HttpError(400, "invalid_decision")
            if level not in LEVELS:
                raise HttpError(400, "invalid_level")

        with app.db.transaction() as conn:
            row = conn.execute("SELECT ability, status FROM grant_offers WHERE id = ?",
                               (req.params["id"],)).fetchone()
            if row is None:
                raise HttpError(404, "offer_not_found")
            ability, status = row[0], row[1]
            if status != "pending":
                raise HttpError(409, "offer_not_pending")
            if decision != "decline" and level not in LEVELS_BY_ABILITY.get(ability, LEVELS):
                raise HttpError(400, "invalid_level")
            if decision != "decline" and level == "allowed" and ability in owner_proof.PRIVILEGED_ABILITIES:
                owner_proof.require(app, req, "Allowing %s without asking" % ability)
            new_status = "declined" if decision == "decline" else "accepted"
            conn.execute("UPDATE grant_offers SET status = ?, level = ?, resolved_at = ? WHERE id = ?",
                         (new_status, None if decision == "decline" else level, time.time(), req.params["id"]))
            # Inside the transaction: an offer is never left accepted without its stored level.
            if decision != "decline":
                app.prefs.update({"_config_abilities": {ability: level}})
        label = ABILITY_LABELS.get(ability, ability)
        if decision == "decline":
            record_decision(app, "deny", "Declined " + label, source_label="Ability offer")
        else:
            record_decision(app, "approve", "Allowed %s: %s" % (label, LEVEL_WORDS.get(level, level)),
                            source_label="Ability offer")
        return 200, {"ok": True, "status": new_status, "ability": ability,
                     "level": None if decision == "decline" else level}

    if app.config.test_host:
        @app.post("test/grant-offers")
        def test_create(req):
            body = req.json_object()
            try:
                offer_id = create_offer(app, str(body.get("thread_id", "")), str(body.get("ability", "")),
                                        str(body.get("suggested_level", "")), str(body.get("rationale", "")))
            except ValueError as exc:
                raise HttpError(400, str(exc))
            return 200, {"offer_id": offer_id}
