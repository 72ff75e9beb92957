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

// The reply text parsed; null for an empty or non-JSON body.
Value parsedReply(const std::string& text) {
  if (text.empty()) return nullptr;
  Value reply = platform::parseJson(text);
  if (reply.is_discarded()) return nullptr;
  return reply;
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

platform::Result<void> NetAccessCache::setString(const std::string& value, const std::string& key,
                                                 std::optional<double> timeout, Done done) {
  return cache_.setString(value, key, lifetimeFor(key, timeout), std::move(done));
}
platform::Result<void> NetAccessCache::setObject(const Value& value, const std::string& key,
                                                 std::optional<double> timeout, Done done) {
  return cache_.setObject(value, key, lifetimeFor(key, timeout), std::move(done));
}
platform::Result<void> NetAccessCache::setData(const platform::Bytes& value, const std::string& key,
                                               std::optional<double> timeout, Done done) {
  return cache_.setData(value, key, lifetimeFor(key, timeout), std::move(done));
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
  ServerCall::dropQueue(requestQueue_.get());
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
  auto services = directoryServices();
  publicCache_ = std::move(publicCache);
  privateCache_ = std::move(privateCache);
  myPersonMode_ = services ? services->newPerson() : nullptr;
  workMateArray_.clear();
  subordinateArray_.clear();
  allPersonArray_ = std::make_shared<const PersonList>();
  allPersonIndex_.reset();
  orgArray_ = platform::PackedValue::emptyArray();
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
  ServerCall::shared().cancelQueue(requestQueue_.get());
  requestQueue_->cancelAll();
  data().stopOperation();
}

void NetAccess::cancelRequestWithTag(int tag) {
  ServerCall::shared().cancelTag(requestQueue_.get(), tag);
}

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

ServerUrl NetAccess::clientDo() const { return ServerUrl(data().getBaseServerURL() + "client.do"); }

ServerUrl NetAccess::serverPath(const std::string& path) const {
  return ServerUrl(data().getBaseServerURL() + path);
}

std::string NetAccess::getBadgeRequestURLWithModule(const std::string& module,
                                                    const std::string& scope) const {
  return clientDo()
      .add("method", "getcount")
      .addSessionKey()
      .add("module", module)
      .add("scope", scope)
      .render(data().login().resultServerSessionKey());
}

// ---------------------------------------------------------------------------
// Tagged requests
// ---------------------------------------------------------------------------

void NetAccess::loadBadge() {
  const Value modules = data().login().resultServerModules();
  if (!modules.is_array()) return;
  for (const Value& module : modules) loadBadgeWithModuleconfig(module);
}

void NetAccess::loadBadgeWithModuleconfig(const Value& module) {
  downLoadWithUrl(clientDo()
                      .add("method", "getcount")
                      .addSessionKey()
                      .add("module", platform::stringOf(module, "module"))
                      .add("scope", platform::stringOf(module, "scope")),
                  kTagBadge, module);
}

void NetAccess::loadUserInfo() {
  downLoadWithUrl(clientDo().add("method", "getuser").addSessionKey(), kTagUserInfo, nullptr);
}

void NetAccess::loadBlackWorkFlow() {
  downLoadWithUrl(
      clientDo().add("method", "syncData").add("type", "getBlackWorkFlow").addSessionKey(),
      kTagGetBlackWorkFlow, nullptr);
}

void NetAccess::setWorkFlowWithString(const std::string& workflows) {
  ServerRequest request = ServerRequest::postForm(data().getUploadServerURL());
  request.field("method", "syncData")
      .field("type", "setBlackWorkFlow")
      .field("workflow", workflows)
      .sessionKeyField();
  request.http.tag = kTagSetBlackWorkFlow;
  sendTagged(std::move(request));
}

void NetAccess::getSignStatus() {
  downLoadWithUrl(serverPath("Nimbra/App/Init.php").add("m", "showSign_Sign"), kTagSignStatus,
                  nullptr);
}

void NetAccess::signInOrSignOutWithType(int type, const std::string& latitude,
                                        const std::string& longitude, const std::string& addr) {
  const char* action = type == 1 ? "signIn_Sign" : type == 2 ? "signOut_Sign" : nullptr;
  if (!action) return;
  downLoadWithUrl(serverPath("Nimbra/App/Init.php")
                      .add("m", action)
                      .add("latlng", latitude + "," + longitude)
                      .add("addr", addr)
                      .addSessionKey(),
                  kTagSignInOut, nullptr);
}

void NetAccess::getWorkCenterListWithURL(const std::string& url) {
  cancelRequestWithTag(kTagWorkCenterList);
  downLoadWithUrl(url, kTagWorkCenterList, nullptr);
}

void NetAccess::getCategoryNumberWithCateid(const std::string& cateid, const std::string& userid) {
  if (cateid.empty()) return;
  ServerUrl url = clientDo();
  url.add("method", "getworkcenter").add("func", "getCount").add("categoryid", cateid);
  if (!userid.empty()) url.add("userid", userid);
  url.addSessionKey();
  downLoadWithUrl(std::move(url), userid.empty() ? kTagWorkCenterCount : kTagUserCount,
                  Value{{"cateid", cateid}});
}

void NetAccess::getWeiBoNumberWithUserid(const std::string& userid) {
  // The path begins with its own slash after the base's, as the server's
  // plug-in addresses are written.
  downLoadWithUrl(serverPath("/mobile/plugin/11/BlogOperation.jsp")
                      .add("userid", userid)
                      .add("method", "getpage")
                      .add("operation", "getBlogCount")
                      .addSessionKey(),
                  kTagWorkCenterCount, Value{{"cateid", "weibo"}});
}

void NetAccess::getSingalListItemWithDict(const Value& dict) {
  if (!dict.is_object() || dict.empty()) return;
  downLoadWithUrl(clientDo()
                      .add("method", "getwf")
                      .addSessionKey()
                      .add("module", platform::stringOf(dict, "module"))
                      .add("scope", platform::stringOf(dict, "scope"))
                      .add("detailid", platform::stringOf(dict, "detail")),
                  kTagSingalListItem, dict);
}

void NetAccess::getCreateNewFlowWithKeyWord(const std::string& keyword) {
  // The plug-in reads its keyword as GB 18030.
  downLoadWithUrl(serverPath("mobile/plugin/1/createwfdata.jsp")
                      .addEscaped("keyword", platform::url::escapeComponent(
                                                 keyword, platform::TextEncoding::Gb18030)),
                  kTagNewWorkFlowSource,
                  Value{{"keyWord", keyword.empty() ? std::string("orgin") : keyword}});
}

uint64_t NetAccess::downLoadWithUrl(const std::string& url, int tag, const Value& userinfo) {
  return downLoadWithUrl(ServerUrl::fromText(url, data().login().resultServerSessionKey()), tag,
                         userinfo);
}

uint64_t NetAccess::downLoadWithUrl(ServerUrl url, int tag, const Value& userinfo) {
  ServerRequest request = ServerRequest::get(std::move(url));
  request.http.tag = tag;
  request.http.userInfo = userinfo;
  return sendTagged(std::move(request));
}

uint64_t NetAccess::postWithTag(int tag, const Value& userinfo, const Params& params) {
  ServerRequest request = ServerRequest::postForm(data().getUploadServerURL());
  for (const auto& [name, value] : params) request.field(name, value);
  request.markSessionKeyFields(data().login().resultServerSessionKey());
  request.http.tag = tag;
  request.http.userInfo = userinfo;
  return sendTagged(std::move(request));
}

void NetAccess::postWithbaseUrl(const std::string& url, const Params& params,
                                std::function<void(const Value&)> success,
                                std::function<void()> failure) {
  ServerRequest request = ServerRequest::postMultipart(
      ServerUrl::fromText(url, data().login().resultServerSessionKey()));
  for (const auto& [name, value] : params) request.field(name, value);
  request.markSessionKeyFields(data().login().resultServerSessionKey());
  ServerCall::shared().send(
      std::move(request),
      [success = std::move(success), failure = std::move(failure)](const ServerReply& reply) {
        if (reply.response.completed()) {
          if (success) success(parsedReply(reply.response.text()));
        } else if (failure) {
          failure();
        }
      },
      nullptr, /*recover=*/false);
}

uint64_t NetAccess::sendTagged(ServerRequest request) {
  auto weak = weakFactory_.weak();
  return ServerCall::shared().send(
      std::move(request),
      [weak](const ServerReply& reply) {
        if (NetAccess* self = weak.get()) self->handleReply(reply);
      },
      requestQueue_.get(), /*recover=*/true);
}

// ---------------------------------------------------------------------------
// The upload format
// ---------------------------------------------------------------------------

ServerRequest NetAccess::uploadServerRequest(const std::string& uploadKey,
                                             const std::string& fileName,
                                             const std::string& contentType, std::string bytes,
                                             std::optional<double> duration) {
  ServerRequest request = ServerRequest::postMultipart(data().getUploadServerURL());
  request.field("method", "upload").sessionKeyField();
  request.field("uploadKey", uploadKey)
      .field("uploadFileName", fileName)
      .field("uploadContentType", contentType);
  if (duration) {
    char seconds[64];
    std::snprintf(seconds, sizeof seconds, "%f", *duration);
    request.field("uploadFileDuration", seconds);
  }
  request.file("uploadFile", std::move(bytes), fileName, contentType);
  platform::setHeader(request.http.headers, "Connection", "close");
  return request;
}

HttpRequest NetAccess::uploadRequest(const std::string& uploadKey, const std::string& fileName,
                                     const std::string& contentType, std::string bytes,
                                     std::optional<double> duration) {
  return uploadServerRequest(uploadKey, fileName, contentType, std::move(bytes), duration)
      .render(data().login().resultServerSessionKey());
}

std::string NetAccess::upLoadPicWithTarget(std::weak_ptr<void> target,
                                           std::function<void(ServerReply&&)> done,
                                           const std::shared_ptr<platform::Image>& image) {
  std::string png = image ? image->pngData() : std::string();
  if (png.empty()) {
    // Nothing to send: the caller hears so, like any failed upload, and
    // never from inside this call.
    platform::dispatchMain([target, done = std::move(done)]() mutable {
      if (target.expired() || !done) return;
      ServerReply reply;
      reply.result = platform::Error(platform::Error::Code::RefusedInput, "the picture could not be encoded");
      done(std::move(reply));
    });
    return "";
  }
  const std::string uploadKey = MobileData::GUIDString();
  auto weak = weakFactory_.weak();
  ServerCall::shared().send(
      uploadServerRequest(uploadKey, uploadKey + "_picture.png", "image/png", std::move(png)),
      [weak, target, done = std::move(done)](ServerReply&& reply) {
        if (!weak.get() || target.expired() || !done) return;
        done(std::move(reply));
      },
      requestQueue_.get(), /*recover=*/false);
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

void NetAccess::handleReply(const ServerReply& reply) {
  if (reply.replayed) {
    clearPushBadgeAfterRecovery(reply);
    HttpRequest restored = MobileData::reconnectRequest(reply);
    restored.tag = reply.tag;
    isReconnectSuccess(restored, reply.response);
    return;
  }
  if (!reply.response.completed()) {
    requestFailed(reply.request);
    return;
  }
  requestFinished(reply.request, reply.response);
}

void NetAccess::isReconnectSuccess(const HttpRequest& request, const HttpResponse& response) {
  const Value& info = request.userInfo;
  const std::string outcome = info.is_object() ? platform::stringOf(info, "reconnectSuccess") : "";
  // The replay goes to the screen of its tag like a first reply; one that
  // got no answer, or was not sent at all, fails there.
  if (outcome == "YES" && response.completed()) requestFinished(request, response);
  else requestFailed(request);
}

void NetAccess::requestFinished(const HttpRequest& request, const HttpResponse& response) {
  const Value reply = parsedReply(response.text());
  const std::string errorNo = reply.is_object() ? platform::stringOf(reply, "errorno") : "";
  // An error number the recovery did not take (any but "005", an older
  // server, a request without session key, "005" again after the replay)
  // and an error status (its error page is no reply) end here: the screen
  // hears of the failure rather than waiting for a reply that will not
  // come, and a sign-in or a setting answered so was not made.
  if (!errorNo.empty() || !response.ok()) {
    requestFailed(request);
    return;
  }
  // Every tag's answer is an object. A body cut short, a proxy's HTML page
  // sent with 200, or JSON of another kind is no answer: the screen hears a
  // failure and keeps what it shows (a sign button hidden, a user wiped,
  // counts blanked by a reply that said nothing).
  if (!reply.is_object()) {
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
    case kTagNewWorkFlowSource: receiver->getNewWorkFlowSourceFailed(); break;
    default: break;  // badges and counts fail silently
  }
}

void NetAccess::clearPushBadgeAfterRecovery(const ServerReply& reply) {
  // Once after each recovery that renewed the key, not once per replayed
  // request.
  const std::string& newKey = reply.newKey;
  if (!reply.replayed || !replayAnswered(reply.recovery) || newKey.empty() || newKey == badgeClearedForKey_ ||
      data().login().resultServerSessionKey().empty())
    return;
  badgeClearedForKey_ = newKey;
  data().clearPushBadge();
}

std::vector<HttpRequest> NetAccess::failureRequestArray() const {
  return ServerCall::shared().waiting(requestQueue_.get());
}

// ---------------------------------------------------------------------------
// Module helpers
// ---------------------------------------------------------------------------

void NetAccess::defineModuleDict() {
  Value found = Value::object();
  const Value modules = data().login().resultServerModules();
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

platform::Result<void> NetAccess::insertModuleArrayWhichNeedShow(const Value& list) {
  const std::string path = getArrayPathWithFileName(kModulePlist);
  if (path.empty()) return noUserFolder();
  // The writer makes the folder, or tells why it could not.
  return platform::plist::writeFileInBackground(path, list);
}

}  // namespace nimbra
