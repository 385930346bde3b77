/*
 * Decodes a JSON value into a bounded plugin manifest record.
 */
#include "modules/plugins/plugin_manifest.h"

namespace hx::plugins {

ipc::Decoded<PluginManifest> read_plugin_manifest(const ipc::Json& value) {
  return ipc::decode<PluginManifest>(value);
}

}  // namespace hx::plugins
