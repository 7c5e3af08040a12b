"""The folders the user granted, and which folders may never be on that list.

Settings → Access keeps the list in "_config_allowed_dirs"; an older stand-in read "allowed_dirs"
(a leading "~" allowed), which stored preferences may still hold. Every reader of the grants goes
through granted_folders, so the agent, the library and the trust center see one list.

Paths are judged on their canonical form (links resolved), so a link into a forbidden place is
refused like the place itself.
"""

from __future__ import annotations

import os
from pathlib import Path

TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Any, Dict, List, Optional

GRANTS_KEY = "_config_allowed_dirs"
LEGACY_GRANTS_KEY = "allowed_dirs"

# Folders too broad to hand over whole.
TOO_BROAD = ("/", "/home", "/root", "/media", "/mnt", "/run/media", "/usr", "/etc", "/var", "/proc", "/sys",
             "/dev", "/boot", "/run")
# System trees that may not be handed over at all, nor anything inside them.
SYSTEM_TREES = ("/usr", "/etc", "/var", "/proc", "/sys", "/dev", "/boot", "/run", "/bin", "/sbin", "/lib",
                "/lib64", "/opt", "/root", "/snap")
# Places under the home folder that hold keys, credentials or the app's own data and code (~/.kavo
# keeps the preferences with their secrets, every conversation and the plug-ins).
HOME_SECRETS = (".ssh", ".aws", ".config", ".gnupg", ".pki", ".password-store", ".local/share/keyrings",
                ".kube", ".docker", ".azure", ".gcloud", ".kavo")

REFUSAL = "This folder can never be allowed: system folders, key stores, .ssh, .aws, .config and ~/.kavo are off limits."


def _entries(value, expand: bool) -> List[str]:
    if not isinstance(value, list):
        return []
    return [os.path.expanduser(item) if expand else item for item in value if isinstance(item, str) and item.strip()]


def granted_folders(prefs: Dict[str, Any]) -> List[str]:
    """The granted folders as stored: the Access list, then the older key's entries not on it."""
    folders = _entries(prefs.get(GRANTS_KEY), False)
    for item in _entries(prefs.get(LEGACY_GRANTS_KEY), True):
        if item not in folders:
            folders.append(item)
    return folders


def revoked(prefs: Dict[str, Any], folder: str) -> Dict[str, Any]:
    """The preference changes that take `folder` off every key that grants it."""
    changes = {GRANTS_KEY: [f for f in _entries(prefs.get(GRANTS_KEY), False) if f != folder]}
    legacy = prefs.get(LEGACY_GRANTS_KEY)
    if isinstance(legacy, list):
        changes[LEGACY_GRANTS_KEY] = [f for f in legacy
                                      if not (isinstance(f, str) and os.path.expanduser(f) == folder)]
    return changes


def _inside(path: str, root: str) -> bool:
    return path == root or path.startswith(root.rstrip("/") + "/")


def forbidden_reason(path: str) -> Optional[str]:
    """A refusal text for a folder the list may not hold, or None."""
    if not isinstance(path, str) or not path.strip() or not os.path.isabs(path) or "\x00" in path:
        return "Only absolute folder paths can be allowed."
    canonical = os.path.realpath(path)
    home = os.path.realpath(str(Path.home()))
    if canonical in TOO_BROAD or canonical == home:
        return REFUSAL
    if any(_inside(canonical, root) for root in SYSTEM_TREES):
        return REFUSAL
    if any(_inside(canonical, os.path.join(home, secret)) for secret in HOME_SECRETS):
        return REFUSAL
    return None


def refusal_for(value, key: str = GRANTS_KEY) -> Optional[str]:
    """The refusal of a whole value of a grants key, or None when it may be stored."""
    if not isinstance(value, list) or not all(isinstance(item, str) for item in value):
        return "The folder list must be a list of paths."
    for item in value:
        reason = forbidden_reason(os.path.expanduser(item) if key == LEGACY_GRANTS_KEY else item)
        if reason:
            return reason
    return None


def forbidden_paths(value: List[str]) -> List[str]:
    return [item for item in value if forbidden_reason(item)]


def readable_path(path: str, folders) -> Optional[str]:
    """The canonical form of `path` when it lies inside one of the granted `folders` (each judged
    again, so a folder the list may not hold grants nothing) and in no forbidden place; else None."""
    if not isinstance(path, str) or not os.path.isabs(path) or "\x00" in path or not isinstance(folders, list):
        return None
    canonical = os.path.realpath(path)
    if forbidden_reason(canonical) is not None:
        return None
    for folder in folders:
        if isinstance(folder, str) and forbidden_reason(folder) is None \
                and _inside(canonical, os.path.realpath(folder)):
            return canonical
    return None


def granted_path(path: str, prefs: Dict[str, Any]) -> Optional[str]:
    """readable_path over the folders the preferences grant."""
    return readable_path(path, granted_folders(prefs))
