#pragma once
// What the emulated netsh answers: its exit code and text, in Windows's words and layout.

#include <span>
#include <string>
#include <string_view>

namespace hx::platform::emulated_windows::netsh {

inline constexpr std::string_view kNewLine = "\r\n";

struct [[nodiscard]] Reply {
  int exit_code = 0;
  std::string out;
};

inline constexpr std::string_view kDone = "Ok.\r\n\r\n";
inline constexpr std::string_view kNoMatch = "No rules match the specified criteria.\r\n";
inline constexpr std::string_view kElevation =
    "The requested operation requires elevation (Run as administrator).\r\n\r\n";

inline constexpr std::string_view kAddUsage =
    "Usage: add rule name=<string>\r\n"
    "      dir=in|out\r\n"
    "      action=allow|block|bypass\r\n"
    "      [program=<program path>]\r\n"
    "      [description=<string>]\r\n"
    "      [enable=yes|no (default=yes)]\r\n"
    "      [profile=public|private|domain|any[,...]]\r\n"
    "      [localip=any|<IPv4 address>|<IPv6 address>|<subnet>|<range>|<list>]\r\n"
    "      [remoteip=any|localsubnet|dns|dhcp|wins|defaultgateway|\r\n"
    "         <IPv4 address>|<IPv6 address>|<subnet>|<range>|<list>]\r\n"
    "      [localport=0-65535|<port range>[,...]|RPC|RPC-EPMap|IPHTTPS|any (default=any)]\r\n"
    "      [remoteport=0-65535|<port range>[,...]|any (default=any)]\r\n"
    "      [protocol=0-255|icmpv4|icmpv6|icmpv4:type,code|icmpv6:type,code|\r\n"
    "         tcp|udp|any (default=any)]\r\n"
    "\r\n";
inline constexpr std::string_view kDeleteUsage =
    "Usage: delete rule name=<string>\r\n"
    "      [dir=in|out]\r\n"
    "\r\n";
inline constexpr std::string_view kSetUsage =
    "Usage: set rule name=<string>\r\n"
    "      [dir=in|out]\r\n"
    "      new\r\n"
    "      [name=<string>]\r\n"
    "      [action=allow|block|bypass]\r\n"
    "      [description=<string>]\r\n"
    "      [enable=yes|no]\r\n"
    "\r\n";
inline constexpr std::string_view kShowUsage =
    "Usage: show rule name=<string>|all\r\n"
    "      [dir=in|out]\r\n"
    "      [status=enabled|disabled]\r\n"
    "\r\n";
inline constexpr std::string_view kProfileUsage =
    "Usage: set allprofiles|currentprofile|domainprofile|privateprofile|publicprofile\r\n"
    "      state on|off\r\n"
    "\r\n";

// The words as netsh quotes a command it does not know.
Reply not_found(std::span<const std::string> words);
// "A specified value is not valid." and the command's usage.
Reply not_valid(std::string_view usage);
// The command's usage alone.
Reply usage(std::string_view text);

// A label and its value on one line, the value from column 38 as netsh writes it.
std::string line(std::string_view label, std::string_view value);

}  // namespace hx::platform::emulated_windows::netsh
