"""Asking threads kept per subject (a knowledge folder, a vault note or project).

A workspace asks for its thread as soon as it is shown, long before anything is asked there, so
the conversation list leaves out an asking thread until it holds a message of the user."""

from __future__ import annotations

import time

from ..lazy_module import uuid

TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Callable

# The tables that map a subject to its asking thread (each with a "thread_id" column).
ASKING_TABLES = ("knowledge_conversations", "vault_conversations")


def unasked_filter(table_exists: Callable[[str], bool], alias: str = "chat_conversations") -> str:
    """An SQL condition (starting with " AND") that drops asking threads nobody asked in yet."""
    tables = [t for t in ASKING_TABLES if table_exists(t)]
    if not tables:
        return ""
    threads = " UNION ".join("SELECT thread_id FROM %s" % t for t in tables)
    return (" AND NOT (%s.id IN (%s) AND NOT EXISTS (SELECT 1 FROM chat_messages m"
            " WHERE m.thread_id = %s.id AND m.role = 'user'))" % (alias, threads, alias))


def stable_asking_thread(conn, table: str, key_column: str, key: str, title: str, with_created_at: bool = False) -> dict:
    """The thread kept for one key in a table of asking threads, made again when it was deleted.

    Looked up and made within the caller's transaction, so two first requests agree on one thread.
    `table` and `key_column` are this server's own names, never request text.
    """
    known = conn.execute(f"SELECT k.thread_id FROM {table} k JOIN chat_conversations c"
                         f" ON c.id = k.thread_id WHERE k.{key_column} = ?", (key,)).fetchone()
    if known is not None:
        return {"thread_id": known[0], "created": False}
    thread_id = uuid.uuid4().hex
    now = time.time()
    conn.execute("INSERT INTO chat_conversations (id, title, created_at, updated_at) VALUES (?, ?, ?, ?)",
                 (thread_id, title, now, now))
    if with_created_at:
        conn.execute(f"INSERT OR REPLACE INTO {table} ({key_column}, thread_id, created_at) VALUES (?, ?, ?)",
                     (key, thread_id, now))
    else:
        conn.execute(f"INSERT OR REPLACE INTO {table} ({key_column}, thread_id) VALUES (?, ?)", (key, thread_id))
    return {"thread_id": thread_id, "created": True}
