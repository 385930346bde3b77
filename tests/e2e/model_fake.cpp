// The scripted loopback stand-in for the language-model services, as a program that browser and
// bridge tests start themselves. It serves the services on one port (plain HTTP, or HTTPS with a
// self-signed certificate with --tls; on 127.0.0.1 unless --host names another address of this
// machine) and takes its script on a second, plain loopback port:
//
//   POST /script   {"method","path","replies":[{"status","content_type","headers":{..},
//                   "hold_before_status":true,
//                   "body":"..." | "body_base64":"..." | "steps":[{"send":"..."},
//                   {"send_hex":"c3"},{"hold":true},{"close":true}]}]}
//   POST /release  lets one hold go on               GET /holds     {"holding":n}
//   GET /requests  [{"method","path","target","headers":[[name,value]..],"body"}]   POST /clear
//
// "path" is percent-decoded; "target" is the request line's target as sent.
//
// It prints "control=PORT service=PORT" once both listen, and runs until SIGTERM or SIGINT.

#include <pthread.h>
#include <signal.h>

#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "fakes/scripted_http_server.h"
#include "platform/base64.h"

namespace {

using hx::test::BodyStep;
using hx::test::ScriptedHttpServer;
using hx::test::ScriptedReply;
using Json = nlohmann::ordered_json;

// Raw bytes, which a JSON text could carry only as UTF-8 (half a character, say).
std::string from_hex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

ScriptedReply reply_from(const Json& entry) {
  ScriptedReply reply;
  reply.status = entry.value("status", 200);
  reply.content_type = entry.value("content_type", std::string("application/json"));
  const Json headers = entry.value("headers", Json::object());
  for (const auto& [name, value] : headers.items())
    reply.headers.emplace_back(name, value.get<std::string>());
  if (entry.contains("steps")) {
    reply.streamed = true;
    for (const auto& step : entry["steps"]) {
      if (step.contains("send")) reply.body.push_back(BodyStep::send(step["send"]));
      if (step.contains("send_hex"))
        reply.body.push_back(BodyStep::send(from_hex(step["send_hex"])));
      if (step.value("hold", false)) reply.body.push_back(BodyStep::hold());
      if (step.value("close", false)) reply.body.push_back(BodyStep::close());
    }
  } else if (entry.contains("body_base64")) {
    // Whole binary bytes (audio, say); an unreadable text is the test's own fault.
    reply.body.push_back(
        BodyStep::send(hx::platform::base64_decode(entry["body_base64"].get<std::string>())
                           .value_or("body_base64 is not Base64")));
  } else {
    reply.body.push_back(BodyStep::send(entry.value("body", std::string())));
  }
  reply.hold_before_status = entry.value("hold_before_status", false);
  return reply;
}

Json requests_of(const ScriptedHttpServer& service) {
  Json list = Json::array();
  for (const auto& request : service.requests()) {
    Json headers = Json::array();
    for (const auto& [name, value] : request.headers) headers.push_back({name, value});
    list.push_back({{"method", request.method},
                    {"path", request.path},
                    {"target", request.target},
                    {"headers", headers},
                    {"body", request.body}});
  }
  return list;
}

void serve_control(httplib::Server& control, ScriptedHttpServer& service) {
  auto answer = [](httplib::Response& response, const Json& value) {
    response.set_content(value.dump(-1, ' ', false, Json::error_handler_t::replace),
                         "application/json");
  };
  control.Post("/script", [&](const httplib::Request& request, httplib::Response& response) {
    const Json script = Json::parse(request.body);
    std::vector<ScriptedReply> replies;
    for (const auto& entry : script["replies"]) replies.push_back(reply_from(entry));
    service.script(script["method"], script["path"], std::move(replies));
    answer(response, nullptr);
  });
  control.Post("/release", [&](const httplib::Request&, httplib::Response& response) {
    service.release();
    answer(response, nullptr);
  });
  control.Post("/clear", [&](const httplib::Request&, httplib::Response& response) {
    service.clear();
    answer(response, nullptr);
  });
  control.Get("/holds", [&](const httplib::Request&, httplib::Response& response) {
    answer(response, {{"holding", service.holding()}});
  });
  control.Get("/requests", [&](const httplib::Request&, httplib::Response& response) {
    answer(response, requests_of(service));
  });
}

}  // namespace

int main(int argc, char** argv) {
  ScriptedHttpServer::Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--tls") options.tls = true;
    if (arg == "--host" && i + 1 < argc) options.host = argv[++i];
  }
  // Both signals wait for sigwait below, whatever thread the system would hand them to.
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGTERM);
  sigaddset(&ending, SIGINT);
  pthread_sigmask(SIG_BLOCK, &ending, nullptr);

  ScriptedHttpServer service(options);
  httplib::Server control;
  serve_control(control, service);
  const int control_port = control.bind_to_any_port("127.0.0.1");
  if (!service.listening() || control_port <= 0) {
    std::cerr << "model_fake: cannot listen on " << options.host << std::endl;
    return 1;
  }
  std::thread control_thread([&] { control.listen_after_bind(); });
  std::cout << "control=" << control_port << " service=" << service.port() << std::endl;
  int signal_number = 0;
  sigwait(&ending, &signal_number);
  control.stop();
  control_thread.join();
  return 0;
}
