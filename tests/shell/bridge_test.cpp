// The loopback bridge over real HTTP on 127.0.0.1.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <latch>
#include <mutex>
#include <optional>
#include <thread>

#include <fmt/format.h>
#include <httplib.h>

#include "ipc/dispatcher.h"
#include "shell/bridge.h"
#include "support/temp_app_data.h"
#include "support/temp_folder.h"

namespace hx::test {
// The bridges in these tests serve their pages from this table, and the Brotli test looks up an
// entry in it to compare with the bytes sent.
const shell::AssetTable& fixture_assets();
}

namespace {

using hx::ipc::Json;
using Result = std::expected<Json, std::string>;

// Client time-outs below only detect a hang; no test asserts how long anything takes.
constexpr int kHangSeconds = 120;
// Half of kHangSeconds, so a wait for commands to start gives up before the read of a held client
// does.
constexpr auto kHangDetector = std::chrono::seconds(60);
// command_request sends this token, and BridgeTest::token_ repeats the same text. If the two
// differ, raw commands to the fixture's bridge get 403.
constexpr std::string_view kToken = "0123456789abcdef0123456789abcdef";

// Opens once and stays open: held commands wait on it, not on a clock.
class Release {
 public:
  // The flag changes under the mutex, so a waiter cannot miss the notice between testing the flag
  // and going to sleep. Opening twice is harmless, and HeldBridge relies on that: a test releases,
  // then the destructor opens again.
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    changed_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex_);
    // The predicate handles spurious wake-ups and also returns at once when open() ran first.
    changed_.wait(lock, [&] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

// How many held commands have started; a test waits for a number of them.
class EntryCount {
 public:
  void add() {
    {
      std::lock_guard lock(mutex_);
      ++count_;
    }
    changed_.notify_all();
  }
  // The count only grows, so it tells how many commands have started, not how many are held now,
  // and it may already be past the wanted number; hence >= and not ==. False means the time ran
  // out.
  bool reaches(int wanted) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kHangDetector, [&] { return count_ >= wanted; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int count_ = 0;
};

// A bridge whose "hold_echo" command stays in its task until the test releases it, on a
// runtime of its own sized by the test.
class HeldBridge {
 public:
  // The order counts: commands are registered before the dispatcher is built on them, and the port
  // is bound before the server thread starts, so port() and client() are usable as soon as the
  // constructor returns.
  explicit HeldBridge(unsigned task_threads) {
    registry_.add("get_settings", hx::ipc::Mode::Sync, {}, [] {
      return Result(Json{{"theme", "dark"}});
    });
    // Counts itself before it waits, so a test that sees the count knows the command already
    // occupies a task thread and will stay there until the release.
    registry_.add("hold_echo", hx::ipc::Mode::Async, {"value"}, [this](std::string value) {
      entered_.add();
      release_.wait();
      return Result(Json(value));
    });
    runtime_.emplace(task_threads, 1);
    dispatcher_.emplace(registry_, *runtime_);
    bridge_.emplace(*dispatcher_, events_, hx::test::fixture_assets(), std::string(kToken));
    // Port 0 lets the system pick a free one, so parallel test runs do not collide; bind() returns
    // the number chosen.
    auto port = bridge_->bind(0);
    // Thrown before the server thread exists, so there is nothing to join yet.
    if (!port) throw std::runtime_error(port.error());
    port_ = *port;
    // run() blocks until stop(), so it gets a thread of its own. That thread and the hold_echo
    // handler keep this object's address, so it must stay where it was built.
    server_ = std::thread([this] { bridge_->run(); });
  }
  // The release comes first: tasks still waiting in hold_echo must be able to end before the
  // runtime is destroyed with the other members.
  ~HeldBridge() {
    release_.open();
    shut_down();
  }

  // Stops and destroys the bridge; held commands stay held.
  void shut_down() {
    // Makes a second call harmless. A test may shut down by itself, and the destructor calls this
    // again; without the check it would reach into an empty optional.
    if (!bridge_) return;
    // stop() makes run() return, which lets the join end. The bridge is destroyed only after that,
    // because the server thread is inside it until then.
    bridge_->stop();
    server_.join();
    bridge_.reset();
  }
  // Lets every held command go and waits until their tasks, replies included, have ended.
  void finish_tasks() {
    release_.open();
    // Taken down before the runtime it was built on. The bridge in turn was built on this
    // dispatcher, so call shut_down() before finish_tasks().
    dispatcher_.reset();
    runtime_.reset();
  }

  // Returns a new client each time, so every thread that calls this speaks over a connection of
  // its own.
  httplib::Client client() const {
    httplib::Client c("127.0.0.1", port_);
    c.set_read_timeout(kHangSeconds, 0);
    return c;
  }
  void release() { release_.open(); }
  EntryCount& entered() { return entered_; }
  int port() const { return port_; }

 private:
  // The order of the members matters. They are destroyed from the last to the first, so release_
  // and entered_ outlive the runtime whose tasks use them.
  Release release_;
  EntryCount entered_;
  hx::ipc::Registry registry_;
  // Optional so that the constructor can build it after the commands are registered, and so that
  // tests can take the parts down one at a time.
  std::optional<hx::ipc::Runtime> runtime_;
  std::optional<hx::ipc::Dispatcher> dispatcher_;
  hx::ipc::EventBus events_;
  std::optional<hx::shell::Bridge> bridge_;
  int port_ = 0;
  std::thread server_;
};

// One client connection spoken to byte by byte, so a test decides when it is reused or closed.
class RawConnection {
 public:
  struct Response {
    int status = 0;  // 0: the server closed the connection instead
    std::string head;
    std::string body;
  };

  explicit RawConnection(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    // Bounds each recv, so a server that goes silent fails the test instead of hanging it.
    timeval hang{kHangSeconds, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &hang, sizeof hang);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
      throw std::runtime_error("cannot connect");
  }
  ~RawConnection() { close(); }
  // A copy would close the same descriptor a second time. With no move either, a test that needs
  // many connections holds them by unique_ptr.
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  // The kernel may take only part of the bytes, as is likely with the 9 MiB requests, so the loop
  // drops what was taken and sends the rest.
  void send(std::string_view bytes) {
    while (!bytes.empty()) {
      // Without MSG_NOSIGNAL, writing to a connection the server has closed would raise SIGPIPE
      // and end the whole test program; this way it is an error to throw.
      auto sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent <= 0) throw std::runtime_error("cannot send");
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
  }

  // One response, its body framed by Content-Length.
  Response read_response() {
    std::size_t head_end;
    // Reads until the blank line that ends the head. The last chunk may also hold some of the
    // body, which stays in pending_.
    while ((head_end = pending_.find("\r\n\r\n")) == std::string::npos)
      if (!receive_more()) return {};
    std::string head = pending_.substr(0, head_end);
    // The 4 is the length of the blank line's "\r\n\r\n"; what remains starts with the body.
    pending_.erase(0, head_end + 4);
    Response response;
    // In "HTTP/1.1 200 OK" the first space is at index 8, so the three characters from index 9
    // give 200.
    response.status = std::stoi(head.substr(head.find(' ') + 1, 3));
    // Tests search this for "\r\nName: value"; the leading line break ties the match to the start
    // of a header line.
    response.head = head;
    // Stays 0 when no length is given, and the body is then empty.
    std::size_t length = 0;
    // Looks for these two spellings only. stoul stops at the line break after the digits, so the
    // rest of the head does no harm.
    for (std::string_view name : {"Content-Length: ", "content-length: "}) {
      auto at = head.find(name);
      if (at != std::string::npos) length = std::stoul(head.substr(at + name.size()));
    }
    // A connection that ends in the middle of the body gives the empty response with status 0, not
    // a shortened body.
    while (pending_.size() < length)
      if (!receive_more()) return {};
    response.body = pending_.substr(0, length);
    // Removes this body and nothing more, since bytes after it belong to the next response on the
    // connection.
    pending_.erase(0, length);
    return response;
  }

  // Setting fd_ to -1 lets a test close early and the destructor close again without touching a
  // descriptor number the system may have reused.
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  // False for a close by the server, for an error and for a receive time-out alike;
  // read_response() turns each into status 0.
  bool receive_more() {
    char chunk[4096];
    auto got = ::recv(fd_, chunk, sizeof chunk, 0);
    if (got <= 0) return false;
    pending_.append(chunk, static_cast<std::size_t>(got));
    return true;
  }

  int fd_;
  // Bytes received but not yet handed out. They carry over between calls, which makes several
  // responses on one connection readable.
  std::string pending_;
};

// Sends no Connection header: HTTP/1.1 keeps the connection open by default, and the tests of
// reuse depend on that. The length is taken from the body itself, so the server knows where the
// next request starts.
std::string command_request(int port, std::string_view command, std::string_view body) {
  return fmt::format(
      "POST /ipc/{} HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nX-Halvorix-Token: {}\r\n"
      "Content-Type: application/json\r\nContent-Length: {}\r\n\r\n{}",
      command, port, kToken, body.size(), body);
}

// Different for each client, so a reply delivered to the wrong connection shows up as a wrong
// body.
std::string held_value(int i) {
  return fmt::format("v{}", i);
}

// Lets held commands go and waits for their client threads, however the test ends.
struct ReleaseThenJoin {
  HeldBridge& held;
  std::vector<std::thread>& clients;
  // A failed ASSERT returns from the test at once, and destroying a thread that is still joinable
  // would end the program. The release must precede the joins, as the clients are waiting for held
  // replies. After a normal run the threads are already joined and the check skips them.
  ~ReleaseThenJoin() {
    held.release();
    for (auto& t : clients)
      if (t.joinable()) t.join();
  }
};

class BridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Registered before the server thread starts, so no request can look up a command while the
    // registry is changing. Both handlers count in runs_, which lets a test show that a refused
    // request ran nothing.
    registry_.add("get_settings", hx::ipc::Mode::Sync, {}, [this] {
      ++runs_;
      return Result(Json{{"theme", "dark"}});
    });
    registry_.add("connect_vpn", hx::ipc::Mode::Async, {"serverId"}, [this](std::string id) {
      ++runs_;
      // "nl-1" is the one id that succeeds; any other gives the failure that the tests expect as a
      // 422.
      return id == "nl-1" ? Result(Json(true)) : Result(std::unexpected("Server not found: " + id));
    });
    auto port = bridge_.bind(0);
    // A failure here leaves server_ unstarted, and TearDown still runs; that is one reason it asks
    // whether the thread is joinable.
    ASSERT_TRUE(port) << port.error();
    port_ = *port;
    server_ = std::thread([this] { bridge_.run(); });
  }
  void TearDown() override {
    // Also runs after a test that stopped the bridge and joined the thread itself, so stop() must
    // bear a second call.
    bridge_.stop();
    if (server_.joinable()) server_.join();
  }

  httplib::Headers with_token(std::string token = "0123456789abcdef0123456789abcdef") {
    return {{"X-Halvorix-Token", token}};
  }

  const std::string token_ = "0123456789abcdef0123456789abcdef";
  hx::ipc::Registry registry_;
  hx::ipc::Runtime runtime_{2, 2};
  hx::ipc::Dispatcher dispatcher_{registry_, runtime_};
  hx::ipc::EventBus events_;
  // Declared after the dispatcher, the event bus and the token it is built from, so they exist
  // before it and outlive it.
  hx::shell::Bridge bridge_{dispatcher_, events_, hx::test::fixture_assets(), token_};
  int port_ = 0;
  std::thread server_;
  // Atomic because handlers add to it on other threads while the test reads it.
  std::atomic<int> runs_ = 0;

  httplib::Client client() {
    httplib::Client c("127.0.0.1", port_);
    c.set_read_timeout(10, 0);
    return c;
  }
  // Posts `body` without the token, with a wrong one, or from another place: each answers 403.
  void expect_forbidden(const std::string& target, const std::string& body) {
    // The wrong token differs from the right one in its last digit, and the short one is a prefix
    // of it. The rows after these carry the right token, so the Host or Origin alone must cause
    // the refusal. The last row has a loopback name but another port.
    struct {
      const char* label;
      httplib::Headers headers;
    } cases[] = {
        {"no token", {}},
        {"wrong token", {{"X-Halvorix-Token", "0123456789abcdef0123456789abcdee"}}},
        {"short token", {{"X-Halvorix-Token", "0123"}}},
        {"foreign host", {{"X-Halvorix-Token", token_}, {"Host", "evil.example:80"}}},
        {"rebound name", {{"X-Halvorix-Token", token_}, {"Host", "attacker.test"}}},
        {"foreign origin", {{"X-Halvorix-Token", token_}, {"Origin", "http://evil.example"}}},
        {"other port origin", {{"X-Halvorix-Token", token_}, {"Origin", "http://127.0.0.1:1"}}},
    };
    for (auto& c : cases) {
      SCOPED_TRACE(c.label);
      auto res = client().Post(target, c.headers, body, "application/json");
      ASSERT_TRUE(res);
      EXPECT_EQ(res->status, 403);
    }
  }
  // Sends the right token from the right place, so a 422 that a test sees comes from the facility
  // and not from the checks before it.
  httplib::Result shell_request(const std::string& facility, const Json& request) {
    return client().Post("/shell/" + facility, with_token(), request.dump(), "application/json");
  }
};

TEST_F(BridgeTest, AnswersCommandsWithTheirJsonAndFailures) {
  auto c = client();
  auto ok = c.Post("/ipc/get_settings", with_token(), "{}", "application/json");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->status, 200);
  EXPECT_EQ(ok->body, R"({"theme":"dark"})");

