# Sourced by the timing scripts: `measure CMD...` prints the best wall-clock
# time of $RUNS runs (default 5) in milliseconds and the peak resident
# memory of one more run in KiB. Needs $work, a scratch folder.
measure() {
  local best=999999999 start end us
  for _ in $(seq "${RUNS:-5}"); do
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    us=$(( (end - start) / 1000 ))
    (( us < best )) && best=$us
  done
  /usr/bin/time -f "%M" -o "$work/mem" "$@" >/dev/null 2>&1
  awk -v us="$best" -v m="$(cat "$work/mem")" 'BEGIN { printf "%.1f %s\n", us / 1000, m }'
}
