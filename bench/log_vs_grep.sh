#!/bin/sh
# zu log against grep -c over the same device log: a capture of 1,150,000
# lines (about 150 MB, one library line in five) made from the sample
# capture, written to a temporary folder and read from the page cache.
# Prints the median wall time of each output over interleaved runs, the
# speed of the timeline as a fraction of grep's (target: at least 1/3), the
# time of --json against the timeline's (target: at most 2) and the peak
# memory of every output (target: under 64 MB). The same capture as a gzip
# and as a zip is read beside it: each at most 1.5 times the text's time
# plus that of zcat on it. --html is run on it and on a capture ten times
# as long (about 1.5 GB, in the same folder, removed after): at most 12
# times the time, and under 64 MB of memory on both.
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
for name in grep timeline json zcat gzip zip html html10; do : > "$work/$name.times"; done
i=0
while [ $i -lt "$runs" ]; do
  elapsed grep -c -F '[duri_va]' "$work/capture.txt" >> "$work/grep.times"
  elapsed "$zu" log "$work/capture.txt" >> "$work/timeline.times"
  elapsed "$zu" log --json "$work/capture.txt" >> "$work/json.times"
  elapsed zcat "$work/capture.txt.gz" >> "$work/zcat.times"
  elapsed "$zu" log "$work/capture.txt.gz" >> "$work/gzip.times"
  elapsed "$zu" log "$work/capture.zip" >> "$work/zip.times"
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
awk -v g="$grep_ns" -v z="$timeline_ns" -v j="$json_ns" -v size="$size" \
    -v zc="$zcat_ns" -v gz="$gzip_ns" -v zp="$zip_ns" -v pg="$peak_gzip" -v pz="$peak_zip" \
    -v pt="$peak_timeline" -v pj="$peak_json" -v ps="$peak_summary" -v pd="$peak_svg" \
    -v h="$html_ns" -v h10="$html10_ns" -v ph="$peak_html" -v ph10="$peak_html10" 'BEGIN {
  printf "%-34s %10s %10s %8s   %s\n", "comparison (ms per capture)", "zu log", "baseline", "ratio", "target"
  printf "%-34s %10.1f %10.1f %8.2f   %s\n", "timeline vs grep -c, 1.15M lines", z / 1e6, g / 1e6, g / z, ">= 0.33 (grep/zu)"
  printf "%-34s %10.1f %10.1f %8.2f   %s\n", "--json vs timeline", j / 1e6, z / 1e6, j / z, "<= 2 (json/timeline)"
  printf "%-34s %10.1f %10.1f %8.2f   %s\n", "gzip vs timeline + zcat", gz / 1e6, (z + zc) / 1e6, gz / (z + zc), "<= 1.5 (gzip/(text+zcat))"
  printf "%-34s %10.1f %10.1f %8.2f   %s\n", "zip vs timeline + zcat", zp / 1e6, (z + zc) / 1e6, zp / (z + zc), "<= 1.5 (zip/(text+zcat))"
  printf "%-34s %10.1f %10.1f %8.2f   %s\n", "--html, 10x the capture vs 1x", h10 / 1e6, h / 1e6, h10 / h, "<= 12 (10x/1x)"
  printf "capture: %.0f MB; the timeline reads %.0f MB/s, grep -c %.0f MB/s\n", size / 1e6, size / (z / 1e3), size / (g / 1e3)
  printf "peak memory (MB, target < 64): timeline %.1f, --json %.1f, --summary %.1f, --svg %.1f, gzip %.1f, zip %.1f\n", \
         pt / 1024, pj / 1024, ps / 1024, pd / 1024, pg / 1024, pz / 1024
  printf "peak memory of --html (MB, target < 64): %.1f, on 10x the capture %.1f\n", ph / 1024, ph10 / 1024
}'
