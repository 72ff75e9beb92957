// The loaders that run without a screen: the session probe, the current
// user and the offline preload of module lists and pages into the per-user
// cache.
//
// Every loader request carries the serverTimeOut time-out: a loader must
// never wait for ever on a server that stops answering. Completions run on
// the main thread.
#include <cstdio>
#include <utility>

#include "core/Session.h"
#include "core/ModuleCodes.h"
#include "core/MobileUtils.h"
#include "core/UserId.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Strings.h"
#include "platform/db/DatabaseQueue.h"

namespace nimbra {

using platform::Value;

namespace {

std::string nowText() { return MobileUtils::getFormatterDate("", platform::Clock::now()); }

std::string stampText() { return MobileUtils::getFormatterDate("yyyyMMddHHmmss", platform::Clock::now()); }

// A reply that parses as a JSON value with content (a non-empty object or
// list, or a scalar).
bool isJsonWithContent(const Value& value) {
  if (value.is_discarded() || value.is_null()) return false;
  if (value.is_object() || value.is_array()) return !value.empty();
  return true;
}

// A request that ended with a reply from the server (any HTTP status 2xx).
bool delivered(const ServerReply& reply) { return reply.response.ok(); }

}  // namespace

int Session::serverMajorVersion(const std::string& version) {
  return platform::intValue(platform::trim(version));
}

bool Session::isListModule(const std::string& module) {
  return modules::isOneOf(module, {"1", "7", "8", "9", "10", "2", "3", "-1"});
}

bool Session::isPageModule(const std::string& module) {
  return modules::isOneOf(module, {"4", "5", "11", "13", "14", "15", "16", "-2"});
}

// ---------------------------------------------------------------------------
// URLs

ServerUrl Session::getServerVerifySessionKeyURL() const {
  return ServerUrl(getBaseServerURL() + "client.do")
      .add("method", "verifysession")
      .addSessionKey("verifyid");
}

ServerUrl Session::getServerGetUserURL() const {
  return ServerUrl(getBaseServerURL() + "client.do").add("method", "getuser").addSessionKey();
}

ServerUrl Session::getListURL(const std::string& module, const std::string& scope,
                                 const std::string& detail, int page, int size,
                                 const std::string& keyword) const {
  return moduleListURL(module, scope, detail, std::to_string(page), std::to_string(size), keyword);
}

ServerUrl Session::getPageURL(const std::string& module, const std::string& scope,
                                 const std::string& detail) const {
  return modulePageURL(nullptr, module, scope, detail);
}

// The loaders' requests go through the server road (addOperation); the key
// stays a marked parameter. They take no part in the session recovery.
ServerRequest Session::loaderRequest(ServerUrl url, bool acceptLanguage) const {
  ServerRequest request = requestWith(std::move(url));
  if (!acceptLanguage) {
    std::erase_if(request.http.headers, [](const auto& header) {
      return platform::toLower(header.first) == "accept-language";
    });
  }
  // Always from the server: these loaders exist to refresh what is cached.
  request.http.cachePolicy = platform::kCacheOff;
  return request;
}

// ---------------------------------------------------------------------------
// Session probe

namespace {

void callOnce(const std::function<void()>& block) {
  if (block) block();
}

}  // namespace

void Session::loadSpeedData(LoaderBlock block) {
  platform::assertMainThread("Session::loadSpeedData");
  const uint64_t serial = probe_.begin(nowText());
  // The record's serial and the caller's block travel with the request:
  // each reply ends its own record and answers its own caller.
  addOperation(loaderRequest(getServerVerifySessionKeyURL()),
               [this, serial, block = std::move(block)](const ServerReply& reply) {
                 // Any answer of the server is a reply, an error page too:
                 // only a failed exchange counts as a failed probe.
                 if (reply.response.completed()) loadSpeedDataDone(serial, reply.json());
                 else loadSpeedDataFailed(serial);
                 callOnce(block);
               });
}

void Session::loadSpeedDataDone(uint64_t serial, const Value& reply) {
  if (isJsonWithContent(reply)) probe_.end(serial, nowText(), true);
}

void Session::loadSpeedDataFailed(uint64_t serial) { probe_.end(serial, nowText(), false); }

// ---------------------------------------------------------------------------
// Current user

void Session::loadUserData(LoaderBlock block) {
  platform::assertMainThread("Session::loadUserData");
  if (serverMajorVersion(config_.resultServerVersion()) < 4) {
    callOnce(block);
    return;
  }
  addOperation(loaderRequest(getServerGetUserURL(), true),
               [this, block = std::move(block)](const ServerReply& reply) {
                 // An error envelope is no user.
                 if (delivered(reply) && reply.ok()) loadUserDataDone(*reply.result);
                 callOnce(block);
               });
}

void Session::loadUserDataDone(const Value& reply) {
  if (reply.is_object() && !reply.empty()) {
    // The id names the user's folders: only an id that is one is taken
    // (not an empty text, a null, an object or a path).
    if (const std::optional<std::string> id = userIdOf(reply)) login_.setResultServerCurrentId(*id);
    const std::string name = platform::stringOf(reply, "name");
    if (!name.empty()) login_.setResultServerCurrentName(name);
    // The user's picture as this reply has it: none, empty or absent, is
    // no picture.
    const std::string picture = platform::stringOf(reply, "headerpic");
    if (picture.empty()) {
      login_.setResultServerHeaderUrl("");
    } else if (platform::startsWith(picture, "http")) {
      login_.setResultServerHeaderUrl(picture);
    } else {
      login_.setResultServerHeaderUrl(withQuery(getBaseServerURL() + "downloadpic.do", {{"url", picture}}).render(""));
    }
  }
}

// ---------------------------------------------------------------------------
// Lower loaders

void Session::loadListData(const std::string& module, const std::string& scope,
                              const std::string& detail, int page, int size,
                              ResultBlock complete) {
  platform::assertMainThread("Session::loadListData");
  ServerRequest request = loaderRequest(
      moduleListURL(module, scope, detail, std::to_string(page), std::to_string(size), ""));
  // Each request answers the block it was sent with, so concurrent loads
  // (the passes of the preload, a screen's own load) never cross.
  addOperation(std::move(request), [this, module, scope, detail, complete = std::move(complete)](
                                       const ServerReply& answer) {
    if (!complete) return;
    if (!delivered(answer)) {
      complete(std::nullopt);
      return;
    }
    // The reply is copied once and then moved: a page of a hundred rows is
    // the largest thing the preload holds.
    Value result = Value::object();
    Value reply = answer.json();
    if (reply.is_object() && !reply.empty()) {
      result = std::move(reply);
      if (!isUnifiedListServer()) {
        // Rows of an older server, in the unified shape, each original row
        // moved into its converted row's "old"; a reply without its list
        // (an error envelope) gets no list, so it cannot pass for an empty
        // page.
        const std::string key = listKeyFor3X(module);
        auto rows = result.find(key);
        if (rows != result.end() && rows->is_array()) {
          Value converted = convert3XRows(module, std::move(*rows));
          result.erase(key);
          result["list"] = std::move(converted);
        } else {
          result.erase("list");
        }
      }
    }
    result["module"] = module;
    result["scope"] = scope;
    result["detail"] = detail;
    complete(std::optional<Value>(std::move(result)));
  });
}

bool Session::loadPageData(const std::string& module, const std::string& scope,
                              const std::string& detail, ResultBlock complete) {
  platform::assertMainThread("Session::loadPageData");
  const ServerUrl page = modulePageURL(nullptr, module, scope, detail);
  const std::string url = page.render(login_.resultServerSessionKey());
  if (url.empty() || serverMajorVersion(config_.resultServerVersion()) < 3) return false;
  // The page is kept under its address without the key: the key expires,
  // the cached page does not.
  addOperation(
      loaderRequest(page),
      [module, scope, detail, stored = page.cacheKey(), complete = std::move(complete)](const ServerReply& reply) {
    if (!complete) return;
    // An error envelope (an expired session, a refused page) is no page:
    // caching it would show the error offline in place of the content.
    if (!delivered(reply) || !reply.ok()) {
      complete(std::nullopt);
      return;
    }
    const std::string body = reply.text();
    Value result = Value::object();
    result["module"] = module;
    result["scope"] = scope;
    if (!detail.empty()) result["detail"] = detail;
    result["response"] = body;
    result["url"] = stored;
    complete(result);
  }, ServerReplyKind::Page);
  return true;
}

// ---------------------------------------------------------------------------
// Module preload

void Session::loadModuleData(LoaderBlock block) {
  platform::assertMainThread("Session::loadModuleData");
  if (preload_.entries().empty() && login_.resultServerModules().is_array()) {
    for (const Value& item : login_.resultServerModules()) {
      PreloadEntry entry;
      entry.module = platform::stringOf(item, "module");
      if (isListModule(entry.module)) entry.type = PreloadEntry::Type::List;
      else if (isPageModule(entry.module)) entry.type = PreloadEntry::Type::Page;
      else continue;
      entry.scope = platform::stringOf(item, "scope");
      // A module listed twice keeps its first entry.
      if (!preload_.find(entry.key())) preload_.add(std::move(entry));
    }
  }

  if (preload_.entries().empty()) {
    // Nothing to fetch: the pass is over at once (and replies of an
    // earlier one no longer count).
    preload_.beginPass(nullptr);
    callOnce(block);
    return;
  }
  const uint64_t pass = preload_.beginPass(std::move(block));

  // Keys first: the result handlers may touch the entries.
  std::vector<std::string> keys;
  for (const PreloadEntry& entry : preload_.entries()) keys.push_back(entry.key());
  int unsent = 0;
  for (const std::string& key : keys) {
    PreloadEntry& entry = *preload_.find(key);
    if (entry.type == PreloadEntry::Type::List) {
      if (entry.page == 0) entry.page = 1;
      else if (entry.done) ++entry.page;
      if (entry.updateflag.empty()) entry.updateflag = stampText();
      loadListData(entry.module, entry.scope, entry.detail, entry.page, 100,
                   [this, pass, key](const std::optional<Value>& result) {
                     loadModuleListResult(pass, key, result);
                   });
    } else {
      const bool sent = loadPageData(entry.module, entry.scope, entry.detail,
                                     [this, pass, key](const std::optional<Value>& result) {
                                       loadModulePageResult(pass, key, result);
                                     });
      // A page that cannot be asked for counts as done, so the pass still
      // reports its end.
      if (!sent) ++unsent;
    }
  }
  for (int i = 0; i < unsent; ++i) preload_.entryFinished(pass);
}

void Session::loadModuleListResult(uint64_t pass, const std::string& key,
                                      const std::optional<Value>& result) {
  // Replies of an earlier pass arrive too late to count in this one.
  if (!preload_.isCurrent(pass)) return;
  PreloadEntry* entry = preload_.find(key);
  const Value* list = nullptr;
  if (entry && result && result->is_object()) {
    auto it = result->find("list");
    if (it != result->end() && it->is_array()) list = &*it;
  }
  if (!list) {
    // A failed request, a reply without content or without rows: the next
    // pass asks for the same page again.
    if (entry) entry->done = false;
    preload_.entryFinished(pass);
    return;
  }
  const std::string countText = platform::stringOf(*result, "pagecount");
  entry->pagecount = countText.empty() ? std::nullopt : std::optional<int>(platform::intValue(countText));
  const int page = entry->page;
  const bool lastPage = entry->pagecount && page >= *entry->pagecount && page >= 1;
  // Rows the server no longer lists, whatever an earlier pass wrote, go once
  // the walk has reached its second page (or its end).
  const bool removeOthers = lastPage || page >= 2;
  // Stored on the background writer: the screen never waits for the disk.
  // The pass ends when the page has been stored.
  listCache_.storeWalkPage(entry->module, entry->scope, entry->updateflag, *list, removeOthers,
                           [this, pass, key, lastPage](platform::Result<void> stored) {
                             loadModuleListStored(pass, key, lastPage, stored.ok());
                           });
}

void Session::loadModuleListStored(uint64_t pass, const std::string& key, bool lastPage, bool stored) {
  if (!preload_.isCurrent(pass)) return;
  if (PreloadEntry* entry = preload_.find(key)) {
    entry->finish = stored && lastPage;
    if (entry->finish) {
      // Ready for a new walk from page 1 with a new stamp.
      entry->finish = false;
      entry->page = 0;
      entry->updateflag = "";
    }
    // A page that could not be stored is fetched again in the next pass.
    entry->done = stored;
  }
  preload_.entryFinished(pass);
}

void Session::loadModulePageResult(uint64_t pass, const std::string& key,
                                      const std::optional<Value>& result) {
  if (!preload_.isCurrent(pass)) return;
  PreloadEntry* entry = result && result->is_object() ? preload_.find(key) : nullptr;
  if (!entry) {
    preload_.entryFinished(pass);
    return;
  }
  const std::string url = platform::stringOf(*result, "url");
  const std::string response = platform::stringOf(*result, "response");
  entry->finish = !url.empty() && !response.empty();
  if (entry->updateflag.empty() || entry->finish) entry->updateflag = stampText();
  listCache_.storePage(platform::stringOf(*result, "module"), platform::stringOf(*result, "scope"),
                       platform::stringOf(*result, "detail"), url, entry->updateflag, response,
                       [this, pass, key](platform::Result<void> stored) {
                         if (!preload_.isCurrent(pass)) return;
                         // A page that could not be stored is not finished.
                         if (PreloadEntry* entry = preload_.find(key); entry && !stored) entry->finish = false;
                         preload_.entryFinished(pass);
                       });
}

}  // namespace nimbra
