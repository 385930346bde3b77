// Secure-log masking: any bytes as message and metadata. Nothing crashes; a value planted after a
// marker (any letter case, '=' or ':', a quoted key, a bearer token; the value bare or quoted)
// leaves not one of its bytes in the masked message; a metadata value under a key naming a
// secret becomes "***" and any other is masked as a message;
// the entry's chained hash is written from whatever bytes were given.

#include <array>
#include <cctype>
#include <map>
#include <string>

#include "fuzz_input.h"
#include "ipc/encode.h"
#include "ipc/json.h"
#include "modules/security_hardening/log_masking.h"
#include "modules/security_hardening/secure_log.h"

namespace {

using namespace hx;

// A quoted key is planted from its word on: its opening quote could close a value before it.
constexpr std::array<std::string_view, 12> kMarkers{"password=",
                                                    "token=",
                                                    "key=",
                                                    "secret=",
                                                    "Password: ",
                                                    "password\":",
                                                    "api-key : ",
                                                    "access_token':",
                                                    "pwd=",
                                                    "pass:",
                                                    "Authorization: Bearer ",
                                                    "bearer  "};
constexpr std::array<std::string_view, 8> kSecretWords{"pass", "pwd",  "token",      "secret",
                                                       "key",  "auth", "credential", "cookie"};
constexpr std::string_view kValueEnds = " \t\n&;,";

// Secret bytes are drawn from \x01..\x03 and nothing else in the message may hold them; quotes
// are kept out of the rest too, so no quote outside the planted value can pair with its own.
bool reserved(char c) {
  return (c >= 1 && c <= 3) || c == '"' || c == '\'';
}

std::string without_reserved(std::string_view text) {
  std::string kept;
  for (char c : text) {
    if (!reserved(c)) kept.push_back(c);
  }
  return kept;
}

std::string in_case(std::string_view word, unsigned bits) {
  std::string cased(word);
  for (std::size_t i = 0; i < cased.size(); ++i) {
    if ((bits >> (i % 8)) & 1) cased[i] = static_cast<char>(std::toupper(cased[i]));
  }
  return cased;
}

void planted_value_vanishes(std::string_view text) {
  if (text.size() < 3) return;
  auto choice = static_cast<unsigned char>(text[0]);
  auto cases = static_cast<unsigned char>(text[1]);
  auto rest = text.substr(2);
  auto half = rest.size() / 2;
  std::string secret;
  for (char c : rest.substr(0, half / 2)) secret.push_back(static_cast<char>(1 + (c & 0xff) % 3));
  bool quoted = choice & 0x10;
  if (quoted) secret = (choice & 0x20 ? "'" : "\"") + secret + " x" + (choice & 0x20 ? "'" : "\"");
  std::string message = without_reserved(rest.substr(half));
  message += in_case(kMarkers[choice % kMarkers.size()], cases) + secret;
  if (choice & 0x40) message.push_back(kValueEnds[(choice >> 2) % kValueEnds.size()]);
  message += without_reserved(rest.substr(half / 2, half - half / 2));
  auto masked = security_hardening::mask_message(message);
  for (char c : masked) fuzz::require(!(c >= 1 && c <= 3), "a planted value survives masking");
}

void metadata_masked(std::string_view text) {
  auto split = text.find('\0');
  if (split == std::string_view::npos) return;
  std::string key(text.substr(0, split));
  std::string value(text.substr(split + 1));
  auto word = kSecretWords[key.size() % kSecretWords.size()];
  std::string secret_key = key + in_case(word, static_cast<unsigned>(value.size()));
  auto masked = security_hardening::mask_metadata({{key, value}, {secret_key, value}});
  fuzz::require(masked.at(secret_key) == "***", "a value under a secret key is kept");
  if (key != secret_key) {
    bool names_secret = false;
    for (auto w : kSecretWords) {
      std::string lower;
      for (char c : key) lower.push_back(static_cast<char>(std::tolower(c)));
      names_secret = names_secret || lower.find(w) != std::string::npos;
    }
    fuzz::require(
        masked.at(key) == (names_secret ? "***" : security_hardening::mask_message(value)),
        "a value under another key is not masked as a message");
  }
}

void entry_hashed(std::string_view text) {
  security_hardening::AuditTrailEntry entry;
  entry.message = security_hardening::mask_message(text);
  entry.metadata = security_hardening::mask_metadata({{std::string(text), std::string(text)}});
  entry.source = std::string(text);
  entry.session_id = std::string(text);
  auto tree = ipc::encode(entry);
  tree.erase("hash");
  fuzz::require(security_hardening::entry_bytes(entry) == ipc::to_compact(tree),
                "an entry's bytes are not those of its value tree");
  auto hash = security_hardening::chain_hash(security_hardening::empty_chain_head(), entry);
  fuzz::require(hash.size() == 64, "a link is not 64 hex characters");
  entry.hash = hash;
  fuzz::require(
      security_hardening::check_chain({entry}, security_hardening::empty_chain_head(), hash).intact,
      "a fresh link does not verify");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto text = fuzz::as_text(data, size);
  planted_value_vanishes(text);
  metadata_masked(text);
  entry_hashed(text);
  return 0;
}
