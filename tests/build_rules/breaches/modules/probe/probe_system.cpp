// Breaks the module rule: a module that calls the system itself.
#include <unistd.h>
// Breaks the JSON rule: a second compiled copy of the value type.
#include <nlohmann/json.hpp>
// Breaks the module rule twice more: a path's native text, and a reach into platform::detail.
inline std::string probe_path_text(const std::filesystem::path& p) {
  return p.native();
}
inline int probe_reach = hx::platform::detail::probe;
