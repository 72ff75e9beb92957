#pragma once
// The conversation page of a module item, logged in to the in-process demo
// server, on a visible window of the phone's size where the main screen puts
// it (under the 44-point title bar), inside the navigation stack the home
// lives in. The host is a small recording stand-in for the main screen: it
// notes the person cards asked for and answers a photo request with a
// picture of the test's choosing, as the main screen's picker does.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Wiring.h"
#include "content/MessageChatViewController.h"
#include "core/Session.h"
#include "core/ServerCall.h"
#include "home/services/Home.h"
#include "platform/base/Dates.h"
#include "platform/base/Files.h"
#include "platform/base/Localization.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/device/Audio.h"
#include "platform/graphics/Context.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TouchDriver.h"
#include "platform/ui/Window.h"
#include "server/DemoConversation.h"
#include "tests/support/DemoServerFixture.h"
#include "tests/support/ScreenFixture.h"
#include "tests/support/TestEnvironment.h"
#include "widgets/SpeechView.h"

namespace convotest {

using nimbra::MessageButton;
using nimbra::MessageChatCell;
using nimbra::MessageChatRow;
using nimbra::MessageChatStore;
using nimbra::MessageChatViewController;
using nimbra::test::RecordedRequest;
using nimbra::test::Reply;
using platform::Value;

// Where the main screen's router puts the page: under the title bar, the
// height less the title bar and the status strip.
inline const platform::Rect kPageFrame(0, 44, 320, 504);

// The main screen as the page sees it.
class RecordingHost : public nimbra::services::ConversationHost {
 public:
  struct Card {
    std::string userId, subject, group, module, scope;
  };
  void openPhotoInMain(const std::string& source) override {
    sources.push_back(source);
    if (!photo) return;
    // The picker answers later, as a picker does.
    const std::string bytes = *photo;
    platform::dispatchMain([bytes] {
      platform::NotificationCenter::defaultCenter().post(
          nimbra::services::notification::kGetImageFromMain, nullptr,
          Value{{"imageData", Value::binary(std::vector<std::uint8_t>(bytes.begin(), bytes.end()))}});
    });
  }
  void showUserView(const std::string& userId, const std::string& subject, const std::string& group,
                    const std::string& module, const std::string& scope) override {
    cards.push_back({userId, subject, group, module, scope});
  }
  std::vector<std::string> sources;
  std::vector<Card> cards;
  // What the picker hands back (none: the user cancels).
  std::optional<std::string> photo;
};

// A row as the server sends it.
inline Value serverMessage(const std::string& id, const std::string& text,
                           const std::string& time = "2026-03-02 07:58:00") {
  return Value{{"id", id}, {"receiveTime", time}, {"isfromme", "0"}, {"msgType", "text"}, {"msg", text}};
}

// A small picture as JPEG or PNG bytes.
inline std::string pictureBytes(bool jpeg) {
  auto ctx = platform::Context::bitmap({24, 16}, 1.0, true);
  ctx->setFillColor(platform::Color::rgb255(40, 120, 200));
  ctx->fillRect(platform::Rect(0, 0, 24, 8));
  auto image = ctx->makeImage();
  return jpeg ? image->jpegData(0.8) : image->pngData();
}

// A clip of `seconds` of a tone as MP3, made the way the recorder makes
// them. It runs the clock: make clips before a page polls.
inline std::string makeClip(double seconds) {
  platform::AudioInput::setTone(440, 0.5);
  const std::string key = nimbra::Session::GUIDString();
  auto recorder = platform::AudioRecorder::create(nimbra::SpeechView::wavPathFor(key), platform::AudioFormat{});
  EXPECT_TRUE(recorder);
  if (!recorder) return "";
  EXPECT_TRUE((*recorder)->record());
  platform::Clock::advance(seconds);
  (*recorder)->stop();
  recorder->reset();
  auto mp3 = nimbra::SpeechView::converToMp3(key);
  EXPECT_TRUE(mp3);
  return mp3 ? *mp3 : "";
}

// Rows already in the store of `detail` before the page opens.
inline void storeRows(const std::string& detail, const std::vector<MessageChatRow>& rows) {
  MessageChatStore store;
  ASSERT_TRUE(store.insert(detail, rows));
}

inline MessageChatRow receivedRow(const std::string& id, const std::string& time, const std::string& text,
                                  const std::string& type = "text") {
  MessageChatRow row;
  row.id = id;
  row.receiveTime = time;
  row.isfromme = "0";
  row.msgType = type;
  row.msg = text;
  return row;
}

// Every request of the road has ended, and so has the store's work aside
// (a page's first rows, a reply kept), each with its completion: a
// completion may start the other.
inline bool settleConversation() {
  auto busy = [] { return nimbra::ServerCall::shared().pending() != 0 || MessageChatStore::workOut() != 0; };
  do {
    if (!nimbra::test::waitFor([&] { return !busy(); }, 10.0)) return false;
    platform::MainLoop::shared().drainMain();
  } while (busy());
  return true;
}

class ConvoFixture : public nimbra::test::ScreenFixture {
 protected:
  void beforeLogin() override {
    platform::dates::setTimeZone("UTC");
    platform::setPreferredLanguage("en");
  }
  void SetUp() override {
    ScreenFixture::SetUp();
    data().login().setResultServerCurrentId("1");
    data().login().setResultServerCurrentName("张三");
    data().login().setResultServerHeaderUrl(data().textOf(data().avatarURL("/avatars/1.png")));
    // The home: a navigation stack whose top screen holds the page.
    home = std::make_shared<platform::ViewController>();
    navigation = platform::NavigationController::withRoot(home);
    navigation->setNavigationBarHidden(true);
    window->setRootViewController(navigation);
    server.clearLog();
    host = std::make_shared<RecordingHost>();
  }
  void TearDown() override {
    page.reset();
    platform::dates::setTimeZone("");
    platform::setPreferredLanguage("");
    ScreenFixture::TearDown();
  }

