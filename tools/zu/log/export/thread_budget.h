// The threads an export may run at once (-j N): the runner's workers take
// theirs first, and what is left is lent to a capture for its spool and its
// stamping while it has use of them, so that N captures at once use N
// threads and one capture alone uses several.
#pragma once

#include <algorithm>
#include <atomic>

namespace zu::tool::exporting {

class ThreadBudget {
 public:
  explicit ThreadBudget(unsigned spare) : spare_(spare) {}
  // Up to most threads more, as many as are spare; give() them back.
  unsigned take(unsigned most) {
    unsigned spare = spare_.load();
    unsigned taken;
    do {
      taken = std::min(spare, most);
    } while (taken > 0 && !spare_.compare_exchange_weak(spare, spare - taken));
    return taken;
  }
  void give(unsigned threads) { spare_ += threads; }

 private:
  std::atomic<unsigned> spare_;
};

}  // namespace zu::tool::exporting
