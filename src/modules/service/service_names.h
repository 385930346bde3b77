#pragma once
// The names under which the service is installed and runs: fixed texts, not settings.

#include <string_view>

namespace hx::service {

inline constexpr std::string_view kServiceName = "HalvorixService";
inline constexpr std::u16string_view kServiceNameWide = u"HalvorixService";
inline constexpr std::string_view kServiceDisplayName = "Halvorix Protection Service";
inline constexpr std::string_view kServiceDescription =
    "Provides real-time security monitoring and protection for Halvorix";
// The argument that starts the program in service mode.
inline constexpr std::string_view kServiceArgument = "--service";

}  // namespace hx::service
