#include "home/hub/HomeServer.h"

#include <utility>

#include "core/FailureWords.h"
#include "core/Session.h"
#include "core/text/WorkCenterUtility.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Strings.h"
#include "shell/ShellServer.h"

namespace nimbra {

using platform::Error;
using platform::Result;
using platform::Value;

namespace {

std::string part(const ModuleAddress::Part& value) { return value.value_or(""); }

}  // namespace

uint64_t HomeServer::send(ServerRequest request, ServerCall::Completion done, ServerReplyKind expect) const {
  platform::assertMainThread("HomeServer");
  return session_.addOperation(std::move(request), std::move(done), expect);
}

bool HomeServer::isPageModule(const std::string& module) {
  switch (platform::intValue(module)) {
    case 11:
    case 4:
    case 5:
    case -2:
    case -3:
      return true;
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------
// Requests

ServerRequest HomeServer::preloadRequest(const ModuleAddress& module) const {
  const std::string code = part(module.module);
  ServerUrl url = isPageModule(code) ? session_.getPageURL(part(module.group), code, part(module.scope), "0", "2")
                                     : session_.getListURL(code, part(module.scope), "", "1", "1", "");
  ServerRequest request = session_.requestWith(std::move(url));
  // Always from the server, kept in the download cache for the cache
  // time, across launches: the list and page answer from it.
  request.http.cachePolicy = platform::kCacheNeverRead;
  request.http.cacheStorage = platform::CacheStorage::Lasting;
  request.http.secondsToCache = platform::intValue(session_.config().resultServerCachetime());
  return request;
}

ServerRequest HomeServer::quickCreateRequest() const {
  // The path's own leading "/" follows the base's, as the server's pages
  // are addressed.
  return session_.requestWith(WorkCenterUtility::getURLWithNoClientDoString(kQuickCreatePath));
}

ServerRequest HomeServer::codeLoginRequest(const std::string& loginKey) const {
  ServerUrl url(session_.getBaseServerURL() + kCodeLoginPage);
  url.add("loginkey", loginKey);
  ServerRequest request = ServerRequest::get(std::move(url));
  session_.applyRequestSettings(request.http);
  // Never from or into the download cache: each login must reach the server.
  request.http.cachePolicy = platform::kCacheOff;
  return request;
}

ServerRequest HomeServer::logoutRequest(const std::string& url) const {
  // The key stays the one the address was made with.
  ServerRequest request = ServerRequest::get(ServerUrl::fromText(url, ""));
  request.http.url = url;
  session_.applyRequestSettings(request.http);
  request.http.url.clear();
  return request;
}

// ---------------------------------------------------------------------------
// Calls

uint64_t HomeServer::loadConfiguration(Done<ServerReply> done) const {
  return ShellServer().loadConfiguration(std::move(done));
}

uint64_t HomeServer::preloadModule(const ModuleAddress& module, Done<void> done) const {
  return send(
      preloadRequest(module),
      [done = std::move(done)](const ServerReply& reply) {
        if (reply.ok() && reply.response.status < 400) {
          done({});
          return;
        }
        done(reply.ok() ? Error(Error::Code::ServerError, failureWords(ServerFailure::ServerStatus, "", ""))
                        : failureOf(reply));
      },
      ServerReplyKind::Page);
}

std::vector<QuickCreateEntry> HomeServer::readQuickCreateEntries(const Value& json) {
  std::vector<QuickCreateEntry> entries;
  if (!json.is_array()) return entries;
  entries.reserve(json.size());
  for (const Value& entry : json) entries.push_back({platform::stringOf(entry, "title"), platform::stringOf(entry, "url")});
  return entries;
}

uint64_t HomeServer::loadQuickCreateEntries(Done<std::vector<QuickCreateEntry>> done) const {
  return send(quickCreateRequest(), [done = std::move(done)](const ServerReply& reply) {
    // Any page the server sent with a success status is an answer; one
    // that holds no list names no entries.
    if (!reply.response.ok()) {
      done(reply.ok() ? Error(Error::Code::ServerError, failureWords(ServerFailure::ServerStatus, "", ""))
                      : failureOf(reply));
      return;
    }
    done(readQuickCreateEntries(reply.json()));
  });
}

uint64_t HomeServer::confirmCodeLogin(const std::string& loginKey, Done<void> done) const {
  platform::assertMainThread("HomeServer");
  ServerCall::Options options;
  options.queue = session_.requestQueue().get();
  options.recover = false;  // the page asks for no session
  return ServerCall::shared().fetchBytes(
      codeLoginRequest(loginKey),
      [done = std::move(done)](const ServerReply& reply) {
        if (!reply.response.completed() || !reply.response.ok()) {
          done(reply.ok() ? Error(Error::Code::ServerError, failureWords(ServerFailure::ServerStatus, "", ""))
                          : failureOf(reply));
          return;
        }
        if (platform::trim(reply.bytes()) == "1") {
          done({});
          return;
        }
        done(Error(Error::Code::ServerError, "the server did not complete the login"));
      },
      options);
}

uint64_t HomeServer::logOut(const std::string& url, Done<void> done) const {
  platform::assertMainThread("HomeServer");
  // Straight on the HTTP client: not on a queue a later clearing would
  // cancel; an expired session is what logging out wants, so no recovery.
  return ServerCall::shared().send(
      logoutRequest(url),
      [done = std::move(done)](const ServerReply& reply) {
        if (!done) return;
        if (reply.ok()) done({});
        else done(failureOf(reply));
      },
      ServerCallOptions{nullptr, /*recover=*/false});
}

void HomeServer::cancel(uint64_t call) {
  if (call) ServerCall::shared().cancel(call);
}

}  // namespace nimbra
