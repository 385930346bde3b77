// The secure log's hash chain, recomputed independently from the replies, its tamper checks, and
// the masking of secrets in messages and metadata.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "modules/security_hardening/hardening_fixture.h"
#include "modules/security_hardening/log_masking.h"
#include "modules/security_hardening/secure_log.h"
#include "platform/sha256.h"

namespace hx::test {
namespace {

using ipc::Json;
using security_hardening::AuditTrailEntry;

// Logs entries through the security log command, reads them back from replies or straight from the
// store, and recomputes the hash chain beside it. A chain runs from a start hash over the entries
// in order to a head hash. Each link hashes the previous link's hex text followed by the entry
// without its own hash. The start is this constant until old entries are trimmed, and it is also
// the head of a log with no entries. The masking tests call the masking functions directly, and
// the last test follows secrets through the log command into the replies.
constexpr const char* kEmptyHash =
    "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

class SecureLog : public Hardening {
 protected:
  // Goes through the command, so each entry takes the path a real request does. The default user
  // and the session are sent as null rather than as empty text.
  void log(const std::string& message, Json metadata = Json::object(), Json user = nullptr) {
    success("log_security_event", {{"level", "Warning"},
                                   {"category", "auth"},
                                   {"message", message},
                                   {"source", "test"},
                                   {"userId", user},
                                   {"sessionId", nullptr},
                                   {"metadata", metadata}});
  }
  Json status() { return success("get_secure_logging_status"); }
  // The lambda returns by value, so tests get their own deque and can alter it without touching
  // the stored log.
  std::deque<AuditTrailEntry> trail() {
    return with_store(
        [](const security_hardening::HardeningContents& c) { return c.logging.audit_trail; });
  }
  // A broken chain is a successful command that answers false, so it must be read from the value
  // and not from the command's failure.
  bool verify() { return success("verify_log_integrity").get<bool>(); }
};

// The bytes are written straight from the fields; the value tree's compact form is the oracle.
TEST(SecureLogBytes, AnEntrysBytesAreItsValueTreeWithoutTheHash) {
  // Has to be an array: sizeof then counts the embedded nul, where a plain C string would end at
  // it. The blank after each escape keeps the next letter from being read as part of it, and the
  // minus one drops the terminator.
  const char kControls[] = "nul\0 bell\a tab\t lf\n cr\r ff\f bs\b esc\x1b del\x7f";
  const std::string controls(kControls, sizeof kControls - 1);
  // The three entries differ where hand-written bytes could drift from the value tree: all
  // defaults, an absent session beside an empty but present user, metadata keys given out of order
  // or empty, control characters in keys, multi-byte text and bytes that are not valid UTF-8. The
  // last field is the hash, filled once with "ignored" to show that it leaves no trace in the
  // bytes.
  const std::deque<AuditTrailEntry> entries = {
      {},
      {"id-1",
       platform::SystemTime{std::chrono::milliseconds(1'700'000'000'123)},
       security_hardening::LogLevel::Critical,
       "auth",
       "a \"quoted\" back\\slash /",
       "src",
       "user",
       std::nullopt,
       {{"b", "2"}, {"A", "1"}, {"", ""}},
       "ignored"},
      {"",
       {},
       security_hardening::LogLevel::Debug,
       controls,
       "caf\xC3\xA9 \xF0\x9F\x9B\xA1",
       "bad \xFF\xC3",
       std::string(""),
       "session",
       {{controls, "\xC3\xA9"}, {"k\"", "v\\"}},
       {}},
  };
  for (const auto& entry : entries) {
    Json tree = ipc::encode(entry);
    // An entry's hash is computed from these bytes, so it cannot be part of them.
    tree.erase("hash");
    EXPECT_EQ(security_hardening::entry_bytes(entry), ipc::to_compact(tree));
  }
}

// With no entries the head equals the start, so the check passes, and a passing check records no
// event.
TEST_F(SecureLog, AFreshStoreVerifiesAndRecordsNothing) {
  EXPECT_TRUE(verify());
  EXPECT_TRUE(events().empty());
  EXPECT_EQ(status()["log_integrity_hash"], kEmptyHash);
}

TEST_F(SecureLog, EachHashChainsThePreviousOneWithTheEntrysReplyForm) {
  log("first", {{"zeta", "1"}, {"alpha", "2"}, {"Mid", "3"}}, "user-1");
  // Gives the second entry its own timestamp, one second after the 09:00:00 expected of the first.
  clock_->advance(std::chrono::seconds(1));
  log("second ünïcode \"quoted\"");
  auto answered = status();
  std::string previous = kEmptyHash;
  // Taken by copy because the hash is erased below, while the answer is still needed whole
  // afterwards.
  for (auto entry : answered["audit_trail"]) {
    auto hash = entry["hash"].get<std::string>();
    entry.erase("hash");
    // The previous hash goes in as its hex text, not as raw bytes. For the first entry that text
    // is the start constant, for the second it is the first entry's hash.
    EXPECT_EQ(hash, platform::sha256_hex(previous + ipc::to_compact(entry)));
    previous = hash;
  }
  // The reported head is the hash of the newest entry.
  EXPECT_EQ(answered["log_integrity_hash"], previous);
  auto first = answered["audit_trail"][0];
  // Sent as zeta, alpha, Mid. Upper case letters have smaller byte values than lower case ones, so
  // Mid comes first. The order is part of the hashed text, so another one would give another hash.
  EXPECT_EQ(ipc::to_compact(first["metadata"]), R"({"Mid":"3","alpha":"2","zeta":"1"})")
      << "metadata in byte order of its keys";
  EXPECT_EQ(first["user_id"], "user-1");
  EXPECT_TRUE(first["session_id"].is_null());
  EXPECT_EQ(first["timestamp"], "2026-03-01T09:00:00Z");
  EXPECT_TRUE(verify());
  EXPECT_TRUE(events().empty());
}

// An append has to read the head, hash and store the new head as one step. If two threads chained
// onto the same head, the recomputed chain would no longer match, and a lost entry would show in
// the count of 8 * 50 = 400.
TEST_F(SecureLog, AppendsFromEightThreadsAllLandOnOneChain) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([this, t] {
      for (int i = 0; i < 50; ++i) {
        security_hardening::log_security_event(security_hardening::LogLevel::Info, "load",
                                               std::to_string(t) + ":" + std::to_string(i), "test",
                                               {}, {}, {});
      }
    });
  }
  // All writers must be finished before the trail is counted and checked.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(status()["audit_trail"].size(), 400u);
  EXPECT_TRUE(verify());
}

