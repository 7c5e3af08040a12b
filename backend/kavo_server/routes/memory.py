"""The agent's memory files, as the memory atlas reads and edits them.

The workspace is ~/.kavo, made at the first start (memory_workspace.py): "MEMORY.md" (the hub), "memory/shards|mesh_safe|archives|summaries/<slug>.md"
and "memory/insights.md". Slugs are looked up in the folder's own listing, so a request names only a
file that is there (PUT may create a new shard or mesh-safe file with an allow-listed slug).

GET memory/layout                 -> {"schema", "sharded": true, "hub_path", "shard_slugs", "archive_slugs",
                                      "summary_slugs", "mesh_safe_slugs", "insights_exists", "default_shard"}
GET memory/hub | insights | shard/<slug> | mesh_safe/<slug> | archive/<slug> | summary/<slug>
                                  -> the file as UTF-8 text; past the size cap its start with
                                     "X-Kavo-Truncated: true"; 404 when missing
PUT memory/hub | shard/<slug> | mesh_safe/<slug>  {"content"} -> {"ok": true, "bytes"}: written atomically
GET memory/search?q= is served by search.py.

The agent keeps lasting facts and decisions here with its built-in tool "/memory <topic>: <text>"
(offered to a model as `remember`), one line under the topic's shard (memory_workspace.add_fact);
a text on About You's never-record list is refused. A secret Kavo keeps (known_secrets) is never
copied there: it is left out, marked where it was, and the result says so, as it says what a cut
left out; one message keeps at most MAX_FACTS_PER_REPLY facts, and the memory as a whole is bounded
by memory_workspace. Facts about the user personally go to About You
(`remember_about_user`), which stays behind its unlock and is never copied here.
Test hosts only:
POST test/memory/truncate_cap     {"bytes"}: the size cap of reads
"""

from __future__ import annotations

import os
import re
import sys
from pathlib import Path

from .. import chat_agent, known_secrets, logs, memory_workspace
from ..server import HttpError, Response
from ..tool_events import ToolCard
from .about_you import never_record
from ..lazy_pattern import LazyPattern
from ..lazy_module import tempfile

log = logs.get("kavo.memory")

SLUG_RE = LazyPattern(r"^[A-Za-z0-9._-]{1,200}$")
READ_CAP_DEFAULT = 512 * 1024
WRITE_CAP = 4 * 1024 * 1024
FOLDERS = {"shard": "shards", "mesh_safe": "mesh_safe", "archive": "archives", "summary": "summaries"}
TOOL_PATTERN = LazyPattern(r"\s*/memory\s+([^:\n]{1,80}):\s*(.+)$", re.S)
MAX_TOPIC = 80
MAX_FACT = 2000
# Every fact is written at once and read back with the memory: one message keeps only a few.
MAX_FACTS_PER_REPLY = 10
FACTS_LIMIT_TEXT = ("one message may remember at most 10 facts, with the follow-ups after it; this one was not "
                    "remembered. Keep what matters most, in fewer facts.")
WORD = LazyPattern(r"[^\W_]")


def _count(number: int) -> str:
    return "{:,}".format(number)


def _listed(names) -> str:
    return names[0] if len(names) == 1 else ", ".join(names[:-1]) + " and " + names[-1]


def safe_slug(slug: str) -> bool:
    return bool(SLUG_RE.match(slug)) and slug not in (".", "..")


