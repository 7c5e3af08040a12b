"""Standard-library modules imported at their first use.

The modules below serve requests and jobs a later start never reaches (a new home uses some
once, to make its identity and files); importing them at start, secrets and hashlib with
OpenSSL above all, was a large part of the wait for the ready line. `from .lazy_module import
secrets` gives a stand-in that answers every attribute as the module itself.
"""

from __future__ import annotations

import importlib
from types import ModuleType


class LazyModule:
    """Stands in for `import <name>`: every attribute is the real module's, imported the first
    time one is asked for."""

    __slots__ = ("_name", "_module")

    def __init__(self, name: str):
        self._name = name
        self._module = None

    def module(self) -> ModuleType:
        module = self._module
        if module is None:
            # The import system's lock for this name makes a second thread wait for the first
            # one's import and then hand back the same, whole module.
            module = importlib.import_module(self._name)
            self._module = module
        return module

    def __getattr__(self, name: str):
        return getattr(self.module(), name)

    def __repr__(self) -> str:
        return "LazyModule(%r)" % (self._name,)


base64 = LazyModule("base64")
hashlib = LazyModule("hashlib")
hmac = LazyModule("hmac")
importlib_util = LazyModule("importlib.util")
secrets = LazyModule("secrets")  # brings hmac, hashlib, base64 and random
shutil = LazyModule("shutil")  # brings bz2, lzma and zlib
struct = LazyModule("struct")
tempfile = LazyModule("tempfile")  # brings random
uuid = LazyModule("uuid")  # brings platform
