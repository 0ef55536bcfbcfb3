#!/usr/bin/env python3
"""The hostile-steps sweep: random steps files with huge, negative, zero and
fractional values in every numeric key of every step kind, hostile page
ranges and random step sequences, imposed over a one-page, a mixed-size, a
turned, an encrypted and an empty document.

Every run gets its own folder (copies of the inputs, the steps file) and its
own TMPDIR, a 20 s wall-clock limit and a check of its peak memory (1 GB).
A run fails when the sanitizers report, it runs over 20 s or 1 GB, it exits
with a status other than 0 or 1, it exits 0 with an output that qpdf --check
refuses, it changes an input, or it leaves anything in its TMPDIR. Failing
runs are kept under WORK/failures/ with a `repro.sh`.

The step kinds and their keys are read from the steps reference
(docs/steps.md), so a key the reference lists is not missed.

Usage:
  scripts/hostile_steps_sweep.py --program build-asan/cli/src/tavelkin \
      [--plain build/cli/src/tavelkin] [--minutes 10] [--seed 1] [--jobs 3] \
      [--work DIR]

Run it pinned (`taskset -c 2-7 scripts/hostile_steps_sweep.py ...`). With
--plain, a run whose sanitizer build goes over 1 GB or 20 s is run again
with the plain program, and only the plain program's peak and time count:
the sanitizers' shadow memory, quarantine and checks are not the program's
(such runs are counted apart). Prints the counts: runs,
exits 0/1/other, the commonest refusals and the failures of each kind; exits 1
when any run failed.
"""
import argparse
import collections
import hashlib
import json
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WALL_LIMIT_S = 20.0
MEMORY_LIMIT_KB = 1024 * 1024

# ---------------------------------------------------------------- inputs


def pdf_bytes(pages, extra_catalog=""):
    """A PDF of `pages`, each (width, height, rotate, label); labels show
    on the page in Helvetica."""
    objs = {1: f"<< /Type /Catalog /Pages 2 0 R{extra_catalog} >>",
            3: "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}
    kids = []
    n = 4
    for width, height, rotate, label in pages:
        text = f"BT /F1 24 Tf 20 20 Td ({label}) Tj ET"
        objs[n] = f"<< /Length {len(text)} >>\nstream\n{text}\nendstream"
        rot = f" /Rotate {rotate}" if rotate else ""
        objs[n + 1] = (f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {width} {height}]{rot}"
                       f" /Resources << /Font << /F1 3 0 R >> >> /Contents {n} 0 R >>")
        kids.append(n + 1)
        n += 2
    objs[2] = (f"<< /Type /Pages /Count {len(kids)} "
               f"/Kids [{' '.join(f'{k} 0 R' for k in kids)}] >>")
    out = bytearray(b"%PDF-1.4\n")
    offsets = {}
    for num in sorted(objs):
        offsets[num] = len(out)
        out += f"{num} 0 obj\n{objs[num]}\nendobj\n".encode()
    xref = len(out)
    size = max(objs) + 1
    out += f"xref\n0 {size}\n0000000000 65535 f\r\n".encode()
    for num in range(1, size):
        out += f"{offsets.get(num, 0):010d} 00000 n\r\n".encode()
    out += f"trailer\n<< /Size {size} /Root 1 0 R >>\nstartxref\n{xref}\n%%EOF\n".encode()
    return bytes(out)


def make_inputs(folder):
    os.makedirs(folder, exist_ok=True)
    docs = {
        "one.pdf": [(420, 595, 0, "Page 1")],
        "mixed.pdf": [(595, 842, 0, "Page 1"), (612, 792, 0, "Page 2"),
                      (842, 420, 0, "Page 3"), (241, 156, 0, "Page 4"),
                      (100, 1500, 0, "Page 5")],
        "turned.pdf": [(420, 595, 90, "Page 1"), (420, 595, 180, "Page 2"),
                       (595, 420, 270, "Page 3"), (420, 595, 0, "Page 4")],
        "empty.pdf": [],
        "second.pdf": [(300, 300, 0, "Over 1"), (200, 400, 0, "Over 2")],
    }
    for name, pages in docs.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(pdf_bytes(pages))
    plain = os.path.join(folder, "plain-for-encrypted.pdf")
    with open(plain, "wb") as f:
        f.write(pdf_bytes([(420, 595, 0, "Page 1"), (420, 595, 0, "Page 2")]))
    subprocess.run(["qpdf", "--encrypt", "", "owner", "256", "--", plain,
                    os.path.join(folder, "encrypted.pdf")], check=True)
    os.remove(plain)
    return ["one.pdf", "mixed.pdf", "turned.pdf", "encrypted.pdf", "empty.pdf"]


