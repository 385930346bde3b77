#include "shell/bridge_shell.h"

#include "shell/request_member.h"

namespace hx::shell {
namespace {

std::expected<ipc::Json, std::string> bridge_save_dialog(SaveGrants& grants,
                                                         const ipc::Json& request) {
  auto path = request_member<std::string>(request, "path");
  if (!path || path->empty()) return std::unexpected("save_dialog needs the chosen path");
  grants.grant(*path);
  return ipc::Json(*path);
}

}  // namespace

std::expected<ipc::Json, std::string> run_bridge_shell(SaveGrants& grants,
                                                       std::string_view facility,
                                                       const ipc::Json& request) {
  try {
    if (facility == "save_dialog") return bridge_save_dialog(grants, request);
    if (facility == "write_text_file") return grants.write_text_file(request);
    return std::unexpected("Unknown shell facility: " + std::string(facility));
  } catch (const std::exception& e) {
    return std::unexpected("shell facility " + std::string(facility) + " failed: " + e.what());
  }
}

}  // namespace hx::shell
