#!/usr/bin/env python3
"""The rules of local_names_check.py, as a table: two sources of one group,
and the names the check finds defined by both."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import local_names_check  # noqa: E402

# (what, first source, second source, the clashing names)
CASES = [
    ("unnamed namespace constant",
     "namespace a { namespace { constexpr int kLog = 1; } }",
     "namespace a { namespace {\nconstexpr int kLog = 2;\n} }", ["a::kLog"]),
    ("unnamed namespace function, other parameters",
     "namespace a { namespace { int f(int x) { return x; } } }",
     "namespace a { namespace { bool f(char c) { return c == '{'; } } }", ["a::f"]),
    ("static function and variable",
     "static void tick() {}\nstatic int n = 0;", "static void tick() {}\nstatic int n{1};",
     ["n", "tick"]),
    ("const and constexpr at namespace scope",
     "namespace a { const int kMax = 3; }", "namespace a { constexpr int kMax = 3; }",
     ["a::kMax"]),
    ("types, templates and inline functions",
     "namespace a { struct Row {}; template <typename T> T two(T t) { return t; }\n"
     "inline int one() { return 1; } }",
     "namespace a { class Row final : public Base {}; template <class T> T two(T t) { return t; }\n"
     "inline int one() { return 1; } }", ["a::Row", "a::one", "a::two"]),
    ("enumerators of an unscoped enum",
     "namespace { enum Colour { kRed, kGreen = 2 }; }", "namespace { enum Paint { kGreen }; }",
     ["kGreen"]),
    ("test cases", "TEST(Suite, Case) { int x = 1; }", "TEST(Suite, Case) {}",
     ["TEST(Suite, Case)"]),
    ("macros left defined", "#define TWICE(x) ((x) * 2)", "#define TWICE(x) ((x) + (x))",
     ["macro TWICE"]),
    # None of these clashes in a unit, or the linker finds it.
    ("other namespaces", "namespace a { namespace { int kLog; } }",
     "namespace b { namespace { int kLog; } }", []),
    ("one alias or macro, word for word",
     "using Faces = std::vector<int>;\n#define ONE 1", "using Faces = std::vector<int>;\n#define ONE 1",
     []),
    ("a macro undefined again", "#define ONE 1\n#undef ONE", "#define ONE 2", []),
    ("functions of external linkage and members",
     "namespace a { int shared() { return 1; } int g = 1; void Foo::run() {} }",
     "namespace a { int shared(); extern int g; void Bar::run() {} }", []),
    ("names inside bodies, comments and literals",
     "void f() { static int kept = 1; }\n// static int kSaid = 1;\n"
     "const char* kText = R\"x(namespace { int kQuoted; })x\";",
     "void g() { static int kept = 2; }\n/* static int kSaid = 2; */\n"
     "namespace { const char* kOther = \"namespace { int kQuoted; }\"; }", []),
    ("scoped enumerators and declarations only",
     "enum class A { kRed };\nstruct Later;\nnamespace { int helper(int); }",
     "enum class B { kRed };\nstruct Later;\nnamespace { int helper(int); }", []),
]


class LocalNamesCheck(unittest.TestCase):
    def test_cases(self):
        with tempfile.TemporaryDirectory() as folder:
            for what, first, second, expected in CASES:
                with self.subTest(what):
                    paths = []
                    for index, text in enumerate((first, second)):
                        path = os.path.join(folder, f"{index}.cc")
                        with open(path, "w", encoding="utf-8") as f:
                            f.write(text + "\n")
                        paths.append(path)
                    clashes = local_names_check.check([("group", paths)])
                    found = sorted(c.split(": ", 1)[1].split(" is defined")[0] for c in clashes)
                    self.assertEqual(found, sorted(expected))

    def test_reports_every_place(self):
        with tempfile.TemporaryDirectory() as folder:
            paths = []
            for index in range(3):
                path = os.path.join(folder, f"{index}.cc")
                with open(path, "w", encoding="utf-8") as f:
                    f.write("\n" * index + "namespace a { namespace { int kLog; } }\n")
                paths.append(path)
            self.assertEqual(local_names_check.check([("lib", paths)]), [
                f"lib: a::kLog is defined by 3 files: {paths[0]}:1, {paths[1]}:2, {paths[2]}:3"])


if __name__ == "__main__":
    unittest.main()
