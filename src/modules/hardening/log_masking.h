#pragma once
// Hiding secrets before a secure-log entry is stored.

#include <map>
#include <string>
#include <string_view>

namespace hx::hardening {

// Every value after "password=", "token=", "key=" or "secret=" (any letter case, also at the
// end of a longer word such as "api_key=") becomes "***", the marker staying. A value runs to
// white space, '&', ';', ',' or the end; one opening with '"' or '\'' runs through its closing
// quote (or to the end when there is none). An empty value is replaced too.
std::string mask_message(std::string_view message);

// Values under keys that name a secret (password, passwd, token, secret or key in any letter
// case) become "***"; the others are masked as messages are.
std::map<std::string, std::string> mask_metadata(
    const std::map<std::string, std::string>& metadata);

}  // namespace hx::hardening
