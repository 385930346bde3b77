/*
 * Answers name lookups from two sources: a name seeded in the state document wins, and the
 * operating system's host name stands in when there is none. The upper-case variants run the same
 * lookups and convert only the result. The login name comes from the system's user database and
 * never from the document.
 */
#include "platform/emulated_windows/machine_names.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "platform/ascii_text.h"

namespace hx::platform::emulated_windows {
namespace {

std::string machine_name() {
  char name[256] = {};
  // The size passed leaves the last byte of the zeroed buffer alone, so the name stays terminated
  // even when it is cut short.
  if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
  return name;
}

std::string upper_case(std::string name) {
  for (auto& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return name;
}

}  // namespace

std::string computer_name(const StateDocument& document) {
  const auto area = document.find("computer");
  if (area != document.end() && area->is_object()) {
    const auto name = area->find("name");
    if (name != area->end() && name->is_string()) return name->get<std::string>();
  }
  return machine_name();
}

std::string machine_name_upper() {
  return upper_case(machine_name());
}

std::string computer_name_upper(const StateDocument& document) {
  return upper_case(computer_name(document));
}

std::string login_name() {
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(4096);
  // An unknown user is reported as success with a null `found`, so both are checked. The entry's
  // strings live in `buffer`, so the name must be copied out before returning.
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
    return {};
  return found->pw_name;
}

}  // namespace hx::platform::emulated_windows
