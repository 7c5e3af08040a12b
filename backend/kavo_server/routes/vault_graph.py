"""The vault's link graph: neighbours, mentions, link suggestions and insights.

Edges are the notes' wikilinks ("[[Title]]" or "[[Title|text]]", the title matched without regard
to letter case); a plain mention is the title written in another note's body without brackets.
Trashed notes take no part. Note and project ids are query values, always bound as parameters.

GET "vault/graph/neighbors" ("note_id", "limit" up to 200, default 48):
  {"ok", "neighbors": [{"neighbor_id", "title", "link_kind": "wikilink", "direction": "out" | "in",
  "edge_id": "<from id>-><to id>", "status": "confirmed"}]}, outgoing links first, each note once.
GET "vault/graph/mentions" ("note_id", "limit" up to 100, default 24, "include_unlinked" "true"):
  {"ok", "mentions": [{"source_note_id", "snippet", "snippet_segments", "match_kind":
  "wikilink" | "title", "start", "end", "is_wikilink", "is_unlinked"}]}; start and end are the
  UTF-16 offsets of the mention in the source body.
GET "vault/graph/suggestions" ("note_id", "project_id" to stay in one project, "limit" up to 50,
  default 12): notes not linked either way that share at least two terms with it, most shared first:
  {"ok", "suggestions": [{"note_id", "title", "shared_terms", "score"}]}.
GET "vault/graph/insights" ("mode", "project_id", "note_id" for "topic_mix"), one of five modes:
  "gaps" {"orphans", "lightly_linked"}, "topics" {"notes"}, "trends" {"totals": {"this_week",
  "last_week", "delta"}, the same three at the top level, "recent"}, "concepts" {"themes": [{"id",
  "label", "notes": [{"note_id", "id", "title", "detail"}]}], "degraded": true} and "topic_mix"
  {"pills": [{"label", "weight"}], "degraded": true}; note rows are {"id", "title", "detail"}.
  Without embeddings, themes and topic pills come from shared terms ("degraded"). The note of
  "topic_mix" is looked up in every project, so a note outside "project_id" still has its mix.
GET "vault/graph/subgraph" ("note_id", "depth" 1 or 2, default 1, "include_wikilinks" and
  "include_similarity" "true" or "false", both default "true", "max_nodes" up to 200, default 60):
  {"ok", "nodes": [{"id", "title"}], "edges": [{"source", "target", "kind": "wikilink" |
  "similarity", "status": "confirmed" | "suggested"}]}, the focus note first; similarity edges join
  a note to the unlinked notes sharing at least two terms with it (at most 6 per note).
Unknown notes answer 404, unknown modes, depths and bad limits 400.
"""

from __future__ import annotations

import re
import time
from collections import Counter

from ..server import HttpError
from .vault_capture import WIKILINK
from ..lazy_pattern import LazyPattern

TERM = LazyPattern(r"[^\W\d_]{4,}", re.UNICODE)
STOP_TERMS = frozenset(
    "about after again also because been before being between both could does each from have here into just like "
    "more most much only other over same should some such than that their them then there these they this those "
    "through under very were what when where which while will with would your".split())
SNIPPET_CONTEXT = 40
INSIGHT_MODES = ("gaps", "topics", "trends", "concepts", "topic_mix")
WEEK_SECONDS = 7 * 24 * 3600


def graph_limit(value, default: int, upper: int) -> int:
    if value is None or value == "":
        return default
    if not value.isdigit() or not 0 < int(value) <= upper:
        raise HttpError(400, "invalid limit")
    return int(value)


def utf16_length(text: str) -> int:
    return len(text.encode("utf-16-le")) // 2


def link_targets(body: str) -> list:
    """The lower-cased titles a body links, in order, each once."""
    seen = []
    for match in WIKILINK.finditer(body):
        target = match.group(1).split("|")[0].strip().lower()
        if target and target not in seen:
            seen.append(target)
    return seen


def note_terms(title: str, body: str) -> Counter:
    text = WIKILINK.sub(lambda m: m.group(1).split("|")[-1], title + "\n" + body)
    return Counter(t for t in (w.lower() for w in TERM.findall(text)) if t not in STOP_TERMS)


def mention_segments(body: str, start: int, end: int) -> tuple:
    lead_start = max(0, start - SNIPPET_CONTEXT)
    tail_end = min(len(body), end + SNIPPET_CONTEXT)
    lead = ("…" if lead_start > 0 else "") + body[lead_start:start]
    tail = body[end:tail_end] + ("…" if tail_end < len(body) else "")
    segments = []
    if lead:
        segments.append({"role": "context", "text": lead})
    segments.append({"role": "match", "text": body[start:end]})
    if tail:
        segments.append({"role": "context", "text": tail})
    return "".join(s["text"] for s in segments), segments


def shared_term_score(terms: Counter, other: Counter) -> int:
    shared = terms & other
    return sum(shared.values()) if len(shared) >= 2 else 0


