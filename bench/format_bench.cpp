// rasprintf, which measures with vsnprintf and then formats into an exact
// block, against the C library's vasprintf on a typical command line.
#include <benchmark/benchmark.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "zu/util.h"

namespace {

__attribute__((format(printf, 1, 2))) char *vasprintf_text(const char *fmt, ...) {
  char *text = nullptr;
  va_list args;
  va_start(args, fmt);
  if (vasprintf(&text, fmt, args) < 0) text = nullptr;
  va_end(args);
  return text;
}

#define COMMAND_ARGS "%s -i %s -a %d -p %s", "/system/bin/ip", "wlan0", 1, "2001:db8::1/64"

void rasprintf_libzu(benchmark::State &state) {
  for (auto _ : state) {
    char *text = rasprintf(COMMAND_ARGS);
    benchmark::DoNotOptimize(text);
    free(text);
  }
}
BENCHMARK(rasprintf_libzu);

void rasprintf_vasprintf(benchmark::State &state) {
  for (auto _ : state) {
    char *text = vasprintf_text(COMMAND_ARGS);
    benchmark::DoNotOptimize(text);
    free(text);
  }
}
BENCHMARK(rasprintf_vasprintf);

}  // namespace

BENCHMARK_MAIN();
