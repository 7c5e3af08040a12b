#!/usr/bin/env python3
"""Tests of check-layering.py over a small tree of three areas: base, and core and side on it (and,\nfor the levels inside an area, a plug-in folder and the entry point)."""
import importlib.util
import io
import os
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location("check_layering", os.path.join(HERE, "check-layering.py"))
check_layering = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check_layering)

DECLARATIONS = {
    "base": "kavo_add_area(base)",
    "core": "# the core, on base\nkavo_add_area(core DEPENDS base FOLDERS parts)",
    "side": "kavo_add_area(side\n  DEPENDS base)",
}

# (case, file written, its text, the finding expected or None)
CASES = [
    ("own area", "src/core/Engine.cpp", '#include "core/Engine.h"\n', None),
    ("own subfolder", "src/core/parts/Part.cpp", '#include "core/parts/Part.h"\n', None),
    ("declared lower area", "src/core/Engine.cpp", '#include <QString>\n#include "base/Value.h"\n', None),
    ("upward include", "src/base/Value.cpp", '\n#include "core/Engine.h"\n',
     "src/base/Value.cpp:2: includes core/Engine.h, but base does not declare core"),
    ("undeclared sibling", "src/core/parts/Part.h", '#include "side/Panel.h"\n',
     "src/core/parts/Part.h:1: includes side/Panel.h, but core does not declare side"),
    ("same folder, no area", "src/base/Value.cpp", '#include "Value.moc"\n', None),
    ("test including support", "tests/core/TestEngine.cpp",
     '#include "support/TestFixtures.h"\n#include "base/Value.h"\n', None),
    ("test including an undeclared area", "tests/base/TestValue.cpp", '#include "side/Panel.h"\n',
     "tests/base/TestValue.cpp:1: includes side/Panel.h, but the tests' area base does not declare side"),
    ("shared fixture including any area", "tests/support/Fixture.h", '#include "side/Panel.h"\n', None),
    ("area including test support", "src/side/Panel.cpp", '#include "support/TestFixtures.h"\n',
     "src/side/Panel.cpp:1: includes support/TestFixtures.h, but side does not declare support"),
]


LEVELLED = {
    "base": "kavo_add_area(base)",
    "core": "kavo_add_area(core DEPENDS base\n  FOLDERS engine BELOW views panes)",
    "side": "kavo_add_area(side DEPENDS base)",
}
PLUGIN = "# a plug-in\nadd_library(kavoplug_plugin MODULE Entry.cpp\n  ${PROJECT_SOURCE_DIR}/src/base/PlugInterface.h)\n"
PROGRAM = "add_executable(kavo src/main.cpp)\ntarget_link_libraries(kavo PRIVATE kavo_core kavo_warnings)\n"

# Levels inside an area, a plug-in folder and the entry point: (case, file, text, finding or None)
LEVEL_CASES = [
    ("higher level including the lower", "src/core/views/Row.cpp", '#include "core/engine/Model.h"\n', None),
    ("same level", "src/core/panes/Pane.cpp", '#include "core/views/Row.h"\n', None),
    ("lower level including its own", "src/core/engine/Model.cpp", '#include "core/engine/Model.h"\n', None),
    ("top folder including a level", "src/core/Hub.cpp", '#include "core/views/Row.h"\n', None),
    ("lower level including a higher", "src/core/engine/Model.cpp", '#include <QString>\n#include "core/views/Row.h"\n',
     "src/core/engine/Model.cpp:2: includes core/views/Row.h, but core/engine is a level below core/views"),
    ("nested lower file including a higher", "src/core/engine/parts/Part.h", '#include "core/panes/Pane.h"\n',
     "src/core/engine/parts/Part.h:1: includes core/panes/Pane.h, but core/engine is a level below core/panes"),
    ("level including the top folder", "src/core/views/Row.cpp", '#include "core/Hub.h"\n',
     "src/core/views/Row.cpp:1: includes core/Hub.h, but core/views is a level below core"),
    ("test of the lower level including a higher", "tests/core/engine/TestModel.cpp", '#include "core/views/Row.h"\n', None),
    ("plug-in including its interface", "src/plug/Entry.cpp", '#include "base/PlugInterface.h"\n', None),
    ("plug-in including another header", "src/plug/Entry.cpp", '#include "base/Value.h"\n',
     "src/plug/Entry.cpp:1: includes base/Value.h, but the plug-in plug names only base/PlugInterface.h"),
    ("entry point including a linked area", "src/main.cpp", '#include "core/Hub.h"\n', None),
    ("entry point including what a linked area declares", "src/main.cpp", '#include "base/Value.h"\n', None),
    ("entry point including an area not linked", "src/main.cpp", '#include "core/Hub.h"\n#include "side/Panel.h"\n',
     "src/main.cpp:2: includes side/Panel.h, but the program does not link side"),
]


