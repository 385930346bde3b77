// Speech and the briefing's telemetry beside the system's own tools, in one run:
//   - narrate_dossier's procedure (request, read, Base64) against a loopback server answering
//     MIB MiB of audio, beside `curl -s URL | base64 -w0 >/dev/null` on the same server;
//   - the Base64 encoder beside `base64 -w0` on the same bytes;
//   - the briefing's telemetry (two readings of the machine and the emulated `netstat -an`) with
//     SOCKETS extra sockets open, beside `ps -e` plus net-tools' `netstat -tan`.
//
//   halvorix_speech_bench [MIB] [SOCKETS]      (default 16 and 10000; MIB at most 32)

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "bench_sockets.h"
#include "elapsed.h"
#include "emulated_host.h"
#include "modules/agent/briefing_telemetry.h"
#include "modules/agent/speech.h"
#include "platform/base64.h"
#include "platform/clock.h"
#include "platform/credential_store.h"
#include "platform/tool_runner.h"
#include "scratch_folder.h"

// Times the program's speech and telemetry code against command-line tools and prints rates, times
// and ratios. The speech half starts an HTTP server inside this process, points the speech code at
// it through an environment variable and an in-memory credential store, then measures our path and
// the tools on the same bytes. The telemetry half sets one snapshot of the machine beside ps and
// netstat. Both rest on a timing helper that gives nothing when a round fails, so a missing figure
// travels as an empty optional down to the printed ratio. A missed bound is printed but does not
// change the exit code.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using hx::bench::seconds_since;

constexpr int kRounds = 3;
constexpr double kMiB = 1024.0 * 1024.0;

