"""SQLite storage shared by all route modules.

One connection in WAL mode behind a re-entrant lock: the stand-in's load is
tiny, and a single connection keeps transactions simple to reason about.
"""

from __future__ import annotations

import contextlib
import errno
import json
import os
import sqlite3
import threading
import time
from pathlib import Path

from . import logs
from .private_files import unreadable_copy_path, write_private_atomic

TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Any, Dict, Iterable, Iterator, List, Optional, Sequence

log = logs.get("kavo.storage")

# A clean close waits this many milliseconds at most for the file's clock tick to pass (a coarse
# clock ticks every few); a record still in that tick is not trusted by the next start.
CLEAN_CLOSE_TICK_TRIES = 50

DISK_FULL_TEXT = "The disk is full. Free some space on it, then try again."


def _failure_chain(exc: Optional[BaseException]) -> Iterator[BaseException]:
    """A failure and what it was raised from, each once."""
    seen = set()
    while exc is not None and id(exc) not in seen:
        seen.add(id(exc))
        yield exc
        exc = exc.__cause__ or exc.__context__


def is_disk_full(exc: BaseException) -> bool:
    """Whether a failure (or what it was raised from) is a full disk or an exhausted quota: SQLite's
    "database or disk is full", or a write that got ENOSPC / EDQUOT."""
    for failure in _failure_chain(exc):
        if isinstance(failure, sqlite3.OperationalError) and getattr(failure, "sqlite_errorcode", None) == sqlite3.SQLITE_FULL:
            return True
        if isinstance(failure, OSError) and failure.errno in (errno.ENOSPC, errno.EDQUOT):
            return True
    return False


def shows_damage(exc: BaseException) -> bool:
    """Whether a failure (or what it was raised from) is SQLite finding its file damaged."""
    for failure in _failure_chain(exc):
        code = getattr(failure, "sqlite_errorcode", None) if isinstance(failure, sqlite3.DatabaseError) else None
        if code is not None and (code & 0xFF) in (sqlite3.SQLITE_CORRUPT, sqlite3.SQLITE_NOTADB):
            return True
    return False


