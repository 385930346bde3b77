// Serving the embedded pages: lookup and fallbacks, decoding, media types and the policy.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <openssl/evp.h>

#include "shell/asset_server.h"
#include "support/source_paths.h"

namespace hx::test {
// The table must hold the files under kAssets, as the round trip below compares the two by content
// and by count.
const shell::AssetTable& fixture_assets();
}

namespace {

namespace fs = std::filesystem;
using hx::shell::serve_asset;

const fs::path kAssets = hx::test::fixtures_dir() / "assets";

// Binary mode keeps the bytes exactly as stored, which matters for images and for hashes. A file
// that cannot be opened reads as an empty string.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Computes a script's hash source as a content security policy writes it: the SHA-256 digest in
// base64, inside single quotes. It is worked out from the source text, independently of the table.
std::string expected_hash(const std::string& content) {
  unsigned char digest[32];
  unsigned int length = 0;
  EVP_Digest(content.data(), content.size(), digest, &length, EVP_sha256(), nullptr);
  // 32 digest bytes become 44 base64 characters plus a terminating zero, which EVP_EncodeBlock
  // writes but leaves out of its returned length.
  unsigned char text[64];
  int n = EVP_EncodeBlock(text, digest, 32);
  return "'sha256-" + std::string(reinterpret_cast<char*>(text), n) + "'";
}

struct Served {
  std::string key;
  std::string mime;
  std::vector<std::string> warnings;
};

// Serves from the fixture table and collects the warnings. A failed lookup is reported with
// EXPECT, since ASSERT cannot be used in a function that returns a value, and the caller then gets
// empty fields.
Served serve(std::string_view url) {
  Served out;
  auto served = serve_asset(hx::test::fixture_assets(), url,
                            [&](const std::string& line) { out.warnings.push_back(line); });
  EXPECT_TRUE(served) << url << ": " << served.error();
  if (served) {
    out.key = served->key;
    out.mime = served->mime;
  }
  return out;
}

// The path is tried as it is, then with .html, then as a folder with index.html, and last as the
// root index. One warning is given at the first miss, so "/docs" names docs.html although
// docs/index.html is served. The disguised.js case shows that content outweighs the extension, and
// a decoded line feed is written as \x0a so that it cannot begin a new log line.
TEST(AssetServing, LooksUpCutsDecodesAndFallsBack) {
  struct {
    const char* url;
    const char* key;
    const char* mime;
    const char* warning;  // "" for none
  } cases[] = {
      {"/", "/index.html", "text/html", ""},
      {"", "/index.html", "text/html", ""},
      {"/settings", "/settings.html", "text/html",
       "Asset `settings` not found; fallback to settings.html"},
      {"/settings/?tab=2", "/settings.html", "text/html",
       "Asset `settings` not found; fallback to settings.html"},
      {"/docs", "/docs/index.html", "text/html", "Asset `docs` not found; fallback to docs.html"},
      {"/nope/deeper?x=1#y", "/index.html", "text/html",
       "Asset `nope/deeper` not found; fallback to nope/deeper.html"},
      {"/data.json?v=2#top", "/data.json", "application/json", ""},
      {"/%64ata.json", "/data.json", "application/json", ""},
      {"/_app/immutable/entry/start.js", "/_app/immutable/entry/start.js", "text/javascript", ""},
      {"/images/tile.png", "/images/tile.png", "image/png", ""},
      {"/images/disguised.js", "/images/disguised.js", "image/png", ""},
      {"/LICENSE", "/LICENSE", "application/octet-stream", ""},
      {"/report.csv", "/report.csv", "text/csv", ""},
      {"/x%0aforged line", "/index.html", "text/html",
       "Asset `x\\x0aforged line` not found; fallback to x\\x0aforged line.html"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    Served got = serve(c.url);
    EXPECT_EQ(got.key, c.key);
    EXPECT_EQ(got.mime, c.mime);
    if (*c.warning) {
      EXPECT_EQ(got.warnings, std::vector<std::string>{c.warning});
    } else {
      EXPECT_TRUE(got.warnings.empty());
    }
  }
}

TEST(AssetServing, DecodesPercentEscapesAndReplacesInvalidUtf8) {
  // An escape lacking its second digit stays as text, so "%2" survives while "%20" becomes a
  // space.
  EXPECT_EQ(hx::shell::asset_path("/a%20b/c%2"), "a b/c%2");
  // Bytes are decoded first and checked as UTF-8 afterwards. A lone FF becomes the replacement
  // character, EF BF BD, while C3 A9 in the next line is valid and stays.
  EXPECT_EQ(hx::shell::asset_path("/x%FFy"), "x\xEF\xBF\xBDy");
  EXPECT_EQ(hx::shell::asset_path("/caf%C3%A9/"), "caf\xC3\xA9");
  EXPECT_EQ(hx::shell::asset_path("/?only=query"), "index.html");
}

TEST(AssetServing, EveryAssetRoundTripsThroughBrotli) {
  int count = 0;
  for (const auto& item : fs::recursive_directory_iterator(kAssets)) {
    if (!item.is_regular_file()) continue;
    // Keys are paths relative to the asset folder with a leading slash, and generic_string gives
    // forward slashes on any platform.
    std::string url = "/" + fs::relative(item.path(), kAssets).generic_string();
    auto served = serve_asset(hx::test::fixture_assets(), url, [](const std::string&) {});
    ASSERT_TRUE(served) << url;
    EXPECT_EQ(served->key, url);
    EXPECT_EQ(served->body, read_file(item.path())) << url;
    ++count;
  }
  // The loop proves that each file is in the table, and the equal count that the table has no
  // entry beyond those files.
  EXPECT_EQ(static_cast<std::size_t>(count), hx::test::fixture_assets().entries.size());
}

TEST(AssetServing, HtmlCarriesThePolicyWithEveryScriptAndPageHash) {
  auto page = serve_asset(hx::test::fixture_assets(), "/settings.html");
  ASSERT_TRUE(page);
  ASSERT_TRUE(page->content_security_policy);
  const std::string& policy = *page->content_security_policy;
  // The settings policy must cover a script file as well as the page's own inline script. A hash
  // applies to the exact text, so the newlines and indentation in the index script's literal count
  // too.
  std::string start_js = read_file(kAssets / "_app/immutable/entry/start.js");
  for (const std::string& hash :
       {expected_hash(start_js), expected_hash("window.page = \"settings\";"), expected_hash("")}) {
    EXPECT_NE(policy.find(hash), std::string::npos) << hash;
  }
  // The index page's inline script is not this page's.
  EXPECT_EQ(
      policy.find(expected_hash("\n  document.getElementById('app').textContent = 'index';\n")),
      std::string::npos);
  // Browsers that understand hashes ignore 'unsafe-inline' once a hash is listed, so the keyword
  // has an effect just in older ones.
  EXPECT_TRUE(policy.starts_with("default-src 'self'; script-src 'self' 'unsafe-inline' 'sha256-"));
  EXPECT_NE(policy.find("; media-src 'self' blob:"), std::string::npos);
  EXPECT_EQ(policy.find("unsafe-eval"), std::string::npos);

  // The counterpart to the absence checked above: the same hash is found in the index page's
  // policy, so the literal is right and its absence from the settings page means something.
  auto index = serve_asset(hx::test::fixture_assets(), "/");
  ASSERT_TRUE(index && index->content_security_policy);
  EXPECT_NE(index->content_security_policy->find(
                expected_hash("\n  document.getElementById('app').textContent = 'index';\n")),
            std::string::npos);
  auto json = serve_asset(hx::test::fixture_assets(), "/data.json");
  ASSERT_TRUE(json);
  EXPECT_FALSE(json->content_security_policy);
}

TEST(AssetServing, FailsWhenEvenTheIndexIsMissing) {
  hx::shell::AssetTable empty{};
  std::vector<std::string> warnings;
  auto served =
      serve_asset(empty, "/settings", [&](const std::string& line) { warnings.push_back(line); });
  ASSERT_FALSE(served);
  EXPECT_EQ(served.error(), "asset not found: settings");
  // Several fallbacks were tried, yet there is a single warning. The error names the path that was
  // asked for, not the last fallback.
  EXPECT_EQ(warnings.size(), 1u);
}

TEST(AssetServing, ABrotliClientGetsTheStoredBytesWithTheSameTypeAndPolicy) {
  const hx::shell::WarningSink quiet = [](const std::string&) {};
  for (const auto& entry : hx::test::fixture_assets().entries) {
    SCOPED_TRACE(entry.key);
    // Keys begin with a slash, so they serve directly as URLs. The last argument says whether the
    // client takes brotli: false gives the decoded body, true the stored bytes.
    auto plain = serve_asset(hx::test::fixture_assets(), entry.key, quiet, false);
    auto encoded = serve_asset(hx::test::fixture_assets(), entry.key, quiet, true);
    ASSERT_TRUE(plain && encoded);
    EXPECT_EQ(encoded->body, std::string(reinterpret_cast<const char*>(entry.brotli.data()),
                                         entry.brotli.size()));
    EXPECT_EQ(encoded->content_encoding, "br");
    EXPECT_EQ(plain->content_encoding, std::nullopt);
    // The type is read from the content's signature, also when only its head is decoded.
    EXPECT_EQ(encoded->mime, plain->mime);
    EXPECT_EQ(encoded->content_security_policy, plain->content_security_policy);
  }
}

// 31536000 s is 365 days. Just the file under /_app/immutable/ gets it here; "/settings", which is
// reached by a fallback, is treated like any other page. With no-cache a browser may keep a copy
// but must ask before using it again.
TEST(AssetServing, HashedBuildOutputIsCachedForAYearAndTheRestRevalidated) {
  const struct {
    const char* url;
    const char* cache_control;
  } cases[] = {
      {"/_app/immutable/entry/start.js", "public, max-age=31536000, immutable"},
      {"/index.html", "no-cache"},
      {"/settings", "no-cache"},
      {"/data.json", "no-cache"},
      {"/images/tile.png", "no-cache"},
  };
  for (const auto& c : cases) {
    auto served = serve_asset(hx::test::fixture_assets(), c.url, [](const std::string&) {});
    ASSERT_TRUE(served) << c.url;
    EXPECT_EQ(served->cache_control, c.cache_control) << c.url;
  }
}

// The coding name must match whole, so "brotli" and "xbr" do not count, and "*" is not taken as an
// offer of brotli. Blanks around names and weights are ignored, and "0.000" is as much a refusal
// as "0".
TEST(AcceptEncoding, TakesBrotliUnlessRefusedByAZeroWeight) {
  const struct {
    const char* header;
    bool brotli;
  } cases[] = {
      {"gzip, deflate, br", true}, {"br", true},         {"br;q=0.5, gzip", true},
      {" gzip , br ; q=1", true},  {"br;q=0", false},    {"br; q=0.000", false},
      {"gzip, deflate", false},    {"", false},          {"brotli, xbr", false},
      {"identity;q=0, br", true},  {"*", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(hx::shell::accepts_brotli(c.header), c.brotli) << "'" << c.header << "'";
}

TEST(AssetTable, FindsEveryKeyAndNothingElse) {
  const auto& table = hx::test::fixture_assets();
  // Compares addresses, so find must return the table's own entry and not a copy. The loop
  // variable has to be a reference for the same reason.
  for (const auto& entry : table.entries) EXPECT_EQ(table.find(entry.key), &entry);
  // The lookup is exact: a missing leading slash, a shortened name, other letter case or a
  // trailing slash finds nothing. Trimming and fallbacks are left to serve_asset.
  for (const char* missing : {"", "/", "index.html", "/index.htm", "/INDEX.html", "/data.json/"})
    EXPECT_EQ(table.find(missing), nullptr) << missing;
}

}  // namespace
