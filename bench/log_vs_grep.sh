#!/bin/sh
# zu log against grep -c over the same device log: a capture of 1,000,000
# lines (about 130 MB, one library line in five) made from the sample
# capture, written to a temporary folder and read from the page cache.
# Prints the median wall time of each over interleaved runs and the speed
# of zu log as a fraction of grep's (target: at least 1/3).
# Usage: log_vs_grep.sh ZU_BINARY [RUNS]
set -eu
zu=$1
runs=${2:-9}
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
awk -v lines=1000000 -f "$root/bench/log_capture.awk" "$root/examples/logcat.txt" > "$work/capture.txt"

# Nanoseconds that one run of the command takes; its output goes to a file
# (grep stops at the first match when it writes to /dev/null).
elapsed() {
  start=$(date +%s%N)
  "$@" > "$work/out" 2>&1 || true
  end=$(date +%s%N)
  echo $((end - start))
}

cat "$work/capture.txt" > /dev/null
: > "$work/grep.times"
: > "$work/zu.times"
i=0
while [ $i -lt "$runs" ]; do
  elapsed grep -c -F '[duri_va]' "$work/capture.txt" >> "$work/grep.times"
  elapsed "$zu" log "$work/capture.txt" >> "$work/zu.times"
  i=$((i + 1))
done
median() { sort -n "$1" | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'; }
grep_ns=$(median "$work/grep.times")
zu_ns=$(median "$work/zu.times")
size=$(wc -c < "$work/capture.txt")
awk -v g="$grep_ns" -v z="$zu_ns" -v size="$size" 'BEGIN {
  printf "%-34s %10s %10s %8s   %s\n", "comparison (ms per capture)", "zu log", "grep -c", "ratio", "target"
  printf "%-34s %10.1f %10.1f %8.2f   %s\n", "zu log vs grep -c, 1M lines", z / 1e6, g / 1e6, g / z, ">= 0.33 (grep/zu)"
  printf "capture: %.0f MB; zu log reads %.0f MB/s, grep -c %.0f MB/s\n", size / 1e6, size / (z / 1e3), size / (g / 1e3)
}'
