// The registry of encrypted files: its file, its reading rules, its removals, and changes from
// several threads at once.

#include <atomic>
#include <set>
#include <thread>

#include "encryption_fixture.h"
#include "fakes/fixed_clock.h"
#include "fakes/scoped_fake.h"
#include "fakes/scripted_random.h"
#include "modules/encryption/encrypted_files_registry.h"
#include "modules/encryption/file_encryption.h"
#include "platform/time_text.h"
#include "support/temp_folder.h"

namespace hx::test {
namespace {

namespace fs = std::filesystem;
using ipc::Json;

// The result is unwrapped without a check, so the text has to be a valid RFC 3339 time.
platform::SystemTime at(const char* text) {
  return platform::parse_rfc3339(text).value();
}

// One entry as the registry file holds it.
std::string entry_text(const std::string& id, const std::string& path,
                       const char* last_accessed = "null") {
  // The path goes through Json to be quoted and escaped, while `last_accessed` is pasted in as raw
  // JSON, so a time would need its own quotes. The +02:00 offset lets a test see the conversion to
  // UTC, and 73 is 5 bytes plus the container's 68.
  return R"({"id": ")" + id + R"(", "original_name": "a.txt", "encrypted_path": )" +
         Json(path).dump() +
         R"(, "original_size": 5, "encrypted_size": 73, "algorithm": "AES-256-GCM", )"
         R"("encrypted_at": "2024-01-01T10:00:00+02:00", "last_accessed": )" +
         last_accessed + "}";
}

// Most tests here write the registry file by hand and then look at it through the module, which
// gives them states that the commands alone would not produce, such as damage, duplicates and odd
// paths.
class Registry : public EncryptionCommands {
 protected:
  void write_registry(const std::string& text) { write_file(registry_file(), text); }
  void write_entries(const std::vector<std::string>& entries) {
    std::string list;
    // The comma goes before each entry but the first, so an empty list of entries gives a valid
    // empty array.
    for (const auto& entry : entries) list += (list.empty() ? "" : ",") + entry;
    write_registry(R"({"files": [)" + list + "]}");
  }
  std::vector<std::string> ids() {
    std::vector<std::string> out;
    for (const auto& entry : encryption::load_encrypted_files()) out.push_back(entry.id);
    return out;
  }
  // The magic is real but what follows is not, which is enough for listing and deleting; such a
  // file cannot be decrypted.
  std::string container(const std::string& name) {
    write_file(file(name), "HLVRIX01 a container's bytes");
    return file(name);
  }
};

TEST_F(Registry, WithNoFileNothingIsListedAndNothingCreated) {
  EXPECT_EQ(listed(), Json::array());
  // Reading must not create the application's folder as a side effect.
  EXPECT_FALSE(fs::exists(appdata()));
  EXPECT_EQ(failure("remove_encrypted_file", {{"fileId", "x"}, {"deleteFile", true}}),
            "File not found in records");
  EXPECT_FALSE(fs::exists(appdata())) << "a failed removal writes nothing";
}

TEST_F(Registry, TheFileHoldsTheEntriesFieldsInOrderOwnerOnly) {
  // The time has two decimals here and three in the file, so .12 is written as ".120".
  ScopedFake<FixedClock> clock(at("2026-12-17T10:11:12.12Z"));
  ScopedFake<ScriptedRandom> random;
  random->append(std::vector<std::uint8_t>(44, 7));     // salt and nonce
  // In the UUID the seventh byte turns from 0xAB to 0x4B for the version; the ninth already has
  // the right variant bits and stays "ab".
  random->append(std::vector<std::uint8_t>(16, 0xab));  // the entry's id
  write_file(file("a.txt"), "hello");
  encrypt(file("a.txt"));
  const std::string expected = R"({
  "files": [
    {
      "id": "abababab-abab-4bab-abab-abababababab",
      "original_name": "a.txt",
      "encrypted_path": )" + Json(file("a.txt.enc")).dump() +
                               R"(,
      "original_size": 5,
      "encrypted_size": 73,
      "algorithm": "AES-256-GCM",
      "encrypted_at": "2026-12-17T10:11:12.120Z",
      "last_accessed": null
    }
  ]
})";
  // The exact text pins down field order and indentation, which a comparison of parsed JSON could
  // miss.
  EXPECT_EQ(read_file(registry_file()), expected);
  EXPECT_EQ(mode_of(registry_file()), 0600u);
  EXPECT_EQ(mode_of(registry_folder()), 0700u);
  EXPECT_EQ(listed(), Json::parse(expected)["files"]);
}

