#pragma once
// The provider configuration file "ollama_cloud_config.json": where it is looked for, and what its
// "ollama_cloud" section and "cloud_models" catalogue give. The program only reads it.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ipc/json.h"
#include "modules/agent/agent_records.h"

namespace hx::agent {

// Ollama's cloud service: the default base address, and the host name by which an address counts
// as the cloud service (a plain substring test, case included).
struct CloudService {
  std::string base_url;
  std::string host;
};
// "https://ollama.com" and "ollama.com".
const CloudService& ollama_cloud();

// The built-in configuration: the cloud address, no key, the default models, 300 s.
OllamaConfig default_ollama_config(const CloudService& cloud);

// The places searched, in order: "config/…", "../config/…", "../../config/…" from the current
// folder; then, beside the executable, "config/…" up to "../../../config/…"; then the folder named
// by HALVORIX_CONFIG_DIR when that is valid UTF-8.
std::vector<std::filesystem::path> config_candidates(
    const std::optional<std::filesystem::path>& executable,
    const std::optional<std::string>& config_dir);
// The same for this process.
std::vector<std::filesystem::path> current_config_candidates();

// What one candidate's text says.
enum class FileVerdict {
  Skip,  // not JSON, or its section is switched off: try the next candidate
  Stop,  // no usable "ollama_cloud" section: no file configuration at all
  Use,   // this file's configuration
};
struct FileReading {
  FileVerdict verdict = FileVerdict::Skip;
  OllamaConfig config;  // for Use: the section and the catalogue's models, normalised
};
FileReading read_config_text(std::string_view text, const CloudService& cloud);

// The model the catalogue gives for a role ("general_purpose", "efficient", "threat_analysis"),
// from a parsed file: the first enabled Mistral-family entry whose "best_for" lists it.
[[nodiscard]] std::optional<std::string> catalogue_model(const ipc::Json& document,
                                                         std::string_view role);

// Steps through the candidates. A file counts only when nobody but its owner (the user or root)
// can write it; any other file, and one that cannot be read, is skipped.
[[nodiscard]] std::optional<OllamaConfig> load_ollama_cloud_config(
    const std::vector<std::filesystem::path>& candidates, const CloudService& cloud);
[[nodiscard]] std::optional<OllamaConfig> load_ollama_cloud_config();

}  // namespace hx::agent
