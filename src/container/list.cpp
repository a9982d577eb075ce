// Counted doubly linked list of pointer-sized values, with iterators that
// double as insertion and removal positions.
#include <cstdint>
#include <cstdlib>

#include "zu/container.h"

namespace zu::container {
namespace {

// Links a new node between prev and next (NULL: the list's head or tail
// end) and returns the count after insertion; -1, with l unchanged, when no
// node can be allocated.
int link_between(list *l, list_node *prev, list_node *next, void *value) {
  // The node is allocated before any pointer changes, so a failed malloc leaves the list intact.
  // In an empty list both neighbours are null, and the two assignments below set head and tail to
  // the same node.
  auto *node = static_cast<list_node *>(malloc(sizeof(list_node)));
  if (node == nullptr) return -1;
  *node = list_node{next, prev, value};
  (prev != nullptr ? prev->next : l->head) = node;
  (next != nullptr ? next->prev : l->tail) = node;
  return static_cast<int>(++l->count);
}

// Frees node and closes the gap; the value is the caller's to keep.
void unlink_node(list *l, list_node *node) {
  // Both neighbours are read before the free, since the links live inside the node.
  list_node *next = node->next;
  list_node *prev = node->prev;
  free(node);
  (next != nullptr ? next->prev : l->tail) = prev;
  (prev != nullptr ? prev->next : l->head) = next;
  --l->count;
}

void *unlink_value(list *l, list_node *node) {
  // The value must be copied out first, because unlinking frees the node that holds it.
  void *value = node->value;
  unlink_node(l, node);
  return value;
}

void unlink_all(list *l) {
  while (l->head != nullptr) unlink_node(l, l->head);
}

// Values must come from malloc or be null. The nodes keep their now stale pointers, so a caller
// that goes on to unlink them must not read the values again.
void free_values(list *l) {
  for (list_node *node = l->head; node != nullptr; node = node->next) free(node->value);
}

// With a comparison only a result of exactly 1 counts as a match, so a strcmp-style function,
// which gives 0 for equal texts, does not fit. The stored value is passed first.
bool matches(void *stored, void *given, list_compare_fn compare) {
  return compare == nullptr ? stored == given : compare(stored, given) == 1;
}

list_node *find_node(const list *l, void *given, list_compare_fn compare) {
  for (list_node *node = l->head; node != nullptr; node = node->next) {
    if (matches(node->value, given, compare)) return node;
  }
  return nullptr;
}

// Descriptors are stored as descriptor + 1, so descriptor 0 is never the value 0.
void *fd_value(int fd) {
  // Descriptor 3 is stored as 4, and -1 wraps round to the null pointer.
  return reinterpret_cast<void *>(static_cast<uintptr_t>(static_cast<intptr_t>(fd)) + 1);
}

int fd_of(void *value) {
  return static_cast<int>(static_cast<intptr_t>(reinterpret_cast<uintptr_t>(value) - 1));
}

}  // namespace
}  // namespace zu::container

using namespace zu::container;

