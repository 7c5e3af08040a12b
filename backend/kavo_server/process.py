"""Process-level helpers: the single-instance lock and watching the parent."""

from __future__ import annotations

import errno
import fcntl
import os
import time
from pathlib import Path

TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Optional


class InstanceLock:
    """An flock on a file under ~/.kavo, holding the owner's pid.

    The kernel drops the lock when the owner dies, however it dies, so a
    killed holder never leaves a stale lock behind.
    """

    def __init__(self, path: Path):
        self.path = Path(path)
        self._fd: Optional[int] = None

    def acquire(self) -> bool:
        fd = os.open(self.path, os.O_RDWR | os.O_CREAT, 0o600)
        try:
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except OSError as exc:
            os.close(fd)
            if exc.errno in (errno.EWOULDBLOCK, errno.EAGAIN, errno.EACCES):
                return False
            raise
        os.ftruncate(fd, 0)
        os.write(fd, b"%d\n" % os.getpid())
        self._fd = fd
        return True

    def holder_pid(self, wait: float = 1.0) -> Optional[int]:
        """Pid written by the holder; waits briefly, as it writes right after locking."""
        deadline = time.monotonic() + wait
        while True:
            try:
                text = self.path.read_text(encoding="ascii", errors="replace").strip()
                if text.isdigit() and int(text) <= 2**31 - 1:
                    return int(text)
            except OSError:
                pass
            if time.monotonic() >= deadline:
                return None
            time.sleep(0.05)

    def release(self) -> None:
        if self._fd is None:
            return
        try:
            # Empty the file first so nobody reads our pid after we are gone.
            os.ftruncate(self._fd, 0)
            fcntl.flock(self._fd, fcntl.LOCK_UN)
        finally:
            os.close(self._fd)
            self._fd = None


def process_gone(pid: int) -> bool:
    """True when pid no longer runs (a zombie counts as gone)."""
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return True
    except PermissionError:
        return False
    try:
        with open("/proc/%d/stat" % pid, "rb") as fh:
            stat = fh.read()
    except FileNotFoundError:
        return True
    except OSError:
        return False
    # The state follows the command name, which is in parentheses and may hold anything.
    after = stat.rsplit(b")", 1)[-1].split()
    return bool(after) and after[0] in (b"Z", b"X")


class ParentWatch:
    """Answers whether the process that launched us is gone."""

    def __init__(self, parent_pid: Optional[int]):
        self.parent_pid = parent_pid
        self._initial_ppid = os.getppid()

    def parent_gone(self) -> bool:
        if self.parent_pid is None:
            return False
        if process_gone(self.parent_pid):
            return True
        # Our real parent died and we were re-parented, even if the pid was reused.
        return self.parent_pid == self._initial_ppid and os.getppid() != self._initial_ppid