# ---------------------------------------------------------------- keys


def read_reference(path):
    """{kind: [(key, type text)]} from the keys tables of the reference."""
    kinds = {}
    current = None
    for line in open(path, encoding="utf-8"):
        m = re.match(r"<!-- keys: (.*) -->", line)
        if m:
            current = m.group(1).split()
            for kind in current:
                kinds.setdefault(kind, [])
            continue
        if current is None:
            continue
        if not line.startswith("|"):
            if line.strip():
                current = None
            continue
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) < 3 or not cells[0].startswith("`"):
            continue
        keys = re.findall(r"`([A-Za-z]+)`", cells[0])
        for key in keys:
            for kind in current:
                kinds[kind].append((key, cells[1]))
    # NupBook's table names the imposing keys it shares by reference.
    shared = dict(kinds.get("Grid", []))
    for kind, keys in kinds.items():
        kinds[kind] = [(k, t if t else shared.get(k, "")) for k, t in keys]
    return kinds


HUGE = [1e30, -1e30, 1e308, -1e308, 1.8e19, -1e19, 2147483647, 2147483648,
        -2147483649, 4294967296, 1e10, 5e-324, 1e-300, -1e-50]
SMALL = [0, -0.0, -1, 1, 0.5, -0.5, 0.001, 3.7, 2, 1e-9, -3]
SANE = [0, 1, 8.5, 14.173, 36, 72, 240.9, 420, 595.3, 907.1, 1275.6]
INTEGERS = [0, 1, 2, 3, 4, 8, -1, -2147483648, 2147483647, 16384, 4999999, 9000000,
            65536, 1000, 100000]
WHOLE = [0, 1, 2, 3, 7, 4294967295, 2147483647, 1000000, 100]
RANGES = ["", "all", "1", "2", "1-3", "last-1", "x", "x, all, x", "odd", "even", "0",
          "12", "1 foo", "-3", "7-", "last.2", "3*x", "2*all", "2*(1, 2)", "1>", "(1-3)^",
          "[1-3, 2-1]", "group 4: 4, 1", "group 2: 2, 1", "group 0: 1", "group 4: last",
          "2147483647", "2147483648", "1-2147483647", "2000000000*all", "262144*x",
          "100000*x", "(((((((((((((((((((((((((((((((((1)))))))))))))))))))))))))))))))))",
          "[[[[1]]]]", "1,,2", ",", "last.0", "last.99", "all odd even", "ALL", "Last",
          "1-", "-", "*", "x*3", "3*", "group 2147483647: 1", "1)", "(1", "é", "1\u0000",
          "5-3", "1 3 8", "all,all,all,all,all,all,all,all"]
TEXTS = ["", "a", "[page-number] of [page-count]", "[page-number:000000000000]",
         "[sheet-number]/[sheet-count] [file-name]", "x" * 5000, "line\nline\nline",
         "[page-number:", "é ü \u2603", "(unbalanced \\", "[page-count:" + "0" * 200 + "]"]
FONTS = ["Helvetica", "Times-Roman", "Courier-BoldOblique", "Symbol", "ZapfDingbats",
         "Helvetica-Narrow", ""]


def words_of(type_text):
    return re.findall(r"`([A-Za-z]+)`", type_text)


def malformed(type_text):
    """A value the steps file does not read for a key of this type."""
    if type_text.startswith("word"):
        return ["", "Sequential", None, 1]
    if type_text.startswith(("integer", "whole number")):
        return [2.5, 1e3, -0.0, "1", None]
    if type_text.startswith("boolean"):
        return [0, 1, "true", None]
    return ["", None, [], {}]