  auto async_ok =
      c.Post("/ipc/connect_vpn", with_token(), R"({"serverId":"nl-1"})", "application/json");
  ASSERT_TRUE(async_ok);
  EXPECT_EQ(async_ok->status, 200);
  EXPECT_EQ(async_ok->body, "true");

  auto failed =
      c.Post("/ipc/connect_vpn", with_token(), R"({"serverId":"xx"})", "application/json");
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->status, 422);
  // A failure is sent as a JSON string, hence the quotes inside the body.
  EXPECT_EQ(failed->body, R"("Server not found: xx")");

  // An unknown command gets the same 422 and JSON string as a command that failed, not a 404.
  auto unknown = c.Post("/ipc/foo", with_token(), "", "application/json");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->status, 422);
  EXPECT_EQ(unknown->body, R"("command foo not found")");

  auto bad_body = c.Post("/ipc/get_settings", with_token(), "{", "application/json");
  ASSERT_TRUE(bad_body);
  EXPECT_EQ(bad_body->status, 400);
  // One run of get_settings and two of connect_vpn, the failed one included. The unknown command
  // and the unreadable body reached no handler.
  EXPECT_EQ(runs_.load(), 3);
}

TEST_F(BridgeTest, RefusesWithoutTheTokenOrFromAnotherSiteAndRunsNothing) {
  expect_forbidden("/ipc/get_settings", "{}");
  EXPECT_EQ(runs_.load(), 0);

  auto cl = client();
  auto same_origin = cl.Post(
      "/ipc/get_settings",
      {{"X-Halvorix-Token", token_}, {"Origin", "http://localhost:" + std::to_string(port_)}}, "{}",
      "application/json");
  ASSERT_TRUE(same_origin);
  EXPECT_EQ(same_origin->status, 200);
  // A cookie travels with requests other local sites make: commands want the header.
  auto by_cookie = cl.Post("/ipc/get_settings", {{"Cookie", "a=b; halvorix_token=" + token_}}, "{}",
                           "application/json");
  ASSERT_TRUE(by_cookie);
  EXPECT_EQ(by_cookie->status, 403);
  auto by_query = cl.Post("/ipc/get_settings?token=" + token_, "{}", "application/json");
  ASSERT_TRUE(by_query);
  EXPECT_EQ(by_query->status, 403);
  // Still the single run of the same-origin request; the cookie and the query token ran nothing.
  EXPECT_EQ(runs_.load(), 1);

  // 9u << 20 is 9437184 bytes, above the cap of 8388608. The token is right, so size is the only
  // ground for refusal.
  auto huge =
      cl.Post("/ipc/get_settings", with_token(), std::string(9u << 20, ' '), "application/json");
  ASSERT_TRUE(huge);
  EXPECT_EQ(huge->status, 413);
  EXPECT_EQ(huge->body, R"("Request body larger than 8 MiB")");
  EXPECT_EQ(runs_.load(), 1);
}

