#!/usr/bin/env python3
"""Checks that every `#include "<area>/…"` under the source root names the including area itself or
an area it declares in its CMakeLists.txt, `kavo_add_area(<area> DEPENDS <areas…>)`, directly or
through a declared area. Tests in tests/<area>/ may include what their area may, and tests/support/.
The declared dependencies must not form a cycle.

Includes listed in the known-violations file (lines "<file>: <included path>") are the ones still to
untangle: they are allowed, and an entry that no longer occurs fails the check too, so the list
only shrinks (`--prune` drops such entries). Exit status 1 on any finding, each printed as
file:line.

Usage: check-layering.py [--root DIR] [--known FILE] [--prune] [--report]
  --root    the checkout (default: this script's parent folder); sources in src/, tests in tests/
  --report  print the area graph's figures: declared violations, cycles, mutual pairs, reach
"""
import argparse
import itertools
import os
import re
import sys

AREA_CALL = re.compile(r"kavo_add_area\s*\(([^)]*)\)", re.S)
AREA_KEYWORDS = {"DEPENDS", "FOLDERS", "PLUGIN"}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
# Folders below tests/ that are not one area's tests: shared fixtures and whole-program checks.
TESTS_UNCHECKED = {"support", "journeys", "fixtures", "fuzz", "install"}


def read_text(path):
    with open(path, encoding="utf-8", errors="replace") as file:
        return file.read()


def read_declarations(src_root):
    """{area: [declared areas]} from each area folder's CMakeLists.txt."""
    declared = {}
    for area in sorted(os.listdir(src_root)):
        cmake = os.path.join(src_root, area, "CMakeLists.txt")
        if not os.path.isfile(cmake):
            continue
        text = re.sub(r"#[^\n]*", "", read_text(cmake))
        match = AREA_CALL.search(text)
        if not match:
            continue
        words = match.group(1).split()
        if words[0] != area:
            raise SystemExit(f"{cmake}: kavo_add_area({words[0]}) in the folder of area {area}")
        deps = []
        if "DEPENDS" in words:
            for word in words[words.index("DEPENDS") + 1:]:
                if word in AREA_KEYWORDS:
                    break
                deps.append(word)
        declared[area] = deps
    return declared


def closure(declared, area):
    seen = set()
    stack = list(declared.get(area, []))
    while stack:
        dep = stack.pop()
        if dep not in seen:
            seen.add(dep)
            stack.extend(declared.get(dep, []))
    return seen


def declaration_findings(declared, src_root):
    findings = []
    for area, deps in declared.items():
        for dep in deps:
            if dep not in declared:
                findings.append(f"{os.path.join(src_root, area, 'CMakeLists.txt')}: "
                                f"{area} declares {dep}, which is no area")
        if area in closure(declared, area):
            findings.append(f"{os.path.join(src_root, area, 'CMakeLists.txt')}: "
                            f"{area} depends on itself through its declared areas")
    return findings


def source_files(folder):
    for parent, dirs, files in os.walk(folder):
        dirs.sort()
        for name in sorted(files):
            if name.endswith((".h", ".cpp")):
                yield os.path.join(parent, name)


def includes(path):
    for number, line in enumerate(read_text(path).split("\n"), 1):
        match = INCLUDE.match(line)
        if match:
            yield number, match.group(1)


def scanned_includes(root, areas):
    """(file relative to root, line, including area, included area, included path, in a test)."""
    src_root = os.path.join(root, "src")
    tests_root = os.path.join(root, "tests")
    scopes = [(os.path.join(src_root, area), area, False) for area in areas]
    if os.path.isdir(tests_root):
        scopes += [(os.path.join(tests_root, area), area, True) for area in sorted(os.listdir(tests_root))
                   if area not in TESTS_UNCHECKED and os.path.isdir(os.path.join(tests_root, area))]
    for folder, area, in_test in scopes:
        for path in source_files(folder):
            for number, included in includes(path):
                head = included.split("/")[0]
                if "/" not in included or (head not in areas and head != "support"):
                    continue
                yield os.path.relpath(path, root), number, area, head, included, in_test


