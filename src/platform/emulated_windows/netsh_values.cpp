/*
 * Turns the key=value words of a netsh command into the exact texts that rules store and listings
 * print, or into nothing when a value is not valid. read_params makes the list that param and
 * only_keys then query, and the readers take one value from it at a time. They ignore ASCII case
 * and return one fixed spelling, on which later exact comparisons such as shows_ports depend.
 * Comma lists are split, checked item by item and joined again, so one bad item rejects the whole
 * value. No state is kept between calls.
 */
#include "platform/emulated_windows/netsh_values.h"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>

#include "platform/ascii_text.h"
#include "platform/emulated_windows/netsh_firewall_area.h"

namespace hx::platform::emulated_windows::netsh {
namespace {

// Accepts plain decimal digits from the first character to the last. from_chars takes no blank or
// sign for an unsigned value, stops early at "80x", which the end check catches, and reports an
// overflow as an error.
[[nodiscard]] std::optional<unsigned> number_in(std::string_view text, unsigned max) {
  unsigned value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value > max)
    return std::nullopt;
  return value;
}

// Keeps empty parts: "80,,443" gives three and an empty text gives one, so a stray comma reaches
// the readers as an empty item and fails there. The parts are views of the caller's text and must
// not outlive it.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& part : parts) out += (out.empty() ? "" : ",") + part;
  return out;
}

[[nodiscard]] std::optional<std::string> icmp_part(std::string_view text) {
  if (ascii_lower(text) == "any") return "Any";
  // Printing the parsed number drops leading zeros, so "008" is stored as "8".
  if (auto n = number_in(text, 255)) return std::to_string(*n);
  return std::nullopt;
}

// One address as netsh shows it: a single one with its full prefix length.
[[nodiscard]] std::optional<std::string> read_address(std::string_view text, bool with_prefix) {
  // inet_pton needs a terminated string, which a view cut out of a longer list doesn't provide.
  const std::string address(text);
  unsigned char bytes[16];
  char shown[INET6_ADDRSTRLEN];
  if (inet_pton(AF_INET, address.c_str(), bytes) == 1) {
    inet_ntop(AF_INET, bytes, shown, sizeof shown);
    return std::string(shown) + (with_prefix ? "/32" : "");
  }
  if (inet_pton(AF_INET6, address.c_str(), bytes) == 1) {
    // Converting to bytes and back gives one spelling per address: "FE80:0:0::1" becomes
    // "fe80::1".
    inet_ntop(AF_INET6, bytes, shown, sizeof shown);
    return std::string(shown) + (with_prefix ? "/128" : "");
  }
  return std::nullopt;
}

[[nodiscard]] std::optional<std::string> read_address_item(std::string_view item) {
  if (const auto slash = item.find('/'); slash != std::string_view::npos) {
    auto address = read_address(item.substr(0, slash), false);
    // A colon marks IPv6 and raises the prefix limit from 32 to 128. When the address is not valid
    // the limit doesn't matter, as the next check refuses the item anyway.
    const bool v6 = address && address->find(':') != std::string::npos;
    auto prefix = number_in(item.substr(slash + 1), v6 ? 128 : 32);
    if (!address || !prefix) return std::nullopt;
    return *address + "/" + std::to_string(*prefix);
  }
  if (const auto dash = item.find('-'); dash != std::string_view::npos) {
    auto first = read_address(item.substr(0, dash), false);
    auto last = read_address(item.substr(dash + 1), false);
    if (!first || !last) return std::nullopt;
    return *first + "-" + *last;
  }
  return read_address(item, true);
}

}  // namespace

// Cuts at the first equals sign, so "Description=a=b" gives the key "description" and the value
// "a=b". Values keep their case and may be empty. A word without a key or a repeated key fails the
// whole list, but no words at all give an empty list.
std::optional<Params> read_params(std::span<const std::string> words) {
  Params params;
  for (const std::string& word : words) {
    const auto equals = word.find('=');
    if (equals == std::string::npos || equals == 0) return std::nullopt;
    std::string key = ascii_lower(word.substr(0, equals));
    if (std::ranges::any_of(params, [&](const auto& p) { return p.first == key; }))
      return std::nullopt;
    params.emplace_back(std::move(key), word.substr(equals + 1));
  }
  return params;
}

// The pointer leads into params, so it holds as long as the list lives unchanged. Null means
// absent, which differs from an empty value. Keys were lowered by read_params, so the one asked
// for must be in lower case.
const std::string* param(const Params& params, std::string_view key) {
  for (const auto& [name, value] : params) {
    if (name == key) return &value;
  }
  return nullptr;
}

bool only_keys(const Params& params, std::initializer_list<std::string_view> allowed) {
  return std::ranges::all_of(
      params, [&](const auto& p) { return std::ranges::find(allowed, p.first) != allowed.end(); });
}

std::optional<std::string> yes_no(std::string_view value) {
  const std::string word = ascii_lower(value);
  if (word == "yes") return "Yes";
  if (word == "no") return "No";
  return std::nullopt;
}

