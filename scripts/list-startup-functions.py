#!/usr/bin/env python3
"""Lists the code sections of the kavo binary's functions that a start runs, for
cmake/startup-functions.txt (each without its ".text." prefix).

Runs an optimised build's kavo under callgrind from a throw-away home, as a user's second launch finds it (agreement accepted, setup finished), until
the main window has painted and stayed idle a few seconds, and prints the sections of the
program's own functions that ran, read from the build's object files. The build lays those out together, so the pages a start
reads stay few. The build profiled must not have that layout (valgrind reads no symbols outside
the code section) and needs the benchmarks' paint probe; valgrind must be installed:

    cmake -S . -B build-profile -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAVO_BENCH=ON \
          -DBUILD_TESTING=OFF -DKAVO_STARTUP_LAYOUT=OFF
    cmake --build build-profile --target kavo kavo_startup_probe
    python3 scripts/list-startup-functions.py build-profile > cmake/startup-functions.txt
"""
import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
IDLE_SECONDS = 40
PAINT_TIMEOUT_SECONDS = 300


def agreement_version():
    header = open(os.path.join(ROOT, "src/settings/EULAAcceptance.h")).read()
    return re.search(r'currentVersion = "([^"]+)"', header).group(1)


def prepared_environment(home):
    os.makedirs(os.path.join(home, "runtime"), mode=0o700)
    os.makedirs(os.path.join(home, ".kavo"))
    with open(os.path.join(home, ".kavo/.eula_acceptance.json"), "w") as record:
        json.dump({"version": agreement_version(), "accepted_at": "2026-01-01T00:00:00Z"}, record)
    with open(os.path.join(home, ".kavo/kavo_config.toml"), "w") as config:
        config.write("[setup]\nwizard_done = true\n")
    environment = dict(os.environ)
    environment.update(HOME=home, XDG_CONFIG_HOME=f"{home}/config", XDG_DATA_HOME=f"{home}/data",
                       XDG_CACHE_HOME=f"{home}/cache", XDG_RUNTIME_DIR=f"{home}/runtime")
    environment.pop("KAVO_TEST_HOST", None)
    environment.setdefault("QT_QPA_PLATFORM", "offscreen")
    return environment


def run_until_painted(command, environment, paints, extra_wait):
    """Starts the command, waits for the main window's first paint and `extra_wait` more seconds,
    then ends it as a desktop session would."""
    if os.path.exists(paints):
        os.remove(paints)
    environment = dict(environment, KAVO_STARTUP_PROBE_OUT=paints, KAVO_STARTUP_PROBE_T0_NS="0")
    process = subprocess.Popen(command, env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + PAINT_TIMEOUT_SECONDS
    painted = False
    while time.monotonic() < deadline and process.poll() is None:
        if os.path.exists(paints) and "KavoMainWindow" in open(paints).read():
            painted = True
            break
        time.sleep(0.2)
    if painted:
        time.sleep(extra_wait)
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(60)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
    return painted


def functions_run(profile, binary):
    """The program's own functions in a callgrind profile, in the order the profile names them."""
    objects, names, order, seen = {}, {}, [], set()
    current = None
    for line in open(profile, errors="replace"):
        line = line.rstrip("\n")
        match = re.match(r"^(c?ob)=\((\d+)\)(?: (.*))?$", line)
        if match:
            if match.group(3):
                objects[match.group(2)] = match.group(3)
            if match.group(1) == "ob":
                current = objects.get(match.group(2))
            continue
        match = re.match(r"^(c?fn)=\((\d+)\)(?: (.*))?$", line)
        if not match:
            continue
        if match.group(3):
            names[match.group(2)] = match.group(3)
        name = names.get(match.group(2))
        if match.group(1) == "fn" and current == binary and name and name not in seen:
            seen.add(name)
            order.append(name)
    return order


def with_sibling_variants(names):
    """Constructors and destructors: the variants one section holds under one of their names."""
    listed, seen = [], set()

    def add(name):
        if name not in seen:
            seen.add(name)
            listed.append(name)

    for name in names:
        # Addresses stand for code without a symbol; static initialisers lie together anyway.
        if not re.fullmatch(r"[A-Za-z0-9_.$]+", name) or re.fullmatch(r"0x[0-9a-f]+", name) or name.startswith("_GLOBAL__sub_I_"):
            continue
        add(name)
        match = re.match(r"^(_ZN.*?[0-9A-Za-z_])([CD])([0-2])(E.*)$", name)
        if match:
            for variant in ("1", "2") if match.group(2) == "C" else ("0", "1", "2"):
                add(match.group(1) + match.group(2) + variant + match.group(4))
    return listed


def section_names(build):
    """The code section of each function symbol in the build's object files, without ".text.":
    a folded function, a thunk or a split clone lies in a section named after another symbol,
    and a cold part in "unlikely.<function>"."""
    sections = {}
    for folder, _, files in os.walk(os.path.join(build, "src")):
        for name in files:
            if not name.endswith(".o"):
                continue
            listing = subprocess.run(["readelf", "-SsW", os.path.join(folder, name)], capture_output=True, text=True).stdout
            by_index = {}
            for line in listing.splitlines():
                match = re.match(r"^\s*\[\s*(\d+)\]\s+(\S+)\s", line)
                if match:
                    by_index[match.group(1)] = match.group(2)
                    continue
                fields = line.split()
                if len(fields) == 8 and fields[3] == "FUNC" and fields[6].isdigit():
                    section = by_index.get(fields[6], "")
                    if section.startswith(".text."):
                        sections.setdefault(fields[7], section[len(".text."):])
    return sections


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build-profile"))
    binary = os.path.join(build, "kavo")
    probe = os.path.join(build, "bench/kavo_startup_probe.so")
    for needed in (binary, probe):
        if not os.path.exists(needed):
            sys.exit(f"{needed} is missing: build kavo and kavo_startup_probe there first")
    sections = subprocess.run(["readelf", "-SW", binary], check=True, capture_output=True, text=True).stdout
    if ".text.kavo_startup" in sections:
        sys.exit(f"{binary} is laid out for start-up already: profile a build configured with -DKAVO_STARTUP_LAYOUT=OFF")
    with tempfile.TemporaryDirectory() as scratch:
        home = os.path.join(scratch, "home")
        environment = prepared_environment(home)
        environment["LD_PRELOAD"] = probe
        paints = os.path.join(scratch, "paints.txt")
        # The first launch makes the backend's folders, as a user's first start did.
        if not run_until_painted([binary], environment, paints, 1):
            sys.exit("the first launch never painted its main window")
        profile = os.path.join(scratch, "callgrind.out")
        command = ["valgrind", "--tool=callgrind", "--demangle=no", f"--callgrind-out-file={profile}", binary]
        if not run_until_painted(command, environment, paints, IDLE_SECONDS):
            sys.exit("the profiled launch never painted its main window")
        names = with_sibling_variants(functions_run(profile, binary))
    if not names:
        sys.exit("the profile names none of the program's functions")
    sections = section_names(build)
    listed, seen = [], set()
    for name in names:
        section = sections.get(name, name)
        if section not in seen:
            seen.add(section)
            listed.append(section)
    print("\n".join(listed))


if __name__ == "__main__":
    main()
