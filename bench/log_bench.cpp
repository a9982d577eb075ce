// The cost of logging through libzu against what a daemon without it pays.
#include <android/log.h>
#include <benchmark/benchmark.h>

#include <vector>

#include "zu/log.h"

namespace {

// Lines reach liblog's logger hook and are dropped there: what is measured
// is the formatting and liblog's own path, not a log device.
void drop_line(const struct __android_logger_data *, const char *) {}

void use_no_op_logger() {
  __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
  __android_log_set_logger(drop_line);
}

// Baseline of a silenced slot: one call through a function pointer to a
// function that does nothing, with the same arguments.
int empty_print(int, const char *, const char *, int, const char *, ...) { return 0; }
zu_print_fn volatile empty_slot = empty_print;

void silenced_slot_libzu(benchmark::State &state) {
  zu_log_switch_lv(1);  // slot 3 is silent below level 3
  for (auto _ : state) {
    benchmark::DoNotOptimize(ZU_LOG(3, ZU_LOG_DEBUG, "[DBG]", 1, "%s: fd:%d", __func__, 7));
  }
}
BENCHMARK(silenced_slot_libzu);

void silenced_slot_empty_function(benchmark::State &state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(empty_slot(ZU_LOG_DEBUG, ZU_LOG_TAG, "[DBG]", 1, "%s: fd:%d", __func__, 7));
  }
}
BENCHMARK(silenced_slot_empty_function);

// The same plain call, to the library's own do-nothing slot function: what
// a call into another shared object costs, without the slot table.
void silenced_slot_library_function(benchmark::State &state) {
  zu_log_switch_lv(1);
  zu_print_fn volatile library_no_op = zu_print_lv[3];
  for (auto _ : state) {
    benchmark::DoNotOptimize(library_no_op(ZU_LOG_DEBUG, ZU_LOG_TAG, "[DBG]", 1, "%s: fd:%d", __func__, 7));
  }
}
BENCHMARK(silenced_slot_library_function);

// A typical line: sub-tag, a name, a number.
void printed_line_libzu(benchmark::State &state) {
  use_no_op_logger();
  zu_log_switch_lv(1);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        ZU_LOG(1, ZU_LOG_INFO, "[SKT]", 0, "Rx from socket[%s]-fd:%d, len:%d", "zud_ims", 7, 42));
  }
}
BENCHMARK(printed_line_libzu);

// The same line as a daemon without libzu writes it: sub-tag folded into the format.
void printed_line_android_log(benchmark::State &state) {
  use_no_op_logger();
  for (auto _ : state) {
    benchmark::DoNotOptimize(__android_log_print(ANDROID_LOG_INFO, ZU_LOG_TAG,
                                                 "[SKT] Rx from socket[%s]-fd:%d, len:%d", "zud_ims", 7, 42));
  }
}
BENCHMARK(printed_line_android_log);

// A tagged line of the calling thread, registered last behind range(0) - 1
// other entries. Only the first line scans them all: the later ones find the
// thread's tag in its cache, since the table does not change.
void tagged_line_lookup(benchmark::State &state) {
  std::vector<int> indexes;
  const auto others = static_cast<uint32_t>(state.range(0) - 1);
  for (uint32_t i = 0; i < others; ++i) indexes.push_back(zu_log_register_id(thrd_t(1000 + i), i, 0));
  indexes.push_back(zu_log_register_id(thrd_current(), 12, 5));
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        ZU_LOG(1, ZU_LOG_INFO, "[SKT]", 1, "Rx from socket[%s]-fd:%d, len:%d", "zud_ims", 7, 42));
  }
  for (int index : indexes) zu_log_unregister_id(index);
}
BENCHMARK(tagged_line_lookup)->Arg(1)->Arg(8)->Arg(64);

// Threads logging at once, each registered with its own tag: the library's
// tagged line against a direct print with the tag already in the format.
// Registration comes before the loop, which starts behind a barrier of all
// threads, so no timed line sees the table change. The time is CPU time per
// line summed over the threads: a waiting thread that sleeps in the kernel
// costs none, one that spins or enters the kernel does.
void tagged_line_threads_libzu(benchmark::State &state) {
  int index = zu_log_register_id(thrd_current(), static_cast<uint32_t>(state.thread_index()), 5);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        ZU_LOG(1, ZU_LOG_INFO, "[SKT]", 1, "Rx from socket[%s]-fd:%d, len:%d", "zud_ims", 7, 42));
  }
  zu_log_unregister_id(index);
}
BENCHMARK(tagged_line_threads_libzu)->Threads(1)->Threads(8)->Threads(64);

void tagged_line_threads_android_log(benchmark::State &state) {
  const int thread = state.thread_index();
  for (auto _ : state) {
    benchmark::DoNotOptimize(__android_log_print(ANDROID_LOG_INFO, ZU_LOG_TAG,
                                                 "[SKT][PS%d:5] Rx from socket[%s]-fd:%d, len:%d", thread,
                                                 "zud_ims", 7, 42));
  }
}
BENCHMARK(tagged_line_threads_android_log)->Threads(1)->Threads(8)->Threads(64);

}  // namespace

// The threaded benchmarks need the registry and the dropping logger before
// any of their threads starts.
int main(int argc, char **argv) {
  use_no_op_logger();
  zu_log_switch_lv(1);
  zu_log_init(128);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
