"""Route modules. Every module here with a `register(app)` function is loaded.

Adding a feature is adding a file: `routes/<area>.py` defining
`register(app)`, which declares its tables with `app.migrate(...)` and its
handlers with `@app.get(...)`, `@app.post(...)` and so on. Modules whose
names start with "_" are skipped (use them for shared helpers), and those whose
names start with "testhost" load only on a test host (`KAVO_TEST_HOST=1`).
"""

from __future__ import annotations

import importlib
import os

from .. import logs, start_collector

TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import List

log = logs.get("kavo.routes")


def module_names() -> List[str]:
    # What pkgutil.iter_modules finds (modules and packages of this folder), read directly:
    # pkgutil brings `inspect`, a large part of the start's imports.
    names = set()
    for folder in __path__:
        try:
            entries = list(os.scandir(folder))
        except OSError:
            continue
        for entry in entries:
            name = entry.name
            if name.endswith(".py") and entry.is_file():
                name = name[:-3]
            elif not (entry.is_dir() and os.path.isfile(os.path.join(entry.path, "__init__.py"))):
                continue
            if name.isidentifier() and not name.startswith("_"):
                names.add(name)
    return sorted(names)


def register_all(app) -> List[str]:
    """Import and register every route module; returns the names that failed."""
    collecting = start_collector.pause()
    try:
        return _register_each(app)
    finally:
        start_collector.resume(collecting)


TEST_HOST_PREFIX = "testhost"


def _register_each(app) -> List[str]:
    failed = []
    for name in module_names():
        # Routes for the test host only: any other start would load their code for nothing.
        if name.startswith(TEST_HOST_PREFIX) and not app.config.test_host:
            continue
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
