#!/usr/bin/env bash
# corvel-probe --copy and --append over the damaged files whose objects are
# numbered beyond what PDF allows: each either writes a file that qpdf reads
# clean and whose page still shows its text in its font, or fails with the
# reason and writes nothing. Object 4294967296 cannot be saved in either
# way; a font of generation 65536 is written under generation 65535, as its
# reference is, in a new file and in an update after the file alike.
# Usage: probe_out_of_range_ids.sh PROBE FINDINGS-DIR
set -uo pipefail
probe=$1
findings=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# expect MODE FILE saved|refused [REASON]
expect() {
  local mode=$1 file=$2 outcome=$3 reason=${4:-}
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
  [[ $(pdftotext -q "$dir/$file" - 2>&1) == Hello* ]] || fail "$mode $file: the text is lost"
  [[ $(pdffonts "$dir/$file" 2>&1) == *Helvetica* ]] || fail "$mode $file: the font is lost"
}

numbers="saving it needs object numbers beyond 2147483646"
expect --copy xref-stream-object-number-2-32.pdf refused "$numbers"
expect --append xref-stream-object-number-2-32.pdf refused "$numbers"
expect --copy generation-65536.pdf saved
expect --append generation-65536.pdf saved

exit $((failures > 0))
