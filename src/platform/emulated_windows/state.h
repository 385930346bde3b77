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
#include <memory>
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
  EmulatedState(EmulatedState&&) noexcept;
  EmulatedState& operator=(EmulatedState&&) noexcept;
  ~EmulatedState();

  const std::filesystem::path& file() const { return file_; }

  // The same file held for a batch of runs on one thread: the lock is taken and the document
  // read once, the held state's reads and changes act on that document in memory, and finish()
  // writes it once. Other holders of the file wait for the lock until the held state ends.
  [[nodiscard]] std::expected<EmulatedState, std::string> hold() const;
  // Writes a held document back when it was changed, and lets the lock go; a held state that a
  // change failed in writes nothing and answers that failure. Nothing to do for a state that is
  // not held.
  [[nodiscard]] std::expected<void, std::string> finish();

  // The document; a missing file reads as the initial one. A file that is not a valid state
  // answers a failure text.
  [[nodiscard]] std::expected<StateDocument, std::string> read() const;
  // Applies `change` to the current document and writes it back, all under the lock; answers the
  // document written. On any failure (also one thrown by `change`) the file stays as it was.
  [[nodiscard]] std::expected<StateDocument, std::string> update(
      const std::function<void(StateDocument&)>& change);
  // Runs `work` on the document without the lock; when it answers true (it changed the
  // document), runs it again under the lock on the document as it is then and writes that back,
  // so that what another process changed meanwhile is kept. `work` that answers false must leave
  // the document as it was. A held state runs it once, in place, without copying the document.
  [[nodiscard]] std::expected<void, std::string> update_if(
      const std::function<bool(StateDocument&)>& work);

  [[nodiscard]] std::expected<bool, std::string> elevated() const;
  [[nodiscard]] std::expected<void, std::string> set_elevated(bool elevated);
  // `tool` as the host routes it: lower case, without ".exe".
  [[nodiscard]] std::expected<bool, std::string> unstartable(std::string_view tool) const;
  [[nodiscard]] std::expected<void, std::string> set_unstartable(std::string_view tool,
                                                                 bool unstartable);

 private:
  struct Held;
  // Answers the held document, or the failure that a change in it met.
  [[nodiscard]] std::expected<StateDocument*, std::string> held_document() const;
  // `question` about the document, without copying a held one.
  [[nodiscard]] std::expected<bool, std::string> ask(
      const std::function<bool(const StateDocument&)>& question) const;

  std::filesystem::path file_;
  std::unique_ptr<Held> held_;  // none: each read and change goes to the file
};

}  // namespace hx::platform::emulated_windows
