// The rules of a fresh Windows installation, with which the emulated netsh seeds its area.

#include <string_view>

#include "platform/emulated_windows/netsh_firewall_area.h"

namespace hx::platform::emulated_windows::netsh {
namespace {

// One row of the table below, held as views of string literals so that the table can be constexpr.
// Rows are filled by position and nearly all columns have the same type, so two swapped columns
// still compile and merely put the texts in the wrong fields. Action, local address, edge
// traversal, program and description have no column: seeded_rule leaves them at the defaults of
// Rule.
struct SeedRule {
  std::string_view name;
  // Rows with false are still part of the area: "show rule name=all" lists them with "Enabled:
  // No", and status=disabled picks them out.
  bool enabled;
  std::string_view direction;  // "In" or "Out"
  // Copied without passing through read_protocol, so a row must already use the spelling that it
  // returns. shows_ports compares exactly: "tcp" instead of "TCP" would make the port lines vanish
  // from the listing. Protocols without a name here stand as decimal text, such as "2", "41" and
  // "47".
  std::string_view protocol;   // as netsh shows it
  // "3 4" means type 3 and code 4, and "8 Any" type 8 with any code. Both halves and the single
  // blank are needed, since seeded_rule cuts the text there. Rows for other protocols leave it
  // empty.
  std::string_view icmp;       // ICMP rules: the type, a blank and the code
  // Empty keeps the default of Rule, which the rows for protocols without ports use. Lists have no
  // blanks, as in "23554,23555,23556", and words are spelled as read_ports returns them, as in
  // "RPC-EPMap" and "IPHTTPS".
  std::string_view local_port;
  // Follows the same form as the local port, as in "80,443", but without the words: read_ports
  // refuses RPC, RPC-EPMap and IPHTTPS for the remote side.
  std::string_view remote_port;
  // Unlike the ports, this is copied even when empty, so a row without a limit has to say "Any".
  // Other values take the form that read_addresses returns, as in "LocalSubnet,fe80::/64".
  std::string_view remote_ip;
  // Also copied as it stands: a single profile, a list joined by commas, or kAll, the same
  // constant that read_profiles returns for "any".
  std::string_view profiles;
  // Shown in the listing but not used to select rules, as selected looks at name and direction.
  // "add rule" has no parameter for it, so an added rule keeps the default.
  std::string_view grouping;
};

// Joined with a comma and no blank, as read_profiles joins a list, so seeded and added rules look
// alike in a listing.
constexpr std::string_view kHome = "Private,Public";
// The grouping constants hold texts that several rows share, so that related rules can't drift
// apart in spelling. Groupings that few rows use are written out in the rows themselves.
constexpr std::string_view kCore = "Core Networking";
// Shared by rows whose names start differently, such as "Cast to Device streaming server" and
// "Cast to Device UPnP Events", so the grouping can't be derived from the rule's name.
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

// Expands a table row into a full Rule, starting from the defaults of Rule and overwriting what
// the row states. Nothing is validated here: a misspelled value goes straight into the area and
// from there into the listing.
Rule seeded_rule(const SeedRule& seed) {
  Rule rule;
  rule.name = seed.name;
  rule.enabled = seed.enabled;
  rule.direction = seed.direction;
  rule.protocol = seed.protocol;
  if (!seed.icmp.empty()) {
    // For "135 Any" the blank is at index 3, which gives type "135" and code "Any". Without a
    // blank, find returns npos, blank + 1 wraps to 0 and the whole text would land in both fields.
    const auto blank = seed.icmp.find(' ');
    rule.icmp_type = seed.icmp.substr(0, blank);
    rule.icmp_code = seed.icmp.substr(blank + 1);
  }
  // The checks keep an empty column from wiping out the default port. Such rows belong to
  // protocols for which rule_block prints no port lines, so the default stays out of sight.
  if (!seed.local_port.empty()) rule.local_port = seed.local_port;
  if (!seed.remote_port.empty()) rule.remote_port = seed.remote_port;
  // Assigned without a check for empty text, unlike the ports, because the rows state these three
  // columns in full.
  rule.remote_ip = seed.remote_ip;
  rule.profiles = seed.profiles;
  rule.grouping = seed.grouping;
  return rule;
}

}  // namespace

// Builds a complete new area with its profile states, the current profile and the rules, and
// touches no other state. Storing the result is up to the caller. The three keys have to stay in
// step with the code that reads the area; add_rule, for one, appends to the same "rules" array.
StateDocument seeded_area() {
  StateDocument area = StateDocument::object();
  // The profiles start out switched on. Taking the names from kProfileNames keeps these keys the
  // same as the names that read_profiles accepts.
  for (std::string_view profile : kProfileNames) area["profiles"][std::string(profile)] = true;
  // Holds a single profile name, not a list such as a rule's profiles may be.
  area["current_profile"] = "Public";
  // Set up as an array before the first rule is appended, so that "rules" has its type whatever
  // the table holds.
  area["rules"] = StateDocument::array();
  // Goes through rule_json just as add_rule does, so seeded and added rules are stored in one form
  // and can be shown, changed and deleted alike. Appending keeps the order of the table, which is
  // the order of the listing. Names may repeat: "mDNS (UDP-In)" has two rows with different
  // profiles, and a delete by that name removes both.
  for (const SeedRule& seed : kSeedRules) area["rules"].push_back(rule_json(seeded_rule(seed)));
  return area;
}

}  // namespace hx::platform::emulated_windows::netsh
