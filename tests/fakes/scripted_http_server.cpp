/*
 * Answers HTTP requests from scripts that a test sets per method and path, and records what
 * arrived. The handler turns the library's request into a RecordedRequest for serve(), which picks
 * the next reply, logs the request and sends the reply whole or through a provider that walks its
 * steps. One mutex guards the scripts, counters and log, and one condition variable announces new
 * requests, holds, releases and the stop. Two helpers at the end find a port that refuses
 * connections and an address off the loopback.
 */
#include "fakes/scripted_http_server.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include <httplib.h>

#include "fakes/test_certificate.h"
#include "platform/ascii_text.h"

namespace hx::test {
namespace {

// Added by the server library itself; not what the client sent.
constexpr std::string_view kServerAddedHeaders[] = {"REMOTE_ADDR", "REMOTE_PORT", "LOCAL_ADDR",
                                                    "LOCAL_PORT"};

constexpr std::size_t kServingThreads = 32;

// With tls set, the host goes into an "IP:" entry of the certificate, so it must be a numeric
// address; a name such as "localhost" makes the certificate's constructor throw.
std::unique_ptr<httplib::Server> make_server(const ScriptedHttpServer::Options& options) {
  if (!options.tls) return std::make_unique<httplib::Server>();
  // Valid in every respect but trust. The server takes its own references to both.
  const TestCertificate certificate({"IP:" + options.host});
  return std::make_unique<httplib::SSLServer>(certificate.certificate(), certificate.key());
}

// Hold and Close steps made by their factories carry no bytes, so in a reply that is not streamed
// they add nothing and cause no wait.
std::string joined_bytes(const std::vector<BodyStep>& steps) {
  std::string body;
  for (const auto& step : steps) body += step.bytes;
  return body;
}

}  // namespace

ScriptedReply ScriptedReply::whole(int status, std::string body, std::string content_type) {
  ScriptedReply reply;
  reply.status = status;
  reply.content_type = std::move(content_type);
  reply.body = {BodyStep::send(std::move(body))};
  return reply;
}

ScriptedReply ScriptedReply::pieces(std::vector<BodyStep> steps, std::string content_type,
                                    int status) {
  ScriptedReply reply;
  reply.status = status;
  reply.content_type = std::move(content_type);
  reply.body = std::move(steps);
  reply.streamed = true;
  return reply;
}

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (platform::equal_ignoring_ascii_case(key, name)) return value;
  return std::nullopt;
}

ScriptedHttpServer::ScriptedHttpServer() : ScriptedHttpServer(Options{}) {}

ScriptedHttpServer::ScriptedHttpServer(Options options)
    : options_(std::move(options)), server_(make_server(options_)) {
  // One request per connection, so that an idle kept-alive connection does not occupy one of the
  // serving threads.
  server_->set_keep_alive_max_count(1);
  // More requests at once than the program's blocking pool has threads, holds included.
  server_->new_task_queue = [] { return new httplib::ThreadPool(kServingThreads); };
  auto handler = [this](const httplib::Request& request, httplib::Response& response) {
    std::vector<std::pair<std::string, std::string>> headers;
    for (const auto& [name, value] : request.headers) {
      const bool added = std::any_of(std::begin(kServerAddedHeaders), std::end(kServerAddedHeaders),
                                     [&](std::string_view own) { return name == own; });
      if (!added) headers.emplace_back(name, value);
    }
    serve({request.method, request.path, request.target, std::move(headers), request.body},
          &response);
  };
  // Matches each path, so unscripted ones also reach serve() and are recorded. A method with no
  // handler below, such as PATCH, is answered by the library and leaves no record.
  const std::string any_path = R"(/.*)";
  server_->Get(any_path, handler);
  server_->Post(any_path, handler);
  server_->Put(any_path, handler);
  server_->Delete(any_path, handler);
  port_ = server_->bind_to_any_port(options_.host);
  // No thread is started here, which is why the destructor tests joinable() before it joins.
  if (port_ <= 0) return;
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // Polls every 2 ms, up to 500 times, so for about a second; the constructor returns even if the
  // loop has not reported running by then.
  for (int i = 0; i < 500 && !server_->is_running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

ScriptedHttpServer::~ScriptedHttpServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  // Handlers asleep at a hold must wake before the join, or the server's threads would not finish.
  changed_.notify_all();
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string ScriptedHttpServer::base_url() const {
  const bool v6 = options_.host.find(':') != std::string::npos;
  const std::string host = v6 ? "[" + options_.host + "]" : options_.host;
  return (options_.tls ? "https://" : "http://") + host + ":" + std::to_string(port_);
}

void ScriptedHttpServer::script(const std::string& method, const std::string& path,
                                std::vector<ScriptedReply> replies) {
  std::lock_guard lock(mutex_);
  // Replaces an earlier script for the same key, and the reset counter makes the new list start at
  // its first reply. Requests already recorded stay.
  scripts_[{method, path}] = std::move(replies);
  answered_[{method, path}] = 0;
}

void ScriptedHttpServer::clear() {
  // Permits and waiting holds are left as they are, so a reply already under way still needs its
  // release().
  std::lock_guard lock(mutex_);
  scripts_.clear();
  answered_.clear();
  requests_.clear();
}

std::vector<RecordedRequest> ScriptedHttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

bool ScriptedHttpServer::wait_for_requests(std::size_t count, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  // Counts from construction or the last clear(), so requests that arrived before this call count
  // too.
  return changed_.wait_for(lock, limit, [&] { return requests_.size() >= count; });
}

void ScriptedHttpServer::release() {
  {
    std::lock_guard lock(mutex_);
    ++permits_;
  }
  changed_.notify_all();
}

std::size_t ScriptedHttpServer::holding() const {
  std::lock_guard lock(mutex_);
  return holding_;
}

bool ScriptedHttpServer::wait_for_holds(std::size_t count, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return holding_ >= count; });
}

