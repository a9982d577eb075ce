#!/bin/sh
# Runs the codec benchmarks of a bench build and prints one table of ratios
# against the baselines. Usage: bench.sh BUILD_DIR
set -eu
build=$1
program="$build/bench/zu_bench_codec"
if [ ! -x "$program" ]; then
  echo "no benchmark program at $program (configure with the bench preset)" >&2
  exit 1
fi
# Repetitions of all benchmarks run interleaved in random order and the
# medians of their CPU times are compared, so that a busy machine slows the
# library and its baselines alike.
csv=$("$program" --benchmark_format=csv --benchmark_min_time=0.2 --benchmark_repetitions=15 \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true 2>/dev/null)
echo "$csv" | awk -F, '
  # The median CPU time of each benchmark, per pass over the corpus.
  $1 ~ /_median"?$/ { name = $1; gsub(/"/, "", name); sub(/_median$/, "", name); t[name] = $4; unit = $5 }
  function row(label, a, b, target) {
    printf "%-34s %10.0f %10.0f %8.2f   %s\n", label, t[a], t[b], t[b] / t[a], target
  }
  END {
    printf "%-34s %10s %10s %8s   %s\n", "comparison (" unit " per corpus)", "libzu", "baseline", "ratio", "target"
    row("parse+free vs sscanf/strtok (a)", "parse_free/libzu", "parse_free/plain", ">= 5")
    printf "%-34s %10.0f %10.0f %8.2f   %s\n", "parse+free vs allocations (c)", t["parse_free/libzu"], t["parse_free/allocations"], t["parse_free/libzu"] / t["parse_free/allocations"], "<= 2 (libzu/c)"
    row("build vs snprintf (b)", "build/libzu", "build/snprintf", ">= 4")
  }'