def value_for(rng, kind, key, type_text, inputs):
    """A value for one key: usually a sane one, often a hostile one."""
    hostile = rng.random() < 0.5
    if key == "pageRange":
        return rng.choice(RANGES) if hostile else rng.choice(["", "all", "1", "1-2", "odd"])
    if key == "filePath":
        return rng.choice(["second.pdf"] * 4 + inputs + ["missing.pdf", "", ".", "/dev/null",
                                                        "steps.json"])
    if key == "fontName":
        return rng.choice(FONTS) if hostile else "Helvetica"
    if key == "text":
        return rng.choice(TEXTS)
    if key in ("layer", "dielinesLayer"):
        return rng.choice(["", "Cutter marks", "Die", "(", "a" * 300, "/#"])
    if key == "dielinesColor":
        return rng.choice(["#ff0000", "", "red", "#GGGGGG", "#ff00001"])
    if key == "nudges":
        return [nudge(rng) for _ in range(rng.choice([0, 1, 2, 3]))]
    if key == "layers":
        return [[rng.choice(["Cutter marks", "Dielines", "", "none"]),
                 rng.choice(["on", "off", "noChange"])] for _ in range(rng.choice([0, 1, 2]))]
    if key == "pagePng":
        return rng.choice([None, [], ["missing.png"]])
    if key == "rotations":
        return rng.choice([None, 0, 1, 2, 4, 5, 9, 13, 25, 360, 4294967295])
    if type_text.startswith("word"):
        return rng.choice(words_of(type_text))
    if type_text.startswith("boolean"):
        return rng.random() < 0.5
    if type_text.startswith("integer"):
        return rng.choice(INTEGERS) if hostile else rng.choice([0, 1, 2, 3, 4])
    if type_text.startswith("whole number"):
        return rng.choice(WHOLE + [-1]) if hostile else rng.choice([0, 1, 2])
    if type_text.startswith("number"):
        if hostile:
            return rng.choice(HUGE + SMALL)
        if key == "opacityPercent":
            return rng.choice([0, 50, 100])
        if key.startswith("paper") or key == "rollWidth":
            return rng.choice([420, 595.3, 907.1, 1275.6, 1e4])
        return rng.choice(SANE + SMALL)
    return rng.choice(HUGE + SMALL)


def nudge(rng):
    if rng.random() < 0.5:
        action = {"kind": "rotate", "degrees": rng.choice(HUGE + SMALL + [45, 90, 360])}
    else:
        action = {"kind": "translate", "x": rng.choice(HUGE + SMALL + SANE),
                  "y": rng.choice(HUGE + SMALL + SANE)}
    return {"action": action, "pageRange": rng.choice(RANGES)}


def make_step(rng, kinds, kind, inputs):
    step = {"kind": kind}
    for key, type_text in kinds[kind]:
        if key in ("action", "kind", "degrees", "x", "y") and kind == "Nudge":
            continue  # the parts of a nudge, made by nudge()
        if key in ("rotations", "pagePng") and rng.random() < 0.5:
            continue
        step[key] = value_for(rng, kind, key, type_text, inputs)
    # One step in ten does not read: a key left out or a value of the wrong
    # type; the others reach the steps themselves.
    keys = [(k, t) for k, t in kinds[kind] if k in step]
    if keys and rng.random() < 0.1:
        key, type_text = rng.choice(keys)
        if rng.random() < 0.5:
            del step[key]
        else:
            step[key] = rng.choice(malformed(type_text))
    return step


# Kinds that read every input as one run, or run an outside converter, are
# chosen less often: they are slower and would crowd the others out.
RARE = {"Nest": 0.2, "Merge": 0.5}


def make_steps(rng, kinds, inputs):
    names = sorted(kinds)
    weights = [RARE.get(k, 1.0) for k in names]
    count = rng.choice([1, 1, 1, 2, 2, 3, 4])
    return [make_step(rng, kinds, k, inputs) for k in rng.choices(names, weights, k=count)]


# ---------------------------------------------------------------- runs


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def snapshot(folder):
    found = {}
    for name in os.listdir(folder):
        path = os.path.join(folder, name)
        if os.path.isfile(path) and not os.path.islink(path):
            found[name] = sha256(path)
    return found


def run_limited(cmd, cwd, env):
    """(status, stderr, stdout, seconds, peak KB, timed out); status is -N
    for a signal."""
    start = time.monotonic()
    proc = subprocess.Popen(cmd, cwd=cwd, env=env, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, start_new_session=True)
    timed_out = [False]

    def kill():
        timed_out[0] = True
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass

    timer = threading.Timer(WALL_LIMIT_S, kill)
    timer.start()
    out_chunks, err_chunks = [], []
    readers = [threading.Thread(target=lambda s=s, c=c: c.append(s.read()))
               for s, c in ((proc.stdout, out_chunks), (proc.stderr, err_chunks))]
    for r in readers:
        r.start()
    _, wstatus, usage = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(wstatus)
    timer.cancel()
    for r in readers:
        r.join()
    seconds = time.monotonic() - start
    stdout = b"".join(out_chunks).decode("utf-8", "replace")
    stderr = b"".join(err_chunks).decode("utf-8", "replace")
    return proc.returncode, stderr, stdout, seconds, usage.ru_maxrss, timed_out[0]


