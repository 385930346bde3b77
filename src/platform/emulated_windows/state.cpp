#include "platform/emulated_windows/state.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/error_text.h"
#include "platform/file_write.h"

namespace hx::platform::emulated_windows {
namespace {

constexpr const char* kElevated = "elevated";
constexpr const char* kUnstartable = "unstartable";

// Holds an exclusive flock on the lock file for its lifetime. flock belongs to the open file,
// so two holders in one process exclude each other as two processes do.
class FileLock {
 public:
  explicit FileLock(const std::filesystem::path& file)
      : fd_(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    if (fd_ < 0) {
      error_ = errno;
      return;
    }
    int result;
    do result = ::flock(fd_, LOCK_EX);
    while (result != 0 && errno == EINTR);
    if (result != 0) error_ = errno;
  }
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  int error() const { return error_; }

 private:
  int fd_;
  int error_ = 0;
};

StateDocument initial_document() {
  StateDocument document = StateDocument::object();
  document[kElevated] = false;
  document[kUnstartable] = StateDocument::array();
  return document;
}

// Fills in the two fields every document has and refuses one whose fields are of the wrong kind.
[[nodiscard]] std::expected<StateDocument, std::string> checked(StateDocument document) {
  if (!document.is_object()) return std::unexpected("the document is not a JSON object");
  if (!document.contains(kElevated)) document[kElevated] = false;
  if (!document.contains(kUnstartable)) document[kUnstartable] = StateDocument::array();
  if (!document[kElevated].is_boolean())
    return std::unexpected("\"elevated\" is not true or false");
  const auto& names = document[kUnstartable];
  if (!names.is_array() ||
      !std::all_of(names.begin(), names.end(), [](const auto& name) { return name.is_string(); }))
    return std::unexpected("\"unstartable\" is not a list of tool names");
  return document;
}

[[nodiscard]] std::expected<StateDocument, std::string> load(const std::filesystem::path& file) {
  std::error_code missing;
  if (!std::filesystem::exists(file, missing)) {
    if (missing) return std::unexpected(missing.message());
    return initial_document();
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::unexpected("it cannot be opened");
  std::ostringstream text;
  text << in.rdbuf();
  auto parsed = StateDocument::parse(text.str(), nullptr, false);
  if (parsed.is_discarded()) return std::unexpected("it is not valid JSON");
  return checked(std::move(parsed));
}

[[nodiscard]] std::expected<void, std::string> store(const std::filesystem::path& file,
                                                     const StateDocument& document) {
  return platform::write_file_atomically(
      file, document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n",
      0600);
}

std::string failure(const std::filesystem::path& file, const std::string& what) {
  return "emulated Windows state " + file.string() + ": " + what;
}

}  // namespace

std::filesystem::path state_file_in(const std::filesystem::path& folder) {
  return folder / "emulated-windows.json";
}

EmulatedState::EmulatedState(std::filesystem::path file) : file_(std::move(file)) {}

std::expected<StateDocument, std::string> EmulatedState::read() const {
  auto document = load(file_);
  if (!document) return std::unexpected(failure(file_, document.error()));
  return document;
}

std::expected<StateDocument, std::string> EmulatedState::update(
    const std::function<void(StateDocument&)>& change) {
  std::error_code made;
  std::filesystem::create_directories(file_.parent_path(), made);
  if (made) return std::unexpected(failure(file_, made.message()));
  FileLock lock(std::filesystem::path(file_.string() + ".lock"));
  if (lock.error()) return std::unexpected(failure(file_, system_reason(lock.error())));
  auto document = load(file_);
  if (!document) return std::unexpected(failure(file_, document.error()));
  try {
    change(*document);
  } catch (const std::exception& e) {
    return std::unexpected(failure(file_, e.what()));
  }
  auto valid = checked(std::move(*document));
  if (!valid) return std::unexpected(failure(file_, valid.error()));
  if (auto stored = store(file_, *valid); !stored)
    return std::unexpected(failure(file_, stored.error()));
  return valid;
}

std::expected<bool, std::string> EmulatedState::elevated() const {
  auto document = read();
  if (!document) return std::unexpected(document.error());
  return (*document)[kElevated].get<bool>();
}

std::expected<void, std::string> EmulatedState::set_elevated(bool elevated) {
  auto written = update([&](StateDocument& document) { document[kElevated] = elevated; });
  if (!written) return std::unexpected(written.error());
  return {};
}

std::expected<bool, std::string> EmulatedState::unstartable(std::string_view tool) const {
  auto document = read();
  if (!document) return std::unexpected(document.error());
  const auto& names = (*document)[kUnstartable];
  return std::find(names.begin(), names.end(), std::string(tool)) != names.end();
}

std::expected<void, std::string> EmulatedState::set_unstartable(std::string_view tool,
                                                                bool unstartable) {
  auto written = update([&](StateDocument& document) {
    auto& names = document[kUnstartable];
    auto listed = std::find(names.begin(), names.end(), std::string(tool));
    if (unstartable && listed == names.end()) names.push_back(std::string(tool));
    if (!unstartable && listed != names.end()) names.erase(listed);
  });
  if (!written) return std::unexpected(written.error());
  return {};
}

}  // namespace hx::platform::emulated_windows
