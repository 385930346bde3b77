/*
 * Supplies random bytes from OpenSSL through one process-wide slot. random_source() hands out what
 * set_random_source() last installed, or the OpenSSL source when that was null.
 */
#include "platform/random.h"

#include <openssl/err.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <stdexcept>
#include <string>

#include "platform/replaceable.h"

namespace hx::platform {
namespace {

class OsRandomSource final : public RandomSource {
 public:
  // OpenSSL's default generator is seeded from getrandom(2) and safe to share between threads.
  void fill(std::span<std::byte> out) override {
    while (!out.empty()) {
      // RAND_bytes takes an int count, so a larger request goes in pieces: 3 GiB is INT_MAX bytes,
      // then 1073741825.
      const std::size_t chunk = std::min<std::size_t>(out.size(), INT_MAX);
      if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(chunk)) != 1) {
        char reason[256] = "unknown error";
        if (const unsigned long code = ERR_get_error(); code != 0) {
          ERR_error_string_n(code, reason, sizeof reason);
        }
        // Drops what is left in this thread's error queue, so a later OpenSSL failure is not
        // reported with it.
        ERR_clear_error();
        throw std::runtime_error(std::string("random source failed: ") + reason);
      }
      out = out.subspan(chunk);
    }
  }
};

Replaceable<RandomSource>& installed_random_source() {
  // Never deleted, so code running during process exit can still use it.
  static auto* instance = new Replaceable<RandomSource>(std::make_shared<OsRandomSource>());
  return *instance;
}

}  // namespace

RandomSource& random_source() {
  return installed_random_source().get();
}

void set_random_source(std::shared_ptr<RandomSource> replacement) {
  installed_random_source().set(std::move(replacement));
}

}  // namespace hx::platform
