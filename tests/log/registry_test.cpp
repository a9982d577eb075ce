#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/interpose/allocations.h"
#include "support/emulation.h"
#include "support/log_capture.h"
#include "support/sanitizers.h"
#include "zu/log.h"

namespace {

using zu::test::LogCapture;

// Runs scenario and collects its failures from every thread; a death-test
// child reports nothing on its own, so they go to stderr, and the exit status
// is 1 when there were any.
template <typename Body>
[[noreturn]] void run_and_exit(Body scenario) {
  testing::TestPartResultArray results;
  {
    // Intercepting all threads matters because scenarios start threads of their own. The inner
    // block ends the interception before the results are read.
    testing::ScopedFakeTestPartResultReporter reporter(testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS,
                                                       &results);
    scenario();
  }
  int failures = 0;
  for (int i = 0; i < results.size(); ++i) {
    const testing::TestPartResult &result = results.GetTestPartResult(i);
    if (!result.failed()) continue;
    ++failures;
    fprintf(stderr, "%s:%d: %s\n", result.file_name(), result.line_number(), result.message());
  }
  // Exits here so that the child never returns into the test body; status 0 is what
  // in_fresh_process expects.
  std::exit(failures == 0 ? 0 : 1);
}

// The registry lives as long as the process, so every scenario that needs a
// fresh one runs in a re-executed child process.
template <typename Body>
void in_fresh_process(Body scenario) {
  // Must be set before EXPECT_EXIT, which picks the child's style from it. The empty pattern
  // matches whatever the child writes to stderr, so the exit status alone decides.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(run_and_exit(scenario), testing::ExitedWithCode(0), "");
}

// Logs text with tag flag 1 and returns the line that arrived. With any other number of lines it
// returns, say, "<0 lines>", so the caller's comparison fails and shows the count.
std::string tagged_line(const char *text) {
  LogCapture log;
  ZU_LOG(0, ZU_LOG_INFO, "[SKT]", 1, "%s", text);
  std::vector<std::string> texts = log.texts();
  return texts.size() == 1 ? texts[0] : "<" + std::to_string(texts.size()) + " lines>";
}

// One registration or unregistration and what it must return and log.
// A step with first_unused -1 must log nothing.
struct Step {
  enum Op { kRegister, kUnregister } op;
  int index;  // unregister only
  // For a registration this is also the id_idx expected in the log line; an unregistration logs
  // the index it was given.
  int result;
  int first_unused;
  // One past the highest index in use, 0 when none is: with 0 and 2 taken it is 3, while
  // first_unused is 1.
  int last;
};

Step reg(int result, int first_unused, int last) { return {Step::kRegister, 0, result, first_unused, last}; }
// Leaving out the last two arguments describes a call that must log nothing, such as one with an
// index outside the table.
Step unreg(int index, int result, int first_unused = -1, int last = -1) {
  return {Step::kUnregister, index, result, first_unused, last};
}

struct Scenario {
  const char *name;
  std::vector<uint32_t> inits;  // capacities given to zu_log_init, in order
  std::vector<Step> steps;
};

// In FillCapacityTwoAndReuse the third registration finds both entries taken: it returns -1 but
// still logs 2 and 2. Freeing index 0 moves first_unused back to 0 and leaves last at 2, as index
// 1 is still held; the next registration takes 0 again and first_unused jumps over 1 to 2.
const Scenario kScenarios[] = {
    {"BeforeInit", {}, {reg(-1, -1, -1), unreg(0, 0)}},
    {"FillCapacityTwoAndReuse", {2}, {reg(0, 1, 1), reg(1, 2, 2), reg(-1, 2, 2), unreg(0, 1, 0, 2), reg(0, 2, 2)}},
    {"ReleaseFromTheTop",
     {4},
     {reg(0, 1, 1), reg(1, 2, 2), reg(2, 3, 3), unreg(2, 1, 2, 2), unreg(1, 1, 1, 1), unreg(0, 1, 0, 0)}},
    {"HoleInTheMiddle",
     {4},
     {reg(0, 1, 1), reg(1, 2, 2), reg(2, 3, 3), unreg(1, 1, 1, 3), reg(1, 3, 3), reg(3, 4, 4), reg(-1, 4, 4)}},
    {"UnregisterTwice", {2}, {reg(0, 1, 1), unreg(0, 1, 0, 0), unreg(0, 0, 0, 0)}},
    {"NeverTakenIndex", {4}, {reg(0, 1, 1), unreg(2, 0, 1, 1), unreg(0, 1, 0, 0)}},
    {"IndexOutsideTable", {2}, {reg(0, 1, 1), unreg(-1, 0), unreg(2, 0), unreg(INT_MAX, 0), unreg(0, 1, 0, 0)}},
    {"CapacityZero", {0}, {reg(-1, 0, 0), unreg(0, 0)}},
    {"SecondInitKeepsCapacity",
     {4, 8},
     {reg(0, 1, 1), reg(1, 2, 2), reg(2, 3, 3), reg(3, 4, 4), reg(-1, 4, 4)}},
};

// GoogleTest finds this by argument-dependent lookup and prints the scenario's name instead of its
// raw bytes.
void PrintTo(const Scenario &s, std::ostream *os) { *os << s.name; }

class RegistryScenario : public testing::TestWithParam<Scenario> {};

void run_scenario(const Scenario &s) {
  // With capacities 4 and then 8, the fifth registration still returns -1, which shows that the
  // second call changed nothing.
  for (uint32_t capacity : s.inits) zu_log_init(capacity);
  LogCapture log;
  for (size_t i = 0; i < s.steps.size(); ++i) {
    const Step &step = s.steps[i];
    log.clear();
    bool registering = step.op == Step::kRegister;
    // The same thread registers each time, and each success takes a further entry: a handle
    // already present is not looked for.
    int result = registering ? zu_log_register_id(thrd_current(), 1, 2) : zu_log_unregister_id(step.index);
    EXPECT_EQ(result, step.result) << "step " << i;
    std::vector<std::string> expected;
    if (step.first_unused >= 0) {
      char line[128];
      snprintf(line, sizeof line, "[DBG] %s: id_idx=%d, first_unused_idx=%d, last_idx=%d",
               registering ? "zu_log_register_id" : "zu_log_unregister_id", registering ? result : step.index,
               step.first_unused, step.last);
      expected.push_back(line);
    }
    EXPECT_EQ(log.texts(), expected) << "step " << i;
    for (const zu::test::LogLine &line : log.lines()) EXPECT_EQ(line.priority, ZU_LOG_DEBUG);
  }
}

TEST_P(RegistryScenario, ResultsAndIndexLines) {
  in_fresh_process([this] { run_scenario(GetParam()); });
}

// The name becomes part of the test's full name, so it must be unique and hold only letters,
// digits and underscores. The re-executed child is selected by that name.
INSTANTIATE_TEST_SUITE_P(Registry, RegistryScenario, testing::ValuesIn(kScenarios),
                         [](const auto &param_info) { return std::string(param_info.param.name); });

TEST(RegistryTag, PlainPrefixBeforeInit) {
  in_fresh_process([] {
    EXPECT_EQ(zu_log_register_id(thrd_current(), 12, 5), -1);
    EXPECT_EQ(tagged_line("x"), "[SKT] x");
  });
}

TEST(RegistryTag, RegisteredThreadCarriesItsTag) {
  in_fresh_process([] {
    zu_log_init(4);
    EXPECT_EQ(tagged_line("x"), "[SKT] x");
    int index = zu_log_register_id(thrd_current(), 12, 5);
    ASSERT_EQ(index, 0);
    EXPECT_EQ(tagged_line("Tx"), "[SKT][PS12:5] Tx");
    {
      LogCapture log;
      // Only the value 1 asks for the tag; other nonzero values do not.
      for (int flag : {0, 2, -1}) ZU_LOG(0, ZU_LOG_INFO, "[SKT]", flag, "x");
      EXPECT_EQ(log.texts(), (std::vector<std::string>{"[SKT] x", "[SKT] x", "[SKT] x"}));
    }
    std::string other_thread;
    std::thread([&] { other_thread = tagged_line("x"); }).join();
    EXPECT_EQ(other_thread, "[SKT] x");

    // Registered twice: the lookup scans from index 0, so the lower index wins.
    int second = zu_log_register_id(thrd_current(), 7, 7);
    ASSERT_EQ(second, 1);
    EXPECT_EQ(tagged_line("x"), "[SKT][PS12:5] x");
    EXPECT_EQ(zu_log_unregister_id(index), 1);
    EXPECT_EQ(tagged_line("x"), "[SKT][PS7:7] x");
    EXPECT_EQ(zu_log_unregister_id(second), 1);
    EXPECT_EQ(tagged_line("x"), "[SKT] x");
  });
}

TEST(RegistryTag, HandleRegisteredByAnotherThread) {
  in_fresh_process([] {
    zu_log_init(2);
    std::atomic<bool> registered{false};
    std::string line;
    std::thread worker([&] {
      while (!registered.load()) std::this_thread::yield();
      line = tagged_line("x");
    });
    EXPECT_EQ(zu_log_register_id(worker.native_handle(), 3, 7), 0);
    registered.store(true);
    worker.join();
    EXPECT_EQ(line, "[SKT][PS3:7] x");
    EXPECT_EQ(tagged_line("x"), "[SKT] x");
  });
}

// A thread whose tag was looked up keeps it between lines; a change of the
// table made by another thread must show in its very next line.
TEST(RegistryTag, ChangeByAnotherThreadShowsInTheNextLine) {
  in_fresh_process([] {
    zu_log_init(2);
    std::atomic<int> turn{0};  // the worker logs at odd turns, main changes the table at even ones
    std::vector<std::string> lines;
    std::thread worker([&] {
      for (int line = 1; line <= 7; line += 2) {
        while (turn.load() != line) std::this_thread::yield();
        lines.push_back(tagged_line("x"));
        lines.push_back(tagged_line("x"));
        turn.store(line + 1);
      }
    });
    auto step = [&turn](int line) {
      turn.store(line);
      while (turn.load() != line + 1) std::this_thread::yield();
    };
    int index = zu_log_register_id(worker.native_handle(), 3, 7);
    step(1);
    EXPECT_EQ(zu_log_unregister_id(index), 1);
    step(3);
    // The same index and handle again, with another tag.
    EXPECT_EQ(zu_log_register_id(worker.native_handle(), 4, 8), index);
    step(5);
    // Another thread's entry in front of it changes nothing for the worker.
    EXPECT_EQ(zu_log_unregister_id(index), 1);
    EXPECT_EQ(zu_log_register_id(thrd_current(), 1, 1), 0);
    EXPECT_EQ(zu_log_register_id(worker.native_handle(), 5, 9), 1);
    step(7);
    worker.join();
    EXPECT_EQ(lines, (std::vector<std::string>{"[SKT][PS3:7] x", "[SKT][PS3:7] x", "[SKT] x", "[SKT] x",
                                               "[SKT][PS4:8] x", "[SKT][PS4:8] x", "[SKT][PS5:9] x",
                                               "[SKT][PS5:9] x"}));
  });
}

// A thread that ends leaves its handle free for the next thread, which must
// not inherit the ended thread's tag, nor its absence of one.
TEST(RegistryTag, NextThreadOfAReusedHandleLooksItselfUp) {
  in_fresh_process([] {
    zu_log_init(2);
    std::string first;
    std::thread([&] {
      int index = zu_log_register_id(thrd_current(), 3, 7);
      first = tagged_line("x");
      zu_log_unregister_id(index);
    }).join();
    std::string plain;
    std::thread([&] { plain = tagged_line("x"); }).join();
    std::string second;
    std::thread([&] {
      zu_log_register_id(thrd_current(), 4, 8);
      second = tagged_line("x");
    }).join();
    EXPECT_EQ(first, "[SKT][PS3:7] x");
    EXPECT_EQ(plain, "[SKT] x");
    EXPECT_EQ(second, "[SKT][PS4:8] x");
  });
}

TEST(RegistryInit, WithoutMemoryStaysAbsent) {
#ifdef ZU_SANITIZED
  GTEST_SKIP() << "sanitizers reserve address space up front, so a limit on it cannot starve calloc alone";
#else
  if (zu::test::address_limit_ignored()) GTEST_SKIP() << "the emulator does not apply a limit on the address space";
  in_fresh_process([] {
    // Far less address space than UINT32_MAX entries need.
    rlimit limit{1UL << 30, 1UL << 30};
    // Applies to the child only. Even at one byte an entry, UINT32_MAX entries would take about 4
    // GiB against the 1 GiB allowed.
    ASSERT_EQ(setrlimit(RLIMIT_AS, &limit), 0);
    zu_log_init(UINT32_MAX);
    {
      LogCapture log;
      EXPECT_EQ(zu_log_register_id(thrd_current(), 1, 2), -1);
      EXPECT_EQ(zu_log_unregister_id(0), 0);
      EXPECT_TRUE(log.texts().empty());
    }
    EXPECT_EQ(tagged_line("x"), "[SKT] x");
    // A failed creation must leave the way open for a later one that fits.
    zu_log_init(1);
    LogCapture log;
    EXPECT_EQ(zu_log_register_id(thrd_current(), 1, 2), 0);
  });
#endif
}

// Two threads racing to create the registry: both pass the check for one
// and meet in their allocations, so both publish and one of them loses. One
// capacity wins; the loser's registry is freed.
TEST(RegistryInit, RacingInitsCreateOneRegistry) {
  in_fresh_process([] {
    zu::test::begin_run(0);
    zu::test::meet_at_next_allocation(2);
    std::vector<std::thread> threads;
    for (uint32_t capacity : {1u, 2u}) {
      threads.emplace_back([capacity] {
        zu::test::Armed armed;
        zu_log_init(capacity);
      });
    }
    for (std::thread &t : threads) t.join();
    // A count of 1 would mean the threads never raced; 2 live allocations would mean the loser's
    // registry leaked.
    EXPECT_EQ(zu::test::counted_allocations(), 2);
    EXPECT_EQ(zu::test::live_allocations(), 1);
    LogCapture log;
    // Counts the entries by filling them. The loop gives up at 3, so a registry larger than either
    // capacity fails the upper bound instead of running on.
    uint32_t taken = 0;
    while (taken <= 2 && zu_log_register_id(thrd_current(), 0, 0) >= 0) ++taken;
    EXPECT_GE(taken, 1u);
    EXPECT_LE(taken, 2u);
  });
}

// Many threads register, log with tag flag 1 and unregister while another
// switches levels. Every tagged line must carry its own thread's numbers.
TEST(RegistryStress, RegisterLogUnregisterWhileLevelsSwitch) {
  constexpr uint32_t kWorkers = 8;
  constexpr uint32_t kRounds = 2000;
  LogCapture log;
  zu_log_init(kWorkers / 2);  // fewer entries than workers: some registrations are refused
  std::atomic<bool> stop{false};  // ends the level switcher once the workers are done
  std::vector<std::thread> threads;
  for (uint32_t worker = 0; worker < kWorkers; ++worker) {
    threads.emplace_back([worker, &stop] {
      for (uint32_t round = 0; round < kRounds && !stop.load(); ++round) {
        int index = zu_log_register_id(thrd_current(), worker, round);
        // Goes out even when the registration was refused, then with the plain prefix. Slot 1 is
        // silent while the level is 0, so some lines never arrive.
        ZU_LOG(1, ZU_LOG_INFO, "[SKT]", 1, "worker %u round %u", worker, round);
        if (index >= 0) {
          EXPECT_EQ(zu_log_unregister_id(index), 1);
        }
      }
    });
  }
  threads.emplace_back([&stop] {
    for (uint32_t level = 0; !stop.load(); level = (level + 1) % 4) zu_log_switch_lv(level);
  });
  // The workers are joined first so that levels keep switching for their whole run; the switcher
  // ends only once stop is set.
  for (uint32_t worker = 0; worker < kWorkers; ++worker) threads[worker].join();
  stop.store(true);
  threads.back().join();

  size_t tagged = 0;
  for (const std::string &text : log.texts()) {
    unsigned tag_worker, tag_round, worker, round;
    // Untagged lines and the registry's own "[DBG]" lines do not yield four numbers and are passed
    // over.
    if (sscanf(text.c_str(), "[SKT][PS%u:%u] worker %u round %u", &tag_worker, &tag_round, &worker, &round) != 4) {
      continue;
    }
    ++tagged;
    EXPECT_EQ(tag_worker, worker) << text;
    EXPECT_EQ(tag_round, round) << text;
  }
  // Without this the test would pass if no tagged line had arrived at all.
  EXPECT_GT(tagged, 0u);
}

}  // namespace
