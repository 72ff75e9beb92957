// The loaders that run without a screen: the session probe, the current
// user and the offline preload of module lists and pages into the per-user
// cache.
//
// Every loader request carries the serverTimeOut time-out: a loader must
// never wait for ever on a server that stops answering. Completions run on
// the main thread.
#include <cstdio>
#include <utility>

#include "core/MobileData.h"
#include "core/ModuleCodes.h"
#include "core/MobileUtils.h"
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

// The server's error envelope {"error": ..., "errorno": ...}.
bool isErrorEnvelope(const Value& value) {
  return value.is_object() && !platform::stringOf(value, "errorno").empty();
}

std::string entryKey(const std::string& module, const std::string& scope,
                     const std::string& detail) {
  return module + "_" + scope + "_" + detail;
}

// A request that ended with a reply from the server (any HTTP status 2xx).
bool delivered(const platform::HttpResponse& response) { return response.ok(); }

}  // namespace

int MobileData::serverMajorVersion(const std::string& version) {
  return platform::intValue(platform::trim(version));
}

bool MobileData::isListModule(const std::string& module) {
  return modules::isOneOf(module, {"1", "7", "8", "9", "10", "2", "3", "-1"});
}

bool MobileData::isPageModule(const std::string& module) {
  return modules::isOneOf(module, {"4", "5", "11", "13", "14", "15", "16", "-2"});
}

// ---------------------------------------------------------------------------
// URLs

std::string MobileData::getServerVerifySessionKeyURL() const {
  return withQuery(getBaseServerURL() + "client.do",
                   {{"method", "verifysession"}, {"verifyid", resultServerSessionKey}});
}

std::string MobileData::getServerGetUserURL() const {
  return withQuery(getBaseServerURL() + "client.do",
                   {{"method", "getuser"}, {"sessionkey", resultServerSessionKey}});
}

std::string MobileData::getListURL(const std::string& module, const std::string& scope,
                                   const std::string& detail, int page, int size,
                                   const std::string& keyword) const {
  return moduleListURL(module, scope, detail, std::to_string(page), std::to_string(size), keyword);
}

std::string MobileData::getPageURL(const std::string& module, const std::string& scope,
                                   const std::string& detail) const {
  return modulePageURL(nullptr, module, scope, detail);
}

platform::HttpRequest MobileData::loaderRequest(const std::string& url, bool acceptLanguage) const {
  platform::HttpRequest request = requestWithURL(url);
  if (!acceptLanguage) {
    std::erase_if(request.headers, [](const auto& header) {
      return platform::toLower(header.first) == "accept-language";
    });
  }
  // Always from the server: these loaders exist to refresh what is cached.
  request.cachePolicy = platform::kCacheOff;
  return request;
}

// ---------------------------------------------------------------------------
// Session probe

void MobileData::loadSpeedData(LoaderBlock block) {
  platform::assertMainThread("MobileData::loadSpeedData");
  loadSpeedCallBack = std::move(block);
  // A list changed from outside no longer lines up with the serials: start
  // the bookkeeping afresh rather than update the wrong record.
  if (!clientSpeedData.is_array()) clientSpeedData = Value::array();
  if (speedRecordSerials_.size() != clientSpeedData.size()) {
    speedRecordSerials_.assign(clientSpeedData.size(), 0);
  }
  while (clientSpeedData.size() > 10) {
    clientSpeedData.erase(clientSpeedData.begin());
    speedRecordSerials_.erase(speedRecordSerials_.begin());
  }
  const uint64_t serial = ++speedSerial_;
  clientSpeedData.push_back(Value{{"s", nowText()}});
  speedRecordSerials_.push_back(serial);

  platform::HttpRequest request = loaderRequest(getServerVerifySessionKeyURL(), false);
  request.userInfo = Value{{"probe", serial}};
  addOperation(std::move(request),
               [this](const platform::HttpRequest& req, const platform::HttpResponse& response) {
                 if (delivered(response)) loadSpeedDataDone(req, response);
                 else loadSpeedDataFailed(req, response);
               });
}

