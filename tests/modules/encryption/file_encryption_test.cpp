// encrypt_file and decrypt_file through the dispatcher, on real files with real OpenSSL.

#include <random>

#include "encryption_fixture.h"
#include "fakes/scoped_fake.h"
#include "fakes/scripted_random.h"
#include "independent_crypto.h"
#include "platform/time_text.h"
#include "support/temp_folder.h"

namespace hx::test {
namespace {

namespace fs = std::filesystem;
using ipc::Json;

// A fixed seed gives the same bytes on each run, so a failure can be repeated, and different seeds
// keep a test's salts and nonces apart. Each generator output is cut to its low byte, so the text
// can hold NULs and bytes above 0x7F; a size of 0 gives an empty string.
std::string random_text(std::size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::string text(size, '\0');
  for (char& c : text) c = static_cast<char>(generator());
  return text;
}

constexpr std::size_t kMiB = std::size_t{1} << 20;

// The 68 bytes are the 8-byte magic, the 32-byte salt, the 12-byte nonce and the 16-byte tag. GCM
// pads nothing, so an empty file becomes 68 bytes and a 16-byte file 84.
TEST_F(EncryptionCommands, FilesOfEverySizeRoundTripThroughContainersOf68BytesMore) {
  // The sizes take in no data, less than one AES block, exactly one block, and two lengths that
  // end 1 and 17 bytes past a whole MiB, where work done in pieces would leave a short last piece.
  for (const std::size_t size :
       {std::size_t{0}, std::size_t{1}, std::size_t{16}, kMiB + 1, 2 * kMiB + 17}) {
    SCOPED_TRACE(size);
    const std::string path = file("data-" + std::to_string(size) + ".bin");
    const std::string content = random_text(size, static_cast<unsigned>(size));
    write_file(path, content);

    const Json encrypted = encrypt(path);
    EXPECT_EQ(encrypted["success"], true);
    EXPECT_EQ(encrypted["file_path"], path);
    EXPECT_EQ(encrypted["encrypted_path"], path + ".enc");
    EXPECT_EQ(encrypted["original_size"], size);
    EXPECT_EQ(encrypted["encrypted_size"], size + 68);
    EXPECT_EQ(encrypted["algorithm"], "AES-256-GCM");
    EXPECT_TRUE(platform::parse_rfc3339(encrypted["encrypted_at"].get<std::string>()));
    const std::string container = read_file(path + ".enc");
    EXPECT_EQ(container.size(), size + 68);
    EXPECT_TRUE(container.starts_with("HLVRIX01"));
    EXPECT_EQ(read_file(path), content) << "the source stays as it was";

    // With the source gone, decryption has to create it anew. Otherwise the content check could
    // pass on the untouched source, and the mode check would see a mode kept from the replaced
    // file.
    fs::remove(path);
    const Json decrypted = decrypt(path + ".enc");
    EXPECT_EQ(decrypted["success"], true);
    EXPECT_EQ(decrypted["encrypted_path"], path + ".enc");
    EXPECT_EQ(decrypted["decrypted_path"], path);
    EXPECT_TRUE(platform::parse_rfc3339(decrypted["decrypted_at"].get<std::string>()));
    EXPECT_EQ(read_file(path), content);
    EXPECT_EQ(mode_of(path), 0600u) << "a new decrypted file is the owner's alone";
  }
}

TEST_F(EncryptionCommands, TheContainerIsExactlyTheFormatBuiltIndependently) {
  // The lengths are those of the container's layout, 32 bytes of salt and 12 of nonce; the same
  // two strings feed both the fake generator and the expected container.
  const std::string salt = random_text(32, 1);
  const std::string nonce = random_text(12, 2);
  const std::string plaintext = "The quarterly figures, before anyone else sees them.";
  const std::string path = file("figures.txt");
  write_file(path, plaintext);
  {
    ScopedFake<ScriptedRandom> random;
    // Bytes are queued in the order encryption draws them: salt, nonce, then the id. In another
    // order the container would hold a different salt and nonce from those expected below.
    random->append(std::span(reinterpret_cast<const std::uint8_t*>(salt.data()), salt.size()));
    random->append(std::span(reinterpret_cast<const std::uint8_t*>(nonce.data()), nonce.size()));
    random->append(std::vector<std::uint8_t>(16, 0x42));  // the registry entry's id
    encrypt(path, "s3cret pass");
    // Nothing left means that all 32 + 12 + 16 = 60 queued bytes were drawn.
    EXPECT_EQ(random->remaining(), 0u);
  }
  EXPECT_EQ(read_file(path + ".enc"), independent_container("s3cret pass", salt, nonce, plaintext));

  // And a container made elsewhere opens.
  const std::string other = file("elsewhere.pdf.enc");
  // The encrypt command did not make this container, so the registry has no entry for it;
  // decryption needs just the file and its password.
  write_file(other, independent_container("their pass", random_text(32, 3), random_text(12, 4),
                                          "made elsewhere"));
  EXPECT_EQ(decrypt(other, "their pass")["decrypted_path"], file("elsewhere.pdf"));
  EXPECT_EQ(read_file(file("elsewhere.pdf")), "made elsewhere");
}

// The second container replaces the first, so its entry replaces the first one's.
TEST_F(EncryptionCommands, EncryptingOneFileTwiceReplacesItsContainerAndItsEntry) {
  const std::string path = file("a.txt");
  write_file(path, "same content");
  encrypt(path);
  const std::string first = read_file(path + ".enc");
  // The id is taken before the second encryption, because that run replaces the entry it belongs
  // to.
  const Json first_id = listed()[0]["id"];
  encrypt(path);
  const std::string second = read_file(path + ".enc");
  // Offset 8 skips the magic, and the next 44 bytes are the 32 of salt and 12 of nonce. With
  // content and password unchanged, fresh random bytes are what must make the containers differ.
  EXPECT_NE(first.substr(8, 44), second.substr(8, 44)) << "new salt and nonce";
  EXPECT_NE(first, second);
  const Json entries = listed();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]["encrypted_path"], path + ".enc");
  EXPECT_NE(entries[0]["id"], first_id) << "the entry of the container that is there";
  // The stored file is counted as well as the answer of the listing command, so a leftover entry
  // that the listing left out would still be noticed.
  EXPECT_EQ(Json::parse(read_file(registry_file()))["files"].size(), 1u);
}