// Answers every request on 127.0.0.1 with the same audio, one connection at a time.
class AudioServer {
 public:
  // The address is zero-initialised, so bind asks for port 0 and the kernel picks a free one,
  // which getsockname then reads back for url(). The thread starts last, when the listener and the
  // body are ready for it.
  explicit AudioServer(std::string body) : body_(std::move(body)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      throw std::runtime_error("cannot listen on 127.0.0.1");
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  // The order matters. The flag is set first, so that when shutdown wakes the blocked accept4 the
  // loop sees it and ends. The descriptor is closed only after the join, so serve() cannot call
  // accept on a number that has already been given to another file.
  ~AudioServer() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  AudioServer(const AudioServer&) = delete;
  AudioServer& operator=(const AudioServer&) = delete;

  std::string url() const { return fmt::format("http://127.0.0.1:{}/audio", port_); }

 private:
  void serve() {
    while (!stopping_) {
      const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      // A failed accept goes back to the loop condition, which is also how the thread leaves after
      // the destructor's shutdown.
      if (connection < 0) continue;
      if (read_request(connection)) {
        const std::string head = fmt::format(
            "HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nContent-Length: {}\r\n"
            "Connection: close\r\n\r\n",
            body_.size());
        // One stream of bytes: no wait for an acknowledgement between the head and the body.
        (void)(write_all(connection, head, MSG_MORE) && write_all(connection, body_, 0));
      }
      ::close(connection);
    }
  }

  // The head and a body of its Content-Length; false when the peer went away first.
  static bool read_request(int connection) {
    // The whole request is taken in before the answer, because closing a TCP socket with unread
    // input can reset the connection and cut off the reply. Until the blank line is found only the
    // head matters; after it, wanted holds the full length of head and body together.
    std::string received;
    char buffer[16384];
    std::size_t head_end = std::string::npos;
    std::size_t wanted = 0;
    while (head_end == std::string::npos || received.size() < wanted) {
      const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
      if (got <= 0) return false;
      received.append(buffer, static_cast<std::size_t>(got));
      if (head_end != std::string::npos) continue;
      head_end = received.find("\r\n\r\n");
      if (head_end == std::string::npos) continue;
      // The 4 is the blank line's own "\r\n\r\n". With the head ending at 200 and a Content-Length
      // of 50, reading goes on until 254 bytes are in; body bytes that came along with the head
      // are already counted.
      wanted = head_end + 4 + content_length(received.substr(0, head_end));
    }
    return true;
  }

  static std::size_t content_length(const std::string& head) {
    // Header names are case-insensitive in HTTP, so the search runs on a lower-case copy. The
    // leading line break in the pattern keeps it from matching inside another header's name or
    // value.
    std::string lower = head;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto at = lower.find("\r\ncontent-length:");
    // The pattern is 17 characters long, so the number starts right after the colon; stoul skips
    // the space before it and stops at the line's end. A request without the header counts as
    // having no body.
    return at == std::string::npos ? 0 : std::stoul(lower.substr(at + 17));
  }

  static bool write_all(int connection, std::string_view bytes, int flags) {
    while (!bytes.empty()) {
      // send may take only part of the bytes, so the loop drops what went out and sends the rest.
      // MSG_NOSIGNAL turns a peer that hung up into an error return; otherwise SIGPIPE would end
      // the whole benchmark.
      const ssize_t sent = ::send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL | flags);
      if (sent <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
  }

  std::string body_;
  int listener_ = -1;
  int port_ = 0;
  // Atomic because the destroying thread writes it while the server thread reads it.
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// The ElevenLabs key in memory, in place of the user's keyring.
class MemoryStore : public hx::platform::CredentialStore {
 public:
  std::expected<std::string, hx::platform::CredentialError> read(
      const hx::platform::CredentialName& name) override {
    // Each method takes the lock, and read hands out a copy, so the caller's secret does not
    // depend on the map after the lock is gone.
    std::lock_guard lock(mutex_);
    auto found = secrets_.find(name.target());
    if (found == secrets_.end()) return std::unexpected(hx::platform::credential_not_found());
    return found->second;
  }
  std::expected<void, hx::platform::CredentialError> write(const hx::platform::CredentialName& name,
                                                           std::string_view secret,
                                                           std::string_view) override {
    std::lock_guard lock(mutex_);
    // Writing an existing name replaces its secret. The third argument is not kept.
    secrets_[name.target()] = std::string(secret);
    return {};
  }
  std::expected<void, hx::platform::CredentialError> remove(
      const hx::platform::CredentialName& name) override {
    std::lock_guard lock(mutex_);
    // Removing a name that is not there counts as success too.
    secrets_.erase(name.target());
    return {};
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> secrets_;
};

// A started program, its standard streams as the file actions set them.
class Spawned {
 public:
  Spawned(std::vector<std::string> argv, const posix_spawn_file_actions_t& actions) {
    // posix_spawnp wants a null-terminated array of mutable pointers. These point into argv's
    // strings, which live until the constructor returns; by then the child has its own copy.
    std::vector<char*> raw;
    for (auto& arg : argv) raw.push_back(arg.data());
    raw.push_back(nullptr);
    if (posix_spawnp(&pid_, raw[0], &actions, nullptr, raw.data(), environ) != 0)
      throw std::runtime_error(argv[0] + " could not be started");
  }
  // Whether it ended with exit code 0.
  bool succeeded() {
    // Waits for the end and reaps the child, so call it once: a second call finds no child to wait
    // for and returns false. Death by a signal counts as failure as well.
    int status = 0;
    return ::waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

 private:
  pid_t pid_ = -1;
};

// Owns the list of descriptor changes that the child makes before it runs the program. It cannot
// be copied, since two owners would destroy the same list. The setters return the object so that
// calls can be chained.
class FileActions {
 public:
  FileActions() { posix_spawn_file_actions_init(&actions_); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  FileActions& from(int fd, int target) {
    // The copy made by dup2 does not carry close-on-exec, so a pipe end opened with O_CLOEXEC
    // survives in the child only under its new number.
    posix_spawn_file_actions_adddup2(&actions_, fd, target);
    return *this;
  }
  FileActions& to_null(int target) {
    posix_spawn_file_actions_addopen(&actions_, target, "/dev/null", O_WRONLY, 0);
    return *this;
  }
  const posix_spawn_file_actions_t& get() const { return actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

// `first | second >/dev/null`, without a shell; false when either failed.
bool pipeline_to_null(std::vector<std::string> first, std::vector<std::string> second) {
  int ends[2];
  // O_CLOEXEC keeps the children from inheriting the raw ends. If the consumer held a write end of
  // its own, it would wait for an end of file that cannot come.
  if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  FileActions writer;
  writer.from(ends[1], STDOUT_FILENO);
  FileActions reader;
  reader.from(ends[0], STDIN_FILENO).to_null(STDOUT_FILENO);
  // Both programs are started before either is waited for, because a pipe holds little data and
  // the producer would block with nobody reading. The parent then closes its two ends, so that the
  // consumer sees the end of file once the producer exits.
  Spawned producer(std::move(first), writer.get());
  Spawned consumer(std::move(second), reader.get());
  ::close(ends[0]);
  ::close(ends[1]);
  // The first result is stored so that both children are waited for even when the producer failed;
  // a plain && of the two calls would skip the second wait.
  const bool produced = producer.succeeded();
  return consumer.succeeded() && produced;
}

bool run_to_null(std::vector<std::string> argv) {
  FileActions actions;
  actions.to_null(STDOUT_FILENO);
  return Spawned(std::move(argv), actions.get()).succeeded();
}

bool on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  // An unset PATH is treated as an empty one, which gives false. Empty entries between colons are
  // skipped.
  std::istringstream folders(path != nullptr ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');)
    if (!folder.empty() && ::access((fs::path(folder) / program).c_str(), X_OK) == 0) return true;
  return false;
}

// The best of the rounds, in seconds; nothing when a round failed.
template <class F>
std::optional<double> best_of(F run) {
  // Larger than any real timing, so the first round always replaces it.
  double best = 1e300;
  for (int round = 0; round < kRounds; ++round) {
    const auto start = Clock::now();
    // One failed round drops the whole figure, since a run that stops early would look fast.
    if (!run()) return std::nullopt;
    best = std::min(best, seconds_since(start));
  }
  return best;
}

// Incompressible bytes that are no text, as audio is.
std::string audio_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  // A xorshift generator with a fixed start, so every run of the benchmark encodes the same bytes.
  // The start must not be zero: shifts and xors would then give zero for ever. Each step yields
  // one byte, the top one of the state.
  std::uint64_t state = 0x9E3779B97F4A7C15ULL;
  for (char& byte : bytes) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    byte = static_cast<char>(state >> 56);
  }
  return bytes;
}

void print_rate(const std::string& what, std::size_t bytes, std::optional<double> seconds) {
  if (!seconds) {
    fmt::print("{:<52} failed\n", what);
    return;
  }
  // For example, 16 MiB in 0.5 seconds prints 32.0.
  fmt::print("{:<52} {:>10.1f}\n", what, static_cast<double>(bytes) / kMiB / *seconds);
}

// Ours over the peer's rate (so higher is better) or time (so lower is better).
void print_ratio(const std::string& what, std::optional<double> ratio, const std::string& bound) {
  if (!ratio) {
    fmt::print("{}: no ratio (a run failed or a tool is missing)\n\n", what);
    return;
  }
  fmt::print("{}: {:.2f} ({})\n\n", what, *ratio, bound);
}

void speech(std::size_t mib) {
  const std::size_t size = mib * 1024 * 1024;
  const std::string audio = audio_bytes(size);
  // Lives until the function ends, so the URL put in the environment answers during all the
  // measured rounds.
  AudioServer server(audio);
  ::setenv("HALVORIX_ELEVENLABS_API_BASE", server.url().c_str(), 1);
  auto store = std::make_shared<MemoryStore>();
  (void)store->write({std::string(hx::platform::kAppCredentialService), "elevenlabs_api_key"},
                     "xi-bench", "");
  hx::platform::set_credential_store(store);

  fmt::print("Speech: {} MiB of audio from a loopback server\n", mib);
  fmt::print("{:<52} {:>10}\n", "run (best of 3)", "MiB/s");
  std::size_t encoded = 0;
  const auto ours = best_of([&] {
    auto answer = hx::agent::synthesize_speech(hx::agent::SpeechStyle::Expressive,
                                               "The night is quiet.", std::nullopt);
    if (!answer) fmt::print("narrate_dossier: {}\n", answer.error());
    // Keeps the length of the latest answer for the check after the timing.
    encoded = answer ? answer->size() : 0;
    return answer.has_value();
  });
  print_rate("narrate_dossier's procedure (request, read, Base64)", size, ours);
  std::optional<double> peer;
  // Both tools are looked up first because Spawned throws when a program cannot start, which would
  // end the benchmark instead of leaving this figure out.
  if (on_path("curl") && on_path("base64"))
    peer = best_of([&] {
      return pipeline_to_null({"curl", "-s", server.url()}, {"base64", "-w0"});
    });
  print_rate("curl -s URL | base64 -w0 >/dev/null", size, peer);
  // Base64 turns every started group of 3 bytes into 4 characters: 4 bytes give (4 + 2) / 3 * 4 =
  // 8, and 16 MiB gives 22369624.
  if (ours && encoded != (size + 2) / 3 * 4) fmt::print("note: the answer has the wrong length\n");
  // The size cancels out of the two rates, so their ratio is the peer's time over ours: 0.10 s for
  // the peer and 0.08 s for ours give 1.25.
  print_ratio("ratio of rates, procedure / curl | base64",
              ours && peer ? std::optional(*peer / *ours) : std::nullopt, "at least 0.5");

  hx::bench::ScratchFolder scratch;
  const fs::path file = scratch.path() / "audio.mp3";
  // The stream is a temporary that closes at the end of this statement, so the file is flushed
  // before base64 opens it.
  std::ofstream(file, std::ios::binary).write(audio.data(), static_cast<std::streamsize>(size));
  fmt::print("{:<52} {:>10}\n", "Base64 of the same bytes (best of 3)", "MiB/s");
  const auto encoder = best_of([&] { return hx::platform::base64_encode(audio).size() > 0; });
  print_rate("platform::base64_encode", size, encoder);
  const auto tool = best_of([&] { return run_to_null({"base64", "-w0", file.string()}); });
  print_rate("base64 -w0 FILE >/dev/null", size, tool);
  print_ratio("ratio of rates, encoder / base64",
              encoder && tool ? std::optional(*tool / *encoder) : std::nullopt, "at least 0.5");
  hx::platform::set_credential_store(nullptr);
}

void telemetry(std::size_t count) {
  // Declared ahead of the measurements and kept to the end of the function, so that ours and the
  // tools all run beside the same extra sockets.
  hx::bench::Sockets sockets;
  fmt::print("Briefing telemetry: ");
  sockets.open_reporting(count);
  const hx::bench::EmulatedHost host;

  fmt::print("{:<52} {:>10}\n", "run (best of 3)", "ms");
  std::uint64_t connections = 0;
  const auto ours = best_of([&] {
    const auto figures = hx::agent::gather_briefing_telemetry(hx::platform::clock().now());
    connections = figures.established + figures.listening;
    // At least this benchmark is running, so a reading without processes counts as a failed round.
    return figures.processes > 0;
  });
  const auto ps = best_of([] { return run_to_null({"ps", "-e"}); });
  std::optional<double> netstat;
  if (on_path("netstat")) netstat = best_of([] { return run_to_null({"netstat", "-tan"}); });
  // Pads a time and the word "failed" to the same ten columns, so the table stays aligned.
  auto ms = [](std::optional<double> seconds) {
    return seconds ? fmt::format("{:>10.1f}", *seconds * 1000) : fmt::format("{:>10}", "failed");
  };
  fmt::print("{:<52} {}\n", "gather_briefing_telemetry", ms(ours));
  fmt::print("{:<52} {}\n", "ps -e >/dev/null", ms(ps));
  fmt::print("{:<52} {}\n", "netstat -tan >/dev/null (net-tools)",
             netstat ? ms(netstat) : "not installed here (Debian package net-tools)");
  fmt::print("(the telemetry counted {} established and listening sockets)\n", connections);
  // Here times are compared, not rates: 45 ms against 10 ms for ps and 20 ms for netstat gives
  // 1.50, and lower is better. Without netstat there is no ratio.
  print_ratio("ratio of times, telemetry / (ps + netstat)",
              ours && ps && netstat ? std::optional(*ours / (*ps + *netstat)) : std::nullopt,
              "at most 2");
}

}  // namespace

int main(int argc, char** argv) {
  try {
    // stoul throws on text that is not a number; the handler below prints that and returns 1.
    const std::size_t mib = argc > 1 ? std::stoul(argv[1]) : 16;
    const std::size_t sockets = argc > 2 ? std::stoul(argv[2]) : 10'000;
    // Checked before anything starts, since the server sends the audio as a single HTTP body. Zero
    // is refused too, as it would leave nothing to measure.
    if (mib == 0 || mib * 1024 * 1024 > hx::platform::kMaxHttpBody)
      throw std::runtime_error("MIB runs from 1 to 32: a longer answer is refused");
    speech(mib);
    telemetry(sockets);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "halvorix_speech_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
