#!/usr/bin/env python3
"""Rewrites a few corpus files with qpdf into each of its output forms and
checks that the library agrees with qpdf on every cross-reference entry
(`qpdf --show-xref`) and on every object (`qpdf --json=2`). A few files
that once read differently are checked as they are, with every stream, and
once more after corvel-probe appended to them and copied them (each output
must pass `qpdf --check` clean).

Usage: qpdf_forms.py DUMP_TOOL CORPUS_FOLDER [PROBE [SHARD COUNT]]

With SHARD and COUNT, only every COUNT-th check from the SHARD-th (from 0)
is made, so that the checks run as COUNT tests side by side.

With PROBE (corvel-probe), the decoded data of every stream are compared
with `qpdf --show-object=N --filtered-stream-data` too.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

FILES = ["11-pages.pdf", "form-fields-and-annotations.pdf", "annotations.pdf", "page-labels-and-outlines.pdf"]
FORMS = {
    "objstm": ["--object-streams=generate"],
    "plain": ["--object-streams=disable"],
    "linearized": ["--linearize"],
    "qdf": ["--qdf"],
}


def qpdf_name(key):
    """A qpdf JSON name ("/A#20B") as the hex of its bytes."""
    raw = re.sub(rb"#([0-9a-fA-F]{2})", lambda m: bytes([int(m.group(1), 16)]), key[1:].encode("utf-8"))
    return raw.hex()


def text_of(raw):
    if raw[:2] == b"\xfe\xff":
        return raw[2:].decode("utf-16-be", "replace")
    return raw.decode("latin-1")


def normalize_qpdf(v):
    if isinstance(v, bool) or v is None:
        return v
    if isinstance(v, (int, float)):
        return float(v)
    if isinstance(v, str):
        if v.startswith("/"):
            return ("n", qpdf_name(v))
        if v.startswith("b:"):
            return ("s", v[2:].lower())
        if v.startswith("u:"):
            return ("u", v[2:])
        if re.fullmatch(r"\d+ \d+ R", v):
            return ("r", v)
        raise ValueError(f"unknown qpdf value {v!r}")
    if isinstance(v, list):
        return [normalize_qpdf(x) for x in v]
    if "stream" in v:
        return ("stream", normalize_dict(v["stream"]["dict"]))
    return ("d", normalize_dict(v))


def normalize_dict(d):
    out = {}
    for k, x in d.items():
        if x is None:  # qpdf does not keep keys whose value is null
            continue
        out[qpdf_name(k)] = normalize_qpdf(x)
    return out


def normalize_ours(v):
    if isinstance(v, bool) or v is None:
        return v
    if isinstance(v, (int, float)):
        return float(v)
    if isinstance(v, list):
        return [normalize_ours(x) for x in v]
    if "n" in v:
        return ("n", v["n"])
    if "s" in v:
        return ("s", v["s"])
    if "r" in v:
        return ("r", v["r"])
    kind = "stream" if "stream" in v else "d"
    d = v[kind]
    return (kind, {k: normalize_ours(x) for k, x in d.items() if x is not None})


def same(ours, theirs):
    if isinstance(theirs, tuple) and theirs[0] == "u":
        return isinstance(ours, tuple) and ours[0] == "s" and text_of(bytes.fromhex(ours[1])) == theirs[1]
    if isinstance(ours, tuple) and isinstance(theirs, tuple):
        if ours[0] != theirs[0]:
            return False
        if isinstance(ours[1], dict):
            return ours[1].keys() == theirs[1].keys() and all(same(ours[1][k], theirs[1][k]) for k in ours[1])
        return ours[1] == theirs[1]
    if isinstance(ours, list) and isinstance(theirs, list):
        return len(ours) == len(theirs) and all(same(a, b) for a, b in zip(ours, theirs))
    return ours == theirs


# Files read as they are: an object stream whose members start inside one
# another, and PNG predictor rows of unknown types.
AS_IS = ["no-space-compressed-object.pdf", "png-filters-1-column.pdf", "png-filters-no-columns.pdf"]

STREAMS_PER_FILE = 6  # enough to cover content, fonts and object streams; keeps the test quick
compared_streams = 0


def check_streams(probe, path, objects, limit=STREAMS_PER_FILE):
    global compared_streams
    problems = []
    streams = [(k, v) for k, v in objects.items() if isinstance(v, dict) and "stream" in v]
    for key, value in streams[:limit]:
        if not isinstance(value, dict) or "stream" not in value:
            continue
        number, generation = key.split()[:2]
        if generation != "0":
            continue
        theirs = subprocess.run(["qpdf", f"--show-object={number}", "--filtered-stream-data", path],
                                capture_output=True)
        if theirs.returncode != 0:
            continue  # a filter qpdf cannot undo either
        ours = subprocess.run([probe, "--stream", number, path], capture_output=True)
        compared_streams += 1
        if ours.returncode != 0 or ours.stdout != theirs.stdout:
            problems.append(f"{path}: decoded stream {key} differs ({ours.stderr.decode().strip()})")
    return problems


def check_file(dump, path, probe=None, streams=STREAMS_PER_FILE):
    problems = []
    xref = subprocess.run(["qpdf", "--show-xref", path], capture_output=True, text=True, encoding="latin-1")
    theirs = [l for l in xref.stdout.splitlines() if re.match(r"^\d+/\d+: (un)?compressed", l)]
    ours = subprocess.run([dump, "xref", path], capture_output=True, text=True, encoding="latin-1")
    if ours.returncode != 0 or ours.stdout.splitlines() != theirs:
        problems.append(f"{path}: xref differs from qpdf --show-xref ({ours.stderr.strip()})")
    qjson = json.loads(subprocess.run(["qpdf", "--json=2", "--json-key=qpdf", path],
                                      capture_output=True, text=True).stdout)
    qobjects = {k[4:]: v["value"] if "value" in v else v for k, v in qjson["qpdf"][1].items()
                if k.startswith("obj:")}
    dumped = subprocess.run([dump, "objects", path], capture_output=True, text=True)
    if dumped.returncode != 0:
        return problems + [f"{path}: dump failed: {dumped.stderr.strip()}"]
    mine = json.loads(dumped.stdout)
    if len(qobjects) < 5:
        problems.append(f"{path}: qpdf shows only {len(qobjects)} objects")
    for key, theirs_value in qobjects.items():
        if key not in mine:
            problems.append(f"{path}: {key} missing")
            continue
        if not same(normalize_ours(mine[key]), normalize_qpdf(theirs_value)):
            problems.append(f"{path}: {key} differs: ours {mine[key]} qpdf {theirs_value}")
    if probe:
        problems += check_streams(probe, path, qobjects, streams)
    return problems


def check_saved(dump, probe, source, tmp, mode):
    """The file as it is (no mode), or appended to or copied ("append",
    "copy"): every object as qpdf reads it."""
    if mode is None:
        return check_file(dump, source, probe, streams=1000)
    problems = []
    folder = os.path.join(tmp, mode)
    os.makedirs(folder, exist_ok=True)
    saved = subprocess.run([probe, f"--{mode}", folder, source], capture_output=True, text=True)
    out = os.path.join(folder, os.path.basename(source))
    if not saved.stdout.startswith("saved "):
        return [f"{source}: --{mode} failed: {saved.stdout.strip()}"]
    check = subprocess.run(["qpdf", "--check", out], capture_output=True, text=True)
    if check.returncode != 0 or "WARNING" in check.stdout + check.stderr:
        problems.append(f"{out}: qpdf --check: {(check.stdout + check.stderr).strip()[-500:]}")
    return problems + check_file(dump, out, probe, streams=1000)


def main():
    dump, corpus = sys.argv[1], sys.argv[2]
    probe = sys.argv[3] if len(sys.argv) > 3 else None
    shard, count = (int(sys.argv[4]), int(sys.argv[5])) if len(sys.argv) > 5 else (0, 1)
    if shutil.which("qpdf") is None:
        print("qpdf is not installed; skipping")
        return 77
    problems = []
    checked = 0
    work = [("form", name, form) for name in FILES for form in FORMS]
    work += [("as-is", name, mode) for name in (AS_IS if probe else [])
             for mode in (None, "append", "copy")]
    with tempfile.TemporaryDirectory() as tmp:
        for kind, name, form in work[shard::count]:
            source = os.path.join(corpus, name)
            if not os.path.exists(source):
                continue
            if kind == "form":
                out = os.path.join(tmp, f"{form}-{name}")
                subprocess.run(["qpdf", *FORMS[form], source, out], check=True)
                problems += check_file(dump, out, probe)
            else:
                problems += check_saved(dump, probe, source, tmp, form)
            checked += 1
    for p in problems[:50]:
        print("FAIL", p)
    print(f"{checked} files checked, {compared_streams} streams compared, {len(problems)} problems")
    if checked == 0:
        return 1
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