TEST_F(BridgeTest, ReadsTheBodyAsJsonWhateverItsContentTypeSays) {
  auto c = client();
  // curl -d sends a form content type; a 9 KiB argument object is still an argument object.
  const std::string body = R"({"serverId":"nl-1","note":")" + std::string(9 << 10, 'x') + R"("})";
  // connect_vpn declares only serverId. The extra "note" makes the body large and does not make
  // the command fail.
  for (const char* type : {"application/x-www-form-urlencoded", "text/plain", ""}) {
    SCOPED_TRACE(type);
    auto answer = c.Post("/ipc/connect_vpn", with_token(), body, type);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->body, "true");
  }
}

TEST_F(BridgeTest, RefusesABodyNestedDeeperThanTheReaderTakes) {
  auto c = client();
  // The brackets balance, so depth is all that is wrong with this body: 100000 levels against 512.
  // Its 200000 bytes are far below the size cap, hence 400 and not 413.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  auto answer = c.Post("/ipc/get_settings", with_token(), deep, "application/json");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 400);
  EXPECT_EQ(answer->body, R"("invalid JSON body: nesting deeper than 512 levels")");
  EXPECT_EQ(runs_.load(), 0);
}

// The page's save prompt grants one path; writing any other is refused and creates nothing.
TEST_F(BridgeTest, WritesOnlyAFileThePageChoseToSave) {
  hx::test::TempFolder folder;
  const std::string chosen = (folder.path() / "events é.json").string();
  const std::string other = (folder.path() / "other.json").string();
  // Text as given: non-ASCII and a zero character.
  const std::string text("{\xC3\xA9\xE2\x9C\x93\0}", 8);
  auto write = [&](const std::string& path) {
    return shell_request("write_text_file",
                         {{"path", path}, {"contents", text}, {"options", Json::object()}});
  };

  // The same path and text as the write that succeeds below, so the grant between them is what
  // makes the difference.
  auto before = write(chosen);
  ASSERT_TRUE(before);
  EXPECT_EQ(before->status, 422);
  // The expected text goes through Json and dump() so that it is quoted and escaped as a JSON
  // string, like the body.
  EXPECT_EQ(before->body, Json("path not allowed by the file-access scope: " + chosen).dump());
  EXPECT_FALSE(std::filesystem::exists(chosen));

  auto granted = shell_request("save_dialog", {{"path", chosen}});
  ASSERT_TRUE(granted);
  EXPECT_EQ(granted->status, 200);
  EXPECT_EQ(Json::parse(granted->body),
            (Json{{"path", chosen}, {"exists", false}, {"granted", true}}));
  auto written = write(chosen);
  ASSERT_TRUE(written);
  EXPECT_EQ(written->status, 200);
  EXPECT_EQ(written->body, "null");
  // Compares all eight bytes: the braces are one each, the two characters take two and three, and
  // the zero is one. The zero must come through without cutting the text short.
  EXPECT_EQ(hx::test::read_file(chosen), text);

  // A neighbour of the granted file in the same folder: a grant covers the one path, not the
  // folder around it.
  auto elsewhere = write(other);
  ASSERT_TRUE(elsewhere);
  EXPECT_EQ(elsewhere->status, 422);
  EXPECT_FALSE(std::filesystem::exists(other));
}

