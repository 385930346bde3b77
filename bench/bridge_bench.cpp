// The loopback bridge of the real program: a cheap synchronous command and one hashed page asset
// taken with brotli, 5,000 calls each per client, by 1 and by 8 concurrent clients, over kept-alive
// connections and over a new connection per call, in one run. Prints p50 and p99 per row.
//
//   halvorix_bridge_bench [PROGRAM]      (default: the program of this build)

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A row with 8 clients therefore rests on 40,000 timed calls.
constexpr int kCallsPerClient = 5000;

// The program under `--serve`, in a private APPDATA, stopped at the end.
class ServedProgram {
 public:
  // Starts the program as a child process with its standard output on a pipe, and returns once the
  // port and token have been read from there. Until then no client could connect.
  explicit ServedProgram(const std::string& program) {
    std::string pattern = (fs::temp_directory_path() / "halvorix-bridge-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    home_ = pattern;
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    // The environment is changed in the child alone, so the benchmark keeps its own. If the
    // program can't be started, _exit ends the child at once, without running the cleanup code
    // copied from the parent.
    if (pid_ == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      ::close(out[0]);
      ::setenv("APPDATA", (home_ / "appdata").c_str(), 1);
      ::setenv("HOME", home_.c_str(), 1);
      ::unsetenv("DISPLAY");
      ::execl(program.c_str(), program.c_str(), "--serve", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    // The parent has closed its write end by now. Otherwise a program that dies early would leave
    // this read waiting forever instead of giving end of file.
    read_serving_line(out[0]);
    ::close(out[0]);
  }
  // Waits for the program to end before removing its folder, so that the two don't work on the
  // same files at once. A removal error is dropped because a destructor must not throw.
  ~ServedProgram() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    std::error_code ignored;
    fs::remove_all(home_, ignored);
  }
  int port() const { return port_; }
  const std::string& token() const { return token_; }

 private:
  // Blocks until the collected output contains the serving address, then takes the port from the
  // first group and the token from the second. End of output or a read error before that throws.
  void read_serving_line(int fd) {
    std::string text;
    char chunk[256];
    const std::regex serving(R"(http://127\.0\.0\.1:(\d+)/#token=([0-9a-f]+))");
    std::smatch match;
    while (!std::regex_search(text, match, serving)) {
      auto got = ::read(fd, chunk, sizeof chunk);
      if (got <= 0) throw std::runtime_error("the program printed no serving line");
      text.append(chunk, static_cast<std::size_t>(got));
    }
    port_ = std::stoi(match[1]);
    token_ = match[2];
  }

  fs::path home_;
  pid_t pid_ = -1;
  int port_ = 0;
  std::string token_;
};

// One client's connection. Bytes received but not yet used stay in pending_ between calls, which
// lets one object carry many requests in turn. Requests must not overlap, as call waits for the
// whole response before it returns.
class Connection {
 public:
  explicit Connection(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Without TCP_NODELAY the kernel may hold back small pieces of data until earlier ones are
    // acknowledged, and that wait would show up as time of the bridge.
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
      throw std::runtime_error("cannot connect");
  }
  ~Connection() { ::close(fd_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Sends the request and reads one response; answers its status.
  int call(const std::string& request) {
    for (std::size_t sent = 0; sent < request.size();) {
      // send may take just part of the request, hence the loop. MSG_NOSIGNAL turns a connection
      // closed by the other side into an error return, where a SIGPIPE would end the benchmark.
      auto put = ::send(fd_, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
      if (put <= 0) throw std::runtime_error("send failed");
      sent += static_cast<std::size_t>(put);
    }
    std::size_t head_end;
    while ((head_end = pending_.find("\r\n\r\n")) == std::string::npos) receive();
    const std::string head = pending_.substr(0, head_end);
    // The search is for this exact spelling, 16 characters up to the number. A head without it
    // counts as having no body.
    const auto length_at = head.find("Content-Length: ");
    const std::size_t length =
        length_at == std::string::npos ? 0 : std::stoul(head.substr(length_at + 16));
    while (pending_.size() < head_end + 4 + length) receive();
    // Drops exactly this response: a head of 120 bytes, the 4 bytes of the blank line and a body
    // of 500 make 624. Anything after that belongs to the next call, and leftover body bytes would
    // be taken for the next head.
    pending_.erase(0, head_end + 4 + length);
    // The status code follows the nine characters of "HTTP/1.1 ".
    return std::stoi(head.substr(9, 3));
  }

 private:
  void receive() {
    char chunk[64 * 1024];
    auto got = ::recv(fd_, chunk, sizeof chunk, 0);
    if (got <= 0) throw std::runtime_error("connection closed");
    pending_.append(chunk, static_cast<std::size_t>(got));
  }

  int fd_;
  std::string pending_;
};

// The doubled braces come out as {}, an empty JSON object whose two bytes match the fixed
// Content-Length. A different body needs a different length.
std::string command_request(const ServedProgram& program) {
  return fmt::format(
      "POST /ipc/get_security_score HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nX-Halvorix-Token: {}\r\n"
      "Content-Type: application/json\r\nContent-Length: 2\r\n\r\n{{}}",
      program.port(), program.token());
}

// Unlike the command, this request carries neither a token nor a body.
std::string asset_request(const ServedProgram& program, const std::string& path) {
  return fmt::format("GET {} HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nAccept-Encoding: gzip, br\r\n\r\n",
                     path, program.port());
}

// A hashed script the start page loads.
std::string hashed_asset(const ServedProgram& program) {
  // Names no accepted encoding, so that the page comes as plain text in which the script's path
  // can be searched.
  const std::string page_request =
      fmt::format("GET / HTTP/1.1\r\nHost: 127.0.0.1:{}\r\n\r\n", program.port());
  // Read the page by hand: the asset's name is in its body.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(program.port()));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    throw std::runtime_error("cannot connect");
  ::send(fd, page_request.data(), page_request.size(), MSG_NOSIGNAL);
  std::string page;
  char chunk[65536];
  const std::regex script(R"(/_app/immutable/[^"']+\.js)");
  std::smatch match;
  // Stops reading as soon as a path is found, whether or not the page is complete; closing the
  // socket discards the rest.
  while (!std::regex_search(page, match, script)) {
    auto got = ::recv(fd, chunk, sizeof chunk, 0);
    if (got <= 0) throw std::runtime_error("the start page names no hashed script");
    page.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return match.str();
}

struct Row {
  std::string what;
  int clients;
  bool kept_alive;
  std::vector<double> micros;
};

// Runs the clients as threads, each making its calls one after another, and merges their times
// into one sorted row.
Row measure(const ServedProgram& program, const std::string& what, const std::string& request,
            int clients, bool kept_alive) {
  // Sized before the threads start and not resized while they run. Each thread fills its own inner
  // vector, so no lock is needed.
  std::vector<std::vector<double>> per_client(static_cast<std::size_t>(clients));
  std::vector<std::thread> threads;
  threads.reserve(static_cast<std::size_t>(clients));
  for (int i = 0; i < clients; ++i) {
    threads.emplace_back([&, i] {
      auto& out = per_client[static_cast<std::size_t>(i)];
      out.reserve(kCallsPerClient);
      std::optional<Connection> kept;
      // A kept connection is opened before the first clock reading, so its setup isn't in the
      // figures. A fresh one is opened and closed within the timed span, which is the cost those
      // rows are meant to show.
      if (kept_alive) kept.emplace(program.port());
      for (int n = 0; n < kCallsPerClient; ++n) {
        const auto start = Clock::now();
        int status = 0;
        if (kept) {
          status = kept->call(request);
        } else {
          Connection fresh(program.port());
          status = fresh.call(request);
        }
        if (status != 200) throw std::runtime_error(fmt::format("{} answered {}", what, status));
        out.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
      }
    });
  }
  for (auto& t : threads) t.join();
  Row row{what, clients, kept_alive, {}};
  for (auto& values : per_client) row.micros.insert(row.micros.end(), values.begin(), values.end());
  // percentile reads by position and needs this ascending order.
  std::sort(row.micros.begin(), row.micros.end());
  return row;
}

// Takes the value at the rounded-down position: for 5,000 values, p99 is 0.99 × 4,999 = 4,949.01,
// so index 4,949. An empty list gives 0.
double percentile(const std::vector<double>& sorted, double p) {
  if (sorted.empty()) return 0;
  auto at = static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1));
  return sorted[at];
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::string program_path = argc > 1 ? argv[1] : HX_PROGRAM;
    ServedProgram program(program_path);
    const std::string asset = hashed_asset(program);
    fmt::print("bridge of {} ({} calls per client)\n\n", program_path, kCallsPerClient);
    fmt::print("{:<44} {:>7} {:>14} {:>10} {:>10}\n", "call", "clients", "connection", "p50 ms",
               "p99 ms");
    for (bool kept_alive : {true, false}) {
      for (int clients : {1, 8}) {
        for (const auto& [what, request] :
             {std::pair{std::string("get_security_score"), command_request(program)},
              std::pair{"GET " + asset + " (br)", asset_request(program, asset)}}) {
          Row row = measure(program, what, request, clients, kept_alive);
          // Long asset names are cut to the column width to keep the table aligned, and the
          // microseconds are printed as milliseconds.
          fmt::print("{:<44} {:>7} {:>14} {:>10.3f} {:>10.3f}\n", row.what.substr(0, 44),
                     row.clients, row.kept_alive ? "kept alive" : "new each call",
                     percentile(row.micros, 0.50) / 1000.0, percentile(row.micros, 0.99) / 1000.0);
        }
      }
    }
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "halvorix_bridge_bench: %s\n", e.what());
    return 1;
  }
}
