// The hardening store under load: 100,000 `log_security_event` appends; verification of that
// chain next to coreutils' `sha256sum` over a file of exactly the bytes the verification hashes;
// and `check_rate_limit` from 1 and 8 threads on distinct keys (none refused), then 100,000
// calls from 8 threads on one shared key, whose counts must all add up. The clock stands still,
// so that no count is cleared by a quiet gap while it runs.
//
//   halvorix_hardening_bench [ENTRIES]      (default 100000)

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "elapsed.h"
#include "fakes/fixed_clock.h"
#include "modules/security_hardening/hardening_store.h"
#include "modules/security_hardening/rate_limiter.h"
#include "modules/security_hardening/secure_log.h"
#include "platform/tool_runner.h"
#include "scratch_folder.h"
#include "support/process_resets.h"

namespace {

namespace security_hardening = hx::security_hardening;
using hx::bench::seconds_since;
using Clock = std::chrono::steady_clock;

constexpr int kRepeats = 3;
constexpr int kRateCalls = 100'000;
constexpr int kThreads = 8;
// Below the global per-minute limit of 1,000, so that no distinct key is ever refused.
constexpr int kCallsPerKey = 500;

template <class F>
double best_seconds(F&& work) {
  double best = 1e300;
  for (int i = 0; i < kRepeats; ++i) {
    const auto start = Clock::now();
    work();
    best = std::min(best, seconds_since(start));
  }
  return best;
}

double appends_per_second(int entries) {
  const auto start = Clock::now();
  for (int i = 0; i < entries; ++i) {
    security_hardening::log_security_event(
        security_hardening::LogLevel::Info, "authentication",
        fmt::format("user u{} signed in from 10.0.{}.{} with token=t{:08x}", i, i / 256 % 256,
                    i % 256, i * 2654435761u),
        "bench", fmt::format("user-{}", i % 97), std::nullopt,
        {{"attempt", std::to_string(i % 5)}, {"client", "desktop"}, {"api_key", "k"}});
  }
  return entries / seconds_since(start);
}

// The kept trail, the hash its oldest entry follows (the last dropped one's once the trail is
// full) and its head.
std::deque<security_hardening::AuditTrailEntry> stored_trail(std::string& start,
                                                             std::string& head) {
  return security_hardening::hardening_store().with(
      [&](const security_hardening::HardeningContents& c) {
        start = c.log_chain_start;
        head = c.logging.log_integrity_hash;
        return c.logging.audit_trail;
      });
}

// The bytes the verification hashes: each entry's previous hash followed by its bytes.
std::string hashed_bytes(const std::deque<security_hardening::AuditTrailEntry>& trail,
                         const std::string& start) {
  std::string bytes;
  std::string previous = start;
  for (const auto& entry : trail) {
    bytes += previous;
    bytes += security_hardening::entry_bytes(entry);
    previous = entry.hash;
  }
  return bytes;
}

void compare_verification(int entries) {
  std::string start;
  std::string head;
  const auto trail = stored_trail(start, head);
  const auto bytes = hashed_bytes(trail, start);
  const double mib = static_cast<double>(bytes.size()) / (1024.0 * 1024.0);
  bool intact = false;
  const double verify =
      best_seconds([&] { intact = security_hardening::check_chain(trail, start, head).intact; });
  if (!intact) throw std::runtime_error("the benchmark's own chain does not verify");

  hx::bench::ScratchFolder scratch;
  const auto file = (scratch.path() / "chain.bin").string();
  std::ofstream(file, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  const double tool = best_seconds([&] {
    auto ran = hx::platform::tool_runner().run(
        {"sha256sum", {file}, std::nullopt, std::chrono::minutes(5)});
    if (!ran || ran->exit_code != 0) throw std::runtime_error("sha256sum did not run");
  });
  const double ours = mib / verify;
  const double theirs = mib / tool;
  fmt::print(
      "verify_log_integrity over the {} entries kept of {} ({:.1f} MiB hashed): {:.0f} MiB/s "
      "({:.1f} "
      "ms)\n",
      trail.size(), entries, mib, ours, verify * 1e3);
  fmt::print("sha256sum over the same bytes: {:.0f} MiB/s ({:.1f} ms, process start included)\n",
             theirs, tool * 1e3);
  fmt::print("ratio: {:.2f} of sha256sum's rate (reach: at least 0.25) {}\n", ours / theirs,
             ours / theirs >= 0.25 ? "met" : "NOT MET");
}

// Each of `threads` threads makes kRateCalls / threads calls on keys of its own.
double distinct_checks_per_second(int threads) {
  std::atomic<int> refused{0};
  const auto start = Clock::now();
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      for (int i = 0; i < kRateCalls / threads; ++i) {
        auto key = fmt::format("t{}-k{}", t, i / kCallsPerKey);
        if (!security_hardening::check_rate_limit(key, "api", std::nullopt)) ++refused;
      }
    });
  }
  for (auto& worker : workers) worker.join();
  const double rate = kRateCalls / seconds_since(start);
  if (refused != 0)
    throw std::runtime_error(fmt::format("{} distinct-key calls refused", refused.load()));
  return rate;
}

