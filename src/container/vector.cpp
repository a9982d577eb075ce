// Growable vector: fixed-size elements stored by value in one buffer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "zu/container.h"

namespace zu::container {
namespace {

constexpr uint32_t kInitialCapacity = 16;

char *slot(const c_vector *v, uint32_t index) {
  return static_cast<char *>(v->data) + size_t{v->element_size} * index;
}

// Moves the buffer to room for `capacity` elements. False, with v unchanged,
// when the size does not fit in memory or realloc fails.
bool set_capacity(c_vector *v, uint64_t capacity) {
  size_t bytes;
  if (capacity > UINT32_MAX || __builtin_mul_overflow(capacity, v->element_size, &bytes)) return false;
  // realloc to 0 bytes may free the buffer and return NULL; keep a minimal one.
  void *data = realloc(v->data, bytes == 0 ? 1 : bytes);
  if (data == nullptr) return false;
  v->data = data;
  v->capacity = static_cast<uint32_t>(capacity);
  return true;
}

// Grows the buffer before an element is stored, already when the element is
// about to fill the last free slot. A vector left without room (capacity 0)
// starts again at the initial capacity.
bool make_room(c_vector *v) {
  if (v->length + 1 < v->capacity) return true;
  return set_capacity(v, v->capacity == 0 ? kInitialCapacity : uint64_t{v->capacity} * 2);
}

// Offset of `element` in v's stored elements, or -1 when it lies elsewhere:
// a vector's own element must still be read after its buffer moves.
ptrdiff_t offset_in(const c_vector *v, const void *element) {
  auto begin = reinterpret_cast<uintptr_t>(v->data);
  auto at = reinterpret_cast<uintptr_t>(element);
  if (at < begin || at - begin >= size_t{v->length} * v->element_size) return -1;
  return static_cast<ptrdiff_t>(at - begin);
}

// The bytes to store: the caller's element, or the vector's own element now
// at offset `own` of the (possibly moved) buffer.
const void *source_of(const c_vector *v, const void *element, ptrdiff_t own) {
  return own < 0 ? element : static_cast<char *>(v->data) + own;
}

}  // namespace
}  // namespace zu::container

using namespace zu::container;

extern "C" {

ZU_API c_vector *c_vector_init(c_vector *v, uint32_t element_size) {
  if (v == nullptr) return nullptr;
  *v = c_vector{0, 0, element_size, nullptr};
  set_capacity(v, kInitialCapacity);
  return v;
}

ZU_API void c_vector_destroy(c_vector *v) {
  if (v == nullptr) return;
  free(v->data);
  *v = c_vector{0, 0, 0, nullptr};
}

ZU_API uint32_t c_vector_capacity(const c_vector *v) { return v == nullptr ? 0 : v->capacity; }
ZU_API uint32_t c_vector_length(const c_vector *v) { return v == nullptr ? 0 : v->length; }

ZU_API void c_vector_clear(c_vector *v) {
  if (v != nullptr) v->length = 0;
}

ZU_API void *c_vector_at(const c_vector *v, uint32_t index) {
  if (v == nullptr || index >= v->length) return nullptr;
  return slot(v, index);
}

ZU_API void c_vector_resize(c_vector *v, uint32_t capacity) {
  if (v == nullptr || capacity < v->length) return;
  set_capacity(v, capacity);
}

ZU_API void *c_vector_push_back(c_vector *v, const void *element) {
  if (v == nullptr || element == nullptr) return nullptr;
  ptrdiff_t own = offset_in(v, element);
  if (!make_room(v)) return nullptr;
  char *stored = slot(v, v->length);
  memmove(stored, source_of(v, element, own), v->element_size);
  v->length++;
  return stored;
}

ZU_API void c_vector_pop_back(c_vector *v) {
  if (v != nullptr && v->length > 0) v->length--;
}

ZU_API void *c_vector_insert(c_vector *v, uint32_t index, const void *element) {
  if (v == nullptr || element == nullptr || index >= v->length) return nullptr;
  // An own element at or behind the insertion point moves up one slot.
  ptrdiff_t own = offset_in(v, element);
  if (own >= 0 && static_cast<size_t>(own) >= size_t{v->element_size} * index) own += v->element_size;
  if (!make_room(v)) return nullptr;
  char *stored = slot(v, index);
  memmove(stored + v->element_size, stored, size_t{v->element_size} * (v->length - index));
  memmove(stored, source_of(v, element, own), v->element_size);
  v->length++;
  return stored;
}

ZU_API void c_vector_erase(c_vector *v, uint32_t index) {
  if (v == nullptr || index >= v->length) return;
  v->length--;
  char *removed = slot(v, index);
  memmove(removed, removed + v->element_size, size_t{v->element_size} * (v->length - index));
}

ZU_API c_vector_iterator *c_vector_iterator_init(c_vector_iterator *it, c_vector *v) {
  if (it == nullptr || v == nullptr) return nullptr;
  *it = c_vector_iterator{v, 0};
  return it;
}

ZU_API void *c_vector_iterator_next(c_vector_iterator *it) {
  if (it == nullptr || it->index >= it->vector->length) return nullptr;
  return slot(it->vector, it->index++);
}

ZU_API void c_vector_iterator_destroy(c_vector_iterator *) {}

}  // extern "C"