TEST_F(Registry, ReadsEntriesAsWrittenAndTheWholeFileAsNothingWhenAnyPartIsWrong) {
  // The container exists, so an empty result below comes from the registry's text and not from a
  // vanished file.
  const std::string path = container("a.txt.enc");
  const std::string good = entry_text("one", path);
  // `last_accessed` is left out as well, but that field is optional, so the missing algorithm is
  // what makes this entry invalid.
  const std::string no_algorithm = R"({"id": "two", "original_name": "a", "encrypted_path": )" +
                                   Json(path).dump() +
                                   R"(, "original_size": 5, "encrypted_size": 73, )"
                                   R"("encrypted_at": "2024-01-01T08:00:00Z"})";
  // Unknown keys are ignored. Any other fault empties the whole list: a good entry beside a bad
  // one is not returned either, and neither is one followed by a second `files`, stray text or a
  // missing brace. The last case turns the size 5 into -5.
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {R"({"files": [)" + good + "]}", {"one"}},
      {R"({"version": 3, "files": [)" + good + R"(], "extra": {}})", {"one"}},
      {R"({"files": [)" + good + "," + no_algorithm + "]}", {}},
      {R"({"files": []})", {}},
      {R"({"files": [)" + good + R"(], "files": []})", {}},
      {R"({"files": [)" + good + "]} trailing", {}},
      {R"({"files": [)" + good + "]", {}},
      {R"({"files": {}})", {}},
      {R"({"fils": []})", {}},
      {R"([[]])", {}},
      {"", {}},
      {"\xff", {}},
      {R"({"files": [)" +
           entry_text("neg", path).replace(entry_text("neg", path).find("5,"), 1, "-5") + "]}",
       {}},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    write_registry(text);
    EXPECT_EQ(ids(), expected);
  }
}

TEST_F(Registry, AnEntryWithoutLastAccessedIsWrittenBackWithNull) {
  const std::string path = container("a.txt.enc");
  std::string without = entry_text("one", path);
  // The erased text, from its comma to the end of null, is 23 characters long.
  without.erase(without.find(R"(, "last_accessed": null)"), 23);
  write_entries({without});
  const Json entries = listed();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]["last_accessed"], nullptr);
  // 10:00 at +02:00 is 08:00 in UTC.
  EXPECT_EQ(entries[0]["encrypted_at"], "2024-01-01T08:00:00Z") << "converted to UTC";
  write_file(file("b.txt"), "b");
  // Encrypting another file makes the module save the list, which writes the old entry out again
  // with all eight of its fields.
  encrypt(file("b.txt"));
  const Json saved = Json::parse(read_file(registry_file()));
  EXPECT_EQ(saved["files"][0]["last_accessed"], nullptr);
  EXPECT_EQ(saved["files"][0].size(), 8u);
  EXPECT_EQ(saved["files"][1]["original_name"], "b.txt");
}

// Entries recorded twice for one container, as earlier versions left them, stay readable; the
// next encryption to that container leaves it one entry, and the others as they were.
TEST_F(Registry, AnEncryptionLeavesItsContainerOneEntryEvenAfterEarlierDuplicates) {
  write_file(file("a.txt"), "content");
  const std::string path = container("a.txt.enc");
  // The unrelated entry stands between the two duplicates, so the test also shows that removing
  // both leaves their neighbour alone.
  write_entries({entry_text("old-1", path), entry_text("other", container("b.txt.enc")),
                 entry_text("old-2", path)});
  EXPECT_EQ(ids(), (std::vector<std::string>{"old-1", "other", "old-2"}));
  encrypt(file("a.txt"));
  const auto entries = encryption::load_encrypted_files();
  ASSERT_EQ(entries.size(), 2u);
  // The kept entry moves to the front because both old ones are gone; the new one is added at the
  // end.
  EXPECT_EQ(entries[0].id, "other");
  EXPECT_EQ(entries[1].encrypted_path, path);
  EXPECT_NE(entries[1].id, "old-1");
  EXPECT_NE(entries[1].id, "old-2");
  EXPECT_EQ(listed().size(), 2u);
}

