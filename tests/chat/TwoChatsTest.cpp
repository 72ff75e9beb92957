// Two conversations at once over the real engine and store: work started
// in li's chat (a picture compressed, a drawing, a voice clip converted, a
// history read) that finishes after zhao's chat came on top of it, or
// after li's screen closed, lands in li's conversation: stored in li's
// table, sent to li, li's recent row saying so, zhao's rows and recent
// row untouched. And back from zhao's chat, li's screen shows and acts on
// li's rows.
#include <gmock/gmock.h>

#include "chat/conversation/MessageCell.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Files.h"
#include "platform/device/Audio.h"
#include "platform/device/ImagePicker.h"
#include "tests/support/ChatScreenFixture.h"
#include "tests/support/Fakes.h"
#include "tests/support/EngineParts.h"
#include "tests/support/TestEnvironment.h"

namespace nimbra::test {
namespace {

class TwoChats : public ChatScreenFixture {
 protected:
  void SetUp() override {
    ChatScreenFixture::SetUp();
    folder = useAlbum();
    auto photo = platform::Image::withColor(platform::Color::rgb255(20, 90, 140), platform::Size(300, 200));
    ASSERT_TRUE(photo->writePng(platform::fs::join(folder, "photo.png")));
    platform::ClassRegistry::shared().registerFactory<services::Palette>(
        services::classname::kDYPaletteViewController, [this] {
          palette = std::make_shared<RecordingPalette>();
          return std::static_pointer_cast<services::Palette>(palette);
        });
    platform::AudioInput::setTone(440, 0.5);
    im::EngineParts::session(*chat).isLogined = true;
  }
  void TearDown() override {
    platform::ClassRegistry::shared().unregister(services::classname::kDYPaletteViewController);
    ChatScreenFixture::TearDown();
    platform::AudioInput::reset();
    platform::AudioSession::shared().reset();
    platform::AudioLevelMeter::shared().reset();
  }

  enum class Work { Picture, Drawing, Clip };
  // Starts `work` in the screen `s`; what it started finishes on a worker,
  // and its reply waits for the main queue's next turn.
  void start(Work work, const MessageView::Ptr& s) {
    switch (work) {
      case Work::Picture: {
        s->showPhotothPickerController();
        auto album = std::dynamic_pointer_cast<platform::ImagePickerController>(s->presentedViewController());
        ASSERT_TRUE(album);
        ASSERT_TRUE(album->pickImageAtPath(platform::fs::join(folder, "photo.png")));
        break;
      }
      case Work::Drawing: {
        s->showPintPan();
        ASSERT_TRUE(palette);
        auto delegate = palette->delegate.lock();
        ASSERT_TRUE(delegate);
        s->dismissViewController(false);
        delegate->show(platform::Image::withColor(platform::Color::rgb255(250, 250, 240), platform::Size(320, 480)));
        break;
      }
      case Work::Clip: {
        driver.tap(s->barView()->voiceButton());
        Finger f = press(s);
        platform::Clock::advance(2.0);
        lift(f, 10);
        break;
      }
    }
  }
  // The rows of `login`'s one-to-one table: kind and side.
  std::vector<std::string> stored(const std::string& login) {
    std::vector<std::string> out;
    auto db = platform::DatabaseQueue::open(chat->messageSqlitePath()).valueOr(nullptr);
    if (!db) return out;
    db->inDatabase([&](platform::Db& d) {
      if (!d.tableExists("detail" + login)) return;
      for (const auto& row : d.query("SELECT msgType, isfromme, msg FROM \"detail" + login + "\" ORDER BY id"))
        out.push_back(row.string("msgType") + "|" + row.string("isfromme") + "|" + row.string("msg"));
    });
    return out;
  }
  const im::LatelyRow* recent(const std::string& id) const {
    for (const auto& row : chat->recents().latelyArr)
      if (row.loginid == id) return &row;
    return nullptr;
  }
  std::vector<std::string> texts(const MessageView::Ptr& s) const {
    std::vector<std::string> out;
    for (const auto& r : s->rows()) out.push_back(r.msg.value_or(""));
    return out;
  }

