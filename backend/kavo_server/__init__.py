"""Stand-in backend for the Kavo desktop app (standard library only)."""

__version__ = "0.1.0"
