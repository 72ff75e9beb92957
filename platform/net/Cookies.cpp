// The process's cookie jar: curl's cookie engine in the share handle that
// every transfer uses, read and written through short-lived easy handles.
#include <strings.h>

#include <cstdlib>

#include "platform/net/HttpClientImpl.h"

namespace platform {

using net_detail::hostOf;

// Any thread: the share handle has its locks.
CURL* HttpClient::Impl::cookieHandle(bool open) {
  if (open) {
    if (!openCurl()) return nullptr;
  } else {
    std::lock_guard lock(mutex);
    if (!share) return nullptr;
  }
  CURL* e = curl().easy_init();
  curl().easy_setopt(e, CURLOPT_SHARE, share);
  curl().easy_setopt(e, CURLOPT_COOKIEFILE, "");
  return e;
}

std::vector<Cookie> HttpClient::cookies() const {
  std::vector<Cookie> out;
  // Before the first request or cookie the jar is empty.
  CURL* e = impl_->cookieHandle(false);
  if (!e) return out;
  curl_slist* list = nullptr;
  curl().easy_getinfo(e, CURLINFO_COOKIELIST, &list);
  for (curl_slist* it = list; it; it = it->next) {
    // Netscape format: domain, tailmatch, path, secure, expires, name, value.
    std::string line = it->data;
    Cookie c;
    const std::string httpOnlyPrefix = "#HttpOnly_";
    if (line.rfind(httpOnlyPrefix, 0) == 0) {
      c.httpOnly = true;
      line = line.substr(httpOnlyPrefix.size());
    }
    std::vector<std::string> f;
    size_t pos = 0;
    while (true) {
      size_t tab = line.find('\t', pos);
      f.push_back(line.substr(pos, tab == std::string::npos ? std::string::npos : tab - pos));
      if (tab == std::string::npos) break;
      pos = tab + 1;
    }
    if (f.size() < 7) continue;
    c.domain = f[0];
    if (f[1] == "TRUE" && !c.domain.empty() && c.domain[0] != '.') c.domain = "." + c.domain;
    c.path = f[2];
    c.secure = f[3] == "TRUE";
    c.expires = std::atof(f[4].c_str());
    c.name = f[5];
    c.value = f[6];
    out.push_back(std::move(c));
  }
  curl().slist_free_all(list);
  curl().easy_cleanup(e);
  return out;
}

std::vector<Cookie> HttpClient::cookiesForUrl(const std::string& url) const {
  // An empty jar answers without opening libcurl for the host's parsing.
  std::vector<Cookie> jar = cookies();
  if (jar.empty()) return jar;
  std::string host = hostOf(url.c_str());
  bool https = url.size() >= 8 && strncasecmp(url.c_str(), "https://", 8) == 0;
  std::string path = "/";
  if (auto p = url.find("://"); p != std::string::npos) {
    auto slash = url.find('/', p + 3);
    if (slash != std::string::npos) path = url.substr(slash, url.find_first_of("?#", slash) - slash);
  }
  std::vector<Cookie> out;
  for (auto& c : jar) {
    std::string d = c.domain;
    bool domainMatch;
    if (!d.empty() && d[0] == '.') {
      std::string bare = d.substr(1);
      domainMatch = host == bare ||
                    (host.size() > d.size() && host.compare(host.size() - d.size(), d.size(), d) == 0);
    } else {
      domainMatch = host == d;
    }
    if (!domainMatch) continue;
    if (c.secure && !https) continue;
    if (path.rfind(c.path, 0) != 0) continue;
    out.push_back(c);
  }
  return out;
}

void HttpClient::setCookie(const Cookie& c) {
  // Without libcurl no request is sent, so none would carry the cookie.
  CURL* e = impl_->cookieHandle(true);
  if (!e) return;
  bool domainCookie = !c.domain.empty() && c.domain[0] == '.';
  std::string line = (c.httpOnly ? "#HttpOnly_" : "") + c.domain + "\t" +
                     (domainCookie ? "TRUE" : "FALSE") + "\t" + (c.path.empty() ? "/" : c.path) +
                     "\t" + (c.secure ? "TRUE" : "FALSE") + "\t" +
                     std::to_string(static_cast<long long>(c.expires)) + "\t" + c.name + "\t" +
                     c.value;
  curl().easy_setopt(e, CURLOPT_COOKIELIST, line.c_str());
  curl().easy_cleanup(e);
}

void HttpClient::clearCookies() {
  CURL* e = impl_->cookieHandle(false);
  if (!e) return;
  curl().easy_setopt(e, CURLOPT_COOKIELIST, "ALL");
  curl().easy_cleanup(e);
}

}  // namespace platform
