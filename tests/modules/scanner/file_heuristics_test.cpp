// The four file rules on real files (where the first two bytes matter) and on paths that need no
// file (where only the name and folder do).

#include "modules/scanner/file_heuristics.h"

#include <gtest/gtest.h>

#include "support/temp_folder.h"

namespace hx::scanner {
namespace {

namespace fs = std::filesystem;
using core::ThreatSeverity;

// Three bytes, so the signature is followed by one byte that the rule has to ignore.
const std::string kMz = "MZ\x90";

TEST(FileHeuristics, EachRuleRecordsItsOwnNameTypeSeverityAndReason) {
  struct Case {
    // These three cases are decided by name and folder, so the paths need not exist. The bytes E2
    // 80 94 in the last reason are an em dash in UTF-8.
    fs::path file;
    Finding finding;
  } cases[] = {
      {"/home/u/Downloads/invoice.pdf.exe",
       {"Suspicious.DoubleExt.invoice.pdf.exe", "Suspicious", ThreatSeverity::High,
        "File has a double extension commonly used to disguise malicious files"}},
      {"/home/u/Mimikatz_x64.zip",
       {"HackTool.Mimikatz_x64.zip", "HackTool", ThreatSeverity::High,
        "File name matches known attack tool pattern: mimikatz"}},
      {"/home/u/AppData/Local/Temp/setup.exe",
       {"Suspicious.TempExec.setup.exe", "Suspicious", ThreatSeverity::Medium,
        "Executable file found in temporary directory \xE2\x80\x94 common malware staging "
        "location"}},
  };
  for (const auto& c : cases) {
    auto finding = judge_file(c.file);
    // An assertion, because the lines below dereference the optional. It ends the whole test, so
    // later cases do not run after a missing finding.
    ASSERT_TRUE(finding) << c.file;
    EXPECT_EQ(finding->name, c.finding.name);
    EXPECT_EQ(finding->threat_type, c.finding.threat_type);
    EXPECT_EQ(finding->severity, c.finding.severity);
    EXPECT_EQ(finding->description, c.finding.description);
  }

  // The fourth rule reads content, so it needs a real file, and the three bytes of kMz are enough
  // for it.
  test::TempFolder temp;
  test::write_file(temp.path() / "photo.jpg", kMz);
  auto disguised = judge_file(temp.path() / "photo.jpg");
  ASSERT_TRUE(disguised);
  EXPECT_EQ(disguised->name, "Disguised.PE.photo.jpg");
  EXPECT_EQ(disguised->threat_type, "Disguised Executable");
  EXPECT_EQ(disguised->severity, ThreatSeverity::High);
  EXPECT_EQ(disguised->description,
            "File has .jpg extension but contains a PE executable header (MZ)");
}

// Names and folders alone: these files need not exist, and none is opened.
TEST(FileHeuristics, NamesAndFoldersDecideWithoutOpeningTheFile) {
  // Matching ignores case, but the reported name keeps it. Only the last two extensions in their
  // order count: .pdf.exe is reported, .exe.pdf and .gz.exe are not. A folder must match as a
  // whole, so TMP counts and tmpfiles does not. The bytes E2 84 AA are the Kelvin sign, whose
  // lower case is k, so that name reads as keylogger. Its literal is split because the E after it
  // would otherwise be taken as part of the hex escape.
  struct Case {
    fs::path file;
    std::optional<std::string> threat;
  } cases[] = {
      {"/home/u/Report.PDF.EXE", "Suspicious.DoubleExt.Report.PDF.EXE"},
      {"/home/u/invoice.exe.pdf", std::nullopt},
      {"/home/u/Downloads/archive.tar.gz.exe", std::nullopt},
      {"/home/u/Temp/archive.tar.gz.exe", "Suspicious.TempExec.archive.tar.gz.exe"},
      {"/data/TMP/setup.exe", "Suspicious.TempExec.setup.exe"},
      {"/data/tmpfiles/setup.exe", std::nullopt},
      {"/home/u/Downloads/setup.exe", std::nullopt},
      {"/srv/photo.dll", std::nullopt},
      {"/srv/my_payload_notes.txt", "HackTool.my_payload_notes.txt"},
      {"/srv/\xE2\x84\xAA"
       "EYLOGGER.log",
       "HackTool.\xE2\x84\xAA"
       "EYLOGGER.log"},
      {"/srv/trojan", "HackTool.trojan"},
      {"/srv/tmp/psexec.exe", "HackTool.psexec.exe"},  // the earlier rule wins
      {"/srv/bad\xFF.pdf.exe", std::nullopt},          // not valid UTF-8: counted, not examined
      {"/srv/windows", std::nullopt},
  };
  for (const auto& c : cases) {
    auto finding = judge_file(c.file);
    EXPECT_EQ(finding ? std::optional(finding->name) : std::nullopt, c.threat) << c.file;
  }
}

TEST(FileHeuristics, OnlyTheFirstTwoBytesOfSmallFilesWithAnOrdinaryExtensionCount) {
  test::TempFolder temp;
  // The first three rows show the content rule at work. beacon.jpg has the same bytes, but its
  // name is judged first. plain and .hidden have no extension, since a leading dot does not begin
  // one. tiny.jpg is one byte too short, and zm.jpg has the right bytes in the wrong order. The
  // size limit is inclusive: edge.bin is exactly at it, over.bin one byte above.
  struct Case {
    const char* name;
    std::string content;
    std::uint64_t size;  // 0: as long as the content
    std::optional<std::string> threat;
  } cases[] = {
      {"photo.jpg", kMz, 0, "Disguised.PE.photo.jpg"},
      {"Photo2.JPG", kMz, 0, "Disguised.PE.Photo2.JPG"},
      {"tools.sys", kMz, 0, "Disguised.PE.tools.sys"},
      {"beacon.jpg", kMz, 0, "HackTool.beacon.jpg"},
      {"plain", kMz, 0, std::nullopt},
      {".hidden", kMz, 0, std::nullopt},
      {"readme.txt", "hello", 0, std::nullopt},
      {"tiny.jpg", "M", 0, std::nullopt},
      {"zm.jpg", "ZM", 0, std::nullopt},
      {"edge.bin", kMz, kLargestExaminedFile, "Disguised.PE.edge.bin"},
      {"over.bin", kMz, kLargestExaminedFile + 1, std::nullopt},
  };
  for (const auto& c : cases) {
    const fs::path file = temp.path() / c.name;
    if (c.size == 0) {
      test::write_file(file, c.content);
    } else {
      // The content goes at the start and the file is then as long as the size says, without
      // writing that many bytes.
      test::write_sparse_file(file, c.content, c.size);
    }
    auto finding = judge_file(file);
    EXPECT_EQ(finding ? std::optional(finding->name) : std::nullopt, c.threat) << c.name;
  }
}

}  // namespace
}  // namespace hx::scanner
