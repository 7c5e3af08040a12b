#!/usr/bin/env python3
"""Writes the dynamic list of the program's symbols that the plug-ins' dynamic tables name,
defined there or not: a plug-in binds to the program's functions and shares its one copy of
inline statics, and the rest of the program's symbols stay its own.

    plugin-exports.py NM OUTPUT --plugins PLUGIN... --archives AREA_LIBRARY...
"""
import os
import subprocess
import sys


def listed_names(nm, options, files):
    """The names the symbol tables list (nm's portable format puts the name first), unversioned."""
    names = set()
    for path in files:
        table = subprocess.run([nm, *options, "--format=posix", path], check=True, capture_output=True, text=True).stdout
        for line in table.splitlines():
            fields = line.split(" ")
            if len(fields) >= 2 and len(fields[1]) == 1 and not fields[0].endswith(":"):
                names.add(fields[0].split("@")[0])
    return names


def main():
    nm, output = sys.argv[1], sys.argv[2]
    rest = sys.argv[3:]
    split = rest.index("--archives")
    plugins, archives = rest[1:split], rest[split + 1:]
    wanted = listed_names(nm, ["-D"], plugins)
    defined = listed_names(nm, ["-g", "--defined-only"], archives)
    text = "{\n" + "".join(f'  "{name}";\n' for name in sorted(wanted & defined)) + "};\n"
    if not os.path.exists(output) or open(output).read() != text:
        with open(output + ".new", "w") as out:
            out.write(text)
        os.replace(output + ".new", output)


if __name__ == "__main__":
    main()
