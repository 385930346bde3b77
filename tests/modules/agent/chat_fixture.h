#pragma once
// The assistant's chat commands against loopback stand-ins for the two services: an Ollama server
// named by the provider file in HALVORIX_CONFIG_DIR, and the Mistral API at the address
// HALVORIX_MISTRAL_API_BASE names. The events pushed meanwhile are recorded.

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "agent_fixture.h"
#include "fakes/scripted_http_server.h"
#include "ipc/event_bus.h"
#include "modules/agent/agent_client.h"
#include "modules/agent/api_keys.h"
#include "modules/agent/chat_session.h"

namespace hx::test {

// Every event pushed on the process-wide bus while it lives.
class EventLog {
 public:
  EventLog()
      : id_(ipc::event_bus().subscribe([this](const std::string& event, const ipc::Json& payload) {
          {
            std::lock_guard lock(mutex_);
            events_.emplace_back(event, payload);
          }
          arrived_.notify_all();
        })) {}
  ~EventLog() { ipc::event_bus().unsubscribe(id_); }
  EventLog(const EventLog&) = delete;
  EventLog& operator=(const EventLog&) = delete;

  std::vector<std::pair<std::string, ipc::Json>> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  bool wait_for(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, limit, [&] { return events_.size() >= count; });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<std::pair<std::string, ipc::Json>> events_;
  std::uint64_t id_;
};

class AgentChat : public AgentCommands {
 protected:
  AgentChat() {
    env_.set("HALVORIX_CONFIG_DIR", config_.path().string());
    env_.set("HALVORIX_MISTRAL_API_BASE", mistral_.base_url() + "/v1");
    provider(ollama_.base_url(), 30);
  }

  // The provider file: this base address, time-out and key, and otherwise the defaults. The
  // client is built afresh on its next use.
  void provider(const std::string& base_url, std::uint64_t timeout, const std::string& extra = "") {
    const auto file = config_.path() / "ollama_cloud_config.json";
    write_file(file, R"({"ollama_cloud":{"enabled":true,"base_url":")" + base_url +
                         R"(","timeout":)" + std::to_string(timeout) + extra + "}}");
    ::chmod(file.c_str(), 0600);
    agent::clear_agent_session();
  }

  static void store_key(agent::KeyService service, const std::string& key) {
    ASSERT_TRUE(agent::secret_set(agent::entry_name(service), key));
  }

  // What Ollama answers to a chat request that is not streamed.
  static ScriptedReply ollama_reply(const std::string& content) {
    return ScriptedReply::whole(
        200, R"({"model":"m","created_at":"2026-01-01T00:00:00Z","message":{"role":"assistant",)"
             R"("content":")" +
                 content + R"("},"done":true,"eval_count":5})");
  }

  // The messages of the one request a server received, as JSON.
  static ipc::Json sent_body(const RecordedRequest& request) {
    return ipc::Json::parse(request.body);
  }

  ScriptedHttpServer ollama_;
  ScriptedHttpServer mistral_;
  TempFolder config_;
  EventLog events_;
};

}  // namespace hx::test
