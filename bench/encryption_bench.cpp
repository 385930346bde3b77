// File encryption through the module's own functions against OpenSSL's command-line tool on the
// same generated file, in one run: MiB/s and peak resident memory for each step. The program's
// steps run at two sizes, so that a peak that does not grow with the file can be seen.
//
//   halvorix_encryption_bench [MiB]      (default 1024)
//
// `openssl enc` refuses AEAD ciphers, so its reference is AES-256-CTR, GCM's keystream without
// the tag; `openssl speed -evp aes-256-gcm` is the in-memory ceiling of the cipher itself.

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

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

void print_step(const Step& step, std::uint64_t mib) {
  fmt::print("{:<46} {:>9.2f} s {:>9.1f} MiB/s {:>9.1f} MiB peak\n", step.what, step.seconds,
             static_cast<double>(mib) / std::max(step.seconds, 1e-9), step.peak_mib);
}

void own_round_trip(const fs::path& folder, std::uint64_t mib) {
  const std::string plain = (folder / fmt::format("data-{}.bin", mib)).string();
  generate_file(plain, mib);
  print_step(run_own(fmt::format("halvorix encrypt_file, {} MiB", mib),
                     [&] {
                       if (auto done = hx::encryption::encrypt_file(plain, kPassword); !done)
                         throw std::runtime_error(done.error());
                     }),
             mib);
  fs::remove(plain);
  print_step(run_own(fmt::format("halvorix decrypt_file, {} MiB", mib),
                     [&] {
                       if (auto done = hx::encryption::decrypt_file(plain + ".enc", kPassword);
                           !done)
                         throw std::runtime_error(done.error());
                     }),
             mib);
  if (fs::file_size(plain) != mib * kMiB) throw std::runtime_error("the round trip lost bytes");
  fs::remove(plain);
  fs::remove(plain + ".enc");
}

void openssl_round_trip(const fs::path& folder, std::uint64_t mib) {
  const std::string plain = (folder / "openssl.bin").string();
  generate_file(plain, mib);
  const fs::path nothing = folder / "stdout.txt";
  auto enc = [&](const char* direction, const std::string& in, const std::string& out) {
    return std::vector<std::string>{"openssl", "enc",   direction, "-aes-256-ctr",
                                    "-K",      kCtrKey, "-iv",     kCtrIv,
                                    "-in",     in,      "-out",    out};
  };
  print_step(run_program(fmt::format("openssl enc -aes-256-ctr, {} MiB", mib),
                         enc("-e", plain, plain + ".ctr"), nothing),
             mib);
  print_step(run_program(fmt::format("openssl enc -d -aes-256-ctr, {} MiB", mib),
                         enc("-d", plain + ".ctr", plain + ".out"), nothing),
             mib);
  fs::remove(plain);
  fs::remove(plain + ".ctr");
  fs::remove(plain + ".out");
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
  fmt::print("{:<46} {:>11} {:>15} {:>14}\n", "step", "time", "throughput", "peak RSS");
  own_round_trip(scratch.path(), std::max<std::uint64_t>(mib / 16, 1));
  own_round_trip(scratch.path(), mib);
  openssl_round_trip(scratch.path(), mib);
  openssl_speed(scratch.path());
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
