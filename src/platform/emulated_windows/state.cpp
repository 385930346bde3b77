/*
 * Keeps the emulated machine's state in one JSON file and lets tools read and change it. A change
 * outside a batch takes an exclusive lock, loads and checks the document, applies the caller's
 * function, checks again and replaces the file. For a batch, hold returns a second object that
 * keeps the lock and one document in memory; its reads and changes work on that document until
 * finish writes it. An error during a batched change is remembered, and nothing of that batch is
 * then written.
 */
#include "platform/emulated_windows/state.h"

#include <algorithm>
#include <exception>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/file_lock.h"
#include "platform/file_write.h"

namespace hx::platform::emulated_windows {
namespace {

constexpr const char* kElevated = "elevated";
constexpr const char* kUnstartable = "unstartable";

// The state of a machine with no file yet: not elevated, and no tool marked as unstartable. It
// exists only in memory until a change is stored.
StateDocument initial_document() {
  StateDocument document = StateDocument::object();
  document[kElevated] = false;
  document[kUnstartable] = StateDocument::array();
  return document;
}

// Fills in the two fields every document has and refuses one whose fields are of the wrong kind.
[[nodiscard]] std::expected<void, std::string> check(StateDocument& document) {
  if (!document.is_object()) return std::unexpected("the document is not a JSON object");
  // Missing fields are filled in before their kinds are tested, so a document that holds only
  // "services" is accepted and later reads can index both fields.
  if (!document.contains(kElevated)) document[kElevated] = false;
  if (!document.contains(kUnstartable)) document[kUnstartable] = StateDocument::array();
  if (!document[kElevated].is_boolean())
    return std::unexpected("\"elevated\" is not true or false");
  const auto& names = document[kUnstartable];
  if (!names.is_array() ||
      !std::all_of(names.begin(), names.end(), [](const auto& name) { return name.is_string(); }))
    return std::unexpected("\"unstartable\" is not a list of tool names");
  return {};
}

[[nodiscard]] std::expected<StateDocument, std::string> load(const std::filesystem::path& file) {
  std::error_code missing;
  if (!std::filesystem::exists(file, missing)) {
    // exists also returns false when the lookup itself fails. Only a lookup without an error means
    // that there is no file; otherwise an unreadable state would pass for a fresh one and could be
    // overwritten.
    if (missing) return std::unexpected(missing.message());
    return initial_document();
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::unexpected("it cannot be opened");
  std::ostringstream text;
  text << in.rdbuf();
  // With exceptions turned off, bad JSON comes back as a discarded value, which the next line
  // turns into an error.
  auto parsed = StateDocument::parse(text.str(), nullptr, false);
  if (parsed.is_discarded()) return std::unexpected("it is not valid JSON");
  if (auto valid = check(parsed); !valid) return std::unexpected(std::move(valid.error()));
  return parsed;
}

[[nodiscard]] std::expected<void, std::string> store(const std::filesystem::path& file,
                                                     const StateDocument& document) {
  // The replace handler lets dump write text that is not valid UTF-8, such as raw bytes from a
  // command line, where the default would throw. Mode 0600 leaves the file to its owner.
  return platform::write_file_atomically(
      file, document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n",
      0600);
}

std::string failure(const std::filesystem::path& file, const std::string& what) {
  return "emulated Windows state " + file.string() + ": " + what;
}

// The folder is made first, because the lock file lies in it and a first use may find neither. The
// lock is taken on a neighbour with ".lock" added to the name, not on the state file itself.
[[nodiscard]] std::expected<ExclusiveFileLock, std::string> lock_of(
    const std::filesystem::path& file) {
  std::error_code made;
  std::filesystem::create_directories(file.parent_path(), made);
  if (made) return std::unexpected(failure(file, made.message()));
  auto lock = ExclusiveFileLock::acquire(std::filesystem::path(file.string() + ".lock"));
  if (!lock) return std::unexpected(failure(file, lock.error()));
  return lock;
}

// Applies `change` and checks the result; on a failure the document may be half changed.
[[nodiscard]] std::expected<void, std::string> apply(
    const std::filesystem::path& file, StateDocument& document,
    const std::function<void(StateDocument&)>& change) {
  // JSON access throws on a value of the wrong kind; here that becomes an ordinary error. The
  // check that follows stops a change from leaving the two required fields in a form that later
  // loads would refuse.
  try {
    change(document);
  } catch (const std::exception& e) {
    return std::unexpected(failure(file, e.what()));
  }
  if (auto valid = check(document); !valid) return std::unexpected(failure(file, valid.error()));
  return {};
}

}  // namespace

// What a batch owns. The lock lasts exactly as long as this object does.
struct EmulatedState::Held {
  ExclusiveFileLock lock;
  StateDocument document;
  bool changed = false;
  std::string failure;  // what a change in the document met; the document is then not written
};

std::filesystem::path state_file_in(const std::filesystem::path& folder) {
  return folder / "emulated-windows.json";
}

EmulatedState::EmulatedState(std::filesystem::path file) : file_(std::move(file)) {}
// The moves and the destructor are defaulted here, below Held, because the unique_ptr to it needs
// the complete type to destroy it.
EmulatedState::EmulatedState(EmulatedState&&) noexcept = default;
EmulatedState& EmulatedState::operator=(EmulatedState&&) noexcept = default;
EmulatedState::~EmulatedState() = default;

std::expected<EmulatedState, std::string> EmulatedState::hold() const {
  // A second lock on the file from this thread would wait for itself.
  if (held_) return std::unexpected(failure(file_, "it is held for a batch already"));
  auto lock = lock_of(file_);
  if (!lock) return std::unexpected(std::move(lock.error()));
  // Loaded only after the lock is taken, so no other holder of the lock can change the file
  // between this read and the write in finish.
  auto document = load(file_);
  if (!document) return std::unexpected(failure(file_, document.error()));
  EmulatedState held(file_);
  // The batch lives in the returned object. This one stays without it, so the batch's changes must
  // go through the returned one.
  held.held_ = std::make_unique<Held>(std::move(*lock), std::move(*document));
  return held;
}

// Writes the batch once, and only if something changed and nothing failed. A second call finds no
// batch and succeeds. Destroying the object without this call drops the changes, as the destructor
// writes nothing.
std::expected<void, std::string> EmulatedState::finish() {
  const std::unique_ptr<Held> held = std::move(held_);  // its end lets the lock go
  if (!held) return {};
  if (!held->failure.empty()) return std::unexpected(held->failure);
  if (!held->changed) return {};
  if (auto stored = store(file_, held->document); !stored)
    return std::unexpected(failure(file_, stored.error()));
  return {};
}

// Needs a batch: held_ must not be null. The pointer stays good only until finish or the end of
// this object.
std::expected<StateDocument*, std::string> EmulatedState::held_document() const {
  if (!held_->failure.empty()) return std::unexpected(held_->failure);
  return &held_->document;
}

std::expected<StateDocument, std::string> EmulatedState::read() const {
  if (held_) {
    auto document = held_document();
    if (!document) return std::unexpected(std::move(document.error()));
    // Returns a copy, so a caller's edits do not reach the batch.
    return **document;
  }
  auto document = load(file_);
  if (!document) return std::unexpected(failure(file_, document.error()));
  return document;
}

std::expected<StateDocument, std::string> EmulatedState::update(
    const std::function<void(StateDocument&)>& change) {
  if (held_) {
    // Within a batch the change goes to the held document and counts as made, whatever it did, so
    // finish will write.
    auto done = update_if([&](StateDocument& document) {
      change(document);
      return true;
    });
    if (!done) return std::unexpected(std::move(done.error()));
    return held_->document;
  }
  auto lock = lock_of(file_);
  if (!lock) return std::unexpected(std::move(lock.error()));
  auto document = load(file_);
  if (!document) return std::unexpected(failure(file_, document.error()));
  // The change works on a local copy, so on an error the file keeps its former content.
  if (auto applied = apply(file_, *document, change); !applied)
    return std::unexpected(std::move(applied.error()));
  if (auto stored = store(file_, *document); !stored)
    return std::unexpected(failure(file_, stored.error()));
  return document;
}

// `work` returns whether it changed anything. Outside a batch it first runs on a copy without the
// lock, and if it reports no change, nothing is locked or written. Otherwise it runs again on a
// freshly loaded document under the lock, so it must bear being run twice and have no effect
// outside the document.
std::expected<void, std::string> EmulatedState::update_if(
    const std::function<bool(StateDocument&)>& work) {
  bool changed = false;
  const auto run = [&](StateDocument& document) { changed = work(document); };
  if (held_) {
    auto document = held_document();
    if (!document) return std::unexpected(std::move(document.error()));
    if (auto applied = apply(file_, **document, run); !applied) {
      // The held document may be half changed now, so each later read or change in this batch gets
      // this error and finish writes nothing.
      held_->failure = applied.error();
      return std::unexpected(std::move(applied.error()));
    }
    // Keeps an earlier change on record when this piece of work made none.
    held_->changed = held_->changed || changed;
    return {};
  }
  auto current = read();
  if (!current) return std::unexpected(std::move(current.error()));
  if (auto applied = apply(file_, *current, run); !applied)
    return std::unexpected(std::move(applied.error()));
  if (!changed) return {};
  // The file may have changed since the trial run, so the work is done anew and its second verdict
  // is ignored: update writes in either case.
  auto written = update([&](StateDocument& document) { (void)work(document); });
  if (!written) return std::unexpected(std::move(written.error()));
  return {};
}

std::expected<bool, std::string> EmulatedState::ask(
    const std::function<bool(const StateDocument&)>& question) const {
  // Asks the held document in place, without the copy that read would make.
  if (held_) {
    auto document = held_document();
    if (!document) return std::unexpected(std::move(document.error()));
    return question(**document);
  }
  auto document = read();
  if (!document) return std::unexpected(std::move(document.error()));
  return question(*document);
}

std::expected<bool, std::string> EmulatedState::elevated() const {
  // get<bool> would throw on another kind; check has made sure that the field is there and is a
  // boolean.
  return ask([](const StateDocument& document) { return document[kElevated].get<bool>(); });
}

std::expected<void, std::string> EmulatedState::set_elevated(bool elevated) {
  auto written = update([&](StateDocument& document) { document[kElevated] = elevated; });
  if (!written) return std::unexpected(written.error());
  return {};
}

std::expected<bool, std::string> EmulatedState::unstartable(std::string_view tool) const {
  return ask([&](const StateDocument& document) {
    const auto& names = document[kUnstartable];
    return std::find(names.begin(), names.end(), std::string(tool)) != names.end();
  });
}

std::expected<void, std::string> EmulatedState::set_unstartable(std::string_view tool,
                                                                bool unstartable) {
  auto written = update([&](StateDocument& document) {
    auto& names = document[kUnstartable];
    auto listed = std::find(names.begin(), names.end(), std::string(tool));
    // Adds only a name that is not listed and removes only one that is, so repeating a call does
    // not change the list.
    if (unstartable && listed == names.end()) names.push_back(std::string(tool));
    if (!unstartable && listed != names.end()) names.erase(listed);
  });
  if (!written) return std::unexpected(written.error());
  return {};
}

}  // namespace hx::platform::emulated_windows