namespace {

// The record of clientSpeedData made for the request, or null when it has
// been dropped since.
Value* probeRecord(Value& records, const std::vector<uint64_t>& serials,
                   const platform::HttpRequest& request) {
  if (!request.userInfo.is_object() || !records.is_array()) return nullptr;
  auto it = request.userInfo.find("probe");
  if (it == request.userInfo.end() || !it->is_number_unsigned()) return nullptr;
  const uint64_t serial = it->get<uint64_t>();
  if (serials.size() != records.size()) return nullptr;
  for (size_t i = 0; i < serials.size(); ++i) {
    if (serials[i] == serial) return &records[i];
  }
  return nullptr;
}

void callOnce(std::function<void()> block) {
  if (block) block();
}

}  // namespace

void MobileData::loadSpeedDataDone(const platform::HttpRequest& request,
                                   const platform::HttpResponse& response) {
  if (isJsonWithContent(platform::parseJson(response.text()))) {
    if (Value* record = probeRecord(clientSpeedData, speedRecordSerials_, request)) {
      (*record)["e"] = nowText();
      (*record)["r"] = "1";
    }
  }
  callOnce(loadSpeedCallBack);
}

void MobileData::loadSpeedDataFailed(const platform::HttpRequest& request,
                                     const platform::HttpResponse&) {
  if (Value* record = probeRecord(clientSpeedData, speedRecordSerials_, request)) {
    (*record)["e"] = nowText();
    (*record)["r"] = "0";
  }
  callOnce(loadSpeedCallBack);
}

// ---------------------------------------------------------------------------
// Current user

void MobileData::loadUserData(LoaderBlock block) {
  platform::assertMainThread("MobileData::loadUserData");
  loadUserCallBack = std::move(block);
  if (serverMajorVersion(resultServerVersion) < 4) {
    callOnce(loadUserCallBack);
    return;
  }
  addOperation(loaderRequest(getServerGetUserURL(), true),
               [this](const platform::HttpRequest& req, const platform::HttpResponse& response) {
                 if (delivered(response)) loadUserDataDone(req, response);
                 else loadUserDataFailed(req, response);
               });
}

void MobileData::loadUserDataDone(const platform::HttpRequest&,
                                  const platform::HttpResponse& response) {
  const Value reply = platform::parseJson(response.text());
  if (reply.is_object() && !reply.empty() && !isErrorEnvelope(reply)) {
    const std::string id = platform::stringOf(reply, "id");
    if (!id.empty()) resultServerCurrentId = id;
    const std::string name = platform::stringOf(reply, "name");
    if (!name.empty()) resultServerCurrentName = name;
    if (reply.contains("headerpic")) {
      const std::string picture = platform::stringOf(reply, "headerpic");
      if (picture.empty()) {
        resultServerHeaderUrl = "";
      } else if (platform::startsWith(picture, "http")) {
        resultServerHeaderUrl = picture;
      } else {
        resultServerHeaderUrl = withQuery(getBaseServerURL() + "downloadpic.do", {{"url", picture}});
      }
    }
  }
  callOnce(loadUserCallBack);
}

void MobileData::loadUserDataFailed(const platform::HttpRequest&, const platform::HttpResponse&) {
  callOnce(loadUserCallBack);
}

// ---------------------------------------------------------------------------
// Lower loaders

void MobileData::loadListData(const std::string& module, const std::string& scope,
                              const std::string& detail, int page, int size,
                              ResultBlock complete) {
  loadListCallBack = complete;
  platform::HttpRequest request = loaderRequest(getListURL(module, scope, detail, page, size, ""), false);
  request.userInfo = Value{{"m", module}, {"s", scope}, {"d", detail}};
  // Each request answers the block it was sent with, so concurrent loads
  // (the passes of the preload, a screen's own load) never cross.
  addOperation(std::move(request), [this, complete = std::move(complete)](
                                       const platform::HttpRequest& req,
                                       const platform::HttpResponse& response) {
    if (!complete) return;
    if (!delivered(response)) {
      complete(std::nullopt);
      return;
    }
    const std::string module = platform::stringOf(req.userInfo, "m");
    Value result = Value::object();
    Value reply = platform::parseJson(response.text());
    if (reply.is_object() && !reply.empty()) {
      result = reply;
      if (!isUnifiedListServer()) {
        // Rows of an older server, in the unified shape; a reply without
        // its list (an error envelope) gets no list, so it cannot pass for
        // an empty page.
        const std::string key = listKeyFor3X(module);
        if (reply.contains(key) && reply[key].is_array()) {
          result["list"] = getListDataFrom3X(module, "", "", reply);
        } else {
          result.erase("list");
        }
      }
    }
    result["module"] = module;
    result["scope"] = platform::stringOf(req.userInfo, "s");
    result["detail"] = platform::stringOf(req.userInfo, "d");
    complete(result);
  });
}

