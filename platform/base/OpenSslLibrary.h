#pragma once
// OpenSSL (libcrypto and libssl), opened the first time a digest, a random
// boundary, a certificate check or a TLS connection needs it.
//
// Linked into the program, the two libraries are mapped and relocated by
// the loader before main() on every start (some 4,000 symbol bindings),
// though a start shows its login screen without a digest or a connection.
// Opened on first use instead, with the functions the client calls looked
// up once into this table. libcurl and libstrophe, opened on first use
// themselves, bring the same libraries when they come.
//
// Their global state is never torn down (as the client's own singletons
// are not): OpenSSL would otherwise free it in an exit handler of its own
// while a worker still takes a digest or a connection still ends, and
// that worker then locks a lock already freed. libcurl and libstrophe
// open it through openSslLibrary() first, so its start is always ours.
//
// When they cannot be opened, openSslLibrary() says why: digests come out
// empty, DES gives nothing, a certificate check refuses, a TLS connection
// ends with that reason.
#include <openssl/des.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "platform/base/Result.h"

namespace platform {

struct OpenSslApi {
  // Digests and random bytes (libcrypto).
  decltype(&::OPENSSL_init_crypto) OPENSSL_init_crypto;
  decltype(&::EVP_Digest) EVP_Digest;
  decltype(&::EVP_md5) EVP_md5;
  decltype(&::EVP_MD_fetch) EVP_MD_fetch;
  decltype(&::EVP_sha1) EVP_sha1;
  decltype(&::EVP_sha256) EVP_sha256;
  decltype(&::EVP_MD_get_size) EVP_MD_get_size;
  decltype(&::HMAC) HMAC;
  decltype(&::PKCS5_PBKDF2_HMAC) PKCS5_PBKDF2_HMAC;
  decltype(&::SHA1) SHA1;
  decltype(&::SHA256) SHA256;
  decltype(&::RAND_bytes) RAND_bytes;
  // The server's DES: OpenSSL marks these deprecated, so their types are
  // spelled here rather than taken from the declarations.
  void (*DES_set_key_unchecked)(const_DES_cblock* key, DES_key_schedule* schedule);
  void (*DES_ecb_encrypt)(const_DES_cblock* input, DES_cblock* output, DES_key_schedule* schedule, int enc);
  // Certificates (libcrypto).
  decltype(&::X509_digest) X509_digest;
  decltype(&::X509_check_ip_asc) X509_check_ip_asc;
  decltype(&::X509_check_host) X509_check_host;
  decltype(&::X509_verify_cert) X509_verify_cert;
  decltype(&::X509_verify_cert_error_string) X509_verify_cert_error_string;
  decltype(&::X509_STORE_CTX_get_error) X509_STORE_CTX_get_error;
  decltype(&::X509_STORE_CTX_get0_cert) X509_STORE_CTX_get0_cert;
  decltype(&::X509_STORE_CTX_set_error) X509_STORE_CTX_set_error;
  decltype(&::X509_VERIFY_PARAM_set1_ip_asc) X509_VERIFY_PARAM_set1_ip_asc;
  decltype(&::X509_VERIFY_PARAM_set_hostflags) X509_VERIFY_PARAM_set_hostflags;
  decltype(&::X509_VERIFY_PARAM_set1_host) X509_VERIFY_PARAM_set1_host;
  decltype(&::X509_NAME_oneline) X509_NAME_oneline;
  decltype(&::X509_get_subject_name) X509_get_subject_name;
  decltype(&::X509_free) X509_free;
  decltype(&::ERR_clear_error) ERR_clear_error;
  // TLS (libssl).
  decltype(&::TLS_client_method) TLS_client_method;
  decltype(&::SSL_CTX_new) SSL_CTX_new;
  decltype(&::SSL_CTX_free) SSL_CTX_free;
  decltype(&::SSL_CTX_ctrl) SSL_CTX_ctrl;
  decltype(&::SSL_CTX_set_default_verify_paths) SSL_CTX_set_default_verify_paths;
  decltype(&::SSL_CTX_load_verify_locations) SSL_CTX_load_verify_locations;
  decltype(&::SSL_CTX_set_verify) SSL_CTX_set_verify;
  decltype(&::SSL_CTX_set_cert_verify_callback) SSL_CTX_set_cert_verify_callback;
  decltype(&::SSL_new) SSL_new;
  decltype(&::SSL_free) SSL_free;
  decltype(&::SSL_ctrl) SSL_ctrl;
  decltype(&::SSL_set_fd) SSL_set_fd;
  decltype(&::SSL_get0_param) SSL_get0_param;
  decltype(&::SSL_connect) SSL_connect;
  decltype(&::SSL_get_error) SSL_get_error;
  decltype(&::SSL_get_verify_result) SSL_get_verify_result;
  decltype(&::SSL_get1_peer_certificate) SSL_get1_peer_certificate;
  decltype(&::SSL_read) SSL_read;
  decltype(&::SSL_write) SSL_write;
  decltype(&::SSL_pending) SSL_pending;
  decltype(&::SSL_shutdown) SSL_shutdown;
};

// The libraries, opened on the first call from any thread; the same
// answer every later time.
const Result<const OpenSslApi*>& openSslLibrary();

// The table, for code that runs only once openSslLibrary() succeeded.
inline const OpenSslApi& openSsl() { return **openSslLibrary(); }

}  // namespace platform
