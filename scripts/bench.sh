#!/bin/sh
# Runs the codec, codec step, log, socket, timer and format benchmarks of a
# bench build and prints one table of ratios against the baselines.
# Usage: bench.sh BUILD_DIR
set -eu
build=$1
csv=""
for name in codec msg_inner log socket timer format; do
  program="$build/bench/zu_bench_$name"
  if [ ! -x "$program" ]; then
    echo "no benchmark program at $program (configure with the bench preset)" >&2
    exit 1
  fi
  # Repetitions of all benchmarks of a program run interleaved in random
  # order and the medians of their CPU times are compared, so that a busy
  # machine slows the library and its baselines alike.
  csv="$csv
$("$program" --benchmark_format=csv --benchmark_min_time=0.2 --benchmark_repetitions=15 \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true 2>/dev/null)"
done
echo "$csv" | awk -F, '
  # The median CPU time of each benchmark, per pass over the corpus.
  $1 ~ /_median"?$/ { name = $1; gsub(/"/, "", name); sub(/_median$/, "", name); t[name] = $4; r[name] = $3; unit = $5 }
  # Cost rows: the ratio is libzu over its baseline.
  function cost(label, a, b, target) {
    printf "%-34s %10.1f %10.1f %8.2f   %s\n", label, t[a], t[b], t[a] / t[b], target
  }
  function row(label, a, b, target) {
    printf "%-34s %10.0f %10.0f %8.2f   %s\n", label, t[a], t[b], t[b] / t[a], target
  }
  END {
    printf "%-34s %10s %10s %8s   %s\n", "comparison (" unit " per corpus)", "libzu", "baseline", "ratio", "target"
    row("parse+free vs sscanf/strtok (a)", "parse_free/libzu", "parse_free/plain", ">= 5")
    printf "%-34s %10.0f %10.0f %8.2f   %s\n", "parse+free vs allocations (c)", t["parse_free/libzu"], t["parse_free/allocations"], t["parse_free/libzu"] / t["parse_free/allocations"], "<= 2 (libzu/c)"
    row("build vs snprintf (b)", "build/libzu", "build/snprintf", ">= 4")
    printf "%-34s %10s %10s %8s   %s\n", "comparison (ns per 64 records or 62 keywords)", "libzu", "baseline", "ratio", "target"
    cost("record clear vs memset", "record_clear/words", "record_clear/memset", "< 1 (libzu/base)")
    cost("record clear vs value-init", "record_clear/words", "record_clear/value_init", "< 1 (libzu/base)")
    cost("keyword compare vs memcmp", "keyword_compare/words", "keyword_compare/memcmp", "< 1 (libzu/base)")
    printf "%-34s %10s %10s %8s   %s\n", "comparison (ns per call)", "libzu", "baseline", "ratio", "target"
    cost("silenced log vs empty function", "silenced_slot_libzu", "silenced_slot_empty_function", "<= 1.5 (libzu/base)")
    cost("silenced log vs library function", "silenced_slot_libzu", "silenced_slot_library_function", "")
    cost("printed log vs __android_log_print", "printed_line_libzu", "printed_line_android_log", "<= 1.5 (libzu/base)")
    cost("tagged log, 1 thread registered", "tagged_line_lookup/1", "printed_line_libzu", "")
    cost("tagged log, 8 threads registered", "tagged_line_lookup/8", "printed_line_libzu", "")
    cost("tagged log, 64 threads registered", "tagged_line_lookup/64", "printed_line_libzu", "")
    cost("message recv vs send/recv", "message_recv_libzu", "message_recv_plain", "")
    cost("message send+recv vs send/recv", "message_send_recv_libzu", "message_recv_plain", "<= 1.15 (libzu/base)")
    cost("peek+take, no libzu, vs send/recv", "message_recv_peek_take", "message_recv_plain", "")
    cost("message recv, traffic line logged", "message_recv_libzu_logged", "message_recv_plain", "")
    cost("timer start+stop vs timer_settime", "start_stop_libzu", "start_stop_plain", "")
    cost("timer create+destroy vs bare", "create_destroy_libzu", "create_destroy_plain", "")
    printf "%-34s %10.1f %10.1f %8.2f   %s\n", "timer destroy x30000 vs delete (ms)", t["destroy_many_libzu"], t["destroy_many_plain"], t["destroy_many_libzu"] / t["destroy_many_plain"], "< 100 ms"
    printf "%-34s %10.1f %10.1f %8.2f   %s\n", "timer expiry delay (real time)", r["expiry_libzu/real_time"], r["expiry_plain/real_time"], r["expiry_libzu/real_time"] / r["expiry_plain/real_time"], ""
    cost("rasprintf vs vasprintf", "rasprintf_libzu", "rasprintf_vasprintf", "")
  }'
echo
"$(dirname "$0")/../bench/log_vs_grep.sh" "$build/tools/zu/zu"
