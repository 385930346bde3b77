/*
 * Reads numbers, folder listings and whole files, turning a failure into 0, a shorter list or no
 * value.
 */
#include "platform/linux/text_fields.h"

#include <charconv>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/linux/system_info_sources.h"

namespace hx::platform::linux_sources {

std::uint64_t to_u64(std::string_view text) {
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Parsing stops at the first non-digit, so "12kB" leaves text over and gives 0, as do "-1", " 5"
  // and empty text.
  if (error != std::errc() || end != text.data() + text.size()) return 0;
  return value;
}

std::vector<std::filesystem::path> list_folder(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> entries;
  std::error_code error;
  std::filesystem::directory_iterator it(folder, error);
  // A failure partway ends the loop and keeps the entries found so far.
  for (; !error && it != std::filesystem::directory_iterator(); it.increment(error))
    entries.push_back(it->path());
  return entries;
}

std::optional<std::string> read_text_file(const std::filesystem::path& file) {
  // Streaming rdbuf() into a string stream would hide a read error as an empty file.
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string contents;
  char buffer[16 * 1024];
  // The last, short read fails but still counts bytes: 20 KiB arrives as 16, then 4.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
    contents.append(buffer, static_cast<std::size_t>(in.gcount()));
  if (in.bad()) return std::nullopt;
  return contents;
}

}  // namespace hx::platform::linux_sources
