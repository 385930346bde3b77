#include "modules/network/firewall_export.h"

#include <exception>
#include <ostream>

#include "core/text/unicode_text.h"
#include "ipc/document.h"
#include "ipc/encode.h"
#include "modules/network/firewall_checksum.h"
#include "modules/network/firewall_rule_cache.h"
#include "modules/network/firewall_rule_changes.h"
#include "modules/network/firewall_rule_listing.h"
#include "platform/clock.h"
#include "platform/file_read.h"
#include "platform/file_write.h"
#include "platform/time_text.h"
#include "platform/tool_runner.h"

namespace hx::network {
namespace {

constexpr const char* kReadFailed = "Failed to read file: ";

// Only a regular file of at most kMaxImportBytes is read, so a pipe or a huge file named in the
// dialog cannot hold the program.
std::expected<std::string, std::string> read_rule_file(const std::string& file_path) {
  auto bytes = platform::read_regular_file(file_path, kMaxImportBytes);
  if (!bytes) return std::unexpected(kReadFailed + bytes.error());
  if (!core::is_valid_utf8(*bytes))
    return std::unexpected(std::string(kReadFailed) + "stream did not contain valid UTF-8");
  return std::move(*bytes);
}

// Adds the rules as one batch of netsh runs, so that the emulated firewall's state is read and
// written once for the whole file. When the batch cannot land, none of its rules went in.
ImportResult add_rules(const std::vector<FirewallRule>& rules) {
  auto batch = platform::tool_runner().batch();
  std::vector<std::string> added;
  for (const FirewallRule& rule : rules) {
    if (auto made = add_netsh_rule(rule, *batch)) added.push_back(std::move(made->id));
  }
  if (!batch->finish()) {
    for (const std::string& id : added) forget_added_rule(id);
    added.clear();
  }
  ImportResult result;
  result.total = rules.size();
  result.imported = added.size();
  result.skipped = result.total - result.imported;
  return result;
}

}  // namespace

std::string firewall_export_text(const FirewallExport& document) {
  return ipc::to_pretty(ipc::encode(document));
}

std::expected<FirewallExport, std::string> read_firewall_export(std::string_view text) {
  return ipc::read_document<FirewallExport>(text);
}

std::expected<FirewallExport, std::string> export_firewall_rules(const std::string& file_path,
                                                                 std::ostream& diagnostics) {
  auto rules = parse_netsh_rules();
  if (!rules) return std::unexpected(std::move(rules.error()));
  FirewallExport document{"1.0", platform::to_rfc3339_offset(platform::clock().now()),
                          std::move(*rules), ""};
  document.checksum = rules_checksum(document.rules);
  std::string text;
  try {
    text = firewall_export_text(document);
  } catch (const std::exception& e) {
    return std::unexpected(std::string("Failed to serialize rules: ") + e.what());
  }
  // Written beside the file and renamed over it: a failed export leaves the old file whole.
  if (auto written = platform::write_file_atomically(file_path, text); !written)
    return std::unexpected("Failed to write file: " + written.error());
  diagnostics << "Exported " << document.rules.size() << " firewall rules to " << file_path
              << std::endl;
  return document;
}

std::expected<ImportResult, std::string> import_firewall_rules(const std::string& file_path,
                                                               bool /*merge*/,
                                                               std::ostream& diagnostics) {
  auto text = read_rule_file(file_path);
  if (!text) return std::unexpected(std::move(text.error()));
  auto document = read_firewall_export(*text);
  if (!document) return std::unexpected("Invalid file format: " + document.error());
  if (rules_checksum(document->rules) != document->checksum)
    return std::unexpected("Checksum verification failed. File may be corrupted.");
  ImportResult result = add_rules(document->rules);
  diagnostics << "Imported " << result.imported << " firewall rules from " << file_path
              << std::endl;
  result.message = "Successfully imported " + std::to_string(result.imported) + " rules";
  return result;
}

}  // namespace hx::network
