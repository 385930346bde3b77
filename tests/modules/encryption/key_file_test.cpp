// Key files: what export writes, what import accepts and refuses, and the lines they print.

#include <sys/stat.h>

#include <functional>
#include <sstream>

#include "encryption_fixture.h"
#include "fakes/fixed_clock.h"
#include "fakes/scoped_fake.h"
#include "fakes/scripted_random.h"
#include "independent_crypto.h"
#include "modules/encryption/key_file.h"
#include "platform/base64.h"
#include "platform/time_text.h"

namespace hx::test {
namespace {

namespace fs = std::filesystem;
using ipc::Json;

// The helpers go through the commands and share one default password, so a test names a password
// just where it matters. Tests that check the printed line call the module's functions directly
// and pass a stream of their own.
class KeyFiles : public EncryptionCommands {
 protected:
  Json export_key(const std::string& path, const std::string& password = "export pw") {
    return success("export_encryption_keys", {{"filePath", path}, {"exportPassword", password}});
  }
  std::string import_failure(const std::string& path, const std::string& password = "export pw") {
    return failure("import_encryption_keys", {{"filePath", path}, {"importPassword", password}});
  }
  Json import_key(const std::string& path, const std::string& password = "export pw") {
    return success("import_encryption_keys", {{"filePath", path}, {"importPassword", password}});
  }
  // A key file as exported, with one field replaced.
  std::string edited(const Json& exported, const std::string& field, const Json& value) {
    // The change is made on a copy, so each edited file differs from the exported one in a single
    // field. A field name the export does not have is added.
    Json copy = exported;
    copy[field] = value;
    const std::string path = file("edited-" + std::to_string(++edits_) + ".json");
    write_file(path, copy.dump(2));
    return path;
  }
  // Numbers the edited files, the first being "edited-1.json", so that an edit does not overwrite
  // an earlier one.
  int edits_ = 0;
};

TEST_F(KeyFiles, ExportWritesTheKeyFileFieldsInOrderAndPrintsOneLine) {
  // The half second shows how the time is written: three decimals and the offset "+00:00", giving
  // "12.500+00:00".
  ScopedFake<FixedClock> clock(platform::parse_rfc3339("2026-12-17T10:11:12.5Z").value());
  ScopedFake<ScriptedRandom> random;
  // Each role has its own byte value, so bytes drawn for the wrong purpose would show in the
  // expected text.
  std::vector<std::uint8_t> salt(32, 0x11), key(32, 0x22), nonce(12, 0x33), id(16, 0x44);
  // The order is the one in which export draws them: salt, key, nonce, id. A change to that order
  // in the module has to be made here too.
  for (const auto& bytes : {salt, key, nonce, id}) random->append(bytes);
  std::ostringstream out;
  auto exported = encryption::export_encryption_keys(file("key.json"), "export pw", out);
  ASSERT_TRUE(exported) << exported.error();

  const std::string as_text(salt.begin(), salt.end());
  // The expected wrapping is computed apart from the module: PBKDF2 turns password and salt into a
  // wrapping key, which seals the 32-byte key under the nonce. The result is 48 bytes, 32 of
  // ciphertext and 16 of tag.
  const std::string wrapped = aes_256_gcm(pbkdf2_sha256("export pw", as_text),
                                          std::string(12, '\x33'), std::string(32, '\x22'));
  // Sixteen bytes of 0x44 become a version 4 UUID. The version digit is 4 already, while the
  // variant bits turn the ninth byte from 0x44 into 0x84, hence "8444" in the fourth group.
  const std::string expected = R"({
  "version": "1.0",
  "exported_at": "2026-12-17T10:11:12.500+00:00",
  "key_id": "44444444-4444-4444-8444-444444444444",
  "encrypted_key": ")" + platform::base64_encode(std::string(12, '\x33')) +
                               ":" + platform::base64_encode(wrapped) + R"(",
  "algorithm": "AES-256-GCM",
  "salt": ")" + platform::base64_encode(as_text) +
                               R"(",
  "iterations": 100000
})";
  // Comparing text rather than parsed JSON also fixes the field order, the indentation and the
  // absence of a final newline.
  EXPECT_EQ(read_file(file("key.json")), expected);
  EXPECT_EQ(ipc::encode(*exported), Json::parse(expected));
  EXPECT_EQ(out.str(), "Exported encryption key 44444444-4444-4444-8444-444444444444 to " +
                           file("key.json") + "\n");
  struct stat info {};
  ::stat(file("key.json").c_str(), &info);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
}