// A bare name lands in the download folder, the answer names the full path, a file that is
// there is granted only with "replace", and an export of megabytes fits as text.
TEST_F(BridgeTest, SavesABareNameInTheDownloadFolderAndReplacesOnlyWhenAsked) {
  hx::test::TempFolder downloads;
  hx::test::ScopedEnv env;
  // The bridge runs in this process, so it sees the variable set here.
  env.set("XDG_DOWNLOAD_DIR", downloads.path().string());
  const std::string full = (downloads.path() / "report.json").string();
  auto grant = [&](Json request) {
    auto answer = shell_request("save_dialog", request);
    EXPECT_EQ(answer->status, 200) << answer->body;
    return Json::parse(answer->body);
  };
  auto write = [&](const std::string& contents) {
    return shell_request("write_text_file", {{"path", full}, {"contents", contents}})->status;
  };

  EXPECT_EQ(grant({{"path", "report.json"}}),
            (Json{{"path", full}, {"exists", false}, {"granted", true}}));
  // Six MiB of text: as byte values it was larger than the bridge takes.
  const std::string large(6u << 20, 'x');
  // 6u << 20 is 6291456 characters of plain text, which JSON does not lengthen, so the request
  // stays below the 8 MiB cap.
  EXPECT_EQ(write(large), 200);
  EXPECT_EQ(std::filesystem::file_size(full), large.size());

  // The file now exists and the request does not say "replace". That is still answered with 200,
  // and "granted" tells the page to ask first. The write that follows fails although this path was
  // granted before.
  EXPECT_EQ(grant({{"path", "report.json"}}),
            (Json{{"path", full}, {"exists", true}, {"granted", false}}));
  EXPECT_EQ(write("new"), 422) << "not agreed to replace it";
  // The size is unchanged, so the refused write did not empty the file either.
  EXPECT_EQ(std::filesystem::file_size(full), large.size());
  // Given as a full path this time; it reaches the same file as the bare name.
  EXPECT_EQ(grant({{"path", full}, {"replace", true}}),
            (Json{{"path", full}, {"exists", true}, {"granted", true}}));
  EXPECT_EQ(write("new"), 200);
  EXPECT_EQ(hx::test::read_file(full), "new");
}

