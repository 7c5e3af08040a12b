#!/usr/bin/env python3
"""Checks that every `#include "<area>/…"` under the source root names the including area itself or
an area it declares in its CMakeLists.txt, `kavo_add_area(<area> DEPENDS <areas…>)`, directly or
through a declared area. Tests in tests/<area>/ may include what their area may, and tests/support/.
The declared dependencies must not form a cycle.

Inside an area whose subfolders have levels (`FOLDERS <lower…> BELOW <higher…>`), a subfolder's
sources include only their own and lower levels' headers of the area (its top folder is above
every level). A plug-in folder (`add_library(<name> MODULE …)` without an area) includes only the
area headers its add_library names, the interface it implements; `src/main.cpp` only the areas
the program links (`target_link_libraries(kavo …)`) and the areas they declare.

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
LEVEL_SEPARATOR = "BELOW"
PLUGIN_LIBRARY = re.compile(r"add_library\s*\(\s*\S+\s+MODULE\b([^)]*)\)", re.S)
PLUGIN_HEADER = re.compile(r"\$\{PROJECT_SOURCE_DIR\}/src/(\S+\.h)")
PROGRAM_LINK = re.compile(r"target_link_libraries\s*\(\s*kavo\s+([^)]*)\)", re.S)
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
# Folders below tests/ that are not one area's tests: shared fixtures and whole-program checks.
TESTS_UNCHECKED = {"support", "journeys", "fixtures", "fuzz", "install"}


def read_text(path):
    with open(path, encoding="utf-8", errors="replace") as file:
        return file.read()


def cmake_text(path):
    return re.sub(r"#[^\n]*", "", read_text(path))


def area_calls(src_root):
    """(area, the words of its kavo_add_area call) for each area folder under src_root."""
    for area in sorted(os.listdir(src_root)):
        cmake = os.path.join(src_root, area, "CMakeLists.txt")
        if not os.path.isfile(cmake):
            continue
        match = AREA_CALL.search(cmake_text(cmake))
        if match:
            yield area, cmake, match.group(1).split()


def read_folder_levels(src_root):
    """{area: {subfolder: level}} for the areas whose FOLDERS are split by BELOW, lowest 0."""
    levels = {}
    for area, _, words in area_calls(src_root):
        if "FOLDERS" not in words:
            continue
        folders = []
        for word in words[words.index("FOLDERS") + 1:]:
            if word in AREA_KEYWORDS:
                break
            folders.append(word)
        if LEVEL_SEPARATOR not in folders:
            continue
        level, levels[area] = 0, {}
        for word in folders:
            if word == LEVEL_SEPARATOR:
                level += 1
            else:
                levels[area][word] = level
    return levels


def read_plugins(src_root):
    """{plug-in folder: {area headers its library names}} for folders that build a plug-in only."""
    plugins = {}
    for folder in sorted(os.listdir(src_root)):
        cmake = os.path.join(src_root, folder, "CMakeLists.txt")
        if not os.path.isfile(cmake):
            continue
        text = cmake_text(cmake)
        if AREA_CALL.search(text):
            continue
        libraries = PLUGIN_LIBRARY.findall(text)
        if libraries:
            plugins[folder] = {header for sources in libraries for header in PLUGIN_HEADER.findall(sources)}
    return plugins


def read_program_areas(root):
    """The areas the program kavo links, from the top-level CMakeLists.txt."""
    cmake = os.path.join(root, "CMakeLists.txt")
    if not os.path.isfile(cmake):
        return []
    return [word[len("kavo_"):] for call in PROGRAM_LINK.findall(cmake_text(cmake))
            for word in call.split() if word.startswith("kavo_")]


def read_declarations(src_root):
    """{area: [declared areas]} from each area folder's CMakeLists.txt."""
    declared = {}
    for area, cmake, words in area_calls(src_root):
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


def folder_level_findings(root, levels):
    """Includes from a subfolder of an area to a higher level of the same area."""
    found = []
    for area, folder_levels in levels.items():
        top = max(folder_levels.values(), default=0) + 1
        area_root = os.path.join(root, "src", area)

        def level_of(parts):
            return folder_levels.get(parts[0], top) if len(parts) > 1 else top

        for path in source_files(area_root):
            own = os.path.relpath(path, area_root).split(os.sep)
            own_level = level_of(own)
            for number, included in includes(path):
                parts = included.split("/")
                if parts[0] != area or len(parts) < 2 or level_of(parts[1:]) <= own_level:
                    continue
                file = os.path.relpath(path, root)
                higher = "/".join(parts[:2]) if len(parts) > 2 else area
                lower = "/".join([area] + own[:1]) if len(own) > 1 else area
                found.append((file, included, f"{file}:{number}: includes {included}, but {lower} is a level "
                                              f"below {higher}"))
    return found


def plugin_findings(root, plugins, areas):
    """Includes of area headers from a plug-in folder other than the interface it names."""
    found = []
    for folder, interfaces in plugins.items():
        for path in source_files(os.path.join(root, "src", folder)):
            for number, included in includes(path):
                head = included.split("/")[0]
                if "/" not in included or (head not in areas and head != "support") or included in interfaces:
                    continue
                file = os.path.relpath(path, root)
                named = "only " + ", ".join(sorted(interfaces)) if interfaces else "no area header"
                found.append((file, included, f"{file}:{number}: includes {included}, but the plug-in {folder} "
                                              f"names {named}"))
    return found


def program_findings(root, linked, declared):
    """Includes of src/main.cpp from areas the program does not link."""
    path = os.path.join(root, "src", "main.cpp")
    if not os.path.isfile(path):
        return []
    reach = set(linked)
    for area in linked:
        reach |= closure(declared, area)
    found = []
    for number, included in includes(path):
        head = included.split("/")[0]
        if "/" in included and (head in declared or head == "support") and head not in reach:
            file = os.path.relpath(path, root)
            found.append((file, included, f"{file}:{number}: includes {included}, but the program does not "
                                          f"link {head}"))
    return found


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
    candidates = []
    for file, number, area, target, included, in_test in scanned_includes(root, set(declared)):
        if target in allowed[area] or (in_test and target == "support"):
            continue
        where = f"the tests' area {area}" if in_test else area
        candidates.append((file, included, f"{file}:{number}: includes {included}, but {where} does not declare {target}"))
    candidates += folder_level_findings(root, read_folder_levels(src_root))
    candidates += plugin_findings(root, read_plugins(src_root), set(declared))
    candidates += program_findings(root, read_program_areas(root), declared)
    for file, included, finding in candidates:
        if (file, included) in known:
            seen_known.add((file, included))
            continue
        findings.append(finding)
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
