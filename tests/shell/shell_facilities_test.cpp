// The desktop shell's facilities, with the window system replaced by a scripted one.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>

#include "shell/shell_facilities.h"
#include "support/temp_app_data.h"

namespace {

namespace fs = std::filesystem;
using hx::ipc::Json;

// Plays the window system: a dialog returns whatever the test last stored in its answer field, and
// save options and opened links are recorded. An unset answer stands for a dialog the user
// cancelled.
class ScriptedNativeShell : public hx::shell::NativeShell {
 public:
  std::optional<std::vector<std::string>> open_answer;
  std::optional<std::string> save_answer;
  std::vector<std::string> opened_uris;

  std::optional<std::vector<std::string>> open_dialog(const Json& options) override {
    (void)options.value("title", "");  // as the native dialog reads it; throws on a non-text
    // The whole list is returned whatever the options say, so choosing between one path and
    // several is left to the facilities under test.
    return open_answer;
  }
  std::vector<Json> save_options;
  std::optional<std::string> save_dialog(const Json& options) override {
    save_options.push_back(options);
    return save_answer;
  }
  // Succeeds for every link, so a refusal seen by a test was decided before the native shell was
  // asked.
  std::expected<void, std::string> open_uri(const std::string& uri) override {
    opened_uris.push_back(uri);
    return {};
  }
};

class ShellFacilitiesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The seed and the test's name go into the folder name, so tests of this fixture do not meet
    // in one folder.
    folder_ = fs::temp_directory_path() /
              ("halvorix-facilities-" +
               std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  static std::string read(const fs::path& path) {
    // Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as empty
    // text, so tests check existence separately.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }

  fs::path folder_;
  // Must stay above facilities_, which is built from it: members are constructed in this order and
  // destroyed in reverse.
  ScriptedNativeShell native_;
  hx::shell::ShellFacilities facilities_{native_};
};

TEST_F(ShellFacilitiesTest, WritesOnlyAFileTheUserChoseToSave) {
  std::string chosen = (folder_ / "rules.json").string();
  std::string other = (folder_ / "other.json").string();
  // The two escaped bytes are one non-ASCII character in UTF-8; they must reach the file
  // unchanged.
  Json write = {{"path", chosen}, {"contents", "hi\xC3\xA9"}};

  // No dialog has run yet, so even a well-formed request has no grant to rely on.
  auto before = facilities_.run("write_text_file", write);
  ASSERT_FALSE(before);
  EXPECT_EQ(before.error(), "path not allowed by the file-access scope: " + chosen);
  EXPECT_FALSE(fs::exists(chosen));

  // The dialog's answer is what grants the path; the same request that failed above now succeeds.
  native_.save_answer = chosen;
  EXPECT_EQ(facilities_.run("save_dialog", {{"options", {{"title", "Export"}}}}).value(), chosen);
  ASSERT_TRUE(facilities_.run("write_text_file", write));
  EXPECT_EQ(read(chosen), "hi\xC3\xA9");

  // A grant covers one exact path, not its folder: other.json lies beside the chosen file and is
  // still refused.
  Json elsewhere = {{"path", other}, {"contents", "A"}};
  EXPECT_FALSE(facilities_.run("write_text_file", elsewhere));
  EXPECT_FALSE(fs::exists(other));
}

TEST_F(ShellFacilitiesTest, RefusesContentsThatAreNotText) {
  std::string chosen = (folder_ / "x.txt").string();
  // The path is granted first, so the type of the contents is the only reason left for a refusal.
  native_.save_answer = chosen;
  ASSERT_TRUE(facilities_.run("save_dialog", Json::object()));
  for (const Json& contents : {Json::array({65}), Json(65), Json(nullptr)}) {
    EXPECT_FALSE(facilities_.run("write_text_file", {{"path", chosen}, {"contents", contents}}))
        << contents.dump();
  }
  // The type is checked before the file is opened, so a refused write does not leave an empty file
  // behind.
  EXPECT_FALSE(fs::exists(chosen));
}

// The dialog opens in the download folder with the proposed name; what the user picks there
// is written only when it is a regular file or nothing yet.
TEST_F(ShellFacilitiesTest, ProposesTheDownloadFolderAndSavesOnlyOverARegularFile) {
  hx::test::ScopedEnv env;
  env.set("XDG_DOWNLOAD_DIR", folder_.string());
  const std::string fifo = (folder_ / "pipe").string();
  // A pipe exists without being a regular file, and opening one for writing can block until a
  // reader appears.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A relative name is normalised and placed in the download folder: sub/../report.json becomes
  // report.json there. A name that would climb out of the folder, or an absolute one, is passed on
  // as it came.
  struct {
    const char* proposed;
    std::string shown;
  } proposals[] = {
      {"report.json", (folder_ / "report.json").string()},
      {"sub/../report.json", (folder_ / "report.json").string()},
      {"../report.json", "../report.json"},
      {"/srv/report.json", "/srv/report.json"},
  };
  for (const auto& p : proposals) {
    // save_answer is still unset, so each dialog counts as cancelled. That is a success too, and
    // only the recorded options matter here.
    ASSERT_TRUE(facilities_.run("save_dialog", {{"options", {{"defaultPath", p.proposed}}}}));
    EXPECT_EQ(native_.save_options.back()["defaultPath"], p.shown) << p.proposed;
  }

  // One row for each kind of refusal: a pipe, a directory, and a file whose parent folder is
  // missing.
  struct {
    std::string chosen;
    std::string error;
  } refused[] = {
      {fifo, "cannot save over " + fifo + ": it is not a regular file"},
      {folder_.string(), "cannot save over " + folder_.string() + ": it is not a regular file"},
      {(folder_ / "gone" / "x.json").string(),
       "the folder to save in does not exist: " + (folder_ / "gone").string()},
  };
  for (const auto& r : refused) {
    native_.save_answer = r.chosen;
    auto answer = facilities_.run("save_dialog", Json::object());
    ASSERT_FALSE(answer) << r.chosen;
    EXPECT_EQ(answer.error(), r.error);
    // A choice that was refused must not leave a grant behind, or the write could go round the
    // check.
    EXPECT_FALSE(facilities_.run("write_text_file", {{"path", r.chosen}, {"contents", "x"}}));
  }
  // The refusals had no side effects: the missing folder was not created and the pipe was not
  // replaced.
  EXPECT_FALSE(fs::exists(folder_ / "gone"));
  EXPECT_TRUE(fs::is_fifo(fifo));
}

// Each save dialog grants a path: the newest 10,000 grants are kept.
TEST_F(ShellFacilitiesTest, KeepsTheNewestTenThousandGrants) {
  hx::shell::SaveGrants grants;
  auto path = [&](std::size_t n) { return (folder_ / ("f" + std::to_string(n))).string(); };
  // The bound is inclusive, so this makes one grant more than the limit: f0 to f10000 are 10,001
  // paths, and f0, the oldest, drops out.
  for (std::size_t n = 0; n <= hx::shell::SaveGrants::kMaxGrants; ++n) grants.grant(path(n));
  auto write = [&](std::size_t n) {
    return grants.write_text_file({{"path", path(n)}, {"contents", "x"}});
  };
  auto lapsed = write(0);
  ASSERT_FALSE(lapsed);
  EXPECT_EQ(lapsed.error(), "path not allowed by the file-access scope: " + path(0));
  EXPECT_TRUE(write(1));
  EXPECT_TRUE(write(hx::shell::SaveGrants::kMaxGrants));
  // Revoking f1 leaves 9,999 grants, and granting f0 again makes exactly 10,000, so f2, now the
  // oldest, must survive. If the revoked path still counted, f2 would be pushed out.
  grants.revoke(path(1));
  grants.grant(path(0));
  EXPECT_TRUE(write(2)) << "a revoked grant is not counted";
}

TEST_F(ShellFacilitiesTest, AnswersDialogsAsTheyWereChosen) {
  EXPECT_TRUE(facilities_.run("open_dialog", Json::object())->is_null()) << "cancelled";
  // Two paths are chosen, but without the multiple option only the first is answered, as plain
  // text; with it the answer is an array.
  native_.open_answer = std::vector<std::string>{"/a", "/b"};
  EXPECT_EQ(*facilities_.run("open_dialog", Json::object()), Json("/a"));
  EXPECT_EQ(*facilities_.run("open_dialog", {{"options", {{"multiple", true}}}}),
            Json::array({"/a", "/b"}));
  EXPECT_TRUE(facilities_.run("save_dialog", Json::object())->is_null());
}

TEST_F(ShellFacilitiesTest, BadlyTypedRequestsAnswerFailuresInsteadOfThrowing) {
  // The facility's name must be text and the message itself an object; anything else is answered
  // as a failure.
  EXPECT_FALSE(facilities_.run_message({{"facility", 1}}));
  EXPECT_FALSE(facilities_.run_message(Json::array()));
  // The number 5 makes the scripted dialog throw while reading the title. The exception has to
  // come back as an error that names the facility.
  auto typed = facilities_.run_message(
      {{"facility", "open_dialog"}, {"request", {{"options", {{"title", 5}}}}}});
  ASSERT_FALSE(typed);
  EXPECT_TRUE(typed.error().starts_with("shell facility open_dialog failed: ")) << typed.error();
  native_.open_answer = std::vector<std::string>{"/a"};
  // A message without a request is still valid and runs with no options.
  EXPECT_EQ(*facilities_.run_message({{"facility", "open_dialog"}}), Json("/a"));
}

TEST_F(ShellFacilitiesTest, OpensOnlyLinksOfThePattern) {
  EXPECT_TRUE(facilities_.run("open_link", {{"path", "https://mistral.ai"}}));
  auto refused = facilities_.run("open_link", {{"path", "file:///etc/passwd"}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "link not allowed: file:///etc/passwd");
  // The recorded list proves that the refused link never reached the native shell.
  EXPECT_EQ(native_.opened_uris, std::vector<std::string>{"https://mistral.ai"});
}

TEST_F(ShellFacilitiesTest, KeepsListenersUntilUnlistened) {
  auto first = facilities_.run("listen", {{"event", "agent-stream"}, {"handler", 11}});
  auto second = facilities_.run("listen", {{"event", "agent-stream"}, {"handler", 12}});
  auto other = facilities_.run("listen", {{"event", "dossier-progress"}, {"handler", 13}});
  ASSERT_TRUE(first && second && other);
  // Two listeners on the same event get different ids, so one can be removed without touching the
  // other.
  EXPECT_NE(*first, *second);
  EXPECT_EQ(facilities_.listeners("agent-stream").size(), 2u);
  ASSERT_TRUE(facilities_.run("unlisten", {{"event", "agent-stream"}, {"eventId", *first}}));
  auto left = facilities_.listeners("agent-stream");
  ASSERT_EQ(left.size(), 1u);
  // Handler 11 was registered under the first id, so 12 is the one that must remain.
  EXPECT_EQ(left[0].handler, 12u);
  // Digits given as text are not accepted as a handler, and an unknown facility name is a failure,
  // not an exception.
  EXPECT_FALSE(facilities_.run("listen", {{"event", "x"}, {"handler", "12"}}));
  EXPECT_FALSE(facilities_.run("teleport", Json::object()));
  facilities_.clear_listeners();
  EXPECT_TRUE(facilities_.listeners("agent-stream").empty());
}

}  // namespace
