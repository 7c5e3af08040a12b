"""Route modules. Every module here with a `register(app)` function is loaded.

Adding a feature is adding a file: `routes/<area>.py` defining
`register(app)`, which declares its tables with `app.migrate(...)` and its
handlers with `@app.get(...)`, `@app.post(...)` and so on. Modules whose
names start with "_" are skipped (use them for shared helpers).
"""

from __future__ import annotations

import importlib
import logging
import pkgutil
from typing import List

log = logging.getLogger("kavo.routes")


def module_names() -> List[str]:
    return sorted(info.name for info in pkgutil.iter_modules(__path__) if not info.name.startswith("_"))


def register_all(app) -> List[str]:
    """Import and register every route module; returns the names that failed."""
    failed = []
    for name in module_names():
        try:
            module = importlib.import_module(__name__ + "." + name)
            register = getattr(module, "register", None)
            if register is None:
                continue
            register(app)
        except Exception:
            # One broken area should not take the whole backend down with it.
            log.exception("route module %s failed to load", name)
            failed.append(name)
    return failed
