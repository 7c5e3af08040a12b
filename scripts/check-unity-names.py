#!/usr/bin/env python3
"""Lists file-scope names (anonymous namespaces, `static` functions and variables, classes defined
in a .cpp) that two sources of one build target both define. Sources are compiled in batches, so
any such pair may end up in one translation unit. Exit status 1 when a pair is found.

Usage: check-unity-names.py <root> [<root> ...]   (each root: a folder whose .cpp files share a target)
"""
import os
import re
import sys

IDENT = r"[A-Za-z_]\w*"
# A declaration at file scope: the name before "(" (function), "=" / "{" / ";" (variable),
# or after class/struct/enum/using.
TYPE_DECL = re.compile(r"^\s*(?:enum\s+(?:class\s+|struct\s+)?|class\s+|struct\s+|using\s+)(" + IDENT + r")\b(?!\s*;)")
FUNC_DECL = re.compile(r"(" + IDENT + r")\s*\([^;]*$|(" + IDENT + r")\s*\(.*\)\s*(?:const\s*)?(?:noexcept\s*)?(?:->.*)?\{?\s*$")
VAR_DECL = re.compile(r"(" + IDENT + r")\s*(?:\[[^\]]*\])?\s*(?:=|\{)")
KEYWORDS = {"if", "for", "while", "switch", "return", "sizeof", "Q_OBJECT", "Q_PROPERTY", "QStringLiteral",
            "operator", "decltype", "alignof", "static_assert", "Q_DECLARE_METATYPE", "Q_ENUM", "Q_GADGET",
            "Q_SIGNALS", "Q_SLOTS", "QT_BEGIN_NAMESPACE", "QT_END_NAMESPACE", "Q_DECLARE_FLAGS",
            "Q_DECLARE_OPERATORS_FOR_FLAGS", "Q_LOGGING_CATEGORY", "KAVO_TEST", "KAVO_LOGGING_CATEGORY"}


def strip(text):
    text = re.sub(r"//[^\n]*", "", text)
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    text = re.sub(r'R"(\w*)\((.*?)\)\1"', '""', text, flags=re.S)
    text = re.sub(r'"(?:\\.|[^"\\\n])*"', '""', text)
    text = re.sub(r"'(?:\\.|[^'\\\n])*'", "''", text)
    return text


def file_scope_names(path):
    """Names with internal linkage or defined as types at file scope of a .cpp."""
    text = strip(open(path, encoding="utf-8", errors="replace").read())
    names = set()
    depth = 0
    anon_depths = []  # brace depths of open anonymous namespaces
    named_ns_depth = 0  # nested named namespaces count as file scope of that namespace
    scope_stack = []  # what each open brace is: "anon", "ns", "other"
    pending = ""
    for line in text.split("\n"):
        stripped = line.strip()
        in_file_scope = all(kind in ("anon", "ns") for kind in scope_stack)
        in_anon = "anon" in scope_stack
        if in_file_scope and stripped and not stripped.startswith("#"):
            statement = (pending + " " + stripped).strip() if pending else stripped
            m = TYPE_DECL.match(statement)
            if m and (in_anon or m.group(0).strip().startswith(("class", "struct", "enum"))):
                names.add(m.group(1))
            elif in_anon or statement.startswith("static ") or statement.startswith("constexpr ") \
                    or statement.startswith("const ") or statement.startswith("inline constexpr"):
                head = statement.split("{")[0] if "(" in statement.split("{")[0] else statement
                while re.search(r"<[^<>]*>", head):
                    head = re.sub(r"<[^<>]*>", "", head)
                f = re.search(r"(?<!::)\b(" + IDENT + r")\s*\(", head)
                if f and re.search(r"::\s*" + f.group(1) + r"\s*\($", head[: f.end()]):
                    f = None
                v = VAR_DECL.search(statement)
                if f and (not v or f.start() < v.start()) and not statement.startswith(("return", "Q_")):
                    names.add(f.group(1))
                elif v:
                    names.add(v.group(1))
            pending = ""
        for ch in line:
            if ch == "{":
                before = line[: line.index("{")] if not scope_stack or True else ""
                if re.search(r"\bnamespace\s*$", (pending + " " + line.split("{")[0]).strip()) or re.match(r"^\s*namespace\s*\{", line):
                    scope_stack.append("anon")
                elif re.match(r"^\s*(?:inline\s+)?namespace\s+[\w:]+\s*\{", line):
                    scope_stack.append("ns")
                else:
                    scope_stack.append("other")
            elif ch == "}":
                if scope_stack:
                    scope_stack.pop()
    # A name in capitals called at file scope is a macro's use, which defines names of its own.
    return {n for n in names if n not in KEYWORDS and not re.fullmatch(r"[A-Z][A-Z0-9]*(?:_[A-Z0-9]+)+", n)}


def main(roots):
    clashes = 0
    for root in roots:
        owners = {}
        for folder, _, files in os.walk(root):
            for name in sorted(files):
                if name.endswith(".cpp"):
                    path = os.path.join(folder, name)
                    for ident in file_scope_names(path):
                        owners.setdefault(ident, []).append(path)
        for ident, paths in sorted(owners.items()):
            if len(paths) > 1:
                clashes += 1
                print(f"{ident}: " + " ".join(os.path.relpath(p) for p in paths))
    return 1 if clashes else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:] or ["src"]))
