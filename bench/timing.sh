# Sourced by the timing scripts: `measure CMD...` prints the best wall-clock
# time of $RUNS runs (default 5) in milliseconds and the largest peak
# resident memory of those runs in KiB. A command whose first run takes over
# ten seconds is run once: its time dwarfs the noise the repeats would
# smooth. Needs $work, a scratch folder.
measure() {
  local best=999999999 peak=0 start end us m
  for _ in $(seq "${RUNS:-5}"); do
    start=$(date +%s%N)
    /usr/bin/time -f "%M" -o "$work/mem" "$@" >/dev/null 2>&1 || true
    end=$(date +%s%N)
    us=$(( (end - start) / 1000 ))
    (( us < best )) && best=$us
    m=$(tail -n 1 "$work/mem")
    (( m > peak )) && peak=$m
    (( us > 10000000 )) && break
  done
  awk -v us="$best" -v m="$peak" 'BEGIN { printf "%.1f %s\n", us / 1000, m }'
}