class Storage:
    def __init__(self, path: Path):
        self.path = Path(path)
        self._lock = threading.RLock()
        self._conn: Optional[sqlite3.Connection] = None
        self._closed = False
        # The steps each owner has applied, as read once per connection: a start whose schema is
        # up to date then takes no write transaction per owner.
        self._applied: Optional[Dict[str, int]] = None
        # The name a database that could not be read was kept under, once it was set aside.
        self.set_aside_as: Optional[str] = None
        # Left beside the database by a clean close, taken away by the next connection.
        self._clean_close_path = Path(str(self.path) + ".clean-close")
        # Whether the file was as the last clean close left it when the connection opened.
        self._closed_clean = False
        # Whether this start read the file through (or trusted the last clean close): only then
        # may the close vouch for it.
        self._sound = False

    # -- connection ---------------------------------------------------------

    def _connect(self) -> sqlite3.Connection:
        self.path.parent.mkdir(mode=0o700, parents=True, exist_ok=True)
        self._closed_clean = self._take_clean_close_record()
        if not self.path.exists():
            # Create the file 0600 ourselves; SQLite would use the umask.
            fd = os.open(self.path, os.O_CREAT | os.O_WRONLY, 0o600)
            os.close(fd)
        conn = sqlite3.connect(str(self.path), check_same_thread=False, isolation_level=None, timeout=5.0)
        conn.row_factory = sqlite3.Row
        conn.execute("PRAGMA journal_mode=WAL")
        conn.execute("PRAGMA foreign_keys=ON")
        conn.execute("PRAGMA synchronous=NORMAL")
        conn.execute(
            "CREATE TABLE IF NOT EXISTS schema_migrations ("
            " owner TEXT PRIMARY KEY, applied INTEGER NOT NULL)"
        )
        return conn

    def open_checked(self) -> None:
        """Opens the database and reads it through once. One that SQLite cannot read (random
        bytes, a cut-off file) is kept aside as "<name>.unreadable-<time>" with its journal
        files, and a new one takes its place, so the routes that store things keep working.
        A file exactly as this backend's last clean close left it is opened without the read
        through, whose cost grows with the file."""
        with self._lock:
            try:
                conn = self.conn
                if not self._closed_clean and conn.execute("PRAGMA quick_check(1)").fetchone()[0] != "ok":
                    raise sqlite3.DatabaseError("quick_check found damage")
                self._sound = True
                return
            except sqlite3.DatabaseError as exc:
                log.error("the database cannot be read (%s); keeping it aside and starting a new one", exc)
            if self._conn is not None:
                self._conn.close()
                self._conn = None
            kept = unreadable_copy_path(self.path)
            for suffix in ("", "-wal", "-shm"):
                source = Path(str(self.path) + suffix)
                if source.exists():
                    os.replace(source, Path(str(kept) + suffix))
            self.set_aside_as = kept.name
            self.conn  # the new, empty database
            self._sound = True

    def note_failure(self, exc: BaseException) -> None:
        """A piece of work failed: when SQLite found the file damaged, this start's close no longer
        vouches for it, so the next start reads it through."""
        if shows_damage(exc):
            with self._lock:
                self._sound = False

    def _file_state(self) -> Optional[Dict[str, int]]:
        """The database file's identity and the size of its write-ahead log, as a clean close
        records them; None when there is no file."""
        try:
            st = os.stat(self.path)
        except OSError:
            return None
        try:
            wal_size = os.stat(str(self.path) + "-wal").st_size
        except FileNotFoundError:
            wal_size = 0
        except OSError:
            return None
        return {"device": st.st_dev, "inode": st.st_ino, "size": st.st_size,
                "mtime_ns": st.st_mtime_ns, "ctime_ns": st.st_ctime_ns, "wal_size": wal_size}

    @staticmethod
    def _record_of(state: Dict[str, int]) -> bytes:
        return json.dumps(state, sort_keys=True, separators=(",", ":")).encode("ascii")

    def _take_clean_close_record(self) -> bool:
        """Whether the last close was clean and the file has not changed since. The record is
        removed here, good for one connection only: after a crash the next start checks again."""
        try:
            with open(self._clean_close_path, "rb") as fh:
                record = fh.read(4096)
                written_ns = os.fstat(fh.fileno()).st_mtime_ns
        except FileNotFoundError:
            return False
        except OSError:
            record = None
        try:
            os.unlink(self._clean_close_path)
        except FileNotFoundError:
            pass
        except OSError as exc:
            log.warning("cannot remove %s (%s); checking the database", self._clean_close_path.name, exc)
            return False
        state = self._file_state()
        if record is None or state is None or record != self._record_of(state):
            return False
        # A change in the clock tick of the file's last change keeps its times: only a record
        # written in a later tick proves that no change came after it.
        return written_ns > state["ctime_ns"]

    def _write_clean_close_record(self) -> None:
        """After the last connection closed: when SQLite left no journal (all of it is in the
        file), record the file as it is now, in a clock tick after its last change."""
        if any(Path(str(self.path) + suffix).exists() for suffix in ("-wal", "-shm")):
            return
        state = self._file_state()
        if state is None:
            return
        try:
            write_private_atomic(self._clean_close_path, self._record_of(state))
            for _ in range(CLEAN_CLOSE_TICK_TRIES):
                if os.stat(self._clean_close_path).st_mtime_ns > state["ctime_ns"]:
                    return
                time.sleep(0.001)
                os.utime(self._clean_close_path)
        except OSError as exc:
            log.warning("cannot record the clean close (%s); the next start checks the database", exc)

    @property
    def conn(self) -> sqlite3.Connection:
        with self._lock:
            if self._conn is None:
                if self._closed:
                    raise sqlite3.ProgrammingError("storage is closed")
                self._conn = self._connect()
                self._applied = None
            return self._conn

    @contextlib.contextmanager
    def locked(self) -> Iterator[sqlite3.Connection]:
        """Exclusive use of the connection for several statements (no transaction)."""
        with self._lock:
            yield self.conn

    @contextlib.contextmanager
    def transaction(self) -> Iterator[sqlite3.Connection]:
        """BEGIN IMMEDIATE ... COMMIT, rolled back when the block raises."""
        with self._lock:
            conn = self.conn
            conn.execute("BEGIN IMMEDIATE")
            try:
                yield conn
            except BaseException:
                conn.execute("ROLLBACK")
                raise
            else:
                conn.execute("COMMIT")

    # -- one-shot helpers ---------------------------------------------------

    def execute(self, sql: str, params: Sequence[Any] = ()) -> sqlite3.Cursor:
        with self._lock:
            return self.conn.execute(sql, params)

    def executemany(self, sql: str, rows: Iterable[Sequence[Any]]) -> sqlite3.Cursor:
        with self.transaction() as conn:
            return conn.executemany(sql, rows)

    def query(self, sql: str, params: Sequence[Any] = ()) -> List[sqlite3.Row]:
        with self._lock:
            return self.conn.execute(sql, params).fetchall()

    def query_one(self, sql: str, params: Sequence[Any] = ()) -> Optional[sqlite3.Row]:
        with self._lock:
            return self.conn.execute(sql, params).fetchone()

    # -- schema ---------------------------------------------------------------

    def migrate(self, owner: str, statements: Sequence[str]) -> int:
        """Apply the statements of owner that have not run yet; returns how many ran.

        The list is append-only: step N runs once, when the stored count for
        owner is below N. Start with CREATE TABLE IF NOT EXISTS, and add
        ALTERs at the end later.
        """
        statements = list(statements)
        with self._lock:
            conn = self.conn
            if self._applied is None:
                self._applied = {row["owner"]: row["applied"]
                                 for row in conn.execute("SELECT owner, applied FROM schema_migrations")}
            if self._applied.get(owner, 0) >= len(statements):
                return 0
            with self.transaction() as conn:
                row = conn.execute("SELECT applied FROM schema_migrations WHERE owner = ?", (owner,)).fetchone()
                applied = row["applied"] if row else 0
                pending = statements[applied:]
                for sql in pending:
                    conn.execute(sql)
                if pending:
                    conn.execute(
                        "INSERT INTO schema_migrations(owner, applied) VALUES(?, ?)"
                        " ON CONFLICT(owner) DO UPDATE SET applied = excluded.applied",
                        (owner, applied + len(pending)),
                    )
            self._applied[owner] = applied + len(pending)
        if pending:
            log.info("schema %s: applied %d step(s)", owner, len(pending))
        return len(pending)

    # -- test hosts -----------------------------------------------------------

    def set_full(self, full: bool) -> None:
        """Makes the database unable to grow, as on a full disk (a row that needs a new page fails
        with SQLite's "database or disk is full"), or gives the room back."""
        with self._lock:
            conn = self.conn
            if not full:
                conn.execute("DROP TABLE IF EXISTS test_disk_filler")
                conn.execute("PRAGMA max_page_count = 4294967294")
                return
            conn.execute("CREATE TABLE IF NOT EXISTS test_disk_filler (filler BLOB)")
            conn.execute("PRAGMA max_page_count = 1")  # held at the pages in use
            # The free pages are taken too, so nothing is left to grow into.
            while True:
                try:
                    conn.execute("INSERT INTO test_disk_filler VALUES (zeroblob(512))")
                except sqlite3.OperationalError as exc:
                    if is_disk_full(exc):
                        return
                    raise

    def checkpoint(self) -> None:
        with self._lock:
            if self._conn is not None:
                self._conn.execute("PRAGMA wal_checkpoint(TRUNCATE)")

    def close(self) -> None:
        with self._lock:
            self._closed = True
            if self._conn is None:
                return
            try:
                self._conn.close()
            finally:
                self._conn = None
            if self._sound:
                self._write_clean_close_record()