def register(app):
    state = {"cap": READ_CAP_DEFAULT}
    root = app.config.kavo_dir
    try:
        memory_workspace.ensure(root)
    except OSError:
        pass  # a home that cannot be written shows as an unreachable workspace

    def folder(kind: str) -> Path:
        return root / "memory" / FOLDERS[kind]

    def slugs(kind: str):
        base = folder(kind)
        if not base.is_dir():
            return []
        return sorted(p.name[:-3] for p in base.iterdir()
                      if p.is_file() and not p.is_symlink() and p.name.endswith(".md") and safe_slug(p.name[:-3]))

    def listed_file(kind: str, slug: str) -> Path:
        # Only names the folder itself lists; nothing in the request becomes part of a path otherwise.
        if not safe_slug(slug) or slug not in slugs(kind):
            raise HttpError(404, "No such memory file.")
        return folder(kind) / (slug + ".md")

    def read(path: Path):
        if not path.is_file() or path.is_symlink():
            raise HttpError(404, "No such memory file.")
        data = path.read_bytes()
        headers = {}
        if len(data) > state["cap"]:
            data = data[:state["cap"]]
            headers["X-Kavo-Truncated"] = "true"
        return Response(200, data.decode("utf-8", errors="ignore").encode("utf-8"), "text/plain; charset=utf-8", headers)

    def write(path: Path, req):
        body = req.json_object()
        content = body.get("content")
        if not isinstance(content, str):
            raise HttpError(400, "content is required")
        data = content.encode("utf-8")
        if len(data) > WRITE_CAP:
            raise HttpError(413, "The file is too large.")
        path.parent.mkdir(parents=True, exist_ok=True)
        handle, temp = tempfile.mkstemp(dir=str(path.parent), prefix=".kavo-memory-", suffix=".tmp")
        try:
            with os.fdopen(handle, "wb") as out:
                out.write(data)
                out.flush()
                os.fsync(out.fileno())
            os.replace(temp, path)
        except BaseException:
            try:
                os.unlink(temp)
            except OSError:
                pass
            raise
        return {"ok": True, "bytes": len(data)}

    @app.get("memory/layout")
    def layout(req):
        shards = slugs("shard")
        return {"schema": "kavo-memory-1", "sharded": True, "hub_path": "MEMORY.md", "shard_slugs": shards,
                "archive_slugs": slugs("archive"), "summary_slugs": slugs("summary"),
                "mesh_safe_slugs": slugs("mesh_safe"),
                "insights_exists": (root / "memory" / "insights.md").is_file(),
                "default_shard": shards[0] if shards else None}

    @app.get("memory/hub")
    def get_hub(req):
        return read(root / "MEMORY.md")

    @app.put("memory/hub")
    def put_hub(req):
        return write(root / "MEMORY.md", req)

    @app.get("memory/insights")
    def get_insights(req):
        return read(root / "memory" / "insights.md")

    for kind in FOLDERS:
        def reader(req, kind=kind):
            return read(listed_file(kind, req.params["slug"]))
        app.get("memory/%s/<slug>" % kind)(reader)

    for kind in ("shard", "mesh_safe"):
        def writer(req, kind=kind):
            slug = req.params["slug"]
            if not safe_slug(slug):
                raise HttpError(404, "No such memory file.")
            return write(folder(kind) / (slug + ".md"), req)
        app.put("memory/%s/<slug>" % kind)(writer)

    # -- the agent's memory tool ----------------------------------------------------------------

    def refused(topic: str, fact: str) -> bool:
        try:
            return never_record(app.db, topic) or never_record(app.db, fact)
        except Exception:
            # Without the list nothing can be checked against it, so nothing is kept.
            log.exception("the never-record list could not be read")
            return True

    def kept_form(topic: str, fact: str):
        """(topic, fact, notes, refusal): the texts as they would be kept, what that left out, or why
        nothing is kept."""
        # One fact is one line of its shard: a line break could start headings of its own.
        topic, fact = " ".join(topic.split()), " ".join(fact.split())
        try:
            topic, in_topic = known_secrets.without_known_secrets(app, topic)
            fact, in_fact = known_secrets.without_known_secrets(app, fact)
        except Exception:
            log.exception("the secrets Kavo keeps could not be read")
            return topic, fact, [], "Not remembered: the secrets Kavo keeps could not be read to check it against them."
        notes = []
        secrets_held = list(dict.fromkeys(in_topic + in_fact))
        if secrets_held:
            if not WORD.search(known_secrets.REMOVED_PATTERN.sub("", fact)):
                return topic, fact, [], ("Not remembered: it held nothing but %s, which Kavo keeps already; "
                                         "a secret is never copied into the memory." % _listed(secrets_held))
            notes.append("It held %s, which Kavo keeps already: that was left out, and the memory shows "
                         "where it was." % _listed(secrets_held))
        if len(fact) > MAX_FACT:
            notes.append("Only its first %s characters were kept: it had %s, and a fact holds at most %s."
                         % (_count(MAX_FACT), _count(len(fact)), _count(MAX_FACT)))
            fact = fact[:MAX_FACT]
        if len(topic) > MAX_TOPIC:
            notes.append("Its topic was cut to its first %d characters." % MAX_TOPIC)
            topic = topic[:MAX_TOPIC]
        return topic, fact, notes, None

    def remember(topic: str, fact: str, publish):
        """(the text the model reads, the shorter one the card and the slash command's reply show,
        without the fact's words)."""
        card = ToolCard(publish, "remember", "Remembering", "", "brain.head.profile", "")
        topic, fact, notes, text = kept_form(topic, fact)
        shard = None
        if text is None and not fact:
            text = "Not remembered: there was nothing to remember."
        elif text is None and refused(topic, fact):
            text = "Not remembered: that is on the never-record list."
        elif text is None:
            try:
                shard = memory_workspace.add_fact(root, topic, fact)
                text = None if shard else "Not remembered: the memory workspace could not be written."
            except memory_workspace.MemoryFull as full:
                text = "Not remembered: %s" % full
            except OSError:
                log.exception("a memory shard could not be written")
                text = "Not remembered: the memory workspace could not be written."
        summary = text
        if shard:
            kept = "Remembered in memory/shards/%s" % shard
            summary = " ".join([kept + "."] + notes)
            text = " ".join(["%s: \u201c%s\u201d." % (kept, fact)] + notes)
        card.finish(summary, shard is not None)
        return text, summary

    def remember_tool(tid, match, publish):
        return chat_agent.escape_markers(remember(match.group(1), match.group(2), publish)[1])

    def remember_model_tool(ctx, arguments):
        # Taken whole: what is cut is said in the result.
        topic = chat_agent.text_argument(arguments, "topic", limit=sys.maxsize)
        return remember(topic, chat_agent.text_argument(arguments, "text", limit=sys.maxsize), ctx.publish)[0]

    chat_agent.register_chat_tool(
        TOOL_PATTERN, remember_tool, name="remember",
        description="Remember a lasting fact or decision for later conversations (it goes to the memory "
                    "workspace the memory atlas shows); facts about the user personally go to "
                    "remember_about_user instead. Things on the user's never-record list are refused, a fact holds at "
                    "most 2,000 characters, and secrets Kavo keeps are left out.",
        parameters=chat_agent.object_schema({
            "topic": {"type": "string", "description": "what the fact is about, for example: Thesis"},
            "text": {"type": "string", "description": "the fact or decision, in one sentence"}}, ["topic", "text"]),
        handler=remember_model_tool, per_reply_limit=MAX_FACTS_PER_REPLY, limit_text=FACTS_LIMIT_TEXT)

    if not app.config.test_host:
        return

    @app.post("test/memory/truncate_cap")
    def set_cap(req):
        value = req.json_object(allow_empty=True).get("bytes")
        state["cap"] = value if isinstance(value, int) and value > 0 else READ_CAP_DEFAULT
        return {"ok": True}
