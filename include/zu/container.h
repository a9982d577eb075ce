/**
 * @file
 * Containers: a growable vector of fixed-size elements stored by value, and a
 * counted doubly linked list of pointer-sized values with iterators, plus the
 * list_fd_ functions that keep file descriptors in such a list.
 * Neither takes a lock: one thread at a time per container and its iterators.
 * All memory comes from malloc/realloc and goes back with free.
 * Records use the platform's natural C layout (no packing, the compiler's own
 * alignment), the same with every C compiler of an ABI.
 */
#ifndef ZU_CONTAINER_H
#define ZU_CONTAINER_H

#include <stdint.h>

#include "zu/api.h"

ZU_BEGIN_DECLS

/** @defgroup zu_vector growable vector
 * Pointers into the buffer (from c_vector_at, _push_back, _insert,
 * _iterator_next) stay valid until the buffer moves (_resize, a growing
 * push or insert, _destroy) or elements shift (_insert, _erase).
 * @{ */

/** The vector record lives in the caller's storage; the library owns only
 * the element buffer. Element i lies at data + element_size * i. */
typedef struct c_vector {
  uint32_t capacity;     /**< elements the buffer can hold */
  uint32_t length;       /**< elements stored */
  uint32_t element_size; /**< bytes per element, fixed by c_vector_init */
  void *data;            /**< the element buffer */
} c_vector;

/** Walks a vector from element 0; lives in the caller's storage. */
typedef struct c_vector_iterator {
  c_vector *vector; /**< the vector walked */
  uint32_t index; /**< the element the next step returns */
} c_vector_iterator;

/** Makes *v empty with room for 16 elements of element_size bytes; any
 * earlier buffer of *v is not freed. Returns v, or NULL when v is NULL.
 * Without memory the capacity is 0 and the next push tries again. */
ZU_API c_vector *c_vector_init(c_vector *v, uint32_t element_size);
/** Frees the buffer and sets all four fields to 0; *v itself stays the
 * caller's. c_vector_init makes it usable again. Nothing for a NULL v. */
ZU_API void c_vector_destroy(c_vector *v);
/** The capacity of v; 0 for NULL. */
ZU_API uint32_t c_vector_capacity(const c_vector *v);
/** The number of elements in v; 0 for NULL. */
ZU_API uint32_t c_vector_length(const c_vector *v);
/** Drops every element; capacity and buffer stay. Nothing for a NULL v. */
ZU_API void c_vector_clear(c_vector *v);
/** Pointer to element index; NULL when v is NULL or index >= length. */
ZU_API void *c_vector_at(const c_vector *v, uint32_t index);
/** Sets the capacity to capacity, moving the buffer; does nothing when v is
 * NULL, capacity is below the length, or the memory cannot be had. */
ZU_API void c_vector_resize(c_vector *v, uint32_t capacity);
/** Appends a copy of the element_size bytes at element (which may be an
 * element of v itself) and returns the stored copy. The buffer doubles when
 * the element would fill its last free slot. NULL, with v unchanged, when v
 * or element is NULL or the buffer cannot grow. */
ZU_API void *c_vector_push_back(c_vector *v, const void *element);
/** Drops the last element, if any (none for a NULL v). */
ZU_API void c_vector_pop_back(c_vector *v);
/** Inserts a copy of element before element index, shifting the rest up, and
 * returns the stored copy. NULL, with v unchanged, when v or element is NULL,
 * index >= length (c_vector_push_back appends), or the buffer cannot grow. */
ZU_API void *c_vector_insert(c_vector *v, uint32_t index, const void *element);
/** Removes element index, shifting the rest down; nothing when v is NULL or
 * index >= length. The capacity never shrinks. */
ZU_API void c_vector_erase(c_vector *v, uint32_t index);
/** Positions *it at element 0 of v and returns it; NULL, with *it untouched,
 * when it or v is NULL. */
ZU_API c_vector_iterator *c_vector_iterator_init(c_vector_iterator *it, c_vector *v);
/** The next element, or NULL when none is left (or it is NULL). The length is
 * read at each call, so elements pushed meanwhile are returned too. */
ZU_API void *c_vector_iterator_next(c_vector_iterator *it);
/** Does nothing: an iterator holds no resources. */
ZU_API void c_vector_iterator_destroy(c_vector_iterator *it);

/** @} */

/** @defgroup zu_list linked list
 * The list_fd_ functions keep descriptors in an ordinary list as
 * descriptor + 1, so that descriptor 0 is never the value 0.
 * @{ */

/** One heap node per value. */
typedef struct list_node {
  struct list_node *next; /**< NULL at the tail */
  struct list_node *prev; /**< NULL at the head */
  void *value;            /**< the value stored, the caller's */
} list_node;

