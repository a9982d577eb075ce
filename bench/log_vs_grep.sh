#!/bin/sh
# zu log against grep -c over the same device log: a capture of 1,150,000
# lines (about 150 MB, one library line in five) made from the sample
# capture, written to a temporary folder and read from the page cache.
# Prints the median wall time of each output over interleaved runs, the
# speed of the timeline as a fraction of grep's (target: at least 0.45), the
# time of --json against the timeline's (target: at most 1.5) and the peak
# memory of every output (target: under 64 MB). The same capture as a gzip
# and as a zip is read beside it: each at most 1.5 times the text's time
# plus that of zcat on it. Then --export against the timeline on the same
# capture (target: at most 2; by default the export has a thread a core,
# so the capture hashes and writes on one beside its reader), and --export
# -j 8 against -j 1 (one thread in all) over 64 captures of 60,000 lines
# each (target: at least 5 times faster), with the peak memory of -j 8 per
# thread (target: under 64 MB). Last, the timeline
# against grep over captures of 15, 150 and 1,500 MB.
# --html is run on the first capture and on one ten times as long (about
# 1.5 GB, in the same folder, removed after): at most 12 times the time,
# and under 64 MB of memory on both.
# Usage: log_vs_grep.sh ZU_BINARY [RUNS]
set -eu
zu=$1
runs=${2:-9}
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
awk -v lines=1150000 -f "$root/bench/log_capture.awk" "$root/examples/logcat.txt" > "$work/capture.txt"
gzip -c "$work/capture.txt" > "$work/capture.txt.gz"
(cd "$work" && zip -q capture.zip capture.txt)
awk -v lines=11500000 -f "$root/bench/log_capture.awk" "$root/examples/logcat.txt" > "$work/capture-10x.txt"

# Nanoseconds that one run of the command takes; its output goes to a file
# (grep stops at the first match when it writes to /dev/null).
elapsed() {
  start=$(date +%s%N)
  "$@" > "$work/out" 2>&1 || true
  end=$(date +%s%N)
  echo $((end - start))
}
# Peak resident memory of one run, in kilobytes.
peak_kb() {
  /usr/bin/time -f '%M' -o "$work/peak" "$@" > "$work/out" 2>&1 || true
  tail -1 "$work/peak"
}

cat "$work/capture.txt" > /dev/null
for name in grep timeline json zcat gzip zip export html html10; do : > "$work/$name.times"; done
i=0
while [ $i -lt "$runs" ]; do
  elapsed grep -c -F '[duri_va]' "$work/capture.txt" >> "$work/grep.times"
  elapsed "$zu" log "$work/capture.txt" >> "$work/timeline.times"
  elapsed "$zu" log --json "$work/capture.txt" >> "$work/json.times"
  elapsed zcat "$work/capture.txt.gz" >> "$work/zcat.times"
  elapsed "$zu" log "$work/capture.txt.gz" >> "$work/gzip.times"
  elapsed "$zu" log "$work/capture.zip" >> "$work/zip.times"
  rm -rf "$work/export"
  elapsed "$zu" log --export "$work/export" "$work/capture.txt" >> "$work/export.times"
  elapsed "$zu" log --html "$work/report.html" "$work/capture.txt" >> "$work/html.times"
  i=$((i + 1))
done
# The long capture is read a few times only: it takes ten times as long.
i=0
while [ $i -lt 3 ]; do
  elapsed "$zu" log --html "$work/report-10x.html" "$work/capture-10x.txt" >> "$work/html10.times"
  i=$((i + 1))
