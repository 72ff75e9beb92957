// The shared helper: set-up, the upload format, the push badge after a
// recovery and the module helpers.
#include "core/NetAccess.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

#include "core/Session.h"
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
using platform::Value;

namespace {

// The instance and the shared cache are leaked on purpose, as MobileData's
// and ServerCall's are: nothing with a static lifetime is destroyed by the
// exit handlers while another may still use it (the reset hook destroys
// them between test cases).
std::mutex gInstanceMutex;
// Guarded by gInstanceMutex: sharedNetAccess() fills it on first use and the reset hook empties
// it, after which the next call makes a new helper.
NetAccess* gInstance = nullptr;
std::once_flag gResetHookOnce;

std::mutex gGlobalCacheMutex;
// A reference to a heap-made pointer, so no destructor runs for it at exit. Callers get a copy of
// the shared_ptr, which keeps an old cache usable for them after this one is replaced.
std::shared_ptr<NetAccessCache>& gGlobalCache = *new std::shared_ptr<NetAccessCache>();

Session& data() { return Session::current(); }

// The directory's person lists, which live as long as the session.
std::shared_ptr<services::PersonLists> personLists() {
  // Null when no person lists are registered, so each caller tests the result before using it.
  return services::Registry::get<services::PersonLists>();
}

// The reply text parsed; null for an empty or non-JSON body.
Value parsedReply(const std::string& text) {
  if (text.empty()) return nullptr;
  Value reply = platform::parseJson(text);
  // Text that does not parse becomes null, the same answer as an empty body, so callers have one
  // case to test.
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

// An explicit timeout wins even for a lasting key, and nullopt leaves the choice to the cache's
// own default. With "leftnavmenutype" among the lasting keys, no timeout gives kDistantFuture
// while a timeout of 60 gives 60; a key outside the set with no timeout gives nullopt.
std::optional<double> NetAccessCache::lifetimeFor(const std::string& key,
                                                  std::optional<double> timeout) const {
  if (timeout) return timeout;
  // A setting the user chose must not fall back to its default a day later.
  if (isLastingKey(key)) return platform::kDistantFuture;
  return std::nullopt;
}

platform::Result<void> NetAccessCache::setString(const std::string& value, const std::string& key,
                                                 std::optional<double> timeout, Done done) {
  // All three setters pass their timeout through lifetimeFor(), as a write that went round it
  // would let a lasting key expire.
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
  // Registered once per process, however many helpers the hook later destroys, and before
  // gInstanceMutex is taken, which the hook itself locks.
  std::call_once(gResetHookOnce, [] {
    // Tests start every case with a fresh helper and a fresh global cache.
    platform::registerResetHook([] {
      std::unique_ptr<NetAccess> old;
      {
        std::lock_guard<std::mutex> lock(gInstanceMutex);
        // The helper is only detached under the lock and destroyed after it is released: its
        // destructor calls into ServerCall, and anything there that asked for the shared helper
        // would block on a mutex this thread already holds.
        old.reset(std::exchange(gInstance, nullptr));
      }
      old.reset();
      std::lock_guard<std::mutex> lock(gGlobalCacheMutex);
      gGlobalCache.reset();
    });
  });
  std::lock_guard<std::mutex> lock(gInstanceMutex);
  if (!gInstance) gInstance = new NetAccess();
  return *gInstance;
}

NetAccess::NetAccess()
    : requestQueue_(std::make_unique<platform::RequestQueue>(100)) {}

NetAccess::~NetAccess() {
  // send() was given this queue as a raw pointer, so ServerCall has to let go of it before the
  // queue is destroyed.
  ServerCall::dropQueue(requestQueue_.get());
  requestQueue_.reset();
}

std::shared_ptr<NetAccessCache> NetAccess::globalCache() {
  const std::string folder = platform::fs::join(platform::fs::cachesDir(), "GlobalKeyValueCache");
  std::lock_guard<std::mutex> lock(gGlobalCacheMutex);
  // The folder is worked out on every call, and a cache is kept only while its folder still
  // matches; if the caches directory has changed, a new cache on the new folder takes its place.
  if (!gGlobalCache || gGlobalCache->folder() != folder)
    gGlobalCache = std::make_shared<NetAccessCache>(folder);
  return gGlobalCache;
}

// Call it once the session already names the new server and user, because both folders are read
// from the session here. The old work is cancelled first so that it cannot go on into the new
// session, and the person lists start last, when the new caches are in place.
void NetAccess::reset() {
  platform::assertMainThread("NetAccess::reset");
  cancelAllNetWork();
  const std::string publicFolder = getPubilcArrayPath();
  const std::string privateFolder = getPrivateArrayPath();
  (void)platform::fs::makeDir(privateFolder, true);  // the caches' writes report it
  publicCache_ = std::make_shared<NetAccessCache>(publicFolder);
  // Only the private cache gets lasting keys; what the public cache stores without a timeout
  // expires after the default lifetime.
  privateCache_ = std::make_shared<NetAccessCache>(privateFolder, lastingPrivateKeys());
  if (auto lists = personLists()) lists->reset();
}

void NetAccess::cancelAllNetWork() {
  platform::assertMainThread("NetAccess::cancelAllNetWork");
  if (auto lists = personLists()) lists->cancelAll();
  if (auto chat = services::Registry::get<services::ChatEngine>()) chat->disconnect();
  // A picture upload still under way holds a weak pointer from this factory, so its reply is
  // dropped and its `done` does not run. This comes before the queues are cancelled, so a reply
  // delivered by the cancelling itself is dropped as well.
  weakFactory_.invalidateWeakPtrs();
  // The global cache has one folder for all servers and users, so one login's entries would
  // otherwise be read by the next.
  globalCache()->clearCache();
  ServerCall::shared().cancelQueue(requestQueue_.get());
  requestQueue_->cancelAll();
  data().stopOperation();
}

bool NetAccess::waitForJobs(double timeout) {
  auto lists = personLists();
  // With no person lists registered there is nothing to wait for, which counts as success.
  return !lists || lists->waitForJobs(timeout);
}

// No weak pointer or queue of the helper is involved, so cancelAllNetWork() does not hold back
// these callbacks; whatever they capture has to stay valid until they run.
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
        // What counts is that a reply arrived, not its status: an error page in HTML reaches
        // `success` as null, and `failure` is left for a request that got no reply.
        if (reply.response.completed()) {
          if (success) success(parsedReply(reply.response.text()));
        } else if (failure) {
          failure();
        }
      },
      nullptr, /*recover=*/false);
}

