"""Outgoing HTTP: loopback addresses are always reached directly.

The environment's proxy settings (`http_proxy`, `https_proxy`, `no_proxy`) hold for every other
address. A proxy cannot reach this machine's loopback interface, so sending a loopback request
there (the local engine, a model server beside us, the app's bridge) only makes it fail.
"""

from __future__ import annotations

import ipaddress
import urllib.request
from urllib.parse import urlsplit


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


class _LoopbackDirectProxyHandler(urllib.request.ProxyHandler):
    def proxy_open(self, req, proxy, type):
        if is_loopback_host(req.host):
            return None
        return super().proxy_open(req, proxy, type)


def opener(*handlers) -> urllib.request.OpenerDirector:
    """`urllib.request.build_opener(*handlers)`, whose proxy handling never takes loopback targets
    to a proxy. The environment is read now, as the standard opener does."""
    return urllib.request.build_opener(_LoopbackDirectProxyHandler(), *handlers)


def urlopen(request, timeout: float):
    """`urllib.request.urlopen` with the loopback rule."""
    return opener().open(request, timeout=timeout)
