// Parse+free and build over the corpus, each beside its baselines:
//   parse_free/plain        strtok/sscanf parser (a)
//   parse_free/allocations  the record and its two strdup copies, released (c)
//   build/snprintf          snprintf with the literal formats (b)
// Every benchmark iteration is one pass over the whole corpus. The
// one-line benchmarks parse a single line per iteration:
//   parse_line/attach/{libzu,plain}          the corpus's CMD_ATTACH line
//   parse_line/length/{libzu,allocations}/N  CMD_ATTACH with its text stretched
//                                            to a line of N bytes, and its floor
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "corpus.h"
#include "plain_parser.h"
#include "snprintf_builder.h"
#include "zu/msg.h"

namespace {

using zu::bench::kLineCount;
using zu::bench::kLines;

constexpr unsigned kBufSize = 512;

struct Split {
  std::string prefix;
  const char *params;
};

// Each corpus line cut into prefix and parameter text, as (c) copies them.
std::vector<Split> split_corpus() {
  std::vector<Split> out;
  for (size_t i = 0; i < kLineCount; ++i) {
    const char *mark = strpbrk(kLines[i], ":=");
    out.push_back({std::string(kLines[i], mark + 1), mark + 1});
  }
  return out;
}

// The allocations of a parse without the parse: the record and its copies
// of the prefix and the parameter text, freed again.
void allocate_as_parse(const char *prefix, const char *params) {
  void *record = malloc(sizeof(zu_msg));
  char *prefix_copy = strdup(prefix);
  char *params_copy = strdup(params);
  benchmark::DoNotOptimize(record);
  benchmark::DoNotOptimize(prefix_copy);
  benchmark::DoNotOptimize(params_copy);
  free(prefix_copy);
  free(params_copy);
  free(record);
}

// The corpus parsed once, for the builders.
std::vector<zu_msg *> parsed_corpus() {
  std::vector<zu_msg *> out;
  for (size_t i = 0; i < kLineCount; ++i) {
    zu_msg *msg = zu_msg_parse(kLines[i]);
    if (!msg) {
      fprintf(stderr, "corpus line not parsed: %s\n", kLines[i]);
      exit(1);
    }
    out.push_back(msg);
  }
  return out;
}

// The library's builder must write exactly what snprintf writes, for the
// whole line and for every cut of it.
void check_builders_agree(const std::vector<zu_msg *> &records) {
  for (const zu_msg *msg : records) {
    for (unsigned size : {kBufSize, 1u, 7u, 16u, 40u}) {
      char ours[kBufSize];
      char theirs[kBufSize];
      memset(ours, 'x', sizeof ours);
      memset(theirs, 'x', sizeof theirs);
      int a = zu_msg_build(msg, ours, size);
      int b = zu::bench::snprintf_build(msg, theirs, size);
      if (a != b || memcmp(ours, theirs, sizeof ours) != 0) {
        fprintf(stderr, "builders differ for type %u, size %u: \"%.*s\" against \"%.*s\"\n", msg->type, size,
                static_cast<int>(size), ours, static_cast<int>(size), theirs);
        exit(1);
      }
    }
  }
}

void parse_free_libzu(benchmark::State &state) {
  for (auto _ : state) {
    for (size_t i = 0; i < kLineCount; ++i) {
      zu_msg *msg = zu_msg_parse(kLines[i]);
      benchmark::DoNotOptimize(msg);
      zu_msg_free(&msg);
    }
  }
}

void parse_free_plain(benchmark::State &state) {
  for (auto _ : state) {
    for (size_t i = 0; i < kLineCount; ++i) {
      zu::bench::PlainMsg *msg = zu::bench::plain_parse(kLines[i]);
      benchmark::DoNotOptimize(msg);
      zu::bench::plain_free(msg);
    }
  }
}

void parse_free_allocations(benchmark::State &state) {
  const std::vector<Split> lines = split_corpus();
  for (auto _ : state) {
    for (const Split &line : lines) {
      allocate_as_parse(line.prefix.c_str(), line.params);
    }
  }
}

// The corpus's CMD_ATTACH line, 71 bytes with a 42-byte text.
constexpr const char *kAttachLine = "zuattach=1,\"ims\",1,\"epdg.epc.mnc260.mcc310.pub.3gppnetwork.org\",0,1,0,3";

// CMD_ATTACH of length bytes: its fourth field, a quoted text, takes what the
// other fields leave; a line too short for them is the attach line cut.
std::string attach_line_of(size_t length) {
  const std::string head = "zuattach=1,\"ims\",1,\"";
  const std::string tail = "\",0,1,0,3";
  if (length < head.size() + tail.size()) return std::string(kAttachLine, length);
  return head + std::string(length - head.size() - tail.size(), 'e') + tail;
}

void parse_line_libzu(benchmark::State &state, const std::string &line) {
  for (auto _ : state) {
    zu_msg *msg = zu_msg_parse(line.c_str());
    benchmark::DoNotOptimize(msg);
    zu_msg_free(&msg);
  }
}

void parse_line_plain(benchmark::State &state, const std::string &line) {
  for (auto _ : state) {
    zu::bench::PlainMsg *msg = zu::bench::plain_parse(line.c_str());
    benchmark::DoNotOptimize(msg);
    zu::bench::plain_free(msg);
  }
}

// The floor of a parse: the record and its two copies, the longer of which
// is one pass over the line's bytes.
void parse_line_allocations(benchmark::State &state, const std::string &line) {
  const size_t mark = line.find('=') + 1;
  const std::string prefix = line.substr(0, mark);
  const char *params = line.c_str() + mark;
  for (auto _ : state) {
    allocate_as_parse(prefix.c_str(), params);
  }
}

void register_line_benchmarks() {
  benchmark::RegisterBenchmark("parse_line/attach/libzu", parse_line_libzu, std::string(kAttachLine));
  benchmark::RegisterBenchmark("parse_line/attach/plain", parse_line_plain, std::string(kAttachLine));
  for (size_t length : {10, 30, 71, 125, 250, 500, 1000, 2000, 2029}) {
    const std::string line = attach_line_of(length);
    const std::string n = std::to_string(length);
    benchmark::RegisterBenchmark(("parse_line/length/libzu/" + n).c_str(), parse_line_libzu, line);
    benchmark::RegisterBenchmark(("parse_line/length/allocations/" + n).c_str(), parse_line_allocations, line);
  }
}

template <int (*Build)(const zu_msg *, char *, unsigned int)>
void build(benchmark::State &state) {
  const std::vector<zu_msg *> records = parsed_corpus();
  char buf[kBufSize];
  for (auto _ : state) {
    for (const zu_msg *msg : records) {
      benchmark::DoNotOptimize(Build(msg, buf, sizeof buf));
      benchmark::ClobberMemory();
    }
  }
  for (zu_msg *msg : records) zu_msg_free(&msg);
}

}  // namespace

BENCHMARK(parse_free_libzu)->Name("parse_free/libzu");
BENCHMARK(parse_free_plain)->Name("parse_free/plain");
BENCHMARK(parse_free_allocations)->Name("parse_free/allocations");
BENCHMARK(build<zu_msg_build>)->Name("build/libzu");
BENCHMARK(build<zu::bench::snprintf_build>)->Name("build/snprintf");

int main(int argc, char **argv) {
  std::vector<zu_msg *> records = parsed_corpus();
  check_builders_agree(records);
  for (zu_msg *msg : records) zu_msg_free(&msg);

  register_line_benchmarks();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