// Every call on one key: allowed + refused = calls, 1,000 allowed, and the store's counters agree.
void shared_key_adds_up() {
  hx::security_hardening::reset_hardening_store();
  std::atomic<int> allowed{0};
  std::atomic<int> refused{0};
  const auto start = Clock::now();
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&] {
      for (int i = 0; i < kRateCalls / kThreads; ++i) {
        ++(security_hardening::check_rate_limit("shared", "api", std::nullopt) ? allowed : refused);
      }
    });
  }
  for (auto& worker : workers) worker.join();
  const double rate = kRateCalls / seconds_since(start);
  const auto status = security_hardening::get_rate_limiting_status();
  const auto blocks = security_hardening::hardening_store().with(
      [](const security_hardening::HardeningContents& c) { return c.metrics.rate_limit_blocks; });
  const auto events = security_hardening::get_security_events(kRateCalls);
  const auto& usage = status.current_usage.at("shared");
  const bool adds_up =
      allowed + refused == kRateCalls && allowed == 1000 && usage.minute_count == 1001 &&
      // The list of blocked requests keeps its newest entries only.
      status.blocked_requests.size() ==
          std::min(static_cast<std::size_t>(refused - 1), security_hardening::kListCapacity) &&
      blocks == static_cast<std::uint32_t>(refused.load()) && events.size() == 1;
  fmt::print("check_rate_limit, {} threads on one key: {:.0f} checks/s\n", kThreads, rate);
  fmt::print(
      "  calls {} = allowed {} + refused {}; minute_count {}, blocked requests {}, "
      "rate_limit_blocks {}, events {}: {}\n",
      kRateCalls, allowed.load(), refused.load(), usage.minute_count,
      status.blocked_requests.size(), blocks, events.size(),
      adds_up ? "every count adds up" : "COUNTS LOST");
  if (!adds_up) throw std::runtime_error("a count was lost");
}

int run(int entries) {
  auto still =
      std::make_shared<hx::test::FixedClock>(std::chrono::sys_days{std::chrono::March / 1 / 2026});
  hx::platform::set_clock(still);
  hx::security_hardening::reset_hardening_store();
  const double appends = appends_per_second(entries);
  fmt::print("log_security_event: {:.0f} appends/s over {} entries (reach: at least 50,000) {}\n",
             appends, entries, appends >= 50'000 ? "met" : "NOT MET");
  compare_verification(entries);
  hx::security_hardening::reset_hardening_store();
  for (int threads : {1, kThreads}) {
    fmt::print("check_rate_limit, {} thread(s) on distinct keys, none refused: {:.0f} checks/s\n",
               threads, distinct_checks_per_second(threads));
  }
  shared_key_adds_up();
  hx::platform::set_clock(nullptr);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc > 1 ? std::max(1, std::stoi(argv[1])) : 100'000);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "hardening bench: %s\n", e.what());
    return 1;
  }
}
