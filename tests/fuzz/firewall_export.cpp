// The rule-export file as an import reads it: any bytes give a document or a failure naming where
// it lies, and a document that is read is written and read back equal.

#include "modules/network/firewall_export.h"
#include "fuzz_input.h"
#include "ipc/encode.h"
#include "modules/network/firewall_checksum.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hx;
  auto document = network::read_firewall_export(fuzz::as_text(data, size));
  if (!document) {
    fuzz::require(!document.error().empty(), "a refusal says why");
    return 0;
  }
  (void)network::rules_checksum(document->rules);
  const std::string text = network::firewall_export_text(*document);
  auto again = network::read_firewall_export(text);
  fuzz::require(again.has_value(), "the written file reads back");
  fuzz::require(ipc::encode(*again) == ipc::encode(*document), "the written file reads back equal");
  fuzz::require(network::firewall_export_text(*again) == text, "writing is stable");
  return 0;
}
