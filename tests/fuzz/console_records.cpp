// The management console's records as a page hands them over: the first byte picks an
// InstanceConfig, a list of PolicyRule or one of the three enumerations, the rest is its JSON
// text (object or array form; an enumeration as its name or a one-key object). What reads is
// written and read back equal, finite thresholds bit for bit; every refusal says why.

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include "fuzz_input.h"
#include "ipc/decode.h"
#include "ipc/encode.h"
#include "modules/management/console_records.h"

namespace {

using namespace hx;
using namespace hx::management;

template <class T>
void round_trip(const ipc::Json& json) {
  auto read = ipc::decode<T>(json);
  if (!read) {
    fuzz::require(!read.error().empty(), "a refusal says why");
    return;
  }
  const ipc::Json written = ipc::encode(*read);
  auto again = ipc::decode<T>(written);
  fuzz::require(again.has_value(), "what was written reads again");
  fuzz::require(ipc::encode(*again) == written, "and is written back equal");
}

bool same_bits(ipc::WidenedFloat a, ipc::WidenedFloat b) {
  return std::bit_cast<std::uint32_t>(a.value) == std::bit_cast<std::uint32_t>(b.value);
}

// A threshold beyond the 32-bit range is written as null, which does not read again.
void instance_configs(const ipc::Json& json) {
  auto read = ipc::decode<InstanceConfig>(json);
  if (!read) {
    fuzz::require(!read.error().empty(), "a refusal says why");
    return;
  }
  const auto& t = read->alert_thresholds;
  const std::pair<const char*, ipc::WidenedFloat> values[] = {{"cpu_usage", t.cpu_usage},
                                                              {"memory_usage", t.memory_usage},
                                                              {"disk_usage", t.disk_usage},
                                                              {"threat_score", t.threat_score}};
  const ipc::Json written = ipc::encode(*read);
  bool finite = true;
  for (const auto& [name, value] : values) {
    fuzz::require(std::isfinite(value.value) != written["alert_thresholds"][name].is_null(),
                  "a threshold is written as null exactly when it is not finite");
    finite = finite && std::isfinite(value.value);
  }
  if (!finite) return;
  auto again = ipc::decode<InstanceConfig>(written);
  fuzz::require(again.has_value(), "what was written reads again");
  const auto& u = again->alert_thresholds;
  fuzz::require(same_bits(t.cpu_usage, u.cpu_usage) && same_bits(t.memory_usage, u.memory_usage) &&
                    same_bits(t.disk_usage, u.disk_usage) &&
                    same_bits(t.threat_score, u.threat_score),
                "thresholds come back bit for bit");
  fuzz::require(ipc::encode(*again) == written, "and are written back equal");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  auto json = ipc::parse_strict(fuzz::as_text(data + 1, size - 1));
  if (!json) return 0;
  switch (data[0] % 5) {
    case 0:
      instance_configs(*json);
      break;
    case 1:
      round_trip<PolicyRules>(*json);
      break;
    case 2:
      round_trip<Role>(*json);
      break;
    case 3:
      round_trip<AlertLevel>(*json);
      break;
    default:
      round_trip<InstanceStatus>(*json);
  }
  return 0;
}