TEST_F(SecureLog, TamperedCopiesFailTheCheck) {
  for (int i = 0; i < 5; ++i) log("entry " + std::to_string(i), {{"n", std::to_string(i)}});
  auto intact = trail();
  auto head = intact.back().hash;
  // Asserted first, since the failures below mean nothing unless the unaltered chain passes with
  // the same start and head.
  ASSERT_TRUE(security_hardening::check_chain(intact, kEmptyHash, head).intact);
  using Tamper = std::function<void(std::deque<AuditTrailEntry>&)>;
  // A change to the last entry, or its removal, has no later entry to contradict it and is caught
  // by the head alone; a missing first entry is caught by the start. The shift by one nanosecond
  // shows that timestamps are hashed at full precision. The last change appends one character to
  // an otherwise correct hash, so a comparison of prefixes would not be enough.
  std::vector<Tamper> changes = {
      [](auto& t) { t.front().message = "changed"; },
      [](auto& t) { t.back().message += "!"; },
      [](auto& t) { t[2].level = security_hardening::LogLevel::Critical; },
      [](auto& t) { t[2].timestamp += std::chrono::nanoseconds(1); },
      [](auto& t) { t.front().metadata["n"] = "9"; },
      [](auto& t) { t.back().metadata["extra"] = ""; },
      [](auto& t) { std::swap(t[1], t[2]); },
      [](auto& t) { t.pop_back(); },
      [](auto& t) { t.erase(t.begin()); },
      [](auto& t) { t[3].hash = security_hardening::chain_hash(t[2].hash, t[3]) + "0"; },
  };
  for (std::size_t i = 0; i < changes.size(); ++i) {
    SCOPED_TRACE(i);
    // A fresh copy each time, so that every change is judged alone.
    auto copy = intact;
    changes[i](copy);
    EXPECT_FALSE(security_hardening::check_chain(copy, kEmptyHash, head).intact);
  }
  // An empty trail passes only when the head equals the start, which tells a log that never had
  // entries from one that was emptied.
  EXPECT_FALSE(security_hardening::check_chain({}, kEmptyHash, head).intact) << "every entry cut";
  EXPECT_TRUE(security_hardening::check_chain({}, kEmptyHash, kEmptyHash).intact);
}

