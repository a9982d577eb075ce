/*
 * Exercises the growable array c_vector and its iterator through their C functions. Test data
 * usually enters through a wrapper that pushes the starting values, and comes back out through
 * values(), which reads element by element, so a broken push or access shows up in many tests.
 * Expected capacities follow one growth rule: start at 16 and double when a push or insert would
 * leave no free slot. Other tests pass null records, make allocations fail or build a record by
 * hand, to check that refused calls change nothing.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "support/interpose/allocations.h"
#include "zu/container.h"

namespace {

using zu::test::FailingAllocations;
using zu::test::FailMode;

// A vector of uint32_t, destroyed at the end of the test.
struct Vector {
  c_vector v;
  Vector() { c_vector_init(&v, sizeof(uint32_t)); }
  explicit Vector(std::vector<uint32_t> values) : Vector() {
    for (uint32_t value : values) c_vector_push_back(&v, &value);
  }
  ~Vector() { c_vector_destroy(&v); }
  std::vector<uint32_t> values() const {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < c_vector_length(&v); i++) out.push_back(*static_cast<uint32_t *>(c_vector_at(&v, i)));
    return out;
  }
};

TEST(Vector, InitGivesEmptyVectorWithRoomFor16) {
  Vector vec;
  EXPECT_EQ(c_vector_capacity(&vec.v), 16u);
  EXPECT_EQ(c_vector_length(&vec.v), 0u);
  EXPECT_EQ(vec.v.element_size, sizeof(uint32_t));
  EXPECT_EQ(c_vector_at(&vec.v, 0), nullptr);
  EXPECT_EQ(c_vector_init(nullptr, 4), nullptr);
}

// The capacity doubles when the new length would reach it, so one slot is still free after a push.
// The 16th push therefore raises 16 to 32, and 100 pushes double at the 16th, 32nd and 64th and
// end at 128.
TEST(Vector, GrowsWhenAnElementWouldFillTheLastFreeSlot) {
  struct Case {
    uint32_t pushes;
    uint32_t capacity;
  };
  for (Case c : {Case{0, 16}, {15, 16}, {16, 32}, {31, 32}, {32, 64}, {100, 128}}) {
    Vector vec;
    for (uint32_t i = 0; i < c.pushes; i++) {
      auto *stored = static_cast<uint32_t *>(c_vector_push_back(&vec.v, &i));
      ASSERT_NE(stored, nullptr);
      EXPECT_EQ(stored, c_vector_at(&vec.v, i));
    }
    EXPECT_EQ(c_vector_capacity(&vec.v), c.capacity) << c.pushes << " pushes";
    ASSERT_EQ(c_vector_length(&vec.v), c.pushes);
    for (uint32_t i = 0; i < c.pushes; i++) EXPECT_EQ(vec.values()[i], i);
  }
}

TEST(Vector, InsertPlacesBeforeAnExistingElement) {
  struct Case {
    const char *name;
    std::vector<uint32_t> before;
    uint32_t index;
    std::vector<uint32_t> after;
  };
  // In the last case one element, 14, shifts from index 14 to 15. The new length of 16 would fill
  // the buffer, so growth and shift are covered together.
  const Case cases[] = {
      {"at the front", {1, 2}, 0, {9, 1, 2}},
      {"in the middle", {1, 2, 3}, 2, {1, 2, 9, 3}},
      {"before the last of 15, growing", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, 14,
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 9, 14}},
  };
  for (const Case &c : cases) {
    Vector vec(c.before);
    uint32_t nine = 9;
    void *stored = c_vector_insert(&vec.v, c.index, &nine);
    EXPECT_EQ(stored, c_vector_at(&vec.v, c.index)) << c.name;
    EXPECT_EQ(vec.values(), c.after) << c.name;
  }
}

// The index has to name an existing element. Index 0 of an empty vector and index 2 of a
// two-element vector name none, so both give null; appending is left to c_vector_push_back.
TEST(Vector, InsertRefusesEmptyVectorEndPositionAndNullElement) {
  Vector empty;
  uint32_t nine = 9;
  EXPECT_EQ(c_vector_insert(&empty.v, 0, &nine), nullptr);
  EXPECT_EQ(c_vector_length(&empty.v), 0u);

  Vector vec({1, 2});
  EXPECT_EQ(c_vector_insert(&vec.v, 2, &nine), nullptr);
  EXPECT_EQ(c_vector_insert(&vec.v, 0, nullptr), nullptr);
  EXPECT_EQ(vec.values(), (std::vector<uint32_t>{1, 2}));
}

TEST(Vector, EraseAndPopBack) {
  Vector vec({1, 2, 3});
  c_vector_erase(&vec.v, 1);
  EXPECT_EQ(vec.values(), (std::vector<uint32_t>{1, 3}));
  c_vector_erase(&vec.v, 2);  // out of range: nothing happens
  EXPECT_EQ(vec.values(), (std::vector<uint32_t>{1, 3}));
  c_vector_erase(&vec.v, 0);
  EXPECT_EQ(vec.values(), (std::vector<uint32_t>{3}));

  c_vector_pop_back(&vec.v);
  // The first pop removes the remaining 3; this one meets an empty vector, where the unsigned
  // length must stay 0 and not wrap.
  c_vector_pop_back(&vec.v);
  EXPECT_EQ(c_vector_length(&vec.v), 0u);
  EXPECT_EQ(c_vector_capacity(&vec.v), 16u);
}

// With the capacity equal to the length, an element moved too many is read
// from behind the buffer, which ASan and valgrind report.
TEST(Vector, EraseFromAFullBufferMovesOnlyTheElementsBehind) {
  const std::vector<uint32_t> after[] = {{2, 3}, {1, 3}, {1, 2}};
  for (uint32_t index = 0; index < 3; ++index) {
    Vector vec({1, 2, 3});
    // Shrinks the capacity from 16 to exactly the length. With 16 slots, a read one element too
    // far would still land inside the allocation and go unnoticed.
    c_vector_resize(&vec.v, 3);
    ASSERT_EQ(c_vector_capacity(&vec.v), 3u);
    c_vector_erase(&vec.v, index);
    EXPECT_EQ(vec.values(), after[index]) << "index " << index;
  }
}

TEST(Vector, ClearKeepsCapacity) {
  Vector vec({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  c_vector_clear(&vec.v);
  EXPECT_EQ(c_vector_length(&vec.v), 0u);
  EXPECT_EQ(c_vector_capacity(&vec.v), 32u);
}

TEST(Vector, ResizeChangesOnlyTheCapacity) {
  Vector vec({1, 2, 3});
  c_vector_resize(&vec.v, 2);  // below the length: refused
  EXPECT_EQ(c_vector_capacity(&vec.v), 16u);

  c_vector_resize(&vec.v, 100);
  EXPECT_EQ(c_vector_capacity(&vec.v), 100u);
  EXPECT_EQ(vec.values(), (std::vector<uint32_t>{1, 2, 3}));

  // A capacity equal to the length is accepted and leaves no free slot, so the push below has to
  // grow first: it doubles 3 to 6 and does not return to 16.
  c_vector_resize(&vec.v, 3);
  EXPECT_EQ(c_vector_capacity(&vec.v), 3u);
  EXPECT_EQ(vec.values(), (std::vector<uint32_t>{1, 2, 3}));
  uint32_t four = 4;
  EXPECT_NE(c_vector_push_back(&vec.v, &four), nullptr);
  EXPECT_EQ(c_vector_capacity(&vec.v), 6u);
  EXPECT_EQ(vec.values(), (std::vector<uint32_t>{1, 2, 3, 4}));
}

TEST(Vector, CapacityZeroGetsRoomOnNextPush) {
  Vector resized;
  // An empty vector may shrink to 0, since 0 is not below its length. Doubling 0 would give 0
  // again, so the next push has to start over at 16.
  c_vector_resize(&resized.v, 0);
  EXPECT_EQ(c_vector_capacity(&resized.v), 0u);
  uint32_t value = 7;
  ASSERT_NE(c_vector_push_back(&resized.v, &value), nullptr);
  EXPECT_EQ(c_vector_capacity(&resized.v), 16u);
  EXPECT_EQ(resized.values(), (std::vector<uint32_t>{7}));

  // A destroyed vector has element size 0 too; a push still must not write
  // outside a buffer. Callers re-initialise it instead.
  Vector destroyed({1});
  c_vector_destroy(&destroyed.v);
  EXPECT_EQ(destroyed.v.capacity, 0u);
  EXPECT_EQ(destroyed.v.length, 0u);
  EXPECT_EQ(destroyed.v.element_size, 0u);
  EXPECT_EQ(destroyed.v.data, nullptr);
  EXPECT_EQ(c_vector_length(&destroyed.v), 0u);
  EXPECT_NE(c_vector_push_back(&destroyed.v, &value), nullptr);
  EXPECT_EQ(c_vector_capacity(&destroyed.v), 16u);
}

TEST(Vector, IteratorWalksCurrentLength) {
  Vector vec({1, 2, 3});
  c_vector_iterator it;
  ASSERT_EQ(c_vector_iterator_init(&it, &vec.v), &it);
  std::vector<uint32_t> seen;
  // One push happens after the first element is read. The iterator has to go by the length at each
  // step, not the 3 it started with, to reach the 4 as well. The buffer has 16 slots, so this push
  // needs no growth.
  for (void *e; (e = c_vector_iterator_next(&it)) != nullptr;) {
    seen.push_back(*static_cast<uint32_t *>(e));
    if (seen.size() == 1) {
      uint32_t pushed = 4;
      c_vector_push_back(&vec.v, &pushed);
    }
  }
  EXPECT_EQ(seen, (std::vector<uint32_t>{1, 2, 3, 4}));
  EXPECT_EQ(c_vector_iterator_next(&it), nullptr);
  c_vector_iterator_destroy(&it);

  c_vector_iterator untouched{&vec.v, 77};
  EXPECT_EQ(c_vector_iterator_init(&untouched, nullptr), nullptr);
  EXPECT_EQ(untouched.index, 77u);
  EXPECT_EQ(c_vector_iterator_init(nullptr, &vec.v), nullptr);
  EXPECT_EQ(c_vector_iterator_next(nullptr), nullptr);
}

TEST(Vector, NullRecordIsRefused) {
  uint32_t value = 1;
  EXPECT_EQ(c_vector_capacity(nullptr), 0u);
  EXPECT_EQ(c_vector_length(nullptr), 0u);
  EXPECT_EQ(c_vector_at(nullptr, 0), nullptr);
  EXPECT_EQ(c_vector_push_back(nullptr, &value), nullptr);
  EXPECT_EQ(c_vector_insert(nullptr, 0, &value), nullptr);
  c_vector_clear(nullptr);
  c_vector_pop_back(nullptr);
  c_vector_erase(nullptr, 0);
  c_vector_resize(nullptr, 4);
  c_vector_destroy(nullptr);
}

// Storing one of the vector's own elements reads it from where it is after
// the buffer moved and the elements shifted.
TEST(Vector, OwnElementSurvivesGrowthAndShift) {
  std::vector<uint32_t> fifteen{10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
  Vector pushed(fifteen);
  c_vector_push_back(&pushed.v, c_vector_at(&pushed.v, 0));
  EXPECT_EQ(c_vector_capacity(&pushed.v), 32u);
  EXPECT_EQ(pushed.values().back(), 10u);

  Vector inserted(fifteen);
  // Element 3 holds 13 and moves to index 4 when index 1 is opened. Reading index 3 after that
  // shift would give 12, the old element 2.
  c_vector_insert(&inserted.v, 1, c_vector_at(&inserted.v, 3));  // behind the insertion point
  c_vector_insert(&inserted.v, 5, c_vector_at(&inserted.v, 0));  // before it
  std::vector<uint32_t> expected = fifteen;
  expected.insert(expected.begin() + 1, 13);
  expected.insert(expected.begin() + 5, 10);
  EXPECT_EQ(inserted.values(), expected);

  // Element 0 pushed while its buffer moves: its old place is freed by then.
  // A block taken behind each buffer keeps it from growing in place.
  std::vector<void *> neighbours;
  bool moved = false;
  // Whether growth moves a buffer is up to the allocator, so the test repeats until one moves, at
  // most 100 times.
  for (int i = 0; i < 100 && !moved; ++i) {
    Vector grown(fifteen);
    const void *before = grown.v.data;
    neighbours.push_back(malloc(64));
    c_vector_push_back(&grown.v, c_vector_at(&grown.v, 0));
    moved = grown.v.data != before;
    if (moved) {
      EXPECT_EQ(grown.values().back(), 10u);
    }
  }
  EXPECT_TRUE(moved) << "no buffer moved";
  // The blocks are held until the loop is over: one freed earlier could leave space behind a later
  // buffer and let it grow in place.
  for (void *block : neighbours) free(block);
}

TEST(Vector, FailedAllocationChangesNothing) {
  c_vector v;
  {
    FailingAllocations fail(1, FailMode::kFromNthOn);
    // Init returns the record even without memory, with capacity 0, and a later push makes the
    // buffer. A null result stands for a null record, as the first test checks.
    ASSERT_EQ(c_vector_init(&v, sizeof(uint32_t)), &v);
  }
  EXPECT_EQ(c_vector_capacity(&v), 0u);
  uint32_t value = 5;
  ASSERT_NE(c_vector_push_back(&v, &value), nullptr);  // memory is back: room is made
  EXPECT_EQ(c_vector_capacity(&v), 16u);
  c_vector_destroy(&v);

  Vector vec({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14});
  // Copies the record with its data pointer for comparison; the copy does not own the buffer and
  // is not destroyed. With 15 elements in 16 slots, the push and the insert below both need a
  // larger buffer.
  const c_vector before = vec.v;
  const std::vector<uint32_t> values = vec.values();
  {
    FailingAllocations fail(1, FailMode::kFromNthOn);
    EXPECT_EQ(c_vector_push_back(&vec.v, &value), nullptr);
    EXPECT_EQ(c_vector_insert(&vec.v, 0, &value), nullptr);
    c_vector_resize(&vec.v, 64);
  }
  EXPECT_EQ(vec.v.capacity, before.capacity);
  EXPECT_EQ(vec.v.length, before.length);
  EXPECT_EQ(vec.v.data, before.data);
  EXPECT_EQ(vec.values(), values);
}

// A capacity that cannot double within 32 bits is refused before any
// memory is touched (the record is made by hand: 2^31 elements are not).
TEST(Vector, CapacityBeyond32BitsIsRefused) {
  uint32_t element = 1;
  // The length is one below the capacity, so a push has to grow, and twice 2^31 is 2^32, which
  // wraps to 0 in 32 bits. The record owns no buffer, so the test does not destroy it.
  c_vector v{0x80000000u, 0x7fffffffu, 1, nullptr};
  EXPECT_EQ(c_vector_push_back(&v, &element), nullptr);
  EXPECT_EQ(v.capacity, 0x80000000u);
  EXPECT_EQ(v.data, nullptr);
}

}  // namespace
