#pragma once
// Reading a plugin manifest from outside: the record's shape and its bounds (plugins_records.h).
// Only the install command and its tests need this.

#include <cstddef>
#include <string>

#include "ipc/decode.h"
#include "ipc/type_name.h"
#include "modules/plugins/plugins_records.h"

namespace hx::plugins {

// A manifest in object or array form; the failure is the reason a page receives
// ("missing field `entry_point`", "longer than 4096 bytes", "more than 256 items", ...).
[[nodiscard]] ipc::Decoded<PluginManifest> read_plugin_manifest(const ipc::Json& value);

// The `manifest` argument of install_plugin, read by read_plugin_manifest.
struct ManifestArgument {
  PluginManifest manifest;
};

}  // namespace hx::plugins

namespace hx::ipc {

template <>
struct Decoder<plugins::ManifestArgument> {
  [[nodiscard]] static Decoded<plugins::ManifestArgument> decode(const Json& value) {
    auto manifest = plugins::read_plugin_manifest(value);
    if (!manifest) return std::unexpected(std::move(manifest.error()));
    return plugins::ManifestArgument{std::move(*manifest)};
  }
};

template <>
struct TypeName<plugins::ManifestArgument> {
  static std::string get() { return TypeName<plugins::PluginManifest>::get(); }
};

}  // namespace hx::ipc
