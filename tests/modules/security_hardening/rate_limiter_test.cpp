// The rate limiter on a clock that stands still: limits, cooldown, quiet gaps, limit choice and
// concurrent callers on one key.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "modules/security_hardening/hardening_fixture.h"
#include "modules/security_hardening/rate_limiter.h"

namespace hx::test {
namespace {

using ipc::Json;
using namespace std::chrono_literals;

// Drives check_rate_limit on a clock the tests move themselves, so that minutes, cooldowns and
// quiet hours pass exactly when a test says so. A check is counted under its key, while the user
// and the endpoint choose which limits apply. The results are read back through the status, the
// metrics, the dashboard and the events, which must agree on every refusal counted. States that
// would take too many calls to reach, such as a full tracker, are written straight into the store
// with with_store.
class RateLimiting : public Hardening {
 protected:
  // A refusal is a successful command that answers false, so it goes through success() too. With
  // no user given, the endpoint's limits or the global ones apply.
  bool check(const std::string& key = "client", Json user = nullptr) {
    return success("check_rate_limit", {{"key", key}, {"endpoint", "api"}, {"userId", user}})
        .get<bool>();
  }
  Json usage(const std::string& key = "client") {
    return success("get_rate_limiting_status")["current_usage"][key];
  }
  // Sends `count` checks of one key quickly; answers how many were allowed.
  int allowed_of(int count, const std::string& key = "client") {
    int allowed = 0;
    for (int i = 0; i < count; ++i) allowed += check(key) ? 1 : 0;
    return allowed;
  }
  Json status() { return success("get_rate_limiting_status"); }
  // Fills the tracker up to its cap with quiet keys "k0"... , each counted once, "k0" the
  // quietest; the first `blocked` of them cooling down until 09:05.
  void fill_tracker(std::size_t blocked = 0) {
    with_store([&](security_hardening::HardeningContents& c) {
      for (std::size_t i = 0; i < security_hardening::kMaxTrackedKeys; ++i) {
        auto key = "k" + std::to_string(i);
        // One minute count, one hour count, and a last request one microsecond after the previous
        // key's, so no two keys are equally quiet.
        security_hardening::RateLimitUsage usage{
            key, 1, 1, kHardeningStart + std::chrono::microseconds(i), {}};
        if (i < blocked) usage.blocked_until = kHardeningStart + 5min;
        c.rate_limiting.current_usage.emplace(key, usage);
      }
    });
    // Moves past the latest of those requests, so a newcomer's request is later than each tracked
    // one, yet far from the end of the cooldown at 09:05.
    clock_->advance(1s);
  }
  void set_limits(security_hardening::RateLimitConfig config, const std::string& endpoint,
                  const std::string& user) {
    // An empty name leaves that table untouched, so a test can set one kind of limit without the
    // other.
    with_store([&](security_hardening::HardeningContents& c) {
      if (!endpoint.empty()) c.rate_limiting.endpoint_limits[endpoint] = config;
      if (!user.empty()) c.rate_limiting.user_limits[user] = config;
    });
  }
};

TEST_F(RateLimiting, TheFirstCallCountsOneInBothCounters) {
  EXPECT_TRUE(check());
  auto counted = usage();
  EXPECT_EQ(ipc::to_compact(counted),
            R"({"key":"client","minute_count":1,"hour_count":1,)"
            R"("last_request":"2026-03-01T09:00:00Z","blocked_until":null})");
}

// The call that passes the limit is itself counted, hence 1,001, and starts the cooldown: 09:00
// plus 300 seconds. It adds one block and the one event, but the list of blocked requests stays
// empty, since that holds calls refused afterwards.
TEST_F(RateLimiting, TheThousandAndFirstCallStartsACooldown) {
  EXPECT_EQ(allowed_of(1000), 1000);
  EXPECT_FALSE(check());
  auto status = success("get_rate_limiting_status");
  EXPECT_EQ(status["current_usage"]["client"]["minute_count"], 1001);
  EXPECT_EQ(status["current_usage"]["client"]["blocked_until"], "2026-03-01T09:05:00Z");
  EXPECT_TRUE(status["blocked_requests"].empty());
  EXPECT_EQ(success("get_hardening_metrics")["rate_limit_blocks"], 1);
  auto recorded = events();
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0]["event_type"], "RateLimitExceeded");
  EXPECT_EQ(recorded[0]["severity"], "Medium");
  EXPECT_EQ(recorded[0]["description"], "Rate limit exceeded for client");
  EXPECT_EQ(recorded[0]["source"], "rate_limiting");
  EXPECT_EQ(ipc::to_compact(recorded[0]["details"]),
            R"({"key":"client","endpoint":"api","minute_count":1001,"hour_count":1001})");
}

