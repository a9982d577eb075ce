/* A shared library built against the C library's own C11 threads, as any
 * other library in a daemon's process may be. */
#include <threads.h>

int glibc_mtx_init_succeeds(void) {
  mtx_t mutex;
  int ok = mtx_init(&mutex, mtx_plain) == thrd_success;
  if (ok) mtx_destroy(&mutex);
  return ok;
}