TEST_F(SecureLog, ATamperedStoreFailsEachCheckWithOneCriticalEvent) {
  for (int i = 0; i < 3; ++i) log("entry " + std::to_string(i));
  // Read before the forgery. The stored head stays as it was, and the event must report it as the
  // expected hash.
  auto stored_head = status()["log_integrity_hash"].get<std::string>();
  with_store([](security_hardening::HardeningContents& c) {
    c.logging.audit_trail[1].message = "forged";
  });
  // Recomputed from the forged trail, this is the hash that the event must give as the current
  // one.
  auto recomputed =
      security_hardening::check_chain(trail(), kEmptyHash, stored_head).recomputed_head;
  // Each failed check records its own event, so the second call leaves two. Both carry the same
  // texts and hashes because the store does not change between the calls.
  for (int call = 1; call <= 2; ++call) {
    EXPECT_FALSE(verify());
    auto recorded = events();
    ASSERT_EQ(recorded.size(), static_cast<std::size_t>(call));
    EXPECT_EQ(recorded[0]["event_type"], "LogTampering");
    EXPECT_EQ(recorded[0]["severity"], "Critical");
    EXPECT_EQ(recorded[0]["description"], "Log integrity verification failed");
    EXPECT_EQ(recorded[0]["source"], "secure_logging");
    EXPECT_EQ(
        ipc::to_compact(recorded[0]["details"]),
        R"({"expected_hash":")" + stored_head + R"(","current_hash":")" + recomputed + R"("})");
  }
  EXPECT_EQ(success("get_security_hardening_dashboard")["security_events"]["critical_events"], 2);
  EXPECT_EQ(success("get_hardening_metrics")["log_integrity_checks"], 0);
}

TEST_F(SecureLog, TheTrailKeepsItsNewestAndStillVerifies) {
  // Five more than the list holds, so entries 0 to 4 are dropped and "entry 5" becomes the oldest.
  const auto logged = security_hardening::kListCapacity + 5;
  for (std::size_t i = 0; i < logged; ++i) log("entry " + std::to_string(i));
  auto answered = status();
  ASSERT_EQ(answered["audit_trail"].size(), security_hardening::kListCapacity);
  EXPECT_EQ(answered["audit_trail"].front()["message"], "entry 5");
  EXPECT_EQ(answered["audit_trail"].back()["message"], "entry " + std::to_string(logged - 1));
  EXPECT_TRUE(verify());
  EXPECT_TRUE(events().empty());

  auto kept = trail();
  auto head = answered["log_integrity_hash"].get<std::string>();
  // Entry 5 was hashed onto the hash of entry 4, which is gone. Trimming therefore has to move the
  // chain start to that hash, or the kept entries could not be verified.
  auto start =
      with_store([](const security_hardening::HardeningContents& c) { return c.log_chain_start; });
  EXPECT_TRUE(security_hardening::check_chain(kept, start, head).intact);
  EXPECT_FALSE(security_hardening::check_chain(kept, kEmptyHash, head).intact)
      << "not from the old start";
  auto changed = kept;
  changed[0].message = "forged";
  EXPECT_FALSE(security_hardening::check_chain(changed, start, head).intact);

  // Removes the oldest entry as trimming does but leaves the chain start where it was. That
  // difference is what tells a deletion from ordinary trimming.
  with_store([](security_hardening::HardeningContents& c) {
    c.logging.audit_trail.erase(c.logging.audit_trail.begin());
  });
  EXPECT_FALSE(verify()) << "the oldest kept entry cut";
}

