#pragma once
// libcurl, opened the first time the HTTP client needs it.
//
// Linked into the program, libcurl and the two dozen libraries it brings
// (HTTP/2, SSH, LDAP, Kerberos, RTMP, IDN and their own) are mapped and
// relocated by the loader before main() on every start, a third of what the
// loader does for the headless client, though a start shows its login
// screen without a request. Opened on first use instead (the first request,
// a cookie read), with its functions looked up once into this table.
//
// NIMBRA_CURL_LIBRARY names the file to open in place of the system's
// libcurl.so.4 (a packaging that ships its own). When it cannot be opened,
// curlLibrary() says why, and every request ends with that reason.
//
// Only for platform/net.
#include <curl/curl.h>

#include <ctime>

#include "platform/base/Result.h"

namespace platform::net_detail {

struct CurlApi {
  CURLcode (*global_init)(long flags);
  CURL* (*easy_init)();
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
  void (*easy_cleanup)(CURL*);
  const char* (*easy_strerror)(CURLcode);
  curl_slist* (*slist_append)(curl_slist*, const char*);
  void (*slist_free_all)(curl_slist*);
  CURLM* (*multi_init)();
  CURLMcode (*multi_setopt)(CURLM*, CURLMoption, ...);
  CURLMcode (*multi_add_handle)(CURLM*, CURL*);
  CURLMcode (*multi_remove_handle)(CURLM*, CURL*);
  CURLMcode (*multi_perform)(CURLM*, int*);
  CURLMsg* (*multi_info_read)(CURLM*, int*);
  CURLMcode (*multi_poll)(CURLM*, struct curl_waitfd[], unsigned int, int, int*);
  CURLMcode (*multi_wakeup)(CURLM*);
  CURLSH* (*share_init)();
  CURLSHcode (*share_setopt)(CURLSH*, CURLSHoption, ...);
  CURLU* (*url)();
  CURLUcode (*url_set)(CURLU*, CURLUPart, const char*, unsigned int);
  CURLUcode (*url_get)(const CURLU*, CURLUPart, char**, unsigned int);
  void (*url_cleanup)(CURLU*);
  void (*free)(void*);
  time_t (*getdate)(const char*, const time_t*);
};

// The library, opened and initialised (curl_global_init) on the first
// call, from any thread; the same answer every later time.
const Result<const CurlApi*>& curlLibrary();

// The table, for code that runs only once curlLibrary() succeeded (a
// transfer's handle exists, the client's multi handle was made).
inline const CurlApi& curl() { return **curlLibrary(); }

}  // namespace platform::net_detail
