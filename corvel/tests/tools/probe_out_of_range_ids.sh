#!/usr/bin/env bash
# corvel-probe --copy and --append over the damaged files whose objects are
# numbered beyond what PDF allows: each either writes a file that qpdf reads
# clean and whose first page still shows its text in its font, or fails
# with the reason and writes nothing. A file that defines object 4294967296
# is refused when it is opened, naming the number; a font or a content
# stream of generation 65536 or 4294967296 is written under generation
# 65535, as its reference is, in a new file and in an update after the file
# alike.
# Usage: probe_out_of_range_ids.sh PROBE FINDINGS-DIR
set -uo pipefail
probe=$1
findings=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# expect MODE FILE saved|refused [REASON | TEXT]
expect() {
  local mode=$1 file=$2 outcome=$3 reason=${4:-} text=${4:-Hello}
  local dir="$work/out$mode-$file"
  mkdir -p "$dir"
  local out status
  out=$("$probe" "$mode" "$dir" "$findings/$file" 2>/dev/null)
  status=$?
  if [ "$outcome" = refused ]; then
    [ "$status" -eq 1 ] || fail "$mode $file: status $status"
    [[ $out == "error $findings/$file: "*"$reason"* ]] || fail "$mode $file: $out"
    [ -z "$(ls -A "$dir")" ] || fail "$mode $file left a file: $(ls "$dir")"
    return
  fi
  [ "$status" -eq 0 ] || fail "$mode $file: status $status: $out"
  local check
  check=$(qpdf --check "$dir/$file" 2>&1) || fail "$mode $file: qpdf --check: $check"
  [[ $(pdftotext -q -l 1 "$dir/$file" - 2>&1) == "$text"* ]] || fail "$mode $file: the text is lost"
  [[ $(pdffonts "$dir/$file" 2>&1) == *Helvetica* ]] || fail "$mode $file: the font is lost"
}

numbers="object number 4294967296 is beyond 4294967295, the highest this program reads"
for mode in --copy --append; do
  expect $mode xref-stream-object-number-2-32.pdf refused "$numbers"
  expect $mode object-numbers-2-32-and-2-32-plus-7.pdf refused "$numbers"
  expect $mode generation-65536.pdf saved
  expect $mode generation-2-32.pdf saved "Odd object page"
done

exit $((failures > 0))
