// The image check and the vision request body for a 5 MiB image, beside `base64 -d` and
// `openssl base64 -d -A` decoding the same text in the same run: best of three, MiB/s of decoded
// image. The check decodes the whole text strictly, so it should keep up with `base64 -d`.
//
//   halvorix_vision_bench

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "elapsed.h"
#include "modules/agent/vision_requests.h"
#include "platform/base64.h"
#include "platform/image_check.h"
#include "scratch_folder.h"

extern char** environ;

namespace {

using hx::bench::seconds_since;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 3;
constexpr double kMiB = 1 << 20;

// A PNG signature and then bytes that no decoder can take a short cut through.
std::string image_bytes() {
  std::string bytes("\x89PNG\r\n\x1a\n", 8);
  std::uint64_t state = 0x9e3779b97f4a7c15ULL;
  while (bytes.size() < hx::platform::kMaxImageBytes) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    bytes.push_back(static_cast<char>(state));
  }
  return bytes;
}

template <class F>
double best_of(F step) {
  double best = 1e9;
  for (int i = 0; i < kRounds; ++i) {
    const auto start = Clock::now();
    step();
    best = std::min(best, seconds_since(start));
  }
  return best;
}

// One run of a program with an argument vector, its output to nowhere.
void run_quietly(std::vector<std::string> args) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (spawned != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0)
    throw std::runtime_error(args[0] + " failed");
}

void print(const char* what, double seconds) {
  fmt::print("{:<34} {:>8.1f} MiB/s  ({:.4f} s)\n", what,
             hx::platform::kMaxImageBytes / kMiB / seconds, seconds);
}

}  // namespace

int main() {
  const std::string text = hx::platform::base64_encode(image_bytes());
  hx::bench::ScratchFolder scratch;
  const auto file = scratch.path() / "image.b64";
  std::ofstream(file, std::ios::binary) << text;

  fmt::print("vision: a {:.0f} MiB image as {} characters of Base64, best of {}\n",
             hx::platform::kMaxImageBytes / kMiB, text.size(), kRounds);
  const double check = best_of([&] {
    if (!hx::platform::check_base64_image(text)) throw std::runtime_error("image refused");
  });
  print("image check", check);
  print("vision body", best_of([&] {
          auto url = hx::agent::image_data_url(text);
          if (!url || hx::agent::vision_body("prompt", *url, 0.3F, true).empty())
            throw std::runtime_error("no body");
        }));
  const double coreutils = best_of([&] { run_quietly({"base64", "-d", file.string()}); });
  print("base64 -d", coreutils);
  print("openssl base64 -d -A", best_of([&] {
          run_quietly({"openssl", "base64", "-d", "-A", "-in", file.string()});
        }));
  const bool keeps_up = check <= 2 * coreutils;
  fmt::print("image check at {:.0f}% of base64 -d's throughput: {}\n", 100 * coreutils / check,
             keeps_up ? "at least half, as it should" : "BELOW HALF");
  return keeps_up ? 0 : 1;
}
