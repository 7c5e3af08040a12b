#!/usr/bin/env python3
"""Times the stand-in backend's vault note search over a large vault.

Starts the real stand-in on loopback with a throw-away HOME, fills its database with 10,000
notes in 200 projects and 1,000 folders (bodies of about 1.5 KB; 500 more in the trash and 500
archived), then times "vault/search" over HTTP for a rare word, a common word, two words, a
prefix, a word with related notes (semantic), a search inside one project and a word found only
in the trash.
Run from the repository root:

    python3 bench/standin_vault_search_bench.py [--notes N] [--runs R] [--budget-ms 100]

Exits with status 1 when the slowest query's median exceeds the budget. The backend's CPU time a
query is printed too: on a crowded machine the wall time mostly measures the wait for a processor.
"""

from __future__ import annotations

import argparse
import json
import os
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
PROJECTS = 200
FOLDERS_PER_PROJECT = 5


def note_body(n: int, deleted: bool) -> str:
    lines = []
    for line in range(12):
        words = [WORDS[(n * 7 + line * 3 + k) % len(WORDS)] for k in range(18)]
        if line == 5:
            words.append("needle%05d" % n)  # one rare word per note
        if line % 4 == 0:
            words.append("garden")  # three times in every note
        if deleted and line == 2:
            words.append("binned")  # only in deleted and archived notes
        lines.append(" ".join(words) + ".")
    return "\n".join(lines)


def fill(db_path: Path, notes: int, hidden: int) -> None:
    conn = sqlite3.connect(str(db_path), timeout=30)
    try:
        # The search route creates its index on its first request; wait for the table.
        now = time.time()
        rows = []
        for n in range(notes + hidden):
            hidden_kind = n - notes if n >= notes else -1
            project = n % PROJECTS
            folder = (n // PROJECTS) % (FOLDERS_PER_PROJECT + 1)
            section = "" if folder == FOLDERS_PER_PROJECT else "folder %d" % folder
            status = "archived" if hidden_kind >= 0 and hidden_kind % 2 == 1 else "filed"
            deleted_at = now if hidden_kind >= 0 and hidden_kind % 2 == 0 else None
            rows.append(("bench-%05d" % n, note_body(n, hidden_kind >= 0), "vault", "", json.dumps({}), "[]",
                         section, status, now - n, "Note %d about %s" % (n, WORDS[n % len(WORDS)]), "raw", "",
                         "project-%03d" % project, "filed", now - n, deleted_at))
        with conn:
            conn.executemany(
                "INSERT INTO vault_captures (id, text, source, thread_id, metadata, tags, section, status, created_at,"
                " title, kind, reason, project_id, triage_state, updated_at, deleted_at)"
                " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", rows)
    finally:
        conn.close()


def process_cpu_ms(pid: int) -> float:
    """User and system CPU time of a process: unlike wall time it does not grow when other
    processes crowd the machine."""
    fields = Path("/proc/%d/stat" % pid).read_text().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) * 1000.0 / os.sysconf("SC_CLK_TCK")


def time_query(backend: BackendProcess, params: dict, runs: int) -> tuple[float, float, float, int]:
    path = "/vault/search?" + urllib.parse.urlencode(params)
    conn = backend.connection()
    conn.timeout = 60
    samples = []
    results = 0
    try:
        backend.request("GET", path, conn=conn)  # warm the page cache
        cpu_start = process_cpu_ms(backend.proc.pid)
        for _ in range(runs):
            start = time.perf_counter()
            status, body, _ = backend.request("GET", path, conn=conn)
            samples.append((time.perf_counter() - start) * 1000.0)
            if status != 200:
                raise SystemExit("search %r answered %d" % (params, status))
            results = len(body["results"])
        cpu = (process_cpu_ms(backend.proc.pid) - cpu_start) / runs
    finally:
        conn.close()
    return statistics.median(samples), max(samples), cpu, results


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--notes", type=int, default=10_000)
    parser.add_argument("--hidden", type=int, default=1_000)
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--budget-ms", type=float, default=100.0)
    args = parser.parse_args()

    backend = BackendProcess().start()
    try:
        db_path = backend.home / ".kavo" / "standin.db"
        if not wait_until(db_path.exists, timeout=5):
            raise SystemExit("the stand-in made no database")
        # One search creates the index and its triggers, so the notes below are indexed as stored.
        status, _, _ = backend.request("GET", "/vault/search?q=warmup")
        if status != 200:
            raise SystemExit("the first search answered %d" % status)
        start = time.perf_counter()
        fill(db_path, args.notes, args.hidden)
        print("filled %d notes (+%d deleted or archived) in %.1f s"
              % (args.notes, args.hidden, time.perf_counter() - start))

        queries = (
            ("rare word", {"q": "needle%05d" % (args.notes - 1)}),
            ("common word", {"q": "garden"}),
            ("two words", {"q": "garden alpha"}),
            ("prefix", {"q": "needle0"}),
            ("related (semantic)", {"q": "needle00042 garden", "semantic": "true"}),
            ("one project", {"q": "garden", "project_id": "project-007"}),
            ("most notes, 100 x 10 hits", {"q": "garden", "limit_notes": "100", "hits_per_note": "10"}),
            ("trash only", {"q": "binned"}),
        )
        worst = 0.0
        for label, params in queries:
            median, slowest, cpu, results = time_query(backend, params, args.runs)
            worst = max(worst, median)
            print("%-28s %4d notes  median %7.1f ms  worst %7.1f ms  backend cpu %6.1f ms a query"
                  % (label, results, median, slowest, cpu))
        verdict = "ok" if worst <= args.budget_ms else "OVER BUDGET"
        print("slowest median %.1f ms (budget %.0f ms): %s" % (worst, args.budget_ms, verdict))
        return 0 if worst <= args.budget_ms else 1
    finally:
        backend.cleanup()


if __name__ == "__main__":
    sys.exit(main())
