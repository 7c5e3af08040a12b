#!/usr/bin/env python3
"""Times the stand-in backend's conversation search over a large store.

Starts the real stand-in on loopback with a throw-away HOME, fills its database with
10,000 conversations of 50 messages each (1,000 of them in the trash), then times
"conversations/search" over HTTP for a rare word, a common word, a two-word query, a prefix
and a word found only in the trash.
Run from the repository root:

    python3 bench/standin_search_bench.py [--conversations N] [--messages M] [--budget-ms 300]

Exits with status 1 when the slowest query's median exceeds the budget.
"""

from __future__ import annotations

import argparse
import sqlite3
import statistics
import sys
import time
import urllib.parse
from pathlib import Path

BACKEND_DIR = Path(__file__).resolve().parent.parent / "backend"
sys.path.insert(0, str(BACKEND_DIR))

from tests.helpers import BackendProcess, wait_until  # noqa: E402

WORDS = ("alpha bravo charlie delta echo foxtrot golf hotel india juliett kilo lima mike november"
         " oscar papa quebec romeo sierra tango uniform victor whiskey xray yankee zulu").split()


def message_text(conversation: int, message: int, trashed: bool) -> str:
    words = [WORDS[(conversation * 7 + message * 3 + k) % len(WORDS)] for k in range(12)]
    if trashed and message % 5 == 0:
        words.append("binned")  # only in the trash: every hit is filtered out
    if message == 17:
        words.append("needle%05d" % conversation)  # one rare word per conversation
    if message % 10 == 0:
        words.append("common")  # five hits per conversation
    return " ".join(words)


def fill(db_path: Path, conversations: int, messages: int, trashed: int) -> None:
    conn = sqlite3.connect(str(db_path), timeout=30)
    try:
        now = time.time()
        with conn:
            conn.executemany(
                "INSERT INTO chat_conversations (id, title, created_at, updated_at, trashed_at) VALUES (?, ?, ?, ?, ?)",
                [("bench-%05d" % c, "Conversation %d" % c, now, now, now if c < trashed else None)
                 for c in range(conversations)])
        for c in range(conversations):
            rows = [("bench-%05d" % c, "user" if m % 2 == 0 else "assistant", message_text(c, m, c < trashed),
                     "2026-01-01T00:00:00Z", now) for m in range(messages)]
            conn.executemany(
                "INSERT INTO chat_messages (thread_id, role, content, timestamp, created_at) VALUES (?, ?, ?, ?, ?)",
                rows)
            if c % 1000 == 999:
                conn.commit()
        conn.commit()
    finally:
        conn.close()


def time_query(backend: BackendProcess, query: str, runs: int) -> tuple[float, int]:
    path = "/conversations/search?q=" + urllib.parse.quote(query, safe="")
    conn = backend.connection()
    conn.timeout = 60
    samples = []
    hits = 0
    try:
        backend.request("GET", path, conn=conn)  # warm the page cache
        for _ in range(runs):
            start = time.perf_counter()
            status, body, _ = backend.request("GET", path, conn=conn)
            samples.append((time.perf_counter() - start) * 1000.0)
            if status != 200:
                raise SystemExit("search for %r answered %d" % (query, status))
            hits = len(body)
    finally:
        conn.close()
    return statistics.median(samples), hits


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--conversations", type=int, default=10_000)
    parser.add_argument("--messages", type=int, default=50)
    parser.add_argument("--trashed", type=int, default=1_000)
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--budget-ms", type=float, default=300.0)
    args = parser.parse_args()

    backend = BackendProcess().start()
    try:
        db_path = backend.home / ".kavo" / "standin.db"
        if not wait_until(db_path.exists, timeout=5):
            raise SystemExit("the stand-in made no database")
        start = time.perf_counter()
        fill(db_path, args.conversations, args.messages, args.trashed)
        print("filled %d conversations x %d messages in %.1f s"
              % (args.conversations, args.messages, time.perf_counter() - start))

        worst = 0.0
        queries = ("needle%05d" % (args.conversations - 1), "common", "common alpha", "needle0", "binned")
        for query in queries:
            median, hits = time_query(backend, query, args.runs)
            worst = max(worst, median)
            print("%-16s %4d hits  median %7.1f ms" % (query, hits, median))
        verdict = "ok" if worst <= args.budget_ms else "OVER BUDGET"
        print("slowest median %.1f ms (budget %.0f ms): %s" % (worst, args.budget_ms, verdict))
        return 0 if worst <= args.budget_ms else 1
    finally:
        backend.cleanup()


if __name__ == "__main__":
    sys.exit(main())
