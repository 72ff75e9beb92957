// The home's main screen and the approval panel hear their notifications
// through the interfaces, for as long as they live.
#include <gtest/gtest.h>

#include <memory>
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
  nimbra::services::observeMainScreen(home);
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
  nimbra::services::observeMainScreen(gone);
  gone.reset();
  center.post(n::kLogout);
}

TEST(Services, ApprovalPanelHearsTheRecorder) {
  auto& center = NotificationCenter::defaultCenter();
  auto panel = std::make_shared<Panel>();
  nimbra::services::observeApprovalSpeechPanel(panel);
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

}  // namespace