TEST_F(BridgeTest, AProposedNameShowsWhereItWouldBeSavedAndGrantsNothing) {
  hx::test::TempFolder folder;
  hx::test::ScopedEnv env;
  env.set("XDG_DOWNLOAD_DIR", folder.path().string());
  const std::string full = (folder.path() / "report.json").string();
  // Only the bare name is placed in the download folder; the other two come back as given.
  // "../up.json" is not refused here, though save_dialog refuses a relative path that leaves the
  // folder.
  struct {
    std::string proposed;
    std::string shown;
  } cases[] = {{"report.json", full}, {"/srv/x.json", "/srv/x.json"}, {"../up.json", "../up.json"}};
  for (const auto& c : cases) {
    auto answer = shell_request("proposed_save_path", {{"path", c.proposed}});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200) << c.proposed;
    EXPECT_EQ(Json::parse(answer->body), (Json{{"path", c.shown}})) << c.proposed;
  }
  auto write = shell_request("write_text_file", {{"path", full}, {"contents", "A"}});
  ASSERT_TRUE(write);
  EXPECT_EQ(write->status, 422) << "shown, not granted";
  EXPECT_FALSE(std::filesystem::exists(full));
  // Without a path there is nothing to propose, and the request fails.
  EXPECT_EQ(shell_request("proposed_save_path", Json::object())->status, 422);
}

TEST_F(BridgeTest, AFailedWriteOrAMalformedRequestSaysWhy) {
  hx::test::TempFolder folder;
  hx::test::ScopedEnv env;
  env.set("XDG_DOWNLOAD_DIR", folder.path().string());
  // The folder "gone" is not created, neither here nor by the refused grant.
  const std::string missing = (folder.path() / "gone" / "x.json").string();
  const std::string folder_itself = folder.path().string();
  struct {
    std::string path;
    std::string error;
  } refused[] = {
      {missing, "the folder to save in does not exist: " + (folder.path() / "gone").string()},
      {folder_itself, "cannot save over " + folder_itself + ": it is not a regular file"},
      {"../outside.json", "a relative path may not leave the download folder: ../outside.json"},
      {std::string(5000, 'a'), "the chosen path is longer than 4096 bytes"},
  };
  for (const auto& r : refused) {
    auto answer = shell_request("save_dialog", {{"path", r.path}});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 422);
    EXPECT_EQ(Json::parse(answer->body), Json(r.error));
  }
  // A granted file that became a folder since is not written over.
  const std::string became = (folder.path() / "x.json").string();
  // Granted while nothing was there. The directory made next takes its place, so the write has to
  // look at the path again instead of relying on what the grant saw.
  ASSERT_EQ(shell_request("save_dialog", {{"path", became}})->status, 200);
  std::filesystem::create_directory(became);
  auto failed = shell_request("write_text_file", {{"path", became}, {"contents", "A"}});
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->status, 422);
  // The write's message puts "cannot write" and the path before the reason, which reads the same
  // as when save_dialog refuses a folder.
  EXPECT_EQ(Json::parse(failed->body), Json("cannot write " + became + ": cannot save over " +
                                            became + ": it is not a regular file"));
  // Neither the refused grant nor the failed write left anything behind.
  EXPECT_FALSE(std::filesystem::exists(missing));
  EXPECT_TRUE(std::filesystem::is_directory(became));

  struct {
    const char* label;
    Json request;
    const char* error;
  } malformed[] = {
      {"no path to grant", Json::object(), "save_dialog needs the chosen path"},
      {"empty path", {{"path", ""}}, "save_dialog needs the chosen path"},
      {"not text",
       {{"path", missing}, {"contents", {65, 66}}},
       "write_text_file needs a path and contents as text"},
  };
  for (const auto& c : malformed) {
    SCOPED_TRACE(c.label);
    // A row with "contents" goes to write_text_file and the others to save_dialog. The row {65,
    // 66} is a JSON array of numbers, so it is refused as not being text.
    auto answer = shell_request(c.request.contains("contents") ? "write_text_file" : "save_dialog",
                                c.request);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 422);
    EXPECT_EQ(Json::parse(answer->body), Json(c.error));
  }
  auto unknown = shell_request("open_dialog", Json::object());
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->status, 422);
  EXPECT_EQ(Json::parse(unknown->body), Json("Unknown shell facility: open_dialog"));
}