TEST_F(Registry, VanishedContainersAreHiddenButKept) {
  const std::string path = container("a.txt.enc");
  write_entries({entry_text("one", path), entry_text("gone", file("gone.enc"))});
  const std::string before = read_file(registry_file());
  ASSERT_EQ(listed().size(), 1u);
  EXPECT_EQ(listed()[0]["id"], "one");
  // Listing filters its answer without pruning the file, so a container that comes back, as on a
  // drive attached again, is listed once more.
  EXPECT_EQ(read_file(registry_file()), before);
  container("gone.enc");
  EXPECT_EQ(listed().size(), 2u);
}

TEST_F(Registry, DecryptionDropsTheEntryAndKeepsTheContainer) {
  write_file(file("a.txt"), "content");
  write_file(file("b.txt"), "other");
  encrypt(file("a.txt"));
  encrypt(file("b.txt"));
  decrypt(file("a.txt.enc"));
  const Json entries = listed();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]["original_name"], "b.txt");
  EXPECT_TRUE(fs::exists(file("a.txt.enc")));
  // Entries live in the file alone: a program started afresh lists the same.
  ipc::Registry again;
  // Commands registered afresh and called through their own dispatcher stand for a restarted
  // program; an equal answer shows that the list was read from disk.
  encryption::register_encryption_commands(again);
  DispatchHarness restarted(again);
  EXPECT_EQ(restarted.call("get_encrypted_files").value, entries);
}

TEST_F(Registry, ADamagedFileIsKeptAsideWhileTheNewListIsSaved) {
  // The name of the file set aside contains the time, so the clock is fixed to make that name
  // known and to put both damages in the same second.
  ScopedFake<FixedClock> clock(at("2026-12-17T10:11:12Z"));
  write_registry("{\"files\": [ damaged by a crash");
  EXPECT_EQ(listed(), Json::array());
  EXPECT_EQ(read_file(registry_file()), "{\"files\": [ damaged by a crash") << "reading keeps it";

  write_file(file("a.txt"), "content");
  // The capture covers the encryption alone, so the comparison shows that it prints this one line
  // and nothing else to stderr.
  testing::internal::CaptureStderr();
  encrypt(file("a.txt"));
  const std::string notes = testing::internal::GetCapturedStderr();
  const fs::path aside = registry_folder() / "encrypted_files.json.damaged-20261217T101112Z";
  EXPECT_EQ(notes,
            "Moved the damaged registry of encrypted files aside to " + aside.string() + "\n");
  EXPECT_EQ(read_file(aside), "{\"files\": [ damaged by a crash");
  EXPECT_EQ(listed().size(), 1u);

  // A second damage within the same second takes the next free name.
  write_registry("not JSON either");
  testing::internal::CaptureStderr();
  encrypt(file("a.txt"));
  // This ends the capture; the second note is not compared.
  testing::internal::GetCapturedStderr();
  // The first damaged copy must survive the second, which is why the later one gets the suffix
  // "-2".
  EXPECT_EQ(read_file(aside), "{\"files\": [ damaged by a crash");
  EXPECT_EQ(read_file(aside.string() + "-2"), "not JSON either");
  // The unreadable list counts as empty, so the new one holds just the entry of this encryption.
  EXPECT_EQ(listed().size(), 1u);
}

