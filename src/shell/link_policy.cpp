#include "shell/link_policy.h"

#include <regex>
#include <string>

namespace hx::shell {

bool link_may_open(std::string_view link) {
  static const std::regex pattern(R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)");
  return std::regex_search(std::string(link), pattern);
}

}  // namespace hx::shell
