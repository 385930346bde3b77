// The process-wide store shape: made on first use, changed and read in place, reset in place, and
// consistent under writers and readers side by side.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/state/guarded.h"

namespace hx::test {
namespace {

struct Pair {
  int a = 0;
  int b = 0;  // always equal to a outside a change
};

std::atomic<int> pairs_made{0};

Pair new_pair() {
  ++pairs_made;
  return {};
}

TEST(Guarded, MakesOnFirstUseChangesInPlaceAndResets) {
  static auto* store = new core::Guarded<Pair>(new_pair);
  pairs_made = 0;
  EXPECT_EQ(store->read([](const Pair& p) { return p.a; }), 0);
  EXPECT_EQ(store->with([](Pair& p) { return ++p.a; }), 1);
  EXPECT_EQ(store->with([](Pair& p) { return ++p.a; }), 2);
  EXPECT_EQ(store->read([](const Pair& p) { return p.a; }), 2);
  EXPECT_EQ(pairs_made, 1);

  store->reset();  // made again on the next use, not now
  EXPECT_EQ(pairs_made, 1);
  EXPECT_EQ(store->with([](Pair& p) { return p.a; }), 0);
  EXPECT_EQ(pairs_made, 2);

  store->reset(Pair{7, 7});  // held at once, the maker not called
  EXPECT_EQ(store->read([](const Pair& p) { return p.b; }), 7);
  EXPECT_EQ(pairs_made, 2);
}

TEST(Guarded, ConcurrentWritersAndReadersSeeEveryChangeWhole) {
  static auto* store = new core::Guarded<Pair>(new_pair);
  pairs_made = 0;
  constexpr int kThreads = 4;
  constexpr int kChanges = 2000;
  std::atomic<int> torn{0};
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&] {
        for (int i = 0; i < kChanges; ++i) {
          store->with([](Pair& p) {
            ++p.a;
            ++p.b;
          });
          if (!store->read([](const Pair& p) { return p.a == p.b; })) ++torn;
        }
      });
    }
  }
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(store->read([](const Pair& p) { return p.a; }), kThreads * kChanges);
  EXPECT_EQ(pairs_made, 1);  // concurrent first users made it once
}

}  // namespace
}  // namespace hx::test
