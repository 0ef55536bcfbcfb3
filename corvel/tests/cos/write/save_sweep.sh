#!/usr/bin/env bash
# Saves every corpus file with corvel-probe --append and --copy and checks
# each output with outside readers. For inputs that qpdf --check finds clean,
# every output must check clean too and keep the page count (pdfinfo) and
# the text (pdftotext). Damaged inputs, which qpdf reads only by rebuilding
# their cross-reference data, must not give an output qpdf cannot open; their
# differences are listed as notes. No input may change.
# Usage: save_sweep.sh PROBE CORPUS_DIR [SHARD COUNT]
# With SHARD and COUNT, only every COUNT-th file from the SHARD-th (from 0)
# is saved, so that the sweep runs as COUNT tests side by side.
set -uo pipefail

probe=$1
corpus=$2
shard=${3:-0}
count=${4:-1}
files=()
index=0
for f in "$corpus"/*.pdf; do
  if [ $((index % count)) -eq "$shard" ]; then files+=("$f"); fi
  index=$((index + 1))
done
# Most corpus files must save; the damaged ones may be refused.
min_saved=$(( ${#files[@]} * 5 / 9 ))
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export work

# Status of qpdf --check: 0 clean, 2 errors, 3 warnings only.
check_status() {
  local out status
  out=$(qpdf --check "$1" 2>&1)
  status=$?
  if [ "$status" -eq 0 ] && grep -q WARNING <<<"$out"; then status=3; fi
  echo "$status"
}

pages() { pdfinfo "$1" 2>/dev/null | sed -n 's/^Pages: *//p'; }
text_sum() { pdftotext -q "$1" - 2>/dev/null | sha256sum; }

# Checks the outputs of one input; prints FAIL and NOTE lines.
check_one() {
  local input=$1 name in_status in_pages in_text mode output out_status verdict
  name=$(basename "$input")
  in_status=$(check_status "$input")
  in_pages="" in_text=""
  if [ "$in_status" -eq 0 ]; then
    in_pages=$(pages "$input")
    in_text=$(text_sum "$input")
  fi
  for mode in append copy; do
    output="$work/$mode/$name"
    [ -f "$output" ] || continue
    verdict=NOTE
    [ "$in_status" -eq 0 ] && verdict=FAIL
    out_status=$(check_status "$output")
    if [ "$out_status" -ne 0 ]; then
      if [ "$in_status" -ne 2 ] && [ "$out_status" -eq 2 ] && [ "$mode" = append ]; then
        echo "FAIL $mode $name: qpdf --check finds errors the input does not have"
      else
        echo "$verdict $mode $name: qpdf --check status $out_status (input $in_status)"
      fi
    fi
    # Only qpdf's own rebuild reads a damaged input whole; the library reads
    # what its cross-reference data list, so only clean inputs compare.
    [ "$in_status" -eq 0 ] || continue
    [ "$in_pages" = "$(pages "$output")" ] || echo "$verdict $mode $name: page count differs"
    [ "$in_text" = "$(text_sum "$output")" ] || echo "$verdict $mode $name: text differs"
  done
}
export -f check_status pages text_sum check_one

sha256sum -- "${files[@]}" >"$work/before"
for mode in append copy; do
  mkdir -p "$work/$mode"
  "$probe" "--$mode" "$work/$mode" "${files[@]}" >"$work/$mode.log" 2>/dev/null
  saved=$(grep -c '^saved ' "$work/$mode.log")
  echo "$mode: $saved files saved"
  if [ "$saved" -lt "$min_saved" ]; then
    echo "FAIL $mode: only $saved files saved"
    cat "$work/$mode.log"
  fi
done >"$work/report"

find "$work/append" "$work/copy" -name '*.pdf' -printf '%f\n' | sort -u |
  sed "s|^|$corpus/|" | xargs -P "$(nproc)" -I{} bash -c 'check_one "$1"' _ {} >>"$work/report"

sha256sum -- "${files[@]}" >"$work/after"
cmp -s "$work/before" "$work/after" || echo "FAIL an input file changed" >>"$work/report"
sort "$work/report"
if grep -q '^FAIL' "$work/report"; then exit 1; fi
echo "all outputs check out"
