"""Machine vitals for the dashboard's system tile, read from /proc and statvfs.

Rates and processor shares are differences between two reads, so the first answer after
start-up reports what one short look (about 0.1 s) shows. There is no graphics-processor
reading on this platform, so "gpu_percent" is never sent.
"""

from __future__ import annotations

import os
import threading
import time
from collections import deque

TYPE_CHECKING = False
if TYPE_CHECKING:
    from typing import Dict, List, Optional, Tuple

HISTORY_POINTS = 120
TOP_PROCESSES = 8
SERIES = ("cpu", "memory", "net_down_kbps", "net_up_kbps", "disk_read_kbps", "disk_write_kbps")


def _read(path: str) -> str:
    try:
        with open(path, "r", encoding="utf-8", errors="replace") as f:
            return f.read()
    except OSError:
        return ""


def _cpu_times() -> Optional[Tuple[int, int]]:
    for line in _read("/proc/stat").splitlines():
        if line.startswith("cpu "):
            values = [int(v) for v in line.split()[1:] if v.isdigit()]
            if len(values) < 4:
                return None
            idle = values[3] + (values[4] if len(values) > 4 else 0)
            return sum(values), idle
    return None


def _net_bytes() -> Tuple[int, int]:
    received = sent = 0
    for line in _read("/proc/net/dev").splitlines()[2:]:
        name, _, rest = line.partition(":")
        if name.strip() == "lo":
            continue
        fields = rest.split()
        if len(fields) >= 9:
            received += int(fields[0])
            sent += int(fields[8])
    return received, sent


def _disk_sectors() -> Tuple[int, int]:
    read = written = 0
    for line in _read("/proc/diskstats").splitlines():
        fields = line.split()
        if len(fields) < 10:
            continue
        name = fields[2]
        # Whole disks only: partitions would count twice.
        if name.startswith(("loop", "ram", "dm-")) or (name[-1].isdigit() and not name.startswith("nvme")) \
                or ("nvme" in name and "p" in name[4:]):
            continue
        read += int(fields[5])
        written += int(fields[9])
    return read, written


def _memory() -> Tuple[Optional[float], Optional[float]]:
    info: Dict[str, int] = {}
    for line in _read("/proc/meminfo").splitlines():
        key, _, rest = line.partition(":")
        parts = rest.split()
        if parts and parts[0].isdigit():
            info[key] = int(parts[0])
    total = info.get("MemTotal")
    available = info.get("MemAvailable")
    if not total or available is None:
        return None, None
    return total / 1048576.0, (total - available) / 1048576.0


def _process_ticks() -> Dict[int, Tuple[str, int, int]]:
    out: Dict[int, Tuple[str, int, int]] = {}
    page_kb = os.sysconf("SC_PAGE_SIZE") // 1024
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        stat = _read("/proc/%s/stat" % entry)
        left, right = stat.find("("), stat.rfind(")")
        if left < 0 or right < 0:
            continue
        name = stat[left + 1:right]
        fields = stat[right + 2:].split()
        if len(fields) < 22:
            continue
        ticks = int(fields[11]) + int(fields[12])
        rss_kb = int(fields[21]) * page_kb
        out[int(entry)] = (name, ticks, rss_kb)
    return out


def disk_figures(fs) -> dict:
    """The disk's size, what is used, what the user may still write, and the share in use, as df
    reckons them: blocks kept back for the system are neither used nor available, so the share is
    of what is used or available, not of the whole size."""
    total = fs.f_blocks * fs.f_frsize
    used = (fs.f_blocks - fs.f_bfree) * fs.f_frsize
    available = fs.f_bavail * fs.f_frsize
    if total <= 0 or used + available <= 0:
        return {}
    return {"disk_total_gb": round(total / 1e9, 1), "disk_free_gb": round(available / 1e9, 1),
            "disk_used_gb": round(used / 1e9, 1), "disk_percent": round(100.0 * used / (used + available), 1)}


class VitalsSampler:
    def __init__(self):
        self._lock = threading.Lock()
        self._last: Optional[dict] = None
        self.history: Dict[str, deque] = {name: deque(maxlen=HISTORY_POINTS) for name in SERIES}

    def _snapshot(self) -> dict:
        return {"at": time.monotonic(), "cpu": _cpu_times(), "net": _net_bytes(), "disk": _disk_sectors(),
                "procs": _process_ticks()}

    def payload(self, home: str) -> dict:
        with self._lock:
            if self._last is None:
                self._last = self._snapshot()
                time.sleep(0.1)
            previous, now = self._last, self._snapshot()
            self._last = now
        seconds = max(now["at"] - previous["at"], 1e-3)
        vitals: dict = {}
        if previous["cpu"] and now["cpu"]:
            total = now["cpu"][0] - previous["cpu"][0]
            idle = now["cpu"][1] - previous["cpu"][1]
            vitals["cpu_percent"] = round(100.0 * (total - idle) / total, 1) if total > 0 else 0.0
        total_gb, used_gb = _memory()
        if total_gb:
            vitals["memory_total_gb"] = round(total_gb, 2)
            vitals["memory_used_gb"] = round(used_gb, 2)
            vitals["memory_percent"] = round(100.0 * used_gb / total_gb, 1)
        try:
            vitals.update(disk_figures(os.statvfs(home)))
        except OSError:
            pass
        vitals["network_down_kbps"] = round(max(now["net"][0] - previous["net"][0], 0) / 1024.0 / seconds, 1)
        vitals["network_up_kbps"] = round(max(now["net"][1] - previous["net"][1], 0) / 1024.0 / seconds, 1)
        vitals["disk_read_kbps"] = round(max(now["disk"][0] - previous["disk"][0], 0) * 0.5 / seconds, 1)
        vitals["disk_write_kbps"] = round(max(now["disk"][1] - previous["disk"][1], 0) * 0.5 / seconds, 1)

        clock = os.sysconf("SC_CLK_TCK") or 100
        rows: List[dict] = []
        mem_total_kb = (total_gb or 0) * 1048576.0
        for pid, (name, ticks, rss_kb) in now["procs"].items():
            before = previous["procs"].get(pid)
            share = 100.0 * (ticks - before[1]) / clock / seconds if before else 0.0
            row = {"pid": pid, "name": name, "cpu_percent": round(max(share, 0.0), 1)}
            if mem_total_kb:
                row["memory_percent"] = round(100.0 * rss_kb / mem_total_kb, 1)
            rows.append(row)
        rows.sort(key=lambda r: (-r["cpu_percent"], -r.get("memory_percent", 0.0), r["pid"]))
        vitals["processes"] = rows[:TOP_PROCESSES]

        with self._lock:
            for series, key in (("cpu", "cpu_percent"), ("memory", "memory_percent"),
                                ("net_down_kbps", "network_down_kbps"), ("net_up_kbps", "network_up_kbps"),
                                ("disk_read_kbps", "disk_read_kbps"), ("disk_write_kbps", "disk_write_kbps")):
                if key in vitals:
                    self.history[series].append(vitals[key])
            vitals["history"] = {name: list(points) for name, points in self.history.items()}
        return vitals
