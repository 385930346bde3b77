// Mounted volumes from /proc/self/mountinfo, sized with statvfs, labelled from /dev/disk/by-label.

#include <sys/statvfs.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <set>
#include <string_view>
#include <system_error>

#include "platform/linux/system_info_sources.h"

#include "platform/ascii_text.h"
#include "platform/linux/text_fields.h"

namespace hx::platform::linux_sources {
namespace {

// Kernel views, memory-backed folders, desktop helper mounts and read-only images (snap packages
// are squashfs, always 100 % full): none is a volume a user stores files on.
constexpr std::string_view kPseudoFileSystems[] = {
    "autofs",          "binfmt_misc", "bpf",         "cgroup",    "cgroup2",
    "configfs",        "debugfs",     "devpts",      "devtmpfs",  "efivarfs",
    "fuse.gvfsd-fuse", "fuse.lxcfs",  "fuse.portal", "fusectl",   "hugetlbfs",
    "mqueue",          "nsfs",        "proc",        "pstore",    "ramfs",
    "rootfs",          "rpc_pipefs",  "securityfs",  "selinuxfs", "squashfs",
    "sysfs",           "tmpfs",       "tracefs"};

// The mount table writes blanks, tabs, newlines and backslashes as "\ooo".
std::string decode_octal(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size()) {
      auto digits = text.substr(i + 1, 3);
      if (digits.find_first_not_of("01234567") == std::string_view::npos) {
        out +=
            static_cast<char>((digits[0] - '0') * 64 + (digits[1] - '0') * 8 + (digits[2] - '0'));
        i += 3;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// udev writes unsafe bytes of a label as "\xHH" in the link's name.
std::string decode_hex(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.substr(i).starts_with("\\x") && i + 3 < text.size()) {
      int high = hex_digit_value(text[i + 2]), low = hex_digit_value(text[i + 3]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 3;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// Device node to label.
std::map<std::string, std::string> volume_labels(const std::filesystem::path& by_label) {
  std::map<std::string, std::string> labels;
  for (const auto& link : list_folder(by_label)) {
    std::error_code error;
    auto device = std::filesystem::canonical(link, error);
    if (!error) labels[device.string()] = decode_hex(link.filename().string());
  }
  return labels;
}

std::string label_of(const std::string& source, const std::map<std::string, std::string>& labels) {
  if (!source.starts_with('/')) return {};
  std::error_code error;
  auto device = std::filesystem::canonical(source, error);
  auto it = labels.find(error ? source : device.string());
  return it == labels.end() ? std::string() : it->second;
}

}  // namespace

std::vector<MountEntry> parse_mountinfo(std::string_view text) {
  std::vector<MountEntry> mounts;
  for (auto line : text_lines(text)) {
    // id, parent, major:minor, root, mount point, options, optional fields, "-", file system,
    // source, super options.
    auto words = blank_separated_words(line, kFieldBlanks);
    if (words.size() < 9) continue;
    auto separator = std::find(words.begin() + 6, words.end(), "-");
    if (std::distance(separator, words.end()) < 3) continue;
    mounts.push_back({std::string(words[2]), decode_octal(words[3]), decode_octal(separator[2]),
                      decode_octal(words[4]), decode_octal(separator[1])});
  }
  return mounts;
}

std::vector<MountEntry> volume_mounts(std::vector<MountEntry> mounts) {
  std::vector<MountEntry> volumes;
  std::map<std::string, std::size_t> by_device;
  std::set<std::string> mount_points;
  for (auto& mount : mounts) {
    if (std::ranges::find(kPseudoFileSystems, mount.file_system) != std::end(kPseudoFileSystems))
      continue;
    if (mount_points.contains(mount.mount_point)) continue;
    auto known = by_device.find(mount.device);
    if (known == by_device.end()) {
      mount_points.insert(mount.mount_point);
      by_device.emplace(mount.device, volumes.size());
      volumes.push_back(std::move(mount));
      continue;
    }
    // Another mount of a file system already listed (a bind mount, a second subvolume): it
    // stands in for the one listed only when it mounts the whole file system and that does not.
    MountEntry& listed = volumes[known->second];
    if (listed.root == "/" || mount.root != "/") continue;
    mount_points.erase(listed.mount_point);
    mount_points.insert(mount.mount_point);
    listed = std::move(mount);
  }
  return volumes;
}

std::vector<DiskSample> read_disks(std::string_view mountinfo_text,
                                   const std::filesystem::path& by_label) {
  const auto labels = volume_labels(by_label);
  std::vector<DiskSample> disks;
  for (auto& mount : volume_mounts(parse_mountinfo(mountinfo_text))) {
    struct statvfs sizes {};
    // A mount this user may not look into (or that vanished) is not listed.
    if (::statvfs(mount.mount_point.c_str(), &sizes) != 0) continue;
    const std::uint64_t block = sizes.f_frsize ? sizes.f_frsize : sizes.f_bsize;
    disks.push_back({label_of(mount.source, labels), std::move(mount.mount_point),
                     std::move(mount.file_system), sizes.f_blocks * block, sizes.f_bavail * block});
  }
  return disks;
}

}  // namespace hx::platform::linux_sources
