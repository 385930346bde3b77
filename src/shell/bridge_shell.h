#pragma once
// The shell facilities that a page in an ordinary browser asks of the back end through the
// loopback bridge: the browser draws the save dialog itself (a prompt), so the page tells the
// back end which path the user chose, and only such a path may then be written.
//
//   POST /shell/save_dialog       {path, replace?}          resolves the path (a relative one in
//                                 the download folder) and grants it when no file is there or
//                                 `replace` is true; answers {path, exists, granted}
//   POST /shell/write_text_file   {path, contents, options} as the desktop shell's facility

#include <expected>
#include <string>
#include <string_view>

#include "ipc/json.h"
#include "shell/save_grants.h"

namespace hx::shell {

// The facility's JSON value or a failure text; never throws.
[[nodiscard]] std::expected<ipc::Json, std::string> run_bridge_shell(SaveGrants& grants,
                                                                     std::string_view facility,
                                                                     const ipc::Json& request);

}  // namespace hx::shell
