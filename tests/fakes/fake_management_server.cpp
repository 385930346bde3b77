/*
 * An httplib server on its own thread answers GET and POST requests from a table of replies by
 * path. The handler records each request, looks up the reply, waits out its delay and only then
 * answers. One mutex guards the table, the recorded requests, the release count and the stopping
 * flag. One condition variable serves both sides: it wakes tests waiting for requests and handlers
 * waiting in a pause.
 */
#include "fakes/fake_management_server.h"

#include <httplib.h>

#include <stdexcept>

#include "fakes/test_certificate.h"

namespace hx::test {
namespace {

// A delayed reply occupies its worker for the whole delay, so with too few workers some requests
// would wait unrecorded.
constexpr std::size_t kWorkers = 32;

// What httplib adds to the headers of a request besides those the client sent.
bool is_pseudo_header(const std::string& name) {
  return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
         name == "LOCAL_PORT";
}

}  // namespace

std::string accepted_heartbeat_reply() {
  return R"({"success":true,"server_time":"2026-03-01T12:00:00Z","commands":[]})";
}

FakeManagementServer::FakeManagementServer() {
  serve(std::make_unique<httplib::Server>(), "http");
}

FakeManagementServer::FakeManagementServer(const TestCertificate& certificate) {
  serve(std::make_unique<httplib::SSLServer>(certificate.certificate(), certificate.key()),
        "https");
}

// Pauses under way are ended before the join, because the listening thread finishes only once its
// workers have; otherwise the join could last as long as the longest delay.
FakeManagementServer::~FakeManagementServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

void FakeManagementServer::serve(std::unique_ptr<httplib::Server> server, const char* scheme) {
  server_ = std::move(server);
  scheme_ = scheme;
  script_["/health"] = {200, "OK"};
  script_["/api/endpoints/heartbeat"] = {200, accepted_heartbeat_reply()};
  script_["/api/endpoints/events"] = {200, R"({"success":true})"};
  auto handle = [this](const httplib::Request& request, httplib::Response& response) {
    RecordedRequest recorded{request.method, request.path, request.target, {}, request.body};
    for (const auto& [name, value] : request.headers)
      if (!is_pseudo_header(name)) recorded.headers.emplace_back(name, value);
    const std::uint64_t released = record(std::move(recorded));
    // The reply is a copy taken before the pause, so scripting the path again does not change an
    // answer already being delayed.
    const ManagementReply reply = reply_for(request.path);
    pause(reply.delay, released);
    response.status = reply.status;
    if (reply.location) response.set_header("Location", *reply.location);
    response.set_content(reply.body, "application/json");
  };
  // Enough workers that every request a test holds is taken in at once.
  server_->new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
  // The pattern matches any path, so requests to unscripted paths are recorded too and get their
  // 404 from reply_for.
  server_->Get(".*", handle);
  server_->Post(".*", handle);
  // Binding comes before the thread starts, so the port is known when the constructor returns, and
  // a failed bind throws while there is no thread to join.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("the fake management server cannot bind");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // A stop before the loop runs would be lost, and the join would wait for ever.
  for (int i = 0; i < 10'000 && !server_->is_running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::string FakeManagementServer::url() const {
  return scheme_ + "://127.0.0.1:" + std::to_string(port_);
}

void FakeManagementServer::on(const std::string& path, ManagementReply reply) {
  std::lock_guard lock(mutex_);
  script_[path] = std::move(reply);
}

ManagementReply FakeManagementServer::reply_for(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto found = script_.find(path);
  if (found == script_.end()) return {404, "not found"};
  return found->second;
}

std::uint64_t FakeManagementServer::record(RecordedRequest request) {
  std::uint64_t released = 0;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(request));
    released = releases_;
  }
  changed_.notify_all();
  return released;
}

void FakeManagementServer::pause(std::chrono::milliseconds delay, std::uint64_t released) {
  std::unique_lock lock(mutex_);
  // A request recorded at release count 2 stops waiting once the count is 3, even if that release
  // came before this wait began. A request recorded afterwards starts from 3 and waits its full
  // delay.
  changed_.wait_for(lock, delay, [&] { return stopping_ || releases_ != released; });
}

void FakeManagementServer::release() {
  {
    std::lock_guard lock(mutex_);
    ++releases_;
  }
  changed_.notify_all();
}

std::vector<RecordedRequest> FakeManagementServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<RecordedRequest> FakeManagementServer::requests_to(const std::string& path) const {
  std::vector<RecordedRequest> out;
  // requests() returns a copy, so moving elements out of it leaves the recorded list whole.
  for (auto& request : requests())
    if (request.path == path) out.push_back(std::move(request));
  return out;
}

std::size_t FakeManagementServer::count(const std::string& path) const {
  return requests_to(path).size();
}

bool FakeManagementServer::wait_for(const std::string& path, std::size_t count,
                                    std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  // Counts from the server's start, not from this call: if the path already had two requests,
  // waiting for two returns at once. The loop is written out because count() would lock the mutex
  // already held here.
  return changed_.wait_for(lock, limit, [&] {
    std::size_t seen = 0;
    for (const auto& request : requests_) seen += request.path == path ? 1 : 0;
    return seen >= count;
  });
}

}  // namespace hx::test
