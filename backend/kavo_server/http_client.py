"""Outgoing HTTP: loopback addresses are always reached directly.

The environment's proxy settings (`http_proxy`, `https_proxy`, `no_proxy`) hold for every other
address. A proxy cannot reach this machine's loopback interface, so sending a loopback request
there (the local engine, a model server beside us, the app's bridge) only makes it fail.

`urllib.request` brings `http.client`, `email` and `ssl` with it, a large part of a start, and no
start-up step sends a request: it is imported when the first request is made. `HTTPError` and
`URLError` are looked up the same way, so an `except http_client.HTTPError` costs nothing until
something is raised.
"""

from __future__ import annotations

import ipaddress
import threading
from urllib.parse import urlsplit

TYPE_CHECKING = False
if TYPE_CHECKING:
    import urllib.request
    from typing import Callable, Dict, Optional


def is_loopback_host(host: str) -> bool:
    """Whether a request's host ("name", "name:port", "[v6]:port") names this machine's loopback."""
    try:
        name = urlsplit("//" + host).hostname or ""
    except ValueError:
        return False
    name = name.rstrip(".").lower()
    if name == "localhost" or name.endswith(".localhost"):
        return True
    try:
        return ipaddress.ip_address(name).is_loopback
    except ValueError:
        return False


_built_lock = threading.RLock()
_built: Dict[str, object] = {}


def _once(name: str, build: Callable[[], object]):
    with _built_lock:
        if name not in _built:
            _built[name] = build()
        return _built[name]


def _loopback_direct_proxy_handler_class():
    import urllib.request

    class LoopbackDirectProxyHandler(urllib.request.ProxyHandler):
        def proxy_open(self, req, proxy, type):
            if is_loopback_host(req.host):
                return None
            return super().proxy_open(req, proxy, type)

    return LoopbackDirectProxyHandler


def _no_redirects_class():
    import urllib.request

    class NoRedirects(urllib.request.HTTPRedirectHandler):
        # A redirect would carry the request's credentials to wherever it points.
        def redirect_request(self, req, fp, code, msg, headers, newurl):
            return None

    return NoRedirects


def _http_only_redirects_class():
    import urllib.request

    class HttpOnlyRedirects(urllib.request.HTTPRedirectHandler):
        def redirect_request(self, req, fp, code, msg, headers, newurl):
            # A redirect may only stay on http(s).
            if urlsplit(newurl).scheme not in ("http", "https"):
                return None
            return super().redirect_request(req, fp, code, msg, headers, newurl)

    return HttpOnlyRedirects


def opener(*handlers) -> "urllib.request.OpenerDirector":
    """`urllib.request.build_opener(*handlers)`, whose proxy handling never takes loopback targets
    to a proxy. The environment is read now, as the standard opener does."""
    import urllib.request

    proxy_handler = _once("proxy handler", _loopback_direct_proxy_handler_class)
    return urllib.request.build_opener(proxy_handler(), *handlers)


def no_redirects_opener() -> "urllib.request.OpenerDirector":
    """The shared opener that follows no redirect: a 3xx answer is raised as an `HTTPError`. Built
    at its first use; the environment's proxies are read then."""
    return _once("no redirects", lambda: opener(_once("no redirects handler", _no_redirects_class)))


def http_only_redirects_opener() -> "urllib.request.OpenerDirector":
    """The shared opener that follows redirects to http(s) addresses only."""
    return _once("http only redirects",
                 lambda: opener(_once("http only redirects handler", _http_only_redirects_class)))


def Request(url: str, data: Optional[bytes] = None, headers: Optional[Dict[str, str]] = None,
            method: Optional[str] = None) -> "urllib.request.Request":
    """A `urllib.request.Request`."""
    import urllib.request

    return urllib.request.Request(url, data=data, headers=headers or {}, method=method)


def urlopen(request, timeout: float):
    """`urllib.request.urlopen` with the loopback rule."""
    return opener().open(request, timeout=timeout)


def __getattr__(name: str):
    # HTTPError and URLError, imported when first asked for.
    if name in ("HTTPError", "URLError"):
        import urllib.error

        return getattr(urllib.error, name)
    raise AttributeError("module %r has no attribute %r" % (__name__, name))
