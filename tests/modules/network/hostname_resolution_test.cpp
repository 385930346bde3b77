// Reverse lookups: the module's pool with its deadline and bounds, the cache, and which names
// may be shown.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "fakes/fake_reverse_lookup.h"
#include "modules/network/hostname_cache.h"
#include "modules/network/hostname_resolution.h"
#include "network_test_support.h"

namespace hx::network {
namespace {

using namespace std::chrono_literals;
using test::NetworkTest;

// A cache entry: a name, or none for a lookup that found none.
std::optional<std::optional<std::string>> cached_as(std::optional<std::string> name) {
  // The outer optional says whether the cache has an entry, the inner one whether that entry holds
  // a name. Thus cached_as(std::nullopt) means "looked up, nothing found", which differs from an
  // address that was never stored.
  return std::make_optional(std::move(name));
}

// The parse result is dereferenced unchecked, so pass only literals that are valid addresses.
platform::IpAddress ip(const char* text) {
  return *platform::parse_ip_address(text);
}

// Puts a scripted resolver in place for each test. The pool is not a member because every test
// builds its own with the bounds it wants to exercise.
class LookupPool : public NetworkTest {
 protected:
  test::ScopedReverseLookup resolver_;
};

TEST_F(LookupPool, AnswersTheResolversNameWithinTheDeadline) {
  resolver_->answer("192.0.2.7", "host.example");
  // The three values are the number of threads, the number of lookups that may wait, and the
  // deadline. Ten seconds is long enough that a slow machine does not turn an answer into no name.
  ReverseLookupPool pool({4, 4, 10s});
  EXPECT_EQ(pool.lookup(ip("192.0.2.7")), "host.example");
  // The resolver has no answer for this address, and that gives the same result as a missed
  // deadline or a full pool: no name.
  EXPECT_EQ(pool.lookup(ip("192.0.2.8")), std::nullopt);
  EXPECT_EQ(pool.threads_started(), 1u) << "one lookup at a time needs one thread";
}

TEST_F(LookupPool, NeverRunsMoreThreadsThanItHasAndAnswersNoNameWhenFull) {
  resolver_->answer("192.0.2.7", "host.example");
  // Held lookups do not return until release(), so each one keeps its thread busy even after its
  // caller has given up.
  resolver_->hold();
  ReverseLookupPool pool({4, 4, 250ms});
  // Up to four lookups hold the threads and four more wait past their deadlines; the rest find
  // the pool full and answer at once, without asking the resolver.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(pool.lookup(ip("192.0.2.7")), std::nullopt) << i;
  // The thread count stays at 4 although ten lookups were made: a caller that gives up does not
  // free its thread, and no extra one is started in its place.
  EXPECT_EQ(pool.threads_started(), 4u);
  // These are upper bounds, not exact counts, because thread scheduling decides how many lookups
  // really reach the resolver.
  EXPECT_LE(resolver_->most_at_once(), 4u);
  EXPECT_LE(resolver_->asked().size(), 4u);

  resolver_->release();
  // A second pool shows that the resolver answers again, without depending on when the first
  // pool's threads become free. Its one question is the fifth allowed below: 4 + 1.
  ReverseLookupPool fresh({4, 4, 10s});
  EXPECT_EQ(fresh.lookup(ip("192.0.2.7")), "host.example");
  EXPECT_EQ(pool.threads_started(), 4u);
  // The lookups that waited had passed their deadlines: dropped, never asked.
  EXPECT_LE(resolver_->asked().size(), 5u);
}

TEST_F(LookupPool, WithoutAThreadEveryLookupFindsNoName) {
  resolver_->answer("192.0.2.7", "host.example");
  // The resolver does have a name for this address, so the missing answer comes from the pool
  // having no thread to ask with.
  ReverseLookupPool pool({0, 4, 10s});
  EXPECT_EQ(pool.lookup(ip("192.0.2.7")), std::nullopt);
  EXPECT_TRUE(resolver_->asked().empty());
}

TEST(HostNames, OnlyHostNameCharactersAndLengthsAreNames) {
  const std::string label63(63, 'a');
  // Three labels of 63 and their three dots make 192 characters, and 61 more give 253, the longest
  // valid name. Adding one "b" makes 254 while the last label is only 62 long, so that case fails
  // on the total length alone.
  const std::string name253 = label63 + "." + label63 + "." + label63 + "." + std::string(61, 'b');
  const struct {
    std::string name;
    bool valid;
  } cases[] = {
      {"host.example", true},
      {"a", true},
      {"xn--bcher-kva.example", true},
      {"HOST-1.Example.COM", true},
      {label63 + ".example", true},
      {name253, true},
      {std::string(64, 'a') + ".example", false},
      {name253 + "b", false},
      {"", false},
      {"bad_name.example", false},
      {"a..b", false},
      {".example", false},
      {"example.", false},
      {"host name", false},
      {"<script>alert(1)</script>", false},
      {"h\xC3\xB4st.example", false},
      {"host\nname", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_valid_host_name(c.name), c.valid);
  }
}

// The cache is reached through free functions and so is shared state, while the pool is passed in.
// The pool is declared after the resolver so that it is destroyed first, while the scripted
// resolver is still in place.
class Resolution : public NetworkTest {
 protected:
  test::ScopedReverseLookup resolver_;
  ReverseLookupPool pool_{{4, 4, 10s}};
};

TEST_F(Resolution, KeepsWhatALookupFoundAndAsksOnlyOnce) {
  resolver_->answer("192.0.2.7", "host.example");
  EXPECT_EQ(resolve_hostname("192.0.2.7", pool_), "host.example");
  // The second call must be answered from the cache; the list of asked addresses at the end would
  // show a repeat.
  EXPECT_EQ(resolve_hostname("192.0.2.7", pool_), "host.example");
  EXPECT_EQ(cached_hostname("192.0.2.7"), cached_as("host.example"));
  EXPECT_EQ(resolve_hostname("2001:db8::1", pool_), std::nullopt);
  // A lookup that found nothing is stored too, otherwise an address without a name would be asked
  // about on every refresh.
  EXPECT_EQ(cached_hostname("2001:db8::1"), cached_as(std::nullopt));
  EXPECT_EQ(resolver_->asked(), (std::vector<std::string>{"192.0.2.7", "2001:db8::1"}));
}

TEST_F(Resolution, LocalAddressesAreLocalhostWithoutALookupOrTheCache) {
  for (const char* address : {"*", "::", "::1", "0.0.0.0", "127.0.0.1"}) {
    SCOPED_TRACE(address);
    EXPECT_EQ(resolve_hostname(address, pool_), "localhost");
    // These answers are decided before the cache is touched, so they use up none of its limited
    // room.
    EXPECT_FALSE(hostname_cached(address));
  }
  EXPECT_TRUE(resolver_->asked().empty());
}

TEST_F(Resolution, WhatIsNoAddressOrNoValidNameIsKeptAsNoName) {
  const struct {
    const char* address;
    std::optional<std::string> answer;
  } cases[] = {
      {"fe80::1%7", "router.example"},    // a zone suffix: no address to look up
      {"192.0.2.1", "bad_name.example"},  // not a host name
      {"192.0.2.2", "<b>x</b>"},         {"192.0.2.3", "192.0.2.3"},  // only the address again
      {"2001:db8::3", "2001:db8::3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    // An address with a zone suffix does not parse, so no answer can be scripted for it. The
    // others are keyed by their canonical text, the form in which the resolver is asked.
    if (auto ip_address = platform::parse_ip_address(c.address))
      resolver_->answer(platform::ip_address_text(*ip_address), c.answer);
    EXPECT_EQ(resolve_hostname(c.address, pool_), std::nullopt);
    EXPECT_EQ(cached_hostname(c.address), cached_as(std::nullopt));
  }
}

TEST_F(Resolution, AnAnswerAfterTheDeadlineIsNoName) {
  resolver_->answer("192.0.2.9", "slow.example");
  resolver_->hold();
  ReverseLookupPool impatient({4, 4, 50ms});
  EXPECT_EQ(resolve_hostname("192.0.2.9", impatient), std::nullopt);
  resolver_->release();
  EXPECT_EQ(cached_hostname("192.0.2.9"), cached_as(std::nullopt));
  // The resolver is released and pool_ allows ten seconds, so a new lookup would find
  // slow.example. The stored "no name" wins: one missed deadline settles the address while its
  // entry stays cached.
  EXPECT_EQ(resolve_hostname("192.0.2.9", pool_), std::nullopt) << "never looked up again";
}

TEST_F(Resolution, AFullCacheStoresNothingMoreSoNewAddressesAreAskedAgain) {
  for (std::size_t i = 0; i < kHostnameCacheCapacity; ++i)
    remember_hostname("10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256), "n");
  ASSERT_EQ(cached_hostname_count(), kHostnameCacheCapacity);
  resolver_->answer("192.0.2.7", "host.example");
  EXPECT_EQ(resolve_hostname("192.0.2.7", pool_), "host.example");
  EXPECT_EQ(resolve_hostname("192.0.2.7", pool_), "host.example");
  EXPECT_FALSE(hostname_cached("192.0.2.7"));
  // Both calls got the right name, but neither could be stored, so each one cost a lookup.
  EXPECT_EQ(resolver_->asked().size(), 2u);
  // This address is the entry for index 0, so the call would be an update and need no extra room;
  // it is ignored all the same.
  remember_hostname("10.0.0.0", std::nullopt);
  EXPECT_EQ(cached_hostname("10.0.0.0"), cached_as("n")) << "a full cache replaces nothing either";
}

}  // namespace
}  // namespace hx::network
