"""The dashboard: a manifest of tiles and one strictly typed payload per tile.

GET dashboard/manifest lists the built-in tiles ("dash_system", "dash_weather", "dash_calendar",
"dash_reminders", "dash_markets", "dash_news", "dash_memory") followed by the enabled dashboard
plug-ins. GET dashboard/tiles/<slug> answers one payload {"kind", "state", ...}; an unknown or
disabled tile answers 404. The three settings writes (POST dashboard/weather-location,
dashboard/market-symbols, dashboard/news-feeds) store the choice in SQLite and answer the
refreshed payload of their tile.

Sources: vitals are read from /proc; calendar and reminders come from the app's bridge
(KAVO_CALENDAR_URL, a 403 there becomes "needs_permission"); news is fetched from the configured
http(s) feeds (size cap, time-out). There is no weather or market service, so those two tiles
answer deterministic sample figures and say so in "message". Test hosts pin vitals figures with
POST test/dashboard/vitals {"vitals": {...}} (a null figure is left out; "vitals": null unpins).
"""

from __future__ import annotations

import datetime as _dt
import json
import os
import re
import urllib.parse
from pathlib import Path

from .. import http_client
from ..server import HttpError
from . import bridge_client
from .dashboard_vitals import VitalsSampler
from ..lazy_pattern import LazyPattern
from ..lazy_module import hashlib

TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Any, Dict, List, Optional

VERSION = 1
MAX_SYMBOLS = 10
MAX_FEEDS = 8
MAX_TEXT = 200
FEED_MAX_BYTES = 1_000_000
FEED_TIMEOUT = 6.0
NEWS_ITEMS = 8
BRIDGE_TIMEOUT = 5.0

DEFAULT_SYMBOLS = ["AAPL", "MSFT", "NVDA"]
DEFAULT_LOCATION = ""
DEFAULT_FEEDS = [
    {"title": "BBC News", "url": "https://feeds.bbci.co.uk/news/world/rss.xml"},
    {"title": "NPR", "url": "https://feeds.npr.org/1001/rss.xml"},
    {"title": "CNBC", "url": "https://www.cnbc.com/id/100003114/device/rss/rss.html"},
]

BUILT_IN_TILES = [
    {"slug": "dash_system", "title": "System", "refresh_seconds": 5, "layout": "hero", "kind": "system_vitals"},
    {"slug": "dash_weather", "title": "Weather", "refresh_seconds": 900, "layout": "feature", "kind": "weather"},
    {"slug": "dash_calendar", "title": "Calendar", "refresh_seconds": 120, "layout": "wide", "kind": "calendar"},
    {"slug": "dash_reminders", "title": "Reminders", "refresh_seconds": 120, "layout": "compact", "kind": "reminders"},
    {"slug": "dash_markets", "title": "Markets", "refresh_seconds": 300, "layout": "compact", "kind": "markets"},
    {"slug": "dash_news", "title": "News", "refresh_seconds": 900, "layout": "wide", "kind": "news"},
    {"slug": "dash_memory", "title": "From memory", "refresh_seconds": 600, "layout": "compact", "kind": "memory_note"},
]

SLUG_RE = LazyPattern(r"^dash_[A-Za-z0-9_.-]{1,64}$")
# The figures of the vitals payload a test host may pin, and the series of its history.
PINNABLE_VITALS = ("cpu_percent", "gpu_percent", "memory_percent", "memory_used_gb", "memory_total_gb",
                   "disk_percent", "disk_used_gb", "disk_total_gb", "disk_free_gb", "disk_read_kbps",
                   "disk_write_kbps", "network_down_kbps", "network_up_kbps")
VITALS_SERIES = ("cpu", "gpu", "memory", "net_down_kbps", "net_up_kbps", "disk_read_kbps", "disk_write_kbps")


