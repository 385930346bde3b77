#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace hx::platform {

// Lower-case hex SHA-256 of bytes: the one digest the program's records and chains use.
std::string sha256_hex(std::string_view bytes);

// The same digest over bytes fed in pieces, for files and chains too large to hold at once.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;

  void update(std::string_view bytes);
  // The digest of everything fed so far; the hasher starts over afterwards.
  std::string finish_hex();

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

}  // namespace hx::platform
