// The home's main screen and the approval panel hear their notifications
// through the interfaces, for as long as they live.
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/Services.h"
#include "platform/base/NotificationCenter.h"

namespace {

namespace n = nimbra::services::notification;
using platform::NotificationCenter;
using platform::Value;

// A screen with another base first, so its interface part sits at another
// address than the object.
struct Base {
  virtual ~Base() = default;
  int padding = 0;
};

struct Home : Base, nimbra::services::MainScreen {
  std::vector<std::string> heard;
  Value lastInfo;
  void logout() override { heard.push_back("logout"); }
  void showPushMessage(const Value& info) override { heard.push_back("push"), lastInfo = info; }
  void showGetQRCode(const Value& info) override { heard.push_back("qr"), lastInfo = info; }
  void hideLoading() override { heard.push_back("hideLoading"); }
  void processSpeech(const Value& info) override { heard.push_back("speech"), lastInfo = info; }
  void hideSpeech(const Value&) override { heard.push_back("hideSpeech"); }
};

struct Panel : Base, nimbra::services::ApprovalSpeechPanel {
  std::vector<std::string> heard;
  void getSpeechLengh(const Value& info) override { heard.push_back("length:" + info["duration"].dump()); }
  void processSpeechView(const Value& info) override {
    heard.push_back("upload:" + info["uploadkey"].get<std::string>());
  }
  void deleteSpeechView() override { heard.push_back("delete"); }
  void hideSpeechView(const Value&) override { heard.push_back("hide"); }
  void stopSpeech() override { heard.push_back("stop"); }
};

TEST(Services, MainScreenHearsItsNotificationsUntilItStopsOrGoes) {
  auto& center = NotificationCenter::defaultCenter();
  auto home = std::make_shared<Home>();
  platform::Subscription observing = nimbra::services::observeMainScreen(home);
  center.post(n::kLogout);
  center.post(n::kShowPushMessage, nullptr, Value{{"module", "1"}});
  center.post(n::kShowGetQRCode, nullptr, Value{{"function", "f"}});
  center.post(n::kHideLoading);
  center.post(n::kProcessSpeech, nullptr, Value{{"uploadkey", "U"}});
  center.post(n::kHideSpeech);
  center.post(n::kSendSpeech);  // not the home's
  EXPECT_EQ(home->heard, (std::vector<std::string>{"logout", "push", "qr", "hideLoading", "speech",
                                                   "hideSpeech"}));
  EXPECT_EQ(home->lastInfo, (Value{{"uploadkey", "U"}}));

  nimbra::services::stopObserving(home.get());
  center.post(n::kLogout);
  EXPECT_EQ(home->heard.size(), 6u);
  EXPECT_EQ(center.observerCount(n::kLogout), 0u);

  // A screen that has gone is not called.
  auto gone = std::make_shared<Home>();
  platform::Subscription goneObserving = nimbra::services::observeMainScreen(gone);
  gone.reset();
  center.post(n::kLogout);
}

// The screen keeps the subscription as a member; its end ends every
// observation, and stopObserving() reaches only a screen that is alive.
TEST(Services, ObservationsEndWithTheSubscriptionAndNeverReachANewScreenAtTheOldAddress) {
  auto& center = NotificationCenter::defaultCenter();
  auto home = std::make_shared<Home>();
  platform::Subscription observing = nimbra::services::observeMainScreen(home);
  center.post(n::kHideLoading);
  observing = platform::Subscription();
  center.post(n::kHideLoading);
  EXPECT_EQ(home->heard, std::vector<std::string>{"hideLoading"});
  EXPECT_EQ(center.observerCount(n::kHideLoading), 0u);

  // A panel that went without ending its observations, and a new one built
  // in the same storage: the old observations never reach the new panel,
  // and stopping the new one leaves the survivor's alone.
  struct NoDelete {
    void operator()(Panel* p) const { p->~Panel(); }
  };
  alignas(Panel) unsigned char storage[sizeof(Panel)];
  auto survivor = std::make_shared<Panel>();
  platform::Subscription survivorObserving = nimbra::services::observeApprovalSpeechPanel(survivor);
  platform::Subscription forgotten;  // kept past the panel's end
  {
    std::shared_ptr<Panel> old(new (storage) Panel(), NoDelete{});
    forgotten = nimbra::services::observeApprovalSpeechPanel(old);
  }
  std::shared_ptr<Panel> fresh(new (storage) Panel(), NoDelete{});
  nimbra::services::stopObserving(static_cast<nimbra::services::ApprovalSpeechPanel*>(fresh.get()));
  center.post(n::kStopSpeech);
  EXPECT_TRUE(fresh->heard.empty()) << "nothing meant for the old panel";
  EXPECT_EQ(survivor->heard, std::vector<std::string>{"stop"});
}

TEST(Services, ApprovalPanelHearsTheRecorder) {
  auto& center = NotificationCenter::defaultCenter();
  auto panel = std::make_shared<Panel>();
  platform::Subscription observing = nimbra::services::observeApprovalSpeechPanel(panel);
  center.post(n::kGetSpeechLengh, nullptr, Value{{"duration", 12}});
  center.post(n::kProcessSpeechView, nullptr, Value{{"uploadkey", "K"}});
  center.post(n::kHideSpeechView);
  center.post(n::kStopSpeech);
  center.post(n::kDeleteSpeechView);
  EXPECT_EQ(panel->heard,
            (std::vector<std::string>{"length:12", "upload:K", "hide", "stop", "delete"}));
  nimbra::services::stopObserving(panel.get());
  center.post(n::kStopSpeech);
  EXPECT_EQ(panel->heard.size(), 5u);
}

// The module-item conversation hides its speech mask when the recorder in
// chat mode drops or closes a recording, and hears none of the other
// recorder notifications.
TEST(Services, ConversationHidesItsSpeechMaskWhenTheRecorderSaysSo) {
  struct Conversation : Base, nimbra::services::ConversationSpeechMask {
    int hidden = 0;
    void hideSpeechToMessageView(const Value&) override { ++hidden; }
  };
  auto& center = NotificationCenter::defaultCenter();
  auto conversation = std::make_shared<Conversation>();
  platform::Subscription observing = nimbra::services::observeConversationSpeechMask(conversation);
  int recorder = 0;
  center.post(n::kHideSpeechToMessageView, &recorder);
  center.post(n::kHideSpeech, &recorder);
  center.post(n::kHideSpeechView, &recorder);
  EXPECT_EQ(conversation->hidden, 1);
  EXPECT_EQ(std::string(n::kHideSpeechToMessageView), "hideSpeechToMessageView");

  nimbra::services::stopObserving(
      static_cast<nimbra::services::ConversationSpeechMask*>(conversation.get()));
  center.post(n::kHideSpeechToMessageView, &recorder);
  EXPECT_EQ(conversation->hidden, 1);
  EXPECT_EQ(center.observerCount(n::kHideSpeechToMessageView), 0u);

  // A conversation that has gone is not called; its subscription ends all.
  auto gone = std::make_shared<Conversation>();
  platform::Subscription goneObserving = nimbra::services::observeConversationSpeechMask(gone);
  gone.reset();
  center.post(n::kHideSpeechToMessageView, &recorder);
  goneObserving = platform::Subscription();
  EXPECT_EQ(center.observerCount(n::kHideSpeechToMessageView), 0u);
}

}  // namespace
