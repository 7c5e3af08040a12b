"""About You: the personal profile the agent keeps about the user.

GET "about_you/status" answers {"recent_count", "excluded_count"}: the lines the agent added to
the profile in the last seven days and the texts the user told it never to record. It needs no
unlock ticket and reveals no profile text.

Everything else needs the header "X-About-You-Ticket" with a ticket from POST
"about_you/unlock" ({"ticket", "expires_in"}); a missing, unknown or expired ticket answers 401,
other refusals {"detail"}. POST "about_you/lock" ends the ticket. GET/PUT "about_you" read and
write the profile's Markdown ({"markdown", "corrections"} / {"ok", "last_updated"});
"about_you/recent" and "about_you/overlaps" take "limit"; "about_you/exclude" and
"about_you/exclude/restore" ({"text", "off_limits"}) keep the "Not about me" section and its
"Off limits" subsection; "about_you/recent/forget" ({"text", "exact"}) and
"about_you/recent/confirm" ({"text"}) give verdicts on learned lines;
"user_model/corrections/<id>/remove" withdraws a correction.

The profile is stored in SQLite as plain text: the standard library has no vetted cipher, so
nothing here claims to be encrypted. Tickets are kept only as their SHA-256 digests.

The agent learns with its built-in tool "/remember <section>: <text>", which adds the line to
the profile's section and records it as recently learned (refused for excluded texts). The profile
stays here, behind the ticket: the agent's memory workspace (routes/memory.py) is read without one,
so nothing of the profile is copied there; a text put on either list leaves that workspace's shards
too, and the memory tool refuses it (never_record). Test
hosts add rows with POST "test/about_you/recent" {"text", ...}, "test/about_you/exclusion"
{"text", "off_limits"} and "test/about_you/correction" {"subject", "corrected_fact"}, and set
the next tickets' lifetime with "test/about_you/ticket_lifetime" {"seconds"}.
"""

from __future__ import annotations

import re
import time
from datetime import datetime, timezone

from .. import chat_agent, memory_workspace, owner_proof
from ..server import HttpError
from ..tool_events import ToolCard
from ..lazy_pattern import LazyPattern
from ..lazy_module import hashlib, secrets

RECENT_SECONDS = 7 * 24 * 3600
TICKET_SECONDS = 900
MAX_MARKDOWN = 512 * 1024
MAX_TEXT = 2000
NOT_ABOUT_ME = "Not about me"
OFF_LIMITS = "Off limits"
EXCLUDED_MARK = " _(excluded "
DEFAULT_PROFILE = "# About You\n"
TOOL_PATTERN = LazyPattern(r"\s*/remember\s+([^:\n]{1,80}):\s*(.+)$", re.S)
WORD = LazyPattern(r"[\w']+", re.U)


def detail(status: int, text: str) -> HttpError:
    return HttpError(status, text, payload={"detail": text})


def now_text() -> str:
    return datetime.now(timezone.utc).isoformat(timespec="seconds").replace("+00:00", "Z")


def folded(text: str) -> str:
    return " ".join(text.split()).casefold()


def words(text: str) -> frozenset:
    return frozenset(w.casefold() for w in WORD.findall(text))


def text_member(body: dict, key: str) -> str:
    value = body.get(key)
    if not isinstance(value, str) or not value.strip():
        raise detail(400, '"%s" must be a non-empty string' % key)
    if len(value) > MAX_TEXT:
        raise detail(400, '"%s" is too long' % key)
    return value.strip()


def limit_of(req, default: int, most: int) -> int:
    raw = req.query.get("limit")
    if raw is None:
        return default
    try:
        value = int(raw)
    except ValueError:
        raise detail(400, '"limit" must be a whole number')
    return max(1, min(value, most))


def never_record(db, text: str) -> bool:
    """Whether the text holds one the user put on the never-record or off-limits list."""
    key = folded(text)
    rows = db.query("SELECT text FROM about_you_exclusions")
    return any(folded(row["text"]) in key for row in rows)


# -- the profile as lines -------------------------------------------------------------------