def now_iso() -> str:
    return _dt.datetime.now(_dt.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")


def base_payload(kind: str, state: str, ttl: int, **fields) -> Dict[str, Any]:
    out = {"version": VERSION, "kind": kind, "state": state, "fetched_at": now_iso(), "cache_ttl_seconds": ttl}
    out.update({k: v for k, v in fields.items() if v is not None})
    return out


def _seed(text: str) -> int:
    return int.from_bytes(hashlib.sha256(text.encode("utf-8")).digest()[:8], "big")


def register(app):
    app.migrate("dashboard", [
        "CREATE TABLE IF NOT EXISTS dashboard_settings (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
    ])
    sampler = VitalsSampler()
    app.state["dashboard_vitals_sampler"] = sampler
    forced: Dict[str, str] = {}
    # Test hosts pin vitals here, so what a test sees does not depend on the machine's load.
    pinned_vitals: Dict[str, Any] = {}
    # Test hosts list tiles without a source here (their payload answers 404).
    extra_tiles: List[Dict[str, str]] = []

    def setting(key: str, default):
        row = app.db.query_one("SELECT value FROM dashboard_settings WHERE key = ?", (key,))
        if row is None:
            return default
        try:
            return json.loads(row["value"])
        except ValueError:
            return default

    def store(key: str, value) -> None:
        with app.db.transaction() as db:
            db.execute("INSERT INTO dashboard_settings (key, value) VALUES (?, ?) "
                       "ON CONFLICT(key) DO UPDATE SET value = excluded.value", (key, json.dumps(value)))

    def enabled_plugin_tiles() -> List[Dict[str, Any]]:
        lister = app.state.get("dashboard_enabled_plugins")
        return list(lister()) if callable(lister) else []

    # -- payload builders --------------------------------------------------

    def vitals_payload():
        vitals = sampler.payload(str(app.config.home))
        for key, value in pinned_vitals.items():
            if value is None:
                vitals.pop(key, None)
            else:
                vitals[key] = value
        return base_payload("system_vitals", "ok", 5, **vitals)

    def weather_payload():
        location = setting("weather_location", DEFAULT_LOCATION)
        place = location or "Sample City"
        seed = _seed(place.lower())
        temperature = round(8 + (seed % 180) / 10.0, 1)
        conditions = ["Clear", "Partly cloudy", "Cloudy", "Light rain", "Showers"]
        codes = [0, 2, 3, 61, 80]
        today = _dt.date.today()
        forecast = []
        for day in range(5):
            s = _seed("%s/%d" % (place.lower(), day))
            high = round(temperature + (s % 60) / 10.0 - 2, 1)
            forecast.append({
                "date_iso": (today + _dt.timedelta(days=day)).isoformat(),
                "label": "Today" if day == 0 else (today + _dt.timedelta(days=day)).strftime("%a"),
                "weather_code": codes[s % len(codes)],
                "conditions_short": conditions[s % len(conditions)],
                "high": high, "low": round(high - 4 - (s % 40) / 10.0, 1),
                "precipitation_probability_max": float(s % 90),
            })
        return base_payload(
            "weather", "ok", 900, location=place, temperature=temperature,
            dew_point=round(temperature - 6.5, 1), unit_suffix="°C", conditions=conditions[seed % len(conditions)],
            weather_code=codes[seed % len(codes)], summary="Sample forecast for %s" % place, forecast=forecast,
            config_default_location=location,
            message="Sample data: no weather service is connected.")

    def markets_payload():
        symbols = setting("market_symbols", DEFAULT_SYMBOLS)
        rows = []
        for symbol in symbols:
            s = _seed(symbol)
            price = 20 + (s % 40000) / 100.0
            change = ((s >> 16) % 600 - 300) / 100.0
            trend = "up" if change > 0 else ("down" if change < 0 else "flat")
            # The tile shows the line and not the message, so each made-up quote says what it is.
            rows.append({"id": symbol, "symbol": symbol, "line": "%.2f  %+.2f%%  · sample" % (price, change),
                         "trend": trend})
        return base_payload("markets", "ok", 300, rows=rows, config_symbols=symbols,
                            message="Sample quotes: no market data service is connected.")

    def news_feeds() -> List[Dict[str, str]]:
        return setting("news_feeds", DEFAULT_FEEDS)

    def news_payload():
        import xml.etree.ElementTree as ET  # feeds are read on request only

        feeds = news_feeds()
        extra = {"config_news_feeds": [f["url"] for f in feeds], "config_news_feed_entries": feeds}
        items: List[Dict[str, Any]] = []
        failures = 0
        for feed in feeds:
            try:
                items.extend(fetch_feed(feed["url"]))
            except (OSError, ValueError, ET.ParseError, http_client.URLError):
                failures += 1
        if not items:
            if failures:
                return base_payload("news", "error", 900, message="Couldn’t reach the news feeds.", items=[], **extra)
            return base_payload("news", "empty", 900, items=[], **extra)
        items.sort(key=lambda item: item.pop("_when", 0), reverse=True)
        for index, item in enumerate(items[:NEWS_ITEMS]):
            item["id"] = "%d-%s" % (index, hashlib.sha1((item.get("url") or item["title"]).encode()).hexdigest()[:10])
        return base_payload("news", "ok", 900, items=items[:NEWS_ITEMS], **extra)

    def bridge_get(path: str):
        return bridge_client.bridge_request(app.config, "GET", path, timeout=BRIDGE_TIMEOUT)

    def bridge_payload(kind: str, path: str, key: str, name: str, entries_of):
        state = forced.get(kind)
        if state == "needs_permission":
            return base_payload(kind, "needs_permission", 120, message="%s access is needed." % name, **{key: []})
        status, body = bridge_get(path)
        if status is None:
            return base_payload(kind, "error", 120, message="%s isn’t connected." % name)
        if status == 403:
            return base_payload(kind, "needs_permission", 120, message="%s access is needed." % name, **{key: []})
        entries = entries_of(body) if status == 200 else None
        if entries is None:
            return base_payload(kind, "error", 120, message="%s is unavailable." % name)
        return base_payload(kind, "ok" if entries else "empty", 120, **{key: entries})

    def memory_payload():
        folder = app.config.kavo_dir / "memory"
        notes = sorted(folder.glob("*.md"), key=lambda p: p.stat().st_mtime, reverse=True) if folder.is_dir() else []
        for note in notes:
            try:
                text = note.read_text(encoding="utf-8", errors="replace").strip()
            except OSError:
                continue
            if text:
                return base_payload("memory_note", "ok", 600, preview=text[:280], source=note.stem)
        return base_payload("memory_note", "empty", 600)

    builders = {
        "dash_system": vitals_payload,
        "dash_weather": weather_payload,
        "dash_calendar": lambda: bridge_payload("calendar", "calendar/events", "events", "Calendar",
                                                bridge_client.calendar_tile_entries),
        "dash_reminders": lambda: bridge_payload("reminders", "reminders/list", "items", "Reminders",
                                                 bridge_client.reminder_tile_items),
        "dash_markets": markets_payload,
        "dash_news": news_payload,
        "dash_memory": memory_payload,
    }

    # -- routes --------------------------------------------------------------

    @app.get("dashboard/manifest")
    def manifest(req):
        tiles = []
        for priority, tile in enumerate(BUILT_IN_TILES):
            tiles.append({"slug": tile["slug"], "id": tile["slug"], "title": tile["title"],
                          "url": "/dashboard/tiles/" + tile["slug"], "refresh_seconds": tile["refresh_seconds"],
                          "priority": priority, "layout": tile["layout"]})
        for plugin in enabled_plugin_tiles() + extra_tiles:
            tiles.append({"slug": plugin["slug"], "id": plugin["slug"], "title": plugin["title"],
                          "url": "/dashboard/tiles/" + plugin["slug"], "refresh_seconds": 600,
                          "priority": len(tiles), "layout": "default"})
        return {"tiles": tiles, "tile_layout_overrides": setting("layout_overrides", {})}

    @app.get("dashboard/tiles/<slug>")
    def tile(req):
        slug = req.params["slug"]
        builder = builders.get(slug)
        if builder is not None:
            return builder()
        for plugin in enabled_plugin_tiles():
            if plugin["slug"] == slug:
                return base_payload("plugin", "empty", 600, title=plugin["title"],
                                    message="Plug-in tiles show their content once the plug-in runs.")
        raise HttpError(404, "tile not found")

    @app.post("dashboard/weather-location")
    def weather_location(req):
        value = req.json_object().get("default_location")
        if not isinstance(value, str) or len(value) > MAX_TEXT:
            raise HttpError(400, "default_location must be a short string")
        store("weather_location", value.strip())
        return weather_payload()

    @app.post("dashboard/market-symbols")
    def market_symbols(req):
        symbols = req.json_object().get("symbols")
        if not isinstance(symbols, list) or not symbols or len(symbols) > MAX_SYMBOLS \
                or not all(isinstance(s, str) and re.fullmatch(r"[A-Z0-9.\-^=]{1,12}", s) for s in symbols):
            raise HttpError(400, "symbols must be 1 to 10 ticker symbols")
        store("market_symbols", list(dict.fromkeys(symbols)))
        return markets_payload()

    @app.post("dashboard/news-feeds")
    def news_feeds_write(req):
        feeds = req.json_object().get("feeds")
        if not isinstance(feeds, list) or not feeds or len(feeds) > MAX_FEEDS:
            raise HttpError(400, "feeds must be 1 to 8 entries")
        kept = []
        for feed in feeds:
            if not isinstance(feed, dict) or not isinstance(feed.get("url"), str) \
                    or not isinstance(feed.get("title"), str):
                raise HttpError(400, "each feed needs a title and a url")
            url = feed["url"].strip()
            if urllib.parse.urlsplit(url).scheme not in ("http", "https") or len(url) > 2048:
                raise HttpError(400, "feed urls must be http or https")
            kept.append({"title": feed["title"].strip()[:MAX_TEXT], "url": url})
        store("news_feeds", kept)
        return news_payload()

    if app.config.test_host:
        @app.post("test/dashboard/source_state")
        def force_state(req):
            body = req.json_object()
            kind, state = body.get("kind"), body.get("state")
            if kind not in ("calendar", "reminders"):
                raise HttpError(400, "kind must be calendar or reminders")
            if state is None:
                forced.pop(kind, None)
            else:
                forced[kind] = str(state)
            return {"ok": True}

        @app.post("test/dashboard/vitals")
        def pin_vitals(req):
            body = req.json_object()
            pins = body.get("vitals")
            if pins is None:
                pinned_vitals.clear()
                return {"ok": True}
            if not isinstance(pins, dict):
                raise HttpError(400, "vitals must be an object")
            checked: Dict[str, Any] = {}
            for key, value in pins.items():
                if key == "history":
                    checked[key] = checked_history(value)
                elif key not in PINNABLE_VITALS:
                    raise HttpError(400, "unknown vitals figure")
                elif value is not None and not is_number(value):
                    raise HttpError(400, "a vitals figure is a number or null")
                else:
                    checked[key] = value
            pinned_vitals.clear()
            pinned_vitals.update(checked)
            return {"ok": True}

        def is_number(value) -> bool:
            return isinstance(value, (int, float)) and not isinstance(value, bool) and value == value \
                and abs(value) != float("inf")

        def checked_history(history):
            if history is None:
                return None
            if not isinstance(history, dict) or any(key not in VITALS_SERIES for key in history):
                raise HttpError(400, "history must map known series to lists of numbers")
            for points in history.values():
                if not isinstance(points, list) or not all(is_number(p) for p in points):
                    raise HttpError(400, "history must map known series to lists of numbers")
            return {key: list(points) for key, points in history.items()}

        @app.post("test/dashboard/extra_tile")
        def extra_tile(req):
            body = req.json_object()
            slug = body.get("slug")
            if not isinstance(slug, str) or not SLUG_RE.match(slug):
                raise HttpError(400, "slug must start with dash_")
            extra_tiles.append({"slug": slug, "title": str(body.get("title") or slug)})
            return {"ok": True}


def _text(element, *names) -> str:
    for name in names:
        found = element.find(name)
        if found is not None and (found.text or "").strip():
            return found.text.strip()
    return ""


def fetch_feed(url: str) -> List[Dict[str, Any]]:
    import xml.etree.ElementTree as ET

    if urllib.parse.urlsplit(url).scheme not in ("http", "https"):
        raise ValueError("feeds are fetched over http(s) only")
    request = http_client.Request(url, headers={"User-Agent": "Kavo-Dashboard/1"})
    with http_client.http_only_redirects_opener().open(request, timeout=FEED_TIMEOUT) as reply:
        data = reply.read(FEED_MAX_BYTES + 1)
    if len(data) > FEED_MAX_BYTES:
        raise ValueError("feed too large")
    if b"<!DOCTYPE" in data[:2048].upper() or b"<!ENTITY" in data.upper():
        raise ValueError("feeds with document type declarations are not read")
    root = ET.fromstring(data)
    atom = "{http://www.w3.org/2005/Atom}"
    items = []
    entries = root.findall("./channel/item") or root.findall(atom + "entry")
    now = _dt.datetime.now(_dt.timezone.utc)
    for entry in entries[:NEWS_ITEMS]:
        title = _text(entry, "title", atom + "title")
        if not title:
            continue
        link = _text(entry, "link")
        if not link:
            link_el = entry.find(atom + "link")
            link = link_el.get("href", "") if link_el is not None else ""
        item: Dict[str, Any] = {"title": title[:300], "_when": 0}
        if urllib.parse.urlsplit(link).scheme in ("http", "https"):
            item["url"] = link
            host = urllib.parse.urlsplit(link).hostname or ""
            item["domain"] = host[4:] if host.startswith("www.") else host
        when = _parse_feed_date(_text(entry, "pubDate", atom + "updated", atom + "published"))
        if when is not None:
            item["_when"] = when.timestamp()
            minutes = max(int((now - when).total_seconds() // 60), 0)
            item["age_display"] = ("%dm" % minutes) if minutes < 60 else (
                ("%dh" % (minutes // 60)) if minutes < 1440 else "%dd" % (minutes // 1440))
        items.append(item)
    return items


def _parse_feed_date(text: str) -> Optional[_dt.datetime]:
    if not text:
        return None
    try:
        from email.utils import parsedate_to_datetime
        when = parsedate_to_datetime(text)
    except (TypeError, ValueError):
        try:
            when = _dt.datetime.fromisoformat(text.replace("Z", "+00:00"))
        except ValueError:
            return None
    if when.tzinfo is None:
        when = when.replace(tzinfo=_dt.timezone.utc)
    return when
