"""Standing grants of the agent's abilities, and the list of offers still waiting for an answer.

GET "abilities" lists every ability with its grant ({"level", "bounds"}), today's use and whether it is
privileged; PUT "abilities/<id>" stores one grant. The level lives in "_config_abilities" of the
preferences (where an accepted grant offer puts it too); the bounds live in SQLite. GET
"grant-offers/pending" lists the unanswered offers of routes/grant_offers.py, oldest first.
"""

from __future__ import annotations

import datetime
import json

from .. import owner_proof
from ..server import HttpError
from .grant_offers import ABILITIES

LEVELS = ("off", "notify", "ask", "allowed")
LABELS = {"anticipatory_work": "Anticipatory work", "email": "Email triage", "email_send": "Send email"}
PRIVILEGED = owner_proof.PRIVILEGED_ABILITIES
MAX_ACTIONS_PER_DAY = 100
MAX_RECIPIENTS = 50
MAX_RECIPIENT_LENGTH = 128
MAX_PREFIXES = 50
DEFAULT_BOUNDS = {"max_actions_per_day": 0, "active_hours_only": True, "source_prefixes": [],
                  "recipient_allowlist": []}


def _today() -> str:
    return datetime.date.today().isoformat()


def _iso_utc(seconds: float) -> str:
    return datetime.datetime.fromtimestamp(int(seconds), datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")


def _string_list(value, limit, item_limit, name):
    if not isinstance(value, list) or len(value) > limit:
        raise HttpError(400, "invalid_" + name)
    items = []
    for item in value:
        if not isinstance(item, str) or not item.strip() or len(item) > item_limit:
            raise HttpError(400, "invalid_" + name)
        items.append(item)
    return items


def _valid_bounds(value) -> dict:
    if not isinstance(value, dict):
        raise HttpError(400, "invalid_bounds")
    bounds = dict(DEFAULT_BOUNDS)
    if "max_actions_per_day" in value:
        count = value["max_actions_per_day"]
        if isinstance(count, bool) or not isinstance(count, int) or not 0 <= count <= MAX_ACTIONS_PER_DAY:
            raise HttpError(400, "invalid_max_actions_per_day")
        bounds["max_actions_per_day"] = count
    if "active_hours_only" in value:
        if not isinstance(value["active_hours_only"], bool):
            raise HttpError(400, "invalid_active_hours_only")
        bounds["active_hours_only"] = value["active_hours_only"]
    if "source_prefixes" in value:
        bounds["source_prefixes"] = _string_list(value["source_prefixes"], MAX_PREFIXES, 512, "source_prefixes")
    if "recipient_allowlist" in value:
        recipients = _string_list(value["recipient_allowlist"], MAX_RECIPIENTS, MAX_RECIPIENT_LENGTH,
                                  "recipient_allowlist")
        bounds["recipient_allowlist"] = [item.strip().lower() for item in recipients]
    return bounds


def register(app):
    app.migrate("abilities", [
        "CREATE TABLE IF NOT EXISTS ability_bounds (ability_id TEXT PRIMARY KEY, bounds TEXT NOT NULL)",
        "CREATE TABLE IF NOT EXISTS ability_usage ("
        " ability_id TEXT NOT NULL, day TEXT NOT NULL, count INTEGER NOT NULL,"
        " PRIMARY KEY (ability_id, day))",
    ])

    def levels():
        stored = app.prefs.section("abilities")
        return {ability: stored.get(ability) if stored.get(ability) in LEVELS else "ask" for ability in ABILITIES}

    def bounds_of(ability):
        row = app.db.execute("SELECT bounds FROM ability_bounds WHERE ability_id = ?", (ability,)).fetchone()
        if row is None:
            return dict(DEFAULT_BOUNDS)
        try:
            stored = json.loads(row[0])
        except ValueError:
            return dict(DEFAULT_BOUNDS)
        return {**DEFAULT_BOUNDS, **stored} if isinstance(stored, dict) else dict(DEFAULT_BOUNDS)

    def usage_of(ability):
        row = app.db.execute("SELECT count FROM ability_usage WHERE ability_id = ? AND day = ?",
                             (ability, _today())).fetchone()
        return int(row[0]) if row else 0

    @app.get("abilities")
    def list_abilities(req):
        current = levels()
        return 200, {"abilities": [{
            "ability_id": ability,
            "label": LABELS.get(ability, ability),
            "standing_grant": True,
            "grant": {"level": current[ability], "bounds": bounds_of(ability)},
            "usage_today": usage_of(ability),
            "privileged": ability in PRIVILEGED,
        } for ability in ABILITIES]}

    @app.put("abilities/<id>")
    def save_ability(req):
        ability = req.params["id"]
        if ability not in ABILITIES:
            raise HttpError(404, "ability_not_found")
        body = req.json_object()
        level = body.get("level")
        if level not in LEVELS or (ability in PRIVILEGED and level == "notify"):
            raise HttpError(400, "invalid_level")
        bounds = _valid_bounds(body.get("bounds", {}))
        if ability in PRIVILEGED and level == "allowed" and levels()[ability] != "allowed":
            owner_proof.require(app, req, "Allowing %s without asking" % ability)
        with app.db.transaction() as conn:
            conn.execute("INSERT INTO ability_bounds (ability_id, bounds) VALUES (?, ?)"
                         " ON CONFLICT(ability_id) DO UPDATE SET bounds = excluded.bounds",
                         (ability, json.dumps(bounds)))
            app.prefs.update({"_config_abilities": {ability: level}})
        return 200, {"ok": True, "ability_id": ability, "grant": {"level": level, "bounds": bounds}}

    @app.get("grant-offers/pending")
    def pending_offers(req):
        rows = app.db.execute(
            "SELECT id, ability, suggested_level, rationale, created_at FROM grant_offers"
            " WHERE status = 'pending' ORDER BY created_at, id").fetchall()
        return 200, {"offers": [{"id": row[0], "ability_id": row[1], "suggested_level": row[2],
                                 "rationale": row[3], "created_at": _iso_utc(row[4])} for row in rows]}

    if app.config.test_host:
        @app.post("test/abilities/usage")
        def test_usage(req):
            body = req.json_object()
            ability, count = body.get("ability_id"), body.get("count")
            if ability not in ABILITIES or isinstance(count, bool) or not isinstance(count, int) or count < 0:
                raise HttpError(400, "invalid_usage")
            app.db.execute("INSERT INTO ability_usage (ability_id, day, count) VALUES (?, ?, ?)"
                           " ON CONFLICT(ability_id, day) DO UPDATE SET count = excluded.count",
                           (ability, _today(), count))
            return 200, {"ok": True}

