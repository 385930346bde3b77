/*
 * Builds the reply texts of the emulated netsh: the error replies pair exit code 1 with their
 * message, while line lays out one label and value for listings.
 */
#include "platform/emulated_windows/netsh_replies.h"

#include <algorithm>

namespace hx::platform::emulated_windows::netsh {
namespace {

constexpr std::size_t kValueColumn = 38;
constexpr std::string_view kNotValid = "A specified value is not valid.\r\n\r\n";

}  // namespace

Reply not_found(std::span<const std::string> words) {
  std::string command;
  for (const std::string& word : words) command += (command.empty() ? "" : " ") + word;
  return {1, "The following command was not found: " + command + ".\r\n"};
}

Reply not_valid(std::string_view usage) {
  return {1, std::string(kNotValid) + std::string(usage)};
}

Reply usage(std::string_view text) {
  return {1, std::string(text)};
}

std::string line(std::string_view label, std::string_view value) {
  std::string text(label);
  // Taking the size plus one keeps a blank before the value: a 10-character label is padded to 38,
  // a 40-character one to 41.
  text.resize(std::max(kValueColumn, text.size() + 1), ' ');
  return text + std::string(value) + std::string(kNewLine);
}

}  // namespace hx::platform::emulated_windows::netsh
