// The vector and the list under failing allocations: a failed call reports
// its failure and leaves the container as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support/interpose/allocations.h"
#include "zu/container.h"

namespace zu::test {
namespace {

std::vector<int> values_of(const c_vector &v) {
  std::vector<int> out;
  for (uint32_t i = 0; i < v.length; ++i) out.push_back(*static_cast<int *>(c_vector_at(&v, i)));
  return out;
}

TEST(VectorAllocation, FailedGrowthKeepsTheElements) {
  fail_each_allocation([] {
    c_vector v;
    std::vector<int> expected;
    {
      Armed armed;
      c_vector_init(&v, sizeof(int));
    }
    // Without a buffer the vector is empty, and the first push tries again.
    EXPECT_EQ(v.capacity, allocation_failed() ? 0u : 16u);
    // Pushes with an insert as the 16th element: the buffer doubles with
    // the insert, and again with the 32nd element, a push.
    constexpr int kInsertAt = 15;
    for (int i = 0; i < 33; ++i) {
      void *stored;
      {
        Armed armed;
        stored = i == kInsertAt ? c_vector_insert(&v, 3, &i) : c_vector_push_back(&v, &i);
      }
      if (stored == nullptr) {
        EXPECT_TRUE(allocation_failed());
      } else {
        expected.insert(i == kInsertAt ? expected.begin() + 3 : expected.end(), i);
        EXPECT_EQ(*static_cast<int *>(stored), i);
      }
      ASSERT_EQ(values_of(v), expected) << "after element " << i;
    }
    c_vector_destroy(&v);
  });
}

TEST(VectorAllocation, FailedResizeKeepsTheBuffer) {
  fail_each_allocation([] {
    c_vector v;
    c_vector_init(&v, sizeof(int));
    int element = 7;
    c_vector_push_back(&v, &element);
    void *data = v.data;
    {
      Armed armed;
      c_vector_resize(&v, 1000);
    }
    if (allocation_failed()) {
      EXPECT_EQ(v.capacity, 16u);
      EXPECT_EQ(v.data, data);
    } else {
      EXPECT_EQ(v.capacity, 1000u);
    }
    EXPECT_EQ(values_of(v), std::vector<int>{7});
    c_vector_destroy(&v);
  });
}

// Every allocating list call, in a row; each one either succeeds or reports
// the failure with the list unchanged.
TEST(ListAllocation, EachCallSucceedsOrLeavesTheListUnchanged) {
  static int a = 1, b = 2, c = 3;
  fail_each_allocation([] {
    list *l;
    {
      Armed armed;
      l = list_create();
    }
    if (l == nullptr) {
      EXPECT_TRUE(allocation_failed());
      return;
    }
    std::vector<void *> expected;
    auto insert = [&](auto call, std::vector<void *>::iterator at, void *value) {
      int count;
      {
        Armed armed;
        count = call();
      }
      if (count == -1) {
        EXPECT_TRUE(allocation_failed());
      } else {
        expected.insert(at, value);
        EXPECT_EQ(count, static_cast<int>(expected.size()));
      }
    };
    insert([&] { return list_insert_last(l, &b); }, expected.end(), &b);
    insert([&] { return list_insert_first(l, &a); }, expected.begin(), &a);
    insert([&] { return list_fd_insert_last(l, 4); }, expected.end(), reinterpret_cast<void *>(5));

    list_iterator *it;
    {
      Armed armed;
      it = list_iterator_create(l);
    }
    if (it == nullptr) {
      EXPECT_TRUE(allocation_failed());
    } else {
      insert([&] { return list_insert_before(l, it, &c); }, expected.begin(), &c);
      list_iterator_destroy(it);
    }

    std::vector<void *> stored;
    for (list_node *node = l->head; node != nullptr; node = node->next) stored.push_back(node->value);
    EXPECT_EQ(stored, expected);
    EXPECT_EQ(l->count, expected.size());
    list_destroy(l);
  });
}

}  // namespace
}  // namespace zu::test