class VaultGraph:
    """The notes of one request and their wikilink edges."""

    def __init__(self, rows):
        self.notes = {r["id"]: r for r in rows}
        self.order = [r["id"] for r in rows]
        by_title = {}
        for note_id in self.order:
            title = self.title(note_id).strip().lower()
            if title:
                by_title.setdefault(title, note_id)
        self.out = {}
        self.into = {note_id: [] for note_id in self.order}
        for note_id in self.order:
            targets = []
            for title in link_targets(self.notes[note_id]["text"]):
                target = by_title.get(title)
                if target and target != note_id and target not in targets:
                    targets.append(target)
                    self.into[target].append(note_id)
            self.out[note_id] = targets

    def title(self, note_id: str) -> str:
        row = self.notes[note_id]
        return row["title"] or row["text"].strip().split("\n", 1)[0][:80]

    def degree(self, note_id: str) -> int:
        return len(set(self.out[note_id]) | set(self.into[note_id]))

    def row(self, note_id: str, detail: str) -> dict:
        return {"id": note_id, "title": self.title(note_id), "detail": detail}

    def terms(self, note_id: str) -> Counter:
        cache = self.__dict__.setdefault("_terms", {})
        if note_id not in cache:
            cache[note_id] = note_terms(self.notes[note_id]["title"], self.notes[note_id]["text"])
        return cache[note_id]

    def similar(self, note_id: str, limit: int) -> list:
        """Unlinked notes sharing at least two terms with the note, most shared first."""
        linked = set(self.out[note_id]) | set(self.into[note_id])
        scored = []
        for position, other in enumerate(self.order):
            if other == note_id or other in linked:
                continue
            score = shared_term_score(self.terms(note_id), self.terms(other))
            if score:
                scored.append((-score, position, other))
        return [other for _, _, other in sorted(scored)[:limit]]


