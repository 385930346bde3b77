// The firmware's and the TPM's texts (the secure-boot variable, the TPM's major version, a PCR
// value) and the manifest line of any file name: the first byte picks the reader, the rest is
// what it reads. Nothing may escape; a file name of any bytes gives exactly one manifest line.

#include <algorithm>

#include "fuzz_input.h"
#include "platform/file_digest.h"
#include "platform/secure_boot.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hx;
  if (size == 0) return 0;
  const auto text = fuzz::as_text(data + 1, size - 1);
  switch (data[0] % 4) {
    case 0:
      (void)platform::secure_boot_from_variable(text);
      break;
    case 1:
      if (auto version = platform::tpm_version_from_major(text))
        fuzz::require(*version == "2.0" || *version == "1.2", "a known TPM version");
      break;
    case 2:
      if (auto digest = platform::pcr_digest_from_text(text))
        fuzz::require(!digest->empty() && text.find(*digest) != std::string_view::npos,
                      "a PCR value is taken from the text");
      break;
    default: {
      const std::string hex(64, 'f');
      const std::string line = platform::sha256sum_line(hex, text);
      fuzz::require(std::ranges::count(line, '\n') == 1 && line.back() == '\n',
                    "one manifest line per file name");
      fuzz::require(line.find(hex + "  ") <= 1, "the digest leads the line");
    }
  }
  return 0;
}
