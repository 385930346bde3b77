/*
 * Judges an executable from its hash, signature and path by a fixed order of rules, keeping no
 * state of its own. Hashes are compared as exact text, so the lists and the caller's hash both
 * need the form listed_hash gives. Paths are compared only after the candidate and each trusted
 * folder have been reduced to the same spelling. The folder rule is a plain prefix test, so a
 * folder's trailing separator is part of its meaning.
 */
#include "modules/app_control/app_policy.h"

#include <algorithm>
#include <cctype>
#include <ranges>
#include <vector>

#include "platform/ascii_text.h"
#include "platform/windows_path.h"

namespace hx::app_control {
namespace {

constexpr std::size_t kSha256HexLength = 64;

// Exact and case-sensitive, for hashes and signers alike: a signer that differs from a trusted one
// only in case does not match.
bool listed(const std::vector<std::string>& list, std::string_view value) {
  return std::ranges::find(list, value) != list.end();
}

// "c:\" of "C:\..." (either separator), else nothing: a path without a drive has no root the
// trusted folders could share.
std::string_view drive_root(std::string_view path) {
  const bool drive = path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) &&
                     path[1] == ':' && (path[2] == '\\' || path[2] == '/');
  return drive ? path.substr(0, 3) : std::string_view();
}

// Works on the text alone and never asks the disk: "C:/Windows/./Temp/..\System32" becomes
// "c:\windows\system32".
std::string normalised_windows_path(std::string_view path) {
  const std::string_view root = drive_root(path);
  std::vector<std::string_view> components;
  for (std::string_view part : platform::blank_separated_words(path.substr(root.size()), "\\/")) {
    if (part == ".") continue;
    if (part == "..") {
      // At the root there is nothing left to remove, so "C:\..\Windows" stays "c:\windows".
      if (!components.empty()) components.pop_back();
      continue;
    }
    components.push_back(part);
  }
  std::string joined = root.empty() ? "" : std::string(root.substr(0, 2)) + "\\";
  if (root.empty() && !path.empty() && (path[0] == '\\' || path[0] == '/')) joined = "\\";
  for (std::size_t i = 0; i < components.size(); ++i)
    joined += (i == 0 ? "" : "\\") + std::string(components[i]);
  // The final separator must survive: with it the folder "C:\Windows\" does not cover
  // "C:\WindowsOld\a.exe", without it the prefix test would match.
  if (!components.empty() && (path.ends_with('\\') || path.ends_with('/'))) joined += '\\';
  return platform::ascii_lower(joined);
}

}  // namespace

AppControlPolicy initial_app_control_policy() {
  return AppControlPolicy{{},
                          {"Microsoft Corporation", "Microsoft Windows"},
                          {"C:\\Windows\\", "C:\\Program Files\\", "C:\\Program Files (x86)\\"},
                          {},
                          "audit"};
}

std::string comparable_windows_path(std::string_view path) {
  if (!drive_root(path).empty()) return normalised_windows_path(path);
  // A path of this machine counts by where it lies: inside the emulated drive C: by its Windows
  // form; anywhere else in no trusted folder.
  const auto windows = platform::windows_form_of(std::string(path));
  return windows ? normalised_windows_path(*windows) : "";
}

std::string evaluate_app_policy(std::string_view hash, const SignatureInfo& signature,
                                std::string_view path, const AppControlPolicy& policy) {
  if (listed(policy.denylist_hashes, hash)) return "blocked";
  if (listed(policy.allowlist_hashes, hash)) return "allowed";
  if (signature.is_signed && listed(policy.allowlist_signers, signature.signer)) return "allowed";
  const std::string compared = comparable_windows_path(path);
  for (const std::string& prefix : policy.allowlist_paths) {
    // Every path starts with an empty text, so an empty entry is skipped rather than trusting all
    // files.
    if (!prefix.empty() && compared.starts_with(normalised_windows_path(prefix))) return "allowed";
  }
  return "unknown";
}

std::expected<std::string, std::string> listed_hash(std::string_view text) {
  const std::string hash = platform::ascii_lower(platform::trim_ascii(text));
  const bool hex = hash.size() == kSha256HexLength && std::ranges::all_of(hash, [](char c) {
                     return platform::hex_digit_value(c) >= 0;
                   });
  // The message quotes the text as it was given, before trimming and lower-casing.
  if (!hex) return std::unexpected("Invalid SHA-256 hash: " + std::string(text));
  return hash;
}

}  // namespace hx::app_control
