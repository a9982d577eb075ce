#!/bin/sh
# valgrind memcheck over the test programs of a build (default: build/default):
# every test fails on a memory error or a definite leak.
#   scripts/valgrind.sh [BUILD_DIR] [CTEST_ARGS...]
# Build first: cmake --preset default && cmake --build --preset default
#
# - Tests that run the compiler or a shell script instead of a test program
#   (header checks, export checks, the <threads.h> clash, the own-log check)
#   and the export's DuckDB test, which runs Node, are left out.
# - Children are not traced (--trace-children=no): a child that calls exec
#   runs the new program natively, and gtest's death tests in "threadsafe"
#   style re-execute the test program for each death test, so the expected
#   exit of a dying child is not changed into valgrind's error status.
# - --child-silent-after-fork: a forked child that ends without exec reports
#   nothing of its copy of the parent's heap.
# - --fair-sched=yes: valgrind runs one thread at a time; with its default
#   scheduling a thread that spins on a lock while another switches levels
#   can stall a stress test for a minute, with fair scheduling it takes
#   a second or two.
# - --run-libc-freeres=no: glibc's clean-up at exit flushes every stdio
#   stream, also in a forked child that ends with _exit, which then writes
#   its copy of the parent's unflushed buffers as a real _exit never does.
# - somalloc=nouserintercepts: the programs that make allocations fail define their own
#   malloc family over the C library's; valgrind then replaces only the C
#   library's, so the program still counts the library's allocations.
set -eu
build=${1:-build/default}
[ $# -gt 0 ] && shift
[ -f "$build/CTestTestfile.cmake" ] || { echo "no tests in $build: build it first" >&2; exit 2; }

not_programs='^(header_|abi_exports$|abi_threads_h_|alloc_only_malloc_family$|log_.*own_log|duckdb_install$|export_duckdb_test$)'
options="--error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite
  --show-leak-kinds=definite --run-libc-freeres=no --trace-children=no --child-silent-after-fork=yes --fair-sched=yes
  --soname-synonyms=somalloc=nouserintercepts --num-callers=30"

export GTEST_DEATH_TEST_STYLE=threadsafe
rm -f "$build"/Testing/Temporary/MemoryChecker.*.log  # no stale logs of renumbered tests
start=$(date +%s)
status=0
# ctest's memcheck mode reads its settings from this file in the build; the
# options go on one line, their words joined by single blanks.
# shellcheck disable=SC2086,SC2116
printf 'BuildDirectory: %s\nMemoryCheckCommand: %s\nMemoryCheckCommandOptions: %s\n' \
  "$(cd "$build" && pwd)" "$(command -v valgrind)" "$(echo $options)" \
  >"$build/DartConfiguration.tcl"
ctest --test-dir "$build" -T memcheck -E "$not_programs" -j "$(nproc)" --output-on-failure "$@" || status=$?
echo "valgrind memcheck: $(( $(date +%s) - start )) s, logs in $build/Testing/Temporary/MemoryChecker.*.log"
exit $status
