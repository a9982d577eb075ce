/*
 * Drives the linked list and its iterator through their C functions and compares the values from
 * head to tail with results worked out by hand. The List fixture owns a list and an unstarted
 * iterator, and contents() reads the values back while checking the links, so a test of the order
 * also tests the structure. Values are mostly small numbers cast to pointers, which the list must
 * store and compare but never follow; the clear test uses heap blocks instead. Allocation failures
 * are confined to inner scopes, because contents() and the fixture need memory themselves.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "support/interpose/allocations.h"
#include "zu/container.h"

namespace {

using zu::test::FailingAllocations;
using zu::test::FailMode;
using Values = std::vector<uintptr_t>;

void *value(uintptr_t v) { return reinterpret_cast<void *>(v); }

// Non-zero, so that a step can report "nothing" as 0, and in rising order, which the "above"
// comparison in FindFirst relies on.
constexpr uintptr_t P = 0x10, Q = 0x20, R = 0x30;

// The values from head to tail, after checking that the links agree with
// the count, the tail and each other.
Values contents(const list *l) {
  Values forward;
  const list_node *last = nullptr;
  // last trails node by one step. For {P, Q} it is null at P, the node of P at Q, and the node of
  // Q after the loop, where it has to equal the tail. An empty list leaves it null.
  for (const list_node *node = l->head; node != nullptr; last = node, node = node->next) {
    EXPECT_EQ(node->prev, last);
    forward.push_back(reinterpret_cast<uintptr_t>(node->value));
  }
  EXPECT_EQ(l->tail, last);
  EXPECT_EQ(l->count, forward.size());
  EXPECT_EQ(l->head == nullptr, l->tail == nullptr);
  return forward;
}

// A list and an iterator over it, released at the end of the test.
struct List {
  list *l = list_create();
  list_iterator *it = list_iterator_create(l);
  // The member initialisers run before this body, so the iterator is created on an empty list and
  // has to find the values added afterwards.
  explicit List(Values values = {}) {
    for (uintptr_t v : values) list_insert_last(l, value(v));
  }
  ~List() {
    list_iterator_destroy(it);
    list_destroy(l);
  }
  // Steps the iterator n times; the value of the last step.
  uintptr_t step(int n = 1) {
    // Stays null when n is 0 or no step succeeds, so the result is then 0, which is none of the
    // test values.
    void *v = nullptr;
    for (int i = 0; i < n; i++) EXPECT_EQ(list_iterator_iterate(it, &v), 1);
    return reinterpret_cast<uintptr_t>(v);
  }
};

TEST(List, CreateGivesEmptyList) {
  List list;
  ASSERT_NE(list.l, nullptr);
  EXPECT_EQ(contents(list.l), Values{});
  EXPECT_EQ(list.it->list, list.l);
  EXPECT_EQ(list.it->current, nullptr);
  EXPECT_EQ(list.it->ended, 0);
}

TEST(List, InsertAtEitherEndReturnsTheCount) {
  List list;
  EXPECT_EQ(list_insert_last(list.l, value(Q)), 1);
  EXPECT_EQ(list_insert_first(list.l, value(P)), 2);
  EXPECT_EQ(list_insert_last(list.l, value(R)), 3);
  EXPECT_EQ(contents(list.l), (Values{P, Q, R}));
}

TEST(List, InsertBeforeFollowsTheIteratorPosition) {
  struct Case {
    const char *position;
    int steps;  // -1: walk past the end
    Values after;
    int next_step;  // what the iterator returns next (0: it is past the end)
  };
  // With {P, Q}, two steps put the iterator on Q. R goes in before it, giving P, R, Q, and the
  // next step finds the end. An unstarted iterator inserts at the head and then returns R itself.
  // One past the end appends R, yet stays ended and doesn't return it.
  const Case cases[] = {
      {"not started", 0, {R, P, Q}, R},
      {"at the head", 1, {R, P, Q}, Q},
      {"at the tail", 2, {P, R, Q}, 0},
      {"past the end", -1, {P, Q, R}, 0},
  };
  for (const Case &c : cases) {
    List list({P, Q});
    if (c.steps < 0) {
      // The call that returns 0 is what marks the iterator as ended. Two steps over {P, Q} would
      // only leave it at the tail, which is the case before this one.
      while (list_iterator_iterate(list.it, nullptr) == 1) {
      }
    } else if (c.steps > 0) {
      list.step(c.steps);
    }
    // A copy of the iterator's fields, since inserting must not move it.
    list_iterator before = *list.it;
    EXPECT_EQ(list_insert_before(list.l, list.it, value(R)), 3) << c.position;
    EXPECT_EQ(contents(list.l), c.after) << c.position;
    EXPECT_EQ(list.it->current, before.current) << c.position;
    EXPECT_EQ(list.it->ended, before.ended) << c.position;
    void *next = nullptr;
    list_iterator_iterate(list.it, &next);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(next), static_cast<uintptr_t>(c.next_step)) << c.position;
  }
  List list;
  EXPECT_EQ(list_insert_before(list.l, nullptr, value(P)), -1);
  EXPECT_EQ(contents(list.l), Values{});
}

TEST(List, RemoveAtEitherEnd) {
  List list({P, Q, R});
  EXPECT_EQ(list_remove_first(list.l), value(P));
  EXPECT_EQ(list_remove_last(list.l), value(R));
  EXPECT_EQ(contents(list.l), Values{Q});
  EXPECT_EQ(list_remove_last(list.l), value(Q));
  EXPECT_EQ(contents(list.l), Values{});
  EXPECT_EQ(list_remove_first(list.l), nullptr);
  EXPECT_EQ(list_remove_last(list.l), nullptr);
}

TEST(List, RemoveValueRemovesEveryMatch) {
  // Static because the comparison is a plain function pointer: a lambda converts to one only
  // without captures, so it can't reach a local vector.
  static std::vector<std::pair<uintptr_t, uintptr_t>> calls;
  struct Case {
    const char *name;
    Values before;
    list_compare_fn compare;
    uint32_t removed;
    Values after;
  };
  // Without a comparison the stored pointer itself is matched. With one, only a result of exactly
  // 1 means a match: 2 and -1 remove nothing, so a function in the style of strcmp won't do.
  // Adjacent matches check that removing a node doesn't skip its neighbour.
  const Case cases[] = {
      {"equal values", {P, Q, P}, nullptr, 2, {Q}},
      {"adjacent matches", {P, P, Q, P, P}, nullptr, 4, {Q}},
      {"all of them", {P, P}, nullptr, 2, {}},
      {"no match", {Q, R}, nullptr, 0, {Q, R}},
      {"comparison says 1", {P, Q, R}, [](void *stored, void *) { return stored == value(Q) ? 1 : 0; }, 1, {P, R}},
      {"comparison says 2", {P, Q, P}, [](void *, void *) { return 2; }, 0, {P, Q, P}},
      {"comparison says -1", {P, Q, P}, [](void *, void *) { return -1; }, 0, {P, Q, P}},
  };
  for (const Case &c : cases) {
    List list(c.before);
    EXPECT_EQ(list_remove_value(list.l, value(P), c.compare), c.removed) << c.name;
    EXPECT_EQ(contents(list.l), c.after) << c.name;
  }

  List list({P, Q});
  auto record = [](void *stored, void *given) {
    calls.emplace_back(reinterpret_cast<uintptr_t>(stored), reinterpret_cast<uintptr_t>(given));
    return 0;
  };
  list_remove_value(list.l, value(R), record);
  EXPECT_EQ(calls, (std::vector<std::pair<uintptr_t, uintptr_t>>{{P, R}, {Q, R}}));
  List empty;
  calls.clear();
  EXPECT_EQ(list_remove_value(empty.l, value(R), record), 0u);
  EXPECT_TRUE(calls.empty());
}

TEST(List, FindFirst) {
  struct Case {
    const char *name;
    Values contents;
    bool with_out;
    uintptr_t out_before;
    list_compare_fn compare;
    uintptr_t key;
    int result;
    uintptr_t out_after;
  };
  list_compare_fn above = [](void *stored, void *given) { return stored > given ? 1 : 0; };
  // Without a comparison the key is ignored and the value in *out is sought: the first case finds
  // Q although the key is R. With one, the key goes to the function and *out receives the match:
  // in {P, R, Q} the first value above P is R. A failed search leaves *out alone, as the 0x99
  // shows.
  const Case cases[] = {
      {"no comparison: looks for *out", {P, Q, R}, true, Q, nullptr, R, 0, Q},
      {"no comparison, not there", {P, R}, true, Q, nullptr, Q, -1, Q},
      {"no comparison, no out", {P, Q, R}, false, 0, nullptr, Q, -1, 0},
      {"comparison: first match", {P, R, Q}, true, 0, above, P, 0, R},
      {"comparison, no out", {P, Q}, false, 0, above, P, 0, 0},
      {"comparison, no match", {P, Q}, true, 0x99, above, R, -1, 0x99},
      {"empty list", {}, true, Q, nullptr, Q, -1, Q},
  };
  for (const Case &c : cases) {
    List list(c.contents);
    void *out = value(c.out_before);
    EXPECT_EQ(list_find_first(list.l, c.with_out ? &out : nullptr, c.compare, value(c.key)), c.result) << c.name;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(out), c.out_after) << c.name;
  }
}

TEST(List, IteratorEndsOnceUntilReset) {
  List list;
  void *v = value(0x77);
  EXPECT_EQ(list_iterator_iterate(list.it, &v), 0);
  EXPECT_EQ(list.it->ended, 1);
  EXPECT_EQ(v, value(0x77));
  list_insert_last(list.l, value(P));
  EXPECT_EQ(list_iterator_iterate(list.it, &v), 0);  // appended later: still past the end
  list_iterator_reset(list.it);
  EXPECT_EQ(list.step(), P);
  EXPECT_EQ(list_iterator_iterate(list.it, nullptr), 0);

  EXPECT_EQ(list_iterator_iterate(nullptr, &v), 0);
  list_iterator_reset(nullptr);
}

TEST(List, RemoveAtKeepsTheWalkGoing) {
  List middle({P, Q, R});
  EXPECT_EQ(middle.step(2), Q);
  // After Q is removed the next step must give R, so the iterator may neither point at the freed
  // node nor skip one.
  list_remove_at(middle.l, middle.it);
  EXPECT_EQ(middle.step(), R);
  EXPECT_EQ(contents(middle.l), (Values{P, R}));

  List head({P, Q, R});
  EXPECT_EQ(head.step(), P);
  list_remove_at(head.l, head.it);
  EXPECT_EQ(head.it->current, nullptr);
  EXPECT_EQ(head.step(), Q);  // the walk restarts at the new head
  EXPECT_EQ(contents(head.l), (Values{Q, R}));

  // Not started or past the end: there is no node to remove.
  List list({P});
  list_remove_at(list.l, list.it);
  list.step();
  list_iterator_iterate(list.it, nullptr);
  list_remove_at(list.l, list.it);
  list_remove_at(list.l, nullptr);
  EXPECT_EQ(contents(list.l), Values{P});
}

TEST(List, FilterInOnePass) {
  List list({P, Q, Q, R, Q});
  // The two adjacent Qs would expose a removal that moves the iterator on, as the second one would
  // then be missed.
  for (void *v; list_iterator_iterate(list.it, &v) == 1;) {
    if (v == value(Q)) list_remove_at(list.l, list.it);
  }
  EXPECT_EQ(contents(list.l), (Values{P, R}));

  List only({Q});
  only.step();
  list_remove_at(only.l, only.it);
  EXPECT_EQ(contents(only.l), Values{});
  EXPECT_EQ(list_iterator_iterate(only.it, nullptr), 0);
}

// Values are pointer-sized: nothing of a 64-bit pointer is cut.
TEST(List, ValuesKeepEveryBit) {
  const uintptr_t high = UINTPTR_MAX - 0xff;
  // Keeps only the lower half of the bits. With 64-bit pointers high is 0xffffffffffffff00 and low
  // is 0xffffff00. If values were cut to 32 bits the two would be equal, and removing high would
  // take out both.
  const uintptr_t low = high & (UINTPTR_MAX >> (4 * sizeof(uintptr_t)));
  List list({high, low});
  EXPECT_EQ(contents(list.l), (Values{high, low}));
  EXPECT_EQ(list_remove_value(list.l, value(high), nullptr), 1u);
  EXPECT_EQ(list_remove_first(list.l), value(low));
}

TEST(List, DescriptorsAreStoredPlusOne) {
  List list;
  EXPECT_EQ(list_fd_remove_first(list.l), -1);
  EXPECT_EQ(list_fd_insert_last(list.l, 0), 1);
  EXPECT_EQ(list_fd_insert_last(list.l, 7), 2);
  EXPECT_EQ(list_fd_insert_last(list.l, 0), 3);
  // Descriptor 0 is stored as 1 and 7 as 8, so no valid descriptor looks like a NULL value.
  // Searching for 1 therefore fails below, although a raw 1 is in the list.
  EXPECT_EQ(contents(list.l), (Values{1, 8, 1}));
  EXPECT_EQ(list_fd_find_first(list.l, 0), 0);
  EXPECT_EQ(list_fd_find_first(list.l, 7), 0);
  EXPECT_EQ(list_fd_find_first(list.l, 1), -1);

  std::vector<int> walked;
  for (int fd; list_fd_iterator_iterate(list.it, &fd) == 1;) walked.push_back(fd);
  EXPECT_EQ(walked, (std::vector<int>{0, 7, 0}));
  list_iterator_reset(list.it);
  EXPECT_EQ(list_fd_iterator_iterate(list.it, nullptr), 1);

  EXPECT_EQ(list_fd_remove(list.l, 0), 2u);
  EXPECT_EQ(list_fd_remove(list.l, 3), 0u);
  EXPECT_EQ(list_fd_remove_first(list.l), 7);
  EXPECT_EQ(list_fd_remove_first(list.l), -1);
  EXPECT_EQ(list_fd_find_first(list.l, 7), -1);
}

// The clear operations free each non-NULL value; LeakSanitizer and ASan
// tell any value or node left behind or freed twice.
TEST(List, ClearFreesTheValues) {
  auto fill = [](list *l) {
    list_insert_last(l, strdup("a"));
    list_insert_last(l, nullptr);
    list_insert_last(l, malloc(64));
  };

  list *kept = list_create();
  fill(kept);
  // Kept for comparing addresses only; the block is freed by list_clear and must not be read after
  // that.
  void *first = kept->head->value;
  list_clear(kept);
  EXPECT_EQ(kept->count, 3u);  // nodes and (dangling) values stay
  EXPECT_EQ(kept->head->value, first);
  EXPECT_EQ(list_remove_value(kept, first, nullptr), 1u);
  list_destroy(kept);

  List emptied;
  fill(emptied.l);
  list_clear_remove_all(emptied.l);
  EXPECT_EQ(contents(emptied.l), Values{});
  EXPECT_EQ(list_insert_last(emptied.l, value(P)), 1);
  EXPECT_EQ(contents(emptied.l), Values{P});

  zu::test::begin_run(0);
  {
    zu::test::Armed armed;  // counts the blocks: a leak shows without a leak checker too
    list *destroyed = list_create();
    fill(destroyed);
    list_clear_destroy(destroyed);
  }
  EXPECT_EQ(zu::test::live_allocations(), 0);

  list *nulls = list_create();
  list_insert_last(nulls, nullptr);
  list_insert_last(nulls, nullptr);
  list_destroy(nulls);  // every node is freed, whatever its value
}

TEST(List, FailedAllocationInsertsNothing) {
  {
    FailingAllocations fail(1, FailMode::kFromNthOn);
    EXPECT_EQ(list_create(), nullptr);
  }
  List list({P});
  // Puts the iterator on P, so that list_insert_before fails at a real position and not for want
  // of one.
  list.step();
  const std::function<int()> inserts[] = {
      [&] { return list_insert_first(list.l, value(Q)); },
      [&] { return list_insert_last(list.l, value(Q)); },
      [&] { return list_insert_before(list.l, list.it, value(Q)); },
      [&] { return list_fd_insert_last(list.l, 3); },
  };
  for (const auto &insert : inserts) {
    // Created anew for each insert and gone before contents() is called, which needs memory for
    // its vector.
    FailingAllocations fail(1, FailMode::kFromNthOn);
    EXPECT_EQ(insert(), -1);
  }
  {
    FailingAllocations fail(1, FailMode::kFromNthOn);
    EXPECT_EQ(list_iterator_create(list.l), nullptr);
  }
  EXPECT_EQ(contents(list.l), Values{P});
}

TEST(List, NullListIsRefused) {
  void *v = value(P);
  EXPECT_EQ(list_insert_first(nullptr, v), -1);
  EXPECT_EQ(list_insert_last(nullptr, v), -1);
  EXPECT_EQ(list_insert_before(nullptr, nullptr, v), -1);
  EXPECT_EQ(list_remove_first(nullptr), nullptr);
  EXPECT_EQ(list_remove_last(nullptr), nullptr);
  EXPECT_EQ(list_remove_value(nullptr, v, nullptr), 0u);
  EXPECT_EQ(list_find_first(nullptr, &v, nullptr, v), -1);
  EXPECT_EQ(list_iterator_create(nullptr), nullptr);
  EXPECT_EQ(list_fd_insert_last(nullptr, 1), -1);
  EXPECT_EQ(list_fd_remove_first(nullptr), -1);
  EXPECT_EQ(list_fd_remove(nullptr, 1), 0u);
  EXPECT_EQ(list_fd_find_first(nullptr, 1), -1);
  list_remove_at(nullptr, nullptr);
  list_clear(nullptr);
  list_clear_remove_all(nullptr);
  list_clear_destroy(nullptr);
  list_destroy(nullptr);
  list_iterator_destroy(nullptr);
}

}  // namespace
