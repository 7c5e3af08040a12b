"""In-process event bus feeding the server-sent-event streams.

Route modules publish plain dicts to a named channel; every open stream that
subscribed to that channel gets a copy. Events are serialised once, at publish
time, so a publisher can keep mutating its dict afterwards.
"""

from __future__ import annotations

import json
import logging
import os
import queue
import threading
from typing import Callable, Dict, Iterable, List, Optional, Set

log = logging.getLogger("kavo.events")

# Marks the end of a stream inside a subscription queue.
END = object()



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


def encode_event(event) -> str:
    return json.dumps(event, ensure_ascii=False, separators=(",", ":"))


class Subscription:
    """A queue of encoded events for one reader."""

    def __init__(self, bus: Optional["EventBus"], channel: str, maxsize: int = DEFAULT_QUEUE_SIZE):
        self._bus = bus
        self.channel = channel
        self._queue: "queue.Queue" = queue.Queue(maxsize=maxsize)
        self.closed = False

    def put_encoded(self, text: str) -> bool:
        if self.closed:
            return False
        try:
            self._queue.put_nowait(text)
            return True
        except queue.Full:
            # A reader this far behind is stuck; end its stream so the client
            # reconnects instead of silently missing events.
            log.warning("event stream on %r fell behind; closing it", self.channel)
            self.close()
            return False

    def put(self, event) -> bool:
        return self.put_encoded(encode_event(event))

    def get(self, timeout: Optional[float] = None):
        """Next encoded event, END when the stream is over; raises queue.Empty on timeout."""
        if self.closed and self._queue.empty():
            return END
        return self._queue.get(timeout=timeout)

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

    def subscribe(self, channel: str, maxsize: int = DEFAULT_QUEUE_SIZE) -> Subscription:
        sub = Subscription(self, channel, maxsize)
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
        from .server import EventStream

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
