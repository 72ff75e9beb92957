#include "platform/net/CurlLibrary.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/base/OnDemandLibrary.h"
#include "platform/base/OpenSslLibrary.h"

namespace platform::net_detail {

const Result<const CurlApi*>& curlLibrary() {
  // A function-local static: C++ makes the first caller open it and the
  // others wait, whichever threads they are on.
  static const Result<const CurlApi*>* const library = new Result<const CurlApi*>([]() -> Result<const CurlApi*> {
    // OpenSSL is started first, as ours (its state kept to the process's
    // end): libcurl's start would otherwise free it in an exit handler.
    // Without it libcurl says why itself.
    (void)openSslLibrary();
    const char* named = std::getenv("NIMBRA_CURL_LIBRARY");
    OnDemandLibrary file("sending HTTP requests",
                         {named && *named ? std::string(named) : std::string("libcurl.so.4")});
    if (auto opened = file.open(); !opened) return opened.error();
    static CurlApi api{};
    file.bind(api.global_init, "curl_global_init");
    file.bind(api.easy_init, "curl_easy_init");
    file.bind(api.easy_setopt, "curl_easy_setopt");
    file.bind(api.easy_getinfo, "curl_easy_getinfo");
    file.bind(api.easy_cleanup, "curl_easy_cleanup");
    file.bind(api.easy_strerror, "curl_easy_strerror");
    file.bind(api.slist_append, "curl_slist_append");
    file.bind(api.slist_free_all, "curl_slist_free_all");
    file.bind(api.multi_init, "curl_multi_init");
    file.bind(api.multi_setopt, "curl_multi_setopt");
    file.bind(api.multi_add_handle, "curl_multi_add_handle");
    file.bind(api.multi_remove_handle, "curl_multi_remove_handle");
    file.bind(api.multi_perform, "curl_multi_perform");
    file.bind(api.multi_info_read, "curl_multi_info_read");
    file.bind(api.multi_poll, "curl_multi_poll");
    file.bind(api.multi_wakeup, "curl_multi_wakeup");
    file.bind(api.share_init, "curl_share_init");
    file.bind(api.share_setopt, "curl_share_setopt");
    file.bind(api.url, "curl_url");
    file.bind(api.url_set, "curl_url_set");
    file.bind(api.url_get, "curl_url_get");
    file.bind(api.url_cleanup, "curl_url_cleanup");
    file.bind(api.free, "curl_free");
    file.bind(api.getdate, "curl_getdate");
    if (auto bound = file.finish(); !bound) return bound.error();
    if (const CURLcode rc = api.global_init(CURL_GLOBAL_ALL); rc != CURLE_OK)
      return Error(Error::Code::Storage, "sending HTTP requests is not available: " + file.file() +
                                             " could not be initialised (" + api.easy_strerror(rc) + ")");
    return &api;
  }());
  return *library;
}

}  // namespace platform::net_detail
