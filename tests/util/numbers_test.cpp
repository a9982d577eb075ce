/*
 * Checks integer power, binary-looking decimals, atomic addition and the wall-clock record, with
 * weight on 32-bit wraparound and range limits.
 */
#include <gtest/gtest.h>

#include <sys/time.h>

#include <thread>
#include <vector>

#include "zu/util.h"

namespace {

TEST(ZuPow, Table) {
  struct Case {
    int32_t base;
    uint32_t exponent;
    int32_t result;
  };
  // Results are kept modulo 2^32: 2^31 becomes INT32_MIN and 2^32 becomes 0. Base 0 gives 0 even
  // for exponent 0, while 5^0 is 1.
  const Case cases[] = {
      {0, 0, 0},   {5, 0, 1},           {1, 1000, 1},  {2, 31, INT32_MIN}, {2, 32, 0},    {3, 4, 81},
      {-2, 3, -8}, {-1, UINT32_MAX, -1}, {1, UINT32_MAX, 1}, {0, UINT32_MAX, 0}, {10, 9, 1000000000},
  };
  for (const Case &c : cases) EXPECT_EQ(zu_pow(c.base, c.exponent), c.result) << c.base << "^" << c.exponent;
}

TEST(ZuPow, MatchesRepeatedMultiplicationAndLargestExponentReturns) {
  // Unsigned, because the product overflows many times and signed overflow is undefined.
  uint32_t product = 1;
  for (uint32_t i = 0; i < 100001; ++i) product *= 3u;
  EXPECT_EQ(static_cast<uint32_t>(zu_pow(3, 100001)), product);
  // 3 has order 2^30 modulo 2^32, so 3^(2^32-1) equals 3^(2^30-1).
  EXPECT_EQ(zu_pow(3, UINT32_MAX), zu_pow(3, (1u << 30) - 1));
}

TEST(Inttobin, Table) {
  struct Case {
    int32_t n, result;
  };
  // The decimal digits spell the binary form, with the sign kept: 5 gives 101. 1023 gives ten
  // ones, which still fits; 1024 would need 10000000000, beyond int32_t.
  const Case cases[] = {{0, 0}, {2, 10}, {5, 101}, {6, 110}, {-5, -101}, {-6, -110}, {1023, 1111111111}, {-1023, -1111111111}};
  for (const Case &c : cases) EXPECT_EQ(inttobin(c.n), c.result) << c.n;
}

TEST(AtomicAdd, ReturnsNewValueAndIsAtomic) {
  int32_t counter = 41;
  EXPECT_EQ(atomic_add(&counter, 1), 42);
  EXPECT_EQ(counter, 42);
  counter = INT32_MAX;
  EXPECT_EQ(atomic_add(&counter, 1), INT32_MIN);

  counter = 0;
  // Eight threads adding 10000 each must reach 80000; a lost update would leave less. The joins
  // come first so that the plain read of counter does not race.
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&counter] {
      for (int i = 0; i < 10000; ++i) atomic_add(&counter, 1);
    });
  }
  for (auto &thread : threads) thread.join();
  EXPECT_EQ(counter, 80000);
}

// The record lies between two readings of the wall clock; it starts out
// holding values no reading gives, so a field left unset shows.
TEST(Time, MatchesWallClock) {
  // Joining both fields into one number keeps the order across a second boundary: 5 s 999999 us is
  // 5999999, just below 6 s 0 us at 6000000.
  auto us_of = [](int64_t sec, int64_t usec) { return sec * 1000000 + usec; };
  timeval before{};
  timeval after{};
  zu_time now{-1, -1};
  gettimeofday(&before, nullptr);
  zu_time_get_current_time(&now);
  gettimeofday(&after, nullptr);
  // The range is checked separately, since a sum could look right with microseconds carried past a
  // full second.
  EXPECT_GE(now.usec, 0);
  EXPECT_LT(now.usec, 1000000);
  EXPECT_GE(us_of(now.sec, now.usec), us_of(before.tv_sec, before.tv_usec));
  EXPECT_LE(us_of(now.sec, now.usec), us_of(after.tv_sec, after.tv_usec));
}

}  // namespace