// A key file opens the key with its password alone: whatever it replaces, a file another user
// may read or a link to one, it is owner-only, and the link's target stays as it was.
TEST_F(KeyFiles, AKeyFileIsOwnerOnlyWhateverItReplaces) {
  write_file(file("shared.txt"), "the link's target");
  ::chmod(file("shared.txt").c_str(), 0644);
  // `make` prepares what stands at the path before the export: nothing, a file others can read, a
  // link to a file, or a link to nothing.
  struct Case {
    std::string name;
    std::function<void(const std::string&)> make;
  };
  const std::vector<Case> cases{
      {"new.json", [](const std::string&) {}},
      {"readable.json",
       [](const std::string& path) {
         write_file(path, "older");
         ::chmod(path.c_str(), 0644);
       }},
      {"link.json", [&](const std::string& path) { fs::create_symlink(file("shared.txt"), path); }},
      {"dangling.json",
       [&](const std::string& path) { fs::create_symlink(file("nowhere.txt"), path); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.make(file(c.name));
    export_key(file(c.name));
    struct stat info {};
    // lstat looks at the name itself. With stat, a link left in place would pass as the regular
    // file it points to.
    ASSERT_EQ(::lstat(file(c.name).c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0600u);
  }
  EXPECT_EQ(read_file(file("shared.txt")), "the link's target");
  EXPECT_EQ(mode_of(file("shared.txt")), 0644u);
  // Writing through the dangling link would have created its target.
  EXPECT_FALSE(fs::exists(file("nowhere.txt")));
}

TEST_F(KeyFiles, AnExportedKeyImportsWithItsPasswordOnly) {
  // Both exports use the same password, so the differences checked next come from what is drawn at
  // random for each one.
  const Json first = export_key(file("one.json"));
  const Json second = export_key(file("two.json"));
  EXPECT_NE(first["salt"], second["salt"]);
  EXPECT_NE(first["encrypted_key"], second["encrypted_key"]);
  EXPECT_NE(first["key_id"], second["key_id"]);
  for (const char* field : {"salt", "encrypted_key"}) {
    const std::string text = first[field];
    // Base64 turns each 3 bytes, or part of them, into 4 characters: the 32-byte salt takes 44,
    // the 12-byte nonce 16 and the 48 sealed bytes 64, with one colon between the last two.
    EXPECT_EQ(text.size(), std::string(field) == "salt" ? 44u : 16u + 1u + 64u) << field;
  }
  EXPECT_EQ(import_key(file("one.json")),
            Json({{"success", true},
                  {"key_id", first["key_id"]},
                  {"message", "Successfully imported encryption key"}}));
  EXPECT_EQ(import_failure(file("one.json"), "another pw"),
            "Invalid password. Cannot decrypt key.");
}

TEST_F(KeyFiles, ImportPrintsOneLineWhateverThePathHolds) {
  // Printed raw, the newline would split the line and the escape sequence would clear a terminal.
  // The file really has this name; the printed line shows each control byte as \x and two hex
  // digits.
  const std::string path = file("my\nkey\x1b[2J.json");
  export_key(path);
  std::ostringstream out;
  auto imported = encryption::import_encryption_keys(path, "export pw", out);
  ASSERT_TRUE(imported);
  EXPECT_EQ(out.str(), "Imported encryption key " + imported->key_id + " from " +
                           file("my\\x0akey\\x1b[2J.json") + "\n");
}

// Each edit of a good key file with what import then answers.
TEST_F(KeyFiles, ImportRefusesEachFaultWithItsText) {
  const Json good = export_key(file("good.json"));
  const std::string encrypted_key = good["encrypted_key"];
  // Base64 has no colon, so the first one is sure to be the border between nonce and sealed key.
  const std::string nonce = encrypted_key.substr(0, encrypted_key.find(':'));
  const std::string sealed = encrypted_key.substr(encrypted_key.find(':') + 1);
  const std::string salt = good["salt"];
  const std::string wrong = "Invalid password. Cannot decrypt key.";
  // The field must split into exactly two parts at the colon. Bad encodings and nonce lengths get
  // texts of their own, while bytes that decode but fail to open, even too few to hold a tag, read
  // as a wrong password. The 44-character salt ends in one "=", so 43 characters lack padding, and
  // "B" before the "=" sets a bit that must be zero. 4294967296 is one more than a u32 holds.
  const std::vector<std::tuple<std::string, Json, std::string>> cases = {
      {"encrypted_key", nonce + sealed, "Malformed encrypted_key field"},
      {"encrypted_key", nonce + ":" + sealed + ":", "Malformed encrypted_key field"},
      {"encrypted_key", nonce + "::" + sealed, "Malformed encrypted_key field"},
      {"encrypted_key", platform::base64_encode("8 bytes!") + ":" + sealed,
       "Invalid nonce length: expected 12 bytes, got 8"},
      {"encrypted_key", platform::base64_encode(std::string(16, 'n')) + ":" + sealed,
       "Invalid nonce length: expected 12 bytes, got 16"},
      {"encrypted_key", nonce + ":" + platform::base64_encode("short"), wrong},
      {"encrypted_key", nonce + ":", wrong},
      {"encrypted_key", nonce + ":" + sealed.substr(0, 60) + "AAA=", wrong},
      {"encrypted_key", "AAA*:" + sealed,
       "Invalid nonce encoding: invalid character '*' at offset 3"},
      {"encrypted_key", nonce + ":" + sealed.substr(1),
       "Invalid ciphertext encoding: missing padding"},
      {"salt", salt.substr(0, 43), "Invalid salt encoding: missing padding"},
      {"salt", salt.substr(0, 20) + "*" + salt.substr(21),
       "Invalid salt encoding: invalid character '*' at offset 20"},
      {"salt", salt.substr(0, 20) + "\n" + salt.substr(20),
       "Invalid salt encoding: invalid byte 0x0A at offset 20"},
      {"salt", salt.substr(0, 42) + "B=", "Invalid salt encoding: non-zero padding bits"},
      {"salt", "", wrong},
      {"salt", platform::base64_encode(std::string(32, 's')), wrong},
      {"iterations", -5, "Invalid key file format: invalid value: integer `-5`, expected u32"},
      {"iterations", 4294967296,
       "Invalid key file format: invalid value: integer `4294967296`, expected u32"},
      {"iterations", "100000",
       "Invalid key file format: invalid type: string \"100000\", expected u32"},
      {"key_id", 5, "Invalid key file format: invalid type: integer `5`, expected a string"},
  };
  for (const auto& [field, value, text] : cases) {
    SCOPED_TRACE(field + " = " + value.dump());
    // Each case edits the good export afresh, so its text answers one fault and not a mixture.
    EXPECT_EQ(import_failure(edited(good, field, value)), text);
  }
  // The program keeps serving after each.
  EXPECT_EQ(import_key(file("good.json"))["key_id"], good["key_id"]);
}

TEST_F(KeyFiles, ImportChecksTheFileNotItsVersionAlgorithmOrIterations) {
  const Json good = export_key(file("good.json"));
  // Derivation always takes 100,000 iterations, whatever the file says.
  EXPECT_EQ(import_key(edited(good, "iterations", 5))["key_id"], good["key_id"]);
  EXPECT_EQ(import_key(edited(good, "version", "9.9"))["key_id"], good["key_id"]);
  EXPECT_EQ(import_key(edited(good, "algorithm", "ROT13"))["key_id"], good["key_id"]);
  EXPECT_EQ(import_key(edited(good, "comment", "unknown keys are ignored"))["key_id"],
            good["key_id"]);

  // The value is not used for the derivation, yet the field has to be present.
  Json missing = good;
  missing.erase("iterations");
  write_file(file("missing.json"), missing.dump());
  EXPECT_EQ(import_failure(file("missing.json")),
            "Invalid key file format: missing field `iterations`");
  // The key file must be a single JSON value; a second one after it is refused even though the
  // first is good.
  write_file(file("trailing.json"), good.dump() + " {}");
  // rfind from position 0 matches at the start alone, so this compares the prefix and leaves the
  // rest of the message open.
  EXPECT_EQ(import_failure(file("trailing.json")).rfind("Invalid key file format: ", 0), 0u);
  // A Json object holds one value for each name, so the duplicate is spliced in as text: substr(1)
  // drops the opening brace, which the new beginning supplies.
  write_file(file("twice.json"), R"({"salt": "x", )" + good.dump().substr(1));
  EXPECT_EQ(import_failure(file("twice.json")), "Invalid key file format: duplicate field `salt`");
  write_file(file("spaced.json"), "\n  " + good.dump(4) + "\n\n");
  EXPECT_EQ(import_key(file("spaced.json"))["key_id"], good["key_id"]);
}

TEST_F(KeyFiles, FilesThatCannotBeReadOrWrittenFailWithTheirReason) {
  ASSERT_EQ(::mkfifo(file("pipe").c_str(), 0600), 0);
  fs::create_directory(file("folder"));
  // 0xE9 opens a three-byte UTF-8 sequence, but a quote follows it, so the file is refused as text
  // before its JSON is looked at.
  write_file(file("latin1.json"), "{\"key_id\": \"caf\xe9\"}");
  EXPECT_EQ(import_failure(file("missing.json")), "Failed to read file: No such file or directory");
  EXPECT_EQ(import_failure(file("pipe")), "Failed to read file: Not a regular file");
  EXPECT_EQ(import_failure(file("folder")), "Failed to read file: Is a directory");
  EXPECT_EQ(import_failure(file("latin1.json")),
            "Failed to read file: stream did not contain valid UTF-8");

  const auto write_failure = [&](const std::string& path) {
    return failure("export_encryption_keys", {{"filePath", path}, {"exportPassword", "pw"}});
  };
  // Export does not create the missing parent folders.
  EXPECT_EQ(write_failure(file("no/such/folder/key.json")),
            "Failed to write key file: No such file or directory");
  EXPECT_EQ(write_failure(file("folder")), "Failed to write key file: Is a directory");
  // Cut at the NUL, this path would name "key.json". The listing below shows that no such file
  // appeared and that no failed write left anything behind.
  EXPECT_EQ(write_failure(file("key.json") + std::string("\0.txt", 5)),
            "Failed to write key file: Invalid argument");
  EXPECT_EQ(names_in(files()), (std::vector<std::string>{"folder", "latin1.json", "pipe"}));
}

}  // namespace
}  // namespace hx::test
