// The registry of encrypted files as it is read from its file: what reads is written and reads
// back the same, and writing it again changes nothing.

#include "modules/encryption/encrypted_files_registry.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hx::encryption;
  auto files = parse_encrypted_files(hx::fuzz::as_text(data, size));
  if (!files) return 0;
  const std::string written = serialize_encrypted_files(*files);
  auto again = parse_encrypted_files(written);
  hx::fuzz::require(again.has_value(), "a written registry reads back");
  hx::fuzz::require(again->size() == files->size(), "with every entry");
  hx::fuzz::require(serialize_encrypted_files(*again) == written, "writing is stable");
  return 0;
}
