#!/usr/bin/env bash
# Times corvel-probe (open, read every object, decode every stream) next to
# `qpdf --check` on generated files whose objects sit in one object stream
# of 10,000, 100,000 and 400,000 members. Prints seconds, peak memory, the
# ratio corvel / qpdf (goal: at most 1.0) and how corvel's time grows from
# 100,000 to 400,000 members (goal: at most 4.4, i.e. linear).
#
# Usage: bench/object_stream_bench.sh [BUILD_DIR] [SIZES...]
#        (defaults: build, 10000 100000 400000)
set -euo pipefail
cd "$(dirname "$0")/.."
probe="${1:-build}/corvel/tools/corvel-probe"
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(10000 100000 400000)
[ -x "$probe" ] || { echo "build corvel-probe first ($probe)"; exit 1; }
command -v qpdf >/dev/null || { echo "qpdf is not installed"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One page, and `members` small dictionaries in one Flate-compressed object
# stream, found through a cross-reference stream.
make_file() {
  python3 - "$1" "$2" <<'PY'
import sys, zlib
out, members = sys.argv[1], int(sys.argv[2])
first_member = 4
numbers = range(first_member, first_member + members)
bodies = [b"<< /Type /Member /Index %d /Name (member %d) /Values [%d 0.5 true] >>" % (n, n, n)
          for n in numbers]
header, at = bytearray(), 0
for n, body in zip(numbers, bodies):
    header += b"%d %d " % (n, at)
    at += len(body) + 1
payload = zlib.compress(bytes(header) + b"\n".join(bodies) + b"\n")
objstm = first_member + members
data, offsets = bytearray(b"%PDF-1.5\n"), {}
def put(n, body):
    offsets[n] = len(data)
    data.extend(b"%d 0 obj\n" % n + body + b"\nendobj\n")
put(1, b"<< /Type /Catalog /Pages 2 0 R >>")
put(2, b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
put(3, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>")
put(objstm, b"<< /Type /ObjStm /N %d /First %d /Filter /FlateDecode /Length %d >>\nstream\n"
    % (members, len(header), len(payload)) + payload + b"\nendstream")
xref_number = objstm + 1
size = xref_number + 1
# /W [1 4 2] holds member indices up to 65,535; more need a wider field.
index_width = 2 if members <= 0xFFFF else 4
rows = bytearray()
for n in range(size):
    if n == 0:
        rows += bytes([0]) + bytes(4) + (0xFFFF).to_bytes(index_width, "big")
    elif n in offsets or n == xref_number:
        at = offsets.get(n, len(data))
        rows += bytes([1]) + at.to_bytes(4, "big") + bytes(index_width)
    else:
        rows += bytes([2]) + objstm.to_bytes(4, "big") + (n - first_member).to_bytes(index_width, "big")
widths = b"[1 4 %d]" % index_width
xref_at = len(data)
packed = zlib.compress(bytes(rows))
data += (b"%d 0 obj\n<< /Type /XRef /Size %d /W %s /Root 1 0 R /Filter /FlateDecode /Length %d >>"
         b"\nstream\n" % (xref_number, size, widths, len(packed)) + packed + b"\nendstream\nendobj\n")
data += b"startxref\n%d\n%%%%EOF\n" % xref_at
open(out, "wb").write(data)
PY
}

measure() {  # prints "seconds peak_kb"
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>&1 || true
  cat "$work/time"
}

printf "%-10s %10s %12s %10s %12s %7s\n" members corvel_s corvel_kb qpdf_s qpdf_kb ratio
declare -A seconds
for n in "${sizes[@]}"; do
  make_file "$work/objstm$n.pdf" "$n"
  read -r cs ck < <(measure "$probe" "$work/objstm$n.pdf")
  read -r qs qk < <(measure qpdf --check "$work/objstm$n.pdf")
  seconds[$n]=$cs
  ratio=$(python3 -c "print(f'{$cs / max($qs, 0.01):.2f}')")
  printf "%-10s %10s %12s %10s %12s %7s\n" "$n" "$cs" "$ck" "$qs" "$qk" "$ratio"
  "$probe" "$work/objstm$n.pdf" | sed 's|^|  |'
done
if [ -n "${seconds[100000]:-}" ] && [ -n "${seconds[400000]:-}" ]; then
  python3 -c "print(f'growth 100,000 -> 400,000 members: {${seconds[400000]} / max(${seconds[100000]}, 0.01):.2f}x (linear: at most 4.4x)')"
fi