TEST_F(RateLimiting, ACallDuringTheCooldownIsListedAndTheFirstAfterItCountsAfresh) {
  allowed_of(1001);
  clock_->advance(299s);
  EXPECT_FALSE(check());
  auto status = success("get_rate_limiting_status");
  ASSERT_EQ(status["blocked_requests"].size(), 1u);
  auto blocked = status["blocked_requests"][0];
  // The key is what fills client_ip.
  EXPECT_EQ(blocked["client_ip"], "client");
  EXPECT_EQ(blocked["user_agent"], "unknown");
  EXPECT_EQ(blocked["endpoint"], "api");
  EXPECT_EQ(blocked["reason"], "Rate limit exceeded");
  EXPECT_EQ(blocked["timestamp"], "2026-03-01T09:04:59Z");
  EXPECT_EQ(blocked["retry_after"], status["current_usage"]["client"]["blocked_until"]);
  EXPECT_EQ(status["current_usage"]["client"]["minute_count"], 1001) << "counts unchanged";
  EXPECT_EQ(success("get_hardening_metrics")["rate_limit_blocks"], 2);
  EXPECT_EQ(events().size(), 1u) << "no event during the cooldown";

  clock_->advance(1s);  // exactly at blocked_until
  // The cooldown ends at blocked_until itself, not after it. Both counters restart at 1, the
  // hour's too, although less than an hour has passed.
  EXPECT_TRUE(check());
  auto counted = usage();
  EXPECT_EQ(counted["minute_count"], 1);
  EXPECT_EQ(counted["hour_count"], 1);
  EXPECT_TRUE(counted["blocked_until"].is_null());
}

