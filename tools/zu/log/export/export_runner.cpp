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
  auto work = [&] {
    for (size_t i; (i = next++) < captures.size();) {
      if (!export_capture(dir, captures[i], filters)) all = false;
    }
  };
  const size_t helpers = std::min<size_t>(std::max(threads, 1u), captures.size());
  std::vector<std::thread> pool;
  for (size_t i = 1; i < helpers; ++i) pool.emplace_back(work);
  work();
  for (std::thread &thread : pool) thread.join();
  return all;
}

}  // namespace zu::tool::exporting
