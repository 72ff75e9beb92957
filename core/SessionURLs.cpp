// Server URLs and the settings of the requests made from them.
//
// A URL is composed from escaped pieces and never escaped again as a whole:
// the base address is escaped as a URL (its delimiters kept), each query
// value as a value, so "&", "=", "+" and "#" inside a value stay data. A
// value without such characters comes out exactly as it was given, apart
// from the characters no URL may hold raw (blanks, non-ASCII letters ...).
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "core/Session.h"
#include "core/ModuleCodes.h"
#include "platform/base/Crypto.h"
#include "platform/base/Strings.h"
#include "platform/base/Url.h"
#include "platform/base/UserDefaults.h"
#include "platform/net/CertificatePins.h"

namespace nimbra {

// Every builder makes one ServerUrl; the loaders and request helpers send
// it as it is, so a replay can render it again with a renewed key.

std::string Session::escapeQueryValue(const std::string& value) {
  return ServerUrl::escapeValue(value);
}

ServerUrl withQuery(std::string prefix, const QueryParams& params) {
  ServerUrl url(std::move(prefix));
  for (const auto& [name, value] : params) url.add(name, value);
  return url;
}

std::string Session::getBaseServerURL() const {
  // Every address of the server starts here, so the server the client
  // talks to is the one whose certificate may be pinned at first contact.
  trustConfiguredServers();
  return platform::url::escapeUrl(settings_.serverAddress() + "/");
}

void Session::trustConfiguredServers() const {
  std::vector<platform::cert_pins::Endpoint> endpoints;
  if (auto server = platform::url::parse(platform::url::escapeUrl(settings_.serverAddress() + "/"));
      server && !server->host.empty())
    endpoints.push_back({server->host, server->effectivePort()});
  // The chat host: the setting's text before its first "|", reached on the
  // chat port unless it names another.
  const std::string& chat = config_.orginOrlithServer();
  const std::string host = chat.substr(0, chat.find('|'));
  if (!host.empty()) {
    const auto colon = host.find(':');
    const bool onePort = colon != std::string::npos && host.find(':', colon + 1) == std::string::npos;
    const int port = onePort ? platform::intValue(host.substr(colon + 1)) : 0;
    if (onePort && port > 0) endpoints.push_back({host.substr(0, colon), port});
    else endpoints.push_back({host, kChatPort});
  }
  platform::cert_pins::allowFirstUse(std::move(endpoints));
}

ServerUrl Session::getListURL(const std::string& module, const std::string& scope,
                                 const std::string& detail, const std::string& /*type*/,
                                 const std::string& pageindex, const std::string& keyword) const {
  return moduleListURL(module, scope, detail, pageindex, config_.resultServerPageSize(), keyword);
}

ServerUrl Session::moduleListURL(const std::string& module, const std::string& scope,
                                      const std::string& detail, const std::string& pageindex,
                                      const std::string& pagesize,
                                      const std::string& keyword) const {
  const bool hasDetail = platform::intValue(detail) > 0;
  std::string method;
  if (modules::isWorkflow(module)) {
    method = hasDetail ? "getwf" : "getwfpages";
  } else if (modules::isDocument(module)) {
    method = hasDetail ? "getdoc" : "getdocpages";
  } else if (module == "6") {
    method = "getadrpages";
  } else {
    method = "getlist";
  }
  ServerUrl url(getBaseServerURL() + "client.do");
  url.add("method", method).addSessionKey().add("module", module).add("scope", scope);
  url.add("pageindex", pageindex).add("pagesize", pagesize);
  if (!keyword.empty()) url.add("keyword", keyword);
  if (!detail.empty() && detail != "0" && detail != "-1") url.add("detailid", detail);
  return url;
}

ServerUrl Session::getPageURL(const std::string& group, const std::string& module,
                                 const std::string& scope, const std::string& detail,
                                 const std::string& /*type*/) const {
  return modulePageURL(&group, module, scope, detail);
}

ServerUrl Session::modulePageURL(const std::string* group, const std::string& module,
                                      const std::string& scope, const std::string& detail) const {
  ServerUrl url(getBaseServerURL() + "client.do");
  url.add("method", "getpage").addSessionKey().add("module", module).add("scope", scope);
  if (!detail.empty() && detail != "0") {
    url.add("detailid", detail);  // an item page
  } else if (modules::isWorkflow(module)) {
    // the module's start page
  } else if (modules::isOneOf(module, {"11", "4", "-2", "5"})) {
    url.add("detailid", detail);
  } else {
    // A new-item page: the quick-new id of the module (in this group, when
    // one is named).
    std::string quicknew;
    if (login_.resultServerModules().is_array()) {
      for (const auto& item : login_.resultServerModules()) {
        if (!item.is_object()) continue;
        if ((!group || platform::stringOf(item, "group") == *group) &&
            platform::stringOf(item, "module") == module &&
            platform::stringOf(item, "scope") == scope) {
          quicknew = platform::stringOf(item, "id");
          break;
        }
      }
    }
    url.add("quicknew", quicknew);
  }
  return url;
}

ServerUrl Session::getServerConfigURL() const {
  return withQuery(getBaseServerURL() + "client.do", {{"method", "getconfig"},
                                                      {"clientver", identity_.clientVersion()},
                                                      {"clienttype", identity_.clientType()},
                                                      {"language", identity_.clientLanguage()},
                                                      {"country", identity_.clientCountry()}});
}

ServerUrl Session::getAuthcodeImageURL() const {
  const auto random = static_cast<uint32_t>(platform::randomInt(0, 0xFFFFFFFFLL));
  return withQuery(getBaseServerURL() + "authcode.do", {{"r", std::to_string(random % 1000000)}});
}

ServerUrl Session::getHeadUrlWithString(const std::string& value) const {
  return ServerUrl(getBaseServerURL() + "downloadpic.do")
      .addSessionKey()
      .add("url", value);
}

ServerUrl Session::getUploadServerURL() const {
  return ServerUrl(getBaseServerURL() + "client.do");
}

ServerUrl Session::getMessageListURL(const std::string& module, const std::string& scope,
                                        const std::string& detail) const {
  return ServerUrl(getBaseServerURL() + "client.do")
      .add("method", "getjson")
      .addSessionKey()
      .add("module", module)
      .add("scope", scope)
      .add("detailid", detail)
      .add("func", "msglist");
}

ServerUrl Session::getPostMessageURL(const std::string&, const std::string&,
                                        const std::string&) const {
  return ServerUrl(getBaseServerURL() + "client.do");
}

namespace {

std::string shortBase(const Session& data) {
  std::string base = data.settings().serverProtocol() + "://" + data.settings().serverIP();
  if (!data.settings().serverPort().empty()) base += ":" + data.settings().serverPort();
  base += "/";
  return platform::url::escapeUrl(base);
}

}  // namespace

ServerUrl Session::getLogoutURL() const {
  // The session lives in the application under the context path: a logout
  // sent past it reaches no session and leaves it open on the server.
  return ServerUrl(getBaseServerURL() + "client.do")
      .add("method", "logout")
      .addSessionKey();
}

ServerUrl Session::getClearPushURL() const {
  return ServerUrl(shortBase(*this) + "client.do").add("method", "clearPush").addSessionKey();
}

std::string Session::checkVersionHost() {
  std::string host = platform::trim(
      platform::UserDefaults::standardUserDefaults().stringForKey(kDefaultsCheckVersionHost).value_or(""));
  if (host.empty())
    if (const char* env = std::getenv(kEnvCheckVersionHost)) host = platform::trim(env);
  return host.empty() ? kCheckVersionHost : host;
}

ServerUrl Session::getCheckVersionURL() const {
  return withQuery("http://" + platform::url::escapeUrl(checkVersionHost()) + "/clientupgrade.do",
                   {{"clientid", "iphone"},
                    {"serverVersion", config_.version()},
                    {"clientOSVersion", identity_.clientOSVersion()}});
}

ServerUrl Session::getConfigServerURL() const {
  return withQuery(std::string("http://") + kConfigServerHost + "/clientget.do",
                   {{"udid", identity_.clientUDID()}});
}

// ---------------------------------------------------------------------------
// Request settings

std::string Session::acceptLanguage() const {
  return identity_.clientLanguage() + "-" + identity_.clientCountry();
}

int Session::requestTimeOut() const {
  // A setting that is not a positive number would leave requests waiting
  // for ever; they get the usual minute instead.
  const int seconds = platform::intValue(settings_.serverTimeOut());
  return seconds > 0 ? seconds : 60;
}

void Session::applyRequestSettings(platform::HttpRequest& request) const {
  // Servers reached by "https://" are often self-signed: their certificate
  // is accepted at first contact and pinned. Any other spelling of the
  // scheme keeps the strict check.
  if (platform::startsWith(request.url, "https://") ||
      platform::startsWith(request.url, "HTTPS://")) {
    request.certificatePolicy = platform::CertificatePolicy::PinOnFirstUse;
  } else {
    request.certificatePolicy = platform::CertificatePolicy::Strict;
  }
  platform::setHeader(request.headers, "Accept-Language", acceptLanguage());
  request.timeout = requestTimeOut();
}

platform::HttpRequest Session::requestWithURL(const std::string& url) const {
  platform::HttpRequest request = platform::HttpRequest::get(url);
  applyRequestSettings(request);
  return request;
}

ServerRequest Session::requestWith(ServerUrl url) const {
  ServerRequest request = ServerRequest::get(std::move(url));
  request.http.url = request.url.render(login_.resultServerSessionKey());
  applyRequestSettings(request.http);
  request.http.url.clear();
  return request;
}

std::string Session::textOf(const ServerUrl& url) const {
  return url.render(login_.resultServerSessionKey());
}

}  // namespace nimbra
