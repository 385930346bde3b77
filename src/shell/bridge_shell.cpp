#include "shell/bridge_shell.h"

#include "shell/request_member.h"
#include "shell/save_path.h"

namespace hx::shell {
namespace {

// A file that is there is granted only once the user has agreed to replace it: the first answer
// says it exists, and the page asks before it sends the path again with "replace".
std::expected<ipc::Json, std::string> bridge_save_dialog(SaveGrants& grants,
                                                         const ipc::Json& request) {
  auto path = request_member<std::string>(request, "path");
  if (!path) return std::unexpected("save_dialog needs the chosen path");
  auto target = resolve_save_path(*path);
  if (!target) return std::unexpected(target.error());
  const bool granted = !target->exists || request_member<bool>(request, "replace").value_or(false);
  if (granted)
    grants.grant(target->path.string());
  else
    grants.revoke(target->path.string());
  return ipc::Json{
      {"path", target->path.string()}, {"exists", target->exists}, {"granted", granted}};
}

// Where a proposed name would be saved, shown to the user before they choose; grants nothing.
std::expected<ipc::Json, std::string> bridge_proposed_save_path(const ipc::Json& request) {
  auto path = request_member<std::string>(request, "path");
  if (!path) return std::unexpected("proposed_save_path needs the proposed path");
  return ipc::Json{{"path", proposed_save_path(*path)}};
}

}  // namespace

std::expected<ipc::Json, std::string> run_bridge_shell(SaveGrants& grants,
                                                       std::string_view facility,
                                                       const ipc::Json& request) {
  try {
    if (facility == "save_dialog") return bridge_save_dialog(grants, request);
    if (facility == "proposed_save_path") return bridge_proposed_save_path(request);
    if (facility == "write_text_file") return grants.write_text_file(request);
    return std::unexpected("Unknown shell facility: " + std::string(facility));
  } catch (const std::exception& e) {
    return std::unexpected("shell facility " + std::string(facility) + " failed: " + e.what());
  }
}

}  // namespace hx::shell
