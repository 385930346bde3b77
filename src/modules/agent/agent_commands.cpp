/*
 * Registers the assistant's commands, tying each wire name and its argument names to a handler. A
 * handler either computes its answer in its own task or returns on_blocking_pool(...) around a job
 * that does the work there. Such a job can run after the handler has returned, so it holds the
 * arguments it needs by value. register_agent_commands() is the entry point and calls the helpers
 * for keys, rule analyses and speech between its own registrations. Argument names stand in the
 * order of the handler's parameters, so the two lists must change together.
 */
#include "modules/agent/agent_commands.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ipc/registry.h"
#include "modules/agent/api_keys.h"
#include "modules/agent/behavior_patterns.h"
#include "modules/agent/briefing.h"
#include "modules/agent/chat_session.h"
#include "modules/agent/chat_stream.h"
#include "modules/agent/chat_turn.h"
#include "modules/agent/comprehensive_analysis.h"
#include "modules/agent/directory_analysis.h"
#include "modules/agent/dossier.h"
#include "modules/agent/model_catalogue.h"
#include "modules/agent/pixtral_stream.h"
#include "modules/agent/security_analysis.h"
#include "modules/agent/speech.h"
#include "modules/agent/threat_prediction.h"
#include "platform/clock.h"

namespace hx::agent {
namespace {

// An absent model stays absent, while a model given as an empty text stays a present, empty
// string; the two are not merged here. The result is a plain string without the bound, which has
// done its work once the argument has been read.
std::optional<std::string> as_text(const std::optional<AgentText>& text) {
  if (!text) return std::nullopt;
  return std::string(*text);
}

// The credential store answers over D-Bus and may take its whole time-out: every call of it
// waits on the blocking pool.
void register_key_commands(ipc::Registry& registry, const std::string& service, KeyService key) {
  using ipc::Mode;
  using ipc::on_blocking_pool;
  // The service text only shapes the command names, while the KeyService value decides which key
  // is touched. With "ollama" the three names are store_ollama_api_key, has_ollama_api_key and
  // delete_ollama_api_key.
  registry.add("store_" + service + "_api_key", Mode::Async, {"apiKey"}, [key](AgentText api_key) {
    return on_blocking_pool(
        [key, api_key = std::string(api_key)] { return store_api_key(key, api_key); });
  });
  registry.add("has_" + service + "_api_key", Mode::Async, {},
               [key] { return on_blocking_pool([key] { return has_api_key(key); }); });
  registry.add("delete_" + service + "_api_key", Mode::Async, {},
               [key] { return on_blocking_pool([key] { return delete_api_key(key); }); });
}

// Pure computations over the caller's evidence: they run in their task and wait on nothing.
void register_rule_analyses(ipc::Registry& registry) {
  using ipc::Mode;
  using Lines = std::vector<std::string>;
  registry.add("analyze_threat_prediction", Mode::Async,
               {"systemInfo", "recentEvents", "networkActivity"},
               [](std::string system_info, Lines events, std::string network_activity) {
                 return predict_threats(system_info, events, network_activity);
               });
  // The clock is read inside the handler, so every call gets its own moment rather than the time
  // of registration.
  registry.add("get_security_intelligence", Mode::Async, {},
               [] { return security_intelligence(platform::clock().now()); });
  registry.add("analyze_behavioral_patterns_ai", Mode::Async,
               {"processList", "networkConnections", "fileAccessPatterns"},
               [](Lines processes, Lines connections, Lines file_access) {
                 return analyze_behavior_patterns(processes, connections, file_access);
               });
  registry.add("perform_comprehensive_ai_analysis", Mode::Async,
               {"systemInfo", "recentEvents", "networkActivity", "processList",
                "networkConnections", "fileAccessPatterns"},
               [](std::string system_info, Lines events, std::string network_activity,
                  Lines processes, Lines connections, Lines file_access) {
                 // The six values fill the input by position, and four of them are lists of the
                 // same type. Swapping two of those, here or in the parameters, would still
                 // compile and feed the wrong evidence to the analysis.
                 return comprehensive_analysis(
                     {std::move(system_info), std::move(events), std::move(network_activity),
                      std::move(processes), std::move(connections), std::move(file_access)},
                     platform::clock().now());
               });
}

void register_speech_commands(ipc::Registry& registry) {
  using ipc::Mode;
  using Voice = std::optional<std::string>;
  // The two narration commands differ only in name and style. The list of pairs is gone once the
  // loop ends, so the handler captures its style by value.
  for (const auto& [name, style] : {std::pair{"text_to_speech", SpeechStyle::Calm},
                                    std::pair{"narrate_dossier", SpeechStyle::Expressive}}) {
    registry.add(name, Mode::Async, {"text", "voiceId"}, [style](std::string text, Voice voice) {
      // The copying capture takes the style, the text and the voice into the job. The speech
      // limits are looked up when the job runs, so that lookup also happens on the blocking pool
      // and is repeated for each call.
      return ipc::on_blocking_pool(
          [=] { return synthesize_speech(style, text, voice, configured_speech_limits()); });
    });
  }
  registry.add("get_elevenlabs_voices", Mode::Async, {}, [] {
    return ipc::on_blocking_pool([] { return elevenlabs_voices(configured_speech_limits()); });
  });
}

}  // namespace

void register_agent_commands(ipc::Registry& registry) {
  using ipc::Mode;
  using ipc::on_blocking_pool;
  using Model = std::optional<AgentText>;
  using Text = std::optional<std::string>;
  register_key_commands(registry, "ollama", KeyService::Ollama);
  register_key_commands(registry, "mistral", KeyService::Mistral);
  register_key_commands(registry, "elevenlabs", KeyService::ElevenLabs);
  registry.add("get_ai_provider", Mode::Async, {}, [] { return on_blocking_pool(&ai_provider); });
  registry.add("start_agent_session", Mode::Async, {"model"},
               [](Model model) { return create_agent_session(as_text(model)); });
  // Functions without arguments are registered directly. The session commands run in their own
  // task, without a detour through the blocking pool.
  registry.add("get_agent_session", Mode::Async, {}, &current_agent_session);
  registry.add("clear_agent_session", Mode::Async, {}, &clear_agent_session);
  // Folder walks and exchanges with the model services wait on the blocking pool.
  registry.add("scan_directory_for_analysis", Mode::Async, {"path"}, [](std::string path) {
    return on_blocking_pool([path] { return analyze_directory(path); });
  });
  registry.add("chat_with_agent", Mode::Async, {"message", "model"},
               [](ChatText message, Model model) {
                 // Message and model are copied into the job, and the model is turned into plain
                 // text only when the job runs. The streaming command below does the same with
                 // another function.
                 return on_blocking_pool([=] { return chat_with_agent(message, as_text(model)); });
               });
  registry.add(
      "chat_with_agent_stream", Mode::Async, {"message", "model"},
      [](ChatText message, Model model) {
        return on_blocking_pool([=] { return stream_agent_chat(message, as_text(model)); });
      });
  registry.add("get_agent_models", Mode::Async, {},
               [] { return on_blocking_pool(&get_agent_models); });
  registry.add("get_agent_status", Mode::Async, {},
               [] { return on_blocking_pool(&get_agent_status); });
  registry.add("configure_agent", Mode::Async, {"config"}, [](OllamaConfig config) {
    // The configuration is moved into the job and then moved on to configure_agent(). Without
    // mutable the captured value would be const and std::move could no longer move from it. The
    // job therefore gives its configuration away and is good for a single run.
    return on_blocking_pool(
        [config = std::move(config)]() mutable { return configure_agent(std::move(config)); });
  });
  // This one is called in the command's task, unlike configure_agent above, whose work goes to the
  // blocking pool.
  registry.add("reset_agent_client", Mode::Async, {}, &reset_agent_client);
  register_rule_analyses(registry);
  registry.add("generate_halvo_briefing", Mode::Async, {},
               [] { return on_blocking_pool(&generate_halvo_briefing); });
  register_speech_commands(registry);
  // The prompt is optional and is passed on as it came, so an absent prompt is left for
  // analyze_image_with_pixtral() to deal with. The image text is copied into the job whole.
  registry.add("analyze_image_with_pixtral", Mode::Async, {"imageBase64", "prompt"},
               [](std::string image, Text prompt) {
                 return on_blocking_pool([=] { return analyze_image_with_pixtral(image, prompt); });
               });
  registry.add(
      "generate_investigation_dossier", Mode::Async, {"imageBase64", "context"},
      [](std::string image, Text context) {
        // The handler's answer is whatever the finished job returns, so the command stays open
        // until the dossier has been built.
        return on_blocking_pool([=] { return build_investigation_dossier(image, context); });
      });
  registry.add("analyze_security", Mode::Async, {"context"}, [](std::string context) {
    return on_blocking_pool([=] { return analyze_security(context); });
  });
  // With no arguments to keep alive, the job is just the function's address.
  registry.add("get_security_recommendations", Mode::Async, {},
               [] { return on_blocking_pool(&get_security_recommendations); });
}

}  // namespace hx::agent
