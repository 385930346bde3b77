// The bridge's checks on a request, as functions of the raw header values: Host, Origin, the
// token header, the request target and the Cookie header. The input is those five values,
// separated by NUL bytes.

#include <array>
#include <optional>

#include "fuzz_input.h"
#include "shell/bridge_checks.h"

namespace {

constexpr int kPort = 43127;
constexpr std::string_view kToken = "0123456789abcdef0123456789abcdef";

std::array<std::string_view, 5> fields(std::string_view input) {
  std::array<std::string_view, 5> out{};
  for (auto& field : out) {
    const auto end = input.find('\0');
    field = input.substr(0, end);
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hx;
  const auto [host, origin, header, target, cookies] = fields(fuzz::as_text(data, size));
  const bool trusted =
      shell::trusted_origin(kPort, host, origin.empty() ? std::nullopt : std::optional(origin));
  if (trusted)
    fuzz::require(host == "127.0.0.1:43127" || host == "localhost:43127",
                  "only this bridge's own host is trusted");
  const std::string token = shell::stream_token(header, target, cookies);
  if (shell::same_secret(token, kToken)) fuzz::require(token == kToken, "only the token passes");
  fuzz::require(!shell::same_secret(header, kToken) || header == kToken, "constant-time compare");
  (void)shell::target_path(target);
  (void)shell::percent_decode(target, true);
  return 0;
}
