#include "platform/base/OpenSslLibrary.h"

#include "platform/base/OnDemandLibrary.h"

namespace platform {

const Result<const OpenSslApi*>& openSslLibrary() {
  // A function-local static: C++ makes the first caller open it and the
  // others wait, whichever threads they are on. Never destroyed: a worker
  // may still check a digest while the process exits.
  using Opened = Result<const OpenSslApi*>;
  static const Opened* const library = new Opened([]() -> Opened {
    // libssl brings libcrypto: both are looked up through its handle.
    OnDemandLibrary file("cryptography (digests, certificates and TLS)", {"libssl.so.3"});
    if (auto opened = file.open(); !opened) return opened.error();
    static OpenSslApi api{};
#define NIMBRA_BIND(name) file.bind(api.name, #name)
    NIMBRA_BIND(OPENSSL_init_crypto);
    NIMBRA_BIND(EVP_Digest);
    NIMBRA_BIND(EVP_md5);
    NIMBRA_BIND(EVP_MD_fetch);
    NIMBRA_BIND(EVP_sha1);
    NIMBRA_BIND(EVP_sha256);
    NIMBRA_BIND(EVP_MD_get_size);
    NIMBRA_BIND(HMAC);
    NIMBRA_BIND(PKCS5_PBKDF2_HMAC);
    NIMBRA_BIND(SHA1);
    NIMBRA_BIND(SHA256);
    NIMBRA_BIND(RAND_bytes);
    NIMBRA_BIND(DES_set_key_unchecked);
    NIMBRA_BIND(DES_ecb_encrypt);
    NIMBRA_BIND(X509_digest);
    NIMBRA_BIND(X509_check_ip_asc);
    NIMBRA_BIND(X509_check_host);
    NIMBRA_BIND(X509_verify_cert);
    NIMBRA_BIND(X509_verify_cert_error_string);
    NIMBRA_BIND(X509_STORE_CTX_get_error);
    NIMBRA_BIND(X509_STORE_CTX_get0_cert);
    NIMBRA_BIND(X509_STORE_CTX_set_error);
    NIMBRA_BIND(X509_VERIFY_PARAM_set1_ip_asc);
    NIMBRA_BIND(X509_VERIFY_PARAM_set_hostflags);
    NIMBRA_BIND(X509_VERIFY_PARAM_set1_host);
    NIMBRA_BIND(X509_NAME_oneline);
    NIMBRA_BIND(X509_get_subject_name);
    NIMBRA_BIND(X509_free);
    NIMBRA_BIND(ERR_clear_error);
    NIMBRA_BIND(TLS_client_method);
    NIMBRA_BIND(SSL_CTX_new);
    NIMBRA_BIND(SSL_CTX_free);
    NIMBRA_BIND(SSL_CTX_ctrl);
    NIMBRA_BIND(SSL_CTX_set_default_verify_paths);
    NIMBRA_BIND(SSL_CTX_load_verify_locations);
    NIMBRA_BIND(SSL_CTX_set_verify);
    NIMBRA_BIND(SSL_CTX_set_cert_verify_callback);
    NIMBRA_BIND(SSL_new);
    NIMBRA_BIND(SSL_free);
    NIMBRA_BIND(SSL_ctrl);
    NIMBRA_BIND(SSL_set_fd);
    NIMBRA_BIND(SSL_get0_param);
    NIMBRA_BIND(SSL_connect);
    NIMBRA_BIND(SSL_get_error);
    NIMBRA_BIND(SSL_get_verify_result);
    NIMBRA_BIND(SSL_get1_peer_certificate);
    NIMBRA_BIND(SSL_read);
    NIMBRA_BIND(SSL_write);
    NIMBRA_BIND(SSL_pending);
    NIMBRA_BIND(SSL_shutdown);
#undef NIMBRA_BIND
    if (auto bound = file.finish(); !bound) return bound.error();
    // Before anything else starts it (libcurl, libstrophe): the first
    // start decides whether OpenSSL frees its state at exit, and it must
    // not while workers may use it.
    if (api.OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) != 1)
      return Error(Error::Code::Storage, "cryptography is not available: " + file.file() + " could not be initialised");
    return &api;
  }());
  return *library;
}

}  // namespace platform
