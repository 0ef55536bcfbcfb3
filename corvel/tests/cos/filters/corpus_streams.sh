#!/usr/bin/env bash
# Cuts every filtered stream out of the corpus files with qpdf, once raw and
# once decoded, and lists them for the corpus test: one line per stream,
# "raw file<TAB>decoded file<TAB>object number and generation<TAB>the
# stream's /Filter and /DecodeParms".
# Usage: corpus_streams.sh CORPUS_DIR WORK_DIR [PART PARTS]
# (the list goes to WORK_DIR/list.txt); with PART and PARTS, only the files
# whose place in the sorted list is PART modulo PARTS.
set -u
corpus=$1
work=$2
part=${3:-0}
parts=${4:-1}
mkdir -p "$work"

cat > "$work/chain.jq" <<'JQ'
def pdf:
  if type == "object" then "<<" + ([to_entries[] | .key + " " + (.value | pdf)] | join(" ")) + ">>"
  elif type == "array" then "[" + (map(pdf) | join(" ")) + "]"
  elif type == "string" then (if startswith("u:") or startswith("b:") then "()" else . end)
  elif type == "null" then "null"
  else tostring end;
.qpdf[1] | to_entries[] | select(.value.stream)
| (.key | ltrimstr("obj:") | rtrimstr(" R")) as $id
| .value.stream as $s
| ($s.dict | {"/Filter": .["/Filter"], "/DecodeParms": .["/DecodeParms"]}
   | with_entries(select(.value != null))) as $d
| select($d["/Filter"] != null)
| $s.datafile + "\t" + $id + "\t" + ($d | pdf)
JQ

cut_one() {
  local pdf=$1 work=$2
  local dir
  dir="$work/$(basename "$pdf" .pdf)"
  mkdir -p "$dir"
  cd "$dir" || return
  qpdf --json=2 --json-key=qpdf --json-stream-data=file --json-stream-prefix=raw \
    --decode-level=none "$pdf" raw.json 2>/dev/null
  [ -s raw.json ] || return 0
  jq -r -f "$work/chain.jq" raw.json > streams.txt 2>/dev/null || return 0
  [ -s streams.txt ] || return 0
  qpdf --json=2 --json-key=qpdf --json-stream-data=file --json-stream-prefix=dec \
    --decode-level=generalized "$pdf" dec.json 2>/dev/null
  while IFS=$'\t' read -r raw id dict; do
    printf '%s\t%s\t%s\t%s\n' "$dir/$raw" "$dir/dec-${raw#raw-}" "$id" "$dict"
  done < streams.txt
}
export -f cut_one

find "$corpus" -maxdepth 1 -name '*.pdf' -print0 | sort -z |
  { i=0; while IFS= read -r -d '' f; do
      if (( i % parts == part )); then printf '%s\0' "$f"; fi
      i=$((i + 1))
    done; } |
  xargs -0 -P 4 -I{} bash -c 'cut_one "$1" "$2"' _ {} "$work" > "$work/list.txt"
