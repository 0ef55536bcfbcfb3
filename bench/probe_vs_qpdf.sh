#!/usr/bin/env bash
# Times corvel-probe (open, read every object, decode every stream) next to
# `qpdf --check` on two generated files: 2,000 small pages in object streams,
# and about 100 MB of page content. Prints seconds, peak memory and the
# ratio corvel / qpdf (goal: at most 1.0).
#
# Usage: bench/probe_vs_qpdf.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
probe="${1:-build}/corvel/tools/corvel-probe"
[ -x "$probe" ] || { echo "build corvel-probe first ($probe)"; exit 1; }
command -v qpdf >/dev/null || { echo "qpdf is not installed"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A generated file of `pages` pages, each with its own content stream
# holding `fill` bytes of incompressible comment.
make_base() {
  python3 - "$1" "$2" "$3" <<'PY'
import os, sys
out, pages, fill = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
objs = {1: b"<< /Type /Catalog /Pages 2 0 R >>",
        3: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}
kids = []
for i in range(pages):
    page, content = 10 + 2 * i, 11 + 2 * i
    kids.append(f"{page} 0 R")
    text = f"BT /F1 24 Tf 72 720 Td (Page {i + 1}) Tj ET\n".encode()
    text += b"".join(b"% " + os.urandom(48).hex().encode() + b"\n" for _ in range(fill // 98))
    objs[page] = (f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                  f"/Resources << /Font << /F1 3 0 R >> >> /Contents {content} 0 R >>").encode()
    objs[content] = b"<< /Length %d >>\nstream\n" % len(text) + text + b"\nendstream"
objs[2] = f"<< /Type /Pages /Kids [{' '.join(kids)}] /Count {pages} >>".encode()
data, offsets = bytearray(b"%PDF-1.5\n"), {}
for n in sorted(objs):
    offsets[n] = len(data)
    data += b"%d 0 obj\n" % n + objs[n] + b"\nendobj\n"
size = max(objs) + 1
xref = len(data)
data += b"xref\n0 %d\n0000000000 65535 f \n" % size
for n in range(1, size):
    data += (b"%010d 00000 n \n" % offsets[n]) if n in offsets else b"0000000000 65535 f \n"
data += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (size, xref)
open(out, "wb").write(data)
PY
}

# qpdf rewrites the generated files: object streams for the page file,
# compressed content for the large one (its comments do not compress).
make_base "$work/small.pdf" 2000 0
qpdf --object-streams=generate "$work/small.pdf" "$work/pages2000.pdf"
make_base "$work/big.pdf" 2000 85000
qpdf --compress-streams=y "$work/big.pdf" "$work/big100.pdf"

measure() {  # prints "seconds peak_kb"
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>&1 || true
  cat "$work/time"
}

printf "%-14s %10s %12s %10s %12s %7s\n" file corvel_s corvel_kb qpdf_s qpdf_kb ratio
for f in pages2000 big100; do
  read -r cs ck < <(measure "$probe" "$work/$f.pdf")
  read -r qs qk < <(measure qpdf --check "$work/$f.pdf")
  ratio=$(python3 -c "print(f'{$cs / max($qs, 0.01):.2f}')")
  printf "%-14s %10s %12s %10s %12s %7s\n" "$f ($(du -m "$work/$f.pdf" | cut -f1) MB)" "$cs" "$ck" "$qs" "$qk" "$ratio"
done
"$probe" "$work/pages2000.pdf" "$work/big100.pdf"
