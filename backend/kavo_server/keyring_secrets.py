"""The secrets of the preferences kept in the desktop's keyring (Secret Service).

The standard library speaks no D-Bus, so the keyring is reached through libsecret's
`secret-tool`: the secret travels over the child's pipes only, never its arguments or
environment. One item per preferences file holds every secret of that file as JSON, so two
Kavo homes (or two tests) never share one. Where no keyring answers, the caller keeps the
secrets in the preferences file (0600) as before.
"""

from __future__ import annotations

import json
import subprocess
from pathlib import Path

from . import logs

TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Any, List, Optional, Tuple

log = logs.get("kavo.keyring")

# A locked keyring asks the user to unlock it: leave time to type the password.
_TIMEOUT_SECONDS = 60
_LABEL = "Kavo: keys and passwords of the settings"


class KeyringSecrets:
    """Reads, replaces and removes the one keyring item of a preferences file."""

    def __init__(self, prefs_path: Path, program: str = "secret-tool"):
        self._attributes = ["application", "kavo", "kavo-preferences", str(Path(prefs_path))]
        self._program = program

    def _run(self, args: List[str], secret: Optional[bytes] = None) -> Optional[Tuple[int, bytes, bytes]]:
        # The child looks the program up on PATH itself: every start reads the keyring, and
        # shutil.which would bring shutil and its compression modules into each start.
        try:
            done = subprocess.run([self._program] + args + self._attributes,
                                  input=secret if secret is not None else b"",
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=_TIMEOUT_SECONDS,
                                  check=False)
        except (FileNotFoundError, PermissionError):
            return None  # no such program on PATH, or none that may be run: no keyring
        except (OSError, subprocess.SubprocessError) as exc:
            log.warning("the keyring did not answer: %s", type(exc).__name__)
            return None
        return done.returncode, done.stdout, done.stderr

    def read(self) -> Tuple[bool, Optional[List[Any]]]:
        """(whether a keyring answered, the stored entries or None when there is no item)."""
        outcome = self._run(["lookup"])
        if outcome is None:
            return False, None
        code, out, err = outcome
        if code != 0:
            # secret-tool says nothing when the item is missing, and why otherwise.
            if err.strip():
                log.warning("the keyring did not answer: %s", err.decode("utf-8", "replace").strip()[:200])
                return False, None
            return True, None
        try:
            value = json.loads(out.decode("utf-8"))
        except (UnicodeDecodeError, ValueError, RecursionError):
            log.warning("the keyring's item of the preferences is not readable; ignoring it")
            return True, None
        return True, value if isinstance(value, list) else None

    def write(self, entries: List[Any]) -> bool:
        outcome = self._run(["store", "--label=" + _LABEL],
                            json.dumps(entries, ensure_ascii=False).encode("utf-8"))
        if outcome is None:
            return False
        code, _, err = outcome
        if code != 0:
            log.warning("the keyring refused the secrets: %s", err.decode("utf-8", "replace").strip()[:200])
            return False
        return True

    def remove(self) -> None:
        self._run(["clear"])
