#!/usr/bin/env python3
"""Fails when two source files of one group (a folder library or a test
program) define the same file-local name.

The sources of a group are compiled together, several files to a unit, so
a name that each of two files keeps to itself clashes as soon as both fall
into one unit, whatever the grouping of the day. This check reads the
sources themselves, so it finds the clash whichever files share a unit.

A file-local name is one a source file defines at namespace scope that no
linker compares: everything in an unnamed namespace, static functions and
variables, const and constexpr variables, inline functions, templates,
types and type aliases, the enumerators of unscoped enums, the classes of
GoogleTest's TEST macros, and the macros a source file defines and does not
undefine. Names are told apart by their named namespaces: `kLog` in
corvel::cos and `kLog` in corvel::pdf do not clash. A function or variable
of external linkage is left to the linker, which refuses two definitions.

Usage: local_names_check.py LIST_FILE
LIST_FILE is written by cmake/local_names_check.cmake: one group a line,
"group<TAB>source<TAB>source...", each source an absolute path.
"""

import bisect
import concurrent.futures
import re
import sys

# A source's tokens, with what is not code among them: comments,
# preprocessor lines (with their continuations), raw and plain string and
# character literals, and numbers (whose digit separators are no quotes).
TOKEN = re.compile(
    r"""
    (?P<comment>//[^\n]*|/\*.*?(?:\*/|\Z))
  | (?P<directive>^[ \t]*\#(?:\\\n|/\*.*?\*/|[^\n])*)
  | (?P<raw>(?:u8|u|U|L)?R"(?P<delim>[^()\\\s]{0,16})\(.*?\)(?P=delim)")
  | (?P<id>[A-Za-z_]\w*)
  | (?P<literal>"(?:\\.|[^"\\\n])*"|'(?:\\.|[^'\\\n])*')
  | (?P<num>\.?\d(?:[\w.]|'(?=\w)|[eEpP][+-])*)
  | (?P<punct>::|->|\.\.\.|\S)
    """,
    re.VERBOSE | re.DOTALL | re.MULTILINE,
)
DIRECTIVE = re.compile(r"#\s*(define|undef)\s+([A-Za-z_]\w*)(.*)", re.DOTALL)

# Words that begin a declaration's head and say something of its linkage.
SPECIFIERS = {
    "static", "inline", "constexpr", "consteval", "constinit", "const",
    "extern", "thread_local", "volatile", "mutable", "virtual", "explicit",
    "friend", "typename",
}
TEST_MACROS = {"TEST", "TEST_F", "TEST_P", "TYPED_TEST", "TYPED_TEST_P"}
INSTANTIATE_MACROS = {"INSTANTIATE_TEST_SUITE_P", "INSTANTIATE_TYPED_TEST_SUITE_P"}


def tokenize(text):
    """The code tokens of a source, (text, offset) each, and the macros it
    defines and does not undefine: name -> (offset, definition)."""
    tokens = []
    macros = {}
    for m in TOKEN.finditer(text):
        kind = m.lastgroup
        if kind == "comment":
            continue
        if kind == "directive":
            directive = re.sub(r"\\\n|/\*.*?\*/", " ", m.group(0), flags=re.DOTALL)
            d = DIRECTIVE.match(directive.strip())
            if d and d.group(1) == "define":
                macros[d.group(2)] = (m.start(), " ".join(d.group(3).split()))
            elif d:
                macros.pop(d.group(2), None)
            continue
        if kind in ("raw", "delim", "literal"):
            tokens.append(('""', m.start()))
        else:
            tokens.append((m.group(0), m.start()))
    return tokens, macros


