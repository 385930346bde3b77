// Plugin manifests from outside, in object or array form: every refusal says why; an accepted one
// keeps within its bounds and builds a plugin whose manifest view, written and read back, equals
// the manifest in the fields the plugin copies.

#include <string>

#include "fuzz_input.h"
#include "ipc/encode.h"
#include "modules/plugins/plugin_catalog.h"
#include "modules/plugins/plugin_info.h"
#include "modules/plugins/plugin_manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hx;
  using namespace hx::plugins;
  auto json = ipc::parse_strict(fuzz::as_text(data, size));
  if (!json) return 0;
  auto manifest = read_plugin_manifest(*json);
  if (!manifest) {
    fuzz::require(!manifest.error().empty(), "a refusal says why");
    return 0;
  }
  fuzz::require(manifest->name.size() <= kMaxManifestTextBytes &&
                    manifest->entry_point.size() <= kMaxManifestTextBytes &&
                    manifest->description.size() <= kMaxDescriptionBytes &&
                    manifest->permissions.size() <= kMaxPermissions,
                "an accepted manifest keeps within its bounds");
  const Plugin plugin = plugin_from_manifest(*manifest, {});
  fuzz::require(!plugin.enabled && plugin.status == PluginStatus::Inactive,
                "a new plugin starts switched off");
  auto view = read_plugin_manifest(ipc::encode(manifest_view(plugin)));
  fuzz::require(view.has_value(), "the manifest view reads back");
  fuzz::require(view->name == manifest->name && view->version == manifest->version &&
                    view->description == manifest->description &&
                    view->author == manifest->author && view->homepage == manifest->homepage &&
                    view->category == manifest->category &&
                    view->permissions == manifest->permissions,
                "the view equals the manifest in the copied fields");
  fuzz::require(view->entry_point == "plugins/" + plugin.id + "/main.wasm",
                "the entry point is made from the new id");
  return 0;
}
