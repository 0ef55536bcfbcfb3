#!/usr/bin/env bash
# Times PNG pages (a 6000 x 4000 RGB and a 6000 x 4000 RGBA image) made by
# image_page_tool, and by the program itself (an impose run without steps),
# next to img2pdf and ImageMagick's convert, with peak memory, and prints the
# ratios; then our peak memory as a multiple of the image data for the RGB
# file (kept compressed as it is) and of the file plus one decoded copy for
# the RGBA file (decoded and compressed again). Not a test: run it by hand
# after a build.
# Usage: bench/image_pages.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
tool="$build/bench/image_page_tool"
program="$build/cli/src/tavelkin"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Photo-like content (smooth gradients with noise) so that compression does
# real work; written with zlib at its default level like most PNG writers.
python3 - "$work" <<'PY'
import random, struct, sys, zlib
w, h = 6000, 4000
def png(path, channels, colour_type):
    rnd = random.Random(7)
    # Sub-filtered rows of small noise: a smooth photo's differences, which
    # compress about as well as real photographs do (roughly 2:1).
    small = bytes(b & 0x1F for b in range(256))
    raw = bytearray()
    for y in range(h):
        raw.append(1)
        raw += rnd.randbytes(w * channels).translate(small)
    def chunk(t, d):
        return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d))
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, colour_type, 0, 0, 0))
    idat = zlib.compress(bytes(raw), 6)
    data += chunk(b"IDAT", idat) + chunk(b"IEND", b"")
    open(path, "wb").write(data)
    # File size, image data, decoded samples: in bytes.
    open(path + ".sizes", "w").write(f"{len(data)} {len(idat)} {w * h * channels}\n")
png(sys.argv[1] + "/rgb.png", 3, 2)
png(sys.argv[1] + "/rgba.png", 4, 6)
PY

measure() {  # prints "seconds peak-KiB"
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>&1 || { echo "failed"; return; }
  tail -n 1 "$work/time"
}

printf "%-6s %-22s %10s %12s\n" image program seconds "peak KiB"
echo "[]" > "$work/steps.json"
for image in rgb rgba; do
  read -r file data decoded < "$work/$image.png.sizes"
  for mine in image_page_tool "tavelkin impose"; do
    if [[ $mine == image_page_tool ]]; then
      out="$work/$image-ours.pdf"
      ours=$(measure "$tool" "$work/$image.png" "$out")
    else
      out="$work/$image-program.pdf"
      ours=$(measure "$program" impose "$work/$image.png" -j "$work/steps.json" -o "$out")
    fi
    qpdf --check "$out" >/dev/null
    printf "%-6s %-22s %10s %12s\n" "$image" "$mine" $ours
    peak=$(( $(echo "$ours" | cut -d' ' -f2) * 1024 ))
    if [[ $image == rgb ]]; then
      awk -v p="$peak" -v d="$data" 'BEGIN { printf "       peak / image data (%.1f MB): %.2fx (goal 1.5x)\n", d / 1e6, p / d }'
    else
      awk -v p="$peak" -v f="$file" -v d="$decoded" 'BEGIN { printf "       peak / (file %.1f MB + decoded %.1f MB): %.2fx (goal 1.0x)\n", f / 1e6, d / 1e6, p / (f + d) }'
    fi
  done
  for peer in img2pdf convert; do
    if [[ $peer == img2pdf ]]; then
      theirs=$(measure img2pdf "$work/$image.png" -o "$work/$image-$peer.pdf")
    else
      # Debian's ImageMagick policy may forbid writing PDF: then it fails.
      theirs=$(measure /usr/bin/convert "$work/$image.png" "$work/$image-$peer.pdf")
    fi
    printf "%-6s %-22s %10s %12s\n" "$image" "$peer" $theirs
    if [[ $theirs != failed ]]; then
      python3 -c "import sys; o=sys.argv[1].split(); t=sys.argv[2].split(); \
print(f'       ours/{sys.argv[3]}: time {float(o[0])/max(float(t[0]),0.01):.2f}x, memory {int(o[1])/int(t[1]):.2f}x')" \
        "$ours" "$theirs" "$peer"
    fi
  done
done
