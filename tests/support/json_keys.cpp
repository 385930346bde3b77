/*
 * Collects the names by walking items(), so they follow the object's own iteration order.
 */
#include "support/json_keys.h"

namespace hx::test {

std::vector<std::string> keys_of(const ipc::Json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

}  // namespace hx::test
