// Memory forensics over a scripted process memory and a fake process list: how regions are named,
// measured and trimmed, which processes are examined, and what their names and paths reveal.

#include "modules/scanner/memory_forensics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "fakes/fake_system_info.h"
#include "fakes/fixed_clock.h"
#include "fakes/scoped_fake.h"
#include "fakes/scripted_process_memory.h"
#include "modules/scanner/memory_regions.h"
#include "modules/scanner/scanner_commands.h"
#include "support/dispatch_harness.h"
#include "support/process_resets.h"

namespace hx::scanner {
namespace {

using namespace platform;
using core::ThreatSeverity;
using test::committed;
using test::ScriptedRegion;

// A block with a single value has entropy 0, the opposite end of the scale from uniform().
std::vector<std::byte> repeated(std::size_t count, std::uint8_t value) {
  return std::vector<std::byte>(count, std::byte{value});
}

// Every byte value `times` times.
std::vector<std::byte> uniform(std::size_t times) {
  // The result has 256 times as many bytes as the argument: uniform(256) is 65536 bytes, exactly
  // the 64 KiB that a walk reads of a region at most, and uniform(16) fills a page of 0x1000. With
  // all values equally frequent, the entropy is 8.
  std::vector<std::byte> bytes;
  for (std::size_t i = 0; i < times; ++i)
    for (unsigned v = 0; v < 256; ++v) bytes.push_back(std::byte(v));
  return bytes;
}

// The second field stays empty in each process built here. Without an exe path, only the name can
// match.
ProcessInfo process(std::uint32_t pid, std::string name, std::optional<std::string> exe = {},
                    float cpu = 0, std::uint64_t memory = 0) {
  return {pid, std::nullopt, std::move(name), std::move(exe), cpu, memory};
}

TEST(MemoryRegions, ProtectionTexts) {
  // The base rights are tested one after the other and the first hit gives the text: 0x62 holds
  // 0x40, 0x20 and 0x02, and the result is that of 0x40. GUARD (0x100) is added to a base text or
  // stands alone. Other bits are dropped beside a known one, so 0x204 reads like 0x04. With no
  // known bit at all the whole value appears in hex, as 0x600 does.
  struct Case {
    std::uint32_t protection;
    const char* text;
  } cases[] = {
      {0x40, "READ|WRITE|EXECUTE"},
      {0x20, "READ|EXECUTE"},
      {0x80, "WRITECOPY|EXECUTE"},
      {0x10, "EXECUTE"},
      {0x04, "READ|WRITE"},
      {0x08, "WRITECOPY"},
      {0x02, "READ"},
      {0x01, "NOACCESS"},
      {0x104, "READ|WRITE|GUARD"},
      {0x100, "GUARD"},
      {0, "0x0"},
      {0x204, "READ|WRITE"},
      {0x404, "READ|WRITE"},
      {0x600, "0x600"},
      {0x62, "READ|WRITE|EXECUTE"},
      {0x140, "READ|WRITE|EXECUTE|GUARD"},
  };
  // The trace prints the value in decimal, so a failure of 0x62 shows as 98.
  for (const auto& c : cases) EXPECT_EQ(protection_text(c.protection), c.text) << c.protection;
}

TEST(MemoryRegions, AllocationTypeTexts) {
  EXPECT_EQ(allocation_type_text(0x20000), "MEM_PRIVATE");
  EXPECT_EQ(allocation_type_text(0x40000), "MEM_MAPPED");
  EXPECT_EQ(allocation_type_text(0x1000000), "MEM_IMAGE");
  EXPECT_EQ(allocation_type_text(0), "0x0");
  // Unlike protections, types are compared as a whole. This value is 0x20000 and 0x40000 together
  // and matches neither, so it is shown in hex, with capital digits as the next line checks.
  EXPECT_EQ(allocation_type_text(0x60000), "0x60000");
  EXPECT_EQ(allocation_type_text(0xabc), "0xABC");
}

TEST(MemoryRegions, EntropyInBitsPerByteToTwoDecimals) {
  // Exact comparison of the floating-point results works because they are rounded to two decimals.
  EXPECT_EQ(byte_entropy(repeated(65536, 0x90)), 0);
  EXPECT_EQ(byte_entropy(uniform(256)), 8);
  // One of each value is enough: 256 values with probability 1/256 contribute 8 bits each,
  // weighted to a total of 8.
  EXPECT_EQ(byte_entropy(uniform(1)), 8);
  // Two values, 100 bytes of each: a probability of one half costs one bit, so the entropy is 1.
  std::vector<std::byte> halves = repeated(100, 1);
  halves.resize(200, std::byte{2});
  EXPECT_EQ(byte_entropy(halves), 1);
  // -(2/3 log2 2/3 + 1/3 log2 1/3) = 0.918...
  EXPECT_EQ(byte_entropy(std::vector<std::byte>{std::byte{0}, std::byte{0}, std::byte{1}}), 0.92);
  // Without bytes there are no frequencies to divide by the length, and the answer is defined as
  // 0.
  EXPECT_EQ(byte_entropy({}), 0);
}

class ScriptedWalk : public ::testing::Test {
 protected:
  // Scripts the regions for process 1 and walks them through the same open call that the scan
  // uses. The fixture is built anew for each test, so the recorded reads belong to that test
  // alone.
  std::vector<MemoryRegion> walk(std::vector<ScriptedRegion> regions) {
    memory_->set_regions(1, std::move(regions));
    auto opened = memory_->open(1);
    return walk_regions(*opened);
  }
  test::ScopedProcessMemory memory_;
};

TEST_F(ScriptedWalk, CommittedRegionsAreNamedMeasuredAndMarked) {
  constexpr std::uint64_t kMiB = 1 << 20;
  // Each row differs from its neighbours in one respect: size, type, protection or readable
  // content. The free and the reserved region must leave no result, and the walk has to go on
  // behind them. The guarded region holds 128 KiB of content, of which only the first half may be
  // read. The last row has neither a known protection nor a known type, so both fall back to hex.
  const auto regions = walk({
      {{0, 0x10000, kMemFree, 0, 0}, std::nullopt},
      committed(0x10000, 8 * kMiB, kPageExecuteReadWrite, kMemPrivate, uniform(256)),
      committed(0x900000, 0x10000, kPageExecuteReadWrite, kMemPrivate),  // the read fails
      committed(0x910000, 0x10000, kPageExecuteRead, kMemPrivate, repeated(0x10000, 0xCC)),
      committed(0x920000, 0x10000, kPageExecuteRead, kMemMapped, uniform(256)),
      committed(0x930000, 0x10000, kPageExecuteRead, kMemImage, uniform(256)),
      {{0x940000, 0x100000, kMemReserve, kPageReadWrite, kMemPrivate}, uniform(256)},
      committed(0xA40000, 0x20000, kPageReadWrite | kPageGuard, kMemPrivate, uniform(512)),
      committed(0xA60000, 4 * kMiB, kPageReadOnly, kMemMapped, uniform(256)),
      committed(0xE60000, 4 * kMiB - 1, kPageReadOnly, kMemMapped, uniform(256)),
      committed(0x1260000, 0x1000, kPageReadWrite, kMemPrivate, std::vector<std::byte>{}),
      committed(0x1261000, 0x1000, 0, 0x12345, repeated(0x1000, 7)),
  });
  // Only what the walk derives is listed here, with the base to tell the regions apart. Of the
  // sizes, only the first is checked, after the loop.
  struct Row {
    std::uint64_t base;
    std::string protection, type;
    bool suspicious;
    double entropy;
  };
  // Two regions are too large to read, and they differ: the suspicious one of 8 MiB gets the
  // assumed 7.5, the plain one of 4 MiB gets 0. A failed read does not get the assumed value, even
  // in a suspicious region.
  const std::vector<Row> expected = {
      // Execute-read-write: suspicious, and too large to read, so 7.5 is assumed.
      {0x10000, "READ|WRITE|EXECUTE", "MEM_PRIVATE", true, 7.5},
      // Small enough to read, but the read fails: 0.
      {0x900000, "READ|WRITE|EXECUTE", "MEM_PRIVATE", true, 0},
      // Private execute-read is suspicious; mapped and image execute-read are not.
      {0x910000, "READ|EXECUTE", "MEM_PRIVATE", true, 0},
      {0x920000, "READ|EXECUTE", "MEM_MAPPED", false, 8},
      {0x930000, "READ|EXECUTE", "MEM_IMAGE", false, 8},
      // (reserved memory is passed over)
      {0xA40000, "READ|WRITE|GUARD", "MEM_PRIVATE", false, 8},
      // 4 MiB is not read, one byte less is.
      {0xA60000, "READ", "MEM_MAPPED", false, 0},
      {0xE60000, "READ", "MEM_MAPPED", false, 8},
      // A read of nothing.
      {0x1260000, "READ|WRITE", "MEM_PRIVATE", false, 0},
      {0x1261000, "0x0", "0x12345", false, 0},
  };
  // Stops the test on a different count, because the loop indexes regions by the length of
  // expected.
  ASSERT_EQ(regions.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(regions[i].base_address, expected[i].base);
    EXPECT_EQ(regions[i].protection, expected[i].protection);
    EXPECT_EQ(regions[i].allocation_type, expected[i].type);
    EXPECT_EQ(regions[i].suspicious, expected[i].suspicious);
    EXPECT_EQ(regions[i].entropy, expected[i].entropy);
  }
  EXPECT_EQ(regions[0].size, 8 * kMiB);
  // At most 64 KiB is read of each region under 4 MiB, and nothing of the others.
  EXPECT_EQ(memory_->reads(), (std::vector<std::size_t>{0x10000, 0x10000, 0x10000, 0x10000, 0x10000,
                                                        0x10000, 0x1000, 0x1000}));
}

TEST_F(ScriptedWalk, TheWalkEndsAtTheTopOfTheAddressSpace) {
  // The free region ends at 0x2000 + 0xFFFFFFFFFFFFE000, which is 2^64 and wraps to 0 in 64 bits.
  // Without a check the walk would start again at address 0 and not end.
  const auto regions = walk({
      committed(0x1000, 0x1000, kPageReadOnly, kMemPrivate),
      {{0x2000, 0xFFFFFFFFFFFFE000, kMemFree, 0, 0}, std::nullopt},
  });
  EXPECT_EQ(regions.size(), 1u);
  // The same wrap directly behind a committed region: 0xFFFFFFFFFFFF0000 + 0x10000 is 0 again. The
  // region must be recorded before the walk stops.
  const auto top = walk({committed(0xFFFFFFFFFFFF0000, 0x10000, kPageReadOnly, kMemPrivate)});
  ASSERT_EQ(top.size(), 1u);
  EXPECT_EQ(top[0].base_address, 0xFFFFFFFFFFFF0000);
}

TEST_F(ScriptedWalk, ARegionThatDoesNotMoveOnEndsTheWalk) {
  // The second region has size 0, so the next address would again be 0x2000 and the same query
  // would repeat forever. The region itself is still recorded, which makes two, and the third is
  // not reached.
  const auto regions = walk({
      committed(0x1000, 0x1000, kPageReadOnly, kMemPrivate),
      committed(0x2000, 0, kPageReadOnly, kMemPrivate),
      committed(0x3000, 0x1000, kPageReadOnly, kMemPrivate),
  });
  EXPECT_EQ(regions.size(), 2u);
}

// Sizes repeat from 0x1000 to 0x7000 with the index modulo 7, so many regions share a size and the
// order among equals can be checked. Bases are unique and identify a region after sorting.
std::vector<MemoryRegion> regions_of_sizes(std::size_t count) {
  std::vector<MemoryRegion> regions;
  for (std::size_t i = 0; i < count; ++i)
    regions.push_back({0x10000 * (i + 1), 0x1000 * (1 + i % 7), "READ", "MEM_PRIVATE", false, 0});
  return regions;
}

TEST(MemoryRegions, AHundredRegionsStayAsWalked) {
  auto regions = regions_of_sizes(100);
  // Marks a region in the middle, so that moving suspicious regions to the front or the end would
  // show up.
  regions[3].suspicious = true;
  const auto kept = trim_regions(regions);
  ASSERT_EQ(kept.size(), 100u);
  for (std::size_t i = 0; i < 100; ++i) EXPECT_EQ(kept[i].base_address, regions[i].base_address);
}

TEST(MemoryRegions, AboveAHundredTheLargestEightyAndTheSuspiciousRemain) {
  // With 101 regions, sizes 0x7000 to 0x4000 occur 14 times each, which makes 56. All 15 of 0x3000
  // bring that to 71, and 9 of the 15 with 0x2000 fill the 80. No region of 0x1000 gets in by
  // size.
  auto regions = regions_of_sizes(101);
  // Two small suspicious regions, one large one that is kept anyway.
  regions[0].suspicious = true;  // size 0x1000, the smallest
  regions[7].suspicious = true;  // size 0x1000
  regions[6].suspicious = true;  // size 0x7000, among the largest
  const auto kept = trim_regions(regions);
  // The 80 largest and the two small suspicious regions. Region 6 is already among the 80 and must
  // not appear twice, which would give 83.
  ASSERT_EQ(kept.size(), 82u);
  // Largest first; equal sizes keep the walk's order.
  std::vector<std::uint64_t> expected;
  // Builds the expected order without a sort: one pass over the walk for each size, from large to
  // small, stopping at 80. The unsigned counter is compared with 1, so the loop ends at 0 and does
  // not wrap.
  for (std::uint64_t size = 7; size >= 1 && expected.size() < 80; --size)
    for (const auto& r : regions)
      if (r.size == size * 0x1000 && expected.size() < 80) expected.push_back(r.base_address);
  // The suspicious regions that were cut off follow at the end, in the order of the walk and not
  // by size.
  expected.push_back(regions[0].base_address);
  expected.push_back(regions[7].base_address);
  std::vector<std::uint64_t> bases;
  for (const auto& r : kept) bases.push_back(r.base_address);
  EXPECT_EQ(bases, expected);
}

TEST(MemoryForensics, SystemServiceAndLsassProcessesAreNeverExamined) {
  // The excluded names match as parts of a name and in either case: SystemSettings.exe and systemd
  // contain system, my-SvcHost-copy contains svchost. Of these eight, only explorer.exe remains.
  std::vector<ProcessInfo> processes = {
      process(1, "System"),    process(2, "svchost.exe"),
      process(3, "lsass.exe"), process(4, "SystemSettings.exe"),
      process(5, "LSASS.EXE"), process(6, "explorer.exe"),
      process(7, "systemd"),   process(8, "my-SvcHost-copy"),
  };
  // Sixty more processes exceed the limit of 50. It applies after the exclusion: explorer.exe and
  // 49 workers, 100 to 148. Cutting the list to 50 first would leave only 43.
  for (std::uint32_t pid = 100; pid < 160; ++pid) processes.push_back(process(pid, "worker"));
  const auto selected = select_for_memory_scan(processes);
  ASSERT_EQ(selected.size(), 50u);
  EXPECT_EQ(selected[0].pid, 6u);
  EXPECT_EQ(selected[0].name, "explorer.exe");
  EXPECT_EQ(selected[1].pid, 100u);
  EXPECT_EQ(selected.back().pid, 148u);
}

// signature_id, severity, description
using Signature = std::tuple<std::string, ThreatSeverity, std::string>;

// Turns the signatures into tuples, so that whole lists compare in one step and in order. The
// offset and the pattern follow a fixed rule and are checked here, which keeps them out of the
// table of cases.
std::vector<Signature> signatures(const ProcessInfo& p) {
  std::vector<Signature> out;
  for (const auto& s : process_signatures(p)) {
    EXPECT_EQ(s.offset, 0u);
    // The id is the pattern in upper case after "SIG_".
    std::string pattern = s.signature_id.substr(4);
    // For SIG_MIMIKATZ the pattern has to be mimikatz. The folder signature is the exception, with
    // its pattern left in capitals: TEMP_EXEC.
    if (s.signature_id != "SIG_TEMP_EXEC")
      std::transform(pattern.begin(), pattern.end(), pattern.begin(), ::tolower);
    EXPECT_EQ(s.pattern, pattern);
    out.emplace_back(s.signature_id, s.severity, s.description);
  }
  return out;
}

TEST(MemoryForensics, NamesAndPathsAreMatchedAgainstTheSignatureTable) {
  const std::string temp_exe = "C:\\Users\\someone\\AppData\\Local\\Temp\\Setup.exe";
  // One process can match several entries: cobaltstrike_beacon.exe gives two, in table order, and
  // the folder signature comes last. Name and path both count, so run.exe is caught by its PsExec
  // folder. netcat.exe does not match ncat as well, because those letters are not adjacent in it.
  // The Windows folder form needs no separator behind Temp, so TempFiles matches, while temporary
  // in a Linux path does not.
  struct Case {
    ProcessInfo process;
    std::vector<Signature> expected;
  } cases[] = {
      {process(4242, "MIMIKATZ.EXE"),
       {{"SIG_MIMIKATZ", ThreatSeverity::Critical, "Credential Dumping Tool detected (PID 4242)"}}},
      {process(9, "cobaltstrike_beacon.exe"),
       {{"SIG_COBALTSTRIKE", ThreatSeverity::Critical, "Cobalt Strike Beacon detected (PID 9)"},
        {"SIG_BEACON", ThreatSeverity::High, "Potential C2 Beacon detected (PID 9)"}}},
      {process(10, "netcat.exe"),
       {{"SIG_NETCAT", ThreatSeverity::High, "Network Utility (Netcat) detected (PID 10)"}}},
      {process(11, "ncat.exe"),
       {{"SIG_NCAT", ThreatSeverity::High, "Network Utility (Ncat) detected (PID 11)"}}},
      {process(12, "run.exe", "C:\\Tools\\PsExec\\run.exe"),
       {{"SIG_PSEXEC", ThreatSeverity::High, "Remote Execution Tool detected (PID 12)"}}},
      {process(13, "Setup.exe", temp_exe),
       {{"SIG_TEMP_EXEC", ThreatSeverity::Medium,
         "Process running from temp directory: "
         "c:\\users\\someone\\appdata\\local\\temp\\setup.exe"}}},
      {process(14, "a.exe", "C:\\Users\\x\\AppData\\Local\\TempFiles\\a.exe"),
       {{"SIG_TEMP_EXEC", ThreatSeverity::Medium,
         "Process running from temp directory: c:\\users\\x\\appdata\\local\\tempfiles\\a.exe"}}},
      // A Linux path shows as the system gives it, in lower case.
      {process(15, "probe", "/TMP/Probe/probe"),
       {{"SIG_TEMP_EXEC", ThreatSeverity::Medium,
         "Process running from temp directory: /tmp/probe/probe"}}},
      {process(16, "keylogger", "/var/tmp/keylogger"),
       {{"SIG_KEYLOGGER", ThreatSeverity::Critical, "Potential Keylogger detected (PID 16)"},
        {"SIG_TEMP_EXEC", ThreatSeverity::Medium,
         "Process running from temp directory: /var/tmp/keylogger"}}},
      {process(17, "explorer.exe", "C:\\Windows\\explorer.exe"), {}},
      {process(18, "temp.exe", "/home/user/temporary/temp.exe"), {}},
  };
  for (const auto& c : cases) EXPECT_EQ(signatures(c.process), c.expected) << c.process.name;
}

TEST(MemoryForensics, SuspiciousTraitsUseStrictThresholds) {
  // Bytes in a megabyte as the messages count them, 1024 times 1024.
  constexpr std::uint64_t kMb = 1'048'576;
  // Exactly 80 percent and exactly 1000 MB are still unremarkable. One byte more is reported, yet
  // prints as 1000 MB because the fraction is cut off. The percentage is rounded to one decimal
  // instead, so 99.96 reads 100.0. An extension needs its dot, so a process named dat passes. The
  // last case has all four traits and fixes their order: processor, memory, folder, extension.
  struct Case {
    ProcessInfo process;
    std::vector<std::string> patterns;
  } cases[] = {
      {process(1, "a", {}, 80, 1000 * kMb), {}},
      {process(1, "a", {}, 80.5f, 1000 * kMb + 1),
       {"High CPU usage: 80.5% \u2014 possible cryptominer or malware",
        "Excessive memory usage: 1000 MB"}},
      {process(1, "a", {}, 0, 1536 * kMb), {"Excessive memory usage: 1536 MB"}},
      {process(1, "x.exe", "C:\\Users\\someone\\AppData\\Local\\Temp\\x.exe"),
       {"Running from temp directory: c:\\users\\someone\\appdata\\local\\temp\\x.exe"}},
      // The third temporary-folder form of the signatures is not looked for here.
      {process(1, "a.exe", "C:\\Users\\x\\AppData\\Local\\TempFiles\\a.exe"), {}},
      {process(1, "probe", "/tmp/probe"), {"Running from temp directory: /tmp/probe"}},
      {process(1, "update.TMP"), {"Process has unusual file extension"}},
      {process(1, "cache.dat"), {"Process has unusual file extension"}},
      {process(1, "dat"), {}},
      {process(1, "miner.dat", "/tmp/miner.dat", 99.96f, 2048 * kMb),
       {"High CPU usage: 100.0% \u2014 possible cryptominer or malware",
        "Excessive memory usage: 2048 MB", "Running from temp directory: /tmp/miner.dat",
        "Process has unusual file extension"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(suspicious_patterns(c.process), c.patterns) << c.process.name;
}

class MemoryScan : public ::testing::Test {
 protected:
  // Members are built before this body and destroyed after the destructor's, so both resets run
  // with the fakes in place and no state from them reaches another test.
  MemoryScan() { reset_scanner_system(); }
  ~MemoryScan() override { reset_scanner_system(); }

  // The clock stands still unless a test advances it. This makes the measured scan duration 0 and
  // lets a test decide when a snapshot grows old.
  test::ScopedFake<test::FixedClock> clock_;
  test::ScopedSystemInfo machine_;
  test::ScopedProcessMemory memory_;
};

TEST_F(MemoryScan, EachSelectedProcessIsExaminedInSnapshotOrder) {
  // System and lsass.exe are left out by name. notepad.exe is selected but has no scripted memory,
  // so opening it fails.
  machine_->set_processes({
      {1, std::nullopt, "System", std::nullopt, 0, 0},
      {4242, std::nullopt, "MIMIKATZ.EXE", "C:\\Users\\a\\AppData\\Local\\Temp\\MIMIKATZ.EXE", 0,
       0},
      {7, std::nullopt, "notepad.exe", std::nullopt, 0, 0},
      {8, std::nullopt, "lsass.exe", std::nullopt, 0, 0},
  });
  memory_->set_regions(
      4242, {committed(0x10000, 0x1000, kPageExecuteReadWrite, kMemPrivate, uniform(16))});
  const auto results = scan_process_memory();
  ASSERT_EQ(results.size(), 2u);
  // Records each attempt to open, including the failed one for 7. The two excluded processes must
  // not even be tried.
  EXPECT_EQ(memory_->opened(), (std::vector<std::uint32_t>{4242, 7}));

  EXPECT_EQ(results[0].process_id, 4242u);
  EXPECT_EQ(results[0].process_name, "MIMIKATZ.EXE");
  ASSERT_EQ(results[0].memory_regions.size(), 1u);
  EXPECT_TRUE(results[0].memory_regions[0].suspicious);
  EXPECT_EQ(results[0].memory_regions[0].entropy, 8);
  ASSERT_EQ(results[0].detected_signatures.size(), 2u);
  EXPECT_EQ(results[0].detected_signatures[0].signature_id, "SIG_MIMIKATZ");
  EXPECT_EQ(results[0].detected_signatures[1].signature_id, "SIG_TEMP_EXEC");
  EXPECT_EQ(results[0].suspicious_patterns,
            std::vector<std::string>{
                "Running from temp directory: c:\\users\\a\\appdata\\local\\temp\\mimikatz.exe"});

  // A process that cannot be opened still has its result, without regions.
  EXPECT_EQ(results[1].process_id, 7u);
  EXPECT_TRUE(results[1].memory_regions.empty());
  EXPECT_TRUE(results[1].detected_signatures.empty());
}

TEST_F(MemoryScan, AProcessGoneFromTheSnapshotHasNoSignaturesOrPatterns) {
  // The name would give both a signature and an extension pattern if the process were still
  // listed, so the empty lists below really depend on its disappearance.
  machine_->set_processes({{9, std::nullopt, "mimikatz.dat", std::nullopt, 0, 0}});
  memory_->set_regions(9, {committed(0x10000, 0x1000, kPageReadOnly, kMemImage, uniform(1))});
  // Runs when the scan opens the process: after it was selected, before its signatures are looked
  // up.
  memory_->on_open([&](std::uint32_t) {
    // The process ends while it is walked; the snapshot may refresh again by then.
    machine_->set_processes({});
    // Without this step the earlier snapshot could still be current, and the process would be
    // found in it.
    clock_->advance(std::chrono::seconds(5));
  });
  const auto results = scan_process_memory();
  ASSERT_EQ(results.size(), 1u);
  // The name was taken when the process was selected and the regions come from the opened memory,
  // so both survive the loss of the snapshot entry.
  EXPECT_EQ(results[0].process_name, "mimikatz.dat");
  EXPECT_EQ(results[0].memory_regions.size(), 1u);
  EXPECT_TRUE(results[0].detected_signatures.empty());
  EXPECT_TRUE(results[0].suspicious_patterns.empty());
}

TEST_F(MemoryScan, TheCommandAnswersEveryFieldInOrder) {
  // One process that fills all the lists: its name matches beacon, its extension is unusual, and
  // its private executable region is suspicious.
  machine_->set_processes({{31, std::nullopt, "Beacon.tmp", std::nullopt, 0, 0}});
  memory_->set_regions(
      31, {committed(0x7F0000, 0x10000, kPageExecuteRead, kMemPrivate, repeated(0x10000, 0xC3))});
  ipc::Registry registry;
  register_scanner_commands(registry);
  test::DispatchHarness harness(registry);
  // Goes through the registry as a real caller would, so the command name and the conversion to
  // JSON are tested too. The base 0x7F0000 is 8323072 in the reply, because numbers there are
  // decimal.
  const auto reply = harness.call("scan_memory_forensics", ipc::Json::object());
  ASSERT_EQ(reply.outcome, ipc::Outcome::Success) << reply.value.dump();
  // Parsing and dumping the expected text removes its line breaks, so both sides compare as
  // compact text. That makes the form of a number count as well: the entropy must be 0.0, not 0.
  EXPECT_EQ(reply.value.dump(),
            ipc::Json::parse(R"json([{"process_id":31,"process_name":"Beacon.tmp","memory_regions":[
      {"base_address":8323072,"size":65536,"protection":"READ|EXECUTE",
       "allocation_type":"MEM_PRIVATE","suspicious":true,"entropy":0.0}],
      "detected_signatures":[{"signature_id":"SIG_BEACON","name":"Potential C2 Beacon",
       "offset":0,"pattern":"beacon","severity":"high",
       "description":"Potential C2 Beacon detected (PID 31)"}],
      "suspicious_patterns":["Process has unusual file extension"],"scan_duration_ms":0}])json")
                .dump());
}

TEST_F(MemoryScan, NoProcessesGiveNoResults) {
  // The fake machine was given no processes, and the answer is an empty list rather than an error.
  EXPECT_TRUE(scan_process_memory().empty());
}

}  // namespace
}  // namespace hx::scanner