SANITIZER = re.compile(r"ERROR: AddressSanitizer|ERROR: LeakSanitizer|runtime error:|"
                       r"UndefinedBehaviorSanitizer|ThreadSanitizer")


def refusal(stderr):
    """The error's text with its numbers and file names made general."""
    lines = [ln.strip() for ln in stderr.splitlines() if ln.strip()]
    text = ""
    for i, ln in enumerate(lines):
        if ln.startswith("Error: "):
            text = ln[len("Error: "):]
            if i + 2 < len(lines) and lines[i + 1] == "Caused by:":
                text += " / " + lines[i + 2]
            break
    text = re.sub(r"[A-Za-z0-9_.-]+\.(pdf|json|png)", "FILE", text)
    text = re.sub(r"-?\d+(\.\d+)?(e[+-]?\d+)?", "N", text)
    return text[:150]


def one_run(args, index, inputs_dir, inputs, kinds, seed):
    rng = random.Random(f"{seed}-{index}")
    steps = make_steps(rng, kinds, inputs)
    run_dir = os.path.join(args.work, "runs", f"run-{index}")
    tmp = os.path.join(run_dir, "tmp")
    os.makedirs(tmp)
    for name in os.listdir(inputs_dir):
        shutil.copy(os.path.join(inputs_dir, name), run_dir)
    with open(os.path.join(run_dir, "steps.json"), "w") as f:
        json.dump(steps, f)
    chosen = rng.sample(inputs, rng.choice([1, 1, 1, 2]))
    cmd = [args.program, "impose", "-j", "steps.json"] + chosen
    if rng.random() < 0.3:
        cmd += ["-m", "manifest.json"]
    if rng.random() < 0.3:
        cmd += ["-c"]
    env = dict(os.environ, TMPDIR=tmp,
               ASAN_OPTIONS="detect_leaks=1:exitcode=86",
               UBSAN_OPTIONS="print_stacktrace=1:exitcode=87")
    env.pop("TAVELKIN_LOG_LEVEL", None)
    before = snapshot(run_dir)
    status, stderr, stdout, seconds, peak, timed_out = run_limited(cmd, run_dir, env)
    result = {"index": index, "status": status, "seconds": seconds, "peak_kb": peak,
              "failures": [], "refusal": refusal(stderr) if status == 1 else ""}
    failures = result["failures"]
    if SANITIZER.search(stderr) or SANITIZER.search(stdout):
        failures.append("sanitizer report")
    if timed_out or seconds > WALL_LIMIT_S:
        # A run killed at the limit cannot clean up after itself. The
        # sanitizers slow a run down several times: the plain build tells a
        # slow program from a slow instrumentation.
        shutil.rmtree(tmp)
        os.makedirs(tmp)
        if args.plain:
            clean_outputs(run_dir, before)
            status, stderr, _, plain_seconds, _, plain_timed_out = run_limited(
                [args.plain] + cmd[1:], run_dir, dict(env, ASAN_OPTIONS=""))
            timed_out = plain_timed_out or plain_seconds > WALL_LIMIT_S
            result["status"] = status
            result["refusal"] = refusal(stderr) if status == 1 else ""
            if timed_out:
                failures.append("over 20 s")
            else:
                result["slow_under_sanitizers"] = True
        else:
            failures.append("over 20 s")
    if peak > MEMORY_LIMIT_KB:
        if args.plain:
            clean_outputs(run_dir, before)
            _, _, _, _, plain_peak, _ = run_limited(
                [args.plain] + cmd[1:], run_dir, dict(env, ASAN_OPTIONS=""))
            result["peak_kb"] = plain_peak
            if plain_peak > MEMORY_LIMIT_KB:
                failures.append("over 1 GB")
        else:
            failures.append("over 1 GB")
    if status not in (0, 1) and not timed_out:
        failures.append(f"exit status {status}")
    after = snapshot(run_dir)
    for name, digest in before.items():
        if after.get(name) != digest:
            failures.append("input changed")
            break
    if status == 0:
        for name in sorted(set(after) - set(before)):
            if name.endswith(".pdf"):
                check = subprocess.run(["qpdf", "--check", name], cwd=run_dir,
                                       capture_output=True, text=True)
                if check.returncode not in (0, 3) or "error" in check.stderr.lower():
                    failures.append("output fails qpdf --check")
                    break
    leftover = os.listdir(tmp)
    if leftover and "over 20 s" not in failures:
        failures.append("left in TMPDIR")
    if failures:
        keep = os.path.join(args.work, "failures", f"run-{index}")
        shutil.copytree(run_dir, keep, symlinks=True)
        with open(os.path.join(keep, "stderr.txt"), "w") as f:
            f.write(stderr)
        with open(os.path.join(keep, "repro.sh"), "w") as f:
            f.write("#!/bin/sh\n# status %s, %.1f s, %d KB: %s\ncd \"$(dirname \"$0\")\"\n%s\n" % (
                status, seconds, peak, ", ".join(failures),
                " ".join(shlex_quote(c) for c in cmd)))
    shutil.rmtree(run_dir, ignore_errors=True)
    return result


