/*
 * Gives the base addresses of two web services, each from its environment variable when that is
 * set and not empty, else the built-in public address; the variable is looked up again on each
 * call.
 */
#include "modules/agent/service_bases.h"

#include <string_view>

#include "platform/process_context.h"

namespace hx::agent {
namespace {

std::string configured_or(const char* variable, std::string_view fallback) {
  auto configured = platform::environment_value(variable);
  if (configured && !configured->empty()) return *configured;
  return std::string(fallback);
}

}  // namespace

std::string mistral_api_base() {
  return configured_or("HALVORIX_MISTRAL_API_BASE", "https://api.mistral.ai/v1");
}

std::string elevenlabs_api_base() {
  return configured_or("HALVORIX_ELEVENLABS_API_BASE", "https://api.elevenlabs.io");
}

}  // namespace hx::agent
