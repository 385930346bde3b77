// What application control reads from PowerShell's signature check: the JSON object with its
// status, signer and thumbprint, and the certificate subject read as a distinguished name.

#include "fuzz_input.h"
#include "modules/app_control/authenticode.h"

namespace {

using namespace hx::app_control;

void check_output(std::string_view text) {
  const SignatureInfo info =
      signature_from_run("p", hx::platform::ToolOutput{0, std::string(text), ""});
  hx::fuzz::require(info.path == "p", "the path is the one checked");
  hx::fuzz::require(info.is_signed == (info.status == "Valid"), "signed exactly when valid");
  hx::fuzz::require(!info.status.empty() || text.find("\"\"") != std::string_view::npos,
                    "a status is empty only when it was given as empty text");
  if (info.status == "ParseError")
    hx::fuzz::require(info.signer.empty() && info.thumbprint.empty(), "no signer without output");
}

void check_subject(std::string_view subject) {
  const std::string signer = signer_from_subject(subject);
  hx::fuzz::require(signer.size() <= subject.size(), "the signer is no longer than the subject");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto text = hx::fuzz::as_text(data + 1, size - 1);
  if (data[0] % 2 == 0) {
    check_output(text);
  } else {
    check_subject(text);
  }
  return 0;
}
