/* A C program linked with -lzu: a vector of records and a list of pointers
 * to them, used through the public header alone. */
#include <stdio.h>
#include <string.h>

#include "zu/container.h"

struct peer {
  char name[12];
  int port;
};

int main(void) {
  c_vector peers;
  if (c_vector_init(&peers, sizeof(struct peer)) == NULL) return 1;
  for (int i = 0; i < 40; i++) {
    struct peer p = {"", 500 + i};
    snprintf(p.name, sizeof p.name, "peer%d", i);
    if (c_vector_push_back(&peers, &p) == NULL) return 1;
  }

  list *busy = list_create();
  c_vector_iterator vi;
  c_vector_iterator_init(&vi, &peers);
  for (struct peer *p; (p = c_vector_iterator_next(&vi)) != NULL;) {
    /* The list holds pointers into the vector's storage, not copies. It may be filled only after
       the last push, because growing the vector can move its elements and leave such pointers
       dangling. */
    if (p->port % 10 == 0) list_insert_last(busy, p);
  }

  list_iterator *it = list_iterator_create(busy);
  int ports = 0;
  for (void *v; list_iterator_iterate(it, &v) == 1;) ports += ((struct peer *)v)->port;
  struct peer *last = list_remove_last(busy);
  /* Ports run from 500 to 539, so four are multiples of 10. Removing peer30 leaves 3 in the list,
     but its record is still in the vector, so last can be read. */
  int ok = busy->count == 3 && ports == 500 + 510 + 520 + 530 && strcmp(last->name, "peer30") == 0 &&
           c_vector_length(&peers) == 40 && c_vector_capacity(&peers) == 64;

  list_iterator_destroy(it);
  list_destroy(busy);
  c_vector_iterator_destroy(&vi);
  c_vector_destroy(&peers);
  if (!ok) {
    fprintf(stderr, "containers misbehave in C\n");
    return 1;
  }
  puts("containers usable from C");
  return 0;
}