// Names and numbers of the same protocol end up as one text: "tcp" and "6" both give "TCP".
// "icmpv4:8,any" gives ICMPv4 with type "8" and code "Any", and plain "icmpv4" stands for any type
// and code.
std::optional<Protocol> read_protocol(std::string_view value) {
  const std::string word = ascii_lower(value);
  const auto colon = word.find(':');
  const std::string base = word.substr(0, colon);
  if (colon != std::string::npos) {
    if (base != "icmpv4" && base != "icmpv6") return std::nullopt;
    const auto parts = split(std::string_view(word).substr(colon + 1), ',');
    // Type and code must both be given, so "icmpv4:8" is refused.
    if (parts.size() != 2) return std::nullopt;
    auto type = icmp_part(parts[0]);
    auto code = icmp_part(parts[1]);
    if (!type || !code) return std::nullopt;
    return Protocol{base == "icmpv4" ? "ICMPv4" : "ICMPv6", *type, *code};
  }
  if (base == "any") return Protocol{"Any", "", ""};
  if (base == "tcp" || base == "6") return Protocol{"TCP", "", ""};
  if (base == "udp" || base == "17") return Protocol{"UDP", "", ""};
  if (base == "icmpv4" || base == "1") return Protocol{"ICMPv4", "Any", "Any"};
  if (base == "icmpv6" || base == "58") return Protocol{"ICMPv6", "Any", "Any"};
  if (auto n = number_in(base, 255)) return Protocol{std::to_string(*n), "", ""};
  return std::nullopt;
}

bool shows_ports(std::string_view protocol) {
  return protocol == "TCP" || protocol == "UDP";
}

// "any" counts when it is the whole value; in a list such as "80,any" it falls through to the
// number check and fails.
std::optional<std::string> read_ports(std::string_view value, bool local) {
  if (ascii_lower(value) == "any") return "Any";
  static constexpr std::string_view kLocalWords[] = {"RPC", "RPC-EPMap", "IPHTTPS"};
  std::vector<std::string> parts;
  for (std::string_view part : split(value, ',')) {
    const auto word = std::ranges::find_if(
        kLocalWords, [&](auto w) { return equal_ignoring_ascii_case(w, part); });
    // For the remote side a word such as "RPC" is not taken here, goes on to number_in and is
    // refused.
    if (local && word != std::end(kLocalWords)) {
      parts.emplace_back(*word);
      continue;
    }
    const auto dash = part.find('-');
    auto first = number_in(part.substr(0, dash), 65535);
    if (!first) return std::nullopt;
    if (dash == std::string_view::npos) {
      parts.push_back(std::to_string(*first));
      continue;
    }
    auto last = number_in(part.substr(dash + 1), 65535);
    // A range may start and end at the same port, as in "80-80", but "90-80" is refused.
    if (!last || *last < *first) return std::nullopt;
    parts.push_back(std::to_string(*first) + "-" + std::to_string(*last));
  }
  return joined(parts);
}

std::optional<std::string> read_addresses(std::string_view value, bool remote) {
  if (ascii_lower(value) == "any") return "Any";
  static constexpr std::string_view kRemoteWords[] = {"LocalSubnet", "DNS", "DHCP", "WINS",
                                                      "DefaultGateway"};
  std::vector<std::string> parts;
  for (std::string_view part : split(value, ',')) {
    const auto word = std::ranges::find_if(
        kRemoteWords, [&](auto w) { return equal_ignoring_ascii_case(w, part); });
    if (remote && word != std::end(kRemoteWords)) {
      parts.emplace_back(*word);
      continue;
    }
    auto address = read_address_item(part);
    if (!address) return std::nullopt;
    parts.push_back(std::move(*address));
  }
  return joined(parts);
}

std::optional<std::string> read_profiles(std::string_view value) {
  if (ascii_lower(value) == "any") return std::string(kAll);
  std::vector<std::string> chosen;
  for (std::string_view part : split(value, ',')) {
    const auto profile = std::ranges::find_if(
        kProfileNames, [&](auto p) { return equal_ignoring_ascii_case(p, part); });
    if (profile == std::end(kProfileNames)) return std::nullopt;
    chosen.emplace_back(*profile);
  }
  std::vector<std::string> ordered;  // netsh shows them in its own order
  // Walking the known names instead of the chosen ones also drops repeats: "public,public" gives
  // that profile once.
  for (std::string_view profile : kProfileNames) {
    if (std::ranges::find(chosen, profile) != chosen.end()) ordered.emplace_back(profile);
  }
  return joined(ordered);
}

std::optional<std::string> read_action(std::string_view value) {
  const std::string word = ascii_lower(value);
  if (word == "allow") return "Allow";
  if (word == "block") return "Block";
  if (word == "bypass") return "Bypass";
  return std::nullopt;
}

std::optional<std::string> read_direction(std::string_view value) {
  const std::string word = ascii_lower(value);
  if (word == "in") return "In";
  if (word == "out") return "Out";
  return std::nullopt;
}

}  // namespace hx::platform::emulated_windows::netsh
