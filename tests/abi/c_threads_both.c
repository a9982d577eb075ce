/* A program that links libzu and a library built against <threads.h>: each
 * gets its own mtx_init, with its own result codes. */
#include <stdio.h>

#include "zu/thread.h"

int glibc_mtx_init_succeeds(void);

int main(void) {
  mtx_t mutex;
  int zu_ok = mtx_init(&mutex, mtx_plain) == 1;
  int glibc_ok = glibc_mtx_init_succeeds();
  printf("libzu mtx_init %s, C library mtx_init %s\n", zu_ok ? "ok" : "WRONG", glibc_ok ? "ok" : "WRONG");
  return zu_ok && glibc_ok ? 0 : 1;
}