// A grant or a write is refused like a command: token in the header, this bridge's own place,
// posted, and no larger than a command's body. A refused grant grants nothing.
TEST_F(BridgeTest, ShellRequestsPassTheChecksOfCommands) {
  hx::test::TempFolder folder;
  const std::string path = (folder.path() / "x.json").string();
  const std::string grant = Json{{"path", path}}.dump();
  expect_forbidden("/shell/save_dialog", grant);
  auto by_cookie = client().Post("/shell/save_dialog", {{"Cookie", "halvorix_token=" + token_}},
                                 grant, "application/json");
  ASSERT_TRUE(by_cookie);
  EXPECT_EQ(by_cookie->status, 403);
  // This write has the right token and place, so its 422 shows that none of the refused grants
  // above took effect.
  EXPECT_EQ(shell_request("write_text_file", {{"path", path}, {"contents", "A"}})->status, 422);
  EXPECT_FALSE(std::filesystem::exists(path));

  RawConnection raw(port_);
  raw.send(
      fmt::format("GET /shell/save_dialog HTTP/1.1\r\nHost: 127.0.0.1:{}\r\n"
                  "X-Halvorix-Token: {}\r\nContent-Length: 0\r\n\r\n",
                  port_, token_));
  // 405 although token and Host are right: the method alone is refused.
  EXPECT_EQ(raw.read_response().status, 405);
  auto huge = client().Post("/shell/write_text_file", with_token(), std::string(9u << 20, ' '),
                            "application/json");
  ASSERT_TRUE(huge);
  EXPECT_EQ(huge->status, 413);
  auto bad = client().Post("/shell/save_dialog", with_token(), "{", "application/json");
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->status, 400);
  // Shell facilities answer by themselves, without running a registered command.
  EXPECT_EQ(runs_.load(), 0);
}

TEST_F(BridgeTest, ServesPagesWithTheirPolicy) {
  auto c = client();
  // Pages need no token, since a browser opens them without the header; the Host check still
  // applies, as the request to evil.example shows.
  auto page = c.Get("/settings");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("window.page = \"settings\""), std::string::npos);
  EXPECT_EQ(page->get_header_value("Content-Type"), "text/html");
  EXPECT_NE(page->get_header_value("Content-Security-Policy").find("script-src 'self'"),
            std::string::npos);
  auto foreign = c.Get("/settings", {{"Host", "evil.example"}});
  ASSERT_TRUE(foreign);
  EXPECT_EQ(foreign->status, 403);
}

TEST_F(BridgeTest, StreamsEventsEmittedOnWorkerThreads) {
  std::string received;
  std::atomic<bool> connected = false;
  std::thread reader([&] {
    auto c = client();
    // Called for each piece that arrives; returning false ends the request. While the event name
    // is missing, the inner find gives npos, the outer search from there finds nothing and reading
    // goes on. It stops once a blank line follows the name, which means the event is complete.
    c.Get("/events?token=" + token_, [&](const char* data, std::size_t length) {
      received.append(data, length);
      // The first bytes show that the stream is open. The test waits for them before it emits,
      // because an event sent earlier could find no listener.
      connected = true;
      return received.find("\n\n", received.find("event: agent-stream")) == std::string::npos;
    });
  });
  while (!connected) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::thread worker([&] {
    events_.emit("agent-stream", Json{{"content", "hi"}, {"done", false}});
  });
  worker.join();
  reader.join();
  // One whole event as sent: a line with its name, a line of data that repeats the name beside the
  // payload, and the blank line that ends it. The reader has been joined, so received no longer
  // changes.
  EXPECT_NE(received.find("event: agent-stream\ndata: "
                          R"({"event":"agent-stream","payload":{"content":"hi","done":false}})"
                          "\n\n"),
            std::string::npos)
      << received;

  auto c = client();
  auto refused = c.Get("/events?token=nope");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 403);
}

TEST_F(BridgeTest, LimitsOpenEventStreams) {
  // Opens when each of the eight readers has had its first bytes, so the ninth request is certain
  // to meet eight open streams.
  std::latch opened(8);
  std::atomic<bool> release = false;
  std::vector<std::thread> readers;
  for (int i = 0; i < 8; ++i) {
    readers.emplace_back([&] {
      auto c = client();
      bool counted = false;
      // A stream accepts the token from a cookie, while a command refuses it there.
      c.Get("/events", {{"Cookie", "halvorix_token=" + token_}}, [&](const char*, std::size_t) {
        // Each reader counts down once, so a second call could not stand in for a stream that has
        // not opened.
        if (!counted) {
          counted = true;
          opened.count_down();
        }
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Reached after the release; false ends the request, so the thread can be joined. Until
        // then the loop above keeps the receiver busy and the stream open.
        return false;
      });
    });
  }
  opened.wait();
  auto c = client();
  auto ninth = c.Get("/events?token=" + token_);
  ASSERT_TRUE(ninth);
  EXPECT_EQ(ninth->status, 503);
  // Must come before the joins, or the readers would go on waiting in their receivers.
  release = true;
  for (auto& t : readers) t.join();
}

TEST_F(BridgeTest, AnswersSeveralRequestsOnOneKeptAliveConnection) {
  RawConnection connection(port_);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    connection.send(command_request(port_, "get_settings", "{}"));
    auto settings = connection.read_response();
    EXPECT_EQ(settings.status, 200);
    EXPECT_EQ(settings.body, R"({"theme":"dark"})");
    connection.send(command_request(port_, "connect_vpn", R"({"serverId":"nl-1"})"));
    auto connected = connection.read_response();
    EXPECT_EQ(connected.status, 200);
    EXPECT_EQ(connected.body, "true");
  }
  connection.send(fmt::format("GET /settings HTTP/1.1\r\nHost: 127.0.0.1:{}\r\n\r\n", port_));
  auto page = connection.read_response();
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("window.page = \"settings\""), std::string::npos);
  // Three rounds of two commands; the page at the end runs none.
  EXPECT_EQ(runs_.load(), 6);
}