bool MobileData::loadPageData(const std::string& module, const std::string& scope,
                              const std::string& detail, ResultBlock complete) {
  loadPageCallBack = complete;
  const std::string url = getPageURL(module, scope, detail);
  if (url.empty() || serverMajorVersion(resultServerVersion) < 3) return false;
  platform::HttpRequest request = loaderRequest(url, false);
  request.userInfo = Value{{"m", module}, {"s", scope}, {"d", detail}};
  addOperation(std::move(request), [complete = std::move(complete)](
                                       const platform::HttpRequest& req,
                                       const platform::HttpResponse& response) {
    if (!complete) return;
    const std::string body = response.text();
    // An error envelope (an expired session, a refused page) is no page:
    // caching it would show the error offline in place of the content.
    if (!delivered(response) || isErrorEnvelope(platform::parseJson(body))) {
      complete(std::nullopt);
      return;
    }
    Value result = Value::object();
    result["module"] = platform::stringOf(req.userInfo, "m");
    result["scope"] = platform::stringOf(req.userInfo, "s");
    const std::string detail = platform::stringOf(req.userInfo, "d");
    if (!detail.empty()) result["detail"] = detail;
    result["response"] = body;
    result["url"] = req.url;
    complete(result);
  });
  return true;
}

// ---------------------------------------------------------------------------
// Module preload

void MobileData::loadModuleData(LoaderBlock block) {
  platform::assertMainThread("MobileData::loadModuleData");
  loadModuleCallBack = std::move(block);
  if (!clientLoadModuleData.is_object()) clientLoadModuleData = Value::object();
  if (clientLoadModuleData.empty() && resultServerModules.is_array()) {
    for (const Value& item : resultServerModules) {
      const std::string module = platform::stringOf(item, "module");
      const char* type = isListModule(module) ? "1" : isPageModule(module) ? "2" : nullptr;
      if (!type) continue;
      const std::string scope = platform::stringOf(item, "scope");
      clientLoadModuleData[entryKey(module, scope, "")] = Value{{"module", module},
                                                                {"scope", scope},
                                                                {"detail", ""},
                                                                {"type", type},
                                                                {"page", ""},
                                                                {"pagecount", ""},
                                                                {"finish", ""},
                                                                {"updateflag", ""}};
    }
  }

  const uint64_t pass = ++loadModulePass_;
  loadModuleDataCount = 0;
  if (clientLoadModuleData.empty()) {
    // Nothing to fetch: the pass is over at once.
    callOnce(loadModuleCallBack);
    return;
  }

  // Keys first: the result handlers may touch the entries.
  std::vector<std::string> keys;
  for (auto it = clientLoadModuleData.begin(); it != clientLoadModuleData.end(); ++it) {
    keys.push_back(it.key());
  }
  int unsent = 0;
  for (const std::string& key : keys) {
    Value& entry = clientLoadModuleData[key];
    const std::string module = platform::stringOf(entry, "module");
    const std::string scope = platform::stringOf(entry, "scope");
    const std::string detail = platform::stringOf(entry, "detail");
    if (platform::stringOf(entry, "type") == "1") {
      std::string page = platform::stringOf(entry, "page");
      if (page.empty()) {
        page = "1";
      } else if (platform::stringOf(entry, "done") == "1") {
        page = std::to_string(platform::intValue(page) + 1);
      }
      entry["page"] = page;
      if (platform::stringOf(entry, "updateflag").empty()) entry["updateflag"] = stampText();
      loadListData(module, scope, detail, platform::intValue(page), 100,
                   [this, pass, key](const std::optional<Value>& result) {
                     loadModuleListResult(pass, key, result);
                   });
    } else {
      const bool sent = loadPageData(module, scope, detail,
                                     [this, pass, key](const std::optional<Value>& result) {
                                       loadModulePageResult(pass, key, result);
                                     });
      // A page that cannot be asked for counts as done, so the pass still
      // reports its end.
      if (!sent) ++unsent;
    }
  }
  for (int i = 0; i < unsent; ++i) loadModuleEntryFinished(pass);
}

