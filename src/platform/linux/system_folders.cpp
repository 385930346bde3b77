#include "platform/system_folders.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace hx::platform {
namespace {

constexpr std::array<std::string_view, 4> kPseudoRoots{"/proc", "/sys", "/dev", "/run"};

// Kernel interfaces: never disk content, wherever they are mounted.
constexpr std::array<std::string_view, 17> kKernelFileSystems{
    "proc",    "sysfs",      "devpts", "cgroup",      "cgroup2",  "debugfs",
    "tracefs", "securityfs", "pstore", "bpf",         "configfs", "efivarfs",
    "mqueue",  "fusectl",    "nsfs",   "binfmt_misc", "selinuxfs"};

// Memory-backed file systems: pseudo only when mounted under one of the pseudo roots (a tmpfs
// on /tmp holds ordinary files).
constexpr std::array<std::string_view, 4> kMemoryFileSystems{"tmpfs", "devtmpfs", "ramfs",
                                                             "hugetlbfs"};

bool contains(const auto& list, const auto& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

bool under_pseudo_root(std::string_view mount_point) {
  return std::any_of(kPseudoRoots.begin(), kPseudoRoots.end(), [&](std::string_view root) {
    return mount_point == root ||
           (mount_point.starts_with(root) && mount_point.size() > root.size() &&
            mount_point[root.size()] == '/');
  });
}

// mountinfo writes blanks and other special bytes of a mount point as \ooo.
std::string unescape_octal(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size()) {
      std::string_view digits = text.substr(i + 1, 3);
      if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; })) {
        out += static_cast<char>(std::stoi(std::string(digits), nullptr, 8));
        i += 3;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

struct Fence {
  std::vector<std::uint64_t> devices;  // every folder on these devices
  std::vector<FolderId> folders;       // these folders themselves
};

// A line is "id parent major:minor root mount-point options [optional fields] - type source ...".
void fence_mount(Fence& fence, const std::string& line) {
  std::istringstream fields(line);
  std::string id, parent, device, root, mount_point, word;
  if (!(fields >> id >> parent >> device >> root >> mount_point)) return;
  while (fields >> word && word != "-") {
  }
  std::string type;
  if (!(fields >> type)) return;
  unsigned major = 0, minor = 0;
  auto colon = device.find(':');
  if (colon == std::string::npos) return;
  const char* end = device.data() + device.size();
  if (std::from_chars(device.data(), device.data() + colon, major).ec != std::errc{} ||
      std::from_chars(device.data() + colon + 1, end, minor).ec != std::errc{})
    return;
  bool pseudo =
      contains(kKernelFileSystems, type) ||
      (contains(kMemoryFileSystems, type) && under_pseudo_root(unescape_octal(mount_point)));
  if (pseudo) fence.devices.push_back(static_cast<std::uint64_t>(makedev(major, minor)));
}

Fence build_fence() {
  Fence fence;
  std::ifstream mounts("/proc/self/mountinfo");
  for (std::string line; std::getline(mounts, line);) fence_mount(fence, line);
  struct stat root {};
  bool have_root = ::stat("/", &root) == 0;
  for (std::string_view name : kPseudoRoots) {
    struct stat info {};
    if (::stat(std::string(name).c_str(), &info) != 0) continue;
    auto device = static_cast<std::uint64_t>(info.st_dev);
    if (have_root && info.st_dev != root.st_dev) {
      fence.devices.push_back(device);
    } else {
      // A plain folder of the root file system (a container's /run, say).
      fence.folders.push_back({device, static_cast<std::uint64_t>(info.st_ino)});
    }
  }
  return fence;
}

// Never destroyed: scan threads may still be walking while the process exits.
const Fence& fence() {
  static const Fence& built = *new Fence(build_fence());
  return built;
}

}  // namespace

std::vector<std::filesystem::path> whole_machine_roots() {
  return {"/"};
}

bool is_system_pseudo_folder(const FolderId& folder) {
  const Fence& f = fence();
  return contains(f.devices, folder.device) || contains(f.folders, folder);
}

bool is_operating_system_path(const std::filesystem::path& resolved) {
  constexpr std::array<std::string_view, 10> kSystemRoots{"bin", "boot", "dev", "etc", "proc",
                                                          "run", "sbin", "sys", "usr", "var"};
  auto component = resolved.begin();
  if (!resolved.is_absolute() || component == resolved.end() || ++component == resolved.end())
    return false;
  const std::string top = component->native();
  if (top.starts_with("lib")) return true;
  if (!contains(kSystemRoots, std::string_view(top))) return false;
  if (top != "var") return true;
  auto below = std::next(component);
  return below == resolved.end() || below->native() != "tmp";
}

}  // namespace hx::platform
