#include "support/emulation.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zu::test {
namespace {

// A child limits its address space to 1 GiB and maps 1 GiB more: a kernel
// that applies the limit refuses the mapping (exit 0); one that does not
// grants it (exit 1).
bool probe_address_limit_ignored() {
  constexpr rlim_t kLimit = rlim_t{1} << 30;
  pid_t child = fork();
  if (child == 0) {
    rlimit limit{kLimit, kLimit};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(0);
    void *block = mmap(nullptr, kLimit, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    _exit(block == MAP_FAILED ? 0 : 1);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

}  // namespace

bool address_limit_ignored() {
  static const bool ignored = probe_address_limit_ignored();
  return ignored;
}

}  // namespace zu::test
