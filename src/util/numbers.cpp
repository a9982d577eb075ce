// Number and time helpers.
#include <sys/time.h>

#include <atomic>

#include "util/refused.h"
#include "zu/util.h"

extern "C" {

// fetch_add is sequentially consistent and wraps; the new value is what this
// call stored.
ZU_API int32_t atomic_add(int32_t *counter, int32_t delta) {
  if (counter == nullptr) return zu::refused(0);
  uint32_t old = static_cast<uint32_t>(std::atomic_ref<int32_t>(*counter).fetch_add(delta));
  return static_cast<int32_t>(old + static_cast<uint32_t>(delta));
}

// Each binary digit of n, lowest first, becomes a decimal digit of the result;
// the sign of n carries into every digit. 32-bit arithmetic that wraps.
ZU_API int32_t inttobin(int32_t n) {
  uint32_t result = 0;
  uint32_t weight = 1;
  while (n != 0) {
    result += static_cast<uint32_t>(n % 2) * weight;
    weight *= 10;
    n /= 2;
  }
  return static_cast<int32_t>(result);
}

// Square and multiply: the same product modulo 2^32 as multiplying exponent
// times, in at most 32 steps.
ZU_API int32_t zu_pow(int32_t base, uint32_t exponent) {
  if (base == 0) return 0;
  uint32_t factor = static_cast<uint32_t>(base);
  uint32_t result = 1;
  for (; exponent != 0; exponent >>= 1) {
    if (exponent & 1) result *= factor;
    factor *= factor;
  }
  return static_cast<int32_t>(result);
}

ZU_API void zu_time_get_current_time(zu_time *t) {
  if (t == nullptr) return zu::refuse();
  timeval now{};
  gettimeofday(&now, nullptr);
  t->sec = static_cast<int32_t>(now.tv_sec);
  t->usec = static_cast<int32_t>(now.tv_usec);
}

}  // extern "C"
