#pragma once
// Which models the assistant offers and whether it is ready: the fixed Mistral API list while a
// Mistral key is stored, else the models of the configured Ollama service (the cloud's from the
// configuration, a server's from its model list), only those of the Mistral family.

#include <expected>
#include <string>
#include <vector>

#include "modules/agent/agent_client.h"
#include "modules/agent/agent_records.h"

namespace hx::agent {

// Answers `connected` true whenever it answers; a failure answers its text instead.
[[nodiscard]] std::expected<AgentStatus, std::string> list_agent_models(const AgentPair& pair);

// The bodies of get_agent_models and get_agent_status.
[[nodiscard]] std::expected<std::vector<LocalModel>, std::string> get_agent_models();
[[nodiscard]] std::expected<AgentStatus, std::string> get_agent_status();

// Stores a given api_key as the Ollama key, keeps the models in the family, puts the six fields in
// place of the shared configuration (the client keeps its time-out) and answers the status under
// it. The provider file is never written.
[[nodiscard]] std::expected<AgentStatus, std::string> configure_agent(OllamaConfig config);

// Drops the session and the client, builds the client afresh and names its base and model.
std::string reset_agent_client();

}  // namespace hx::agent
