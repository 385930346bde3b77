// Request paths of the embedded pages: normalising (cut at ? and #, percent-decoding, one
// trailing slash) and the lookup with its fallbacks, on a small page set.

#include "fuzz_input.h"
#include "shell/asset_server.h"
#include "shell/asset_table.h"

namespace hx::test {
const hx::shell::AssetTable& fixture_assets();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hx;
  const auto url = fuzz::as_text(data, size);
  (void)shell::asset_path(url);
  auto served = shell::serve_asset(test::fixture_assets(), url, [](const std::string& line) {
    fuzz::require(line.find('\n') == std::string::npos, "a warning is one line");
  });
  // The page set has an index.html, so every path ends at some page.
  fuzz::require(served.has_value(), "every path is answered");
  return 0;
}