def read_known(path):
    known = set()
    if path and os.path.isfile(path):
        for line in read_text(path).split("\n"):
            line = line.strip()
            if line and not line.startswith("#"):
                file, _, included = line.partition(": ")
                known.add((file, included))
    return known


def check(root, known_path=None, prune=False, out=sys.stdout):
    src_root = os.path.join(root, "src")
    declared = read_declarations(src_root)
    findings = declaration_findings(declared, os.path.relpath(src_root, root))
    allowed = {area: closure(declared, area) | {area} for area in declared}
    known = read_known(known_path)
    seen_known = set()
    for file, number, area, target, included, in_test in scanned_includes(root, set(declared)):
        if target in allowed[area] or (in_test and target == "support"):
            continue
        if (file, included) in known:
            seen_known.add((file, included))
            continue
        where = f"the tests' area {area}" if in_test else area
        findings.append(f"{file}:{number}: includes {included}, but {where} does not declare {target}")
    stale = sorted(known - seen_known)
    if prune and stale and known_path:
        keep = [line for line in read_text(known_path).splitlines(keepends=True)
                if tuple(line.strip().partition(": ")[::2]) not in stale]
        with open(known_path, "w", encoding="utf-8") as listing:
            listing.writelines(keep)
        stale = []
    for file, included in stale:
        findings.append(f"{known_path}: '{file}: {included}' no longer occurs; "
                        f"remove it from the list (--prune)")
    for finding in findings:
        print(finding, file=out)
    return findings


def report(root, out=sys.stdout):
    """The figures of the include graph as the sources have it, against the declarations."""
    src_root = os.path.join(root, "src")
    declared = read_declarations(src_root)
    areas = sorted(declared)
    edges = {area: set() for area in areas}
    against, against_files = 0, set()
    for file, _, area, target, _, in_test in scanned_includes(root, set(areas)):
        if in_test or target == area or target == "support":
            continue
        edges[area].add(target)
        if target not in closure(declared, area):
            against += 1
            against_files.add(file)

    def reach(area):
        seen, stack = set(), list(edges[area])
        while stack:
            other = stack.pop()
            if other not in seen:
                seen.add(other)
                stack.extend(edges[other])
        return seen

    reached = {area: reach(area) for area in areas}
    cyclic = [area for area in areas if area in reached[area]]
    mutual = [(a, b) for a, b in itertools.combinations(areas, 2) if b in edges[a] and a in edges[b]]
    print(f"includes against the declared areas: {against} in {len(against_files)} files", file=out)
    print(f"areas inside an include cycle: {len(cyclic)} of {len(areas)}", file=out)
    print(f"pairs of areas including each other: {len(mutual)} "
          + " ".join(f"{a}<->{b}" for a, b in mutual), file=out)
    for area in ("app", "design", "text", "chat"):
        if area in reached:
            print(f"areas reachable from {area}: {len(reached[area] - {area})} through its includes, "
                  f"{len(closure(declared, area))} declared", file=out)
    levels = {}
    for area in areas:
        levels.setdefault(level(declared, area), []).append(area)
    for number in sorted(levels):
        print(f"level {number}: {' '.join(levels[number])}", file=out)


def level(declared, area, seen=()):
    """0 for an area that declares none, else one above its highest declared area."""
    if area in seen:
        return 0
    deps = declared.get(area, [])
    return 1 + max(level(declared, dep, seen + (area,)) for dep in deps) if deps else 0


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--root", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser.add_argument("--known")
    parser.add_argument("--prune", action="store_true")
    parser.add_argument("--report", action="store_true")
    args = parser.parse_args(argv)
    if args.report:
        report(args.root)
        return 0
    return 1 if check(args.root, args.known, args.prune) else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
