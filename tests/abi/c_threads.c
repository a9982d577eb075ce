/* A C program linked with -lzu gets libzu's thread functions and result
 * codes, not the C library's functions of the same names. */
#include <stdio.h>

#include "zu/thread.h"

static int worker(void *arg) { return *(int *)arg + 1; }

int main(void) {
  mtx_t mutex;
  int rc = mtx_init(&mutex, mtx_plain);
  if (rc != 1 || thrd_success != 1) {
    fprintf(stderr, "mtx_init returned %d, expected 1\n", rc);
    return 1;
  }
  if (mtx_lock(&mutex) != 1 || mtx_trylock(&mutex) != 3 || mtx_unlock(&mutex) != 1) {
    fprintf(stderr, "mutex result codes are not libzu's\n");
    return 1;
  }
  mtx_destroy(&mutex);
  int input = 41, result = 0;
  thrd_t thread;
  if (thrd_create(&thread, worker, &input) != 1 || thrd_join(thread, &result) != 1 || result != 42) {
    fprintf(stderr, "thread create or join failed\n");
    return 1;
  }
  puts("libzu thread functions in use");
  return 0;
}
