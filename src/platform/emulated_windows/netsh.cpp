// The emulated netsh: the Windows Firewall's profiles and rules ("advfirewall"), kept in the
// "firewall" area of the emulated state and printed as Windows prints them (CRLF, labels padded
// to column 38). Reading needs no rights; a change needs the state's elevated flag. The area is
// seeded on first use with the rules of a fresh Windows installation.

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/emulated_windows/emulated_tool.h"

namespace hx::platform::emulated_windows {
namespace {

constexpr const char* kArea = "firewall";
constexpr std::size_t kValueColumn = 38;
constexpr std::string_view kNewLine = "\r\n";
constexpr std::string_view kProfileNames[] = {"Domain", "Private", "Public"};

// ---- The seeded rules -------------------------------------------------------------------------

struct SeedRule {
  std::string_view name;
  bool enabled;
  std::string_view direction;  // "In" or "Out"
  std::string_view protocol;   // as netsh shows it
  std::string_view icmp;       // ICMP rules: the type, a blank and the code
  std::string_view local_port;
  std::string_view remote_port;
  std::string_view remote_ip;
  std::string_view profiles;
  std::string_view grouping;
};

constexpr std::string_view kAll = "Domain,Private,Public";
constexpr std::string_view kHome = "Private,Public";
constexpr std::string_view kCore = "Core Networking";
constexpr std::string_view kCast = "Cast to Device functionality";
constexpr std::string_view kAllJoyn = "AllJoyn Router";
constexpr std::string_view kDevice = "Windows Device Management";
constexpr std::string_view kSharing = "File and Printer Sharing";
constexpr std::string_view kDiscovery = "Network Discovery";
constexpr std::string_view kDesktop = "Remote Desktop";

// A fresh Windows installation's rules, in the order netsh lists them. Every text is one that
// "add rule" takes back, and none holds a double quote or a control character.
constexpr SeedRule kSeedRules[] = {
    {"Core Networking - Destination Unreachable (ICMPv6-In)", true, "In", "ICMPv6", "1 Any", "", "",
     "Any", kAll, kCore},
    {"Core Networking - Packet Too Big (ICMPv6-In)", true, "In", "ICMPv6", "2 Any", "", "", "Any",
     kAll, kCore},
    {"Core Networking - Packet Too Big (ICMPv6-Out)", true, "Out", "ICMPv6", "2 Any", "", "", "Any",
     kAll, kCore},
    {"Core Networking - Time Exceeded (ICMPv6-In)", true, "In", "ICMPv6", "3 Any", "", "", "Any",
     kAll, kCore},
    {"Core Networking - Time Exceeded (ICMPv6-Out)", true, "Out", "ICMPv6", "3 Any", "", "", "Any",
     kAll, kCore},
    {"Core Networking - Parameter Problem (ICMPv6-In)", true, "In", "ICMPv6", "4 Any", "", "",
     "Any", kAll, kCore},
    {"Core Networking - Parameter Problem (ICMPv6-Out)", true, "Out", "ICMPv6", "4 Any", "", "",
     "Any", kAll, kCore},
    {"Core Networking - Neighbor Discovery Solicitation (ICMPv6-In)", true, "In", "ICMPv6",
     "135 Any", "", "", "Any", kAll, kCore},
    {"Core Networking - Neighbor Discovery Solicitation (ICMPv6-Out)", true, "Out", "ICMPv6",
     "135 Any", "", "", "Any", kAll, kCore},
    {"Core Networking - Neighbor Discovery Advertisement (ICMPv6-In)", true, "In", "ICMPv6",
     "136 Any", "", "", "Any", kAll, kCore},
    {"Core Networking - Neighbor Discovery Advertisement (ICMPv6-Out)", true, "Out", "ICMPv6",
     "136 Any", "", "", "Any", kAll, kCore},
    {"Core Networking - Router Advertisement (ICMPv6-In)", true, "In", "ICMPv6", "134 Any", "", "",
     "fe80::/64", kAll, kCore},
    {"Core Networking - Router Advertisement (ICMPv6-Out)", true, "Out", "ICMPv6", "134 Any", "",
     "", "LocalSubnet,fe80::/64", kAll, kCore},
    {"Core Networking - Router Solicitation (ICMPv6-In)", true, "In", "ICMPv6", "133 Any", "", "",
     "Any", kAll, kCore},
    {"Core Networking - Router Solicitation (ICMPv6-Out)", true, "Out", "ICMPv6", "133 Any", "", "",
     "LocalSubnet,fe80::/64", kAll, kCore},
    {"Core Networking - Multicast Listener Query (ICMPv6-In)", true, "In", "ICMPv6", "130 Any", "",
     "", "LocalSubnet", kAll, kCore},
    {"Core Networking - Multicast Listener Query (ICMPv6-Out)", true, "Out", "ICMPv6", "130 Any",
     "", "", "LocalSubnet", kAll, kCore},
    {"Core Networking - Multicast Listener Report (ICMPv6-In)", true, "In", "ICMPv6", "131 Any", "",
     "", "LocalSubnet", kAll, kCore},
    {"Core Networking - Multicast Listener Report (ICMPv6-Out)", true, "Out", "ICMPv6", "131 Any",
     "", "", "LocalSubnet", kAll, kCore},
    {"Core Networking - Multicast Listener Report v2 (ICMPv6-In)", true, "In", "ICMPv6", "143 Any",
     "", "", "LocalSubnet", kAll, kCore},
    {"Core Networking - Multicast Listener Report v2 (ICMPv6-Out)", true, "Out", "ICMPv6",
     "143 Any", "", "", "LocalSubnet", kAll, kCore},
    {"Core Networking - Multicast Listener Done (ICMPv6-In)", true, "In", "ICMPv6", "132 Any", "",
     "", "LocalSubnet", kAll, kCore},
    {"Core Networking - Multicast Listener Done (ICMPv6-Out)", true, "Out", "ICMPv6", "132 Any", "",
     "", "LocalSubnet", kAll, kCore},
    {"Core Networking - Destination Unreachable Fragmentation Needed (ICMPv4-In)", true, "In",
     "ICMPv4", "3 4", "", "", "Any", kAll, kCore},
    {"Core Networking - Dynamic Host Configuration Protocol (DHCP-In)", true, "In", "UDP", "", "68",
     "67", "Any", kAll, kCore},
    {"Core Networking - Dynamic Host Configuration Protocol (DHCP-Out)", true, "Out", "UDP", "",
     "68", "67", "Any", kAll, kCore},
    {"Core Networking - Dynamic Host Configuration Protocol for IPv6(DHCPV6-In)", true, "In", "UDP",
     "", "546", "547", "Any", kAll, kCore},
    {"Core Networking - Dynamic Host Configuration Protocol for IPv6(DHCPV6-Out)", true, "Out",
     "UDP", "", "546", "547", "Any", kAll, kCore},
    {"Core Networking - DNS (UDP-Out)", true, "Out", "UDP", "", "Any", "53", "Any", kAll, kCore},
    {"Core Networking - Internet Group Management Protocol (IGMP-In)", true, "In", "2", "", "", "",
     "Any", kAll, kCore},
    {"Core Networking - Internet Group Management Protocol (IGMP-Out)", true, "Out", "2", "", "",
     "", "Any", kAll, kCore},
    {"Core Networking - IPv6 (IPv6-In)", true, "In", "41", "", "", "", "Any", kAll, kCore},
    {"Core Networking - IPv6 (IPv6-Out)", true, "Out", "41", "", "", "", "Any", kAll, kCore},
    {"Core Networking - IPHTTPS (TCP-In)", true, "In", "TCP", "", "IPHTTPS", "Any", "Any", kAll,
     kCore},
    {"Core Networking - Teredo (UDP-Out)", true, "Out", "UDP", "", "Any", "Any", "Any", kAll,
     kCore},
    {"Core Networking - Group Policy (NP-Out)", true, "Out", "TCP", "", "Any", "445", "Any",
     "Domain", kCore},
    {"Core Networking - Group Policy (TCP-Out)", true, "Out", "TCP", "", "Any", "Any", "Any",
     "Domain", kCore},
    {"Core Networking Diagnostics - ICMP Echo Request (ICMPv4-In)", false, "In", "ICMPv4", "8 Any",
     "", "", "Any", kHome, "Core Networking Diagnostics"},
    {"Core Networking Diagnostics - ICMP Echo Request (ICMPv6-In)", false, "In", "ICMPv6",
     "128 Any", "", "", "Any", kHome, "Core Networking Diagnostics"},
    {"Microsoft Edge (mDNS-In)", true, "In", "UDP", "", "5353", "Any", "Any", kAll,
     "Microsoft Edge"},
    {"Delivery Optimization (TCP-In)", true, "In", "TCP", "", "7680", "Any", "Any", kAll,
     "Delivery Optimization"},
    {"Delivery Optimization (UDP-In)", true, "In", "UDP", "", "7680", "Any", "Any", kAll,
     "Delivery Optimization"},
    {"mDNS (UDP-In)", true, "In", "UDP", "", "5353", "Any", "Any", "Private", "mDNS"},
    {"mDNS (UDP-In)", true, "In", "UDP", "", "5353", "Any", "LocalSubnet", "Public", "mDNS"},
    {"mDNS (UDP-Out)", true, "Out", "UDP", "", "Any", "5353", "Any", kAll, "mDNS"},
    {"Cast to Device functionality (qWave-TCP-In)", true, "In", "TCP", "", "2177", "Any",
     "LocalSubnet", kHome, kCast},
    {"Cast to Device functionality (qWave-UDP-In)", true, "In", "UDP", "", "2177", "Any",
     "LocalSubnet", kHome, kCast},
    {"Cast to Device functionality (qWave-TCP-Out)", true, "Out", "TCP", "", "Any", "2177",
     "LocalSubnet", kHome, kCast},
    {"Cast to Device functionality (qWave-UDP-Out)", true, "Out", "UDP", "", "Any", "2177",
     "LocalSubnet", kHome, kCast},
    {"Cast to Device streaming server (HTTP-Streaming-In)", true, "In", "TCP", "", "10246", "Any",
     "LocalSubnet", kHome, kCast},
    {"Cast to Device streaming server (RTSP-Streaming-In)", true, "In", "TCP", "",
     "23554,23555,23556", "Any", "LocalSubnet", kHome, kCast},
    {"Cast to Device UPnP Events (TCP-In)", true, "In", "TCP", "", "2869", "Any", "LocalSubnet",
     kHome, kCast},
    {"AllJoyn Router (TCP-In)", true, "In", "TCP", "", "9955", "Any", "Any", kHome, kAllJoyn},
    {"AllJoyn Router (TCP-Out)", true, "Out", "TCP", "", "Any", "Any", "Any", kHome, kAllJoyn},
    {"AllJoyn Router (UDP-In)", true, "In", "UDP", "", "Any", "Any", "Any", kHome, kAllJoyn},
    {"AllJoyn Router (UDP-Out)", true, "Out", "UDP", "", "Any", "Any", "Any", kHome, kAllJoyn},
    {"DIAL protocol server (HTTP-In)", true, "In", "TCP", "", "10247", "Any", "LocalSubnet",
     "Private", "DIAL protocol server"},
    {"Windows Device Management Certificate Installer (TCP out)", true, "Out", "TCP", "", "Any",
     "Any", "Any", kAll, kDevice},
    {"Windows Device Management Device Enroller (TCP out)", true, "Out", "TCP", "", "Any", "80,443",
     "Any", kAll, kDevice},
    {"Windows Device Management Enrollment Service (TCP out)", true, "Out", "TCP", "", "Any", "Any",
     "Any", kAll, kDevice},
    {"Windows Device Management Sync Client (TCP out)", true, "Out", "TCP", "", "Any", "Any", "Any",
     kAll, kDevice},
    {"Email and accounts", true, "Out", "Any", "", "", "", "Any", kAll, "Email and accounts"},
    {"Work or school account", true, "Out", "Any", "", "", "", "Any", kAll,
     "Work or school account"},
    {"Your account", true, "Out", "Any", "", "", "", "Any", kAll, "Your account"},
    {"Windows Feature Experience Pack", true, "Out", "Any", "", "", "", "Any", kAll,
     "Windows Feature Experience Pack"},
    {"Captive Portal Flow", true, "Out", "Any", "", "", "", "Any", kAll, "Captive Portal Flow"},
    {"Windows Search", true, "Out", "Any", "", "", "", "Any", kAll, "Windows Search"},
    {"File and Printer Sharing (Echo Request - ICMPv4-In)", false, "In", "ICMPv4", "8 Any", "", "",
     "Any", kAll, kSharing},
    {"File and Printer Sharing (Echo Request - ICMPv6-In)", false, "In", "ICMPv6", "128 Any", "",
     "", "Any", kAll, kSharing},
    {"File and Printer Sharing (SMB-In)", false, "In", "TCP", "", "445", "Any", "Any", kAll,
     kSharing},
    {"File and Printer Sharing (NB-Session-In)", false, "In", "TCP", "", "139", "Any", "Any", kAll,
     kSharing},
    {"Network Discovery (NB-Name-In)", false, "In", "UDP", "", "137", "Any", "Any", kAll,
     kDiscovery},
    {"Network Discovery (SSDP-In)", false, "In", "UDP", "", "1900", "Any", "LocalSubnet", kAll,
     kDiscovery},
    {"Network Discovery (LLMNR-UDP-In)", false, "In", "UDP", "", "5355", "Any", "LocalSubnet", kAll,
     kDiscovery},
    {"Remote Desktop - User Mode (TCP-In)", false, "In", "TCP", "", "3389", "Any", "Any", kAll,
     kDesktop},
    {"Remote Desktop - User Mode (UDP-In)", false, "In", "UDP", "", "3389", "Any", "Any", kAll,
     kDesktop},
    {"Windows Remote Management (HTTP-In)", false, "In", "TCP", "", "5985", "Any", "LocalSubnet",
     "Public", "Windows Remote Management"},
    {"Remote Event Log Management (RPC)", false, "In", "TCP", "", "RPC", "Any", "Any", kAll,
     "Remote Event Log Management"},
    {"Remote Scheduled Tasks Management (RPC-EPMAP)", false, "In", "TCP", "", "RPC-EPMap", "Any",
     "Any", kAll, "Remote Scheduled Tasks Management"},
    {"Routing and Remote Access (GRE-In)", false, "In", "47", "", "", "", "Any", kAll,
     "Routing and Remote Access"},
};

// ---- Rules in the state -----------------------------------------------------------------------

struct Rule {
  std::string name;
  bool enabled = true;
  std::string direction = "In";
  std::string action = "Allow";
  std::string protocol = "Any";
  std::string icmp_type;  // ICMP rules only
  std::string icmp_code;
  std::string local_port = "Any";
  std::string remote_port = "Any";
  std::string local_ip = "Any";
  std::string remote_ip = "Any";
  std::string program;  // none when empty
  std::string description;
  std::string profiles = std::string(kAll);
  std::string grouping;
  std::string edge_traversal = "No";
};

StateDocument rule_json(const Rule& rule) {
  return StateDocument{{"name", rule.name},
                       {"enabled", rule.enabled},
                       {"direction", rule.direction},
                       {"action", rule.action},
                       {"protocol", rule.protocol},
                       {"icmp_type", rule.icmp_type},
                       {"icmp_code", rule.icmp_code},
                       {"local_port", rule.local_port},
                       {"remote_port", rule.remote_port},
                       {"local_ip", rule.local_ip},
                       {"remote_ip", rule.remote_ip},
                       {"program", rule.program},
                       {"description", rule.description},
                       {"profiles", rule.profiles},
                       {"grouping", rule.grouping},
                       {"edge_traversal", rule.edge_traversal}};
}

// A rule of the state; a member missing or of the wrong kind keeps its default.
Rule rule_from_json(const StateDocument& json) {
  Rule rule;
  auto text = [&](const char* key, std::string& field) {
    if (json.contains(key) && json[key].is_string()) field = json[key].get<std::string>();
  };
  text("name", rule.name);
  if (json.contains("enabled") && json["enabled"].is_boolean())
    rule.enabled = json["enabled"].get<bool>();
  text("direction", rule.direction);
  text("action", rule.action);
  text("protocol", rule.protocol);
  text("icmp_type", rule.icmp_type);
  text("icmp_code", rule.icmp_code);
  text("local_port", rule.local_port);
  text("remote_port", rule.remote_port);
  text("local_ip", rule.local_ip);
  text("remote_ip", rule.remote_ip);
  text("program", rule.program);
  text("description", rule.description);
  text("profiles", rule.profiles);
  text("grouping", rule.grouping);
  text("edge_traversal", rule.edge_traversal);
  return rule;
}

Rule seeded_rule(const SeedRule& seed) {
  Rule rule;
  rule.name = seed.name;
  rule.enabled = seed.enabled;
  rule.direction = seed.direction;
  rule.protocol = seed.protocol;
  if (!seed.icmp.empty()) {
    const auto blank = seed.icmp.find(' ');
    rule.icmp_type = seed.icmp.substr(0, blank);
    rule.icmp_code = seed.icmp.substr(blank + 1);
  }
  if (!seed.local_port.empty()) rule.local_port = seed.local_port;
  if (!seed.remote_port.empty()) rule.remote_port = seed.remote_port;
  rule.remote_ip = seed.remote_ip;
  rule.profiles = seed.profiles;
  rule.grouping = seed.grouping;
  return rule;
}

StateDocument seeded_area() {
  StateDocument area = StateDocument::object();
  for (std::string_view profile : kProfileNames) area["profiles"][std::string(profile)] = true;
  area["current_profile"] = "Public";
  area["rules"] = StateDocument::array();
  for (const SeedRule& seed : kSeedRules) area["rules"].push_back(rule_json(seeded_rule(seed)));
  return area;
}

// The area, seeded when it is missing or is not an object.
StateDocument& firewall_area(StateDocument& document) {
  if (!document.contains(kArea) || !document[kArea].is_object()) document[kArea] = seeded_area();
  StateDocument& area = document[kArea];
  if (!area.contains("rules") || !area["rules"].is_array()) area["rules"] = StateDocument::array();
  return area;
}

std::vector<Rule> rules_of(const StateDocument& area) {
  std::vector<Rule> rules;
  for (const auto& json : area["rules"]) {
    if (json.is_object()) rules.push_back(rule_from_json(json));
  }
  return rules;
}

void store_rules(StateDocument& area, const std::vector<Rule>& rules) {
  area["rules"] = StateDocument::array();
  for (const Rule& rule : rules) area["rules"].push_back(rule_json(rule));
}

bool profile_on(const StateDocument& area, std::string_view profile) {
  const std::string key(profile);
  return area.contains("profiles") && area["profiles"].is_object() &&
         area["profiles"].contains(key) && area["profiles"][key].is_boolean() &&
         area["profiles"][key].get<bool>();
}

std::string current_profile(const StateDocument& area) {
  const std::string current = area.value("current_profile", std::string("Public"));
  return std::ranges::find(kProfileNames, current) != std::end(kProfileNames) ? current : "Public";
}

// ---- Words --------------------------------------------------------------------------------------

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool same_name(std::string_view a, std::string_view b) {
  return lower(a) == lower(b);
}

// "key=value" words, keys in lower case. None when a word has no "=" or a key comes twice.
using Params = std::vector<std::pair<std::string, std::string>>;

std::optional<Params> read_params(std::span<const std::string> words) {
  Params params;
  for (const std::string& word : words) {
    const auto equals = word.find('=');
    if (equals == std::string::npos || equals == 0) return std::nullopt;
    std::string key = lower(word.substr(0, equals));
    if (std::ranges::any_of(params, [&](const auto& p) { return p.first == key; }))
      return std::nullopt;
    params.emplace_back(std::move(key), word.substr(equals + 1));
  }
  return params;
}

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

std::optional<unsigned> number_in(std::string_view text, unsigned max) {
  unsigned value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value > max)
    return std::nullopt;
  return value;
}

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

// ---- Values as netsh takes and shows them ------------------------------------------------------

std::optional<std::string> yes_no(std::string_view value) {
  const std::string word = lower(value);
  if (word == "yes") return "Yes";
  if (word == "no") return "No";
  return std::nullopt;
}

struct Protocol {
  std::string name;
  std::string icmp_type;
  std::string icmp_code;
};

std::optional<std::string> icmp_part(std::string_view text) {
  if (lower(text) == "any") return "Any";
  if (auto n = number_in(text, 255)) return std::to_string(*n);
  return std::nullopt;
}

std::optional<Protocol> read_protocol(std::string_view value) {
  const std::string word = lower(value);
  const auto colon = word.find(':');
  const std::string base = word.substr(0, colon);
  if (colon != std::string::npos) {
    if (base != "icmpv4" && base != "icmpv6") return std::nullopt;
    const auto parts = split(std::string_view(word).substr(colon + 1), ',');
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

// A port list: "any", or numbers and ranges; local ports also take the RPC and IP-HTTPS words.
std::optional<std::string> read_ports(std::string_view value, bool local) {
  if (lower(value) == "any") return "Any";
  static constexpr std::string_view kLocalWords[] = {"RPC", "RPC-EPMap", "IPHTTPS"};
  std::vector<std::string> parts;
  for (std::string_view part : split(value, ',')) {
    const auto word = std::ranges::find_if(kLocalWords, [&](auto w) { return same_name(w, part); });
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
    if (!last || *last < *first) return std::nullopt;
    parts.push_back(std::to_string(*first) + "-" + std::to_string(*last));
  }
  return joined(parts);
}

// One address as netsh shows it: a single one with its full prefix length.
std::optional<std::string> read_address(std::string_view text, bool with_prefix) {
  const std::string address(text);
  unsigned char bytes[16];
  char shown[INET6_ADDRSTRLEN];
  if (inet_pton(AF_INET, address.c_str(), bytes) == 1) {
    inet_ntop(AF_INET, bytes, shown, sizeof shown);
    return std::string(shown) + (with_prefix ? "/32" : "");
  }
  if (inet_pton(AF_INET6, address.c_str(), bytes) == 1) {
    inet_ntop(AF_INET6, bytes, shown, sizeof shown);
    return std::string(shown) + (with_prefix ? "/128" : "");
  }
  return std::nullopt;
}

std::optional<std::string> read_address_item(std::string_view item) {
  if (const auto slash = item.find('/'); slash != std::string_view::npos) {
    auto address = read_address(item.substr(0, slash), false);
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

// An address list: "any", or keywords (remote only), addresses, subnets and ranges.
std::optional<std::string> read_addresses(std::string_view value, bool remote) {
  if (lower(value) == "any") return "Any";
  static constexpr std::string_view kRemoteWords[] = {"LocalSubnet", "DNS", "DHCP", "WINS",
                                                      "DefaultGateway"};
  std::vector<std::string> parts;
  for (std::string_view part : split(value, ',')) {
    const auto word =
        std::ranges::find_if(kRemoteWords, [&](auto w) { return same_name(w, part); });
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
  if (lower(value) == "any") return std::string(kAll);
  std::vector<std::string> chosen;
  for (std::string_view part : split(value, ',')) {
    const auto profile =
        std::ranges::find_if(kProfileNames, [&](auto p) { return same_name(p, part); });
    if (profile == std::end(kProfileNames)) return std::nullopt;
    chosen.emplace_back(*profile);
  }
  std::vector<std::string> ordered;  // netsh shows them in its own order
  for (std::string_view profile : kProfileNames) {
    if (std::ranges::find(chosen, profile) != chosen.end()) ordered.emplace_back(profile);
  }
  return joined(ordered);
}

std::optional<std::string> read_action(std::string_view value) {
  const std::string word = lower(value);
  if (word == "allow") return "Allow";
  if (word == "block") return "Block";
  if (word == "bypass") return "Bypass";
  return std::nullopt;
}

std::optional<std::string> read_direction(std::string_view value) {
  const std::string word = lower(value);
  if (word == "in") return "In";
  if (word == "out") return "Out";
  return std::nullopt;
}

// ---- Replies ------------------------------------------------------------------------------------

struct Reply {
  int exit_code = 0;
  std::string out;
};

constexpr std::string_view kDone = "Ok.\r\n\r\n";
constexpr std::string_view kNoMatch = "No rules match the specified criteria.\r\n";
constexpr std::string_view kNotValid = "A specified value is not valid.\r\n\r\n";
constexpr std::string_view kElevation =
    "The requested operation requires elevation (Run as administrator).\r\n\r\n";

constexpr std::string_view kAddUsage =
    "Usage: add rule name=<string>\r\n"
    "      dir=in|out\r\n"
    "      action=allow|block|bypass\r\n"
    "      [program=<program path>]\r\n"
    "      [description=<string>]\r\n"
    "      [enable=yes|no (default=yes)]\r\n"
    "      [profile=public|private|domain|any[,...]]\r\n"
    "      [localip=any|<IPv4 address>|<IPv6 address>|<subnet>|<range>|<list>]\r\n"
    "      [remoteip=any|localsubnet|dns|dhcp|wins|defaultgateway|\r\n"
    "         <IPv4 address>|<IPv6 address>|<subnet>|<range>|<list>]\r\n"
    "      [localport=0-65535|<port range>[,...]|RPC|RPC-EPMap|IPHTTPS|any (default=any)]\r\n"
    "      [remoteport=0-65535|<port range>[,...]|any (default=any)]\r\n"
    "      [protocol=0-255|icmpv4|icmpv6|icmpv4:type,code|icmpv6:type,code|\r\n"
    "         tcp|udp|any (default=any)]\r\n"
    "\r\n";
constexpr std::string_view kDeleteUsage =
    "Usage: delete rule name=<string>\r\n"
    "      [dir=in|out]\r\n"
    "\r\n";
constexpr std::string_view kSetUsage =
    "Usage: set rule name=<string>\r\n"
    "      [dir=in|out]\r\n"
    "      new\r\n"
    "      [name=<string>]\r\n"
    "      [action=allow|block|bypass]\r\n"
    "      [description=<string>]\r\n"
    "      [enable=yes|no]\r\n"
    "\r\n";
constexpr std::string_view kShowUsage =
    "Usage: show rule name=<string>|all\r\n"
    "      [dir=in|out]\r\n"
    "      [status=enabled|disabled]\r\n"
    "\r\n";
constexpr std::string_view kProfileUsage =
    "Usage: set allprofiles|currentprofile|domainprofile|privateprofile|publicprofile\r\n"
    "      state on|off\r\n"
    "\r\n";

Reply not_found(std::span<const std::string> words) {
  std::string command;
  for (const std::string& word : words) command += (command.empty() ? "" : " ") + word;
  return {1, "The following command was not found: " + command + ".\r\n"};
}

Reply not_valid(std::string_view usage) {
  return {1, std::string(kNotValid) + std::string(usage)};
}

Reply usage(std::string_view text) {
  return {1, std::string(text)};
}

std::string line(std::string_view label, std::string_view value) {
  std::string text(label);
  text.resize(std::max(kValueColumn, text.size() + 1), ' ');
  return text + std::string(value) + std::string(kNewLine);
}

// ---- Profiles -----------------------------------------------------------------------------------

// The profiles a word names: all three, the current one, or one by name.
std::optional<std::vector<std::string>> profiles_named(const StateDocument& area,
                                                       std::string_view word) {
  const std::string which = lower(word);
  if (which == "allprofiles")
    return std::vector<std::string>(std::begin(kProfileNames), std::end(kProfileNames));
  if (which == "currentprofile") return std::vector<std::string>{current_profile(area)};
  for (std::string_view profile : kProfileNames) {
    if (which == lower(profile) + "profile") return std::vector<std::string>{std::string(profile)};
  }
  return std::nullopt;
}

std::string profile_settings(const StateDocument& area, const std::string& profile,
                             bool state_only) {
  std::string text = profile + " Profile Settings: \r\n" + std::string(70, '-') + "\r\n";
  text += line("State", profile_on(area, profile) ? "ON" : "OFF");
  if (state_only) return text + std::string(kNewLine);
  text += line("Firewall Policy", "BlockInbound,AllowOutbound");
  text += line("LocalFirewallRules", "N/A (GPO-store only)");
  text += line("LocalConSecRules", "N/A (GPO-store only)");
  text += line("InboundUserNotification", "Enable");
  text += line("RemoteManagement", "Disable");
  text += line("UnicastResponseToMulticast", "Enable");
  text += "\r\nLogging:\r\n";
  text += line("LogAllowedConnections", "Disable");
  text += line("LogDroppedConnections", "Disable");
  text += line("FileName", "%systemroot%\\system32\\LogFiles\\Firewall\\pfirewall.log");
  text += line("MaxFileSize", "4096");
  return text + "\r\n\r\n";
}

Reply show_profiles(const StateDocument& area, std::span<const std::string> words) {
  auto profiles = profiles_named(area, words[2]);
  const bool state_only = words.size() == 4 && lower(words[3]) == "state";
  if (!profiles || words.size() > 4 || (words.size() == 4 && !state_only)) return not_found(words);
  std::string text(kNewLine);
  for (const std::string& profile : *profiles) text += profile_settings(area, profile, state_only);
  return {0, text + std::string(kDone)};
}

Reply set_profiles(StateDocument& document, std::span<const std::string> words) {
  StateDocument& area = firewall_area(document);
  auto profiles = profiles_named(area, words[2]);
  if (!profiles || words.size() != 5 || lower(words[3]) != "state") return not_found(words);
  const std::string value = lower(words[4]);
  if (value != "on" && value != "off") return not_valid(kProfileUsage);
  if (!document["elevated"].get<bool>()) return {1, std::string(kElevation)};
  for (const std::string& profile : *profiles) area["profiles"][profile] = value == "on";
  return {0, std::string(kDone)};
}

// ---- Rules --------------------------------------------------------------------------------------

std::string rule_block(const Rule& rule) {
  std::string text = line("Rule Name:", rule.name) + std::string(70, '-') + "\r\n";
  text += line("Enabled:", rule.enabled ? "Yes" : "No");
  text += line("Direction:", rule.direction);
  text += line("Profiles:", rule.profiles);
  text += line("Grouping:", rule.grouping);
  text += line("LocalIP:", rule.local_ip);
  text += line("RemoteIP:", rule.remote_ip);
  text += line("Protocol:", rule.protocol);
  if (!rule.icmp_type.empty()) {
    std::string type = rule.icmp_type;
    type.resize(std::max<std::size_t>(8, type.size() + 1), ' ');
    text += line("", "Type    Code") + line("", type + rule.icmp_code);
  }
  if (shows_ports(rule.protocol)) {
    text += line("LocalPort:", rule.local_port);
    text += line("RemotePort:", rule.remote_port);
  }
  text += line("Edge traversal:", rule.edge_traversal);
  text += line("Action:", rule.action);
  return text + std::string(kNewLine);
}

// The rules that a name ("all": every rule) and an optional direction select.
bool selected(const Rule& rule, const Params& params) {
  const std::string& name = *param(params, "name");
  if (lower(name) != "all" && !same_name(rule.name, name)) return false;
  if (const std::string* dir = param(params, "dir")) return same_name(rule.direction, *dir);
  return true;
}

bool valid_selection(const Params& params) {
  const std::string* dir = param(params, "dir");
  return param(params, "name") && (!dir || read_direction(*dir));
}

Reply show_rules(const StateDocument& area, const Params& params) {
  if (!only_keys(params, {"name", "dir", "status"})) return not_valid(kShowUsage);
  if (!param(params, "name")) return usage(kShowUsage);
  const std::string* status = param(params, "status");
  const std::string wanted = status ? lower(*status) : "";
  if (!valid_selection(params) || (status && wanted != "enabled" && wanted != "disabled"))
    return not_valid(kShowUsage);
  std::string text(kNewLine);
  std::size_t shown = 0;
  for (const Rule& rule : rules_of(area)) {
    if (!selected(rule, params) || (status && rule.enabled != (wanted == "enabled"))) continue;
    text += rule_block(rule);
    ++shown;
  }
  if (shown == 0) return {1, std::string(kNoMatch)};
  return {0, text + std::string(kDone)};
}

// The rule that "add rule" describes, or none when a value is not valid.
std::optional<Rule> described_rule(const Params& params) {
  Rule rule;
  rule.name = *param(params, "name");
  auto direction = read_direction(*param(params, "dir"));
  auto action = read_action(*param(params, "action"));
  if (rule.name.empty() || !direction || !action) return std::nullopt;
  rule.direction = *direction;
  rule.action = *action;
  if (const std::string* value = param(params, "protocol")) {
    auto protocol = read_protocol(*value);
    if (!protocol) return std::nullopt;
    rule.protocol = protocol->name;
    rule.icmp_type = protocol->icmp_type;
    rule.icmp_code = protocol->icmp_code;
  }
  struct Limit {
    const char* key;
    std::string* field;
    std::optional<std::string> (*read)(std::string_view);
  };
  const Limit limits[] = {
      {"localport", &rule.local_port, [](std::string_view v) { return read_ports(v, true); }},
      {"remoteport", &rule.remote_port, [](std::string_view v) { return read_ports(v, false); }},
      {"localip", &rule.local_ip, [](std::string_view v) { return read_addresses(v, false); }},
      {"remoteip", &rule.remote_ip, [](std::string_view v) { return read_addresses(v, true); }},
      {"profile", &rule.profiles, read_profiles},
  };
  for (const Limit& limit : limits) {
    const std::string* value = param(params, limit.key);
    if (!value) continue;
    auto read = limit.read(*value);
    if (!read) return std::nullopt;
    *limit.field = *read;
  }
  // Ports are a property of TCP and UDP only.
  if (!shows_ports(rule.protocol) && (param(params, "localport") || param(params, "remoteport")))
    return std::nullopt;
  if (const std::string* enable = param(params, "enable")) {
    auto yes = yes_no(*enable);
    if (!yes) return std::nullopt;
    rule.enabled = *yes == "Yes";
  }
  if (const std::string* program = param(params, "program")) {
    if (program->empty()) return std::nullopt;
    rule.program = *program;
  }
  if (const std::string* description = param(params, "description"))
    rule.description = *description;
  return rule;
}

Reply add_rule(StateDocument& document, const Params& params) {
  if (!only_keys(params, {"name", "dir", "action", "protocol", "localport", "remoteport", "localip",
                          "remoteip", "program", "description", "enable", "profile"}))
    return not_valid(kAddUsage);
  if (!param(params, "name") || !param(params, "dir") || !param(params, "action"))
    return usage(kAddUsage);
  auto rule = described_rule(params);
  if (!rule) return not_valid(kAddUsage);
  if (!document["elevated"].get<bool>()) return {1, std::string(kElevation)};
  firewall_area(document)["rules"].push_back(rule_json(*rule));
  return {0, std::string(kDone)};
}

Reply delete_rules(StateDocument& document, const Params& params) {
  if (!only_keys(params, {"name", "dir"})) return not_valid(kDeleteUsage);
  if (!param(params, "name")) return usage(kDeleteUsage);
  if (!valid_selection(params)) return not_valid(kDeleteUsage);
  if (!document["elevated"].get<bool>()) return {1, std::string(kElevation)};
  StateDocument& area = firewall_area(document);
  std::vector<Rule> kept;
  std::size_t deleted = 0;
  for (Rule& rule : rules_of(area)) {
    if (selected(rule, params))
      ++deleted;
    else
      kept.push_back(std::move(rule));
  }
  if (deleted == 0) return {1, "\r\n" + std::string(kNoMatch) + "\r\n"};
  store_rules(area, kept);
  return {0, "\r\nDeleted " + std::to_string(deleted) + " rule(s).\r\n" + std::string(kDone)};
}

// Applies the "new" values to a rule; false when one is not valid.
bool apply_changes(Rule& rule, const Params& changes) {
  for (const auto& [key, value] : changes) {
    if (key == "enable") {
      auto yes = yes_no(value);
      if (!yes) return false;
      rule.enabled = *yes == "Yes";
    } else if (key == "action") {
      auto action = read_action(value);
      if (!action) return false;
      rule.action = *action;
    } else if (key == "name") {
      if (value.empty()) return false;
      rule.name = value;
    } else {
      rule.description = value;
    }
  }
  return true;
}

Reply set_rules(StateDocument& document, std::span<const std::string> words) {
  const auto is_new = [](const std::string& word) { return lower(word) == "new"; };
  const auto at_new = std::ranges::find_if(words, is_new);
  if (at_new == words.end()) return usage(kSetUsage);
  auto params = read_params({words.begin(), at_new});
  auto changes = read_params({at_new + 1, words.end()});
  if (!params || !changes || changes->empty() || !only_keys(*params, {"name", "dir"}) ||
      !only_keys(*changes, {"name", "action", "description", "enable"}))
    return not_valid(kSetUsage);
  if (!param(*params, "name")) return usage(kSetUsage);
  Rule probe;
  if (!valid_selection(*params) || !apply_changes(probe, *changes)) return not_valid(kSetUsage);
  if (!document["elevated"].get<bool>()) return {1, std::string(kElevation)};
  StateDocument& area = firewall_area(document);
  std::vector<Rule> rules = rules_of(area);
  std::size_t updated = 0;
  for (Rule& rule : rules) {
    if (!selected(rule, *params)) continue;
    apply_changes(rule, *changes);
    ++updated;
  }
  if (updated == 0) return {1, "\r\n" + std::string(kNoMatch) + "\r\n"};
  store_rules(area, rules);
  return {0, "\r\nUpdated " + std::to_string(updated) + " rule(s).\r\n" + std::string(kDone)};
}

// ---- The command line ---------------------------------------------------------------------------

bool is_word(std::span<const std::string> words, std::size_t index, std::string_view word) {
  return words.size() > index && lower(words[index]) == word;
}

bool changes_state(std::span<const std::string> words) {
  if (is_word(words, 1, "set")) return true;
  return is_word(words, 1, "firewall") &&
         (is_word(words, 2, "add") || is_word(words, 2, "delete") || is_word(words, 2, "set"));
}

Reply rule_command(StateDocument& document, std::span<const std::string> words) {
  if (!is_word(words, 3, "rule")) return not_found(words);
  const std::string verb = lower(words[2]);
  const auto rest = words.subspan(4);
  if (verb == "set") return set_rules(document, rest);
  auto params = read_params(rest);
  if (verb == "show")
    return params ? show_rules(firewall_area(document), *params) : not_valid(kShowUsage);
  if (verb == "add") return params ? add_rule(document, *params) : not_valid(kAddUsage);
  if (verb == "delete") return params ? delete_rules(document, *params) : not_valid(kDeleteUsage);
  return not_found(words);
}

Reply command(StateDocument& document, std::span<const std::string> words) {
  if (!is_word(words, 0, "advfirewall") || words.size() < 3) return not_found(words);
  if (is_word(words, 1, "show")) return show_profiles(firewall_area(document), words);
  if (is_word(words, 1, "set")) return set_profiles(document, words);
  if (is_word(words, 1, "firewall") && words.size() >= 4) return rule_command(document, words);
  return not_found(words);
}

class Netsh final : public EmulatedTool {
 public:
  std::string_view name() const override { return "netsh"; }

  ToolResult run(const ToolRequest& request, EmulatedState& state) override {
    auto current = state.read();
    if (!current) return cannot_run(std::move(current.error()));
    const bool seeded = current->contains(kArea);
    Reply reply = command(*current, request.args);
    // A change, and the first run that seeds the area, is worked out again and written under the
    // state's lock, so that what another process changed meanwhile is kept. A refused change
    // writes nothing.
    if (!seeded || (changes_state(request.args) && reply.exit_code == 0)) {
      auto written = state.update([&](StateDocument& d) { reply = command(d, request.args); });
      if (!written) return cannot_run(std::move(written.error()));
    }
    return ToolOutput{reply.exit_code, std::move(reply.out), ""};
  }

 private:
  static ToolResult cannot_run(std::string why) {
    return std::unexpected(ToolError{ToolFailure::CannotStart, std::move(why)});
  }
};

}  // namespace

std::unique_ptr<EmulatedTool> make_netsh_tool() {
  return std::make_unique<Netsh>();
}

}  // namespace hx::platform::emulated_windows