// A final ".enc" in lower case is cut off; a name without it gets ".decrypted" added, so "x.ENC"
// becomes "x.ENC.decrypted". An empty output in the table marks the name of which nothing remains
// after the cut.
TEST_F(EncryptionCommands, OutputNamesFollowTheContainersName) {
  const std::pair<const char*, const char*> cases[] = {
      {"report.pdf.enc", "report.pdf"},
      {"report.bin", "report.bin.decrypted"},
      {"x.ENC", "x.ENC.decrypted"},
      {".enc", ""},
  };
  for (const auto& [container, output] : cases) {
    SCOPED_TRACE(container);
    // The plaintext is the container's own name, so the check on the output also shows that the
    // right container was opened.
    write_file(file(container),
               independent_container("pw", random_text(32, 5), random_text(12, 6), container));
    if (*output == '\0') {
      // The output would be the folder itself: nothing is replaced.
      EXPECT_EQ(decrypt_failure(file(container)),
                "Failed to write decrypted file: Not a directory");
      continue;
    }
    EXPECT_EQ(decrypt(file(container), "pw")["decrypted_path"], file(output));
    EXPECT_EQ(read_file(file(output)), container);
  }
  // Encryption adds its suffix even to a name that already ends in ".enc", so the source is not
  // overwritten by its own container.
  write_file(file("twice.enc"), "already a container's name");
  EXPECT_EQ(encrypt(file("twice.enc"))["encrypted_path"], file("twice.enc.enc"));
}

TEST_F(EncryptionCommands, AReplacedFileKeepsItsMode) {
  const std::string path = file("shared.txt");
  write_file(path, "text");
  // The older container has to exist for its mode to be kept. Both modes used here, 0640 and 0664,
  // differ from the 0600 of a new decrypted file, so that default cannot pass for a kept mode.
  write_file(path + ".enc", "an older container");
  ::chmod((path + ".enc").c_str(), 0640);
  encrypt(path);
  EXPECT_EQ(mode_of(path + ".enc"), 0640u);
  ::chmod(path.c_str(), 0664);
  // The changed text makes the later read prove that decryption really replaced the file.
  write_file(path, "changed since");
  decrypt(path + ".enc");
  EXPECT_EQ(read_file(path), "text");
  EXPECT_EQ(mode_of(path), 0664u);
}

