#!/usr/bin/env python3
"""Lists the headers under src/ that the most objects of a Ninja build depend on.

Run after a full build: `python3 scripts/header-fanout.py [build] [--top N]`.
Touching a header recompiles every object that depends on it, so an object
count is that header's rebuild cost (a unity batch counts once).
"""

import argparse
import collections
import os
import subprocess
import sys


def object_dependencies(build_dir):
    """Yields (object, [dependency paths as Ninja records them])."""
    text = subprocess.run(["ninja", "-C", build_dir, "-t", "deps"], check=True,
                          capture_output=True, text=True).stdout
    target, deps = None, []
    for line in text.splitlines():
        if not line.strip():
            continue
        if not line.startswith(" "):
            if target is not None:
                yield target, deps
            target, deps = line.split(": #deps", 1)[0], []
        else:
            deps.append(line.strip())
    if target is not None:
        yield target, deps


def source_header(path, build_dir, source_dir):
    """The header's path from the checkout when it is a header under src/."""
    if not path.endswith((".h", ".hpp")):
        return None
    full = os.path.normpath(os.path.join(build_dir, path))
    rel = os.path.relpath(full, source_dir)
    if not rel.startswith("src" + os.sep):
        return None
    return rel


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--top", type=int, default=25)
    parser.add_argument("--source", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    args = parser.parse_args()

    build_dir = os.path.abspath(args.build)
    source_dir = os.path.abspath(args.source)
    counts = collections.Counter()
    objects = 0
    for target, deps in object_dependencies(build_dir):
        if not target.endswith(".o"):
            continue
        objects += 1
        headers = {h for h in (source_header(d, build_dir, source_dir) for d in deps) if h}
        counts.update(headers)

    if objects == 0:
        sys.exit("no objects with recorded dependencies: build first")
    print(f"objects: {objects}")
    print(f"{'objects':>7}  {'share':>5}  header")
    for header, count in counts.most_common(args.top):
        print(f"{count:7d}  {100.0 * count / objects:4.0f}%  {header}")


if __name__ == "__main__":
    main()