// ---------------------------------------------------------------------------
// The upload format
// ---------------------------------------------------------------------------

ServerRequest NetAccess::uploadServerRequest(const std::string& uploadKey,
                                             const std::string& fileName,
                                             const std::string& contentType, std::string bytes,
                                             std::optional<double> duration) {
  // The session key's value is not put in here; uploadRequest() supplies it through render(),
  // while upLoadPicWithTarget() hands the request unrendered to ServerCall.
  ServerRequest request = ServerRequest::postMultipart(data().getUploadServerURL());
  request.field("method", "upload").sessionKeyField();
  request.field("uploadKey", uploadKey)
      .field("uploadFileName", fileName)
      .field("uploadContentType", contentType);
  if (duration) {
    char seconds[64];
    // "%f" writes six decimals, so 2.5 seconds are sent as "2.500000"; snprintf cuts the text to
    // the buffer rather than writing past it.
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

// `target` stands for the caller's lifetime and is tested when the reply arrives, not now. An
// empty weak pointer counts as expired, so a caller that passes one never hears back.
std::string NetAccess::upLoadPicWithTarget(std::weak_ptr<void> target,
                                           std::function<void(ServerReply&&)> done,
                                           const std::shared_ptr<platform::Image>& image) {
  // A missing image and one that yields no PNG data both end up as an empty string and take the
  // same failure path.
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
  // A new GUID for each picture serves as both the upload key and the start of the file name, so
  // the caller can match the returned key to its upload.
  const std::string uploadKey = Session::GUIDString();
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
// After a recovery
// ---------------------------------------------------------------------------

void NetAccess::clearPushBadgeAfterRecovery(const ServerReply& reply) {
  // Once after each recovery that renewed the key, not once per replayed
  // request.
  const std::string& newKey = reply.newKey;
  // If a recovery renews the key to K2 and replays three requests, the first answered reply passes
  // and stores K2, and the other two stop at the comparison with badgeClearedForKey_. An empty
  // current session key means there is no login left to clear the badge for.
  if (!reply.replayed || !replayAnswered(reply.recovery) || newKey.empty() || newKey == badgeClearedForKey_ ||
      data().login().resultServerSessionKey().empty())
    return;
  badgeClearedForKey_ = newKey;
  data().clearPushBadge();
}

// ---------------------------------------------------------------------------
// Module helpers
// ---------------------------------------------------------------------------

void NetAccess::defineModuleDict() {
  // Built aside and stored whole at the end, so modules of an earlier login do not linger. A
  // module list that is not an array leaves an empty object, and then no module is found.
  Value found = Value::object();
  const Value modules = data().login().resultServerModules();
  if (modules.is_array()) {
    for (const Value& module : modules) {
      // The integer value of the text: leading digits, 0 when none.
      const std::string component = platform::stringOf(module, "component");
      const long code = std::strtol(component.c_str(), nullptr, 10);
      // The number is written back as text so that it matches the lookup in
      // foundModuleWithModule(): "07" is stored as "7", "5a" as "5" and "abc" as "0". Duplicates
      // fall on one entry.
      found[std::to_string(code)] = "found";
    }
  }
  moduleFoundDict_ = std::move(found);
}

// False for every code until defineModuleDict() has run, since the dictionary is null until then;
// it has to run again after a login for the answer to follow the new module list.
bool NetAccess::foundModuleWithModule(int code) const {
  return moduleFoundDict_.is_object() &&
         platform::stringOf(moduleFoundDict_, std::to_string(code)) == "found";
}

Value NetAccess::readMouleArray() const {
  // Reads the login reply saved in the user defaults and parses it on every call, independently of
  // the dictionary that defineModuleDict() builds.
  const auto stored = platform::UserDefaults::standardUserDefaults().stringForKey(
      Session::kDefaultsJsonString);
  if (!stored) return nullptr;
  const Value reply = parsedReply(*stored);
  if (!reply.is_object() || !reply.contains("wctmodules")) return nullptr;
  return reply["wctmodules"];
}

platform::Result<void> NetAccess::insertModuleArrayWhichNeedShow(const Value& list) {
  const std::string path = getArrayPathWithFileName(kModulePlist);
  // An empty path is answered with an error at once, and no write is queued.
  if (path.empty()) return noUserFolder();
  // The writer makes the folder, or tells why it could not.
  return platform::plist::writeFileInBackground(path, list);
}

}  // namespace nimbra