def register(app):
    def load_graph(project_id: str = "") -> VaultGraph:
        sql = ("SELECT id, title, text, project_id, created_at, updated_at FROM vault_captures"
               " WHERE deleted_at IS NULL AND status != 'archived'")
        params = []
        if project_id:
            sql += " AND project_id = ?"
            params.append(project_id)
        return VaultGraph(app.db.query(sql + " ORDER BY created_at, id", tuple(params)))

    def graph_with_note(note_id: str) -> VaultGraph:
        graph = load_graph()
        if not note_id or note_id not in graph.notes:
            raise HttpError(404, "note not found")
        return graph

    @app.get("vault/graph/neighbors")
    def graph_neighbors(req):
        note_id = req.query.get("note_id", "")
        limit = graph_limit(req.query.get("limit"), 48, 200)
        graph = graph_with_note(note_id)
        neighbors = []
        for direction, ids in (("out", graph.out[note_id]), ("in", graph.into[note_id])):
            for other in ids:
                if any(n["neighbor_id"] == other for n in neighbors):
                    continue
                edge = note_id + "->" + other if direction == "out" else other + "->" + note_id
                neighbors.append({"neighbor_id": other, "title": graph.title(other), "link_kind": "wikilink",
                                  "direction": direction, "edge_id": edge, "status": "confirmed"})
        return {"ok": True, "neighbors": neighbors[:limit]}

    @app.get("vault/graph/mentions")
    def graph_mentions(req):
        note_id = req.query.get("note_id", "")
        limit = graph_limit(req.query.get("limit"), 24, 100)
        include_unlinked = req.query.get("include_unlinked", "false") == "true"
        graph = graph_with_note(note_id)
        title = graph.title(note_id).strip()
        mentions = []
        if not title:
            return {"ok": True, "mentions": mentions}
        plain = re.compile(r"(?<!\w)" + re.escape(title) + r"(?!\w)", re.IGNORECASE)
        for source in graph.order:
            if source == note_id:
                continue
            body = graph.notes[source]["text"]
            linked_spans = []
            for match in WIKILINK.finditer(body):
                if match.group(1).split("|")[0].strip().lower() != title.lower():
                    continue
                linked_spans.append(match.span())
                snippet, segments = mention_segments(body, *match.span())
                mentions.append({"source_note_id": source, "snippet": snippet, "snippet_segments": segments,
                                 "match_kind": "wikilink", "start": utf16_length(body[:match.start()]),
                                 "end": utf16_length(body[:match.end()]), "is_wikilink": True,
                                 "is_unlinked": False})
            if include_unlinked:
                for match in plain.finditer(body):
                    if any(a <= match.start() < b for a, b in linked_spans):
                        continue
                    snippet, segments = mention_segments(body, *match.span())
                    mentions.append({"source_note_id": source, "snippet": snippet, "snippet_segments": segments,
                                     "match_kind": "title", "start": utf16_length(body[:match.start()]),
                                     "end": utf16_length(body[:match.end()]), "is_wikilink": False,
                                     "is_unlinked": True})
            if len(mentions) >= limit:
                break
        return {"ok": True, "mentions": mentions[:limit]}

    @app.get("vault/graph/suggestions")
    def graph_suggestions(req):
        note_id = req.query.get("note_id", "")
        limit = graph_limit(req.query.get("limit"), 12, 50)
        project_id = req.query.get("project_id", "")
        graph = graph_with_note(note_id)
        note = graph.notes[note_id]
        terms = note_terms(note["title"], note["text"])
        linked = set(graph.out[note_id]) | set(graph.into[note_id])
        scored = []
        for other in graph.order:
            row = graph.notes[other]
            if other == note_id or other in linked or (project_id and row["project_id"] != project_id):
                continue
            shared = terms & note_terms(row["title"], row["text"])
            if len(shared) < 2:
                continue
            score = sum(shared.values())
            scored.append((-score, graph.order.index(other), other, sorted(shared, key=lambda t: (-shared[t], t))))
        scored.sort()
        return {"ok": True, "suggestions": [
            {"note_id": other, "title": graph.title(other), "shared_terms": shared[:5], "score": -negative}
            for negative, _, other, shared in scored[:limit]]}

    @app.get("vault/graph/insights")
    def graph_insights(req):
        mode = req.query.get("mode", "")
        if mode not in INSIGHT_MODES:
            raise HttpError(400, "unknown mode")
        graph = load_graph(req.query.get("project_id", ""))
        if mode == "gaps":
            orphans = [graph.row(n, "No links") for n in graph.order if graph.degree(n) == 0]
            lightly = [graph.row(n, "1 link") for n in graph.order if graph.degree(n) == 1]
            return {"ok": True, "mode": mode, "orphans": orphans, "lightly_linked": lightly}
        if mode == "topics":
            ranked = sorted((n for n in graph.order if graph.degree(n) > 0),
                            key=lambda n: (-graph.degree(n), graph.order.index(n)))
            return {"ok": True, "mode": mode, "notes": [
                graph.row(n, "%d links" % graph.degree(n)) for n in ranked[:20]]}
        if mode == "trends":
            now = time.time()

            def touched(n):
                row = graph.notes[n]
                return row["updated_at"] if row["updated_at"] is not None else row["created_at"]

            this_week = sum(1 for n in graph.order if now - touched(n) < WEEK_SECONDS)
            last_week = sum(1 for n in graph.order if WEEK_SECONDS <= now - touched(n) < 2 * WEEK_SECONDS)
            recent = sorted(graph.order, key=lambda n: -touched(n))[:10]
            totals = {"this_week": this_week, "last_week": last_week, "delta": this_week - last_week}
            return dict({"ok": True, "mode": mode, "totals": totals,
                         "recent": [graph.row(n, "Updated") for n in recent]}, **totals)
        if mode == "concepts":
            term_notes = {}
            for n in graph.order:
                for term in note_terms(graph.notes[n]["title"], graph.notes[n]["text"]):
                    term_notes.setdefault(term, []).append(n)
            themes = []
            taken = set()
            for term, notes in sorted(term_notes.items(), key=lambda kv: (-len(kv[1]), kv[0])):
                fresh = [n for n in notes if n not in taken]
                if len(fresh) < 2:
                    continue
                taken.update(fresh)
                themes.append({"id": "theme:" + term, "label": term.capitalize(),
                               "notes": [dict(graph.row(n, ""), note_id=n) for n in fresh]})
                if len(themes) >= 8:
                    break
            return {"ok": True, "mode": mode, "themes": themes, "degraded": True}
        graph = graph_with_note(req.query.get("note_id", ""))
        terms = graph.terms(req.query.get("note_id", ""))
        total = sum(terms.values()) or 1
        return {"ok": True, "mode": mode, "degraded": True, "pills": [
            {"label": term, "weight": round(count / total, 3)} for term, count in terms.most_common(6)]}

    @app.get("vault/graph/subgraph")
    def graph_subgraph(req):
        note_id = req.query.get("note_id", "")
        depth = req.query.get("depth", "1") or "1"
        if depth not in ("1", "2"):
            raise HttpError(400, "invalid depth")
        limit = graph_limit(req.query.get("max_nodes"), 60, 200)
        wikilinks = req.query.get("include_wikilinks", "true") != "false"
        similarity = req.query.get("include_similarity", "true") != "false"
        graph = graph_with_note(note_id)
        nodes = [note_id]
        edges = []
        frontier = [note_id]
        for _ in range(int(depth)):
            reached = []
            for current in frontier:
                joined = []
                if wikilinks:
                    joined += [(current, other, "wikilink", "confirmed") for other in graph.out[current]]
                    joined += [(other, current, "wikilink", "confirmed") for other in graph.into[current]]
                if similarity:
                    joined += [(current, other, "similarity", "suggested") for other in graph.similar(current, 6)]
                for source, target, kind, status in joined:
                    other = target if source == current else source
                    if other not in nodes:
                        if len(nodes) >= limit:
                            continue
                        nodes.append(other)
                        reached.append(other)
                    pair = {source, target}
                    if not any({e["source"], e["target"]} == pair for e in edges):
                        edges.append({"source": source, "target": target, "kind": kind, "status": status})
            frontier = reached
        return {"ok": True, "nodes": [{"id": n, "title": graph.title(n)} for n in nodes], "edges": edges}