TEST_F(BridgeTest, RefusedRequestsLeaveTheConnectionUsable) {
  RawConnection connection(port_);
  std::string foreign = command_request(port_, "get_settings", "{}");
  // The first line break ends the request line, so the position after it is where the headers
  // start.
  foreign.insert(foreign.find("\r\n") + 2, "Origin: http://evil.example\r\n");
  std::string unknown_token = command_request(port_, "get_settings", "{}");
  // The replacement has the same length, so only the token's value changes.
  unknown_token.replace(unknown_token.find(kToken), kToken.size(), std::string(32, '0'));
  struct {
    const char* label;
    std::string request;
    int status;
  } cases[] = {
      {"foreign origin", foreign, 403},
      {"wrong token", unknown_token, 403},
      {"over the cap", command_request(port_, "get_settings", std::string(9u << 20, ' ')), 413},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    connection.send(c.request);
    EXPECT_EQ(connection.read_response().status, c.status);
    // Sent on the same connection, so the refused request must have been taken in whole, even the
    // 9 MiB body. Leftover bytes would be read as the start of this one.
    connection.send(command_request(port_, "get_settings", "{}"));
    auto next = connection.read_response();
    EXPECT_EQ(next.status, 200);
    EXPECT_EQ(next.body, R"({"theme":"dark"})");
  }
  // The three requests that followed the refusals; the refused ones ran nothing.
  EXPECT_EQ(runs_.load(), 3);
}

TEST_F(BridgeTest, CommandsAreOnlyPosted) {
  for (const char* method : {"GET", "PUT", "DELETE"}) {
    SCOPED_TRACE(method);
    RawConnection raw(port_);
    raw.send(
        fmt::format("{} /ipc/get_settings HTTP/1.1\r\nHost: 127.0.0.1:{}\r\n"
                    "X-Halvorix-Token: {}\r\nContent-Length: 0\r\n\r\n",
                    method, port_, token_));
    auto answer = raw.read_response();
    EXPECT_EQ(answer.status, 405);
    // The refusal also names the method that would work.
    EXPECT_NE(answer.head.find("\r\nAllow: POST"), std::string::npos) << answer.head;
  }
  EXPECT_EQ(runs_.load(), 0);
}

TEST_F(BridgeTest, ServesTheStoredBrotliToClientsThatTakeIt) {
  const std::string key = "/_app/immutable/entry/start.js";
  // Null when the table has no such key; the test stops there, as the next lines read the entry.
  const auto* entry = hx::test::fixture_assets().find(key);
  ASSERT_NE(entry, nullptr);
  const std::string packed(reinterpret_cast<const char*>(entry->brotli.data()),
                           entry->brotli.size());
  RawConnection raw(port_);
  // Both requests use one connection, and the choice of encoding is made anew for each.
  for (const char* accept : {"gzip, deflate, br", "gzip"}) {
    SCOPED_TRACE(accept);
    raw.send(fmt::format("GET {} HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nAccept-Encoding: {}\r\n\r\n",
                         key, port_, accept));
    auto answer = raw.read_response();
    ASSERT_EQ(answer.status, 200);
    const bool brotli = std::string_view(accept).find("br") != std::string_view::npos;
    // Compares two booleans, so the header must be there for the first client and must be missing
    // for the second.
    EXPECT_EQ(answer.head.find("\r\nContent-Encoding: br") != std::string::npos, brotli);
    EXPECT_NE(answer.head.find("\r\nCache-Control: public, max-age=31536000, immutable"),
              std::string::npos);
    EXPECT_NE(answer.head.find("\r\nContent-Type: text/javascript"), std::string::npos);
    if (brotli) {
      EXPECT_EQ(answer.body, packed);
    } else {
      // A client that takes gzip but not Brotli gets the plain text.
      EXPECT_EQ(answer.body, "export const started = true;\n");
    }
  }
}

TEST_F(BridgeTest, ClientsThatTrickleTheirRequestsDoNotHoldUpOthers) {
  std::vector<std::unique_ptr<RawConnection>> slow;
  for (int i = 0; i < 32; ++i) {
    slow.push_back(std::make_unique<RawConnection>(port_));
    // The blank line that would end the head is left out, so the server keeps waiting for more on
    // all 32 connections.
    slow.back()->send(
        fmt::format("POST /ipc/get_settings HTTP/1.1\r\nHost: 127.0.0.1:{}\r\n", port_));
  }
  auto answer = client().Post("/ipc/get_settings", with_token(), "{}", "application/json");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  // A request that has begun gets a few seconds to arrive whole, then its connection ends.
  EXPECT_EQ(slow.front()->read_response().status, 0);
  // The complete request ran; the unfinished ones did not.
  EXPECT_EQ(runs_.load(), 1);
}

TEST_F(BridgeTest, StopEndsOpenEventStreams) {
  std::latch opened(1);
  std::thread reader([&] {
    auto c = client();
    // The receiver always asks for more, so this client never ends the stream itself and the join
    // below depends on stop().
    c.Get("/events?token=" + token_, [&](const char*, std::size_t) {
      opened.count_down();
      return true;
    });
  });
  opened.wait();
  bridge_.stop();
  reader.join();  // returns only once the stream has ended
  // Joined here to show that run() has returned too; TearDown then finds nothing to join.
  server_.join();
}

TEST(BridgeStop, BeforeRunIsNotLost) {
  hx::ipc::Registry registry;
  hx::ipc::Runtime runtime{1, 1};
  hx::ipc::Dispatcher dispatcher{registry, runtime};
  hx::ipc::EventBus events;
  hx::shell::Bridge bridge{dispatcher, events, hx::test::fixture_assets(), std::string(kToken)};
  ASSERT_TRUE(bridge.bind(0));
  // A server thread may reach run() only after stop() was called, for example when a HeldBridge is
  // destroyed right away. If run() forgot the earlier stop, it would serve on and the join would
  // hang.
  bridge.stop();
  bridge.run();  // returns at once
}

