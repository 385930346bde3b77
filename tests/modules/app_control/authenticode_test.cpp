// The signature check: PowerShell's output read as recorded, subjects read as distinguished
// names, and the file's path kept out of the script.

#include "modules/app_control/authenticode.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <utility>

#include "fakes/fake_tool_runner.h"
#include "fakes/scoped_fake.h"
#include "support/expected_failure.h"
#include "support/temp_folder.h"

namespace hx::app_control {
namespace {

using test::failure_of;

using platform::ToolError;
using platform::ToolFailure;
using platform::ToolOutput;

// The script is a constant and the arguments hold nothing about the file, so the same list must
// match each request, whatever path is checked.
const std::vector<std::string> kSignatureArgs = {"-NoProfile", "-NonInteractive", "-Command",
                                                 std::string(kSignatureScript)};

// signature_from_run turns a finished run into a SignatureInfo without starting anything, so no
// fake runner is needed. It reports bad output and failed runs through the status and not as an
// error of its own.
TEST(Authenticode, ReadsRecordedPowerShellOutputs) {
  const struct {
    const char* label;
    // Either the tool's output or, through std::unexpected, the reason there is none. Both
    // failures become "Error", while output that is not one JSON object with usable members
    // becomes "ParseError".
    platform::ToolResult run;
    // In order: path, is_signed, signer, status and thumbprint. is_signed is true only with the
    // status "Valid", which can arrive as the number 0 or as text. A number without a name is kept
    // visible, so 6 becomes "Code(6)", while a null, missing or array status becomes "Unknown".
    SignatureInfo expected;
  } cases[] = {
      {"valid",
       ToolOutput{
           0,
           R"({"Status":0,"Signer":"CN=Microsoft Windows, O=Microsoft Corporation, L=Redmond","Thumbprint":"AB12"})"
           "\r\n",
           ""},
       {"p", true, "Microsoft Windows", "Valid", "AB12"}},
      {"unknown error",
       ToolOutput{0, R"({"Status":1,"Signer":null,"Thumbprint":null})", ""},
       {"p", false, "", "UnknownError", ""}},
      {"not signed",
       ToolOutput{0, R"({"Status":2,"Signer":null,"Thumbprint":null})", ""},
       {"p", false, "", "NotSigned", ""}},
      {"hash mismatch",
       ToolOutput{0, R"({"Status":3,"Signer":"CN=A","Thumbprint":"T"})", ""},
       {"p", false, "A", "HashMismatch", "T"}},
      {"not trusted",
       ToolOutput{0, R"({"Status":4,"Signer":"CN=A","Thumbprint":"T"})", ""},
       {"p", false, "A", "NotTrusted", "T"}},
      {"format",
       ToolOutput{0, R"({"Status":5})", ""},
       {"p", false, "", "NotSupportedFileFormat", ""}},
      {"other number", ToolOutput{0, R"({"Status":6})", ""}, {"p", false, "", "Code(6)", ""}},
      {"negative number", ToolOutput{0, R"({"Status":-1})", ""}, {"p", false, "", "Code(-1)", ""}},
      {"status as text",
       ToolOutput{0, R"({"Status":"Valid","Signer":"CN=A"})", ""},
       {"p", true, "A", "Valid", ""}},
      {"null status", ToolOutput{0, R"({"Status":null})", ""}, {"p", false, "", "Unknown", ""}},
      {"missing status",
       ToolOutput{0, R"({"Signer":"CN=A"})", ""},
       {"p", false, "A", "Unknown", ""}},
      {"status of another kind",
       ToolOutput{0, R"({"Status":[0]})", ""},
       {"p", false, "", "Unknown", ""}},
      {"lower-case members",
       ToolOutput{0, R"({"status":0,"signer":"CN=B","thumbprint":"C"})", ""},
       {"p", true, "B", "Valid", "C"}},
      {"empty output", ToolOutput{0, "  \r\n", ""}, {"p", false, "", "ParseError", ""}},
      {"garbage",
       ToolOutput{1, "Get-AuthenticodeSignature : error", ""},
       {"p", false, "", "ParseError", ""}},
      {"trailing text", ToolOutput{0, R"({"Status":0} x)", ""}, {"p", false, "", "ParseError", ""}},
      {"not an object", ToolOutput{0, "[0]", ""}, {"p", false, "", "ParseError", ""}},
      {"signer of another kind",
       ToolOutput{0, R"({"Status":0,"Signer":5})", ""},
       {"p", false, "", "ParseError", ""}},
      {"not startable",
       std::unexpected(ToolError{ToolFailure::CannotStart, "gone"}),
       {"p", false, "", "Error", ""}},
      {"timed out",
       std::unexpected(ToolError{ToolFailure::TimedOut, "slow"}),
       {"p", false, "", "Error", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const SignatureInfo info = signature_from_run("p", c.run);
    // The path is passed in and not read from the output, so it has to come back even when the run
    // failed.
    EXPECT_EQ(info.path, c.expected.path);
    EXPECT_EQ(info.is_signed, c.expected.is_signed);
    EXPECT_EQ(info.signer, c.expected.signer);
    EXPECT_EQ(info.status, c.expected.status);
    EXPECT_EQ(info.thumbprint, c.expected.thumbprint);
  }
}

// A subject has to be split by its quoting rules. In "CN=\"Microsoft Windows, Evil Ltd\"" a cut at
// the first comma would leave "Microsoft Windows", a signer the policy accepts. In O="A, CN=Fake",
// CN=Real the first CN is only text inside the quoted value, so the answer is "Real". A subject
// without a common name is returned whole.
TEST(Authenticode, ReadsTheSubjectAsADistinguishedName) {
  const struct {
    const char* subject;
    const char* signer;
  } cases[] = {
      {"CN=Microsoft Windows, O=Microsoft Corporation", "Microsoft Windows"},
      {"O=Example, CN=Example Ltd", "Example Ltd"},
      {"CN=\"Quoted Name\", O=X", "Quoted Name"},
      {"CN=\"Microsoft Windows, Evil Ltd\", O=Evil", "Microsoft Windows, Evil Ltd"},
      {"CN=Microsoft Windows\\, Evil Ltd, O=Evil", "Microsoft Windows, Evil Ltd"},
      {"O=\"A, CN=Fake\", CN=Real", "Real"},
      {"O=No Common Name, C=US", "O=No Common Name, C=US"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(signer_from_subject(c.subject), c.signer) << c.subject;
}

// Because the path is handed over in HX_SIG_PATH and the script stays constant, PowerShell has no
// chance to parse the path as code.
TEST(Authenticode, ThePathTravelsOnlyInTheEnvironment) {
  test::ScopedFake<test::FakeToolRunner> runner;
  runner->on("powershell", kSignatureArgs, R"({"Status":2,"Signer":null,"Thumbprint":null})");
  // These hold characters PowerShell gives a meaning to: a straight quote, curly quotes that it
  // also accepts as quotes, a $( ) subexpression, wildcards and a space.
  const std::string paths[] = {"C:\\a'b.exe", "C:\\a’; calc; ‘.exe", "C:\\$(calc)[x]*?.exe",
                               "/tmp/with space.exe"};
  for (const std::string& path : paths) {
    // None of these files was created. authenticode_status asks the tool anyway; the check for a
    // regular file is seen in check_app_signature, tested below.
    EXPECT_EQ(authenticode_status(path).status, "NotSigned");
  }
  const auto requests = runner->requests();
  // This stops the test on a mismatch, as the loop uses the request's index to pick from paths.
  ASSERT_EQ(requests.size(), std::size(paths));
  for (std::size_t i = 0; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i].args, kSignatureArgs);
    // The whole list is compared, so the path must arrive unescaped and as the only variable
    // added.
    EXPECT_EQ(requests[i].environment, std::vector<std::string>{"HX_SIG_PATH=" + paths[i]});
    EXPECT_EQ(requests[i].timeout, std::chrono::seconds(30));
  }
}

// The kind of file is settled before anything is read or run. A missing file gets a message of its
// own; a folder, a pipe and a device share another.
TEST(Authenticode, WhatIsNoRegularFileIsRefusedAndRunsNoTool) {
  test::ScopedFake<test::FakeToolRunner> runner;
  test::TempFolder folder;
  const std::string missing = (folder.path() / "gone.exe").string();
  const std::string sub = (folder.path() / "sub.exe").string();
  const std::string fifo = (folder.path() / "pipe.exe").string();
  std::filesystem::create_directory(sub);
  // Opening a pipe for reading normally waits for a writer, and none exists here, so a check that
  // simply opened the file would hang.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // /dev/zero opens at once but has no end, so reading it through to compute a hash would not
  // finish.
  const std::pair<std::string, std::string> cases[] = {
      {missing, "File not found: " + missing},
      {sub, "Cannot open file '" + sub + "': not a regular file"},
      {fifo, "Cannot open file '" + fifo + "': not a regular file"},
      {"/dev/zero", "Cannot open file '/dev/zero': not a regular file"},
  };
  for (const auto& [path, refusal] : cases)
    EXPECT_EQ(failure_of(check_app_signature(path)), refusal);
  EXPECT_TRUE(runner->requests().empty());
}

}  // namespace
}  // namespace hx::app_control
