/*
 * Runs a small HTTP server on its own thread that looks up a GET's path in a table of canned
 * answers and logs the target asked for. The request handler and the test's calls share the table,
 * the log and the stop flag under one mutex. Destruction wakes delayed answers first, then stops
 * the loop and joins its thread.
 */
#include "fakes/ip_echo_service.h"

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace hx::test {

FakeIpEchoService::FakeIpEchoService() : server_(std::make_unique<httplib::Server>()) {
  server_->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
    std::string target = request.path;
    // Rebuilt from the parsed parameters, not the raw query: format=json on "/" is logged as
    // "/?format=json", and a further parameter is joined with "&".
    if (!request.params.empty()) {
      std::string query;
      for (const auto& [key, value] : request.params)
        query += (query.empty() ? "?" : "&") + key + "=" + value;
      target += query;
    }
    IpEchoAnswer answer{"not found", "text/plain", 404};
    {
      std::unique_lock lock(mutex_);
      requests_.push_back(target);
      if (auto found = answers_.find(request.path); found != answers_.end()) answer = found->second;
      // The wait gives up the mutex, so other requests and answer() can go on meanwhile; `answer`
      // is a copy they cannot change. True means the service stopped before the delay had passed.
      if (answer.delay.count() > 0 &&
          stopping_.wait_for(lock, answer.delay, [this] { return stopped_; }))
        return;
    }
    response.status = answer.status;
    if (!answer.location.empty()) response.set_header("Location", answer.location);
    response.set_content(answer.body, answer.content_type);
  });
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("the fake IP-echo service could not bind");
  // The socket listens from the bind on, so requests wait in its backlog until the loop runs.
  thread_ = std::thread([this] { server_->listen_after_bind(); });
}

FakeIpEchoService::~FakeIpEchoService() {
  {
    // Set under the mutex so that a handler between testing the flag and falling asleep cannot
    // miss the wake-up.
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  stopping_.notify_all();
  server_->stop();
  thread_.join();
}

void FakeIpEchoService::answer(const std::string& path, IpEchoAnswer answer) {
  std::lock_guard lock(mutex_);
  answers_[path] = std::move(answer);
}

std::string FakeIpEchoService::base() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

std::vector<std::string> FakeIpEchoService::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::string closed_loopback_base() {
  // A port the system just gave out and that nobody listens on any more.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // The zeroed port lets the system choose one; getsockname then writes the choice back into
  // `address`.
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0;
  ::close(fd);
  if (!bound) throw std::runtime_error("no loopback port to leave closed");
  return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
}

}  // namespace hx::test
