#include "export_runner.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace zu::tool::exporting {

bool export_captures(const std::string &dir, const std::vector<Capture> &captures, unsigned threads,
                     const CaptureFilters *filters) {
#ifdef __GLIBC__
  // Each capture takes a few megabytes of buffers and gives them back at
  // its end. Kept by the allocator for the next capture, they cost no
  // mapping, page faults and unmapping (which interrupts every thread) each.
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
  std::atomic<size_t> next{0};
  std::atomic<bool> all{true};
  const size_t workers = std::max<size_t>(std::min<size_t>(threads, captures.size()), 1);
  ThreadBudget budget(static_cast<unsigned>(std::max<size_t>(threads, workers) - workers));
  auto work = [&] {
    for (size_t i; (i = next++) < captures.size();) {
      if (!export_capture(dir, captures[i], filters, budget)) all = false;
    }
  };
  std::vector<std::thread> pool;
  for (size_t i = 1; i < workers; ++i) pool.emplace_back(work);
  work();
  for (std::thread &thread : pool) thread.join();
  return all;
}

}  // namespace zu::tool::exporting