TEST(BridgeStop, PortInUseIsRefusedWithItsNumber) {
  hx::ipc::Registry registry;
  hx::ipc::Runtime runtime{1, 1};
  hx::ipc::Dispatcher dispatcher{registry, runtime};
  hx::ipc::EventBus events;
  hx::shell::Bridge first{dispatcher, events, hx::test::fixture_assets(), std::string(kToken)};
  // Binding is enough to hold the port; the first bridge never runs.
  auto port = first.bind(0);
  ASSERT_TRUE(port);
  hx::shell::Bridge second{dispatcher, events, hx::test::fixture_assets(), std::string(kToken)};
  auto refused = second.bind(*port);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), fmt::format("Port {} is already in use", *port));
}

TEST(BridgeHeldCommands, CheapCommandAnswersWhileManySlowOnesAreHeld) {
  // More than any fixed pool of request threads would hold, each on its own connection.
  constexpr int kHeld = 40;
  // 44 task threads: all 40 held commands can run at once, and four are left over. With fewer than
  // 40, some would wait in the queue and the count below would not be reached.
  HeldBridge held(kHeld + 4);
  std::vector<std::thread> clients;
  // Sized beforehand, so each thread writes its own slot without moving the others; the test reads
  // them after the joins.
  std::vector<int> statuses(kHeld);
  std::vector<std::string> bodies(kHeld);
  std::atomic<int> answered = 0;
  // Declared after held and clients, so it is destroyed before them, while both are still usable.
  ReleaseThenJoin guard{held, clients};
  for (int i = 0; i < kHeld; ++i) {
    // The index is captured by value because the loop goes on changing it while the threads start.
    clients.emplace_back([&, i] {
      auto c = held.client();
      // Doubled braces stand for single ones in a format string: for i = 3 the body is
      // {"value":"v3"}.
      auto body = fmt::format(R"({{"value":"{}"}})", held_value(i));
      auto res = c.Post("/ipc/hold_echo", {{"X-Halvorix-Token", std::string(kToken)}}, body,
                        "application/json");
      if (res) {
        statuses[i] = res->status;
        bodies[i] = res->body;
      }
      // Counts failed requests as well, so a zero later means that no slow client has come back
      // with anything.
      ++answered;
    });
  }
  ASSERT_TRUE(held.entered().reaches(kHeld)) << "not every slow command started";

  auto c = held.client();
  auto cheap = c.Post("/ipc/get_settings", {{"X-Halvorix-Token", std::string(kToken)}}, "{}",
                      "application/json");
  ASSERT_TRUE(cheap);
  EXPECT_EQ(cheap->status, 200);
  EXPECT_EQ(cheap->body, R"({"theme":"dark"})");
  EXPECT_EQ(answered.load(), 0) << "the slow commands were still held";

  held.release();
  for (auto& t : clients) t.join();
  for (int i = 0; i < kHeld; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(statuses[i], 200);
    EXPECT_EQ(bodies[i], fmt::format("\"{}\"", held_value(i)));
  }
}

TEST(BridgeHeldCommands, ReplyAfterTheClientLeftDoesNoHarm) {
  // One task thread: the second command's reply comes only after the first one's.
  HeldBridge held(1);
  RawConnection gone(held.port());
  gone.send(command_request(held.port(), "hold_echo", R"({"value":"gone"})"));
  ASSERT_TRUE(held.entered().reaches(1));
  // The command is still held, so its reply will be made for a connection that is no longer there.
  gone.close();

  RawConnection after(held.port());
  // Waits behind the first command for the only task thread, so its answer also shows that the
  // thread survived the reply nobody could take.
  after.send(command_request(held.port(), "hold_echo", R"({"value":"after"})"));
  held.release();
  auto answer = after.read_response();
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, R"("after")");

  // A new connection, to show that the server goes on accepting clients and not just serving the
  // open one.
  auto c = held.client();
  auto cheap = c.Post("/ipc/get_settings", {{"X-Halvorix-Token", std::string(kToken)}}, "{}",
                      "application/json");
  ASSERT_TRUE(cheap);
  EXPECT_EQ(cheap->status, 200);
}

TEST(BridgeHeldCommands, ReplyAfterTheBridgeIsGoneDoesNoHarm) {
  HeldBridge held(1);
  RawConnection waiting(held.port());
  waiting.send(command_request(held.port(), "hold_echo", R"({"value":"late"})"));
  // Without this wait the bridge could be gone before the command started, and there would be no
  // late reply to test.
  ASSERT_TRUE(held.entered().reaches(1));

  // Stopping does not wait for commands in flight; their clients see the connection end.
  held.shut_down();
  EXPECT_EQ(waiting.read_response().status, 0);
  // Releases the command now that the bridge is destroyed, and waits for its reply to be dealt
  // with, so trouble shows within this test.
  held.finish_tasks();
}

TEST(BridgeToken, Has128RandomBitsAsHex) {
  auto a = hx::shell::new_bridge_token();
  auto b = hx::shell::new_bridge_token();
  // 32 hex digits of four bits each make 128 bits.
  EXPECT_EQ(a.size(), 32u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  // Two random 128-bit values are equal with a chance of 1 in 2^128, so this does not fail by bad
  // luck.
  EXPECT_NE(a, b);
}

}  // namespace
