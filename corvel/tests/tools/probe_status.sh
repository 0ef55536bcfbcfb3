#!/usr/bin/env bash
# corvel-probe's exit status and usage: 0 when every file reads (or is
# saved), 1 when any file fails (every file still gets its line), the usage
# text on standard output with --help and on standard error after a wrong
# call.
# Usage: probe_status.sh PROBE
set -uo pipefail
probe=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A one-page file with a correct cross-reference table.
python3 - "$work/good.pdf" <<'PY'
import sys
objs = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>"]
data, offsets = bytearray(b"%PDF-1.4\n"), []
for n, body in enumerate(objs, 1):
    offsets.append(len(data))
    data += b"%d 0 obj\n" % n + body + b"\nendobj\n"
xref = len(data)
data += b"xref\n0 4\n0000000000 65535 f \n" + b"".join(b"%010d 00000 n \n" % o for o in offsets)
data += b"trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % xref
open(sys.argv[1], "wb").write(data)
PY
printf 'not a pdf\n' > "$work/bad.pdf"

# run ARGS...: sets status, out and err.
run() {
  out=$("$probe" "$@" 2>"$work/err")
  status=$?
  err=$(cat "$work/err")
}

run "$work/good.pdf"
[ "$status" -eq 0 ] || fail "a good file: status $status"
[[ $out == "ok $work/good.pdf objects=3 "* ]] || fail "a good file: $out"

run "$work/bad.pdf" "$work/good.pdf" "$work/missing.pdf"
[ "$status" -eq 1 ] || fail "failing files: status $status"
[ "$(grep -c '^error ' <<<"$out")" -eq 2 ] || fail "failing files: $out"
grep -q "^ok $work/good.pdf " <<<"$out" || fail "the good file after a bad one: $out"

# A file that cannot be saved fails the run too; the others are saved.
for mode in --append --copy; do
  mkdir -p "$work/out$mode"
  run "$mode" "$work/out$mode" "$work/bad.pdf" "$work/good.pdf"
  [ "$status" -eq 1 ] || fail "$mode with a failing file: status $status"
  grep -q "^saved $work/good.pdf " <<<"$out" || fail "$mode: the good file after a bad one: $out"
done

for help in --help -h; do
  run "$help"
  [ "$status" -eq 0 ] || fail "$help: status $status"
  [[ $out == "usage: corvel-probe FILE..."* ]] || fail "$help: $out"
  [ -z "$err" ] || fail "$help wrote to standard error: $err"
done

run --bogus "$work/good.pdf"
[ "$status" -eq 1 ] || fail "an unknown option: status $status"
[ -z "$out" ] || fail "an unknown option read a file: $out"
[[ $err == "corvel-probe: unknown option --bogus"*"usage: corvel-probe FILE..."* ]] ||
  fail "an unknown option: $err"

run
[ "$status" -eq 1 ] || fail "no arguments: status $status"
[[ $err == "usage: corvel-probe FILE..."* ]] || fail "no arguments: $err"

exit $((failures > 0))
