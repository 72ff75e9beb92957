// Notifications delivered to the screens that observe them.
#include "core/Services.h"

#include "platform/base/NotificationCenter.h"

namespace nimbra::services {

namespace {

using platform::Notification;
using platform::NotificationCenter;

// Observes `name` for `screen`; the handler runs only while it lives.
template <typename Screen, typename Call>
void observe(const std::shared_ptr<Screen>& screen, const char* name, Call call) {
  std::weak_ptr<Screen> weak = screen;
  NotificationCenter::defaultCenter().addObserver(
      static_cast<const void*>(screen.get()), name, [weak, call](const Notification& n) {
        if (auto s = weak.lock()) call(*s, n.userInfo);
      });
}

}  // namespace

void observeMainScreen(const std::shared_ptr<MainScreen>& screen) {
  if (!screen) return;
  namespace n = notification;
  observe(screen, n::kLogout, [](MainScreen& s, const platform::Value&) { s.logout(); });
  observe(screen, n::kShowPushMessage,
          [](MainScreen& s, const platform::Value& info) { s.showPushMessage(info); });
  observe(screen, n::kShowGetQRCode,
          [](MainScreen& s, const platform::Value& info) { s.showGetQRCode(info); });
  observe(screen, n::kHideLoading, [](MainScreen& s, const platform::Value&) { s.hideLoading(); });
  observe(screen, n::kProcessSpeech,
          [](MainScreen& s, const platform::Value& info) { s.processSpeech(info); });
  observe(screen, n::kHideSpeech,
          [](MainScreen& s, const platform::Value& info) { s.hideSpeech(info); });
}

void observeApprovalSpeechPanel(const std::shared_ptr<ApprovalSpeechPanel>& panel) {
  if (!panel) return;
  namespace n = notification;
  observe(panel, n::kGetSpeechLengh,
          [](ApprovalSpeechPanel& p, const platform::Value& info) { p.getSpeechLengh(info); });
  observe(panel, n::kProcessSpeechView,
          [](ApprovalSpeechPanel& p, const platform::Value& info) { p.processSpeechView(info); });
  observe(panel, n::kDeleteSpeechView,
          [](ApprovalSpeechPanel& p, const platform::Value&) { p.deleteSpeechView(); });
  observe(panel, n::kHideSpeechView,
          [](ApprovalSpeechPanel& p, const platform::Value& info) { p.hideSpeechView(info); });
  observe(panel, n::kStopSpeech, [](ApprovalSpeechPanel& p, const platform::Value&) { p.stopSpeech(); });
}

// The owner key is the address of the interface part of the screen, the
// same pointer observe() used.
void stopObserving(const MainScreen* screen) {
  NotificationCenter::defaultCenter().removeObserver(static_cast<const void*>(screen));
}

void stopObserving(const ApprovalSpeechPanel* panel) {
  NotificationCenter::defaultCenter().removeObserver(static_cast<const void*>(panel));
}

}  // namespace nimbra::services
