#include "shell/link_policy.h"

#include <regex>
#include <string>

namespace hx::shell {

bool link_may_open(std::string_view link) {
  static const std::regex pattern(R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)");
  // The pattern only looks at the scheme and a few characters after it, and the library's
  // matcher recurses per character: a long link would overflow the stack.
  return std::regex_search(std::string(link.substr(0, 64)), pattern);
}

bool page_download_allowed(std::string_view uri) {
  return uri.starts_with("blob:halvorix://");
}

}  // namespace hx::shell