/** A list, from list_create. Values are untyped and owned by the caller,
 * except that the list_clear functions free them. */
typedef struct list {
  uint32_t count;  /**< number of nodes */
  list_node *head; /**< NULL when empty */
  list_node *tail; /**< NULL when empty */
} list;

/** A position in a list, from list_iterator_create: not started (current
 * NULL, ended 0), at a node (current set), or past the end (current NULL,
 * ended 1). */
typedef struct list_iterator {
  struct list *list;  /**< the list walked */
  list_node *current; /**< the node returned last */
  uint8_t ended;      /**< 1 once a step ran past the tail */
} list_iterator;

/** Called as compare(stored value, given value); a node matches only when it
 * returns exactly 1. */
typedef int (*list_compare_fn)(void *stored, void *given);

/** A new empty list, which the caller releases with list_destroy or
 * list_clear_destroy; NULL without memory. */
ZU_API list *list_create(void);
/** Prepends value. The count after insertion; -1 when l is NULL or no node
 * can be allocated (nothing inserted then). */
ZU_API int list_insert_first(list *l, void *value);
/** Appends value. Results as list_insert_first. */
ZU_API int list_insert_last(list *l, void *value);
/** Inserts value before the node it stands at; at the head when it has not
 * started, at the tail when it is past the end. The iterator keeps its
 * position, so it does not return the new node. Results as
 * list_insert_first; -1 also for a NULL iterator. it must walk l. */
ZU_API int list_insert_before(list *l, list_iterator *it, void *value);
/** Removes the head node and returns its value; NULL when l is empty or NULL. */
ZU_API void *list_remove_first(list *l);
/** Removes the tail node and returns its value; NULL when l is empty or NULL. */
ZU_API void *list_remove_last(list *l);
/** Removes every node whose value matches value (equal when compare is NULL,
 * else compare returns 1) and returns how many it removed. Values are not freed. */
ZU_API uint32_t list_remove_value(list *l, void *value, list_compare_fn compare);
/** Removes the node it stands at and moves it back to the node before (to not
 * started at the head), so its next step returns the node that followed.
 * Nothing when it is NULL or stands at no node. it must walk l. */
ZU_API void list_remove_at(list *l, list_iterator *it);
/** Finds the first node whose value matches and stores its value in *value
 * when value is not NULL; 0 found, -1 not. With compare, a match is
 * compare(stored, key) == 1; without, key is unused and the value looked for
 * is *value (so a NULL value pointer finds nothing). */
ZU_API int list_find_first(list *l, void **value, list_compare_fn compare, void *key);
/** Frees every node and l itself, not the values; nothing for a NULL l. */
ZU_API void list_destroy(list *l);
/** Frees every non-NULL value but keeps the nodes and their (now dangling)
 * values: afterwards l is fit only for removals and list_destroy. Nothing for
 * a NULL l, as for the two below. */
ZU_API void list_clear(list *l);
/** Frees every non-NULL value and every node; l stays, empty. */
ZU_API void list_clear_remove_all(list *l);
/** Frees every non-NULL value, every node and l itself. */
ZU_API void list_clear_destroy(list *l);

/** A new iterator over l, not started, which the caller releases with
 * list_iterator_destroy; NULL when l is NULL or without memory. */
ZU_API list_iterator *list_iterator_create(list *l);
/** Frees it (nothing for NULL). */
ZU_API void list_iterator_destroy(list_iterator *it);
/** Steps to the next node (the head when not started) and stores its value in
 * *value when value is not NULL: 1. At the end, 0, and the iterator stays
 * past the end (even if nodes are appended) until list_iterator_reset.
 * 0 for a NULL iterator. */
ZU_API int list_iterator_iterate(list_iterator *it, void **value);
/** Puts it back to not started; nothing for NULL. */
ZU_API void list_iterator_reset(list_iterator *it);

/** Appends fd. Results as list_insert_last. */
ZU_API int list_fd_insert_last(list *l, int fd);
/** Removes the head node and returns its descriptor; -1 when l is empty or NULL. */
ZU_API int list_fd_remove_first(list *l);
/** Removes every node holding fd; returns how many it removed (0 for a NULL l). */
ZU_API uint32_t list_fd_remove(list *l, int fd);
/** 0 when fd is in l, else -1 (also for a NULL l). */
ZU_API int list_fd_find_first(list *l, int fd);
/** As list_iterator_iterate, storing the node's descriptor in *fd when fd is
 * not NULL. */
ZU_API int list_fd_iterator_iterate(list_iterator *it, int *fd);

/** @} */

ZU_END_DECLS

#endif