extern "C" {

ZU_API list *list_create(void) {
  auto *l = static_cast<list *>(malloc(sizeof(list)));
  if (l != nullptr) *l = list{0, nullptr, nullptr};
  return l;
}

ZU_API int list_insert_first(list *l, void *value) {
  if (l == nullptr) return -1;
  return link_between(l, nullptr, l->head, value);
}

ZU_API int list_insert_last(list *l, void *value) {
  if (l == nullptr) return -1;
  return link_between(l, l->tail, nullptr, value);
}

// The iterator does not move. Standing on B in A, B, inserting X gives A, X, B and the next step
// does not visit X. A fresh iterator inserts at the head and then visits the new value first; an
// ended one appends.
ZU_API int list_insert_before(list *l, list_iterator *it, void *value) {
  if (l == nullptr || it == nullptr) return -1;
  if (it->current != nullptr) return link_between(l, it->current->prev, it->current, value);
  return it->ended ? list_insert_last(l, value) : list_insert_first(l, value);
}

ZU_API void *list_remove_first(list *l) {
  if (l == nullptr || l->head == nullptr) return nullptr;
  return unlink_value(l, l->head);
}

ZU_API void *list_remove_last(list *l) {
  if (l == nullptr || l->tail == nullptr) return nullptr;
  return unlink_value(l, l->tail);
}

ZU_API uint32_t list_remove_value(list *l, void *value, list_compare_fn compare) {
  if (l == nullptr) return 0;
  uint32_t removed = 0;
  for (list_node *node = l->head, *next; node != nullptr; node = next) {
    // The successor is saved now because unlinking frees this node.
    next = node->next;
    if (!matches(node->value, value, compare)) continue;
    unlink_node(l, node);
    removed++;
  }
  return removed;
}

ZU_API void list_remove_at(list *l, list_iterator *it) {
  if (l == nullptr || it == nullptr || it->current == nullptr) return;
  list_node *node = it->current;
  // Stepping back makes the next iteration land on the removed node's successor. Removing the head
  // leaves current null with ended unchanged, so iteration resumes from the new head.
  it->current = node->prev;
  unlink_node(l, node);
}

// Without a comparison, value is both input and output and key is ignored. With one, value may be
// null to test for presence only.
ZU_API int list_find_first(list *l, void **value, list_compare_fn compare, void *key) {
  if (l == nullptr) return -1;
  // Without a comparison the value looked for is the one *value holds.
  if (compare == nullptr) {
    if (value == nullptr) return -1;
    key = *value;
  }
  list_node *node = find_node(l, key, compare);
  if (node == nullptr) return -1;
  if (value != nullptr) *value = node->value;
  return 0;
}

ZU_API void list_destroy(list *l) {
  if (l == nullptr) return;
  unlink_all(l);
  free(l);
}

ZU_API void list_clear(list *l) {
  if (l != nullptr) free_values(l);
}

ZU_API void list_clear_remove_all(list *l) {
  if (l == nullptr) return;
  free_values(l);
  unlink_all(l);
}

ZU_API void list_clear_destroy(list *l) {
  if (l == nullptr) return;
  // Values go first, as the nodes are the only way to reach them.
  free_values(l);
  list_destroy(l);
}

ZU_API list_iterator *list_iterator_create(list *l) {
  if (l == nullptr) return nullptr;
  auto *it = static_cast<list_iterator *>(malloc(sizeof(list_iterator)));
  if (it != nullptr) *it = list_iterator{l, nullptr, 0};
  return it;
}

ZU_API void list_iterator_destroy(list_iterator *it) { free(it); }

ZU_API int list_iterator_iterate(list_iterator *it, void **value) {
  if (it == nullptr || it->ended) return 0;
  // A null current that has not ended means before the first node. The ended flag keeps a finished
  // iterator from starting over until it is reset.
  it->current = it->current != nullptr ? it->current->next : it->list->head;
  if (it->current == nullptr) {
    it->ended = 1;
    return 0;
  }
  if (value != nullptr) *value = it->current->value;
  return 1;
}

ZU_API void list_iterator_reset(list_iterator *it) {
  if (it == nullptr) return;
  it->current = nullptr;
  it->ended = 0;
}

ZU_API int list_fd_insert_last(list *l, int fd) { return list_insert_last(l, fd_value(fd)); }

ZU_API int list_fd_remove_first(list *l) {
  // A result of -1 means an empty list, but a stored -1 reads the same.
  if (l == nullptr || l->head == nullptr) return -1;
  return fd_of(list_remove_first(l));
}

ZU_API uint32_t list_fd_remove(list *l, int fd) { return list_remove_value(l, fd_value(fd), nullptr); }

ZU_API int list_fd_find_first(list *l, int fd) {
  if (l == nullptr) return -1;
  return find_node(l, fd_value(fd), nullptr) != nullptr ? 0 : -1;
}

ZU_API int list_fd_iterator_iterate(list_iterator *it, int *fd) {
  void *value;
  // The local is set only when a step succeeds, so it is read only after this check.
  if (list_iterator_iterate(it, &value) == 0) return 0;
  if (fd != nullptr) *fd = fd_of(value);
  return 1;
}

}  // extern "C"
