/*
 * Turns the first usable file on a list of candidate paths into an OllamaConfig, or into nothing.
 * load_ollama_cloud_config reads the candidates in order and hands each text to read_config_text,
 * whose verdict moves the search on, ends it empty or ends it with a configuration. Inside a file,
 * catalogue_model makes a similar three-way walk over the model entries, once for each role, and
 * role_model supplies a built-in name where that walk finds none. No result is cached, so each
 * load reads the files again.
 */
#include "modules/agent/provider_file.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "core/text/unicode_text.h"
#include "modules/agent/model_names.h"
#include "platform/process_context.h"
#include "platform/protected_file.h"

namespace hx::agent {
namespace {

using ipc::Json;
namespace fs = std::filesystem;

constexpr std::string_view kFileName = "ollama_cloud_config.json";
// Far above any real configuration; a larger file is not read.
constexpr std::uint64_t kMaxFileSize = 1 << 20;

// A key given twice in one object: the later value counts, as most readers of such files have it.
const Json* member(const Json& object, std::string_view key) {
  // Answering null for anything but an object lets callers chain lookups without testing types. An
  // "ollama_cloud" that is a string, for instance, simply has no "enabled" member, and
  // read_config_text then answers Stop.
  if (!object.is_object()) return nullptr;
  const Json* found = nullptr;
  for (const auto& [name, value] : object.get_ref<const Json::object_t&>()) {
    if (name == key) found = &value;
  }
  return found;
}

// The members in file order, each key once, at the place it first appears with its last value.
std::vector<std::pair<std::string, const Json*>> members(const Json& object) {
  // The argument must be an object, since get_ref throws on another type; catalogue_model checks
  // this first. The pointers lead into that object, which must outlive the list. For
  // {"a":1,"b":2,"a":3} the list is a with 3, then b with 2.
  std::vector<std::pair<std::string, const Json*>> out;
  for (const auto& [name, value] : object.get_ref<const Json::object_t&>()) {
    auto same = std::ranges::find(out, name, &std::pair<std::string, const Json*>::first);
    if (same != out.end())
      same->second = &value;
    else
      out.emplace_back(name, &value);
  }
  return out;
}

std::optional<std::string> text_of(const Json* value) {
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

// Negative numbers, fractions and numbers beyond 64 bits are no time-out.
std::optional<std::uint64_t> timeout_of(const Json* value) {
  if (value == nullptr) return std::nullopt;
  if (value->is_number_unsigned()) return value->get<std::uint64_t>();
  // A zero stored as a signed integer fails the unsigned test above but is still a valid value.
  if (value->is_number_integer() && value->get<std::int64_t>() == 0) return 0;
  return std::nullopt;
}

// Select ends the search with this entry's model, Next goes on to the following entry, and Stop
// ends the search with no model, even if later entries would fit.
enum class Walk { Select, Next, Stop };

// One catalogue entry for a role.
Walk judge_entry(std::string_view family, const Json& entry, std::string_view role) {
  const Json* enabled = member(entry, "enabled");
  if (enabled == nullptr || !enabled->is_boolean()) return Walk::Stop;
  // Placed between the two shape checks on purpose of order: a bad "enabled" stops the walk for
  // any entry, but a disabled entry or one outside the family is passed over before its "best_for"
  // is looked at, so that list may be missing or malformed there.
  if (!enabled->get<bool>() || !is_mistral_family(family)) return Walk::Next;
  const Json* best_for = member(entry, "best_for");
  if (best_for == nullptr || !best_for->is_array()) return Walk::Stop;
  // Items are judged in order, so a match wins over a bad item behind it. With ["efficient", 5]
  // the role "efficient" is selected, while "threat_analysis" reaches the 5 and stops the walk.
  for (const Json& item : *best_for) {
    if (!item.is_string()) return Walk::Stop;
    if (item.get_ref<const std::string&>() == role) return Walk::Select;
  }
  return Walk::Next;
}

std::string model_of(std::string_view family, const Json& entry) {
  // For the family "ministral", a default_size of "8b" gives "ministral:8b". Without a textual
  // default_size, sizes of ["3b", "8b"] give the same name, as the last size is taken; with
  // neither, the bare family name is the model.
  if (auto size = text_of(member(entry, "default_size"))) return std::string(family) + ":" + *size;
  const Json* sizes = member(entry, "sizes");
  if (sizes != nullptr && sizes->is_array() && !sizes->empty() && sizes->back().is_string())
    return std::string(family) + ":" + sizes->back().get<std::string>();
  return std::string(family);
}

std::string role_model(const Json& document, std::string_view role, std::string_view fallback) {
  return catalogue_model(document, role).value_or(std::string(fallback));
}

}  // namespace

const CloudService& ollama_cloud() {
  // Allocated once and never freed, so the reference stays valid even for code that runs during
  // static destruction.
  static const CloudService& service = *new CloudService{"https://ollama.com", "ollama.com"};
  return service;
}

OllamaConfig default_ollama_config(const CloudService& cloud) {
  // The values are matched to OllamaConfig's fields by position, so a change to the field order
  // there must be followed here.
  return {
      cloud.base_url,          std::nullopt, std::string(kDefaultModel), std::string(kFastModel),
      std::string(kDeepModel), 300};
}

std::vector<fs::path> config_candidates(const std::optional<fs::path>& executable,
                                        const std::optional<std::string>& config_dir) {
  std::vector<fs::path> out{fs::path("config") / kFileName, fs::path("../config") / kFileName,
                            fs::path("../../config") / kFileName};
  if (executable && executable->has_parent_path()) {
    // An executable at /opt/app/bin/tool is searched from /opt/app/bin/config, then
    // /opt/app/bin/../config, and so on upwards. The ".." parts stay in the paths.
    const fs::path folder = executable->parent_path();
    for (const char* up : {"config", "../config", "../../config", "../../../config"})
      out.push_back(folder / up / kFileName);
  }
  if (config_dir && core::is_valid_utf8(*config_dir))
    out.push_back(fs::path(*config_dir) / kFileName);
  return out;
}

std::vector<fs::path> current_config_candidates() {
  return config_candidates(platform::executable_path(),
                           platform::environment_value("HALVORIX_CONFIG_DIR"));
}

std::optional<std::string> catalogue_model(const Json& document, std::string_view role) {
  const Json* catalogue = member(document, "cloud_models");
  if (catalogue == nullptr || !catalogue->is_object()) return std::nullopt;
  // File order matters: when two entries list the same role, the earlier one supplies the model.
  for (const auto& [family, entry] : members(*catalogue)) {
    switch (judge_entry(family, *entry, role)) {
      case Walk::Select:
        return model_of(family, *entry);
      case Walk::Stop:
        return std::nullopt;
      case Walk::Next:
        break;
    }
  }
  return std::nullopt;
}

FileReading read_config_text(std::string_view text, const CloudService& cloud) {
  auto document = ipc::parse_strict(text);
  if (!document) return {FileVerdict::Skip, {}};
  const Json* section = member(*document, "ollama_cloud");
  if (section == nullptr) return {FileVerdict::Stop, {}};
  const Json* enabled = member(*section, "enabled");
  if (enabled == nullptr || !enabled->is_boolean()) return {FileVerdict::Stop, {}};
  if (!enabled->get<bool>()) return {FileVerdict::Skip, {}};

  // Starting from the built-in values means a missing or non-text base_url keeps the cloud
  // address. An empty text is still text and replaces it.
  OllamaConfig config = default_ollama_config(cloud);
  config.api_key = text_of(member(*section, "api_key"));
  if (auto base_url = text_of(member(*section, "base_url"))) config.base_url = *base_url;
  // A time-out of -5, 2.5 or "60" becomes 300, while 0 is kept as 0.
  config.timeout_secs = timeout_of(member(*section, "timeout")).value_or(300);
  // Each role is looked up on its own, so one model may come from the catalogue while another is
  // the built-in one. A Stop in the walk for one role does not affect the other two.
  config.default_model = role_model(*document, "general_purpose", kDefaultModel);
  config.fast_model = role_model(*document, "efficient", kFastModel);
  config.deep_model = role_model(*document, "threat_analysis", kDeepModel);
  normalize_agent_models(config);
  return {FileVerdict::Use, std::move(config)};
}

std::optional<OllamaConfig> load_ollama_cloud_config(const std::vector<fs::path>& candidates,
                                                     const CloudService& cloud) {
  for (const fs::path& candidate : candidates) {
    auto text = platform::read_protected_file(candidate, kMaxFileSize);
    if (!text) continue;
    FileReading reading = read_config_text(*text, cloud);
    // The caller can't tell this from a list with no usable file: both answer an empty optional.
    if (reading.verdict == FileVerdict::Stop) return std::nullopt;
    if (reading.verdict == FileVerdict::Use) return std::move(reading.config);
  }
  return std::nullopt;
}

std::optional<OllamaConfig> load_ollama_cloud_config() {
  return load_ollama_cloud_config(current_config_candidates(), ollama_cloud());
}

}  // namespace hx::agent
