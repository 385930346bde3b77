// Start-up arguments, tray actions, the link pattern and the page message of the desktop shell.

#include <gtest/gtest.h>

#include "shell/link_policy.h"
#include "shell/page_message.h"
#include "shell/run_modes.h"
#include "shell/tray.h"

namespace {

using hx::shell::parse_command_line;

TEST(CommandLine, HelpAndVersion) {
  // Options match as whole, case-sensitive words, so --Help and -v set nothing, while --help is
  // still found after --serve.
  const struct {
    std::vector<std::string> args;
    bool help, version;
  } cases[] = {
      {{"halvorix", "--help"}, true, false},
      {{"halvorix", "--version"}, false, true},
      {{"halvorix", "--serve", "--help"}, true, false},
      {{"--help"}, false, false},  // the program path is no option
      {{"halvorix", "--Help", "-v"}, false, false},
  };
  for (const auto& c : cases) {
    auto startup = hx::shell::parse_command_line(c.args);
    EXPECT_EQ(startup.help, c.help) << c.args.back();
    EXPECT_EQ(startup.version, c.version) << c.args.back();
  }
  // The text carries its own line feed.
  EXPECT_EQ(hx::shell::version_text(), "Halvorix Suite 1.0.0\n");
  // Ties the usage text to the options: one that is dropped from the text fails here by name.
  for (const char* option : {"--serve", "--port N", "--service", "--help", "--version"})
    EXPECT_NE(hx::shell::usage_text().find(option), std::string::npos) << option;
}

TEST(CommandLine, ServiceAnywhereExactAndCaseSensitive) {
  // Unlike --help, --service counts in any position, even the first, but only as an exact
  // argument: a leading space or a trailing 2 defeats it. A port of 0 means none was accepted:
  // 70000 is above 65535, the highest port, and 12ab is not a number to its end. In those two rows
  // serve stays true beside the error, so a caller has to look at the error first.
  struct {
    std::vector<std::string> args;
    bool service;
    bool serve;
    int port;
    const char* error;
  } cases[] = {
      {{"halvorix"}, false, false, 0, ""},
      {{"halvorix", "--service"}, true, false, 0, ""},
      {{"halvorix", "x", "--service", "y"}, true, false, 0, ""},
      {{"--service"}, true, false, 0, ""},  // the program path counts too
      {{"halvorix", "--Service"}, false, false, 0, ""},
      {{"halvorix", "--service2"}, false, false, 0, ""},
      {{"halvorix", " --service"}, false, false, 0, ""},
      {{"halvorix", "--serve"}, false, true, 0, ""},
      {{"halvorix", "--serve", "--port", "8123"}, false, true, 8123, ""},
      {{"halvorix", "--serve", "--port", "70000"}, false, true, 0, "invalid port: 70000"},
      {{"halvorix", "--serve", "--port", "12ab"}, false, true, 0, "invalid port: 12ab"},
      {{"halvorix", "--port"}, false, false, 0, "--port needs a number"},
  };
  for (const auto& c : cases) {
    auto startup = parse_command_line(c.args);
    // The arguments are joined into the trace, so a failed expectation shows which command line it
    // belongs to.
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    EXPECT_EQ(startup.service, c.service);
    EXPECT_EQ(startup.serve, c.serve);
    EXPECT_EQ(startup.port, c.port);
    EXPECT_EQ(startup.error, c.error);
  }
}

TEST(Tray, MenuAndActions) {
  using hx::shell::TrayAction;
  using hx::shell::TrayEventKind;
  auto menu = hx::shell::tray_menu();
  // The entry with the empty id counts as well, which puts quit at index 3.
  ASSERT_EQ(menu.size(), 4u);
  EXPECT_EQ(menu[0].id, "show");
  EXPECT_EQ(menu[0].label, "Show Window");
  EXPECT_EQ(menu[1].id, "hide");
  EXPECT_EQ(menu[1].label, "Hide Window");
  EXPECT_EQ(menu[2].id, "");
  EXPECT_EQ(menu[3].id, "quit");
  EXPECT_EQ(menu[3].label, "Quit");
  // Ids are compared with exact case, so Quit does nothing. Of the three clicks only the left one
  // acts, and it shows the window.
  struct {
    TrayEventKind kind;
    const char* id;
    TrayAction action;
  } cases[] = {
      {TrayEventKind::MenuItem, "quit", TrayAction::Quit},
      {TrayEventKind::MenuItem, "show", TrayAction::Show},
      {TrayEventKind::MenuItem, "hide", TrayAction::Hide},
      {TrayEventKind::MenuItem, "Quit", TrayAction::None},
      {TrayEventKind::MenuItem, "other", TrayAction::None},
      {TrayEventKind::LeftClick, "", TrayAction::Show},
      {TrayEventKind::RightClick, "", TrayAction::None},
      {TrayEventKind::DoubleClick, "", TrayAction::None},
  };
  for (const auto& c : cases)
    EXPECT_EQ(hx::shell::handle_tray_event({c.kind, c.id}), c.action) << c.id;
}

TEST(LinkPolicy, OpensOnlyMailTelAndWebLinks) {
  struct {
    const char* link;
    bool allowed;
  } cases[] = {
      {"https://mistral.ai", true},
      {"http://example.com/x", true},
      {"mailto:team@example.com", true},
      {"tel:12345", true},
      {"https://a", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"https:///x", false},
      {" https://example.com", false},
      {"smb://server/share", false},
  };
  for (const auto& c : cases) EXPECT_EQ(hx::shell::link_may_open(c.link), c.allowed) << c.link;
}

TEST(LinkPolicy, DownloadsOnlyFilesOurPagesMade) {
  // A blob address carries the origin of the page that created it, which is how the app's own
  // files are told from those of example.com or of a null origin. An ordinary address is refused
  // even when it lies within the app.
  struct {
    const char* uri;
    bool allowed;
  } cases[] = {
      {"blob:halvorix://app/5f0c6e1a-0a4e-4a43-9d6e-2c1f1d6b7a10", true},
      {"blob:https://example.com/5f0c6e1a", false},
      {"blob:null/5f0c6e1a", false},
      {"https://example.com/Halvorix.lsrules", false},
      {"halvorix://app/network", false},
      {"data:application/json,{}", false},
      {"file:///etc/passwd", false},
      {"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(hx::shell::page_download_allowed(c.uri), c.allowed) << c.uri;
}

TEST(PageMessage, SplitsTheCommandFromItsArguments) {
  // 4294967295 is the largest unsigned 32-bit number, so callback ids must be kept without sign or
  // truncation.
  auto message = hx::shell::parse_page_message(
      R"({"cmd":"toggle_module","callback":4294967295,"error":7,"moduleName":"vpn","enabled":true})");
  ASSERT_TRUE(message) << message.error();
  EXPECT_EQ(message->cmd, "toggle_module");
  EXPECT_EQ(message->callback, 4294967295u);
  EXPECT_EQ(message->error, 7u);
  // The three envelope keys are taken out and the rest keeps the order it was sent in; sorted keys
  // would put enabled before moduleName.
  EXPECT_EQ(message->args.dump(), R"({"moduleName":"vpn","enabled":true})");
}

TEST(PageMessage, RefusesWhatCouldReachTheReplyScript) {
  // The ids become part of script text, so only non-negative whole numbers pass, and both are
  // required. A repeated cmd is refused rather than settled by picking one, and the message has to
  // be a JSON object.
  for (const char* text : {
           R"({"cmd":"x","callback":"1);alert(1","error":2})",
           R"({"cmd":"x","callback":-1,"error":2})",
           R"({"cmd":"x","callback":1.5,"error":2})",
           R"({"cmd":"x","callback":1})",
           R"({"cmd":5,"callback":1,"error":2})",
           R"({"cmd":"x","cmd":"y","callback":1,"error":2})",
           R"([1,2])",
           "not json",
       }) {
    EXPECT_FALSE(hx::shell::parse_page_message(text)) << text;
  }
}

TEST(PageMessage, ReplyScriptCallsTheRegisteredFunction) {
  // Id 12 becomes the window property _12. The value is written as JSON, so its inner quote is
  // escaped and cannot end the string early. The typeof test makes the reply do nothing when the
  // page no longer has that function.
  EXPECT_EQ(
      hx::shell::callback_script(12, hx::ipc::Json("a\"b</script>")),
      "(function(){var f=window['_12'];if(typeof f==='function')f(\"a\\\"b</script>\");})();");
}

}  // namespace
