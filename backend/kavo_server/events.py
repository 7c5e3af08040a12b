"""In-process event bus feeding the server-sent-event streams.

Route modules publish plain dicts to a named channel; every open stream that
subscribed to that channel gets a copy. Events are serialised once, at publish
time, so a publisher can keep mutating its dict afterwards.
"""

from __future__ import annotations

import os
import queue
import threading
import time

from .responses import END, EventStream, encode_event  # noqa: F401 (END: the stream's end, for readers)

from . import logs

TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Callable, Dict, Iterable, List, Optional, Set

log = logs.get("kavo.events")


def _queue_size() -> int:
    """How far a reader may fall behind; test hosts may shrink it to make a reader fall behind."""
    if os.environ.get("KAVO_TEST_HOST", "") == "1":
        try:
            size = int(os.environ.get("KAVO_TEST_EVENT_QUEUE_SIZE", ""))
        except ValueError:
            size = 0
        if size > 0:
            return size
    return 10000


DEFAULT_QUEUE_SIZE = _queue_size()


def _stall_seconds() -> float:
    """How long a reader with a full queue may take nothing before it counts as stuck; test
    hosts may set it (0 cuts a reader off as soon as its queue is full)."""
    if os.environ.get("KAVO_TEST_HOST", "") == "1":
        try:
            seconds = float(os.environ.get("KAVO_TEST_EVENT_STALL_SECONDS", ""))
        except ValueError:
            seconds = -1.0
        if seconds >= 0:
            return seconds
    return 10.0


DEFAULT_STALL_SECONDS = _stall_seconds()
# How often a publisher waiting for room looks again whether the reader still takes events.
_ROOM_POLL_SECONDS = 0.25




class Subscription:
    """A queue of encoded events for one reader."""

    def __init__(self, bus: Optional["EventBus"], channel: str, maxsize: int = DEFAULT_QUEUE_SIZE,
                 stall: float = DEFAULT_STALL_SECONDS):
        self._bus = bus
        self.channel = channel
        self._queue: "queue.Queue" = queue.Queue(maxsize=maxsize)
        self._stall = stall
        # When the reader last took an event (or subscribed).
        self._last_take = time.monotonic()
        self.closed = False

    def put_encoded(self, text: str) -> bool:
        if self.closed:
            return False
        try:
            self._queue.put_nowait(text)
            return True
        except queue.Full:
            pass
        # A full queue whose reader still takes events has a writer faster than its reader (a
        # long reply from a fast model): the publisher waits for room. Only a reader that takes
        # nothing for the stall time is stuck; its stream ends so the client reconnects instead
        # of silently missing events.
        while not self.closed:
            idle = time.monotonic() - self._last_take
            if idle >= self._stall:
                log.warning("event stream on %r fell behind; closing it", self.channel)
                self.close()
                return False
            try:
                self._queue.put(text, timeout=min(_ROOM_POLL_SECONDS, self._stall - idle))
                return True
            except queue.Full:
                continue
        return False

    def put(self, event) -> bool:
        return self.put_encoded(encode_event(event))

    def get(self, timeout: Optional[float] = None):
        """Next encoded event, END when the stream is over; raises queue.Empty on timeout."""
        if self.closed and self._queue.empty():
            return END
        item = self._queue.get(timeout=timeout)
        self._last_take = time.monotonic()
        return item

    def close(self) -> None:
        if self.closed:
            return
        self.closed = True
        if self._bus is not None:
            self._bus._remove(self)
        # Wake a reader blocked in get(); a full queue is being dropped anyway.
        try:
            self._queue.put_nowait(END)
        except queue.Full:
            pass


class EventBus:
    def __init__(self):
        self._lock = threading.Lock()
        self._subs: Dict[str, Set[Subscription]] = {}
        self._closed = False
        self._hooks: Dict[str, List[Callable]] = {}
        self._observers: List[Callable] = []

    def add_publish_hook(self, channel: str, hook: Callable) -> None:
        """hook(event) runs before every publish on channel and returns the event to deliver
        (a channel's owner stamps and stores its events there, whoever publishes them)."""
        with self._lock:
            self._hooks.setdefault(channel, []).append(hook)

    def add_observer(self, observer: Callable) -> None:
        """observer(channel, event) runs after every publish, on the publisher's thread."""
        with self._lock:
            self._observers.append(observer)

    def subscribe(self, channel: str, maxsize: int = DEFAULT_QUEUE_SIZE,
                  stall: float = DEFAULT_STALL_SECONDS) -> Subscription:
        sub = Subscription(self, channel, maxsize, stall)
        with self._lock:
            if self._closed:
                sub.closed = True
                sub._queue.put_nowait(END)
                return sub
            self._subs.setdefault(channel, set()).add(sub)
        return sub

    def publish(self, channel: str, event) -> int:
        """Deliver event to every subscriber of channel; returns how many got it."""
        with self._lock:
            hooks = list(self._hooks.get(channel, ()))
            observers = list(self._observers)
        for hook in hooks:
            event = hook(event)
        text = encode_event(event)
        with self._lock:
            subs = list(self._subs.get(channel, ()))
        delivered = sum(1 for sub in subs if sub.put_encoded(text))
        for observer in observers:
            try:
                observer(channel, event)
            except Exception:
                log.exception("event observer failed")
        return delivered

    def subscriber_count(self, channel: str) -> int:
        with self._lock:
            return len(self._subs.get(channel, ()))

    def stream(self, channel: str, initial: Iterable = ()):
        """A ready-made SSE response following channel, after the initial events."""
        return EventStream(self.subscribe(channel), initial=initial)

    def close(self) -> None:
        with self._lock:
            self._closed = True
            subs = [s for group in self._subs.values() for s in group]
        for sub in subs:
            sub.close()

    def _remove(self, sub: Subscription) -> None:
        with self._lock:
            group = self._subs.get(sub.channel)
            if group is not None:
                group.discard(sub)
                if not group:
                    del self._subs[sub.channel]
