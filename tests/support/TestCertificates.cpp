/*
 * Makes a self-signed test authority and server certificates signed by it, using OpenSSL, and
 * writes each with its private key as PEM files. The constructor and issue() follow the same path:
 * make a key, fill in a certificate, set the issuer, add extensions, sign, write. Signing must
 * follow every other change to the certificate, because the signature covers them. The authority's
 * key, certificate and next serial number stay in Impl for later calls to issue().
 */
#include "tests/support/TestCertificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace nimbra::test {

namespace {

// The caller owns the returned key and must free it with EVP_PKEY_free().
EVP_PKEY* makeKey() {
  EVP_PKEY* key = nullptr;
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_EC, nullptr);
  if (!ctx || EVP_PKEY_keygen_init(ctx) <= 0 ||
      EVP_PKEY_CTX_set_ec_paramgen_curve_nid(ctx, NID_X9_62_prime256v1) <= 0 || EVP_PKEY_keygen(ctx, &key) <= 0) {
    EVP_PKEY_CTX_free(ctx);
    throw std::runtime_error("test CA: cannot make a key");
  }
  EVP_PKEY_CTX_free(ctx);
  return key;
}

// `value` uses OpenSSL's configuration syntax. Some values are computed from the certificates in
// the context: "hash" needs the subject's public key already set, and "keyid" needs the issuer's
// key identifier already present.
void addExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  if (!ext) throw std::runtime_error("test CA: bad extension " + value);
  X509_add_ext(cert, ext, -1);
  // X509_add_ext() stores a copy, so this one is still ours to free.
  X509_EXTENSION_free(ext);
}

// Returns an unsigned certificate without issuer or extensions, which the caller completes and
// must free.
X509* makeCertificate(EVP_PKEY* key, const std::string& commonName, long serial) {
  X509* cert = X509_new();
  // The field counts from zero, so 2 means X.509 v3, the version that allows extensions.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
  X509_gmtime_adj(X509_getm_notBefore(cert), -24 * 3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 30L * 24 * 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Nimbra tests"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName.c_str()),
                             -1, -1, 0);
  return cert;
}

void writePem(const std::string& certFile, X509* cert, const std::string& keyFile, EVP_PKEY* key) {
  FILE* cf = std::fopen(certFile.c_str(), "w");
  FILE* kf = std::fopen(keyFile.c_str(), "w");
  bool ok = cf && kf && PEM_write_X509(cf, cert) == 1 &&
            PEM_write_PrivateKey(kf, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  // Each file is closed whether or not the writing worked, before a failure is thrown.
  if (cf) std::fclose(cf);
  if (kf) std::fclose(kf);
  if (!ok) throw std::runtime_error("test CA: cannot write " + certFile);
}

}  // namespace

struct TestCertificateAuthority::Impl {
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
  // The next number to give out: the authority's own certificate takes 1, the first issued one 2,
  // so no two from one authority share a number.
  long serial = 1;
};

TestCertificateAuthority::TestCertificateAuthority(std::string dir) : impl_(new Impl), dir_(std::move(dir)) {
  std::filesystem::create_directories(dir_);
  impl_->key = makeKey();
  impl_->cert = makeCertificate(impl_->key, "Nimbra Test CA", impl_->serial++);
  // Issuer and subject are the same name, as a self-signed root requires.
  X509_set_issuer_name(impl_->cert, X509_get_subject_name(impl_->cert));
  addExtension(impl_->cert, impl_->cert, NID_basic_constraints, "critical,CA:TRUE");
  addExtension(impl_->cert, impl_->cert, NID_key_usage, "critical,keyCertSign,cRLSign");
  addExtension(impl_->cert, impl_->cert, NID_subject_key_identifier, "hash");
  X509_sign(impl_->cert, impl_->key, EVP_sha256());
  caFile_ = dir_ + "/ca.crt";
  writePem(caFile_, impl_->cert, dir_ + "/ca.key", impl_->key);
}

TestCertificateAuthority::~TestCertificateAuthority() {
  X509_free(impl_->cert);
  EVP_PKEY_free(impl_->key);
  delete impl_;
}

ServerCertificate TestCertificateAuthority::issue(const std::string& stem, const std::vector<std::string>& names) {
  EVP_PKEY* key = makeKey();
  X509* cert = makeCertificate(key, names.empty() ? stem : names.front(), impl_->serial++);
  X509_set_issuer_name(cert, X509_get_subject_name(impl_->cert));
  std::string alt;
  // The names "a.test" and "b.test" give "DNS:a.test,DNS:b.test". With no names the string stays
  // empty, the extension is left out, and `stem` serves as the common name.
  for (const auto& name : names) alt += (alt.empty() ? "DNS:" : ",DNS:") + name;
  if (!alt.empty()) addExtension(cert, impl_->cert, NID_subject_alt_name, alt);
  addExtension(cert, impl_->cert, NID_basic_constraints, "CA:FALSE");
  addExtension(cert, impl_->cert, NID_ext_key_usage, "serverAuth");
  // Copies the authority's subject key identifier, which the constructor added, so a verifier can
  // match this certificate to its issuer.
  addExtension(cert, impl_->cert, NID_authority_key_identifier, "keyid");
  X509_sign(cert, impl_->key, EVP_sha256());
  ServerCertificate out{dir_ + "/" + stem + ".crt", dir_ + "/" + stem + ".key"};
  writePem(out.certificateFile, cert, out.keyFile, key);
  X509_free(cert);
  EVP_PKEY_free(key);
  return out;
}

}  // namespace nimbra::test