done
median() { sort -n "$1" | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'; }
grep_ns=$(median "$work/grep.times")
timeline_ns=$(median "$work/timeline.times")
json_ns=$(median "$work/json.times")
zcat_ns=$(median "$work/zcat.times")
gzip_ns=$(median "$work/gzip.times")
zip_ns=$(median "$work/zip.times")
export_ns=$(median "$work/export.times")
html_ns=$(median "$work/html.times")
html10_ns=$(median "$work/html10.times")
size=$(wc -c < "$work/capture.txt")
peak_timeline=$(peak_kb "$zu" log "$work/capture.txt")
peak_json=$(peak_kb "$zu" log --json "$work/capture.txt")
peak_summary=$(peak_kb "$zu" log --summary "$work/capture.txt")
peak_svg=$(peak_kb "$zu" log --svg "$work/diagram.svg" "$work/capture.txt")
peak_gzip=$(peak_kb "$zu" log "$work/capture.txt.gz")
peak_zip=$(peak_kb "$zu" log "$work/capture.zip")
peak_html=$(peak_kb "$zu" log --html "$work/report.html" "$work/capture.txt")
peak_html10=$(peak_kb "$zu" log --html "$work/report-10x.html" "$work/capture-10x.txt")
rm -f "$work/capture-10x.txt" "$work"/report*.html
rm -rf "$work/export"
peak_export=$(peak_kb "$zu" log --export "$work/export" "$work/capture.txt")

# 64 captures, each of other bytes (so of its own ID); -j 1 and -j 8 in turn.
mkdir "$work/fleet"
awk -v lines=60000 -f "$root/bench/log_capture.awk" "$root/examples/logcat.txt" > "$work/fleet.txt"
n=0
while [ $n -lt 64 ]; do
  { cat "$work/fleet.txt"; echo "capture $n"; } > "$work/fleet/capture-$n.txt"
  n=$((n + 1))
done
cat "$work/fleet"/* > /dev/null
: > "$work/j1.times"
: > "$work/j8.times"
i=0
fleet_runs=$(( (runs + 2) / 3 ))
while [ $i -lt "$fleet_runs" ]; do
  rm -rf "$work/fleet-export"
  elapsed "$zu" log --export "$work/fleet-export" -j 1 "$work/fleet"/* >> "$work/j1.times"
  rm -rf "$work/fleet-export"
  elapsed "$zu" log --export "$work/fleet-export" -j 8 "$work/fleet"/* >> "$work/j8.times"
  i=$((i + 1))
done
j1_ns=$(median "$work/j1.times")
j8_ns=$(median "$work/j8.times")
rm -rf "$work/fleet-export"
peak_j8=$(peak_kb "$zu" log --export "$work/fleet-export" -j 8 "$work/fleet"/*)
# How the timeline grows with the capture: 115,000, 1,150,000 and
# 11,500,000 lines (about 15, 150 and 1,500 MB), each made in turn, read
# from the page cache beside grep -c and removed. A capture that the disk
# has no room for (twice its size kept free) is left out.
: > "$work/growth"
for lines in 115000 1150000 11500000; do
  need_kb=$((lines * 137 * 2 / 1024))
  free_kb=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
  if [ "$free_kb" -lt "$need_kb" ]; then
    echo "$lines 0 0 0" >> "$work/growth"
    continue
  fi
  awk -v lines="$lines" -f "$root/bench/log_capture.awk" "$root/examples/logcat.txt" > "$work/growth.txt"
  cat "$work/growth.txt" > /dev/null
  : > "$work/growth-zu.times"
  : > "$work/growth-grep.times"
  i=0
  while [ $i -lt "$fleet_runs" ]; do
    elapsed grep -c -F '[duri_va]' "$work/growth.txt" >> "$work/growth-grep.times"
    elapsed "$zu" log "$work/growth.txt" >> "$work/growth-zu.times"
    i=$((i + 1))
  done
  echo "$lines $(wc -c < "$work/growth.txt") $(median "$work/growth-zu.times") $(median "$work/growth-grep.times")" >> "$work/growth"
  rm -f "$work/growth.txt"
done
awk -v g="$grep_ns" -v z="$timeline_ns" -v j="$json_ns" -v size="$size" \
    -v zc="$zcat_ns" -v gz="$gzip_ns" -v zp="$zip_ns" -v pg="$peak_gzip" -v pz="$peak_zip" \
    -v pt="$peak_timeline" -v pj="$peak_json" -v ps="$peak_summary" -v pd="$peak_svg" \
    -v e="$export_ns" -v pe="$peak_export" -v j1="$j1_ns" -v j8="$j8_ns" -v p8="$peak_j8" \
    -v h="$html_ns" -v h10="$html10_ns" -v ph="$peak_html" -v ph10="$peak_html10" 'BEGIN {
  printf "%-34s %10s %10s %8s   %s\n", "comparison (ms per capture)", "zu log", "baseline", "ratio", "target"
  printf "%-34s %10.1f %10.1f %8.2f   %s\n", "timeline vs grep -c, 1.15M lines", z / 1e6, g / 1e6, g / z, ">= 0.45 (grep/zu)"
  printf "%-34s %10.1f %10.1f %8.2f   %s\n", "--json vs timeline", j / 1e6, z / 1e6, j / z, "<= 1.5 (json/timeline)"
  printf "%-34s %10.1f %10.1f %8.2f   %s\n", "gzip vs timeline + zcat", gz / 1e6, (z + zc) / 1e6, gz / (z + zc), "<= 1.5 (gzip/(text+zcat))"
  printf "%-34s %10.1f %10.1f %8.2f   %s\n", "zip vs timeline + zcat", zp / 1e6, (z + zc) / 1e6, zp / (z + zc), "<= 1.5 (zip/(text+zcat))"
  printf "%-34s %10.1f %10.1f %8.2f   %s\n", "--export vs timeline", e / 1e6, z / 1e6, e / z, "<= 2 (export/timeline)"
  printf "%-34s %10.1f %10.1f %8.2f   %s\n", "--export -j 8 vs -j 1, 64 captures", j8 / 1e6, j1 / 1e6, j1 / j8, ">= 5 (j1/j8)"
  printf "%-34s %10.1f %10.1f %8.2f   %s\n", "--html, 10x the capture vs 1x", h10 / 1e6, h / 1e6, h10 / h, "<= 12 (10x/1x)"
  printf "capture: %.0f MB; the timeline reads %.0f MB/s, grep -c %.0f MB/s\n", size / 1e6, size / (z / 1e3), size / (g / 1e3)
  printf "peak memory (MB, target < 64): timeline %.1f, --json %.1f, --summary %.1f, --svg %.1f, gzip %.1f, zip %.1f, --export %.1f\n", \
         pt / 1024, pj / 1024, ps / 1024, pd / 1024, pg / 1024, pz / 1024, pe / 1024
  printf "peak memory of --export -j 8 (MB, target < 64 a thread): %.1f, %.1f a thread\n", p8 / 1024, p8 / 1024 / 8
  printf "peak memory of --html (MB, target < 64): %.1f, on 10x the capture %.1f\n", ph / 1024, ph10 / 1024
}'
awk '{
  if ($2 == 0) { printf "timeline vs grep -c, %d lines: no room on the disk\n", $1; next }
  printf "%-34s %10.1f %10.1f %8.2f   %s\n", sprintf("timeline vs grep -c, %.0f MB", $2 / 1e6), $3 / 1e6, $4 / 1e6, $4 / $3,
         sprintf("%.0f MB/s, %.0f ns a line", $2 / ($3 / 1e3), $3 / $1)
}' "$work/growth"
