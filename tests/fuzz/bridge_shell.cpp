// The bodies a browser page posts to the bridge's shell facilities. Whatever the body holds,
// nothing is written without a grant, and a grant answers exactly the path it granted. No
// input is written after a grant here: the target must not create files where inputs say.

#include "shell/bridge_shell.h"
#include "fuzz_input.h"
#include "ipc/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hx;
  auto request = ipc::parse_strict(fuzz::as_text(data, size));
  if (!request) return 0;

  shell::SaveGrants nothing_granted;
  fuzz::require(!shell::run_bridge_shell(nothing_granted, "write_text_file", *request),
                "a write without a grant is refused");

  shell::SaveGrants grants;
  auto granted = shell::run_bridge_shell(grants, "save_dialog", *request);
  if (granted) {
    fuzz::require(request->is_object() && granted->is_string() &&
                      !granted->get<std::string>().empty() && request->at("path") == *granted,
                  "a grant answers the path it granted");
  }
  fuzz::require(!shell::run_bridge_shell(grants, "open_dialog", *request),
                "a facility the bridge does not keep is refused");
  return 0;
}
