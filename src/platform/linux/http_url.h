#pragma once
// An address parsed once by libcurl, handed to the transfer as it was judged.

#include <curl/curl.h>

#include <optional>
#include <string_view>

#include "platform/http_client.h"

namespace hx::platform {

struct ParsedUrl {
  UrlParts parts;
  CURLU* handle;  // owned by the caller: free_parsed_url
};

// Nothing when the text is no http or https address with a host.
[[nodiscard]] std::optional<ParsedUrl> parse_url_for_curl(std::string_view text);
void free_parsed_url(CURLU* url);

}  // namespace hx::platform
