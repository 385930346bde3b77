/*
 * Builds the recommended rule list and wraps it as an exportable profile. The fixed table comes
 * first, then the live connections add a deny rule for each distinct remote address whose trust
 * level is "unknown". The list is serialised to a JSON document, which is stored as text in the
 * profile record together with the rule count and creation time. Rule ids follow from positions in
 * the list, so the order of building matters.
 */
#include "modules/network/little_snitch.h"

#include <algorithm>
#include <array>
#include <exception>
#include <set>

#include <fmt/format.h>

#include "ipc/json.h"
#include "modules/network/connections.h"
#include "modules/network/domain_trust.h"
#include "platform/ascii_text.h"
#include "platform/clock.h"
#include "platform/time_text.h"

namespace hx::network {
namespace {

constexpr std::string_view kProfileName = "Halvorix Recommended Rules";
// This description goes into the profile record; the one below goes into the exported document
// itself.
constexpr std::string_view kProfileDescription =
    "Import this file into Little Snitch as a Rule Group to enforce Halvorix recommended network "
    "policies.";
constexpr std::string_view kDocumentDescription =
    "Auto-generated rule group from Halvorix Suite. Import into Little Snitch via File "
    "\xE2\x86\x92 "
    "New Rule Group From File.";
constexpr std::string_view kDeniedRemoteNotes = "Blocked by Halvorix policy";
constexpr std::string_view kDocsUrl = "https://www.obdev.at/products/littlesnitch/index.html";
constexpr std::string_view kDash = "\xE2\x80\x94";  // —

// Addresses that never get a rule of their own.
constexpr std::array<std::string_view, 3> kAddressesWithoutRules = {"0.0.0.0", "127.0.0.1", "::1"};

// The constant form of a rule, made of views so that the table can be built at compile time. It
// leaves out what is the same for all built-in rules or depends on position: id, direction and
// process.
struct BuiltinRule {
  std::string_view action;
  std::string_view remote_host;
  std::string_view ports;
  std::string_view protocol;
  std::string_view notes;
  std::string_view category;
  std::string_view priority;
};

// Rows count from 1, so row 1 is index 0 and row 0 is not allowed. Taking hosts from the domain
// table keeps the two in step, but reordering that table silently gives the rules below other
// hosts.
constexpr std::string_view host_of_row(std::size_t row) {
  return kKnownDomains[row - 1].host;
}

// Position decides the id: the first entry becomes "lsr-001" and the last "lsr-019", so an entry
// put in the middle renumbers those after it. The array size is fixed by kBuiltinRuleCount, which
// must change along with the entries: too many do not compile, and too few leave empty rules at
// the end.
constexpr std::array<BuiltinRule, kBuiltinRuleCount> kBuiltinRules = {{
    {"allow", host_of_row(1), "443", "tcp", "OpenAI API \xE2\x80\x94 required if using GPT models",
     "ai_endpoint", "critical"},
    {"allow", host_of_row(2), "443", "tcp", "Anthropic API \xE2\x80\x94 required if using Claude",
     "ai_endpoint", "critical"},
    {"allow", host_of_row(3), "443", "tcp", "Google Gemini API", "ai_endpoint", "critical"},
    {"allow", host_of_row(4), "443", "tcp", "Mistral AI API", "ai_endpoint", "critical"},
    {"allow", host_of_row(5), "443", "tcp", "Groq inference API", "ai_endpoint", "critical"},
    {"allow", host_of_row(6), "443", "tcp", "Cohere API", "ai_endpoint", "critical"},
    {"allow", "localhost", "11434,1234,8080", "tcp",
     "Local model servers (Ollama 11434, LM Studio 1234, fallback 8080)", "ai_endpoint",
     "critical"},
    {"allow", host_of_row(9), "443", "tcp", "Windows Update", "update", "recommended"},
    {"allow", host_of_row(10), "443", "tcp", "Windows Update CDN", "update", "recommended"},
    {"allow", host_of_row(11), "443", "tcp", "macOS Software Update", "update", "recommended"},
    {"allow", host_of_row(12), "443", "tcp", "macOS Software Distribution", "update",
     "recommended"},
    {"deny", host_of_row(15), "any", "any", "Microsoft Telemetry", "telemetry", "recommended"},
    {"deny", host_of_row(16), "any", "any", "Microsoft diagnostics pipeline", "telemetry",
     "recommended"},
    {"deny", host_of_row(17), "any", "any", "Windows settings telemetry", "telemetry",
     "recommended"},
    {"deny", host_of_row(18), "any", "any", "Watson crash analytics", "telemetry", "recommended"},
    {"deny", host_of_row(19), "any", "any", "Apple metrics collection", "telemetry", "recommended"},
    {"deny", host_of_row(20), "any", "any", "Apple experience telemetry", "telemetry",
     "recommended"},
    {"deny", host_of_row(21), "any", "any", "Google Analytics tracking", "telemetry",
     "recommended"},
    {"deny", host_of_row(22), "any", "any", "Firebase telemetry", "telemetry", "recommended"},
}};

// The initialiser is positional and every member is a string, so a changed member order in
// LittleSnitchRule would compile and put texts into the wrong fields. The same holds for
// deny_rule_for.
LittleSnitchRule rule_of(std::size_t number, const BuiltinRule& builtin) {
  return {little_snitch_rule_id(number),
          std::string(builtin.action),
          "outgoing",
          "any",
          std::string(builtin.remote_host),
          std::string(builtin.ports),
          std::string(builtin.protocol),
          std::string(builtin.notes),
          std::string(builtin.category),
          std::string(builtin.priority)};
}

LittleSnitchRule deny_rule_for(std::size_t number, const NetworkConnection& connection,
                               const DomainTrust& trust) {
  return {little_snitch_rule_id(number),
          "deny",
          "outgoing",
          connection.process_name,
          connection.remote_address,
          std::to_string(connection.remote_port),
          platform::ascii_lower(connection.protocol),
          fmt::format("Unknown destination seen from {} {} review before allowing",
                      connection.process_name, kDash),
          std::string(trust.category),
          "optional"};
}

// Compares the exact text; no address is parsed.
bool is_local(const std::string& address) {
  return std::find(kAddressesWithoutRules.begin(), kAddressesWithoutRules.end(), address) !=
         kAddressesWithoutRules.end();
}

// Id, category and priority stay out of the document; they exist only in the record.
ipc::Json document_rule(const LittleSnitchRule& rule) {
  ipc::Json object = ipc::Json::object();
  // An action other than "allow" is written as "deny", so an unexpected text cannot open a
  // destination.
  object["action"] = rule.action == "allow" ? "allow" : "deny";
  object["direction"] = rule.direction;
  object["process"] = rule.process;
  object["remote-hosts"] = rule.remote_host;
  object["ports"] = rule.ports;
  object["protocol"] = rule.protocol;
  object["notes"] = rule.notes;
  return object;
}

}  // namespace

// A fixed answer: nothing is probed, and the absent path goes with `installed` being false.
LittleSnitchStatus get_little_snitch_status() {
  return {false, false, std::nullopt, std::string(kDocsUrl),
          "Little Snitch integration is macOS-only."};
}

std::string little_snitch_rule_id(std::size_t number) {
  return fmt::format("lsr-{:03}", number);
}

std::vector<LittleSnitchRule> little_snitch_rules_for(
    const std::vector<NetworkConnection>& connections) {
  std::vector<LittleSnitchRule> rules;
  // The most rules there can be, one for each connection, so the vector does not reallocate while
  // it is filled.
  rules.reserve(kBuiltinRules.size() + connections.size());
  // The number is taken from the size before the push, so ids have no gaps. With the 19 built-in
  // rules in place, the first deny rule is "lsr-020".
  for (const auto& builtin : kBuiltinRules) rules.push_back(rule_of(rules.size() + 1, builtin));
  std::set<std::string, std::less<>> handled;
  for (const auto& connection : connections) {
    if (is_local(connection.remote_address)) continue;
    // The address is marked before its trust is looked up, so each distinct address is looked up
    // once, whether or not it gets a rule. Later connections to it are skipped even if they use
    // another process or port.
    if (!handled.insert(connection.remote_address).second) continue;
    const auto trust = lookup_domain_trust(connection.remote_address);
    if (trust.trust_level != "unknown") continue;
    rules.push_back(deny_rule_for(rules.size() + 1, connection, trust));
  }
  return rules;
}

std::vector<LittleSnitchRule> get_little_snitch_rules() {
  auto connections = get_connections();
  return little_snitch_rules_for(connections ? *connections : std::vector<NetworkConnection>{});
}

std::expected<std::string, std::string> rule_group_document(
    const std::vector<LittleSnitchRule>& rules) {
  ipc::Json document = ipc::Json::object();
  document["name"] = kProfileName;
  document["description"] = kDocumentDescription;
  document["denied-remote-notes"] = kDeniedRemoteNotes;
  document["rules"] = ipc::Json::array();
  for (const auto& rule : rules) document["rules"].push_back(document_rule(rule));
  try {
    // Process names come from the system and may hold bytes that are no UTF-8: shown replaced.
    return document.dump(2, ' ', false, ipc::Json::error_handler_t::replace);
  } catch (const std::exception& e) {
    // Turns an exception from the serialiser into the error result that callers test for.
    return std::unexpected(std::string("Failed to serialize profile: ") + e.what());
  }
}

std::expected<LittleSnitchProfile, std::string> little_snitch_profile(
    const std::vector<LittleSnitchRule>& rules, std::string created_at) {
  // Record and document are made from the same vector, so the rule count matches the number of
  // rules in the JSON text.
  auto document = rule_group_document(rules);
  if (!document) return std::unexpected(document.error());
  return LittleSnitchProfile{std::string(kProfileName), std::string(kProfileDescription),
                             std::move(created_at), std::move(*document), rules.size()};
}

std::expected<LittleSnitchProfile, std::string> export_little_snitch_profile() {
  auto rules = get_little_snitch_rules();
  return little_snitch_profile(rules, platform::to_rfc3339_offset(platform::clock().now()));
}

}  // namespace hx::network
