// Two inner steps of the codec written for speed, each beside its plain form:
//   record_clear/words       the library's clear of a fresh record (malloc, clear, free)
//   record_clear/memset      the same with memset
//   record_clear/value_init  the same with a value-initialised record
//   keyword_compare/words    the library's compare of a line's word with its keyword
//   keyword_compare/memcmp   the same with memcmp
// Every iteration makes kRecords records or compares all 62 keywords once.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "msg/catalogue.h"
#include "msg/record.h"
#include "msg/same_word.h"
#include "zu/msg.h"

namespace {

constexpr int kRecords = 64;

template <void (*Clear)(zu_msg *)>
void record_clear(benchmark::State &state) {
  for (auto _ : state) {
    for (int i = 0; i < kRecords; ++i) {
      auto *msg = static_cast<zu_msg *>(malloc(sizeof(zu_msg)));
      if (msg == nullptr) abort();
      Clear(msg);
      msg->type = static_cast<uint32_t>(i);
      benchmark::DoNotOptimize(msg);
      benchmark::ClobberMemory();
      free(msg);
    }
  }
}

void clear_with_memset(zu_msg *msg) {
  memset(reinterpret_cast<char *>(msg) + zu::msg::kAfterType, 0, sizeof(zu_msg) - zu::msg::kAfterType);
}

void clear_by_value_init(zu_msg *msg) { new (msg) zu_msg{}; }

// The keywords copied into line text, as the parser meets them.
struct Word {
  std::string text;
  const char *keyword;
};

std::vector<Word> words() {
  std::vector<Word> out;
  for (const char *keyword : zu::msg::kKeywords) out.push_back({std::string(keyword) + ":1,2", keyword});
  return out;
}

template <bool (*Same)(const char *, const char *, size_t)>
void keyword_compare(benchmark::State &state) {
  const std::vector<Word> all = words();
  std::vector<size_t> lengths;
  for (const Word &word : all) lengths.push_back(strlen(word.keyword));
  benchmark::DoNotOptimize(lengths.data());
  for (auto _ : state) {
    unsigned same = 0;
    for (size_t i = 0; i < all.size(); ++i) same += Same(all[i].text.data(), all[i].keyword, lengths[i]);
    benchmark::DoNotOptimize(same);
  }
}

bool same_by_memcmp(const char *word, const char *keyword, size_t length) {
  return memcmp(word, keyword, length) == 0;
}

}  // namespace

BENCHMARK(record_clear<zu::msg::clear_after_type>)->Name("record_clear/words");
BENCHMARK(record_clear<clear_with_memset>)->Name("record_clear/memset");
BENCHMARK(record_clear<clear_by_value_init>)->Name("record_clear/value_init");
BENCHMARK(keyword_compare<zu::msg::same_word>)->Name("keyword_compare/words");
BENCHMARK(keyword_compare<same_by_memcmp>)->Name("keyword_compare/memcmp");

BENCHMARK_MAIN();
