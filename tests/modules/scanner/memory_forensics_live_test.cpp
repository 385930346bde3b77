// Memory forensics and behaviour analysis on this machine's own processes: children that the
// test starts, with memory, a name and a place it knows, through the Linux stand-ins.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "modules/scanner/memory_forensics.h"
#include "modules/scanner/memory_regions.h"
#include "modules/scanner/process_behavior.h"
#include "modules/scanner/process_text.h"
#include "modules/scanner/scanner_system.h"
#include "platform/process_memory.h"
#include "support/process_resets.h"
#include "support/source_paths.h"
#include "support/temp_folder.h"

// POSIX leaves this declaration to the program. It hands the test's own environment on to the
// child.
extern char** environ;

namespace hx::scanner {
namespace {

namespace fs = std::filesystem;

// A started memory_probe_child: ended, and waited for, when the test is done with it.
class ProbeChild {
 public:
  // Returns once the child has reported its address, so its memory is ready to be examined. A
  // constructor cannot use the fatal assertions, so failures are only recorded and address() stays
  // 0. That is why tests assert on address() before using the child.
  ProbeChild(const fs::path& program, std::vector<std::string> args) {
    int in[2], out[2];
    // Close-on-exec keeps the original pipe ends out of the child. If it inherited the write end
    // of its own input, closing stdin_ would not end that input, and the destructor would wait
    // forever.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "no pipes";
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies made by dup2 do not carry close-on-exec, so they stay open in the started
    // program.
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::vector<std::string> argv_text = {program.string()};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers lead into argv_text, which must not change or go away until posix_spawn has
    // returned.
    for (auto& arg : argv_text) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // posix_spawn returns the error number itself instead of setting errno, so this value is what
    // the failure message prints.
    const int spawned =
        ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    stdin_ = in[1];
    if (spawned != 0) {
      // After a failed start the value of pid_ is unspecified. Zero makes the destructor skip
      // waitpid.
      pid_ = 0;
      ::close(out[0]);
      ADD_FAILURE() << "cannot start " << program << ": " << spawned;
      return;
    }
    // The test's own copy of out[1] is closed by now, so a child that ends early gives end of file
    // here instead of a read that blocks.
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    // The line is hexadecimal. An empty one is handled first because stoull throws when it finds
    // no digits.
    address_ = line.empty() ? 0 : std::stoull(line, nullptr, 16);
    if (address_ == 0) ADD_FAILURE() << "the probe did not report its memory";
  }
  // The order matters: the input is closed before the wait, since the child runs until then.
  // Waiting also collects the exit status, so no zombie process is left.
  ~ProbeChild() {
    if (stdin_ >= 0) ::close(stdin_);  // the probe ends when its input closes
    if (pid_ <= 0) return;
    int status = 0;
    // A signal can interrupt the wait, which is then repeated. Other errors end the loop.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  // A copy would close the same descriptor and wait for the same process a second time.
  ProbeChild(const ProbeChild&) = delete;
  ProbeChild& operator=(const ProbeChild&) = delete;

  std::uint32_t pid() const { return static_cast<std::uint32_t>(pid_); }
  std::uint64_t address() const { return address_; }

 private:
  pid_t pid_ = 0;
  int stdin_ = -1;
  std::uint64_t address_ = 0;
};

const fs::path kProbe = test::memory_probe_program();

class LiveProcesses : public ::testing::Test {
 protected:
  // The scanner's state outlives a single test, so it is reset on both sides. A snapshot taken
  // before the child started would not list it.
  LiveProcesses() { reset_scanner_system(); }
  ~LiveProcesses() override { reset_scanner_system(); }

