#!/usr/bin/env python3
"""Runs corvel-probe over every PDF of a folder, one file at a time.

Fails when a file crashes the probe, takes longer than the time limit, gets
a line other than "ok FILE ..." (exit status 0) or "error FILE: ..." (exit
status 1), or is refused with no more than the standard text of an error
kind. When qpdf is installed, every file that `qpdf --check` passes without warnings must read
as "ok" with as many objects as `qpdf --show-xref` lists numbers in use, and every
file that qpdf finds encrypted without a warning must read as "ok ...
encrypted" and have `--stream` refused with the library's text for it.
"""
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys

TIME_LIMIT = 20  # seconds per file; each corpus file takes well under one

# The standard texts of error kinds: a refusal that ends in one of them does
# not say what was found where.
BARE_KIND_TEXTS = ("invalid input parameter", "invalid data", "unexpected end of file",
                   "other error")


def run(cmd, limit=TIME_LIMIT):
    return subprocess.run(cmd, capture_output=True, timeout=limit)


def qpdf_in_use(path):
    """Objects qpdf lists in use, or None when qpdf warns about the file."""
    check = run(["qpdf", "--check", path])
    if check.returncode != 0:
        return None
    xref = run(["qpdf", "--show-xref", path])
    if xref.returncode != 0:
        return None
    lines = xref.stdout.decode("latin-1").splitlines()
    # qpdf shows every generation an update left behind; only the newest
    # entry of a number is in use.
    numbers = set()
    for line in lines:
        m = re.match(r"^(\d+)/\d+: (un)?compressed", line)
        if m:
            numbers.add(m.group(1))
    return len(numbers)


def qpdf_encrypted(path):
    """True when qpdf finds the file encrypted and sound."""
    result = run(["qpdf", "--is-encrypted", path])
    return result.returncode == 0 and not result.stderr.strip()


def check_encrypted(probe, path, out):
    if not (out.startswith(f"ok {path} ") and out.endswith(" encrypted")):
        return f"{path}: encrypted; expected it to open, corvel-probe says {out!r}"
    stream = run([probe, "--stream", "1", path])
    if stream.returncode == 0 or stream.stdout or b"The file is encrypted." not in stream.stderr:
        return f"{path}: --stream of an encrypted file is not refused: {stream.stderr[-2000:]!r}"
    return None


def sweep_one(probe, path, use_qpdf):
    try:
        result = run([probe, path])
    except subprocess.TimeoutExpired:
        return f"{path}: no answer within {TIME_LIMIT} s"
    out = result.stdout.decode("latin-1").strip()
    # A file that is read gives status 0, a refused one status 1; anything
    # else (a signal, a sanitizer's report) fails the sweep.
    expected_status = 1 if out.startswith(f"error {path}: ") else 0
    if result.returncode != expected_status:
        return f"{path}: exit status {result.returncode}: {out} {result.stderr.decode('latin-1')[-2000:]}"
    if not (out.startswith(f"ok {path} ") or out.startswith(f"error {path}: ")):
        return f"{path}: unexpected output {out!r}"
    if out.startswith("error") and len(out) <= len(f"error {path}: "):
        return f"{path}: error without a text"
    if out.startswith("error") and out.split(": ")[-1] in BARE_KIND_TEXTS:
        return f"{path}: refused without saying why: {out!r}"
    if use_qpdf and qpdf_encrypted(path):
        return check_encrypted(probe, path, out)
    if use_qpdf:
        expected = qpdf_in_use(path)
        if expected is not None:
            m = re.search(r" objects=(\d+) ", out)
            if not m:
                return f"{path}: qpdf reads it without warnings, corvel-probe says {out!r}"
            if int(m.group(1)) != expected:
                return f"{path}: objects={m.group(1)}, qpdf lists {expected} in use"
    return None


def main():
    probe, folder = sys.argv[1], sys.argv[2]
    use_qpdf = shutil.which("qpdf") is not None and "--no-qpdf" not in sys.argv
    if not os.path.isdir(folder):
        print(f"no {folder}: the shared folder is not there "
              "(configure with -DTAVELKIN_SHARED_DIR=DIR)")
        return 77
    files = sorted(os.path.join(folder, f) for f in os.listdir(folder) if f.lower().endswith(".pdf"))
    # --part=K/N: only the files whose place in the sorted list is K modulo N,
    # so that ctest runs the parts side by side.
    part = next((a[len("--part="):] for a in sys.argv if a.startswith("--part=")), "0/1")
    index, parts = (int(n) for n in part.split("/"))
    files = files[index::parts]
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        failures = [f for f in pool.map(lambda p: sweep_one(probe, p, use_qpdf), files) if f]
    for f in failures:
        print("FAIL", f)
    print(f"{len(files)} files, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