class Scanner:
    def __init__(self, tokens, line_of):
        self.t = tokens
        self.i = 0
        self.line_of = line_of
        self.names = []  # (namespace, name, line, alias)

    def peek(self, k=0):
        j = self.i + k
        return self.t[j][0] if j < len(self.t) else None

    def skip_balanced(self):
        """Skips from an opening bracket to past its closing one."""
        pairs = {"{": "}", "(": ")", "[": "]"}
        stack = []
        while self.i < len(self.t):
            v = self.t[self.i][0]
            self.i += 1
            if v in pairs:
                stack.append(pairs[v])
            elif stack and v == stack[-1]:
                stack.pop()
                if not stack:
                    return

    def skip_to_semicolon(self):
        while self.i < len(self.t):
            v = self.peek()
            if v in ("{", "(", "["):
                self.skip_balanced()
                continue
            self.i += 1
            if v == ";":
                return

    def skip_angles(self):
        """Skips a template parameter list from its '<'."""
        depth = 0
        while self.i < len(self.t):
            v = self.peek()
            if v in ("(", "[", "{"):
                self.skip_balanced()
                continue
            self.i += 1
            if v == "<":
                depth += 1
            elif v == ">":
                depth -= 1
                if depth <= 0:
                    return
            elif v == ">>":
                depth -= 2
                if depth <= 0:
                    return

    def add(self, namespace, name, line, alias=None):
        self.names.append(("::".join(namespace), name, self.line_of(line), alias))

    def scan(self, namespace=(), unnamed=False, closing=None):
        """Reads declarations at namespace scope up to `closing`."""
        while self.i < len(self.t):
            v = self.peek()
            if v == closing:
                self.i += 1
                return
            if v == ";":
                self.i += 1
                continue
            if v == "{":
                self.skip_balanced()
                continue
            if v == "namespace":
                self.namespace(namespace, unnamed)
                continue
            if v == "extern" and self.peek(1) in ('""', "''") and self.peek(2) == "{":
                self.i += 3
                self.scan(namespace, unnamed, "}")
                continue
            self.declaration(namespace, unnamed)

    def namespace(self, namespace, unnamed):
        self.i += 1
        names = []
        while self.peek() not in ("{", ";", "=", None):
            v = self.peek()
            if re.match(r"[A-Za-z_]", v) and v != "inline":
                names.append(v)
            self.i += 1
        if self.peek() != "{":
            self.skip_to_semicolon()  # an alias
            return
        self.i += 1
        if names:
            self.scan(namespace + tuple(names), unnamed, "}")
        else:
            self.scan(namespace, True, "}")

    def declaration(self, namespace, unnamed):
        start = self.i
        line = self.t[self.i][1]
        templated = False
        words = set()
        # Attributes and template headers.
        while True:
            v = self.peek()
            if v == "[" and self.peek(1) == "[":
                self.skip_balanced()
            elif v == "template":
                templated = True
                self.i += 1
                if self.peek() == "<":
                    self.skip_angles()
            else:
                break
        first = self.peek()
        if first == "static_assert":
            self.skip_to_semicolon()
            return
        if first == "using":
            name = self.peek(1)
            start_alias = self.i + 3
            self.skip_to_semicolon()
            if name != "namespace" and self.t[start_alias - 1][0] == "=":
                aliased = " ".join(t[0] for t in self.t[start_alias:self.i - 1])
                self.add(namespace, name, self.t[start_alias - 2][1], aliased)
            return
        if first == "typedef":
            head = []
            while self.peek() not in (";", None):
                if self.peek() in ("{", "(", "["):
                    self.skip_balanced()
                    continue
                head.append(self.t[self.i])
                self.i += 1
            self.i += 1
            ids = [t for t in head if re.match(r"[A-Za-z_]\w*$", t[0])]
            if ids:
                aliased = " ".join(t[0] for t in head[1:] if t is not ids[-1])
                self.add(namespace, ids[-1][0], ids[-1][1], aliased)
            return
        if first in TEST_MACROS | INSTANTIATE_MACROS and self.peek(1) == "(":
            args = []
            j = self.i + 2
            while j < len(self.t) and self.t[j][0] != ")":
                if self.t[j][0] != ",":
                    args.append(self.t[j][0])
                j += 1
            if first in TEST_MACROS and len(args) >= 2:
                self.add(namespace, f"{first}({args[0]}, {args[1]})", line)
            elif len(args) >= 2:
                self.add(namespace, f"{first}({args[0]}, {args[1]})", line)
            self.i += 1
            self.skip_balanced()
            if first in TEST_MACROS and self.peek() == "{":
                self.skip_balanced()
            return
        if first in ("struct", "class", "union", "enum"):
            self.type_definition(namespace, unnamed, templated, line)
            return
        # A function or a variable: its head runs to the first '{', ';' or
        # '=' outside brackets.
        head = []
        paren_at = None
        while True:
            v = self.peek()
            if v is None:
                return
            if v in (";", "{", "=") or v == "}":
                break
            if v == "(":
                if paren_at is None:
                    paren_at = len(head)
                head.append(self.t[self.i])
                j = self.i
                self.skip_balanced()
                continue
            if v == "[":
                if self.peek(1) == "[":
                    self.skip_balanced()
                    continue
                if paren_at is None:
                    paren_at = len(head)
                    head.append(self.t[self.i])
                self.skip_balanced()
                continue
            if v in ("operator",):
                words.add("operator")
            if v in SPECIFIERS:
                words.add(v)
            head.append(self.t[self.i])
            self.i += 1
        end = self.peek()
        is_function = paren_at is not None and head[paren_at][0] == "("
        if end == "{":
            self.skip_balanced()
            if not is_function:
                self.skip_to_semicolon()
        elif end == "=":
            self.skip_to_semicolon()
        elif end == ";":
            self.i += 1
            if is_function:
                return  # a declaration, or a variable the check leaves alone
        else:
            return  # a stray '}'
        if "operator" in words or not head:
            return
        at = paren_at if paren_at is not None else len(head)
        if at == 0:
            return
        name, name_line = head[at - 1]
        if not re.match(r"[A-Za-z_]\w*$", name):
            return
        if at >= 2 and head[at - 2][0] == "::":
            return  # defines a name declared elsewhere
        if is_function and name.isupper() and len(name) > 1:
            return  # a macro's call
        local = unnamed or templated or "static" in words or "inline" in words
        if not is_function:
            local = local or (("const" in words or "constexpr" in words)
                              and "extern" not in words)
        if local:
            self.add(namespace, name, name_line)

    def type_definition(self, namespace, unnamed, templated, line):
        kind = self.peek()
        self.i += 1
        scoped = False
        if kind == "enum" and self.peek() in ("class", "struct"):
            scoped = True
            self.i += 1
        while self.peek() == "[" and self.peek(1) == "[":
            self.skip_balanced()
        name = None
        qualified = False
        specialized = False
        while True:
            v = self.peek()
            if v is None:
                return
            if v in ("{", ";"):
                break
            if v == "=":
                # `struct X = ...` does not exist; `enum E e = ...` is a
                # variable: leave it to the general rule.
                self.skip_to_semicolon()
                return
            if v == "<" and name is not None:
                specialized = True
                self.skip_angles()
                continue
            if v == ":" and name is not None:
                # The bases or the underlying type: up to the body.
                while self.peek() not in ("{", ";", None):
                    if self.peek() in ("(", "["):
                        self.skip_balanced()
                        continue
                    self.i += 1
                break
            if v == "::":
                qualified = True
            elif re.match(r"[A-Za-z_]\w*$", v) and v not in ("final", "alignas"):
                if name is None or self.t[self.i - 1][0] == "::":
                    name = (v, self.t[self.i][1])
                else:
                    # `struct X f()` or `struct X x;`: not a definition of X.
                    self.i = self.i
                    self.skip_declarator()
                    return
            elif v == "(":
                self.skip_balanced()
                continue
            self.i += 1
        if self.peek() == ";":
            self.i += 1
            return  # a declaration only
        body_start = self.i
        self.skip_balanced()
        if name and not qualified and not specialized:
            self.add(namespace, name[0], name[1])
            if kind == "enum" and not scoped:
                j = body_start + 1
                expect = True
                depth = 0
                while j < self.i - 1:
                    v = self.t[j][0]
                    if v in ("(", "{", "["):
                        depth += 1
                    elif v in (")", "}", "]"):
                        depth -= 1
                    elif depth == 0 and v == ",":
                        expect = True
                    elif depth == 0 and expect and re.match(r"[A-Za-z_]\w*$", v):
                        self.add(namespace, v, self.t[j][1])
                        expect = False
                    j += 1
        self.skip_to_semicolon()

    def skip_declarator(self):
        while self.peek() not in (";", "{", None):
            if self.peek() in ("(", "["):
                self.skip_balanced()
                continue
            self.i += 1
        if self.peek() == "{":
            self.skip_balanced()
        else:
            self.i += 1