TEST_F(Registry, EightEncryptionsAtOnceGiveEightEntries) {
  for (int i = 0; i < 8; ++i) write_file(file("f" + std::to_string(i)), std::string(i, 'x'));
  std::vector<std::thread> threads;
  // Atomic because the threads may add to it at the same time.
  std::atomic<int> failures = 0;
  for (int i = 0; i < 8; ++i) {
    // `i` is captured by value since the loop goes on changing it while the thread runs. Each
    // encryption reads the list, adds an entry and saves it; if two of these overlapped, the later
    // save would drop the other's entry.
    threads.emplace_back([&, i] {
      if (!encryption::encrypt_file(file("f" + std::to_string(i)), "pw")) ++failures;
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
  // A set counts distinct names, so a lost entry cannot be hidden by another one recorded twice.
  std::set<std::string> names;
  for (const auto& entry : listed()) names.insert(entry["original_name"]);
  EXPECT_EQ(names.size(), 8u);
}

TEST_F(Registry, RemovalWithAndWithoutTheContainer) {
  const std::string kept = container("kept.enc");
  const std::string deleted = container("deleted.enc");
  write_entries({entry_text("keep", kept), entry_text("delete", deleted),
                 entry_text("gone", file("gone.enc")), entry_text("other", container("o.enc"))});

  EXPECT_EQ(success("remove_encrypted_file", {{"fileId", "keep"}, {"deleteFile", false}}), nullptr);
  EXPECT_TRUE(fs::exists(kept));
  EXPECT_EQ(success("remove_encrypted_file", {{"fileId", "delete"}, {"deleteFile", true}}),
            nullptr);
  EXPECT_FALSE(fs::exists(deleted));
  // A container that has already vanished does not stop the removal, even when deletion is asked
  // for.
  EXPECT_EQ(success("remove_encrypted_file", {{"fileId", "gone"}, {"deleteFile", true}}), nullptr);
  EXPECT_EQ(ids(), std::vector<std::string>{"other"});

  const std::string before = read_file(registry_file());
  EXPECT_EQ(failure("remove_encrypted_file", {{"fileId", "unknown"}, {"deleteFile", true}}),
            "File not found in records");
  // Ids are compared exactly, so a different case matches nothing and the entry "other" stays.
  EXPECT_EQ(failure("remove_encrypted_file", {{"fileId", "OTHER"}, {"deleteFile", true}}),
            "File not found in records");
  EXPECT_EQ(read_file(registry_file()), before);
}

TEST_F(Registry, AnIdGivenTwiceLosesBothEntriesAndOnlyTheFirstContainer) {
  const std::string first = container("first.enc");
  const std::string second = container("second.enc");
  // The twins share an id but name different containers, with an unrelated entry between them.
  write_entries({entry_text("twin", first), entry_text("single", container("s.enc")),
                 entry_text("twin", second)});
  success("remove_encrypted_file", {{"fileId", "twin"}, {"deleteFile", true}});
  EXPECT_FALSE(fs::exists(first));
  // One request deletes at most one file: the second container stays although its entry goes.
  EXPECT_TRUE(fs::exists(second));
  EXPECT_EQ(ids(), std::vector<std::string>{"single"});
}

// An edited registry can name any file; only a container itself is ever deleted.
TEST_F(Registry, AnEntryNamingAnythingButAContainerLeavesItInPlace) {
  write_file(file("thesis.docx"), "years of work");
  // The link's target begins with the magic, so what gets the link refused is that it is a link,
  // not the bytes behind it.
  write_file(file("target.enc"), "HLVRIX01 reached through a link");
  fs::create_symlink(file("target.enc"), file("link.enc"));
  fs::create_directory(file("folder.enc"));
  write_entries({entry_text("plain", file("thesis.docx")), entry_text("link", file("link.enc")),
                 entry_text("folder", file("folder.enc"))});
  const std::string before = read_file(registry_file());
  const std::pair<const char*, const char*> cases[] = {
      {"plain", "Failed to delete encrypted file: not a Halvorix encrypted file"},
      {"link", "Failed to delete encrypted file: not a regular file"},
      {"folder", "Failed to delete encrypted file: not a regular file"},
  };
  for (const auto& [id, text] : cases)
    EXPECT_EQ(failure("remove_encrypted_file", {{"fileId", id}, {"deleteFile", true}}), text);
  EXPECT_EQ(read_file(file("thesis.docx")), "years of work");
  EXPECT_EQ(read_file(file("target.enc")), "HLVRIX01 reached through a link");
  EXPECT_TRUE(fs::is_symlink(file("link.enc")));
  EXPECT_TRUE(fs::is_directory(file("folder.enc")));
  // A refused deletion keeps the entry too, so the registry still matches what is on disk.
  EXPECT_EQ(read_file(registry_file()), before);
  // Without deleting, the entry goes and the file stays.
  success("remove_encrypted_file", {{"fileId", "plain"}, {"deleteFile", false}});
  EXPECT_EQ(read_file(file("thesis.docx")), "years of work");
}

}  // namespace
}  // namespace hx::test
