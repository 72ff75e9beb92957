#include "core/MobileData.h"

#include <memory>
#include <mutex>
#include <utility>

#include "platform/base/RunLoop.h"

namespace nimbra {

namespace {

std::mutex gInstanceMutex;
// Leaked on purpose (as ServerCall's is): the exit handlers never destroy
// it. The session's screens erase themselves from the view layer's registry
// of owners, a function-local static made after this one and so destroyed
// before it; destroyed at exit they used a registry already gone.
MobileData* gInstance = nullptr;
std::once_flag gResetHookOnce;

}  // namespace

MobileData& MobileData::sharedInstance() {
  std::call_once(gResetHookOnce, [] {
    // Tests start every case with a fresh session read from the new sandbox.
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
    gInstance->session_->init();
  }
  return *gInstance;
}

MobileData::MobileData() : session_(new Session()) {}

}  // namespace nimbra