TEST_F(RateLimiting, OnlyAQuietGapClearsACounter) {
  struct Case {
    std::chrono::nanoseconds gap;
    int minute_count;
    int hour_count;
  };
  // A gap of exactly 60 seconds already clears the minute, and one of exactly 3,600 the hour as
  // well. A clock that steps back 5 seconds clears nothing, so both go on to 2.
  for (const auto& [gap, minute, hour] : std::vector<Case>{
           {59'900ms, 2, 2}, {60s, 1, 2}, {3599s, 1, 2}, {3600s, 1, 1}, {-5s, 2, 2}}) {
    SCOPED_TRACE(gap.count());
    // The store is reset but the clock is not, so each case starts where the last one ended; the
    // gap between the two checks is what matters.
    security_hardening::reset_hardening_store();
    check();
    clock_->advance(gap);
    EXPECT_TRUE(check());
    EXPECT_EQ(usage()["minute_count"], minute);
    EXPECT_EQ(usage()["hour_count"], hour);
  }
}

TEST_F(RateLimiting, TheUsersLimitsComeFirstThenTheEndpointsThenTheGlobalOnes) {
  set_limits({2, 100, 10, 60}, "api", "");
  set_limits({1, 100, 10, 60}, "", "alice");
  // Alice's own limit of 1 applies although the endpoint would allow 2. Separate keys keep her
  // count out of bob's.
  EXPECT_TRUE(check("a", "alice"));
  EXPECT_FALSE(check("a", "alice")) << "alice's limit of 1";
  EXPECT_TRUE(check("b", "bob"));
  EXPECT_TRUE(check("b", "bob"));
  EXPECT_FALSE(check("b", "bob")) << "bob has none: the endpoint's limit of 2";
  EXPECT_EQ(usage("b")["blocked_until"], "2026-03-01T09:01:00Z") << "its cooldown of 60 s";
  with_store(
      [](security_hardening::HardeningContents& c) { c.rate_limiting.endpoint_limits.clear(); });
  // With the endpoint's entry gone and no user given, 1,000 of 1,001 calls pass.
  EXPECT_EQ(allowed_of(1001, "c"), 1000) << "neither: the global limit";
}

TEST_F(RateLimiting, ADisabledLimiterAllowsAllAndStoresNothing) {
  with_store([](security_hardening::HardeningContents& c) { c.rate_limiting.enabled = false; });
  // 100 more than the global limit, so an active limiter would have refused some.
  EXPECT_EQ(allowed_of(1100), 1100);
  auto status = success("get_rate_limiting_status");
  EXPECT_TRUE(status["current_usage"].empty());
  EXPECT_EQ(success("get_hardening_metrics")["rate_limit_blocks"], 0);
}

TEST_F(RateLimiting, EightThreadsOnOneKeyLoseNoCount) {
  constexpr int kThreads = 8;
  constexpr int kCalls = 130;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kCalls; ++i) {
        harness_.send("check_rate_limit", {{"key", "shared"}, {"endpoint", "api"}});
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // Sending does not wait for an answer, so joining the threads is not enough; all 1,040 replies
  // must be in before they are read.
  ASSERT_TRUE(harness_.wait_for_replies(kThreads * kCalls));
  int allowed = 0;
  for (const auto& reply : harness_.replies()) allowed += reply.value.get<bool>() ? 1 : 0;
  EXPECT_EQ(allowed, 1000);
  auto status = success("get_rate_limiting_status");
  auto shared = status["current_usage"]["shared"];
  EXPECT_EQ(shared["minute_count"], 1001);
  EXPECT_EQ(shared["blocked_until"], "2026-03-01T09:05:00Z");
  // Of 1,040 calls 1,000 are allowed, one starts the cooldown, and the other 39 are refused during
  // it and listed. Blocks therefore come to 40, and the count stays at 1,001 because refused calls
  // in a cooldown are not counted. Only the call that starts it records an event.
  ASSERT_EQ(status["blocked_requests"].size(), 39u);
  for (const auto& blocked : status["blocked_requests"]) {
    EXPECT_EQ(blocked["retry_after"], shared["blocked_until"]);
  }
  EXPECT_EQ(success("get_hardening_metrics")["rate_limit_blocks"], 40);
  EXPECT_EQ(events().size(), 1u);
}

TEST_F(RateLimiting, ASpentKeyIsForgotten) {
  struct Case {
    const char* what;
    int calls;  // 1001 blocks the key
    std::chrono::nanoseconds wait;
    bool kept;
  };
  // A counting key is spent once its hour counter would clear, a blocked one as soon as its
  // cooldown ends, here after only five minutes. Both edges are inclusive.
  for (const auto& [what, calls, wait, kept] :
       std::vector<Case>{{"counting, 59 min quiet", 1, 59min, true},
                         {"counting, an hour quiet", 1, 60min, false},
                         {"cooling down", 1001, 299s, true},
                         {"cooldown over", 1001, 300s, false}}) {
    SCOPED_TRACE(what);
    security_hardening::reset_hardening_store();
    allowed_of(calls);
    clock_->advance(wait);
    check("other");  // a check of another key forgets spent keys
    // Looks into the store itself before asking for the status, which shows that the key was
    // really removed and not merely left out of an answer.
    EXPECT_EQ(with_store([](const security_hardening::HardeningContents& c) {
                return c.rate_limiting.current_usage.contains("client");
              }),
              kept);
    EXPECT_EQ(status()["current_usage"].contains("client"), kept);
    // The check above put "other" in the tracker, so the count is 2 with client kept and 1
    // without.
    EXPECT_EQ(success("get_security_hardening_dashboard")["rate_limiting"]["active_counters"],
              kept ? 2 : 1);
  }
}

TEST_F(RateLimiting, ANewKeyBeyondTheCapTakesTheQuietestUnblockedKeysPlace) {
  fill_tracker(/*blocked=*/3);  // k0..k2 cool down; k3 is the quietest of the others
  EXPECT_TRUE(check("newcomer"));
  auto usage = status()["current_usage"];
  EXPECT_EQ(usage.size(), security_hardening::kMaxTrackedKeys);
  EXPECT_TRUE(usage.contains("newcomer"));
  // The blocked k0 to k2 are quieter than k3 but are passed over, so k3 makes room.
  EXPECT_FALSE(usage.contains("k3"));
  for (const char* key : {"k0", "k1", "k2", "k4"}) EXPECT_TRUE(usage.contains(key)) << key;
  EXPECT_FALSE(check("k0")) << "a flood of new keys lifts no block";
}

TEST_F(RateLimiting, WhenEveryTrackedKeyCoolsDownANewKeyIsRefusedAndNotTracked) {
  fill_tracker(/*blocked=*/security_hardening::kMaxTrackedKeys);
  // No key can give up its place without ending a cooldown early. The newcomer is refused and
  // listed with its own reason, but gets no counter.
  EXPECT_FALSE(check("newcomer"));
  auto answered = status();
  EXPECT_EQ(answered["current_usage"].size(), security_hardening::kMaxTrackedKeys);
  EXPECT_FALSE(answered["current_usage"].contains("newcomer"));
  ASSERT_EQ(answered["blocked_requests"].size(), 1u);
  EXPECT_EQ(answered["blocked_requests"][0]["client_ip"], "newcomer");
  EXPECT_EQ(answered["blocked_requests"][0]["reason"], "Rate limiter full");
  EXPECT_EQ(answered["blocked_requests"][0]["retry_after"], "2026-03-01T09:05:00Z");
  EXPECT_EQ(success("get_hardening_metrics")["rate_limit_blocks"], 1);

  clock_->advance(5min);  // every cooldown over: all spent
  EXPECT_TRUE(check("newcomer"));
  // The clock stands at 09:05:01, so the check drops every old key and the newcomer is the only
  // one left.
  EXPECT_EQ(status()["current_usage"].size(), 1u);
}

TEST_F(RateLimiting, ManyKeysKeepTheTrackerAndItsReplyAtTheCap) {
  for (std::size_t i = 0; i < security_hardening::kMaxTrackedKeys + 50; ++i) {
    ASSERT_TRUE(check("key-" + std::to_string(i)));
    // Orders the keys by age. The whole run takes about ten seconds of clock time, so keys leave
    // because of the cap and not because an hour has passed; the 50 oldest, key-0 to key-49, are
    // gone.
    clock_->advance(1ms);
  }
  auto usage = status()["current_usage"];
  EXPECT_EQ(usage.size(), security_hardening::kMaxTrackedKeys);
  for (const char* gone : {"key-0", "key-49"}) EXPECT_FALSE(usage.contains(gone)) << gone;
  for (const char* kept : {"key-50", "key-10049"}) EXPECT_TRUE(usage.contains(kept)) << kept;
}

TEST_F(RateLimiting, TheBlockedRequestListKeepsItsNewest) {
  allowed_of(1001);
  for (std::size_t i = 0; i < security_hardening::kListCapacity + 5; ++i) {
    // Goes around check(), which fixes the endpoint, because here the endpoint numbers the refused
    // calls. The first five, "0" to "4", drop out of the list.
    harness_.success("check_rate_limit", {{"key", "client"}, {"endpoint", std::to_string(i)}});
  }
  auto blocked = status()["blocked_requests"];
  ASSERT_EQ(blocked.size(), security_hardening::kListCapacity);
  EXPECT_EQ(blocked.front()["endpoint"], "5");
  EXPECT_EQ(blocked.back()["endpoint"], std::to_string(security_hardening::kListCapacity + 4));
  // The call that started the cooldown adds one to the capacity plus five refused during it.
  EXPECT_EQ(success("get_hardening_metrics")["rate_limit_blocks"],
            security_hardening::kListCapacity + 6);
}

// Every refusal counts once in both figures; "today" is the local calendar day.
TEST_F(RateLimiting, BlockedTodayAndTotalBlockedCountTheSameRefusals) {
  allowed_of(1200);  // 1,000 allowed, one refusal starts the cooldown, 199 during it
  auto figures = success("get_security_hardening_dashboard")["rate_limiting"];
  EXPECT_EQ(figures["blocks_today"], 200);
  EXPECT_EQ(figures["blocked_requests"], 200);
  clock_->advance(24h);
  figures = success("get_security_hardening_dashboard")["rate_limiting"];
  EXPECT_EQ(figures["blocks_today"], 0) << "a new day";
  EXPECT_EQ(figures["blocked_requests"], 200);
  // The cooldown is long over, so this call is allowed, and an allowed call leaves today's figure
  // at 0.
  check();
  EXPECT_EQ(success("get_security_hardening_dashboard")["rate_limiting"]["blocks_today"], 0);
}

}  // namespace
}  // namespace hx::test
