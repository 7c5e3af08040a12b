"""Garbage collection while the backend starts.

What the start builds (modules, handlers, tables of constants) lives as long as the process and
leaves no cycles behind: collecting the young objects again and again while it is built frees
nothing, and it was a noticeable part of the wait for the ready line. So the collector waits from
the entry's first import until the routes are registered, and what was built then joins the old
objects, where the next young collection does not walk it; a full collection still frees any of it.

Only `gc` is imported here: the entry pauses the collector before anything else is loaded.
"""

import gc


def pause() -> bool:
    """The collector waits; returns whether it was collecting, for `resume`."""
    collecting = gc.isenabled()
    gc.disable()
    return collecting


def resume(collecting: bool = True) -> None:
    """What was built meanwhile joins the old objects, and collections go on when `collecting`."""
    # A freeze and a thaw move every object to the oldest generation without a collection; a
    # freeze someone else made stays, with these objects in it.
    frozen_before = gc.get_freeze_count()
    gc.freeze()
    if not frozen_before:
        gc.unfreeze()
    if collecting:
        gc.enable()
