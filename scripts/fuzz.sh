#!/bin/sh
# Runs every libFuzzer target of a fuzz build for a bounded time, in
# parallel, each from its seed corpus. Usage: fuzz.sh BUILD_DIR SECONDS
set -eu
build=$1
seconds=$2
root=$(cd "$(dirname "$0")/.." && pwd)
targets=$(find "$build/fuzz" -maxdepth 1 -type f -name 'fuzz_*' -perm -u+x 2>/dev/null | sort)
if [ -z "$targets" ]; then
  echo "no fuzz targets"
  exit 0
fi
pids=""
for target in $targets; do
  name=$(basename "$target")
  corpus="$build/fuzz/corpus/$name"
  mkdir -p "$corpus"
  "$target" -max_total_time="$seconds" -print_final_stats=1 "$corpus" "$root/fuzz/corpus/${name#fuzz_}" \
    > "$build/fuzz/$name.log" 2>&1 &
  pids="$pids $!:$name"
done
status=0
for entry in $pids; do
  pid=${entry%%:*}
  name=${entry#*:}
  if wait "$pid"; then
    echo "$name: $(grep -E 'stat::number_of_executed_units' "$build/fuzz/$name.log" | awk '{print $2}') runs, no failure"
  else
    echo "$name: FAILED"
    tail -40 "$build/fuzz/$name.log"
    status=1
  fi
done
exit $status
