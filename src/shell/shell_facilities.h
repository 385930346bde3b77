#pragma once
// What pages may ask of the desktop shell itself: file dialogs, writing the file the user chose
// to save, opening links, and listening to events. Kept apart from the window system so that
// the rules are the same whatever draws the dialogs.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ipc/json.h"
#include "shell/save_grants.h"

namespace hx::shell {

// The window system's part: native dialogs and the default browser.
class NativeShell {
 public:
  virtual ~NativeShell() = default;
  // The chosen paths, or none when cancelled.
  [[nodiscard]] virtual std::optional<std::vector<std::string>> open_dialog(
      const ipc::Json& options) = 0;
  [[nodiscard]] virtual std::optional<std::string> save_dialog(const ipc::Json& options) = 0;
  [[nodiscard]] virtual std::expected<void, std::string> open_uri(const std::string& uri) = 0;
};

struct EventListener {
  std::uint64_t id;
  std::uint32_t handler;  // the page's callback id
};

class ShellFacilities {
 public:
  explicit ShellFacilities(NativeShell& native) : native_(native) {}

  // facility: "open_dialog", "save_dialog", "write_text_file", "open_link", "listen",
  // "unlisten"; the answer is the facility's JSON value or a failure text. Never throws: the
  // page decides what a request holds.
  [[nodiscard]] std::expected<ipc::Json, std::string> run(const std::string& facility,
                                                          const ipc::Json& request);
  // The same for a page message's arguments {facility, request}.
  [[nodiscard]] std::expected<ipc::Json, std::string> run_message(const ipc::Json& args);

  std::vector<EventListener> listeners(const std::string& event) const;
  // A page that reloads registers its listeners anew; the old ones have no page left.
  void clear_listeners() { listeners_.clear(); }

 private:
  [[nodiscard]] std::expected<ipc::Json, std::string> run_unguarded(const std::string& facility,
                                                                    const ipc::Json& request);
  [[nodiscard]] std::expected<ipc::Json, std::string> open_dialog(const ipc::Json& request);
  [[nodiscard]] std::expected<ipc::Json, std::string> save_dialog(const ipc::Json& request);
  [[nodiscard]] std::expected<ipc::Json, std::string> open_link(const ipc::Json& request);
  [[nodiscard]] std::expected<ipc::Json, std::string> listen(const ipc::Json& request);
  [[nodiscard]] std::expected<ipc::Json, std::string> unlisten(const ipc::Json& request);

  NativeShell& native_;
  // Only a file the user picked in a save dialog of this session may be written.
  SaveGrants grants_;
  std::uint64_t next_listener_ = 1;
  std::map<std::uint64_t, std::pair<std::string, std::uint32_t>> listeners_;  // event, handler
};

}  // namespace hx::shell
