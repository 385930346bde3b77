/*
 * Decides from the words of a chat message whether a folder is meant, runs the analysis on it, and
 * appends the result to the text for the model. Two tests come first, for a verb and a target;
 * only then is a folder looked for, an explicit path before a folder known by name. The tests and
 * the named folders use a lower-cased copy, while a path is taken from the message in its original
 * case. Failures of the analysis become part of the text, so the turn goes on.
 */
#include "modules/agent/folder_intent.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include <fmt/format.h>

#include "core/text/unicode_text.h"
#include "modules/agent/directory_analysis.h"
#include "platform/ascii_text.h"
#include "platform/known_folders.h"

namespace hx::agent {
namespace {

// These and the targets are searched as substrings of lowered text, so they must be lower case,
// and "scan" is also found in "scanning" and "pc" in "upcoming".
constexpr std::array<std::string_view, 7> kVerbs = {"scan",  "look at", "analyze", "analyse",
                                                    "check", "examine", "inspect"};
constexpr std::array<std::string_view, 9> kTargets = {
    "folder", "directory", "path", "system32", "c:\\", "d:\\", "system", "pc", "computer"};
constexpr std::array<std::string_view, 4> kDrives = {"C:\\", "D:\\", "E:\\", "F:\\"};
constexpr std::string_view kSystem32 = "C:\\Windows\\System32";

bool contains_any(std::string_view text, const auto& words) {
  return std::any_of(words.begin(), words.end(), [&](std::string_view word) {
    return text.find(word) != std::string_view::npos;
  });
}

// The code points with the Unicode White_Space property, among them the no-break space and the
// ideographic space.
bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// The code point starting at `at` of valid UTF-8 text and its length in bytes.
std::pair<char32_t, std::size_t> code_point(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  // The lead byte gives the length, and the mask keeps its payload bits: 0x1F, 0x0F or 0x07 for
  // two, three or four bytes. For the bytes C3 A9 the length is 2, the lead leaves 3, and 3 * 64 +
  // 0x29 is 0xE9. Invalid input would give wrong lengths, so the caller repairs the text first.
  const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  char32_t value = length == 1 ? lead : lead & (0x3F >> (length - 1));
  for (std::size_t i = 1; i < length && at + i < text.size(); ++i)
    value = (value << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
  return {value, length};
}

// The words are views into `text` and must not outlive it. Spaces in a row give no empty words,
// because a word is stored only when at least one byte lies between two spaces.
std::vector<std::string_view> words_of(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t start = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    const auto [value, length] = code_point(text, at);
    if (is_unicode_space(value)) {
      if (at > start) words.push_back(text.substr(start, at - start));
      start = at + length;
    }
    at += length;
  }
  if (start < text.size()) words.push_back(text.substr(start));
  return words;
}

// Strips both ends repeatedly, so "C:\Temp", in double quotes with a comma after it gives C:\Temp.
// Other punctuation, such as a full stop, stays.
std::string_view trim_quotes(std::string_view word) {
  constexpr std::string_view kTrimmed = "\"',";
  while (!word.empty() && kTrimmed.find(word.front()) != std::string_view::npos)
    word.remove_prefix(1);
  while (!word.empty() && kTrimmed.find(word.back()) != std::string_view::npos)
    word.remove_suffix(1);
  return word;
}

std::optional<std::string> folder_word(std::string_view message) {
  for (std::string_view word : words_of(message)) {
    word = trim_quotes(word);
    // Three bytes is the length of a bare drive root such as C:\, the shortest word that can
    // match.
    if (word.size() < 3) continue;
    if (std::any_of(kDrives.begin(), kDrives.end(),
                    [&](std::string_view drive) { return word.starts_with(drive); }))
      return std::string(word);
    if (word.size() == 8 && platform::equal_ignoring_ascii_case(word, "system32"))
      return std::string(kSystem32);
  }
  return std::nullopt;
}

std::optional<std::string> named_folder(std::string_view lower,
                                        const std::optional<std::string>& profile) {
  // Tested before the profile, since this folder does not depend on one.
  if (lower.find("system32") != std::string_view::npos) return std::string(kSystem32);
  if (!profile) return std::nullopt;
  constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kProfileFolders = {
      {{"documents", "Documents"}, {"downloads", "Downloads"}, {"desktop", "Desktop"}}};
  // With several of these words in a message the order of the table decides, not that of the
  // message: "desktop and documents" gives Documents.
  for (const auto& [word, folder] : kProfileFolders)
    if (lower.find(word) != std::string_view::npos) return fmt::format("{}/{}", *profile, folder);
  return std::nullopt;
}

std::optional<std::string> profile_folder() {
  const std::string profile = platform::known_folder(platform::KnownFolder::UserProfile).string();
  // The path becomes part of the message text for the model, so a profile that is not valid UTF-8
  // counts as unknown.
  if (profile.empty() || !core::is_valid_utf8(profile)) return std::nullopt;
  return profile;
}

// An exception from the serialization ends here and leaves a fixed sentence in the place of the
// JSON, so the user's message still goes out.
std::string analysis_text(const DiskAnalysis& analysis) {
  try {
    return compact_analysis_text(analysis);
  } catch (const std::exception&) {
    return "Failed to serialize scan results";
  }
}

}  // namespace

std::optional<std::string> detect_folder_intent(std::string_view message,
                                                const std::optional<std::string>& profile) {
  // The repair has to come first, because splitting into words decodes UTF-8 without checking it.
  const std::string valid = core::lossy_utf8(message);
  const std::string lower = core::unicode_lower(valid);
  // Both tests must pass: "check my downloads" holds no target and gives nothing, while "check my
  // downloads folder" goes on to the Downloads folder of the profile.
  if (!contains_any(lower, kVerbs) || !contains_any(lower, kTargets)) return std::nullopt;
  if (auto folder = folder_word(valid)) return folder;
  return named_folder(lower, profile);
}

std::optional<std::string> detect_folder_intent(std::string_view message) {
  return detect_folder_intent(message, profile_folder());
}

std::string user_turn_text(const std::string& message) {
  const auto folder = detect_folder_intent(message);
  if (!folder) return message;
  // The guarded form turns exceptions of the walk into an error text, which goes into the note
  // below. The walk runs on the calling thread.
  auto analysis = analyze_directory_guarded(*folder);
  if (!analysis)
    return fmt::format("{}\n\n[Note: Attempted to scan directory but encountered error: {}]",
                       message, analysis.error());
  return fmt::format(
      "{}\n\n[Directory Scan Results for {}]\n{}\n\nPlease analyze these scan results and provide "
      "insights about PC health, security, and any recommendations.",
      message, *folder, analysis_text(*analysis));
}

}  // namespace hx::agent
