#pragma once
// The container streams' ends on files: a regular file read piece by piece, a file written
// beside its target and renamed over it when complete, and a sink that keeps nothing.

#include "modules/encryption/container_stream.h"
#include "platform/file_read.h"
#include "platform/file_write.h"

namespace hx::encryption {

class FileSource final : public ByteSource {
 public:
  explicit FileSource(platform::RegularFileReader& reader) : reader_(reader) {}
  [[nodiscard]] std::expected<std::size_t, std::string> read(
      std::span<unsigned char> out) override {
    return reader_.read(std::as_writable_bytes(out));
  }

 private:
  platform::RegularFileReader& reader_;
};

class FileSink final : public ByteSink {
 public:
  explicit FileSink(platform::AtomicFileWriter& writer) : writer_(writer) {}
  [[nodiscard]] std::expected<void, std::string> write(
      std::span<const unsigned char> bytes) override {
    return writer_.write({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
  }

 private:
  platform::AtomicFileWriter& writer_;
};

// Takes the plaintext of a decryption whose output file could not be made, so that the tag is
// still checked before that failure is told.
class DiscardingSink final : public ByteSink {
 public:
  [[nodiscard]] std::expected<void, std::string> write(std::span<const unsigned char>) override {
    return {};
  }
};

}  // namespace hx::encryption
