"""Launch settings, read once from the environment the app prepares."""

from __future__ import annotations

import os
import pwd
from pathlib import Path

from .lazy_module import secrets

TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Mapping, Optional

DEFAULT_SSE_KEEPALIVE = 15.0
# A request body that stalls this long between two reads is given up.
DEFAULT_BODY_READ_TIMEOUT = 10.0


class ConfigError(Exception):
    pass


def backend_dir() -> Path:
    """The folder that holds kavo_backend.py (the package's parent)."""
    return Path(__file__).resolve().parent.parent


_default_backend_dir = backend_dir


def home_dir(env: Mapping[str, str]) -> Path:
    # HOME from the environment wins so tests (and the app's own test host)
    # can point us at a throw-away home.
    home = env.get("HOME", "")
    if home:
        return Path(home)
    return Path(pwd.getpwuid(os.getuid()).pw_dir)


def documents_dir(env: Mapping[str, str], home: Path) -> Path:
    # The app hands in the desktop's (possibly localised) documents folder.
    given = env.get("KAVO_DOCUMENTS_DIR", "")
    return Path(given) if given else home / "Documents"


def _parse_port(raw: Optional[str]) -> int:
    if raw is None or raw.strip() == "":
        return 0
    text = raw.strip()
    if not text.isdigit():
        raise ConfigError("KAVO_BACKEND_PORT is not a port number")
    port = int(text)
    if port > 65535:
        raise ConfigError("KAVO_BACKEND_PORT is out of range")
    return port


def _parse_pid(raw: Optional[str]) -> Optional[int]:
    if not raw:
        return None
    try:
        pid = int(raw.strip())
    except ValueError:
        return None
    # 0 and 1 never name a parent worth watching.
    return pid if pid > 1 else None


def _parse_seconds(raw: Optional[str], default: float) -> float:
    if not raw:
        return default
    try:
        value = float(raw)
    except ValueError:
        return default
    return value if value > 0 else default


class Config:
    """The launch settings. A plain class: `dataclasses` and the `inspect` it brings cost the
    start more than these few fields are worth."""

    def __init__(self, home: Path, port: int = 0, token: str = "", token_generated: bool = False,
                 parent_pid: Optional[int] = None, app_version: str = "", calendar_url: str = "",
                 bridge_token: str = "", owner_key: str = "", git_sha: str = "", test_host: bool = False,
                 sse_keepalive: float = DEFAULT_SSE_KEEPALIVE, body_read_timeout: float = DEFAULT_BODY_READ_TIMEOUT,
                 log_level: str = "INFO", backend_dir: Optional[Path] = None, documents: Optional[Path] = None):
        self.home = home
        self.port = port
        self.token = token
        # True when no token was handed in and we made one up ourselves.
        self.token_generated = token_generated
        self.parent_pid = parent_pid
        self.app_version = app_version
        self.calendar_url = calendar_url
        # The token the app's bridge accepts: its own, so a leak of one opens neither side for the other.
        self.bridge_token = bridge_token
        # The app's per-launch key for changes the owner confirmed with their password (owner_proof).
        self.owner_key = owner_key
        self.git_sha = git_sha
        self.test_host = test_host
        self.sse_keepalive = sse_keepalive
        self.body_read_timeout = body_read_timeout
        self.log_level = log_level
        self.backend_dir = backend_dir if backend_dir is not None else _default_backend_dir()
        self.documents = documents

    def __repr__(self) -> str:
        # Never the tokens or the owner's key.
        return "Config(home=%r, port=%r, test_host=%r)" % (self.home, self.port, self.test_host)

    @property
    def kavo_documents_dir(self) -> Path:
        """~/Documents/Kavo, or the Kavo folder in the documents folder the app named."""
        return (self.documents or self.home / "Documents") / "Kavo"

    @property
    def kavo_dir(self) -> Path:
        return self.home / ".kavo"

    @property
    def db_path(self) -> Path:
        return self.kavo_dir / "standin.db"

    @property
    def lock_path(self) -> Path:
        return self.kavo_dir / "standin_backend.lock"

    @property
    def prefs_path(self) -> Path:
        return self.kavo_dir / "app_prefs.json"

    @property
    def token_file_path(self) -> Path:
        return self.kavo_dir / "standin_token"

    @classmethod
    def from_env(cls, env: Mapping[str, str]) -> "Config":
        token = env.get("KAVO_AUTH_TOKEN", "")
        generated = False
        if not token:
            # Never serve without a credential: make one nobody knows yet.
            token = secrets.token_hex(32)
            generated = True
        home = home_dir(env)
        return cls(
            home=home,
            documents=documents_dir(env, home),
            port=_parse_port(env.get("KAVO_BACKEND_PORT")),
            token=token,
            token_generated=generated,
            parent_pid=_parse_pid(env.get("KAVO_PARENT_PID")),
            app_version=env.get("KAVO_APP_VERSION", ""),
            calendar_url=env.get("KAVO_CALENDAR_URL", ""),
            bridge_token=env.get("KAVO_CALENDAR_TOKEN", ""),
            owner_key=env.get("KAVO_OWNER_KEY", ""),
            git_sha=env.get("KAVO_GIT_SHA", ""),
            test_host=env.get("KAVO_TEST_HOST", "") == "1",
            sse_keepalive=_parse_seconds(env.get("KAVO_SSE_KEEPALIVE_SECONDS"), DEFAULT_SSE_KEEPALIVE),
            body_read_timeout=_parse_seconds(env.get("KAVO_BODY_READ_TIMEOUT_SECONDS"), DEFAULT_BODY_READ_TIMEOUT),
            log_level=(env.get("KAVO_BACKEND_LOG_LEVEL") or "INFO").upper(),
        )

    def ensure_kavo_dir(self) -> Path:
        self.kavo_dir.mkdir(mode=0o700, parents=True, exist_ok=True)
        return self.kavo_dir
