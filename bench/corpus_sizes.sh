# Sourced by the benchmark scripts: `corpus_sizes LABEL STEPS.json` runs
# `tavelkin impose` with the steps over every PDF of the shared corpus
# (../shared/corpus/qpdf, or $TAVELKIN_SHARED_DIR/corpus/qpdf) and prints
# how many files it wrote and the median and 90th percentile of output size
# over input size. Files the program refuses are left out. Every output
# carries the steps as an attached file; `corpus_sizes` with the steps `[]`
# shows what that alone adds. Needs $tavelkin and $work.
corpus_sizes() {
  local label=$1 steps=$2 dir f ratios=()
  dir=${TAVELKIN_SHARED_DIR:-../shared}/corpus/qpdf
  if [ ! -d "$dir" ]; then
    echo "$label: no corpus in $dir, skipped"
    return 0
  fi
  for f in "$dir"/*.pdf; do
    rm -f "$work/corpus-out.pdf"
    "$tavelkin" impose -j "$steps" -o "$work/corpus-out.pdf" "$f" >/dev/null 2>&1 || continue
    [ -s "$work/corpus-out.pdf" ] || continue
    ratios+=("$(stat -c %s "$work/corpus-out.pdf") $(stat -c %s "$f")")
  done
  printf '%s\n' "${ratios[@]}" | python3 -c '
import sys
label = sys.argv[1]
r = sorted(int(o) / int(i) for o, i in (line.split() for line in sys.stdin if line.strip()))
if not r:
    print(f"{label}: no output"); sys.exit()
pick = lambda q: r[min(len(r) - 1, int(q * len(r)))]
med = r[len(r) // 2] if len(r) % 2 else (r[len(r) // 2 - 1] + r[len(r) // 2]) / 2
print(f"{label:<28} {len(r):5d} files  median {med:5.2f}x  90th percentile {pick(0.9):5.2f}x")
' "$label"
}
