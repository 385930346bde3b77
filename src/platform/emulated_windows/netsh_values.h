#pragma once
// The words of a netsh command line and the values it takes, read and written as netsh shows
// them ("any" as "Any", addresses with their full prefix length, profiles in netsh's order).

#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hx::platform::emulated_windows::netsh {

// "key=value" words, keys in lower case. None when a word has no "=" or a key comes twice.
using Params = std::vector<std::pair<std::string, std::string>>;

[[nodiscard]] std::optional<Params> read_params(std::span<const std::string> words);
// The value of `key`; null when it is not given.
const std::string* param(const Params& params, std::string_view key);
bool only_keys(const Params& params, std::initializer_list<std::string_view> allowed);

// "Yes" or "No".
[[nodiscard]] std::optional<std::string> yes_no(std::string_view value);

struct Protocol {
  std::string name;
  std::string icmp_type;
  std::string icmp_code;
};

[[nodiscard]] std::optional<Protocol> read_protocol(std::string_view value);
bool shows_ports(std::string_view protocol);
// A port list: "any", or numbers and ranges; local ports also take the RPC and IP-HTTPS words.
[[nodiscard]] std::optional<std::string> read_ports(std::string_view value, bool local);
// An address list: "any", or keywords (remote only), addresses, subnets and ranges.
[[nodiscard]] std::optional<std::string> read_addresses(std::string_view value, bool remote);
[[nodiscard]] std::optional<std::string> read_profiles(std::string_view value);
[[nodiscard]] std::optional<std::string> read_action(std::string_view value);
[[nodiscard]] std::optional<std::string> read_direction(std::string_view value);

}  // namespace hx::platform::emulated_windows::netsh
