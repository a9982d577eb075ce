#!/bin/sh
# Runs the codec, codec step, log, socket, timer and format benchmarks of a
# bench build and prints one table of ratios against the baselines.
# Usage: bench.sh BUILD_DIR [PROGRAM...], PROGRAM one of the names below;
# with a few programs only their rows are printed.
set -eu
build=$1
shift
programs=${*:-codec msg_inner log socket timer format}
csv=""
for name in $programs; do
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
  function have(a, b) { return (a in t) && (b in t) && t[a] > 0 && t[b] > 0 }
  function cost(label, a, b, target) {
    if (!have(a, b)) return
    printf "%-34s %10.1f %10.1f %8.2f   %s\n", label, t[a], t[b], t[a] / t[b], target
  }
  function row(label, a, b, target) {
    if (!have(a, b)) return
    printf "%-34s %10.0f %10.0f %8.2f   %s\n", label, t[a], t[b], t[b] / t[a], target
  }
  END {
    printf "%-34s %10s %10s %8s   %s\n", "comparison (" unit " per corpus)", "libzu", "baseline", "ratio", "target"
    row("parse+free vs sscanf/strtok (a)", "parse_free/libzu", "parse_free/plain", ">= 5")
    if (have("parse_free/libzu", "parse_free/allocations")) printf "%-34s %10.0f %10.0f %8.2f   %s\n", "parse+free vs allocations (c)", t["parse_free/libzu"], t["parse_free/allocations"], t["parse_free/libzu"] / t["parse_free/allocations"], "<= 2 (libzu/c)"
    row("build vs snprintf (b)", "build/libzu", "build/snprintf", ">= 4")
    printf "%-34s %10s %10s %8s   %s\n", "comparison (ns per line)", "libzu", "baseline", "ratio", "target"
    row("CMD_ATTACH parse+free vs (a)", "parse_line/attach/libzu", "parse_line/attach/plain", ">= 5")
    split("10 30 71 125 250 500 1000 2000 2029", lengths, " ")
    for (i = 1; i in lengths; ++i) {
      n = lengths[i]
      cost(sprintf("%d-byte line vs its floor", n), "parse_line/length/libzu/" n, "parse_line/length/allocations/" n,
           n == 2029 ? "<= 2.5 (libzu/floor), 2000-byte text" : "")
    }
    bytes = 2029 - 1000
    if (have("parse_line/length/libzu/2029", "parse_line/length/libzu/1000")) printf "%-34s %10.3f %10.3f %8s   %s\n", "ns per byte, 1000 to 2029 bytes",
           (t["parse_line/length/libzu/2029"] - t["parse_line/length/libzu/1000"]) / bytes,
           (t["parse_line/length/allocations/2029"] - t["parse_line/length/allocations/1000"]) / bytes, "", "<= 0.05 (libzu)"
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
    cost("tagged log, 1 thread logging", "tagged_line_threads_libzu/threads:1", "tagged_line_threads_android_log/threads:1", "")
    cost("tagged log, 8 threads logging", "tagged_line_threads_libzu/threads:8", "tagged_line_threads_android_log/threads:8", "")
    cost("tagged log, 64 threads logging", "tagged_line_threads_libzu/threads:64", "tagged_line_threads_android_log/threads:64", "<= 1.2 (libzu/base)")
    cost("message recv vs send/recv", "message_recv_libzu", "message_recv_plain", "")
    cost("message send+recv vs send/recv", "message_send_recv_libzu", "message_recv_plain", "<= 1.15 (libzu/base)")
    cost("peek+take, no libzu, vs send/recv", "message_recv_peek_take", "message_recv_plain", "")
    cost("message recv, traffic line logged", "message_recv_libzu_logged", "message_recv_plain", "")
    cost("timer start+stop vs timer_settime", "start_stop_libzu", "start_stop_plain", "")
    cost("timer create+destroy vs bare", "create_destroy_libzu", "create_destroy_plain", "")
    cost("timer create+start+stop+destroy", "lifetime_libzu", "lifetime_plain", "<= 1.2 (libzu/base)")
    if (have("destroy_many_libzu", "destroy_many_plain")) printf "%-34s %10.1f %10.1f %8.2f   %s\n", "timer destroy x30000 vs delete (ms)", t["destroy_many_libzu"], t["destroy_many_plain"], t["destroy_many_libzu"] / t["destroy_many_plain"], "< 100 ms"
    if (("expiry_libzu/real_time" in r) && r["expiry_plain/real_time"] > 0) printf "%-34s %10.1f %10.1f %8.2f   %s\n", "timer expiry delay (real time)", r["expiry_libzu/real_time"], r["expiry_plain/real_time"], r["expiry_libzu/real_time"] / r["expiry_plain/real_time"], ""
    # Storms: n timers due at one moment, in thousands of callbacks a second,
    # against one thread that takes the signals of n bare timers due together
    # (sigwait) and one thread woken n times by a semaphore (sem); the ratio is
    # libzu over the baseline.
    split("100 1000 10000", storms, " ")
    for (i = 1; i in storms; ++i) {
      n = storms[i]
      a = "storm_libzu/" n "/iterations:3/manual_time"
      split("sigwait signal_waiter sem waiter", baselines, " ")
      for (j = 1; j in baselines; j += 2) {
        b = "storm_" baselines[j + 1] "/" n "/iterations:3/manual_time"
        if ((a in r) && (b in r) && r[a] > 0 && r[b] > 0) printf "%-34s %10.0f %10.0f %8.2f   %s\n", sprintf("timer storm x%d vs %s (k/s)", n, baselines[j]),
               n * 1e6 / r[a], n * 1e6 / r[b], r[b] / r[a], n == 10000 && j == 1 ? ">= 0.25 (libzu/base)" : ""
      }
    }
    if (a in r) printf "%-34s %10.1f %10s %8s   %s\n", "timer storm x10000, last late (ms)", r[a] / 1e6, "", "", "<= 50 ms"
    cost("rasprintf vs vasprintf", "rasprintf_libzu", "rasprintf_vasprintf", "")
  }'
if [ $# -eq 0 ]; then
  echo
  "$(dirname "$0")/../bench/log_vs_grep.sh" "$build/tools/zu/zu"
fi