class Profile:
    """The Markdown split into lines, with the few edits the routes make on it."""

    def __init__(self, markdown: str):
        self.lines = markdown.splitlines()

    def text(self) -> str:
        return "\n".join(self.lines).rstrip("\n") + "\n"

    @staticmethod
    def item_text(line: str):
        stripped = line.strip()
        if not stripped or stripped.startswith("#"):
            return None
        return stripped[2:].strip() if stripped.startswith("- ") else stripped

    def sections(self):
        """(section heading, subsection heading or None, line index, item text) per item line."""
        section, subsection = None, None
        for index, line in enumerate(self.lines):
            stripped = line.strip()
            if stripped.startswith("### "):
                subsection = stripped[4:].strip()
                continue
            if stripped.startswith("## "):
                section, subsection = stripped[3:].strip(), None
                continue
            if stripped.startswith("# "):
                section, subsection = None, None
                continue
            item = self.item_text(line)
            if item is not None:
                yield section, subsection, index, item

    def remove_where(self, keep_line) -> int:
        removed = [i for s, sub, i, item in self.sections() if not keep_line(s, sub, item)]
        for index in reversed(removed):
            del self.lines[index]
        return len(removed)

    def heading_index(self, level: str, heading: str, start: int = 0, stop=None):
        stop = len(self.lines) if stop is None else stop
        for index in range(start, stop):
            stripped = self.lines[index].strip()
            if stripped.startswith(level + " ") and stripped[len(level) + 1:].strip().casefold() == heading.casefold():
                return index
        return None

    def section_end(self, start: int, levels) -> int:
        for index in range(start + 1, len(self.lines)):
            stripped = self.lines[index].strip()
            if any(stripped.startswith(level + " ") for level in levels):
                return index
        return len(self.lines)

    def add_item(self, heading: str, text: str, subsection=None) -> None:
        top = self.heading_index("##", heading)
        if top is None:
            while self.lines and not self.lines[-1].strip():
                self.lines.pop()
            self.lines += ["", "## " + heading, ""]
            top = len(self.lines) - 2
        end = self.section_end(top, ("#", "##"))
        if subsection is None:
            # Before the first subsection of the section.
            sub_start = next((i for i in range(top + 1, end) if self.lines[i].strip().startswith("### ")), end)
            insert_at = sub_start
        else:
            sub = self.heading_index("###", subsection, top + 1, end)
            if sub is None:
                self.lines[end:end] = ["", "### " + subsection, ""]
                sub = end + 1
                end += 3
            insert_at = self.section_end(sub, ("#", "##", "###"))
        while insert_at > top + 1 and not self.lines[insert_at - 1].strip():
            insert_at -= 1
        self.lines.insert(insert_at, "- " + text)


def one_line(text: str) -> str:
    """The text with every run of white space, line breaks included, as one space."""
    return " ".join(text.split())


def display_text(item: str) -> str:
    position = item.casefold().find(EXCLUDED_MARK.casefold())
    return item[:position].strip(" \t") if position >= 0 else item