// Permits are counted, so a release() that comes before its hold is kept: the next hold takes it
// and passes at once. With two holds waiting, one release lets one through and the other sleeps
// on. A hold stays in holding_ until it has woken, so holding() can lag briefly behind release().
// Stopping ends a hold without spending a permit.
bool ScriptedHttpServer::wait_at_hold() {
  std::unique_lock lock(mutex_);
  ++holding_;
  changed_.notify_all();
  changed_.wait(lock, [&] { return permits_ > 0 || stopping_; });
  --holding_;
  if (stopping_) return false;
  --permits_;
  return true;
}

std::optional<ScriptedReply> ScriptedHttpServer::next_reply(const std::string& method,
                                                            const std::string& path) {
  std::lock_guard lock(mutex_);
  auto found = scripts_.find({method, path});
  if (found == scripts_.end() || found->second.empty()) return std::nullopt;
  std::size_t& answered = answered_[{method, path}];
  // With two replies, successive requests get index 0, 1, 1 and so on. The empty check above keeps
  // size() - 1 from wrapping round. The reply is returned as a copy, so script() or clear() cannot
  // disturb one being sent.
  const std::size_t index = std::min(answered, found->second.size() - 1);
  ++answered;
  return found->second[index];
}

void ScriptedHttpServer::serve(RecordedRequest request, void* raw_response) {
  auto& response = *static_cast<httplib::Response*>(raw_response);
  auto reply = next_reply(request.method, request.path);
  // Built before the request is moved into the log, because the 404 text still needs it.
  const std::string named = request.method + " " + request.path;
  {
    std::lock_guard lock(mutex_);
    // Recorded before any hold, so a test can see the request through wait_for_requests() while
    // its reply is still held back.
    requests_.push_back(std::move(request));
  }
  changed_.notify_all();
  if (!reply) {
    response.status = 404;
    response.set_content("no script for " + named, "text/plain");
    return;
  }
  if (reply->hold_before_status && !wait_at_hold()) return;
  response.status = reply->status;
  for (const auto& [name, value] : reply->headers) response.set_header(name, value);
  if (!reply->streamed) {
    response.set_content(joined_bytes(reply->body), reply->content_type);
    return;
  }
  // The library calls this provider again until the body is done, after serve() has returned, so
  // it owns a copy of the steps and its position in them. For Send "a", Hold, Send "b", the first
  // call writes "a", the second waits and then writes "b", and the third finds no step left and
  // ends the body. Returning false breaks off the connection without the closing chunk.
  response.set_chunked_content_provider(
      reply->content_type, [this, steps = reply->body, next = std::size_t{0}](
                               std::size_t, httplib::DataSink& sink) mutable {
        while (next < steps.size()) {
          const BodyStep& step = steps[next++];
          switch (step.kind) {
            case BodyStep::Kind::Send:
              return sink.write(step.bytes.data(), step.bytes.size());
            case BodyStep::Kind::Hold:
              if (!wait_at_hold()) return false;
              break;
            case BodyStep::Kind::Close:
              return false;
          }
        }
        sink.done();
        return true;
      });
}

int refused_port() {
  const int socket_fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (socket_fd < 0) return 1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // Port 1 is the fallback when no port could be obtained from the system.
  int port = 1;
  if (::bind(socket_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(socket_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  ::close(socket_fd);
  return port;
}

std::optional<std::string> non_loopback_address() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return std::nullopt;
  std::optional<std::string> found;
  for (ifaddrs* entry = list; entry != nullptr && !found; entry = entry->ifa_next) {
    // An interface may have no address at all, and the family must be checked before the cast to
    // sockaddr_in below.
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
    if ((entry->ifa_flags & IFF_UP) == 0 || (entry->ifa_flags & IFF_LOOPBACK) != 0) continue;
    const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
    char text[INET_ADDRSTRLEN] = {};
    // Assigning to `found` copies the text and ends the loop; the list is freed on the way out
    // whether or not an address was found.
    if (::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr) found = text;
  }
  ::freeifaddrs(list);
  return found;
}

}  // namespace hx::test
