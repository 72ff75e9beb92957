// Creation of the data object, its identity and its request queues.
#include "core/MobileData.h"

#include <memory>
#include <mutex>
#include <utility>

#include "platform/base/Device.h"
#include "platform/base/Ids.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Strings.h"
#include "platform/db/DatabaseQueue.h"

namespace nimbra {

namespace {

std::mutex gInstanceMutex;
// Leaked on purpose (as ServerCall's is): the exit handlers never destroy
// it. Its screens erase themselves from the view layer's registry of
// owners, a function-local static made after this one and so destroyed
// before it; destroyed at exit they used a registry already gone.
MobileData* gInstance = nullptr;
std::once_flag gResetHookOnce;

}  // namespace

MobileData& MobileData::sharedInstance() {
  std::call_once(gResetHookOnce, [] {
    // Tests start every case with a fresh object read from the new sandbox.
    platform::registerResetHook([] {
      std::unique_ptr<MobileData> old;
      {
        std::lock_guard<std::mutex> lock(gInstanceMutex);
        old.reset(std::exchange(gInstance, nullptr));
      }
    });
  });
  std::lock_guard<std::mutex> lock(gInstanceMutex);
  if (!gInstance) {
    gInstance = new MobileData();
    gInstance->init();
  }
  return *gInstance;
}

std::string MobileData::GUIDString() { return platform::makeUuid(); }

MobileData::MobileData() = default;

MobileData::~MobileData() {
  ServerCall::dropQueue(requestQueue_.get());
  tempRequestQueue_.reset();
  requestQueue_.reset();
}

void MobileData::init() {
  identity_.setClientType("iPhone");
  // Every system version this client runs on has a stable per-device id.
  identity_.setClientUDID(platform::Device::deviceId());
  identity_.setClientVersion(platform::Device::bundleVersion());
  identity_.setClientOS(platform::Device::systemName());
  identity_.setClientOSVersion(platform::Device::systemVersion());
  identity_.setClientCountry(platform::Device::localeCountry());
  identity_.setClientLanguage(platform::Device::localeLanguage());

  // The saved settings are loaded before any default is applied, so the
  // load sees the fields unset.
  loadClientData();

  if (settings_.serverTimeOut().empty()) settings_.setServerTimeOut("60");
  // serverPort and serverContext read as the empty text when unset.
  if (settings_.clientCheckVersionPolicy().empty()) settings_.setClientCheckVersionPolicy("0");

  requestQueue_ = std::make_shared<platform::RequestQueue>(100);
  tempRequestQueue_ = std::make_shared<platform::RequestQueue>(100);

  viewSettings_.setResultConfigScheduleView("1");
}

uint64_t MobileData::addOperation(ServerRequest request, ServerCall::Completion done,
                                  ServerReplyKind expect) {
  platform::assertMainThread("MobileData::addOperation");
  ServerCall::Options options;
  options.queue = requestQueue_.get();
  options.expect = expect;
  return ServerCall::shared().send(std::move(request), std::move(done), options);
}

void MobileData::stopOperation() {
  platform::assertMainThread("MobileData::stopOperation");
  ServerCall::shared().cancelQueue(requestQueue_.get());
  requestQueue_->cancelAll();
}

}  // namespace nimbra
