/*
 * Streams bytes from a source through a GcmCipher to a sink, one chunk at a time, adding the head
 * and tag when encrypting and taking them off when decrypting. Both loops treat a read shorter
 * than the chunk as the end of input, so a source must fill the span while it still has bytes.
 * Decryption reads the salt first, gets the key through the caller's function, and judges the tag
 * only after the whole body has passed.
 */
#include "modules/encryption/container_stream.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace hx::encryption {
namespace {

std::unexpected<StreamFailure> fail(StreamFault fault, std::string reason = {}) {
  return std::unexpected(StreamFailure{fault, std::move(reason)});
}

std::span<const unsigned char> magic_bytes() {
  return {reinterpret_cast<const unsigned char*>(kMagic.data()), kMagic.size()};
}

// A buffer for plaintext, wiped when it goes.
class PlainBuffer {
 public:
  explicit PlainBuffer(std::size_t size) : bytes_(size) {}
  // Copying is barred so that no second plaintext buffer arises; the size never changes, so no
  // reallocation leaves unwiped bytes behind.
  PlainBuffer(const PlainBuffer&) = delete;
  PlainBuffer& operator=(const PlainBuffer&) = delete;
  ~PlainBuffer() { wipe(std::span(bytes_)); }
  unsigned char* data() { return bytes_.data(); }
  std::span<unsigned char> span() { return bytes_; }

 private:
  std::vector<unsigned char> bytes_;
};

std::expected<void, StreamFailure> write_head(ByteSink& container, const Salt& salt,
                                              const Nonce& nonce) {
  // Each copy starts where the one before ended, at offsets 0, 8 and 40, and together they fill
  // the 52 bytes.
  std::array<unsigned char, kHeadSize> head{};
  auto out = std::copy(magic_bytes().begin(), magic_bytes().end(), head.begin());
  out = std::copy(salt.begin(), salt.end(), out);
  std::copy(nonce.begin(), nonce.end(), out);
  if (auto written = container.write(head); !written)
    return fail(StreamFault::Write, written.error());
  return {};
}

}  // namespace

std::expected<std::uint64_t, StreamFailure> encrypt_stream(ByteSource& plaintext,
                                                           ByteSink& container, GcmCipher& cipher,
                                                           const Salt& salt, const Nonce& nonce,
                                                           std::size_t chunk_size) {
  // With a chunk size of 0 no read could be shorter than the chunk, and the loop would not end.
  chunk_size = std::max<std::size_t>(chunk_size, 1);
  // `salt` and `nonce` are only recorded here. They must be the ones `cipher` was set up with, or
  // the container cannot be decrypted.
  if (auto head = write_head(container, salt, nonce); !head) return std::unexpected(head.error());
  PlainBuffer plain(chunk_size);
  std::vector<unsigned char> sealed(chunk_size);
  std::uint64_t total = 0;
  for (;;) {
    auto got = plaintext.read(plain.span());
    if (!got) return fail(StreamFault::Read, got.error());
    if (auto encrypted = cipher.update(plain.span().first(*got), sealed.data()); !encrypted)
      return fail(StreamFault::Cipher, encrypted.error());
    if (auto written = container.write(std::span(sealed).first(*got)); !written)
      return fail(StreamFault::Write, written.error());
    total += *got;
    // With a chunk size of 4, 10 bytes arrive as 4, 4 and 2, and 8 bytes as 4, 4 and 0; the empty
    // last round adds nothing.
    if (*got < chunk_size) break;
  }
  // The tag covers all the ciphertext, so it can only be written last.
  auto tag = cipher.finish_encryption();
  if (!tag) return fail(StreamFault::Cipher, tag.error());
  if (auto written = container.write(*tag); !written)
    return fail(StreamFault::Write, written.error());
  return total;
}

std::expected<std::uint64_t, StreamFailure> decrypt_stream(ByteSource& container,
                                                           ByteSink& plaintext,
                                                           const KeyFromSalt& key_from_salt,
                                                           std::size_t chunk_size) {
  chunk_size = std::max<std::size_t>(chunk_size, 1);
  // The head and the shortest body (the tag alone) come first: length and magic are checked
  // before any work on the password.
  std::vector<unsigned char> buffer(kTagSize + chunk_size);
  std::array<unsigned char, kContainerOverhead> first{};
  auto got = container.read(first);
  if (!got) return fail(StreamFault::Read, got.error());
  // Exactly 68 bytes is valid: the container of an empty plaintext.
  if (*got < kContainerOverhead) return fail(StreamFault::TooShort);
  if (!std::equal(magic_bytes().begin(), magic_bytes().end(), first.begin()))
    return fail(StreamFault::NotContainer);
  // `salt` and `nonce` are views into `first`, which therefore has to stay unchanged until the
  // cipher is set up.
  const auto salt = std::span(first).subspan(kMagic.size(), kSaltSize);
  const auto nonce = std::span(first).subspan(kMagic.size() + kSaltSize, kNonceSize);
  auto key = key_from_salt(salt);
  if (!key) return fail(StreamFault::CipherInit, key.error());
  auto cipher = GcmCipher::decryptor(*key, nonce);
  if (!cipher) return fail(StreamFault::CipherInit, cipher.error());

  // The last 16 bytes read are held back: they are the tag once the container ends.
  std::copy(first.begin() + kHeadSize, first.end(), buffer.begin());
  PlainBuffer plain(chunk_size);
  std::optional<std::string> write_failure;
  std::uint64_t total = 0;
  for (;;) {
    // On each pass the first 16 bytes of `buffer` are the held-back ones, and new bytes land right
    // behind them.
    got = container.read(std::span(buffer).subspan(kTagSize));
    if (!got) return fail(StreamFault::Read, got.error());
    // The sum is 16 + got - 16, so as many bytes are decrypted as were just read, and `plain`
    // needs no more than one chunk.
    const std::size_t body = *got;  // held tag bytes + new bytes - the new held-back tag
    if (body > 0) {
      if (!cipher->update(std::span(buffer).first(body), plain.data()))
        return fail(StreamFault::Authentication);
      // After a sink failure decryption goes on without writing, because the tag can be judged
      // only over the whole body.
      if (!write_failure) {
        if (auto written = plaintext.write(plain.span().first(body)); !written)
          write_failure = written.error();
      }
      // The ranges overlap when `body` is under 16, hence memmove: with 5 new bytes, bytes 5 to 20
      // move to the front.
      std::memmove(buffer.data(), buffer.data() + body, kTagSize);
      total += body;
    }
    if (*got < chunk_size) break;
  }
  // The container has ended, so the 16 bytes still held back are its tag.
  if (!cipher->finish_decryption(std::span(buffer).first(kTagSize)))
    return fail(StreamFault::Authentication);
  // Comes after the tag check so that a wrong password is reported ahead of a failed sink.
  if (write_failure) return fail(StreamFault::Write, *write_failure);
  return total;
}

}  // namespace hx::encryption
