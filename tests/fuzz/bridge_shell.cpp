// The bodies a browser page posts to the bridge's shell facilities. Whatever the body holds,
// nothing is written without a grant, a grant answers the full path it resolved and granted it
// only for no file there or with "replace", and a refusal says why. No input is written after a
// grant here: the target must not create files where inputs say.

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
    fuzz::require(request->is_object() && granted->is_object() && granted->at("path").is_string() &&
                      granted->at("path").get<std::string>().starts_with('/'),
                  "a grant answers a full path");
    const bool replace = request->contains("replace") && request->at("replace") == true;
    fuzz::require(granted->at("granted") == (granted->at("exists") == false || replace),
                  "a file that is there is granted only with replace");
  } else {
    fuzz::require(!granted.error().empty(), "a refused grant says why");
  }
  fuzz::require(!shell::run_bridge_shell(grants, "open_dialog", *request),
                "a facility the bridge does not keep is refused");
  return 0;
}
