/*
 * Derives a short, repeatable id for the computer from its host name and machine GUID, and keeps
 * the first result in the settings. ensure_endpoint_id prefers the stored text, so that id
 * outlives a change of host name, while machine_fingerprint works it out anew and can then differ.
 * A source that cannot be read contributes a fixed word, which is hashed like a real value.
 */
#include "modules/management/endpoint_identity.h"

#include <ranges>
#include <vector>

#include "core/storage/settings_store.h"
#include "core/text/unicode_text.h"
#include "platform/ascii_text.h"
#include "platform/sha256.h"
#include "platform/system_info.h"
#include "platform/tool_runner.h"

namespace hx::management {
namespace {

constexpr std::string_view kEndpointIdSetting = "endpoint_id";
constexpr std::size_t kIdLength = 16;

std::string read_machine_guid() {
  const platform::ToolRequest request{
      "reg", {"query", "HKLM\\SOFTWARE\\Microsoft\\Cryptography", "/v", "MachineGuid"}};
  auto ran = platform::tool_runner().run(request);
  if (!ran) return "no-guid";
  return machine_guid_from_reg_output(core::lossy_utf8(ran->stdout_text));
}

}  // namespace

std::string host_name_or_unknown() {
  auto name = platform::system_info_reader().host_name();
  return name ? core::lossy_utf8(*name) : "unknown";
}

std::string machine_guid_from_reg_output(std::string_view output) {
  for (const auto piece : std::views::split(output, '\n')) {
    const std::string_view line(piece.begin(), piece.end());
    if (line.find("MachineGuid") == std::string_view::npos) continue;
    const auto found = platform::blank_separated_words(line);
    // A line "MachineGuid REG_SZ 12ab" splits into three words, and index 2 is the GUID.
    if (found.size() >= 3) return std::string(found[2]);
  }
  return "no-guid";
}

std::string endpoint_id_of(std::string_view host_name, std::string_view machine_guid) {
  // Joined without a separator; another order or cut gives machines without a stored id a
  // different one.
  std::string joined(host_name);
  joined += machine_guid;
  return platform::sha256_hex(joined).substr(0, kIdLength);
}

std::string machine_fingerprint() {
  const std::string host = host_name_or_unknown();
  return endpoint_id_of(host, read_machine_guid());
}

std::string ensure_endpoint_id() {
  if (auto stored = core::get_setting(kEndpointIdSetting); stored && *stored) return **stored;
  std::string id = machine_fingerprint();
  (void)core::set_setting(kEndpointIdSetting, id);
  return id;
}

}  // namespace hx::management
