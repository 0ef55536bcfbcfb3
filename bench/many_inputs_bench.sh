#!/usr/bin/env bash
# Merges of more inputs than the open-file limit holds, all under
# `ulimit -n 256`: 3,000 one-page PDFs through `tavelkin impose` next to
# `qpdf --empty --pages ... --`, and 1,100 PNG and 1,100 JPEG files next to
# img2pdf. Prints the best time of three runs and the peak memory of each,
# our time as a multiple of the peer's, and whether our output under the
# limit is byte for byte the one without it. Then 60 photos (about 50 MB)
# merged with a temporary folder of 8 MB (a memory file system of its own,
# mounted in a user namespace where the system allows one), each photo
# looked for in the output byte for byte.
# Usage: bench/many_inputs_bench.sh [build-dir]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
ours="$(pwd)/$build/cli/src/tavelkin"
bench="$(pwd)/bench"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source bench/timing.sh
RUNS=${RUNS:-3}
LIMIT=256

cd "$work"
printf '[{"kind": "Merge"}]' > merge.json
python3 "$bench/make_book.py" 1 page.pdf
mkdir pdfs pngs jpgs photos
for i in $(seq -w 1 3000); do cp page.pdf "pdfs/b$i.pdf"; done
# RGB images of their own noise: their compressed data go into the page
# as they are, as img2pdf takes them.
python3 - <<'EOF'
import random, struct, zlib
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
for i in range(1, 1101):
    rnd = random.Random(i)
    w, h = 120, 90
    rows = b"".join(b"\0" + bytes(rnd.getrandbits(8) & 0xF0 for _ in range(3 * w)) for _ in range(h))
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
    open("pngs/p%04d.png" % i, "wb").write(png)
EOF
for k in 1 2 3 4 5; do
  convert -size 300x200 "plasma:fractal" -seed "$k" -quality 85 "jpg$k.jpg"
done
for i in $(seq -w 1 1100); do cp "jpg$(( (10#$i % 5) + 1 )).jpg" "jpgs/j$i.jpg"; done
seq -w 1 60 | xargs -P 4 -I{} convert -size 1600x1200 xc:gray -seed {} +noise Random \
  -blur 0x0.7 -quality 88 photos/ph{}.jpg

printf "%-22s %9s %9s %7s %9s %9s %s\n" job "ours ms" "peer ms" ratio "ours KiB" "peer KiB" \
  "same bytes"
row() {
  local job=$1 peer=$2 folder=$3
  local files=("$folder"/*)
  rm -f free.pdf
  "$ours" impose -j merge.json "${files[@]}" -o free.pdf >/dev/null
  read -r ot om < <(measure sh -c 'ulimit -n '"$LIMIT"'; rm -f out.pdf; exec "$0" impose -j merge.json "$@" -o out.pdf' \
    "$ours" "${files[@]}")
  local same=no
  cmp -s out.pdf free.pdf && same=yes
  qpdf --check out.pdf >/dev/null 2>&1 || echo "qpdf --check complains about ours ($job)"
  local pt pm
  if [[ $peer == qpdf ]]; then
    read -r pt pm < <(measure sh -c 'ulimit -n '"$LIMIT"'; rm -f q.pdf; exec qpdf --empty --pages "$@" -- q.pdf' \
      qpdf "${files[@]}")
  else
    read -r pt pm < <(measure sh -c 'ulimit -n '"$LIMIT"'; rm -f q.pdf; exec img2pdf -o q.pdf "$@"' \
      img2pdf "${files[@]}")
  fi
  printf "%-22s %9s %9s %7s %9s %9s %s\n" "$job" "$ot" "$pt" \
    "$(awk -v a="$ot" -v b="$pt" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')" "$om" "$pm" "$same"
}
row "3,000 PDFs (qpdf)" qpdf pdfs
row "1,100 PNGs (img2pdf)" img2pdf pngs
row "1,100 JPEGs (img2pdf)" img2pdf jpgs

# The photos with a temporary folder of 8 MB.
mkdir small-tmp
photo_run='mount -t tmpfs -o size=8m tmpfs small-tmp && rm -f photos.pdf &&
  TMPDIR=$PWD/small-tmp /usr/bin/time -f "%e s, %M KiB" "$0" impose -j merge.json photos/* -o photos.pdf'
size=$(du -cm photos/* | tail -n 1 | cut -f 1)
if unshare -rm true 2>/dev/null; then
  echo "60 photos ($size MB), 8 MB of temporary space:"
  unshare -rm sh -c "$photo_run" "$ours" 2>&1 | tail -n 2
else
  echo "60 photos ($size MB): no user namespace for an 8 MB folder; run with the usual one:"
  rm -f photos.pdf
  "$ours" impose -j merge.json photos/* -o photos.pdf
fi
python3 - <<'EOF'
import glob
out = open("photos.pdf", "rb").read()
photos = sorted(glob.glob("photos/*.jpg"))
found = sum(1 for p in photos if open(p, "rb").read() in out)
print(f"photos found byte for byte in the output: {found} of {len(photos)}")
EOF
