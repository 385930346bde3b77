// The machine GUID in reg's output, and the GUID the emulated reg makes of a machine id: any
// bytes give "no-guid" or a word of the output, and a GUID of the canonical lower-case form.

#include <algorithm>
#include <cctype>

#include "fuzz_input.h"
#include "modules/management/endpoint_identity.h"
#include "platform/emulated_windows/reg.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hx;
  const std::string_view text = fuzz::as_text(data, size);
  const std::string guid = management::machine_guid_from_reg_output(text);
  if (guid != "no-guid") {
    fuzz::require(!guid.empty() && text.find(guid) != std::string_view::npos,
                  "the GUID is a word of the output");
    fuzz::require(std::none_of(guid.begin(), guid.end(),
                               [](unsigned char c) { return c == ' ' || c == '\t' || c == '\n'; }),
                  "a word holds no white space");
  }
  const std::string id = management::endpoint_id_of("host", guid);
  fuzz::require(id.size() == 16, "an id has 16 digits");
  if (auto made = platform::emulated_windows::machine_guid_from_machine_id(text)) {
    fuzz::require(made->size() == 36, "a GUID has 36 characters");
    for (std::size_t i = 0; i < made->size(); ++i) {
      const char c = (*made)[i];
      const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
      fuzz::require(hyphen ? c == '-'
                           : (std::isxdigit(static_cast<unsigned char>(c)) &&
                              !std::isupper(static_cast<unsigned char>(c))),
                    "8-4-4-4-12 lower-case hex digits");
    }
  }
  return 0;
}
