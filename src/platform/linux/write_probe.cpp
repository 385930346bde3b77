/*
 * Tests whether a folder can be written to by creating a file in it and removing that file again.
 * The two-argument form passes create_exclusively to the three-argument one, which takes a
 * creator's result as an open descriptor or a negative errno.
 */
#include "platform/write_probe.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <exception>
#include <system_error>

#include "platform/random.h"

namespace hx::platform {
namespace {

constexpr int kUniqueNameAttempts = 8;

int create_exclusively(const std::filesystem::path& file) {
  // O_EXCL fails with EEXIST on anything of that name, even a dangling link, so the file unlinked
  // later is one the probe made.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  return fd >= 0 ? fd : -errno;
}

std::string unique_suffix() {
  static constexpr char kHex[] = "0123456789abcdef";
  std::array<std::byte, 8> bytes{};
  try {
    random_source().fill(bytes);
  } catch (const std::exception&) {
    return ".0";  // a failed source gives a name that is likely taken too: the probe is refused
  }
  std::string suffix = ".";
  for (std::byte b : bytes) {
    // High four bits first: 0x3A gives "3a".
    suffix += kHex[std::to_integer<unsigned>(b) >> 4];
    suffix += kHex[std::to_integer<unsigned>(b) & 0xF];
  }
  return suffix;
}

}  // namespace

std::vector<ProtectedFolder> protected_system_folders() {
  return {{"/usr/bin", "System Programs Directory"}, {"/etc", "System Configuration Directory"}};
}

WriteProbe probe_write_access(const std::filesystem::path& folder, std::string_view probe_name) {
  return probe_write_access(folder, probe_name, create_exclusively);
}

WriteProbe probe_write_access(const std::filesystem::path& folder, std::string_view probe_name,
                              const ExclusiveCreate& create) {
  std::error_code error;
  (void)std::filesystem::status(folder, error);
  // A missing folder ends here, while a plain file passes and is refused by the create (ENOTDIR).
  if (error) return WriteProbe::NotExamined;
  std::filesystem::path probe = folder / std::string(probe_name);
  int fd = create(probe);
  // Someone else's file of that name stays as it is; a unique name beside it answers instead.
  for (int attempt = 0; fd == -EEXIST && attempt < kUniqueNameAttempts; ++attempt) {
    probe = folder / (std::string(probe_name) + unique_suffix());
    fd = create(probe);
  }
  // Names still taken after nine creations count as refused, like any other error.
  if (fd < 0) return WriteProbe::Refused;
  ::unlink(probe.c_str());
  ::close(fd);
  return WriteProbe::Writable;
}

}  // namespace hx::platform
