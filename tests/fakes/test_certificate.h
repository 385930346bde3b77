#pragma once
// A self-signed TLS certificate made at run time, for loopback HTTPS peers.

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace hx::test {

class TestCertificate {
 public:
  // A P-256 key and a certificate for the subject alternative names given in OpenSSL's form
  // ("DNS:localhost", "IP:127.0.0.1"), valid from an hour ago for a day, its own issuer.
  explicit TestCertificate(const std::vector<std::string>& alt_names);
  ~TestCertificate();
  TestCertificate(const TestCertificate&) = delete;
  TestCertificate& operator=(const TestCertificate&) = delete;

  X509* certificate() const { return certificate_; }
  EVP_PKEY* key() const { return key_; }
  // The certificate as a PEM file, for a client to trust it.
  const std::filesystem::path& pem_file() const { return pem_file_; }

 private:
  TempFolder folder_;
  EVP_PKEY* key_ = nullptr;
  X509* certificate_ = nullptr;
  std::filesystem::path pem_file_;
};

}  // namespace hx::test
