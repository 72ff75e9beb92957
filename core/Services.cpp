// Notifications delivered to the screens that observe them.
#include "core/Services.h"

#include <algorithm>
#include <vector>

#include "platform/base/NotificationCenter.h"

namespace nimbra::services {

namespace {

using platform::Notification;
using platform::NotificationCenter;
using platform::Subscription;
using platform::SubscriptionSet;

// The observations made for one screen. The screen is known by a weak
// reference, so stopObserving() finds only screens that are alive: a new
// screen at the address of one that has gone is not taken for it.
struct ScreenObservations {
  std::weak_ptr<const void> screen;
  SubscriptionSet subscriptions;
};

// Main thread only, as the screens are.
std::vector<std::shared_ptr<ScreenObservations>>& observed() {
  static auto* list = new std::vector<std::shared_ptr<ScreenObservations>>();
  return *list;
}

void forget(const std::shared_ptr<ScreenObservations>& entry) {
  if (!entry) return;
  std::vector<std::shared_ptr<ScreenObservations>> ended;
  auto& list = observed();
  for (auto it = list.begin(); it != list.end();) {
    if (*it == entry || (*it)->screen.expired()) {
      ended.push_back(std::move(*it));
      it = list.erase(it);
    } else {
      ++it;
    }
  }
  // Ending the observations may release screens; do it after the list is
  // settled.
  for (auto& e : ended) e->subscriptions.cancelAll();
}

// Observes `name` for `screen`; the handler runs only while it lives.
template <typename Screen, typename Call>
Subscription observe(const std::shared_ptr<Screen>& screen, const char* name, Call call) {
  std::weak_ptr<Screen> weak = screen;
  return NotificationCenter::defaultCenter().observe(name, [weak, call](const Notification& n) {
    if (auto s = weak.lock()) call(*s, n.userInfo);
  });
}

// Keeps `subscriptions` for `screen` and answers the subscription that
// ends them.
template <typename Screen>
Subscription keep(const std::shared_ptr<Screen>& screen, SubscriptionSet subscriptions) {
  auto entry = std::make_shared<ScreenObservations>();
  entry->screen = std::static_pointer_cast<const void>(screen);
  entry->subscriptions = std::move(subscriptions);
  forget(nullptr);
  observed().push_back(entry);
  std::weak_ptr<ScreenObservations> weakEntry = entry;
  return Subscription([weakEntry] { forget(weakEntry.lock()); });
}

void stopObservingScreen(const void* screen) {
  std::vector<std::shared_ptr<ScreenObservations>> matching;
  for (const auto& entry : observed()) {
    auto alive = entry->screen.lock();
    if (alive && alive.get() == screen) matching.push_back(entry);
  }
  for (const auto& entry : matching) forget(entry);
}

}  // namespace

Subscription observeMainScreen(const std::shared_ptr<MainScreen>& screen) {
  if (!screen) return {};
  namespace n = notification;
  SubscriptionSet set;
  set += observe(screen, n::kLogout, [](MainScreen& s, const platform::Value&) { s.logout(); });
  set += observe(screen, n::kShowPushMessage,
                 [](MainScreen& s, const platform::Value& info) { s.showPushMessage(info); });
  set += observe(screen, n::kShowGetQRCode,
                 [](MainScreen& s, const platform::Value& info) { s.showGetQRCode(info); });
  set += observe(screen, n::kHideLoading, [](MainScreen& s, const platform::Value&) { s.hideLoading(); });
  set += observe(screen, n::kProcessSpeech,
                 [](MainScreen& s, const platform::Value& info) { s.processSpeech(info); });
  set += observe(screen, n::kHideSpeech,
                 [](MainScreen& s, const platform::Value& info) { s.hideSpeech(info); });
  return keep(screen, std::move(set));
}

Subscription observeApprovalSpeechPanel(const std::shared_ptr<ApprovalSpeechPanel>& panel) {
  if (!panel) return {};
  namespace n = notification;
  SubscriptionSet set;
  set += observe(panel, n::kGetSpeechLengh,
                 [](ApprovalSpeechPanel& p, const platform::Value& info) { p.getSpeechLengh(info); });
  set += observe(panel, n::kProcessSpeechView,
                 [](ApprovalSpeechPanel& p, const platform::Value& info) { p.processSpeechView(info); });
  set += observe(panel, n::kDeleteSpeechView,
                 [](ApprovalSpeechPanel& p, const platform::Value&) { p.deleteSpeechView(); });
  set += observe(panel, n::kHideSpeechView,
                 [](ApprovalSpeechPanel& p, const platform::Value& info) { p.hideSpeechView(info); });
  set += observe(panel, n::kStopSpeech, [](ApprovalSpeechPanel& p, const platform::Value&) { p.stopSpeech(); });
  return keep(panel, std::move(set));
}

Subscription observeConversationSpeechMask(const std::shared_ptr<ConversationSpeechMask>& conversation) {
  if (!conversation) return {};
  SubscriptionSet set;
  set += observe(conversation, notification::kHideSpeechToMessageView,
                 [](ConversationSpeechMask& c, const platform::Value& info) {
                   c.hideSpeechToMessageView(info);
                 });
  return keep(conversation, std::move(set));
}

// The screen is matched by the address of its interface part, the pointer
// the observations were made for, and only while it lives.
void stopObserving(const MainScreen* screen) { stopObservingScreen(static_cast<const void*>(screen)); }

void stopObserving(const ApprovalSpeechPanel* panel) { stopObservingScreen(static_cast<const void*>(panel)); }

void stopObserving(const ConversationSpeechMask* conversation) {
  stopObservingScreen(static_cast<const void*>(conversation));
}

}  // namespace nimbra::services
