#!/usr/bin/env python3
"""Fails when a listed library uses a symbol that neither it, nor a library
it links (directly or through those), nor the system defines: a symbol
only a library it does not link defines is a hidden link cycle.

Usage: link_check.py LIST_FILE
LIST_FILE is written by cmake/link_check.cmake: one library a line,
"name<TAB>file<TAB>linked,names<TAB>check"; "check" marks the libraries
checked, "system" names the system libraries. Symbols are read with
readelf.
"""

import concurrent.futures
import os
import subprocess
import sys

# Symbols of the sanitizer and coverage runtimes, which the compiler driver
# adds to a sanitized build.
RUNTIME_PREFIXES = ("__asan_", "__ubsan_", "__sanitizer_", "__sancov_", "__lsan_")
# The bindings of symbols other libraries can see.
BINDINGS = ("GLOBAL", "WEAK", "UNIQUE")
# Symbols the linker and the start files define in every program.
LINKER_SYMBOLS = {"_GLOBAL_OFFSET_TABLE_", "__dso_handle"}


def read_list(path):
    libraries = {}
    system = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if len(fields) != 4:
                continue
            name, file, linked, mark = fields
            if name == "system":
                system.append(file)
                continue
            libraries[name] = {
                "file": file,
                "linked": [n for n in linked.split(",") if n],
                "check": mark == "check",
            }
    return libraries, system


def symbols(file):
    """(defined, undefined) global symbols of an archive or shared library.

    Read with readelf, which gives what nm gives without loading the
    linker plugins nm loads for every file (five times faster)."""
    table = "-sW" if file.endswith(".a") else "--dyn-syms -W"
    args = ["readelf", *table.split(), file]
    out = subprocess.run(args, capture_output=True, text=True, check=True).stdout
    defined, undefined = set(), set()
    for line in out.splitlines():
        parts = line.split()
        # "Num: Value Size Type Bind Vis Ndx Name"
        if len(parts) < 8 or not parts[0].endswith(":") or parts[4] not in BINDINGS:
            continue
        name = parts[7].split("@")[0]
        if parts[6] == "UND":
            if parts[4] != "WEAK":
                undefined.add(name)
        else:
            defined.add(name)
    return defined, undefined - defined


def closure(name, libraries):
    seen, pending = set(), [name]
    while pending:
        current = pending.pop()
        if current in seen or current not in libraries:
            continue
        seen.add(current)
        pending.extend(libraries[current]["linked"])
    return seen


def demangle(names):
    out = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True)
    return out.stdout.splitlines() if out.returncode == 0 else list(names)


def main():
    libraries, system = read_list(sys.argv[1])
    files = {name: lib["file"] for name, lib in libraries.items() if lib["file"]}
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        read = dict(zip(list(files) + system, pool.map(symbols, list(files.values()) + system)))
    table = {name: read[name] for name in files}
    system_defined = set(LINKER_SYMBOLS)
    for file in system:
        system_defined |= read[file][0]
    definers = {}
    for name, (defined, _) in table.items():
        for symbol in defined:
            definers.setdefault(symbol, []).append(name)

    faults = []
    checked = sorted(n for n, lib in libraries.items() if lib["check"] and n in table)
    for name in checked:
        reach = closure(name, libraries)
        available = set(system_defined)
        for linked in reach:
            if linked in table:
                available |= table[linked][0]
        missing = sorted(s for s in table[name][1] - available
                         if not s.startswith(RUNTIME_PREFIXES))
        for symbol, shown in zip(missing, demangle(missing)):
            where = ", ".join(sorted(definers.get(symbol, []))) or "no library"
            faults.append(f"{name} uses {shown}, defined in {where}, which it does not link")
    for fault in faults:
        print(fault)
    print(f"{len(checked)} libraries checked, {len(faults)} symbols used but not linked")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