void MobileData::loadModuleListResult(uint64_t pass, const std::string& key,
                                      const std::optional<Value>& result) {
  // Replies of an earlier pass arrive too late to count in this one.
  if (pass != loadModulePass_) return;
  auto found = clientLoadModuleData.find(key);
  if (found != clientLoadModuleData.end()) {
    Value& entry = *found;
    const Value* list = nullptr;
    if (result && result->is_object()) {
      auto it = result->find("list");
      if (it != result->end() && it->is_array()) list = &*it;
    }
    if (list) {
      const std::string module = platform::stringOf(entry, "module");
      const std::string scope = platform::stringOf(entry, "scope");
      const std::string flag = platform::stringOf(entry, "updateflag");
      entry["pagecount"] = platform::stringOf(*result, "pagecount");
      bool stored = true;
      if (!list->empty()) stored = updateListData(module, scope, "", flag, *list);
      const std::string pageText = platform::stringOf(entry, "page");
      const std::string countText = platform::stringOf(entry, "pagecount");
      const int page = platform::intValue(pageText);
      const int count = platform::intValue(countText);
      const bool finish =
          stored && !pageText.empty() && !countText.empty() && page >= count && page >= 1;
      entry["finish"] = finish ? "1" : "0";
      if (stored && (finish || page >= 2) && dbQueue) {
        // Rows the server no longer lists: whatever an earlier pass wrote. A
        // failed clean-up leaves them for the next walk; the page is stored.
        (void)dbQueue->inTransaction([&](platform::Db& db) {
          return db.execute("DELETE FROM LISTDATA WHERE module = ? and scope = ? and syncflag != ?",
                            {module, scope, flag});
        });
      }
      if (finish) {
        entry["finish"] = "0";
        entry["page"] = "";
        entry["updateflag"] = "";
      }
      // A page that could not be stored is fetched again in the next pass.
      entry["done"] = stored ? "1" : "0";
    } else {
      // A failed request, a reply without content or without rows: the
      // next pass asks for the same page again.
      entry["done"] = "0";
    }
  }
  loadModuleEntryFinished(pass);
}

void MobileData::loadModulePageResult(uint64_t pass, const std::string& key,
                                      const std::optional<Value>& result) {
  if (pass != loadModulePass_) return;
  if (result && result->is_object()) {
    auto found = clientLoadModuleData.find(key);
    if (found != clientLoadModuleData.end()) {
      Value& entry = *found;
      const std::string url = platform::stringOf(*result, "url");
      const std::string response = platform::stringOf(*result, "response");
      const bool finish = !url.empty() && !response.empty();
      entry["finish"] = finish ? "1" : "0";
      if (platform::stringOf(entry, "updateflag").empty() || finish) {
        entry["updateflag"] = stampText();
      }
      // A page that could not be stored is not finished.
      if (!updatePageData(platform::stringOf(*result, "module"), platform::stringOf(*result, "scope"),
                          platform::stringOf(*result, "detail"), url,
                          platform::stringOf(entry, "updateflag"), response)) {
        entry["finish"] = "0";
      }
    }
  }
  loadModuleEntryFinished(pass);
}

void MobileData::loadModuleEntryFinished(uint64_t pass) {
  if (pass != loadModulePass_) return;
  ++loadModuleDataCount;
  if (loadModuleDataCount == static_cast<int>(clientLoadModuleData.size())) {
    callOnce(loadModuleCallBack);
  }
}

}  // namespace nimbra
