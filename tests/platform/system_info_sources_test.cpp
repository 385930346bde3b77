// The Linux system-information sources on fixture texts and folders written in the kernel's and
// udev's own formats.

#include "platform/linux/system_info_sources.h"
#include "support/source_paths.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace hx::platform::linux_sources {
namespace {

const std::filesystem::path kFixtures = test::fixtures_dir();

std::string fixture(const std::string& name) {
  // EXPECT is used because ASSERT needs a function that returns void. A missing fixture therefore
  // fails the test but lets it run on, with an empty text going to the parser.
  auto text = read_text_file(kFixtures / name);
  EXPECT_TRUE(text) << name;
  return text.value_or("");
}

TEST(TextFiles, AReadErrorIsNoTextRatherThanAnEmptyOne) {
  // This file opens without trouble and fails only at the first read, because nothing is mapped at
  // address 0. A reader that checked only the opening would return an empty text here.
  EXPECT_FALSE(read_text_file("/proc/self/mem")) << "reading it fails with EIO";
  EXPECT_FALSE(read_text_file("/")) << "a folder";
  EXPECT_FALSE(read_text_file("/no/such/file"));
  // The kernel reports a size of 0 for files like this one, so the text has to be read to its end;
  // a buffer sized from the file's length would stay empty.
  auto stat = read_text_file("/proc/self/stat");
  ASSERT_TRUE(stat);
  EXPECT_FALSE(stat->empty());
}

TEST(ProcStat, AddsBusyAndIdleTicksPerProcessor) {
  auto sample = parse_proc_stat(fixture("proc/stat"));
  // busy: user nice system irq softirq steal; idle: idle iowait; guest is inside user.
  EXPECT_EQ(sample.all.busy, 10132153u + 290696 + 3084719 + 0 + 25195 + 0);
  // Total is busy plus idle plus iowait, so waiting for a disk counts as idle time. For the first
  // processor below, busy is 2,016,177 and total is 15,365,599.
  EXPECT_EQ(sample.all.total, sample.all.busy + 46828483 + 16683);
  ASSERT_EQ(sample.per_cpu.size(), 4u);
  EXPECT_EQ(sample.per_cpu[0].busy, 1393280u + 32966 + 572056 + 17875);
  EXPECT_EQ(sample.per_cpu[0].total, sample.per_cpu[0].busy + 13343292 + 6130);
  EXPECT_EQ(sample.per_cpu[3].busy, 3626023u + 110913 + 946387 + 1859);
}

TEST(Meminfo, ReadsAvailableMemoryOrItsOldKernelEstimate) {
  // Kernels before 3.14 have no MemAvailable line, so the second case expects a sum of three other
  // figures: 125432 + 98244 + 1021628 = 1,245,304 KiB.
  const struct {
    const char* file;
    std::uint64_t total_kib, available_kib, swap_total_kib, swap_free_kib;
  } cases[] = {
      {"proc/meminfo", 16265872, 9419880, 2097148, 1931260},
      {"proc/meminfo-before-3.14", 2052364, 125432 + 98244 + 1021628, 1046524, 1046524},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    auto memory = parse_meminfo(fixture(c.file));
    // The fixture's figures are in units of 1,024 bytes although the kernel labels them kB; the
    // parser returns bytes, so each expected value is scaled here.
    EXPECT_EQ(memory.total_bytes, c.total_kib * 1024);
    EXPECT_EQ(memory.available_bytes, c.available_kib * 1024);
    EXPECT_EQ(memory.swap_total_bytes, c.swap_total_kib * 1024);
    EXPECT_EQ(memory.swap_free_bytes, c.swap_free_kib * 1024);
  }
}

TEST(ProcessStat, ReadsTheFieldsAfterTheLastParenthesis) {
  auto systemd = parse_process_stat(fixture("proc/pid-stat-systemd"));
  ASSERT_TRUE(systemd);
  EXPECT_EQ(systemd->pid, 1u);
  EXPECT_EQ(systemd->comm, "systemd");
  EXPECT_EQ(systemd->parent_pid, 0u);
  // User and system time are added together: 87 + 246 = 333 ticks.
  EXPECT_EQ(systemd->cpu_ticks, 87u + 246);
  EXPECT_EQ(systemd->resident_pages, 3183u);

  // A process may have spaces and parentheses in its name. Ending the name at the first ')' would
  // give "a" here and shift every later field, so the last ')' has to be the end.
  auto odd = parse_process_stat(fixture("proc/pid-stat-odd-name"));
  ASSERT_TRUE(odd);
  EXPECT_EQ(odd->pid, 4242u);
  EXPECT_EQ(odd->comm, "a) (b c");
  EXPECT_EQ(odd->parent_pid, 1777u);
  EXPECT_EQ(odd->cpu_ticks, 1750u);
  EXPECT_EQ(odd->resident_pages, 2560u);

  // A broken text gives no result at all rather than a partly filled one. The cases are an empty
  // text, a name without parentheses, a process id that is not a number, and a line that stops
  // before the needed fields.
  for (const char* broken : {"", "12 systemd S 0", "x (a) S 0 1 2", "7 (cut) S 1 2 3 4 5 6"}) {
    SCOPED_TRACE(broken);
    EXPECT_FALSE(parse_process_stat(broken));
  }
}

TEST(ProcessStatus, ReadsTheRealAndEffectiveAccountsAndNeverTakesAnUnreadableOneForRoot) {
  struct Case {
    const char* text;
    // The real account comes first and the effective one second, in the order of the kernel's Uid
    // line; nullopt means the text must be refused.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> users;
  };
  // The first case is a program started by account 1000 and running as root. 4294967295 is the
  // largest 32-bit value and is accepted; 4294967296 is one more and must be refused, since
  // cutting it to 32 bits would give 0, which is root. A damaged second field spoils the result
  // even when the first one is good.
  const std::vector<Case> cases{
      {"Name:\tsudo\nUid:\t1000\t0\t0\t0\nGid:\t1000\t1000\t1000\t1000\n", {{1000, 0}}},
      {"Uid:\t0\t0\t0\t0", {{0, 0}}},
      {"Uid: 4294967295 65534 65534 65534\n", {{4294967295u, 65534}}},
      {"Name:\tx\n", std::nullopt},
      {"Uid:\t1000\n", std::nullopt},
      {"Uid:\t-1\t0\t0\t0\n", std::nullopt},
      {"Uid:\t4294967296\t0\t0\t0\n", std::nullopt},
      {"Uid:\t1000\tx0\t0\t0\n", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto users = parse_status_users(c.text);
    // Once both sides are known to agree on having a value, c.users can be dereferenced below
    // whenever users holds one.
    ASSERT_EQ(users.has_value(), c.users.has_value());
    if (users) {
      EXPECT_EQ(std::pair(users->real, users->effective), *c.users);
    }
  }
  // If the file cannot be read, the empty text has no Uid line and parses to nothing, so the
  // assertion below reports it.
  const auto own = parse_status_users(read_text_file("/proc/self/status").value_or(""));
  ASSERT_TRUE(own);
  EXPECT_EQ(own->real, ::getuid());
  EXPECT_EQ(own->effective, ::geteuid());
}

// The kernel's own threads have no program and no memory; a Windows process list has nothing
// like them, so the reader leaves them out.
TEST(ProcessStat, TellsTheKernelsOwnThreadsApartAndTheReaderLeavesThemOut) {
  EXPECT_FALSE(parse_process_stat(fixture("proc/pid-stat-systemd"))->kernel_thread);
  EXPECT_TRUE(parse_process_stat(fixture("proc/pid-stat-kthreadd"))->kernel_thread);

  // The process id in the folder name keeps test processes that run at the same time out of each
  // other's files.
  const auto root =
      std::filesystem::temp_directory_path() / ("halvorix-proc-" + std::to_string(::getpid()));
  for (const auto& [pid, file] :
       {std::pair{"1", "proc/pid-stat-systemd"}, std::pair{"2", "proc/pid-stat-kthreadd"}}) {
    // Each folder is named after its process and gets only a stat file. Without an exe link the
    // program's path cannot be read, and process 1 must be listed all the same.
    std::filesystem::create_directories(root / pid);
    std::ofstream(root / pid / "stat") << fixture(file);
  }
  auto processes = read_processes(root);
  // The folder is removed before the assertions because a failed ASSERT returns at once and would
  // leave it behind. The processes are already held in memory.
  std::filesystem::remove_all(root);
  ASSERT_EQ(processes.size(), 1u);
  EXPECT_EQ(processes[0].pid, 1u);
}

// A program whose file is gone (a memfd, or one removed since it started) has " (deleted)" after
// its link; the name is the file's own. A file really named so keeps it.
TEST(ProcessStat, ANameLeavesOutTheMarkOfADeletedProgram) {
  const auto root = std::filesystem::temp_directory_path() /
                    ("halvorix-proc-names-" + std::to_string(::getpid()));
  std::filesystem::create_directories(root);
  // This file really exists under a name that ends in the kernel's mark, so its link leads
  // somewhere. That is what sets case 14 apart from the others with the same ending.
  const auto kept = root / "keep (deleted)";
  std::ofstream(kept) << "program";
  struct Case {
    std::string pid;
    std::string comm;
    std::string exe;
    std::string name;
  };
  // In case 11 the short name is the file name cut to 15 characters, and the full file name is
  // expected. In case 13 the short name "3" is no beginning of "memfd:tool", and the short name
  // itself is expected.
  const std::vector<Case> cases = {
      {"11", "memfd:sealed-ha", "/memfd:sealed-halvorix-probe (deleted)",
       "memfd:sealed-halvorix-probe"},
      {"12", "updater", "/opt/halvorix-gone/updater (deleted)", "updater"},
      {"13", "3", "/memfd:tool (deleted)", "3"},
      {"14", "keep (deleted)", kept.string(), "keep (deleted)"},
      {"15", "sshd", "/usr/sbin/sshd", "sshd"},
  };
  const std::string systemd = fixture("proc/pid-stat-systemd");
  // Everything from the ')' on is reused, so each process gets valid remaining fields behind its
  // own id and name, as in "12 (updater) ...". Searching for the first ')' is enough because
  // "systemd" contains none.
  const std::string rest = systemd.substr(systemd.find(')'));
  for (const auto& c : cases) {
    std::filesystem::create_directories(root / c.pid);
    std::ofstream(root / c.pid / "stat") << c.pid << " (" << c.comm << rest;
    // A symbolic link can be made to a target that does not exist, which is how the links of
    // deleted programs are imitated.
    std::filesystem::create_symlink(c.exe, root / c.pid / "exe");
  }
  // The folder also holds the file "keep (deleted)", whose name is not a number. The size check
  // below fails if the reader takes it for a process.
  auto processes = read_processes(root);
  std::filesystem::remove_all(root);
  ASSERT_EQ(processes.size(), cases.size());
  for (const auto& c : cases) {
    // Folders are listed in no fixed order, so each process is looked up by its id instead of its
    // position.
    auto found = std::ranges::find(processes, static_cast<std::uint32_t>(std::stoul(c.pid)),
                                   &ProcessSample::pid);
    ASSERT_NE(found, processes.end()) << c.pid;
    EXPECT_EQ(found->name, c.name) << c.exe;
    EXPECT_EQ(found->exe_path, c.exe) << "the path still says the file is gone";
  }
}

// One entry per file system: a bind mount, a second mount of the same device and a later mount
// over a listed mount point add none; a device's whole mount stands in for a bind of it seen
// first; two overlays are two file systems.
TEST(Mounts, KeepsEachFileSystemOnceAndLeavesPseudoFileSystemsOut) {
  auto volumes = volume_mounts(parse_mountinfo(fixture("proc/mountinfo")));
  std::vector<std::vector<std::string>> got;
  // Each mount is flattened to a row of strings, so one comparison checks content and order
  // together and a failure prints readable rows.
  for (const auto& m : volumes) got.push_back({m.device, m.source, m.mount_point, m.file_system});
  // The two overlays share the source "overlay" and differ only in device number, 0:52 and 0:53,
  // so the source cannot serve as the key. The space in "My Backup" is written as \040 in the
  // kernel's table and has to be decoded.
  const std::vector<std::vector<std::string>> expected = {
      {"259:2", "/dev/nvme0n1p2", "/", "ext4"},
      {"259:1", "/dev/nvme0n1p1", "/boot/efi", "vfat"},
      {"8:1", "/dev/sda1", "/media/user/My Backup", "exfat"},
      {"0:52", "overlay", "/var/lib/docker/overlay2/3f1c/merged", "overlay"},
      {"0:53", "overlay", "/var/lib/docker/overlay2/9a2e/merged", "overlay"},
      {"0:60", "server:/export", "/mnt/nfs", "nfs4"},
  };
  EXPECT_EQ(got, expected);
}

// Real folders stand in for mount points and real files for device nodes, so statvfs and the
// label links are the genuine calls.
TEST(Disks, SizesEachMountAndNamesItByItsVolumeLabel) {
  auto root = std::filesystem::temp_directory_path() / ("hx-disks-" + std::to_string(getpid()));
  // A folder left by an earlier run with the same process id would make create_symlink throw,
  // because the link would already be there.
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root / "by-label");
  std::filesystem::create_directories(root / "mnt" / "with label");
  std::filesystem::create_directories(root / "mnt" / "plain");
  std::ofstream(root / "sdb1").put('x');
  std::ofstream(root / "sdc1").put('x');
  // udev cannot put every character into a link name and writes a space as the four characters
  // \x20. The link has to lead to the same file that the mount line names as its source, since
  // that is how a label finds its volume.
  std::filesystem::create_symlink(root / "sdb1", root / "by-label" / "My\\x20Backup");
  // The tmpfs line names a folder that exists and could be sized, so it can only be dropped for
  // its type. The last line has an accepted type and is dropped because statvfs fails on its
  // missing folder.
  const std::string mounts = "40 1 8:17 / " + (root / "mnt").string() +
                             "/with\\040label rw - ext4 " + (root / "sdb1").string() + " rw\n" +
                             "41 1 8:33 / " + (root / "mnt" / "plain").string() + " rw - xfs " +
                             (root / "sdc1").string() + " rw\n" + "42 1 0:40 / " + root.string() +
                             " rw - tmpfs tmpfs rw\n" + "43 1 8:49 / " +
                             (root / "missing").string() + " rw - ext4 /dev/gone rw\n";

  auto disks = read_disks(mounts, root / "by-label");
  std::filesystem::remove_all(root);

  ASSERT_EQ(disks.size(), 2u) << "the tmpfs and the mount that cannot be sized are left out";
  EXPECT_EQ(disks[0].name, "My Backup");
  EXPECT_EQ(disks[0].mount_point, (root / "mnt" / "with label").string());
  EXPECT_EQ(disks[0].file_system, "ext4");
  EXPECT_EQ(disks[1].name, "") << "a volume without a label has an empty name";
  EXPECT_EQ(disks[1].file_system, "xfs");
  for (const auto& disk : disks) {
    // The sizes are those of whatever file system holds the temporary folder, so only their
    // relation can be checked, not fixed numbers.
    EXPECT_GT(disk.total_bytes, 0u);
    EXPECT_LE(disk.available_bytes, disk.total_bytes);
  }
}

TEST(Hwmon, ListsChipsAndSensorsInNumberOrderWithTheirLabels) {
  auto sensors = read_hwmon_sensors(kFixtures / "sys/class/hwmon");
  std::vector<std::pair<std::string, float>> got;
  for (const auto& s : sensors) got.emplace_back(s.label, s.celsius);
  // The label is the chip's name followed by the sensor's own label, or by tempN where it has
  // none. The kernel gives thousandths of a degree, so 27800 reads as 27.8. The floats are
  // compared exactly: the conversion must round to the same float as the literal, and a negative
  // reading is valid.
  const std::vector<std::pair<std::string, float>> expected = {
      {"acpitz temp1", 27.8f},    {"coretemp Package id 0", 45.0f}, {"coretemp Core 0", 43.0f},
      {"coretemp Core 8", 41.5f}, {"nct6775 SYSTIN", 36.0f},        {"nct6775 AUXTIN0", -1.5f},
  };
  EXPECT_EQ(got, expected) << "an empty reading (temp3) is left out";
  // A machine without this folder has no sensors to show, which is an empty list and no error.
  EXPECT_TRUE(read_hwmon_sensors(kFixtures / "no-such-folder").empty());
}

TEST(NetDev, ReadsEachInterfacesCountersEvenWhenBytesTouchTheColon) {
  auto interfaces = parse_net_dev(fixture("proc/net-dev"));
  ASSERT_EQ(interfaces.size(), 3u);
  const auto& eth0 = interfaces[1];
  EXPECT_EQ(interfaces[0].name, "lo");
  EXPECT_EQ(eth0.name, "eth0");
  // This count is above 4,294,967,295, so it would wrap in a 32-bit counter.
  EXPECT_EQ(eth0.bytes_received, 6054726611u);
  EXPECT_EQ(eth0.packets_received, 4189611u);
  EXPECT_EQ(eth0.errors_in, 3u);
  // The line has eight receive columns and then eight send columns, so the bytes sent are the
  // ninth figure. Errors are the third figure in each half.
  EXPECT_EQ(eth0.bytes_sent, 13698612u);
  EXPECT_EQ(eth0.packets_sent, 119931u);
  EXPECT_EQ(eth0.errors_out, 7u);
  EXPECT_EQ(interfaces[2].name, "wlp3s0");
  EXPECT_EQ(interfaces[2].errors_in, 12u);
}

TEST(OsRelease, ReadsNameAndVersionIdWithShellQuoting) {
  // The Debian text puts PRETTY_NAME before NAME, so a key must match as a whole and not by its
  // ending. Inside double quotes a backslash is dropped and the character after it kept, as \$OS
  // becomes $OS. A missing NAME falls back to "Linux", while a missing VERSION_ID stays without a
  // value.
  const struct {
    const char* label;
    const char* text;
    std::optional<std::string> name, version;
  } cases[] = {
      {"Debian",
       "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\n"
       "VERSION_ID=\"12\"\nVERSION=\"12 (bookworm)\"\nID=debian\n",
       "Debian GNU/Linux", "12"},
      {"single quotes and bare words", "# comment\nNAME='Fedora Linux'\nVERSION_ID=40\n",
       "Fedora Linux", "40"},
      {"escapes inside double quotes", "NAME=\"My \\\"Own\\\" \\$OS\"\n", "My \"Own\" $OS",
       std::nullopt},
      {"rolling release without a version", "NAME=\"Arch Linux\"\nBUILD_ID=rolling\n", "Arch Linux",
       std::nullopt},
      {"no NAME means Linux", "ID=minimal\nVERSION_ID=1.0\n", "Linux", "1.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto os = parse_os_release(c.text);
    EXPECT_EQ(os.name, c.name);
    EXPECT_EQ(os.version, c.version);
  }
}

// The real loading code against a stand-in library with NVML's four calls.
class Nvml : public ::testing::Test {
 protected:
  void SetUp() override {
    // The code under test later loads the same path, and the loader then hands out the library
    // already in memory. Its state is therefore shared: settings made here reach that code, and
    // the shutdown count outlives the code's own handle.
    library_ = dlopen(test::fake_nvml_library().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << dlerror();
    configure_ =
        reinterpret_cast<void (*)(int, int, int, unsigned)>(dlsym(library_, "fake_nvml_configure"));
    shutdowns_ = reinterpret_cast<int (*)()>(dlsym(library_, "fake_nvml_shutdowns"));
    ASSERT_TRUE(configure_ && shutdowns_);
  }
  void TearDown() override {
    // TearDown also runs when an assertion in SetUp has failed, so the handle may still be null.
    if (library_) dlclose(library_);
  }

  void* library_ = nullptr;
  // The arguments are the results of starting, of finding the device and of reading, where 0 means
  // success, followed by the temperature to report.
  void (*configure_)(int, int, int, unsigned) = nullptr;
  int (*shutdowns_)() = nullptr;
};

TEST_F(Nvml, ReadsGpuZeroAndShutsDownAfterEveryStartedCheck) {
  const struct {
    const char* label;
    int init, device, reading;
    std::optional<unsigned> expected;
    // A failed start must not be followed by a shutdown, but every later failure must. The
    // expected counts 1, 0, 1, 1 do not add up from case to case, so configuring has to start the
    // count afresh.
    int shutdowns;
  } cases[] = {
      {"reading", 0, 0, 0, 81u, 1},
      {"initialisation fails", 9, 0, 0, std::nullopt, 0},
      {"no device 0", 0, 6, 0, std::nullopt, 1},
      {"reading fails", 0, 0, 13, std::nullopt, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    configure_(c.init, c.device, c.reading, 81);
    EXPECT_EQ(nvml_gpu_temperature(test::fake_nvml_library().c_str()), c.expected);
    EXPECT_EQ(shutdowns_(), c.shutdowns);
  }
}

TEST(NvmlAbsent, AnswersNothingAndSaysNothing) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // The name has no slash, so the loader looks through its usual library folders and fails to find
  // it, as on a machine without the driver.
  auto celsius = nvml_gpu_temperature("libhalvorix-no-such-nvml.so.1");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(celsius);
  // dlerror returns the last error not yet fetched and clears it. A null here shows that the
  // failed load was followed by a fetch, so later loader code in the same process will not mistake
  // this error for its own.
  EXPECT_EQ(dlerror(), nullptr) << "no stale loader error is left behind";
}

}  // namespace
}  // namespace hx::platform::linux_sources
