// Running processes from /proc/PID/stat and /proc/PID/exe.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <system_error>

#include "platform/ascii_text.h"
#include "platform/linux/system_info_sources.h"
#include "platform/linux/text_fields.h"

namespace hx::platform::linux_sources {
namespace {

// Fields of /proc/PID/stat counted from the one after the command name (the state, field 3).
constexpr std::size_t kStateField = 3 - 3;
constexpr std::size_t kParentField = 4 - 3;
constexpr std::size_t kFlagsField = 9 - 3;
// PF_KTHREAD: the kernel's own threads have no program, no memory of their own and no
// counterpart in a Windows process list.
constexpr std::uint64_t kKernelThreadFlag = 0x00200000;
constexpr std::size_t kUserTimeField = 14 - 3;
constexpr std::size_t kSystemTimeField = 15 - 3;
constexpr std::size_t kResidentField = 24 - 3;

[[nodiscard]] std::optional<std::string> executable_of(const std::filesystem::path& process_dir) {
  std::error_code error;
  auto target = std::filesystem::read_symlink(process_dir / "exe", error);
  if (error) return std::nullopt;
  return target.string();
}

// The kernel writes " (deleted)" after the link of a program whose file is gone (removed since it
// started, or a memfd); that is no part of the name. A file truly named so is still there and is
// the program itself.
std::string program_file_name(const std::filesystem::path& process_dir, const std::string& exe) {
  constexpr std::string_view kDeletedMark = " (deleted)";
  std::string name = std::filesystem::path(exe).filename().string();
  if (!name.ends_with(kDeletedMark)) return name;
  struct stat program {};
  struct stat named {};
  if (::stat((process_dir / "exe").c_str(), &program) == 0 && ::stat(exe.c_str(), &named) == 0 &&
      program.st_dev == named.st_dev && program.st_ino == named.st_ino)
    return name;
  name.resize(name.size() - kDeletedMark.size());
  return name;
}

// comm is cut to 15 bytes; the executable's file name is the whole name when it starts the same.
std::string full_name(const std::filesystem::path& process_dir, const std::string& comm,
                      const std::optional<std::string>& exe) {
  if (!exe) return comm;
  auto file_name = program_file_name(process_dir, *exe);
  return file_name.starts_with(comm) ? file_name : comm;
}

// The process folder belongs to the process's effective user.
[[nodiscard]] std::optional<std::uint32_t> owner_of(const std::filesystem::path& process_dir) {
  struct stat info {};
  if (::stat(process_dir.c_str(), &info) != 0) return std::nullopt;
  return static_cast<std::uint32_t>(info.st_uid);
}

[[nodiscard]] std::optional<ProcessSample> read_process(const std::filesystem::path& process_dir,
                                                        std::uint64_t page_size) {
  auto text = read_text_file(process_dir / "stat");
  if (!text) return std::nullopt;
  auto stat = parse_process_stat(*text);
  if (!stat || stat->kernel_thread) return std::nullopt;
  ProcessSample sample;
  sample.pid = stat->pid;
  if (stat->parent_pid != 0) sample.parent_pid = stat->parent_pid;
  sample.exe_path = executable_of(process_dir);
  sample.name = full_name(process_dir, stat->comm, sample.exe_path);
  sample.cpu_ticks = stat->cpu_ticks;
  sample.memory_bytes = stat->resident_pages * page_size;
  sample.stopped = stat->state == 'T' || stat->state == 't';
  sample.user_id = owner_of(process_dir);
  return sample;
}

// A whole decimal account id; to_u64's 0 for anything else would read as root.
[[nodiscard]] std::optional<std::uint32_t> account_id(std::string_view text) {
  std::uint32_t id = 0;
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, id);
  if (!all_ascii_digits(text) || error != std::errc() || at != end) return std::nullopt;
  return id;
}

}  // namespace

std::optional<ProcessUsers> parse_status_users(std::string_view text) {
  for (std::string_view line : text_lines(text)) {
    if (!line.starts_with("Uid:")) continue;
    const auto ids = blank_separated_words(line.substr(4), kFieldBlanks);
    if (ids.size() < 2) return std::nullopt;
    const auto real = account_id(ids[0]);
    const auto effective = account_id(ids[1]);
    if (!real || !effective) return std::nullopt;
    return ProcessUsers{*real, *effective};
  }
  return std::nullopt;
}

std::optional<ProcessStat> parse_process_stat(std::string_view text) {
  // The command name may itself hold blanks and parentheses; it ends at the last ')'.
  auto open = text.find('(');
  auto close = text.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open)
    return std::nullopt;
  auto pid_text = trim_ascii(text.substr(0, open), kFieldBlanks);
  auto fields = blank_separated_words(text.substr(close + 1), kFieldBlanks);
  if (!all_ascii_digits(pid_text) || fields.size() <= kResidentField) return std::nullopt;
  ProcessStat stat;
  stat.pid = static_cast<std::uint32_t>(to_u64(pid_text));
  stat.comm = std::string(text.substr(open + 1, close - open - 1));
  stat.state = fields[kStateField].front();
  stat.parent_pid = static_cast<std::uint32_t>(to_u64(fields[kParentField]));
  stat.cpu_ticks = to_u64(fields[kUserTimeField]) + to_u64(fields[kSystemTimeField]);
  stat.resident_pages = to_u64(fields[kResidentField]);
  stat.kernel_thread = (to_u64(fields[kFlagsField]) & kKernelThreadFlag) != 0;
  return stat;
}

std::vector<ProcessSample> read_processes(const std::filesystem::path& proc_root) {
  const long page = sysconf(_SC_PAGESIZE);
  const std::uint64_t page_size = page > 0 ? static_cast<std::uint64_t>(page) : 4096;
  std::vector<ProcessSample> processes;
  for (const auto& entry : list_folder(proc_root)) {
    if (!all_ascii_digits(entry.filename().string())) continue;
    // A process may end between the listing and the read; it is simply not listed.
    if (auto process = read_process(entry, page_size)) processes.push_back(*process);
  }
  std::sort(processes.begin(), processes.end(),
            [](const auto& a, const auto& b) { return a.pid < b.pid; });
  return processes;
}

}  // namespace hx::platform::linux_sources
