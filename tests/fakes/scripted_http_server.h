#pragma once
// A loopback HTTP (or HTTPS, with a self-signed certificate) server that a test starts on a free
// port and scripts: what each method and path answers (status, headers, a body sent whole or in
// pieces with holds and an abrupt close), and what each request carried (method, path, headers,
// raw body). It plays the outside services the program talks to: Mistral's chat completions,
// Ollama's model list and chat, and whatever comes next.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace hx::test {

// One step of a body sent in pieces.
struct BodyStep {
  enum class Kind {
    Send,   // these bytes, flushed as one piece
    Hold,   // wait until the test releases one hold (or the server stops)
    Close,  // drop the connection here, the body unfinished
  };
  Kind kind = Kind::Send;
  std::string bytes;

  static BodyStep send(std::string bytes) { return {Kind::Send, std::move(bytes)}; }
  static BodyStep hold() { return {Kind::Hold, {}}; }
  static BodyStep close() { return {Kind::Close, {}}; }
};

struct ScriptedReply {
  int status = 200;
  std::string content_type = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
  // With streamed false the body is the steps' bytes joined, sent with a Content-Length; with
  // streamed true each step is one piece of a chunked body.
  std::vector<BodyStep> body;
  bool streamed = false;
  // Waits at a hold (as BodyStep::hold does) before the status line is sent: a service that has
  // taken the request and says nothing yet.
  bool hold_before_status = false;

  static ScriptedReply whole(int status, std::string body,
                             std::string content_type = "application/json");
  static ScriptedReply pieces(std::vector<BodyStep> steps, std::string content_type,
                              int status = 200);
};

struct RecordedRequest {
  std::string method;
  std::string path;    // percent-decoded, without the query
  std::string target;  // the request line's target as sent: "/v1/a%2Fb?x=1"
  std::vector<std::pair<std::string, std::string>> headers;  // as received, in order
  std::string body;                                          // raw bytes

  // The first header of that name (any case), or nothing.
  std::optional<std::string> header(std::string_view name) const;
};

class ScriptedHttpServer {
 public:
  struct Options {
    std::string host = "127.0.0.1";
    bool tls = false;  // HTTPS with a freshly made self-signed certificate
  };

  ScriptedHttpServer();
  explicit ScriptedHttpServer(Options options);
  // Releases every hold, stops serving and waits for the server's threads.
  ~ScriptedHttpServer();
  ScriptedHttpServer(const ScriptedHttpServer&) = delete;
  ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

  // False when the address could not be bound (the test should say so).
  bool listening() const { return port_ > 0; }
  int port() const { return port_; }
  // "http://HOST:PORT" (or https), with an IPv6 host in brackets.
  std::string base_url() const;

  // What `method path` answers, request after request; the last reply repeats. An unscripted
  // path answers 404 with a text naming it.
  void script(const std::string& method, const std::string& path,
              std::vector<ScriptedReply> replies);
  // Forgets the scripts and the requests received.
  void clear();

  std::vector<RecordedRequest> requests() const;
  // Waits until `count` requests have been received; false when the limit passed first.
  bool wait_for_requests(std::size_t count, std::chrono::milliseconds limit);

  // Lets one waiting (or the next) hold go on.
  void release();
  // The number of bodies waiting at a hold right now.
  std::size_t holding() const;
  bool wait_for_holds(std::size_t count, std::chrono::milliseconds limit);

 private:
  void serve(RecordedRequest request, void* response);
  std::optional<ScriptedReply> next_reply(const std::string& method, const std::string& path);
  // False when the server is stopping.
  bool wait_at_hold();

  Options options_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = -1;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::pair<std::string, std::string>, std::vector<ScriptedReply>> scripts_;
  std::map<std::pair<std::string, std::string>, std::size_t> answered_;
  std::vector<RecordedRequest> requests_;
  std::size_t permits_ = 0;
  std::size_t holding_ = 0;
  bool stopping_ = false;
};

// A port on 127.0.0.1 where nothing listens (bound for a moment, then closed).
int refused_port();

// The first IPv4 address of this machine that is not on the loopback, if it has one.
std::optional<std::string> non_loopback_address();

}  // namespace hx::test