  // The child as the (new) snapshot shows it.
  std::optional<platform::ProcessInfo> snapshot_of(std::uint32_t pid) {
    // The entry is copied out, so the result does not depend on the list lent to the callback.
    return with_scanner_processes(
        [&](const auto& processes) -> std::optional<platform::ProcessInfo> {
          const auto* found = find_process(processes, pid);
          return found ? std::optional(*found) : std::nullopt;
        });
  }
};

TEST_F(LiveProcesses, AnExecutableWritableMappingIsFoundWithItsEntropy) {
  ProbeChild child(kProbe, {});
  ASSERT_NE(child.address(), 0u);
  auto memory = platform::process_memory_access().open(child.pid());
  ASSERT_NE(memory, nullptr);
  const auto regions = walk_regions(*memory);
  // Searches by containment, with the end excluded, because the reported address need not be the
  // first one of its region.
  auto region = std::find_if(regions.begin(), regions.end(), [&](const MemoryRegion& r) {
    return r.base_address <= child.address() && child.address() < r.base_address + r.size;
  });
  ASSERT_NE(region, regions.end());
  EXPECT_EQ(region->protection, "READ|WRITE|EXECUTE");
  EXPECT_EQ(region->allocation_type, "MEM_PRIVATE");
  EXPECT_TRUE(region->suspicious);
  // Eight bits per byte is the maximum, log2 of 256. The lower bound also shows that the bytes
  // were really read, as the value assumed for a large unread region is 7.5.
  EXPECT_GE(region->entropy, 7.9);
  EXPECT_LE(region->entropy, 8.0);
  // The program's own code is image memory, readable and runnable, and not suspicious.
  EXPECT_TRUE(std::any_of(regions.begin(), regions.end(), [](const MemoryRegion& r) {
    return r.allocation_type == "MEM_IMAGE" && r.protection == "READ|EXECUTE" && !r.suspicious;
  }));
}

TEST_F(LiveProcesses, AProcessThatIsNotThereCannotBeOpened) {
  EXPECT_EQ(platform::process_memory_access().open(0), nullptr);
  // The largest positive 32-bit process id, far above what Linux hands out.
  EXPECT_EQ(platform::process_memory_access().open(0x7FFFFFFF), nullptr);
}

TEST_F(LiveProcesses, AProcessNamedAfterAnAttackToolIsSigned) {
  // The argument sets the name that the process runs under. Its 14 characters fit the 15 that
  // Linux keeps for a process name.
  ProbeChild child(kProbe, {"mimikatz_probe"});
  ASSERT_NE(child.address(), 0u);
  const auto seen = snapshot_of(child.pid());
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(seen->name, "mimikatz_probe");
  const auto signatures = process_signatures(*seen);
  ASSERT_FALSE(signatures.empty());
  // Only the first signature is checked. Name matches come before the folder match, so a probe
  // built below a temporary folder would merely add an entry behind it.
  EXPECT_EQ(signatures[0].signature_id, "SIG_MIMIKATZ");
  EXPECT_EQ(signatures[0].severity, core::ThreatSeverity::Critical);
  EXPECT_EQ(signatures[0].description,
            "Credential Dumping Tool detected (PID " + std::to_string(child.pid()) + ")");
}

TEST_F(LiveProcesses, AProgramCopiedIntoTmpRunsFromATemporaryFolder) {
  test::TempFolder folder("/tmp");
  const auto copy = folder.path() / "probe";
  // copy_file carries the permissions over as well, so the copy can be run.
  fs::copy_file(kProbe, copy);
  // Declared after the folder and therefore destroyed first: the child has ended before its
  // program's folder is cleaned up.
  ProbeChild child(copy, {});
  ASSERT_NE(child.address(), 0u);
  const auto seen = snapshot_of(child.pid());
  ASSERT_TRUE(seen.has_value());
  ASSERT_EQ(seen->exe_path, copy.string());
  // Descriptions show the path in lower case, and the generated folder name may contain capitals.
  const auto path = lower_text(copy.string());

  const auto signatures = process_signatures(*seen);
  ASSERT_EQ(signatures.size(), 1u);
  EXPECT_EQ(signatures[0].signature_id, "SIG_TEMP_EXEC");
  EXPECT_EQ(signatures[0].description, "Process running from temp directory: " + path);
  EXPECT_EQ(suspicious_patterns(*seen),
            std::vector<std::string>{"Running from temp directory: " + path});

  const auto rated = rate_process(*seen, platform::SystemTime{});
  // This single trait gives 15 points, which still rates as SAFE.
  EXPECT_EQ(rated.behavior_score, 15);
  EXPECT_EQ(rated.risk_level, "SAFE");
}

}  // namespace
}  // namespace hx::scanner