// Each failure with its exact text; the file at the output path stays byte for byte, and no
// unfinished file is left beside it.
TEST_F(EncryptionCommands, FailuresChangeNothingAtTheOutputPath) {
  // The container is built without the encrypt command, which would create the registry folder and
  // spoil the last check of this test.
  const std::string good = independent_container("right", random_text(32, 7), random_text(12, 8),
                                                 "the real content, 33 bytes long.");
  // Each call copies the good container and turns one bit. Salt lies at offsets 8 to 39, nonce at
  // 40 to 51, ciphertext from 52, and the tag in the last 16 bytes, so the offsets used below
  // touch each part and both ends of the salt.
  auto flipped = [&](std::size_t offset) {
    std::string bytes = good;
    bytes[offset] = static_cast<char>(bytes[offset] ^ 0x01);
    return bytes;
  };
  // Everything after the first 8 bytes stays valid, so the magic alone is what gets this container
  // refused.
  const std::string wrong_magic = "HLVRIX02" + good.substr(8);
  struct Case {
    std::string label;
    std::string container;  // written to "doc.enc"; none: no file there
    std::string password;
    std::string text;
  };
  const std::string not_found = "Encrypted file not found: " + file("doc.enc");
  const std::string wrong = "Decryption failed: wrong password or corrupted file";
  // The table also fixes the order of the checks: length first, so 67 bytes are too short whatever
  // they hold; then the magic, from 68 bytes on; then the tag. A cut or added byte shifts which 16
  // bytes are taken as the tag, so it ends in the same text as a wrong password.
  const std::vector<Case> cases = {
      {"missing", "", "right", not_found},
      {"67 bytes", std::string(67, 'H'), "right", "Invalid encrypted file: too short"},
      {"67 bytes of a container", good.substr(0, 67), "right", "Invalid encrypted file: too short"},
      {"wrong magic", wrong_magic.substr(0, 68), "right", "Not a Halvorix encrypted file"},
      {"wrong magic, long", wrong_magic, "right", "Not a Halvorix encrypted file"},
      {"wrong password", good, "wrong", wrong},
      {"empty password", good, "", wrong},
      {"salt byte flipped", flipped(8), "right", wrong},
      {"last salt byte flipped", flipped(39), "right", wrong},
      {"nonce byte flipped", flipped(40), "right", wrong},
      {"ciphertext byte flipped", flipped(52), "right", wrong},
      {"tag byte flipped", flipped(good.size() - 1), "right", wrong},
      {"truncated", good.substr(0, good.size() - 1), "right", wrong},
      {"extended", good + "x", "right", wrong},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case starts from an empty folder, so the comparison of names sees what this case left
    // and nothing from the one before.
    fs::remove_all(files());
    fs::create_directories(files());
    write_file(file("doc"), "precious");
    if (!c.container.empty()) write_file(file("doc.enc"), c.container);
    const auto before = names_in(files());
    EXPECT_EQ(decrypt_failure(file("doc.enc"), c.password), c.text);
    EXPECT_EQ(read_file(file("doc")), "precious");
    EXPECT_EQ(names_in(files()), before);
  }
  EXPECT_EQ(encrypt_failure(file("nothing.txt")), "File not found: " + file("nothing.txt"));
  EXPECT_FALSE(fs::exists(registry_folder())) << "no failure recorded anything";
}