def local_names(path):
    """The file-local names of a source: (namespace, name, line, alias)
    each, alias the words of an alias's or macro's definition."""
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    line_starts = [0] + [m.end() for m in re.finditer("\n", text)]

    def line_of(offset):
        return bisect.bisect_right(line_starts, offset)

    tokens, macros = tokenize(text)
    scanner = Scanner(tokens, line_of)
    scanner.scan()
    names = scanner.names
    for macro, (offset, body) in macros.items():
        names.append(("#define", macro, line_of(offset), body))
    return names


def check(groups):
    files = sorted({source for _, sources in groups for source in sources})
    if len(files) < 64:
        found = {source: local_names(source) for source in files}
    else:
        with concurrent.futures.ProcessPoolExecutor() as pool:
            found = dict(zip(files, pool.map(local_names, files, chunksize=16)))
    clashes = []
    for group, sources in groups:
        seen = {}
        for source in sources:
            names = set()
            for namespace, name, line, alias in found[source]:
                key = (namespace, name)
                if key in names:
                    continue  # overloads and specialisations of one file
                names.add(key)
                seen.setdefault(key, []).append((source, line, alias))
        for (namespace, name), places in sorted(seen.items()):
            if len(places) < 2:
                continue
            aliases = {alias for _, _, alias in places}
            if len(aliases) == 1 and None not in aliases:
                continue  # one alias or macro, word for word: the same declaration
            shown = name if namespace in ("", "#define") else f"{namespace}::{name}"
            if namespace == "#define":
                shown = f"macro {name}"
            where = ", ".join(f"{p}:{l}" for p, l, _ in places)
            clashes.append(f"{group}: {shown} is defined by {len(places)} files: {where}")
    return clashes


def read_list(path):
    groups = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if len(fields) < 2:
                continue
            sources = [s for s in fields[1:] if s.endswith(".cc")]
            groups.append((fields[0], sources))
    return groups


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--names":
        for namespace, name, line, _ in local_names(sys.argv[2]):
            print(f"{line}: {namespace}::{name}" if namespace else f"{line}: {name}")
        return 0
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    groups = read_list(sys.argv[1])
    clashes = check(groups)
    for clash in clashes:
        print(clash)
    if clashes:
        print(f"{len(clashes)} file-local names defined in more than one file of a group: "
              "give each a name of its own (kRepairLog, not kLog)")
        return 1
    print(f"{sum(len(s) for _, s in groups)} sources of {len(groups)} groups: "
          "no file-local name defined twice in a group")
    return 0


if __name__ == "__main__":
    sys.exit(main())
