#pragma once
// Saving the listed firewall rules to a checksummed file, and adding the rules of such a file.

#include <cstdint>
#include <expected>
#include <iosfwd>
#include <string>
#include <string_view>

#include "modules/network/network_records.h"
#include "platform/standard_streams.h"

namespace hx::network {

// The largest rule file an import reads.
inline constexpr std::uint64_t kMaxImportBytes = 16 * 1024 * 1024;

// The file's text: two-space indented JSON in the record's field order, no final line break.
std::string firewall_export_text(const FirewallExport& document);

// A rule file's text as a FirewallExport: the strict reader's or the record's failure, which
// names the field or fault with its line and column.
[[nodiscard]] std::expected<FirewallExport, std::string> read_firewall_export(
    std::string_view text);

// Lists the rules, writes them with their checksum to `file_path` (replacing the whole file, or
// leaving it as it was when the write fails), says so on `diagnostics` and answers the document.
[[nodiscard]] std::expected<FirewallExport, std::string> export_firewall_rules(
    const std::string& file_path, std::ostream& diagnostics = platform::standard_output());

// Reads the file, checks its checksum and adds each rule. `merge` is read but takes no part: an
// import only adds rules and never removes one.
[[nodiscard]] std::expected<ImportResult, std::string> import_firewall_rules(
    const std::string& file_path, bool merge,
    std::ostream& diagnostics = platform::standard_output());

}  // namespace hx::network