def clean_outputs(run_dir, before):
    for name in os.listdir(run_dir):
        path = os.path.join(run_dir, name)
        if name not in before and os.path.isfile(path):
            os.remove(path)


def shlex_quote(s):
    import shlex
    return shlex.quote(s)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program", required=True, help="tavelkin (the sanitizer build)")
    parser.add_argument("--plain", help="tavelkin of the plain build, for the memory check")
    parser.add_argument("--minutes", type=float, default=10.0)
    parser.add_argument("--seed", default=str(int(time.time())))
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("--runs", type=int, default=0, help="stop after this many runs")
    parser.add_argument("--work", default=None, help="folder for the runs (default: a new one)")
    args = parser.parse_args()
    args.program = os.path.abspath(args.program)
    if args.plain:
        args.plain = os.path.abspath(args.plain)
    if args.work is None:
        import tempfile
        args.work = tempfile.mkdtemp(prefix="hostile-steps-")
    os.makedirs(os.path.join(args.work, "runs"), exist_ok=True)
    os.makedirs(os.path.join(args.work, "failures"), exist_ok=True)
    inputs_dir = os.path.join(args.work, "inputs")
    inputs = make_inputs(inputs_dir)
    kinds = read_reference(os.path.join(ROOT, "docs", "steps.md"))
    if len(kinds) != 22:
        sys.exit(f"the reference lists {len(kinds)} step kinds, not 22")
    print(f"seed {args.seed}, work folder {args.work}", flush=True)

    deadline = time.monotonic() + args.minutes * 60
    lock = threading.Lock()
    results = []
    counter = [0]

    def worker():
        while time.monotonic() < deadline:
            with lock:
                if args.runs and counter[0] >= args.runs:
                    return
                index = counter[0]
                counter[0] += 1
            r = one_run(args, index, inputs_dir, inputs, kinds, args.seed)
            with lock:
                results.append(r)
                if r["failures"]:
                    print(f"run {index}: {', '.join(r['failures'])}", flush=True)

    threads = [threading.Thread(target=worker) for _ in range(args.jobs)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()

    statuses = collections.Counter(
        "0" if r["status"] == 0 else "1" if r["status"] == 1 else "other" for r in results)
    refusals = collections.Counter(r["refusal"] for r in results if r["status"] == 1)
    failures = collections.Counter(f for r in results for f in r["failures"])
    slowest = max((r["seconds"] for r in results), default=0.0)
    peak = max((r["peak_kb"] for r in results), default=0)
    print(f"runs: {len(results)}")
    print(f"exits: 0: {statuses['0']}, 1: {statuses['1']}, other: {statuses['other']}")
    print(f"slowest run: {slowest:.1f} s; largest peak memory: {peak // 1024} MB")
    slow = sum(1 for r in results if r.get("slow_under_sanitizers"))
    if slow:
        print(f"over 20 s under the sanitizers only (the plain build within 20 s): {slow}")
    print("commonest refusals:")
    for text, n in refusals.most_common(15):
        print(f"  {n:6d}  {text}")
    print("failures:" + ("" if failures else " none"))
    for kind, n in failures.most_common():
        print(f"  {n:6d}  {kind}")
    if failures:
        print(f"failing runs kept in {os.path.join(args.work, 'failures')}")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