  std::string folder;
  std::shared_ptr<RecordingPalette> palette;
};

// The engine kept one "open conversation" that whichever screen appeared
// last named: a picture, drawing or clip whose worker ended after zhao's
// chat came up went to zhao, stored in his table, and li's recent row
// kept its last text; one whose screen had closed was dropped.
TEST_F(TwoChats, WorkFinishingLaterGoesToTheConversationItBeganIn) {
  struct Case {
    const char* what;
    Work work;
    bool liCloses;  // else zhao's chat comes on top
    const char *kind, *preview;
  };
  const Case cases[] = {
      {"a picture, zhao's chat opened", Work::Picture, false, "image", "[图片]"},
      {"a picture, li's chat closed", Work::Picture, true, "image", "[图片]"},
      {"a drawing, zhao's chat opened", Work::Drawing, false, "image", "[图片]"},
      {"a drawing, li's chat closed", Work::Drawing, true, "image", "[图片]"},
      {"a voice clip, zhao's chat opened", Work::Clip, false, "voice", "[语音]"},
      {"a voice clip, li's chat closed", Work::Clip, true, "voice", "[语音]"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case its own two colleagues.
    const std::string li = "li" + std::to_string(++n), zhao = "zhao" + std::to_string(n);
    stack->popToRootViewController(false);
    settle();
    auto liScreen = openSingle(li);
    receive(zhao, "zhao's", "2026-03-02 08:00:00");
    sink->sent.clear();
    ASSERT_NO_FATAL_FAILURE(start(c.work, liScreen));
    std::weak_ptr<MessageView> liGone = liScreen;
    MessageView::Ptr zhaoScreen;
    if (c.liCloses) {
      stack->popViewController(false);
      liScreen.reset();
      lastPushed.reset();
    } else {
      zhaoScreen = openSingle(zhao);
    }
    // The work ends: its message is sent.
    ASSERT_TRUE(waitFor([&] {
      platform::MainLoop::shared().drainMain();
      return sink->sent.size() >= 2;
    })) << "nothing was sent";
    settle();
    if (c.liCloses) { EXPECT_TRUE(liGone.expired()) << "the screen closed for good"; }

    EXPECT_THAT(stored(li), ::testing::ElementsAre(std::string(c.kind) + "|1|")) << "stored in li's table";
    EXPECT_THAT(stored(zhao), ::testing::ElementsAre("text|0|zhao's")) << "zhao's table untouched";
    for (const auto& stanza : sink->sent) EXPECT_EQ(stanza.to(), single(li)) << "every stanza to li";
    ASSERT_TRUE(recent(li));
    EXPECT_EQ(recent(li)->msg, c.preview);
    ASSERT_TRUE(recent(zhao));
    EXPECT_EQ(recent(zhao)->msg, "zhao's");
    if (zhaoScreen) { EXPECT_EQ(texts(zhaoScreen), std::vector<std::string>{"zhao's"}) << "zhao's rows untouched"; }
  }
}

// Two holds without waiting between them: a second hold began while the
// first clip converted took over its state, and one clip was lost.
TEST_F(TwoChats, TwoClipsBackToBackAreTwoBubblesAndTwoUploads) {
  auto s = openSingle("li");
  driver.tap(s->barView()->voiceButton());
  Finger first = press(s);
  platform::Clock::advance(3.0);
  lift(first, 10);
  // At once, before the first conversion is back.
  Finger second = press(s);
  platform::Clock::advance(2.0);
  lift(second, 10);
  waitDone(s);
  settle();
  EXPECT_THAT(stored("li"), ::testing::ElementsAre("voice|1|", "voice|1|"));
  EXPECT_EQ(s->theTable()->numberOfRows(0), 2);
  // Each clip is its data, then its reference.
  ASSERT_EQ(sink->sent.size(), 4u);
  for (const auto& stanza : sink->sent) EXPECT_EQ(stanza.to(), single("li"));
}

// A history read whose answer came after another chat opened put li's
// history into that chat's list.
TEST_F(TwoChats, AHistoryReadLandsInTheChatThatPulledIt) {
  for (int i = 1; i <= 8; ++i)
    storeOwn("li-" + std::to_string(i), "2026-03-02 08:0" + std::to_string(i) + ":00", singleAddress("li"));
  receive("zhao", "zhao-1", "2026-03-02 09:00:00");
  auto li = openSingle("li");
  li->theTable()->setContentOffset(platform::Point(0, -30), false);
  li->list().scrollViewDidEndDragging(*li->theTable(), false);
  ASSERT_TRUE(li->pulls().history().isLoading());
  auto zhao = openSingle("zhao");
  ASSERT_TRUE(nimbra::test::waitFor([&] { return !li->pulls().history().isLoading(); }));
  settle();
  EXPECT_EQ(texts(zhao), std::vector<std::string>{"zhao-1"}) << "zhao's list untouched";
  EXPECT_EQ(zhao->theTable()->numberOfRows(0), 1);
  zhao->clickBackt();
  settle();
  EXPECT_EQ(stack->topViewController(), li);
  EXPECT_EQ(texts(li).size(), 8u) << "li's history, read into li's list";
  EXPECT_EQ(texts(li).front(), "li-1");

  // Pulled again, and li's chat closed before the read is back: it lands
  // nowhere, and zhao's chat, shown again, keeps its own row.
  zhao = openSingle("zhao");
  zhao->clickBackt();
  settle();
  li->theTable()->setContentOffset(platform::Point(0, -30), false);
  li->list().scrollViewDidEndDragging(*li->theTable(), false);
  ASSERT_TRUE(li->pulls().history().isLoading());
  std::weak_ptr<chat::MessageView> liGone = li;
  li->clickBackt();
  li.reset();
  lastPushed.reset();
  zhao = openSingle("zhao");
  ASSERT_TRUE(nimbra::test::waitFor([&] { return liGone.expired(); }));
  settle();
  EXPECT_EQ(texts(zhao), std::vector<std::string>{"zhao-1"});
}

// Back from a chat opened on top, the first chat showed the other chat's
// rows (the engine's one window), and a long press copied its text.
TEST_F(TwoChats, BackFromZhaoLiShowsAndActsOnLisRows) {
  for (int i = 1; i <= 3; ++i) {
    receive("li", "li-" + std::to_string(i), "2026-03-02 08:0" + std::to_string(i) + ":00");
    receive("zhao", "zhao-" + std::to_string(i), "2026-03-02 09:0" + std::to_string(i) + ":00");
  }
  auto li = openSingle("li");
  auto zhao = openSingle("zhao");  // say, from a member's person card
  EXPECT_EQ(texts(zhao), (std::vector<std::string>{"zhao-1", "zhao-2", "zhao-3"}));
  zhao->clickBackt();
  settle();
  ASSERT_EQ(stack->topViewController(), li);
  EXPECT_EQ(texts(li), (std::vector<std::string>{"li-1", "li-2", "li-3"}));
  ASSERT_EQ(li->theTable()->numberOfRows(0), 3);
  longPressRow(li, 0);
  EXPECT_EQ(li->copyForward().pasteWord(), "li-1");
  // And what is sent there goes to li.
  sink->sent.clear();
  li->sendTextAction("to li");
  ASSERT_EQ(sink->sent.size(), 1u);
  EXPECT_EQ(sink->sent[0].to(), single("li"));
}

}  // namespace
}  // namespace nimbra::test