  // A page on the window (not yet opened).
  std::shared_ptr<MessageChatViewController> makePage() {
    auto made = std::make_shared<MessageChatViewController>();
    made->view()->setFrame(kPageFrame);
    made->view()->setClipsToBounds(true);
    home->view()->addSubview(made->view());
    made->setDelegate(host);
    return made;
  }
  // Opens the conversation of `detail` as the router does, and waits for
  // its first list request and the person lookup to end.
  void open(const std::string& detail, const std::string& subject = "李四") {
    if (!page) page = makePage();
    page->setAddress(nimbra::ModuleAddress{"7", "12", "9", {}, detail, subject});
    page->showView(true);
    settleRequests();
  }
  // Every request of the road and the store's work have ended, and their
  // completions have run.
  static bool settleRequests() { return settleConversation(); }
  // One tick of the poll, and its reply.
  void tick() {
    platform::Clock::advance(MessageChatViewController::kPollInterval);
    settleRequests();
  }
  std::vector<RecordedRequest> listRequests() const {
    std::vector<RecordedRequest> out;
    for (const auto& r : server.requestsTo("client.do", "getjson"))
      if (r.paramOr("func") == "msglist") out.push_back(r);
    return out;
  }
  std::vector<RecordedRequest> posts() const { return server.requestsTo("client.do", "postjson"); }
  std::vector<RecordedRequest> uploads() const { return server.requestsTo("client.do", "upload"); }

  // The msglist replies come from `reply` (per request) instead of the demo data.
  void scriptMessages(std::function<Value(const RecordedRequest&)> reply) {
    server.onMethod("getjson", [reply](const RecordedRequest& r) { return Reply::json(reply(r)); });
  }

  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const auto& row : page->messages()) out.push_back(MessageChatRow::text(row.msg));
    return out;
  }
  std::vector<std::string> storedTexts(const std::string& detail, int limit = 100) {
    std::vector<std::string> out;
    for (const auto& row : store.newest(detail, limit)) out.push_back(MessageChatRow::text(row.msg));
    return out;
  }
  // The cell of row `index`, scrolled into view.
  std::shared_ptr<MessageChatCell> cellAt(size_t index) {
    auto table = page->table();
    const auto path = platform::IndexPath::forRow(static_cast<int>(index), 0);
    table->scrollToRow(path, platform::TableViewScrollPosition::Middle, false);
    table->layoutIfNeeded();
    return std::dynamic_pointer_cast<MessageChatCell>(table->cellForRow(path));
  }

  std::shared_ptr<platform::ViewController> home;
  std::shared_ptr<platform::NavigationController> navigation;
  std::shared_ptr<RecordingHost> host;
  std::shared_ptr<MessageChatViewController> page;
  MessageChatStore store;
};

}  // namespace convotest