// Opening a pipe for reading normally waits until something opens it for writing. Nothing here
// ever does, so code that simply opened the path would hang the test instead of failing it.
TEST_F(EncryptionCommands, OnlyRegularFilesAreReadSoAPipeOrAFolderFailsAtOnce) {
  ASSERT_EQ(::mkfifo(file("pipe").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(file("pipe.enc").c_str(), 0600), 0);
  fs::create_directory(file("folder"));
  // The target is relative and so is looked up in the link's own folder. The check has to judge
  // what the link leads to, not the link itself.
  fs::create_symlink("pipe", file("link-to-pipe"));
  EXPECT_EQ(encrypt_failure(file("pipe")), "Failed to read source file: Not a regular file");
  EXPECT_EQ(encrypt_failure(file("link-to-pipe")),
            "Failed to read source file: Not a regular file");
  EXPECT_EQ(encrypt_failure(file("folder")), "Failed to read source file: Is a directory");
  EXPECT_EQ(decrypt_failure(file("pipe.enc")), "Failed to read encrypted file: Not a regular file");
  EXPECT_EQ(decrypt_failure(file("folder")), "Failed to read encrypted file: Is a directory");
  EXPECT_FALSE(fs::exists(file("pipe.enc.enc")));
  EXPECT_FALSE(fs::exists(file("folder.enc")));
}

TEST_F(EncryptionCommands, APathWithANulNamesNoFile) {
  write_file(file("real"), "x");
  // The length 5 keeps the NUL and the four characters after it; without it the literal would end
  // at once. A system call given this path as a C string would stop at the NUL and open "real",
  // which exists.
  const std::string with_nul = file("real") + std::string("\0.txt", 5);
  EXPECT_EQ(encrypt_failure(with_nul), "File not found: " + with_nul);
  EXPECT_EQ(decrypt_failure(with_nul), "Encrypted file not found: " + with_nul);
  EXPECT_EQ(names_in(files()), std::vector<std::string>{"real"});
}

// A path is kept in the registry, so its reader bounds it at 4,096 bytes.
TEST_F(EncryptionCommands, APathPastItsBoundIsRefusedByItsReader) {
  // The filler brings the path to exactly 4,097 bytes however long the test folder's own name is,
  // one byte past the bound.
  const std::string over = file("") + std::string(4097 - file("").size(), 'p');
  for (const char* command : {"encrypt_file", "decrypt_file"}) {
    EXPECT_EQ(failure(command, {{"filePath", over}, {"password", "pw"}}),
              std::string("invalid args `filePath` for command `") + command +
                  "`: longer than 4096 bytes");
  }
  EXPECT_EQ(listed(), ipc::Json::array());
  EXPECT_FALSE(fs::exists(registry_file()));
}

// The tag is checked before the output is written, so a wrong password is told as such even
// where the output cannot be written.
TEST_F(EncryptionCommands, AWrongPasswordIsToldBeforeAnOutputThatCannotBeWritten) {
  write_file(file("out.enc"),
             independent_container("pw", random_text(32, 9), random_text(12, 10), "content"));
  // A folder at the output path makes the write fail, while the container beside it stays
  // readable.
  fs::create_directory(file("out"));
  EXPECT_EQ(decrypt_failure(file("out.enc"), "nope"),
            "Decryption failed: wrong password or corrupted file");
  EXPECT_EQ(decrypt_failure(file("out.enc"), "pw"),
            "Failed to write decrypted file: Is a directory");
  EXPECT_EQ(names_in(files()), (std::vector<std::string>{"out", "out.enc"}));

  // The folder must go before the freeze, since an immutable directory lets no name be added or
  // removed. From here on the write fails because of the parent folder, not because of what stands
  // at the output path.
  fs::remove(file("out"));
  ScopedImmutable frozen(files());
  // Where the folder could not be made immutable, these two checks are skipped.
  if (frozen.active()) {
    EXPECT_EQ(decrypt_failure(file("out.enc"), "nope"),
              "Decryption failed: wrong password or corrupted file");
    EXPECT_EQ(decrypt_failure(file("out.enc"), "pw"),
              "Failed to write decrypted file: Operation not permitted");
  }
  EXPECT_FALSE(fs::exists(file("out")));
}

TEST_F(EncryptionCommands, AFailedRegistryLeavesTheContainerWritten) {
  // A plain file with the folder's name makes creating the folder fail with "Not a directory".
  write_file(registry_folder(), "a file where the registry's folder belongs");
  write_file(file("a.txt"), "content");
  EXPECT_EQ(encrypt_failure(file("a.txt")), "Failed to create metadata directory: Not a directory");
  // "content" has 7 bytes, so a complete container has 75. The command reports failure although
  // its output is in place, because the registry is updated after the container is written.
  EXPECT_EQ(read_file(file("a.txt.enc")).size(), 7u + 68u);
  // Removing the source shows that the failing decryption below wrote the text back before it
  // reached the registry.
  fs::remove(file("a.txt"));
  EXPECT_EQ(decrypt_failure(file("a.txt.enc")),
            "Failed to create metadata directory: Not a directory");
  EXPECT_EQ(read_file(file("a.txt")), "content");
}

TEST_F(EncryptionCommands, NoPasswordIsWrittenOrAnswered) {
  // The text is unusual enough not to turn up by chance, and it has no character that JSON would
  // escape, so a plain search of the dumped replies finds it.
  const std::string password = "unique-Pa55phrase-7731";
  write_file(file("a.txt"), "content");
  const Json encrypted = encrypt(file("a.txt"), password);
  const Json decrypted = decrypt(file("a.txt.enc"), password);
  const Json exported = success("export_encryption_keys",
                                {{"filePath", file("key.json")}, {"exportPassword", password}});
  for (const Json& reply : {encrypted, decrypted, exported, listed()})
    EXPECT_EQ(reply.dump().find(password), std::string::npos) << reply.dump();
  for (const fs::path& written :
       {files() / "a.txt.enc", files() / "a.txt", files() / "key.json", registry_file()})
    EXPECT_EQ(read_file(written).find(password), std::string::npos) << written;
  // The wrong password contains the right one, so an error text that repeated what was typed would
  // be caught by the same search.
  EXPECT_EQ(failure("decrypt_file", {{"filePath", file("a.txt.enc")}, {"password", password + "x"}})
                .find(password),
            std::string::npos);
}

}  // namespace
}  // namespace hx::test
