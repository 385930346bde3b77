/*
 * Turns the text of a maps listing into region records, line by line. A line is cut into fields
 * and checked; its kind of memory and its page access are then worked out separately from the same
 * parsed line, and the two together decide between reserved and committed. A line that fails the
 * checks is skipped and the rest still count. Nothing is kept between calls, and neighbouring
 * regions are not merged.
 */
#include "platform/linux/proc_maps.h"

#include <charconv>
#include <optional>
#include <string>

#include "platform/ascii_text.h"
#include "platform/linux/text_fields.h"

namespace hx::platform::linux_sources {
namespace {

// The name points into the parsed line, so a MapsLine must not outlive the text it came from.
struct MapsLine {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  bool read = false;
  bool write = false;
  bool execute = false;
  bool shared = false;
  bool file_backed = false;  // a non-zero inode
  std::string_view name;     // the path or the kernel's [name]; empty for anonymous memory
};

// The whole text has to be hex digits: "7f00" gives 32512, while "7f00-", "0x10" and a number too
// big for 64 bits give nothing.
[[nodiscard]] std::optional<std::uint64_t> hex_number(std::string_view text) {
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// Cuts the next blank-separated field off the front of `rest`.
std::string_view next_field(std::string_view& rest) {
  // With only blanks left the search returns npos, and substr would throw on it; the cap makes the
  // rest empty instead.
  rest = rest.substr(std::min(rest.find_first_not_of(" \t"), rest.size()));
  const auto end = std::min(rest.find_first_of(" \t"), rest.size());
  auto field = rest.substr(0, end);
  rest = rest.substr(end);
  return field;
}

[[nodiscard]] std::optional<MapsLine> parse_line(std::string_view line) {
  std::string_view rest = line;
  const auto range = next_field(rest);
  const auto perms = next_field(rest);
  next_field(rest);  // offset
  next_field(rest);  // device
  const auto inode = next_field(rest);
  const auto dash = range.find('-');
  // The inode is the fifth field, so finding it shows that the four before it were there too.
  if (dash == std::string_view::npos || perms.size() != 4 || inode.empty()) return std::nullopt;
  auto start = hex_number(range.substr(0, dash));
  auto end = hex_number(range.substr(dash + 1));
  // An end above the start keeps the later size subtraction from giving zero or wrapping around.
  if (!start || !end || *end <= *start) return std::nullopt;
  MapsLine parsed;
  parsed.start = *start;
  parsed.end = *end;
  parsed.read = perms[0] == 'r';
  parsed.write = perms[1] == 'w';
  parsed.execute = perms[2] == 'x';
  parsed.shared = perms[3] == 's';
  parsed.file_backed = inode.find_first_not_of('0') != std::string_view::npos;
  // What follows the inode is taken whole, so a path with blanks in it is not cut short.
  parsed.name = trim_ascii(rest, kFieldBlanks);
  return parsed;
}

std::string_view without_deleted_mark(std::string_view path) {
  constexpr std::string_view kDeleted = " (deleted)";
  return path.ends_with(kDeleted) ? path.substr(0, path.size() - kDeleted.size()) : path;
}

bool is_shared_object(std::string_view path) {
  const auto slash = path.rfind('/');
  const auto file = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // "libm.so" matches by its ending and "libc.so.6" by the ".so." inside; "app.sock" matches
  // neither.
  return file.ends_with(".so") || file.find(".so.") != std::string_view::npos;
}

bool is_kernel_image(std::string_view name) {
  return name == "[vdso]" || name.starts_with("[vvar") || name == "[vsyscall]";
}

std::uint32_t region_type(const MapsLine& line, std::string_view executable) {
  if (is_kernel_image(line.name)) return kMemImage;
  if (line.file_backed) {
    const auto path = without_deleted_mark(line.name);
    // An unknown executable is an empty string and must not match a mapping without a name. The
    // mark is cut from both sides, so a program deleted while running still matches itself.
    if ((!executable.empty() && path == without_deleted_mark(executable)) || is_shared_object(path))
      return kMemImage;
    return kMemMapped;
  }
  return line.shared ? kMemMapped : kMemPrivate;
}

// Writable private file mappings are copy-on-write, as Windows names them; x86 pages that can be
// written can be read, so a write-only mapping counts as read-write.
std::uint32_t protection(const MapsLine& line) {
  // For a mapped file, "rw-p" gives write-copy and "rw-s" gives read-write.
  const bool copy_on_write = line.write && line.file_backed && !line.shared;
  if (line.write && line.execute)
    return copy_on_write ? kPageExecuteWriteCopy : kPageExecuteReadWrite;
  if (line.write) return copy_on_write ? kPageWriteCopy : kPageReadWrite;
  if (line.execute) return line.read ? kPageExecuteRead : kPageExecute;
  return line.read ? kPageReadOnly : kPageNoAccess;
}

}  // namespace

std::vector<MemoryRegionInfo> parse_proc_maps(std::string_view text, std::string_view executable) {
  std::vector<MemoryRegionInfo> regions;
  for (auto line_text : text_lines(text)) {
    auto line = parse_line(line_text);
    if (!line) continue;
    const auto type = region_type(*line, executable);
    const auto access = protection(*line);
    // Anonymous memory that can be neither read, written nor run (stack guards, address space
    // set aside for later) is what Windows calls reserved.
    const bool reserved = access == kPageNoAccess && type == kMemPrivate;
    regions.push_back(
        {line->start, line->end - line->start, reserved ? kMemReserve : kMemCommit, access, type});
  }
  return regions;
}

}  // namespace hx::platform::linux_sources
