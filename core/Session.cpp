// The session's start: its identity, settings and request queues.
#include "core/Session.h"

#include <memory>
#include <utility>

#include "core/MobileData.h"
#include "platform/base/Device.h"
#include "platform/base/Ids.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Strings.h"
#include "platform/db/DatabaseQueue.h"

namespace nimbra {

Session& Session::current() { return MobileData::sharedInstance().session(); }

std::string Session::GUIDString() { return platform::makeUuid(); }

Session::Session() = default;

Session::~Session() {
  ServerCall::dropQueue(requestQueue_.get());
  tempRequestQueue_.reset();
  requestQueue_.reset();
}

void Session::init() {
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

uint64_t Session::addOperation(ServerRequest request, ServerCall::Completion done,
                                  ServerReplyKind expect) {
  platform::assertMainThread("Session::addOperation");
  ServerCall::Options options;
  options.queue = requestQueue_.get();
  options.expect = expect;
  return ServerCall::shared().send(std::move(request), std::move(done), options);
}

void Session::stopOperation() {
  platform::assertMainThread("Session::stopOperation");
  ServerCall::shared().cancelQueue(requestQueue_.get());
  requestQueue_->cancelAll();
}

}  // namespace nimbra