TEST(LogMasking, MessagesHideEveryValueAfterAMarker) {
  struct Case {
    const char* message;
    const char* masked;
  };
  // A marker counts in either case and as the end of a longer word, so "monkey=" is masked, but
  // "keyboard:" is not, since no separator follows the marker. A plain value ends at a blank, tab,
  // newline, '&', ',' or ';'. A quoted one is hidden with its quotes, and to the end of the text
  // if unclosed. Scheme words such as Bearer stay visible and the token after them is hidden. In
  // the last case that token ends where the next marker begins, giving "***Password: ***".
  for (const auto& [message, masked] : std::vector<Case>{
           {"user logged in", "user logged in"},
           {"password=hunter2", "password=***"},
           {"PASSWORD=hunter2 ok", "PASSWORD=*** ok"},
           {"Password=a&next=1", "Password=***&next=1"},
           {"token=abc;rest", "token=***;rest"},
           {"ToKeN=abc,rest", "ToKeN=***,rest"},
           {"api_key=k1\tz", "api_key=***\tz"},
           {"API_KEY=k1\nz", "API_KEY=***\nz"},
           {"secret=s3 Secret=s4", "secret=*** Secret=***"},
           {"client_SECRET=xyz", "client_SECRET=***"},
           {"password=\"two words\" after", "password=*** after"},
           {"token='a;b,c' after", "token=*** after"},
           {"key=\"unclosed value", "key=***"},
           {"password= empty", "password= ***"},
           {"password=", "password=***"},
           {"key=a key=b", "key=*** key=***"},
           {"monkey=banana", "monkey=***"},
           {"passwords are fine", "passwords are fine"},
           // ':' as well as '=', blanks around the separator, quoted keys, schemes and tokens
           {"Password: hunter2 ok", "Password: *** ok"},
           {"password : hunter2", "password : ***"},
           {"pass=hunter2", "pass=***"},
           {"PWD:hunter2", "PWD:***"},
           {R"({"password":"hunter2","user":"al"})", R"({"password":***,"user":"al"})"},
           {R"({'access_token': 'abc', 'n': 1})", R"({'access_token': ***, 'n': 1})"},
           {R"({"API_KEY" : "k1"})", R"({"API_KEY" : ***})"},
           {"Authorization: Bearer eyJhbGci.x.y done", "Authorization: Bearer *** done"},
           {"authorization=basic dXNlcjpw", "authorization=basic ***"},
           {"Auth: s3cr3t", "Auth: ***"},
           {"sent with bearer abc123;", "sent with bearer ***;"},
           {"api-key: k1", "api-key: ***"},
           {"db_credential=c1", "db_credential=***"},
           {"keyboard: fine, passport fine", "keyboard: fine, passport fine"},
           {"token is fine", "token is fine"},
           {"bearer aPassword: 'x y' z", "bearer ***Password: *** z"},
       }) {
    EXPECT_EQ(security_hardening::mask_message(message), masked) << message;
  }
}

// A marker in the key hides the whole value, even an empty one, and keeps no scheme word: "Bearer
// p9" becomes "***". Values under other keys are masked like messages, so only the token inside
// "note" disappears.
TEST(LogMasking, MetadataUnderSecretKeysIsHiddenWhole) {
  std::map<std::string, std::string> metadata{
      {"Password", "p1"},
      {"db_passwd", "p2"},
      {"AuthToken", "p3"},
      {"CLIENT_SECRET", "p4"},
      {"apiKey", "p5"},
      {"KEY", ""},
      {"note", "see token=p6 here"},
      {"user", "alice"},
      {"pass", "p7"},
      {"pwd", "p8"},
      {"Authorization", "Bearer p9"},
      {"session_cookie", "p10"},
      {"credentials", "p11"},
  };
  std::map<std::string, std::string> expected{
      {"Password", "***"},
      {"db_passwd", "***"},
      {"AuthToken", "***"},
      {"CLIENT_SECRET", "***"},
      {"apiKey", "***"},
      {"KEY", "***"},
      {"note", "see token=*** here"},
      {"user", "alice"},
      {"pass", "***"},
      {"pwd", "***"},
      {"Authorization", "***"},
      {"session_cookie", "***"},
      {"credentials", "***"},
  };
  EXPECT_EQ(security_hardening::mask_metadata(metadata), expected);
}

TEST_F(SecureLog, NoMaskedValueReachesAnyReply) {
  // Puts a different secret into each route: plain message text, an authorization scheme, a
  // telling metadata key, a marker inside a harmless key's value, and JSON text.
  log("login password=Hunter2Secret for Token=T0kenValue, Authorization: Bearer B3arerValue",
      {{"session_token", "S3ssionValue"},
       {"detail", "api_key=K3yValue"},
       {"pass", "Pa55Value"},
       {"body", R"({"password":"J5onValue"})"}});
  // Three replies are searched as one text, so a secret kept out of the trail but repeated in an
  // event or on the dashboard would still be found.
  auto replies = ipc::to_compact(status()) + ipc::to_compact(events()) +
                 ipc::to_compact(success("get_security_hardening_dashboard"));
  for (const char* value : {"Hunter2Secret", "T0kenValue", "S3ssionValue", "K3yValue",
                            "B3arerValue", "Pa55Value", "J5onValue"}) {
    EXPECT_EQ(replies.find(value), std::string::npos) << value;
  }
  auto entry = status()["audit_trail"][0];
  EXPECT_EQ(entry["message"], "login password=*** for Token=***, Authorization: Bearer ***");
  EXPECT_EQ(entry["category"], "auth");
  EXPECT_EQ(entry["source"], "test");
  // The chain covers the masked text that is stored. Hashing before masking would make this check
  // fail.
  EXPECT_TRUE(verify());
}

}  // namespace
}  // namespace hx::test
