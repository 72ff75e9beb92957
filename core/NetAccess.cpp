// The shared request helper: set-up, tagged requests, their replies, the
// re-sending of requests whose session expired, the upload format and the
// module helpers.
#include "core/NetAccess.h"

#include <cstdio>
#include <cstdlib>

#include "core/MobileData.h"
#include "core/Registry.h"
#include "core/Services.h"
#include "platform/base/Files.h"
#include "platform/base/PropertyList.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Strings.h"
#include "platform/base/Url.h"
#include "platform/base/UserDefaults.h"
#include "platform/graphics/Image.h"

namespace nimbra {

using platform::HttpRequest;
using platform::HttpResponse;
using platform::Value;

namespace {

std::mutex gInstanceMutex;
std::unique_ptr<NetAccess> gInstance;
std::once_flag gResetHookOnce;

std::mutex gGlobalCacheMutex;
std::shared_ptr<NetAccessCache> gGlobalCache;

MobileData& data() { return MobileData::sharedInstance(); }

std::shared_ptr<services::DirectoryServices> directoryServices() {
  return services::Registry::get<services::DirectoryServices>();
}

std::string escapeValue(const std::string& value) { return MobileData::escapeQueryValue(value); }

// The reply text parsed; null for an empty or non-JSON body.
Value parsedReply(const std::string& text) {
  if (text.empty()) return nullptr;
  Value reply = platform::parseJson(text);
  if (reply.is_discarded()) return nullptr;
  return reply;
}

// Replaces the value of every "sessionkey" item of a query text that
// equals `from` (as sent, or escaped) by `to`. Returns how many were replaced.
int replaceSessionKeyItems(std::string& query, const std::string& from, const std::string& to) {
  if (from.empty()) return 0;
  const std::string escapedFrom = escapeValue(from);
  int replaced = 0;
  std::string out;
  size_t start = 0;
  while (true) {
    size_t end = query.find_first_of("&#", start);
    if (end == std::string::npos) end = query.size();
    std::string item = query.substr(start, end - start);
    const size_t eq = item.find('=');
    if (eq != std::string::npos && item.compare(0, eq, "sessionkey") == 0) {
      const std::string value = item.substr(eq + 1);
      if (value == from || value == escapedFrom) {
        item = "sessionkey=" + escapeValue(to);
        ++replaced;
      }
    }
    out += item;
    if (end == query.size()) break;
    out += query[end];
    if (query[end] == '#') {
      out += query.substr(end + 1);  // the fragment stays as it was
      break;
    }
    start = end + 1;
  }
  query = std::move(out);
  return replaced;
}

}  // namespace

// ---------------------------------------------------------------------------
// Key-value cache with lasting keys
// ---------------------------------------------------------------------------

NetAccessCache::NetAccessCache(std::string folder, std::set<std::string> lastingKeys,
                               double defaultTimeout)
    : cache_(std::move(folder), defaultTimeout), lasting_(std::move(lastingKeys)) {}

std::optional<double> NetAccessCache::lifetimeFor(const std::string& key,
                                                  std::optional<double> timeout) const {
  if (timeout) return timeout;
  // A setting the user chose must not fall back to its default a day later.
  if (isLastingKey(key)) return platform::kDistantFuture;
  return std::nullopt;
}

bool NetAccessCache::setString(const std::string& value, const std::string& key,
                               std::optional<double> timeout) {
  return cache_.setString(value, key, lifetimeFor(key, timeout));
}
bool NetAccessCache::setObject(const Value& value, const std::string& key,
                               std::optional<double> timeout) {
  return cache_.setObject(value, key, lifetimeFor(key, timeout));
}
bool NetAccessCache::setData(const platform::Bytes& value, const std::string& key,
                             std::optional<double> timeout) {
  return cache_.setData(value, key, lifetimeFor(key, timeout));
}

// ---------------------------------------------------------------------------
// Set-up
// ---------------------------------------------------------------------------

NetAccess& NetAccess::sharedNetAccess() {
  std::call_once(gResetHookOnce, [] {
    // Tests start every case with a fresh helper and a fresh global cache.
    platform::registerResetHook([] {
      std::unique_ptr<NetAccess> old;
      {
        std::lock_guard<std::mutex> lock(gInstanceMutex);
        old = std::move(gInstance);
      }
      old.reset();
      std::lock_guard<std::mutex> lock(gGlobalCacheMutex);
      gGlobalCache.reset();
    });
  });
  std::lock_guard<std::mutex> lock(gInstanceMutex);
  if (!gInstance) gInstance.reset(new NetAccess());
  return *gInstance;
}

NetAccess::NetAccess()
    : requestQueue_(std::make_unique<platform::RequestQueue>(100)),
      operationQueue_(std::make_unique<platform::SerialQueue>("NetAccess.operations")),
      jobSequence_(std::make_shared<JobSequence>()) {}

NetAccess::~NetAccess() {
  // The jobs use nothing of this object; their replies find it gone.
  operationQueue_.reset();
  requestQueue_.reset();
}

std::shared_ptr<NetAccessCache> NetAccess::globalCache() {
  const std::string folder = platform::fs::join(platform::fs::cachesDir(), "GlobalKeyValueCache");
  std::lock_guard<std::mutex> lock(gGlobalCacheMutex);
  if (!gGlobalCache || gGlobalCache->folder() != folder)
    gGlobalCache = std::make_shared<NetAccessCache>(folder);
  return gGlobalCache;
}

void NetAccess::reset() {
  platform::assertMainThread("NetAccess::reset");
  cancelAllNetWork();
  const std::string publicFolder = getPubilcArrayPath();
  const std::string privateFolder = getPrivateArrayPath();
  (void)platform::fs::makeDir(privateFolder, true);  // the caches' writes report it
  auto publicCache = std::make_shared<NetAccessCache>(publicFolder);
  auto privateCache = std::make_shared<NetAccessCache>(privateFolder, lastingPrivateKeys());
  failureRequests_.clear();
  auto services = directoryServices();
  publicCache_ = std::move(publicCache);
  privateCache_ = std::move(privateCache);
  myPersonMode_ = services ? services->newPerson() : nullptr;
  workMateArray_.clear();
  subordinateArray_.clear();
  allPersonArray_.clear();
  orgArray_ = Value::array();
}

void NetAccess::cancelAllNetWork() {
  platform::assertMainThread("NetAccess::cancelAllNetWork");
  myPersonMode_ = nullptr;
  for (Slot* s : {&left_, &right_, &addressBook_, &workFlowSetting_, &work_, &speech_, &userDetail_})
    s->reset();
  if (auto chat = services::Registry::get<services::ChatEngine>()) chat->disconnect();
  // The replies of queued list jobs are dropped; jobs queued from now on
  // start from an unknown own record.
  weakFactory_.invalidateWeakPtrs();
  jobSequence_ = std::make_shared<JobSequence>();
  globalCache()->clearCache();
  requestQueue_->cancelAll();
  data().stopOperation();
}

void NetAccess::cancelRequestWithTag(int tag) { requestQueue_->cancelTag(tag); }

NetAccess::Slot NetAccess::slot(const Slot& s) const {
  platform::assertMainThread("NetAccess slot");
  return s;
}

void NetAccess::setSlot(Slot& s, Slot value) {
  platform::assertMainThread("NetAccess slot");
  s = std::move(value);
}

// ---------------------------------------------------------------------------
// URLs
// ---------------------------------------------------------------------------

std::string NetAccess::clientDoURL(const std::string& query) const {
  return platform::url::escapeUrl(data().getBaseServerURL() + "client.do?" + query,
                                  platform::TextEncoding::Utf8, true);
}

std::string NetAccess::pathURL(const std::string& path) const {
  return platform::url::escapeUrl(data().getBaseServerURL() + path, platform::TextEncoding::Utf8,
                                  true);
}

std::string NetAccess::getBadgeRequestURLWithModule(const std::string& module,
                                                    const std::string& scope) const {
  return clientDoURL("method=getcount&sessionkey=" + escapeValue(data().resultServerSessionKey) +
                     "&module=" + escapeValue(module) + "&scope=" + escapeValue(scope));
}

// ---------------------------------------------------------------------------
// Tagged requests
// ---------------------------------------------------------------------------

void NetAccess::loadBadge() {
  const Value modules = data().resultServerModules;
  if (!modules.is_array()) return;
  for (const Value& module : modules) loadBadgeWithModuleconfig(module);
}

void NetAccess::loadBadgeWithModuleconfig(const Value& module) {
  downLoadWithUrl(getBadgeRequestURLWithModule(platform::stringOf(module, "module"),
                                               platform::stringOf(module, "scope")),
                  kTagBadge, module);
}

void NetAccess::loadUserInfo() {
  downLoadWithUrl(
      clientDoURL("method=getuser&sessionkey=" + escapeValue(data().resultServerSessionKey)),
      kTagUserInfo, nullptr);
}

void NetAccess::loadBlackWorkFlow() {
  downLoadWithUrl(clientDoURL("method=syncData&type=getBlackWorkFlow&sessionkey=" +
                              escapeValue(data().resultServerSessionKey)),
                  kTagGetBlackWorkFlow, nullptr);
}

void NetAccess::setWorkFlowWithString(const std::string& workflows) {
  postWithTag(kTagSetBlackWorkFlow, nullptr,
              {{"method", "syncData"},
               {"type", "setBlackWorkFlow"},
               {"workflow", workflows},
               {"sessionkey", data().resultServerSessionKey}});
}

void NetAccess::getSignStatus() {
  downLoadWithUrl(pathURL("Nimbra/App/Init.php?m=showSign_Sign"), kTagSignStatus, nullptr);
}

void NetAccess::signInOrSignOutWithType(int type, const std::string& latitude,
                                        const std::string& longitude, const std::string& addr) {
  const char* action = type == 1 ? "signIn_Sign" : type == 2 ? "signOut_Sign" : nullptr;
  if (!action) return;
  downLoadWithUrl(pathURL(std::string("Nimbra/App/Init.php?m=") + action +
                          "&latlng=" + escapeValue(latitude + "," + longitude) +
                          "&addr=" + escapeValue(addr) +
                          "&sessionkey=" + escapeValue(data().resultServerSessionKey)),
                  kTagSignInOut, nullptr);
}

void NetAccess::getWorkCenterListWithURL(const std::string& url) {
  cancelRequestWithTag(kTagWorkCenterList);
  downLoadWithUrl(url, kTagWorkCenterList, nullptr);
}

void NetAccess::getCategoryNumberWithCateid(const std::string& cateid, const std::string& userid) {
  if (cateid.empty()) return;
  const std::string key = escapeValue(data().resultServerSessionKey);
  if (userid.empty()) {
    downLoadWithUrl(clientDoURL("method=getworkcenter&func=getCount&categoryid=" +
                                escapeValue(cateid) + "&sessionkey=" + key),
                    kTagWorkCenterCount, Value{{"cateid", cateid}});
  } else {
    downLoadWithUrl(clientDoURL("method=getworkcenter&func=getCount&categoryid=" +
                                escapeValue(cateid) + "&userid=" + escapeValue(userid) +
                                "&sessionkey=" + key),
                    kTagUserCount, Value{{"cateid", cateid}});
  }
}

void NetAccess::getWeiBoNumberWithUserid(const std::string& userid) {
  // The path begins with its own slash after the base's, as the server's
  // plug-in addresses are written.
  downLoadWithUrl(pathURL("/mobile/plugin/11/BlogOperation.jsp?userid=" + escapeValue(userid) +
                          "&method=getpage&operation=getBlogCount&sessionkey=" +
                          escapeValue(data().resultServerSessionKey)),
                  kTagWorkCenterCount, Value{{"cateid", "weibo"}});
}

void NetAccess::getSingalListItemWithDict(const Value& dict) {
  if (!dict.is_object() || dict.empty()) return;
  downLoadWithUrl(clientDoURL("method=getwf&sessionkey=" +
                              escapeValue(data().resultServerSessionKey) +
                              "&module=" + escapeValue(platform::stringOf(dict, "module")) +
                              "&scope=" + escapeValue(platform::stringOf(dict, "scope")) +
                              "&detailid=" + escapeValue(platform::stringOf(dict, "detail"))),
                  kTagSingalListItem, dict);
}

void NetAccess::getCreateNewFlowWithKeyWord(const std::string& keyword) {
  // The plug-in reads its keyword as GB 18030.
  std::string base = data().getBaseServerURL();
  if (!base.empty() && base.back() == '/') base.pop_back();
  const std::string url = platform::url::escapeUrl(
      base + "/mobile/plugin/1/createwfdata.jsp?keyword=" +
          platform::url::escapeComponent(keyword, platform::TextEncoding::Gb18030),
      platform::TextEncoding::Gb18030, true);
  downLoadWithUrl(url, kTagNewWorkFlowSource,
                  Value{{"keyWord", keyword.empty() ? std::string("orgin") : keyword}});
}

uint64_t NetAccess::downLoadWithUrl(const std::string& url, int tag, const Value& userinfo) {
  HttpRequest request = HttpRequest::get(url);
  request.tag = tag;
  request.userInfo = userinfo;
  return enqueue(std::move(request), false);
}

uint64_t NetAccess::postWithTag(int tag, const Value& userinfo, const Params& params) {
  platform::FormBody form;
  for (const auto& [name, value] : params) form.add(name, value);
  HttpRequest request = HttpRequest::postForm(data().getUploadServerURL(), std::move(form));
  request.tag = tag;
  request.userInfo = userinfo;
  return enqueue(std::move(request), false);
}

void NetAccess::postWithbaseUrl(const std::string& url, const Params& params,
                                std::function<void(const Value&)> success,
                                std::function<void()> failure) {
  platform::MultipartBody body;
  for (const auto& [name, value] : params) body.addField(name, value);
  platform::HttpClient::shared().start(
      HttpRequest::postMultipart(url, std::move(body)),
      [success = std::move(success), failure = std::move(failure)](const HttpRequest&,
                                                                    const HttpResponse& response) {
        if (response.completed()) {
          if (success) success(parsedReply(response.text()));
        } else if (failure) {
          failure();
        }
      });
}

uint64_t NetAccess::enqueue(HttpRequest request, bool resent) {
  std::weak_ptr<int> alive = alive_;
  return requestQueue_->add(
      std::move(request), [this, alive, resent](const HttpRequest& r, const HttpResponse& response) {
        if (alive.expired()) return;
        if (response.completed()) handleFinished(r, response, resent);
        else requestFailed(r);
      });
}

// ---------------------------------------------------------------------------
// The upload format
// ---------------------------------------------------------------------------

HttpRequest NetAccess::uploadRequest(const std::string& uploadKey, const std::string& fileName,
                                     const std::string& contentType, std::string bytes,
                                     std::optional<double> duration) {
  platform::MultipartBody body;
  body.addField("method", "upload");
  body.addField("sessionkey", data().resultServerSessionKey);
  body.addField("uploadKey", uploadKey);
  body.addField("uploadFileName", fileName);
  body.addField("uploadContentType", contentType);
  if (duration) {
    char seconds[64];
    std::snprintf(seconds, sizeof seconds, "%f", *duration);
    body.addField("uploadFileDuration", seconds);
  }
  body.addFile("uploadFile", std::move(bytes), fileName, contentType);
  HttpRequest request = HttpRequest::postMultipart(data().getUploadServerURL(), std::move(body));
  platform::setHeader(request.headers, "Connection", "close");
  return request;
}

std::string NetAccess::upLoadPicWithTarget(std::weak_ptr<void> target,
                                           platform::HttpCompletion success,
                                           platform::HttpCompletion failed,
                                           const std::shared_ptr<platform::Image>& image) {
  std::string png = image ? image->pngData() : std::string();
  if (png.empty()) {
    // Nothing to send: the caller hears so, like any failed upload.
    platform::dispatchMain([target, failed] {
      if (target.expired() || !failed) return;
      HttpResponse response;
      response.error = platform::http_error::kUnknown;
      response.errorMessage = "the picture could not be encoded";
      failed(HttpRequest{}, response);
    });
    return "";
  }
  const std::string uploadKey = MobileData::GUIDString();
  HttpRequest request = uploadRequest(uploadKey, uploadKey + "_picture.png", "image/png",
                                      std::move(png));
  std::weak_ptr<int> alive = alive_;
  requestQueue_->add(std::move(request),
                     [alive, target, success = std::move(success), failed = std::move(failed)](
                         const HttpRequest& r, const HttpResponse& response) {
                       if (alive.expired() || target.expired()) return;
                       // A server that answers with an error status has not
                       // stored the picture, whatever its body says.
                       if (response.ok()) {
                         if (success) success(r, response);
                       } else if (failed) {
                         failed(r, response);
                       }
                     });
  return uploadKey;
}

// ---------------------------------------------------------------------------
// Replies
// ---------------------------------------------------------------------------

std::shared_ptr<NetAccessDelegate> NetAccess::receiverForTag(int tag) const {
  switch (tag) {
    case kTagBadge: return leftViewController().lock();
    case kTagUserInfo:
    case kTagSignStatus:
    case kTagSignInOut:
    case kTagWorkCenterCount: return rightViewController().lock();
    case kTagGetBlackWorkFlow:
    case kTagSetBlackWorkFlow: return WorkFlowSettingViewController().lock();
    case kTagWorkCenterList:
    case kTagSingalListItem: return WorkViewController().lock();
    case kTagUserCount: return UserDetailViewController().lock();
    case kTagNewWorkFlowSource: return CreateWorkFlowViewController().lock();
    default: return nullptr;
  }
}

void NetAccess::requestFinished(const HttpRequest& request, const HttpResponse& response) {
  handleFinished(request, response, false);
}

void NetAccess::handleFinished(const HttpRequest& request, const HttpResponse& response,
                               bool resent) {
  const Value reply = parsedReply(response.text());
  const std::string errorNo = reply.is_object() ? platform::stringOf(reply, "errorno") : "";

  if (!errorNo.empty()) {
    // Only an expired session can be recovered: such a request is kept and
    // goes out again once the data object has logged in anew. A request
    // that met "005" again after being re-sent is not kept a second time,
    // so a server that keeps refusing cannot start endless re-logins.
    // A request that names no session key cannot be renewed by one.
    const bool recoverable =
        errorNo == "005" && !resent && carriesSessionKey(request) &&
        MobileData::serverVersionAtLeast(
            platform::UserDefaults::standardUserDefaults()
                .stringForKey(MobileData::kDefaultsServerVersion)
                .value_or(""),
            4.59);
    if (!recoverable) {
      // Any other error number ends here: the screen hears of the failure
      // rather than waiting for a reply that will not come.
      requestFailed(request);
      return;
    }
    // One recovery serves every kept request: the data object replays the
    // first one itself, and the ones kept while it runs go out again when it
    // ends. Asking it for each of them would send them all twice.
    const bool recoveryRunning = !failureRequests_.empty();
    failureRequests_.push_back({request, false});
    if (recoveryRunning) return;
    std::weak_ptr<int> alive = alive_;
    data().errorFixedWithErrorNO(
        errorNo, platform::stringOf(reply, "error"), request, std::weak_ptr<void>(alive_),
        [this, alive](const HttpRequest& replayed, const HttpResponse& r) {
          if (!alive.expired()) isReconnectSuccess(replayed, r);
        });
    return;
  }

  // An error status is the server's failure (its error page is no reply):
  // a sign-in or a setting it answered so was not made.
  if (!response.ok()) {
    requestFailed(request);
    return;
  }

  deliver(request, reply);
}

void NetAccess::deliver(const HttpRequest& request, const Value& reply) {
  auto receiver = receiverForTag(request.tag);
  if (!receiver) return;
  const Value requestdict = reply.is_null() ? Value::object() : reply;
  switch (request.tag) {
    case kTagBadge: {
      const Value unread = reply.is_object() && reply.contains("unread") ? reply["unread"] : Value();
      receiver->updateBadge(request.userInfo, unread);
      break;
    }
    case kTagUserInfo: receiver->deliverUserinfoParam(reply); break;
    case kTagGetBlackWorkFlow: receiver->getBlackWorkFlow(reply); break;
    case kTagSetBlackWorkFlow: receiver->setBlackWorkFlow(reply); break;
    case kTagSignStatus: receiver->checkSignStatus(reply); break;
    case kTagSignInOut: receiver->signInOrSignOut(reply); break;
    case kTagWorkCenterList: receiver->getWorkCenterList(reply); break;
    case kTagWorkCenterCount:
      receiver->getWorkCenterCount(Value{{"cateiddict", request.userInfo}, {"requestdict", requestdict}});
      break;
    case kTagSingalListItem:
      receiver->getSingalListItem(Value{{"orginDict", request.userInfo}, {"requestdict", requestdict}});
      break;
    case kTagUserCount:
      receiver->getUserCount(Value{{"cateiddict", request.userInfo}, {"requestdict", requestdict}});
      break;
    case kTagNewWorkFlowSource:
      receiver->getNewWorkFlowSource(Value{{"keyWord", request.userInfo}, {"requestdict", requestdict}});
      break;
    default: break;
  }
}

void NetAccess::requestFailed(const HttpRequest& request) {
  auto receiver = receiverForTag(request.tag);
  if (!receiver) return;
  switch (request.tag) {
    case kTagUserInfo: receiver->deliverUserinfoParamFailed(); break;
    case kTagGetBlackWorkFlow: receiver->getBlackWorkFlowFailed(); break;
    case kTagSignStatus: receiver->checkSignStatusFailed(); break;
    case kTagSignInOut: receiver->signInOrSignOutFailed(); break;
    case kTagSetBlackWorkFlow: receiver->setBlackWorkFlowFailed(); break;
    case kTagWorkCenterList: receiver->getWorkCenterListFailed(); break;
    default: break;  // badges and counts fail silently
  }
}

bool NetAccess::carriesSessionKey(const HttpRequest& request) const {
  if (auto url = platform::url::parse(request.url)) {
    for (const auto& [name, value] : url->queryItems())
      if (name == "sessionkey" && !value.empty()) return true;
  }
  if (request.form)
    for (const auto& [name, value] : request.form->fields)
      if (name == "sessionkey" && !value.empty()) return true;
  if (request.multipart)
    for (const auto& part : request.multipart->parts)
      if (part.name == "sessionkey" && !part.fileName && !part.data.empty()) return true;
  return false;
}

std::optional<HttpRequest> NetAccess::withNewSessionKey(const HttpRequest& request,
                                                        const std::string& oldKey,
                                                        const std::string& newKey) const {
  HttpRequest out = request;
  int replaced = 0;
  const size_t question = out.url.find('?');
  if (question != std::string::npos) {
    std::string query = out.url.substr(question + 1);
    replaced += replaceSessionKeyItems(query, oldKey, newKey);
    out.url = out.url.substr(0, question + 1) + query;
  }
  if (out.form) {
    for (auto& [name, value] : out.form->fields)
      if (name == "sessionkey" && value == oldKey) value = newKey, ++replaced;
  }
  if (out.multipart) {
    for (auto& part : out.multipart->parts)
      if (part.name == "sessionkey" && !part.fileName && part.data == oldKey)
        part.data = newKey, ++replaced;
  }
  if (replaced == 0) return std::nullopt;
  return out;
}

void NetAccess::isReconnectSuccess(const HttpRequest& request, const HttpResponse& response) {
  const Value& info = request.userInfo;
  const std::string outcome = info.is_object() ? platform::stringOf(info, "reconnectSuccess") : "";

  if (outcome == "YES") {
    if (!info.contains("oldsession") || !info.contains("newsession")) return;
    const std::string oldKey = platform::stringOf(info, "oldsession");
    const std::string newKey = platform::stringOf(info, "newsession");
    if (!data().resultServerSessionKey.empty()) data().clearPushBadge();
    std::vector<KeptRequest> kept = std::move(failureRequests_);
    failureRequests_.clear();
    bool first = true;
    for (const KeptRequest& k : kept) {
      if (first) {
        // The data object has already sent this one again with the new
        // key: its reply answers the screen, so a post is not made twice.
        first = false;
        if (response.completed()) handleFinished(k.request, response, true);
        else requestFailed(k.request);
        continue;
      }
      // Sent again whole (a form post keeps its body) with the new key; a
      // request that does not carry the old key cannot be renewed, and its
      // screen hears that it failed.
      if (auto renewed = withNewSessionKey(k.request, oldKey, newKey))
        enqueue(std::move(*renewed), true);
      else
        requestFailed(k.request);
    }
    return;
  }

  std::vector<KeptRequest> kept = std::move(failureRequests_);
  failureRequests_.clear();
  if (outcome == "NO")
    for (const KeptRequest& k : kept) requestFailed(k.request);
}

std::vector<HttpRequest> NetAccess::failureRequestArray() const {
  std::vector<HttpRequest> out;
  for (const auto& k : failureRequests_) out.push_back(k.request);
  return out;
}

// ---------------------------------------------------------------------------
// Module helpers
// ---------------------------------------------------------------------------

void NetAccess::defineModuleDict() {
  Value found = Value::object();
  const Value modules = data().resultServerModules;
  if (modules.is_array()) {
    for (const Value& module : modules) {
      // The integer value of the text: leading digits, 0 when none.
      const std::string component = platform::stringOf(module, "component");
      const long code = std::strtol(component.c_str(), nullptr, 10);
      found[std::to_string(code)] = "found";
    }
  }
  moduleFoundDict_ = std::move(found);
}

bool NetAccess::foundModuleWithModule(int code) const {
  return moduleFoundDict_.is_object() &&
         platform::stringOf(moduleFoundDict_, std::to_string(code)) == "found";
}

Value NetAccess::readMouleArray() const {
  const auto stored = platform::UserDefaults::standardUserDefaults().stringForKey(
      MobileData::kDefaultsJsonString);
  if (!stored) return nullptr;
  const Value reply = parsedReply(*stored);
  if (!reply.is_object() || !reply.contains("wctmodules")) return nullptr;
  return reply["wctmodules"];
}

bool NetAccess::insertModuleArrayWhichNeedShow(const Value& list) {
  const std::string path = getArrayPathWithFileName(kModulePlist);
  if (path.empty()) return false;
  (void)platform::fs::makeDir(getPrivateArrayPath(), true);  // the write reports it
  return platform::plist::writeFile(path, list).ok();
}

}  // namespace nimbra
