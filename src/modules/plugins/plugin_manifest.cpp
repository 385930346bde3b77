#include "modules/plugins/plugin_manifest.h"

#include <optional>
#include <string_view>

namespace hx::plugins {
namespace {

std::optional<std::string> manifest_text_too_long(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return std::nullopt;
  return "longer than " + std::to_string(limit) + " bytes";
}

std::optional<std::string> manifest_bound_exceeded(const PluginManifest& m) {
  for (const std::string* text :
       {&m.name, &m.version, &m.author, &m.min_app_version, &m.entry_point}) {
    if (auto reason = manifest_text_too_long(*text, kMaxManifestTextBytes)) return reason;
  }
  if (m.homepage) {
    if (auto reason = manifest_text_too_long(*m.homepage, kMaxManifestTextBytes)) return reason;
  }
  if (auto reason = manifest_text_too_long(m.description, kMaxDescriptionBytes)) return reason;
  if (m.permissions.size() > kMaxPermissions)
    return "more than " + std::to_string(kMaxPermissions) + " items";
  return std::nullopt;
}

}  // namespace

ipc::Decoded<PluginManifest> read_plugin_manifest(const ipc::Json& value) {
  auto manifest = ipc::decode<PluginManifest>(value);
  if (!manifest) return manifest;
  if (auto reason = manifest_bound_exceeded(*manifest)) return std::unexpected(std::move(*reason));
  return manifest;
}

}  // namespace hx::plugins
