"""What influenced a reply, reported after each turn on the conversation's chat stream.

The stand-in agent reads MEMORY.md (the hub under ~/.kavo) at the start of every turn and uses
neither the knowledge library nor the vault, so the summaries say exactly that.
"""

from __future__ import annotations

from pathlib import Path

from ..lazy_module import secrets

TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import List


def memory_summary(kavo_dir: Path, thread_id: str, turn_id: str) -> dict:
    hub = kavo_dir / "MEMORY.md"
    try:
        hub_chars = len(hub.read_text(encoding="utf-8", errors="replace"))
    except OSError:
        hub_chars = 0
    sources = []
    if hub_chars > 0:
        sources.append({"kind": "active_memory", "label": "Active Memory (MEMORY.md hub)", "chars": hub_chars,
                        "meta": {"shards": []}})
    headline = "Active Memory hub." if hub_chars > 0 else "No memory influence recorded this turn."
    return {"type": "memory_turn_summary", "schema_version": 2, "thread_id": thread_id, "turn_id": turn_id,
            "phase": "final", "preloaded": {"hub_chars": hub_chars, "shards": [], "prewarm_hit": False},
            "retrieval": [], "writes": [], "memory_path_reads": [], "policies_echo": {"recall": "hub_only"},
            "sources": sources, "influence_headline": headline, "defaults_policy_only": True,
            "coverage_notes": [], "truncated": False}


def knowledge_summary(thread_id: str, turn_id: str) -> dict:
    return {"type": "knowledge_turn_summary", "schema_version": 1, "thread_id": thread_id, "turn_id": turn_id,
            "phase": "final", "injection": {"path": "absent", "hits": [], "chars_injected": 0},
            "catalog": {}, "tool_calls": [], "sources": [],
            "influence_headline": "No knowledge library influence this turn.", "coverage_notes": [],
            "truncated": False}


def vault_summary(thread_id: str, turn_id: str) -> dict:
    return {"type": "vault_turn_summary", "schema_version": 1, "thread_id": thread_id, "turn_id": turn_id,
            "phase": "final", "injected_notes": [], "sources": [],
            "influence_headline": "No vault notes used this turn.", "truncated": False}


def turn_summaries(kavo_dir: Path, thread_id: str) -> List[dict]:
    turn_id = "turn_" + secrets.token_hex(6)
    return [memory_summary(kavo_dir, thread_id, turn_id), knowledge_summary(thread_id, turn_id),
            vault_summary(thread_id, turn_id)]
