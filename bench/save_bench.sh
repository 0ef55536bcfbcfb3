#!/usr/bin/env bash
# Times corvel-probe --copy (a whole file written by the update writer) next
# to `mutool clean` and `qpdf in out` on a 2,000-page file and a 100 MB file,
# and prints the ratios and peak memory. Not a test: run it by hand.
# Usage: bench/save_bench.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
probe="$build/corvel/tools/corvel-probe"
corpus=../shared/corpus/qpdf
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 2,000 small pages with a line of text each, in object streams.
python3 - "$work/2000-raw.pdf" <<'PY'
import sys
n = 2000
objs = [b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [" + b" ".join(b"%d 0 R" % (4 + 2 * i) for i in range(n)) + b"] /Count %d >>" % n,
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
for i in range(n):
    objs.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                b"/Contents %d 0 R >>" % (5 + 2 * i))
    text = b"BT /F1 24 Tf 72 720 Td (Page %d) Tj ET" % (i + 1)
    objs.append(b"<< /Length %d >>\nstream\n" % len(text) + text + b"\nendstream")
out = bytearray(b"%PDF-1.5\n")
offsets = []
for i, body in enumerate(objs, 1):
    offsets.append(len(out))
    out += b"%d 0 obj\n" % i + body + b"\nendobj\n"
xref = len(out)
out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
out += b"".join(b"%010d 00000 n \n" % o for o in offsets)
out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)
open(sys.argv[1], "wb").write(out)
PY
qpdf --object-streams=generate "$work/2000-raw.pdf" "$work/2000-pages.pdf"

# 100 MB: 100 pages, each with a 1 MB image of incompressible data.
python3 - "$work/100mb-raw.pdf" <<'PY'
import os, sys
n = 100
objs = [b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [" + b" ".join(b"%d 0 R" % (3 + 3 * i) for i in range(n)) + b"] /Count %d >>" % n]
for i in range(n):
    page, content, image = 3 + 3 * i, 4 + 3 * i, 5 + 3 * i
    objs.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents %d 0 R "
                b"/Resources << /XObject << /Im0 %d 0 R >> >> >>" % (content, image))
    draw = b"q 612 0 0 792 0 0 cm /Im0 Do Q"
    objs.append(b"<< /Length %d >>\nstream\n" % len(draw) + draw + b"\nendstream")
    data = os.urandom(1024 * 1024)
    objs.append(b"<< /Type /XObject /Subtype /Image /Width 1024 /Height 1024 /ColorSpace /DeviceGray "
                b"/BitsPerComponent 8 /Length %d >>\nstream\n" % len(data) + data + b"\nendstream")
out = bytearray(b"%PDF-1.7\n")
offsets = []
for i, body in enumerate(objs, 1):
    offsets.append(len(out))
    out += b"%d 0 obj\n" % i + body + b"\nendobj\n"
xref = len(out)
out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
out += b"".join(b"%010d 00000 n \n" % o for o in offsets)
out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)
open(sys.argv[1], "wb").write(out)
PY
# Written once more by qpdf with object streams, as large files usually come.
qpdf --object-streams=generate "$work/100mb-raw.pdf" "$work/100mb.pdf"

# Seconds and peak kilobytes of one run.
measure() {
  local out=$1
  shift
  rm -rf "$out"
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>&1 || true
  cat "$work/time"
}

for file in 2000-pages.pdf 100mb.pdf; do
  in="$work/$file"
  mkdir -p "$work/corvel"
  read -r t_corvel m_corvel < <(measure "$work/corvel/$file" "$probe" --copy "$work/corvel" "$in")
  read -r t_mutool m_mutool < <(measure "$work/mutool.pdf" mutool clean "$in" "$work/mutool.pdf")
  read -r t_qpdf m_qpdf < <(measure "$work/qpdf.pdf" qpdf "$in" "$work/qpdf.pdf")
  qpdf --check "$work/corvel/$file" >/dev/null || echo "warning: corvel output of $file does not check"
  printf '%-16s %8s MB  corvel %6.2fs %7d KB | mutool %6.2fs %7d KB | qpdf %6.2fs %7d KB | ratio mutool %.2f qpdf %.2f\n' \
    "$file" "$(($(stat -c %s "$in") / 1000000))" "$t_corvel" "$m_corvel" "$t_mutool" "$m_mutool" \
    "$t_qpdf" "$m_qpdf" \
    "$(python3 -c "print($t_corvel / max($t_mutool, 0.01))")" \
    "$(python3 -c "print($t_corvel / max($t_qpdf, 0.01))")"
done
