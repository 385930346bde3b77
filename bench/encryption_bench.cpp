// File encryption through the module's own functions against OpenSSL's command-line tool on the
// same generated file, in one run: MiB/s and peak resident memory for each step, best of three,
// and the ratios. The program's steps run at two sizes, so that a peak that does not grow with the
// file can be seen.
//
//   halvorix_encryption_bench [MiB]      (default 1024)
//
// `openssl enc` refuses AEAD ciphers, so its reference is AES-256-CTR, GCM's keystream without
// the tag; `openssl speed -evp aes-256-gcm` is the in-memory ceiling of the cipher itself.

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "elapsed.h"
#include "generated_file.h"
#include "modules/encryption/file_encryption.h"
#include "scratch_folder.h"

extern char** environ;

namespace {

using hx::bench::generate_file;
using hx::bench::seconds_since;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kMiB = 1 << 20;
constexpr const char* kPassword = "benchmark password";
// Key and IV of the CTR reference, in the hex form `openssl enc -K -iv` takes.
constexpr const char* kCtrKey = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
constexpr const char* kCtrIv = "a0a1a2a3a4a5a6a7a8a9aaabacadaeaf";

// The process's peak resident set since the last reset, in MiB.
double own_peak_mib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

// Lets the next own_peak_mib() measure from now on.
void reset_own_peak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

struct Step {
  std::string what;
  double seconds;
  double peak_mib;
};

// The peak resident set of a running process, in MiB. It belongs to the program the process runs
// now: unlike the rusage of a child, it does not count the memory of the parent it was forked from.
double peak_mib_of(pid_t pid) {
  std::ifstream status(fmt::format("/proc/{}/status", pid));
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

// Runs a program with an argument vector, its standard output to `output` and its diagnostics
// to nowhere; its time, and its peak resident set as last seen while it ran.
Step run_program(const std::string& what, std::vector<std::string> args, const fs::path& output) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const auto start = Clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start " + args[0]);
  int status = 0;
  double peak = 0;
  for (;;) {
    const double seen = peak_mib_of(pid);
    const pid_t ended = ::waitpid(pid, &status, WNOHANG);
    if (ended == pid) break;
    if (ended < 0) throw std::runtime_error(what + ": waitpid failed");
    peak = std::max(peak, seen);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const double took = seconds_since(start);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(what + " failed");
  return {what, took, peak};
}

template <class F>
Step run_own(const std::string& what, F step) {
  reset_own_peak();
  const auto start = Clock::now();
  step();
  return {what, seconds_since(start), own_peak_mib()};
}

constexpr int kRuns = 3;

// The fastest of kRuns runs, with the highest peak any of them reached.
template <class F>
Step best_of_runs(F run_once) {
  Step best = run_once();
  for (int i = 1; i < kRuns; ++i) {
    Step next = run_once();
    const double peak = std::max(best.peak_mib, next.peak_mib);
    if (next.seconds < best.seconds) best = std::move(next);
    best.peak_mib = peak;
  }
  return best;
}

struct RoundTrip {
  Step encrypt;
  Step decrypt;
};

void print_step(const Step& step, std::uint64_t mib) {
  fmt::print("{:<46} {:>9.2f} s {:>9.1f} MiB/s {:>9.1f} MiB peak\n", step.what, step.seconds,
             static_cast<double>(mib) / std::max(step.seconds, 1e-9), step.peak_mib);
}

RoundTrip own_round_trip(const fs::path& folder, std::uint64_t mib) {
  const std::string plain = (folder / fmt::format("data-{}.bin", mib)).string();
  const std::string sealed = plain + ".enc";
  generate_file(plain, mib);
  RoundTrip trip;
  // Each encryption needs the plain file and no sealed one; each decryption the sealed file alone.
  auto encrypt_once = [&] {
    fs::remove(sealed);
    if (!fs::exists(plain)) throw std::runtime_error("the plain file is gone");
    return run_own(fmt::format("halvorix encrypt_file, {} MiB", mib), [&] {
      if (auto done = hx::encryption::encrypt_file(plain, kPassword); !done)
        throw std::runtime_error(done.error());
    });
  };
  auto decrypt_once = [&] {
    fs::remove(plain);
    auto step = run_own(fmt::format("halvorix decrypt_file, {} MiB", mib), [&] {
      if (auto done = hx::encryption::decrypt_file(sealed, kPassword); !done)
        throw std::runtime_error(done.error());
    });
    if (fs::file_size(plain) != mib * kMiB) throw std::runtime_error("the round trip lost bytes");
    return step;
  };
  trip.encrypt = best_of_runs(encrypt_once);  // the last one leaves the sealed file in place
  trip.decrypt = best_of_runs(decrypt_once);
  fs::remove(plain);
  fs::remove(sealed);
  print_step(trip.encrypt, mib);
  print_step(trip.decrypt, mib);
  return trip;
}

RoundTrip openssl_round_trip(const fs::path& folder, std::uint64_t mib) {
  const std::string plain = (folder / "openssl.bin").string();
  generate_file(plain, mib);
  const fs::path nothing = folder / "stdout.txt";
  auto enc = [&](const char* direction, const std::string& in, const std::string& out) {
    return std::vector<std::string>{"openssl", "enc",   direction, "-aes-256-ctr",
                                    "-K",      kCtrKey, "-iv",     kCtrIv,
                                    "-in",     in,      "-out",    out};
  };
  RoundTrip trip;
  trip.encrypt = best_of_runs([&] {
    return run_program(fmt::format("openssl enc -aes-256-ctr, {} MiB", mib),
                       enc("-e", plain, plain + ".ctr"), nothing);
  });
  trip.decrypt = best_of_runs([&] {
    return run_program(fmt::format("openssl enc -d -aes-256-ctr, {} MiB", mib),
                       enc("-d", plain + ".ctr", plain + ".out"), nothing);
  });
  fs::remove(plain);
  fs::remove(plain + ".ctr");
  fs::remove(plain + ".out");
  print_step(trip.encrypt, mib);
  print_step(trip.decrypt, mib);
  return trip;
}

// Throughput of ours over the reference's, and how the peak moved from the small file to the big.
void print_ratios(const RoundTrip& small, const RoundTrip& big, const RoundTrip& openssl,
                  std::uint64_t small_mib, std::uint64_t big_mib) {
  auto ratio_line = [](const char* what, const Step& ours, const Step& theirs) {
    const double ratio = theirs.seconds / std::max(ours.seconds, 1e-9);
    fmt::print("{}: halvorix / openssl enc -aes-256-ctr: {:.2f}x (goal >= 1.0x, {})\n", what, ratio,
               ratio >= 1.0 ? "met" : "NOT met");
  };
  auto peak_line = [&](const char* what, const Step& at_small, const Step& at_big) {
    fmt::print("{} peak RSS: {:.1f} MiB at {} MiB, {:.1f} MiB at {} MiB ({:+.1f} MiB)\n", what,
               at_small.peak_mib, small_mib, at_big.peak_mib, big_mib,
               at_big.peak_mib - at_small.peak_mib);
  };
  fmt::print("\n");
  ratio_line("encrypt", big.encrypt, openssl.encrypt);
  ratio_line("decrypt", big.decrypt, openssl.decrypt);
  peak_line("encrypt", small.encrypt, big.encrypt);
  peak_line("decrypt", small.decrypt, big.decrypt);
}

// The 1 MiB column of `openssl speed`, in MiB/s.
void openssl_speed(const fs::path& folder) {
  const fs::path output = folder / "speed.txt";
  run_program("openssl speed", {"openssl", "speed", "-evp", "aes-256-gcm", "-bytes", "1048576"},
              output);
  std::ifstream in(output);
  std::string last;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) last = line;
  }
  std::istringstream words(last);
  std::string word, value;
  while (words >> word) value = word;
  if (!value.ends_with('k')) throw std::runtime_error("unexpected openssl speed output: " + last);
  const double mib_per_second = std::stod(value) * 1000.0 / static_cast<double>(kMiB);
  fmt::print("{:<46} {:>31.1f} MiB/s  (in memory)\n",
             "openssl speed -evp aes-256-gcm, 1 MiB blocks", mib_per_second);
}

int run(std::uint64_t mib) {
  hx::bench::ScratchFolder scratch;
  // The registry of encrypted files goes to the scratch folder, not the user's.
  ::setenv("APPDATA", (scratch.path() / "appdata").c_str(), 1);
  fmt::print("Encrypting generated files in {} ...\n\n", scratch.path().string());
  fmt::print("{:<46} {:>11} {:>15} {:>14}\n", "step (best of 3)", "time", "throughput", "peak RSS");
  const auto small_mib = std::max<std::uint64_t>(mib / 16, 1);
  const auto small = own_round_trip(scratch.path(), small_mib);
  const auto big = own_round_trip(scratch.path(), mib);
  const auto openssl = openssl_round_trip(scratch.path(), mib);
  openssl_speed(scratch.path());
  print_ratios(small, big, openssl, small_mib, mib);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::uint64_t mib = argc > 1 ? std::stoull(argv[1]) : 1024;
    return run(std::max<std::uint64_t>(mib, 1));
  } catch (const std::exception& e) {
    fmt::print(stderr, "halvorix_encryption_bench: {}\n", e.what());
    return 1;
  }
}
