/*
 * Builds a self-signed P-256 certificate in memory with OpenSSL and writes it out as a PEM file.
 * The constructor fills in the fields, adds the extensions, signs and then saves; a step checked
 * by require() throws with its name on failure. The key and certificate belong to the object and
 * are freed with it.
 */
#include "fakes/test_certificate.h"

#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <stdexcept>

namespace hx::test {
namespace {

void require(bool done, const char* step) {
  if (!done) throw std::runtime_error(std::string("test certificate: ") + step + " failed");
}

void add_extension(X509* certificate, int nid, const std::string& value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // The certificate is both issuer and subject here, as it signs itself.
  X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
  require(extension != nullptr, "making an extension");
  // X509_add_ext stores its own copy, so ours is freed in either case, before require() can throw.
  const bool added = X509_add_ext(certificate, extension, -1) == 1;
  X509_EXTENSION_free(extension);
  require(added, "adding an extension");
}

}  // namespace

TestCertificate::TestCertificate(const std::vector<std::string>& alt_names) {
  key_ = EVP_EC_gen("P-256");
  require(key_ != nullptr, "key generation");
  certificate_ = X509_new();
  require(certificate_ != nullptr, "X509_new");
  // Versions count from zero, so 2 means X.509 v3, which extensions need.
  X509_set_version(certificate_, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate_), 1);
  // Starting 3600 seconds back tolerates a peer whose clock is a little behind.
  X509_gmtime_adj(X509_getm_notBefore(certificate_), -3600);
  X509_gmtime_adj(X509_getm_notAfter(certificate_), 24 * 3600);
  require(X509_set_pubkey(certificate_, key_) == 1, "setting the key");
  X509_NAME* name = X509_get_subject_name(certificate_);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("Halvorix test server"), -1, -1,
                             0);
  require(X509_set_issuer_name(certificate_, name) == 1, "setting the issuer");
  std::string names;
  for (const auto& alt_name : alt_names) names += (names.empty() ? "" : ",") + alt_name;
  add_extension(certificate_, NID_subject_alt_name, names);
  // A client may load this same certificate as its trust anchor, so it is marked as a CA that may
  // sign certificates as well as handshakes.
  add_extension(certificate_, NID_basic_constraints, "critical,CA:TRUE");
  add_extension(certificate_, NID_key_usage, "critical,digitalSignature,keyCertSign");
  // Signing comes last because the signature covers the fields and extensions set above. X509_sign
  // returns the signature's size, hence the test for more than zero.
  require(X509_sign(certificate_, key_, EVP_sha256()) > 0, "signing");

  pem_file_ = folder_.path() / "certificate.pem";
  FILE* out = std::fopen(pem_file_.c_str(), "w");
  require(out != nullptr, "opening the PEM file");
  const bool written = PEM_write_X509(out, certificate_) == 1;
  std::fclose(out);
  require(written, "writing the PEM file");
}

TestCertificate::~TestCertificate() {
  X509_free(certificate_);
  EVP_PKEY_free(key_);
}

}  // namespace hx::test
