#pragma once
// The emulated Windows host's state: one JSON file beside the database, shared by the desktop and
// service processes. Every change is a read-modify-write under an exclusive lock on a companion
// lock file, and lands by rename, so a reader never sees half a file.
//
//   {"elevated": false, "unstartable": ["netsh"], "<area>": {...}, ...}
//
// `elevated` says whether the emulated process runs as administrator; a tool named in
// `unstartable` cannot be started; each area (firewall, services, registry, ...) belongs to the
// emulators of that area.

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/json_instances.h"

namespace hx::platform::emulated_windows {

using StateDocument = nlohmann::ordered_json;

// "emulated-windows.json" in `folder`.
std::filesystem::path state_file_in(const std::filesystem::path& folder);

class EmulatedState {
 public:
  explicit EmulatedState(std::filesystem::path file);

  const std::filesystem::path& file() const { return file_; }

  // The document; a missing file reads as the initial one. A file that is not a valid state
  // answers a failure text.
  [[nodiscard]] std::expected<StateDocument, std::string> read() const;
  // Applies `change` to the current document and writes it back, all under the lock; answers the
  // document written. On any failure (also one thrown by `change`) the file stays as it was.
  [[nodiscard]] std::expected<StateDocument, std::string> update(
      const std::function<void(StateDocument&)>& change);

  [[nodiscard]] std::expected<bool, std::string> elevated() const;
  [[nodiscard]] std::expected<void, std::string> set_elevated(bool elevated);
  // `tool` as the host routes it: lower case, without ".exe".
  [[nodiscard]] std::expected<bool, std::string> unstartable(std::string_view tool) const;
  [[nodiscard]] std::expected<void, std::string> set_unstartable(std::string_view tool,
                                                                 bool unstartable);

 private:
  std::filesystem::path file_;
};

}  // namespace hx::platform::emulated_windows