def register(app):
    app.migrate("about_you", [
        "CREATE TABLE IF NOT EXISTS about_you_recent ("
        " id INTEGER PRIMARY KEY AUTOINCREMENT, text TEXT NOT NULL, section TEXT NOT NULL DEFAULT '',"
        " at REAL NOT NULL)",
        "CREATE TABLE IF NOT EXISTS about_you_exclusions ("
        " text TEXT PRIMARY KEY, off_limits INTEGER NOT NULL DEFAULT 0, at REAL NOT NULL)",
        "ALTER TABLE about_you_recent ADD COLUMN note TEXT NOT NULL DEFAULT ''",
        "ALTER TABLE about_you_recent ADD COLUMN provisional INTEGER NOT NULL DEFAULT 0",
        "ALTER TABLE about_you_recent ADD COLUMN kind TEXT NOT NULL DEFAULT 'added'",
        "ALTER TABLE about_you_recent ADD COLUMN replaced TEXT NOT NULL DEFAULT ''",
        "ALTER TABLE about_you_recent ADD COLUMN origin TEXT NOT NULL DEFAULT 'agent'",
        "CREATE TABLE IF NOT EXISTS about_you_profile ("
        " id INTEGER PRIMARY KEY CHECK (id = 1), markdown TEXT NOT NULL, updated_at TEXT NOT NULL)",
        "CREATE TABLE IF NOT EXISTS about_you_tickets (digest TEXT PRIMARY KEY, expires_at REAL NOT NULL)",
        "CREATE TABLE IF NOT EXISTS user_model_corrections ("
        " id TEXT PRIMARY KEY, subject TEXT NOT NULL, corrected_fact TEXT NOT NULL,"
        " category TEXT NOT NULL DEFAULT 'general', created_at TEXT NOT NULL)",
    ])
    ticket_lifetime = {"seconds": TICKET_SECONDS}

    def digest(ticket: str) -> str:
        return hashlib.sha256(ticket.encode("utf-8")).hexdigest()

    def require_ticket(req) -> str:
        ticket = req.headers.get("X-About-You-Ticket") or ""
        if ticket:
            row = app.db.query_one("SELECT expires_at FROM about_you_tickets WHERE digest = ?", (digest(ticket),))
            if row is not None and row["expires_at"] > time.time():
                return ticket
        raise detail(401, "About You is locked")

    def load_profile() -> str:
        row = app.db.query_one("SELECT markdown FROM about_you_profile WHERE id = 1")
        return row["markdown"] if row else DEFAULT_PROFILE

    def store_profile(markdown: str) -> str:
        stamp = now_text()
        app.db.execute(
            "INSERT INTO about_you_profile (id, markdown, updated_at) VALUES (1, ?, ?)"
            " ON CONFLICT(id) DO UPDATE SET markdown = excluded.markdown, updated_at = excluded.updated_at",
            (markdown, stamp))
        return stamp

    def is_excluded(text: str) -> bool:
        return never_record(app.db, text)

    def recent_row(row) -> dict:
        return {
            "id": str(row["id"]), "text": row["text"], "section": row["section"],
            "section_label": row["section"], "source": "agent", "origin": row["origin"],
            "at": datetime.fromtimestamp(row["at"], timezone.utc).isoformat(timespec="seconds").replace("+00:00", "Z"),
            "note": row["note"], "provisional": bool(row["provisional"]), "kind": row["kind"],
            "replaced": row["replaced"],
        }

    def forget(text: str, exact: bool) -> int:
        """Drops the wording from the profile's ordinary sections and from the recent lines."""
        key = text.strip() if exact else folded(text)

        def matches(item: str) -> bool:
            return (item.strip() == key) if exact else (folded(item) == key)

        profile = Profile(load_profile())
        removed = profile.remove_where(
            lambda section, sub, item: (section or "").casefold() == NOT_ABOUT_ME.casefold() or not matches(item))
        if removed:
            store_profile(profile.text())
        for row in app.db.query("SELECT id, text FROM about_you_recent"):
            if matches(row["text"]):
                app.db.execute("DELETE FROM about_you_recent WHERE id = ?", (row["id"],))
                removed += 1
        return removed

    # -- routes -------------------------------------------------------------------------------

    @app.get("about_you/status")
    def status(req):
        since = time.time() - RECENT_SECONDS
        recent = app.db.query_one("SELECT COUNT(*) AS n FROM about_you_recent WHERE at >= ?", (since,))["n"]
        excluded = app.db.query_one("SELECT COUNT(*) AS n FROM about_you_exclusions")["n"]
        return 200, {"recent_count": int(recent), "excluded_count": int(excluded)}

    @app.post("about_you/unlock")
    def unlock(req):
        owner_proof.require(app, req, "Unlocking About You")
        ticket = secrets.token_urlsafe(32)
        seconds = int(ticket_lifetime["seconds"])
        app.db.execute("DELETE FROM about_you_tickets WHERE expires_at <= ?", (time.time(),))
        app.db.execute("INSERT INTO about_you_tickets (digest, expires_at) VALUES (?, ?)",
                       (digest(ticket), time.time() + seconds))
        return 200, {"ticket": ticket, "expires_in": seconds}

    @app.post("about_you/lock")
    def lock(req):
        ticket = require_ticket(req)
        app.db.execute("DELETE FROM about_you_tickets WHERE digest = ?", (digest(ticket),))
        return 200, {"ok": True}

    @app.get("about_you")
    def read_profile(req):
        require_ticket(req)
        corrections = [
            {"id": row["id"], "subject": row["subject"], "corrected_fact": row["corrected_fact"],
             "category": row["category"], "created_at": row["created_at"]}
            for row in app.db.query("SELECT * FROM user_model_corrections ORDER BY created_at DESC, id")
        ]
        return 200, {"markdown": load_profile(), "corrections": corrections}

    @app.put("about_you")
    def write_profile(req):
        require_ticket(req)
        markdown = req.json_object().get("markdown")
        if not isinstance(markdown, str):
            raise detail(400, '"markdown" must be text')
        if len(markdown) > MAX_MARKDOWN:
            raise detail(413, "The profile is too long.")
        return 200, {"ok": True, "last_updated": store_profile(markdown)}

    @app.get("about_you/recent")
    def recent(req):
        require_ticket(req)
        limit = limit_of(req, 12, 100)
        rows = app.db.query("SELECT * FROM about_you_recent ORDER BY at DESC, id DESC LIMIT ?", (limit,))
        return 200, {"recent": [recent_row(row) for row in rows]}

    @app.get("about_you/overlaps")
    def overlaps(req):
        require_ticket(req)
        limit = limit_of(req, 6, 50)
        lines = [(section or "", item) for section, sub, _, item in Profile(load_profile()).sections()
                 if (section or "").casefold() != NOT_ABOUT_ME.casefold() and section]
        clusters, taken = [], set()
        for i, (section, text) in enumerate(lines):
            if i in taken or not words(text):
                continue
            drops = []
            for j in range(i + 1, len(lines)):
                other = lines[j][1]
                a, b = words(text), words(other)
                if j not in taken and b and len(a & b) / len(a | b) >= 0.75:
                    drops.append({"section": lines[j][0], "text": other})
                    taken.add(j)
            if drops:
                clusters.append({"keep": {"section": section, "text": text}, "drop": drops})
            if len(clusters) >= limit:
                break
        return 200, {"clusters": clusters}

    @app.post("about_you/exclude")
    def exclude(req):
        require_ticket(req)
        body = req.json_object()
        text = text_member(body, "text")
        off_limits = body.get("off_limits") is True
        already = app.db.query_one("SELECT 1 FROM about_you_exclusions WHERE text = ? AND off_limits = ?",
                                   (text, int(off_limits))) is not None
        if already:
            return 200, {"ok": True, "already": True}
        app.db.execute("INSERT OR REPLACE INTO about_you_exclusions (text, off_limits, at) VALUES (?, ?, ?)",
                       (text, int(off_limits), time.time()))
        key = folded(text)
        profile = Profile(load_profile())
        purged_profile = profile.remove_where(
            lambda section, sub, item: (section or "").casefold() == NOT_ABOUT_ME.casefold() or key not in folded(item))
        line = "%s%s%s)_" % (text, EXCLUDED_MARK, datetime.now(timezone.utc).date().isoformat())
        profile.add_item(NOT_ABOUT_ME, line, OFF_LIMITS if off_limits else None)
        store_profile(profile.text())
        # Never recorded means kept nowhere: the agent's memory workspace lets go of it too.
        memory_workspace.remove_facts(app.config.kavo_dir, lambda fact: key in folded(fact))
        purged_recent = 0
        for row in app.db.query("SELECT id, text FROM about_you_recent"):
            if key in folded(row["text"]):
                app.db.execute("DELETE FROM about_you_recent WHERE id = ?", (row["id"],))
                purged_recent += 1
        return 200, {"ok": True, "already": False, "purged": {"profile": purged_profile, "recent": purged_recent}}

    @app.post("about_you/exclude/restore")
    def restore(req):
        require_ticket(req)
        body = req.json_object()
        raw = body.get("text")
        if not isinstance(raw, str):
            raise detail(400, '"text" must be text')
        text = raw.strip()
        off_limits = body.get("off_limits") is True
        app.db.execute("DELETE FROM about_you_exclusions WHERE text = ? AND off_limits = ?", (text, int(off_limits)))
        wanted = OFF_LIMITS.casefold() if off_limits else None
        profile = Profile(load_profile())
        removed = profile.remove_where(
            lambda section, sub, item: not ((section or "").casefold() == NOT_ABOUT_ME.casefold()
                                            and (sub or "").casefold() == (wanted or "")
                                            and display_text(item) == text))
        if removed:
            store_profile(profile.text())
        return 200, {"ok": True, "restored": removed}

    @app.post("about_you/recent/forget")
    def forget_recent(req):
        require_ticket(req)
        body = req.json_object()
        text = text_member(body, "text")
        return 200, {"ok": True, "removed": forget(text, body.get("exact") is True)}

    @app.post("about_you/recent/confirm")
    def confirm_recent(req):
        require_ticket(req)
        text = text_member(req.json_object(), "text")
        changed = 0
        for row in app.db.query("SELECT id, text FROM about_you_recent WHERE provisional = 1"):
            if folded(row["text"]) == folded(text):
                app.db.execute("UPDATE about_you_recent SET provisional = 0 WHERE id = ?", (row["id"],))
                changed += 1
        if not changed:
            raise detail(404, "Nothing unconfirmed says that.")
        return 200, {"ok": True}

    @app.post("user_model/corrections/<id>/remove")
    def remove_correction(req):
        require_ticket(req)
        cid = req.params["id"]
        if not app.db.query_one("SELECT 1 FROM user_model_corrections WHERE id = ?", (cid,)):
            raise detail(404, "No such correction.")
        app.db.execute("DELETE FROM user_model_corrections WHERE id = ?", (cid,))
        return 200, {"ok": True}

    # -- the agent's tool ---------------------------------------------------------------------

    def learn(section: str, text: str, provisional: bool = True, note: str = "", kind: str = "added",
              replaced: str = "", at=None) -> bool:
        # One fact is one list entry on one line: a line break could start headings of its own.
        section, text = one_line(section)[:80], one_line(text)[:MAX_TEXT]
        if not section or not text or is_excluded(text):
            return False
        profile = Profile(load_profile())
        profile.add_item(section, text)
        store_profile(profile.text())
        app.db.execute(
            "INSERT INTO about_you_recent (text, section, at, note, provisional, kind, replaced, origin)"
            " VALUES (?, ?, ?, ?, ?, ?, ?, 'agent')",
            (text, section, time.time() if at is None else at, note, int(provisional), kind, replaced))
        return True

    def note_about_user(section, text, publish):
        card = ToolCard(publish, "remember_about_user", "Noting about you", "", "person.crop.circle", "")
        ok = learn(section, text)
        text = "Noted in About You." if ok else "Not noted: that is on the never-record list."
        card.finish(text, ok)
        return text

    def remember_tool(tid, match, publish):
        return chat_agent.escape_markers(note_about_user(match.group(1), match.group(2), publish))

    def remember_model_tool(ctx, arguments):
        section = chat_agent.text_argument(arguments, "section", limit=80)
        return note_about_user(section, chat_agent.text_argument(arguments, "text", limit=MAX_TEXT), ctx.publish)

    chat_agent.register_chat_tool(
        TOOL_PATTERN, remember_tool, name="remember_about_user",
        description="Note a lasting fact about the user in their About You profile (it stays unconfirmed "
                    "until they confirm it). Things on their never-record list are refused.",
        parameters=chat_agent.object_schema({
            "section": {"type": "string", "description": "the profile's section, for example: Work"},
            "text": {"type": "string", "description": "the fact, in one sentence"}}, ["section", "text"]),
        handler=remember_model_tool)

    if app.config.test_host:
        @app.post("test/about_you/recent")
        def add_recent(req):
            body = req.json_object()
            text = text_member(body, "text")
            section = body.get("section") if isinstance(body.get("section"), str) else ""
            if section.strip():
                ok = learn(section, text, body.get("provisional") is True, str(body.get("note") or ""),
                           str(body.get("kind") or "added"), str(body.get("replaced") or ""))
                if not ok:
                    raise detail(409, "excluded")
            else:
                app.db.execute("INSERT INTO about_you_recent (text, at) VALUES (?, ?)", (text, time.time()))
            return 200, {"ok": True}

        @app.post("test/about_you/exclusion")
        def add_exclusion(req):
            body = req.json_object()
            text = text_member(body, "text")
            app.db.execute("INSERT OR IGNORE INTO about_you_exclusions (text, off_limits, at) VALUES (?, ?, ?)",
                           (text, int(body.get("off_limits") is True), time.time()))
            return 200, {"ok": True}

        @app.post("test/about_you/correction")
        def add_correction(req):
            body = req.json_object()
            subject, fact = text_member(body, "subject"), text_member(body, "corrected_fact")
            cid = str(body.get("id") or secrets.token_hex(6))
            app.db.execute("INSERT OR REPLACE INTO user_model_corrections (id, subject, corrected_fact, created_at)"
                           " VALUES (?, ?, ?, ?)", (cid, subject, fact, now_text()))
            return 200, {"ok": True, "id": cid}

        @app.post("test/about_you/ticket_lifetime")
        def set_ticket_lifetime(req):
            seconds = req.json_object().get("seconds")
            if not isinstance(seconds, int) or isinstance(seconds, bool):
                raise detail(400, '"seconds" must be a whole number')
            ticket_lifetime["seconds"] = seconds
            return 200, {"ok": True}