class CheckLayeringTest(unittest.TestCase):
    def tree(self, declarations=DECLARATIONS):
        root = tempfile.TemporaryDirectory()
        self.addCleanup(root.cleanup)
        for area, call in declarations.items():
            self.write(root.name, f"src/{area}/CMakeLists.txt", call + "\n")
        return root.name

    def write(self, root, relative, text):
        path = os.path.join(root, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as file:
            file.write(text)
        return path

    def findings(self, root, known=None, prune=False):
        return check_layering.check(root, known, prune, out=io.StringIO())

    def test_cases(self):
        for case, relative, text, expected in CASES:
            with self.subTest(case):
                root = self.tree()
                self.write(root, relative, text)
                self.assertEqual(self.findings(root), [expected] if expected else [])

    def test_level_cases(self):
        for case, relative, text, expected in LEVEL_CASES:
            with self.subTest(case):
                root = self.tree(LEVELLED)
                self.write(root, "src/plug/CMakeLists.txt", PLUGIN)
                self.write(root, "CMakeLists.txt", PROGRAM)
                self.write(root, relative, text)
                self.assertEqual(self.findings(root), [expected] if expected else [])

    def test_folders_without_levels_include_each_other(self):
        root = self.tree()
        self.write(root, "src/core/parts/Part.cpp", '#include "core/other/Thing.h"\n')
        self.write(root, "src/core/other/Thing.cpp", '#include "core/parts/Part.h"\n')
        self.assertEqual(self.findings(root), [])

    def test_area_reaches_the_areas_of_its_declared_areas(self):
        root = self.tree({"base": "kavo_add_area(base)", "core": "kavo_add_area(core DEPENDS base)",
                          "side": "kavo_add_area(side DEPENDS core)"})
        self.write(root, "src/side/Panel.cpp", '#include "base/Value.h"\n')
        self.assertEqual(self.findings(root), [])

    def test_declared_cycle_and_unknown_area_are_findings(self):
        root = self.tree({"base": "kavo_add_area(base DEPENDS side)", "core": "kavo_add_area(core DEPENDS nowhere)",
                          "side": "kavo_add_area(side DEPENDS base)"})
        self.assertEqual(sorted(self.findings(root)), [
            "src/base/CMakeLists.txt: base depends on itself through its declared areas",
            "src/core/CMakeLists.txt: core declares nowhere, which is no area",
            "src/side/CMakeLists.txt: side depends on itself through its declared areas",
        ])

    def test_known_violations_pass_and_only_shrink(self):
        root = self.tree()
        self.write(root, "src/base/Value.cpp", '#include "core/Engine.h"\n')
        known = self.write(root, "known.txt", "# still to untangle\nsrc/base/Value.cpp: core/Engine.h\n"
                                              "src/base/Gone.cpp: side/Panel.h\n")
        self.assertEqual(self.findings(root, known), [
            f"{known}: 'src/base/Gone.cpp: side/Panel.h' no longer occurs; remove it from the list (--prune)"])
        self.assertEqual(self.findings(root, known, prune=True), [])
        self.assertEqual(check_layering.read_text(known), "# still to untangle\nsrc/base/Value.cpp: core/Engine.h\n")


if __name__ == "__main__":
    unittest.main()
