// The conversation screen as a person reaches it after a real login, with
// the chat online on Prosody and a colleague online on the same server:
// his texts open in his chat from the recent chats, a new one shows as one
// more row, the input bar takes text and faces, a tap on the list rests
// it, back returns to the chat home, and a person card's chat button opens
// the same screen. What the user sends reaches the colleague's engine.
#include "chat/conversation/MessageCell.h"
#include "chat/conversation/models/VoiceClip.h"
#include "contacts/cards/UserDetailViewController.h"
#include "contacts/cards/UserViewController.h"
#include "platform/graphics/Context.h"
#include "platform/base/Files.h"
#include "platform/device/Audio.h"
#include "platform/ui/Keyboard.h"
#include "tests/support/ChatOnProsodyFixture.h"
#include "tests/support/WaitScale.h"

namespace nimbra::test {
namespace {

using platform::IndexPath;

class ConversationEndToEnd : public ChatOnProsody {};

TEST_F(ConversationEndToEnd, FromTheMenuToAColleaguesChatAndBack) {
  ASSERT_NO_FATAL_FAILURE(loginAndChat());
  colleagueSays("hello");
  ASSERT_TRUE(waitFor([&] { return recentRow(kColleague) >= 0; })) << "his text never arrived";
  ASSERT_NO_FATAL_FAILURE(openChatHome());

  // His row in the recent chats opens his chat: his name, his text stored.
  home->latelyTable->reloadData();
  settle();
  auto row = home->latelyTable->cellForRow(IndexPath(recentRow(kColleague), 0));
  ASSERT_TRUE(row);
  driver.tap(row);
  settle();
  auto screen = shownConversation();
  ASSERT_TRUE(screen) << "no conversation on top";
  EXPECT_EQ(screen->navView()->titleLabel->text(), "赵六");
  EXPECT_EQ(screen->conversation()->address().jid, std::string(kColleague) + "@localhost/mobile");
  ASSERT_EQ(screen->theTable()->numberOfRows(0), 1);

  // His next text: one more row.
  colleagueSays("are you there");
  ASSERT_TRUE(waitFor([&] { return screen->theTable()->numberOfRows(0) == 2; })) << "no second row";
  render("chat-e2e-conversation");

  // Text, a face put in and taken out again.
  auto bar = screen->barView();
  driver.tap(bar->textView());
  settle();
  EXPECT_TRUE(platform::Keyboard::isVisible());
  driver.typeText("好的");
  driver.tap(bar->plusButton());
  settle();
  driver.tap(bar->itemButtons()[chat::FaceToolBar::kFacesItem]);
  settle();
  driver.tap(bar->facialView()->cells()[0]);
  EXPECT_EQ(bar->textView()->text(), "好的[微笑]");
  render("chat-e2e-face");
  driver.tap(bar->facialView()->cells()[chat::faces::kDeleteCell]);
  EXPECT_EQ(bar->textView()->text(), "好的");

  // A tap on the list: keyboard and panel away, the bar at rest.
  driver.tapAt(platform::Point(160, 150));
  settle();
  EXPECT_FALSE(platform::Keyboard::isVisible());
  EXPECT_EQ(bar->frame(), platform::Rect(0, screen->view()->bounds().height() - 45, 320, 45));
  EXPECT_EQ(bar->plusView()->frame().y(), screen->view()->bounds().height());

  // Back: the chat home again.
  driver.tap(screen->navView()->backLabel);
  settle();
  EXPECT_EQ(home->navigationController()->topViewController(), home);
  EXPECT_FALSE(screen->conversation()->isShown());
}

TEST_F(ConversationEndToEnd, APersonCardsChatButtonOpensTheSameScreen) {
  ASSERT_NO_FATAL_FAILURE(loginAndChat());
  ASSERT_NO_FATAL_FAILURE(openChatHome());
  auto card = std::make_shared<contacts::UserViewController>();
  card->setStyle("1");
  card->setDictionary(platform::Value{{"detail", "4"}, {"subject", ""}, {"data", platform::Value::object()}});
  card->getUserInfomation();
  home->navigationController()->pushViewController(card, false);
  ASSERT_TRUE(idle());
  settle();
  ASSERT_FALSE(card->chatBtn->isHidden());
  // The button is in the card's footer: scrolled into view, as a finger would.
  card->myTableVew->setContentOffset(card->myTableVew->maximumContentOffset(), false);
  settle();
  EXPECT_EQ(driver.tap(card->chatBtn), card->chatBtn);
  ASSERT_TRUE(waitFor([&] { return shownConversation() != nullptr; }));
  settle();
  auto screen = shownConversation();
  EXPECT_EQ(screen->model().toJID, std::string(kColleague) + "@localhost/mobile");
  EXPECT_EQ(screen->navView()->titleLabel->text(), "赵六");
  EXPECT_FALSE(screen->barView()->isHidden());
  EXPECT_EQ(screen->conversation()->address().jid, std::string(kColleague) + "@localhost/mobile");
}


// The colleague's engine (its own stream to the same Prosody) is the
// receiver: what he stores is what went over the wire.
TEST_F(ConversationEndToEnd, ATextWithAFaceAndAHeldClipReachTheColleagueAndOfflineATextWaitsMarked) {
  ASSERT_NO_FATAL_FAILURE(loginAndChat());
  colleagueSays("hello");
  ASSERT_TRUE(waitFor([&] { return recentRow(kColleague) >= 0; })) << "his text never arrived";
  ASSERT_NO_FATAL_FAILURE(openChatHome());
  home->latelyTable->reloadData();
  settle();
  driver.tap(home->latelyTable->cellForRow(IndexPath(recentRow(kColleague), 0)));
  settle();
  auto screen = shownConversation();
  ASSERT_TRUE(screen);
  auto bar = screen->barView();
  auto heard = [&](const std::string& type) -> const im::MessageRecord* {
    for (const auto& record : colleagueRecords())
      if (record.isfromme == "0" && record.msgType.value_or("text") == type) return &record;
    return nullptr;
  };

  // A text with a face: stored by name on both sides, sent as its code.
  driver.tap(bar->textView());
  settle();
  driver.typeText("好的[微笑]");
  driver.tap(bar->sendButton());
  settle();
  EXPECT_EQ(shownRows().back().msg.value_or(""), "好的[微笑]");
  EXPECT_EQ(chat->recents().latelyArr[static_cast<size_t>(recentRow(kColleague))].msg, "好的[微笑]");
  ASSERT_TRUE(waitFor([&] { return heard("text") != nullptr; })) << "the colleague never got the text";
  EXPECT_EQ(heard("text")->msg.value_or(""), "好的[微笑]");

  // Two seconds held on the strip, the microphone hearing a WAV file.
  const std::string source = platform::fs::join(platform::fs::tmpDir(), "source.wav");
  {
    platform::AudioInput::setTone(330, 0.4);
    auto recorder = platform::AudioRecorder::create(source, platform::AudioFormat{});
    ASSERT_TRUE(recorder && (*recorder)->record());
    platform::Clock::advance(3.0);
    (*recorder)->stop();
  }
  ASSERT_TRUE(platform::AudioInput::setSourceFile(source));
  driver.tap(bar->voiceButton());
  settle();
  const auto& strip = bar->speechTextView();
  platform::Touch touch;
  touch.view = strip;
  touch.windowLocation = touch.previousWindowLocation = platform::TouchDriver::centerOf(strip);
  bar->talkPress()->touchBegan(touch);
  platform::Clock::advance(bar->talkPress()->minimumPressDuration);
  ASSERT_TRUE(screen->voiceClip() && screen->voiceClip()->isRecording());
  platform::Clock::advance(2.0);
  touch.phase = platform::Touch::Phase::Ended;
  bar->talkPress()->touchEnded(touch);
  bar->talkPress()->reset();
  ASSERT_TRUE(waitFor([&] { return heard("voice") != nullptr; })) << "the colleague never got the clip";
  ASSERT_TRUE(heard("voice")->speechData);
  auto decoded = platform::decodeMp3(*heard("voice")->speechData);
  ASSERT_TRUE(decoded);
  EXPECT_NEAR(decoded->duration(), 2.0, 1152.0 / 44100 + 1e-3);
  platform::AudioInput::reset();

  // The chat server gone: the text is kept, marked as not sent.
  prosody->stop();
  ASSERT_TRUE(waitFor([&] { return !chat->session().isLogined; }));
  driver.tap(bar->voiceButton());
  settle();
  driver.typeText("还在吗");
  driver.tap(bar->sendButton());
  settle();
  EXPECT_EQ(shownRows().back().msg.value_or(""), "还在吗");
  EXPECT_EQ(shownRows().back().didFinish.stored(), "0");
  // Its bubble carries the mark.
  const int last = screen->theTable()->numberOfRows(0) - 1;
  auto marked = std::dynamic_pointer_cast<chat::MessageCell>(screen->theTable()->cellForRow(IndexPath(last, 0)));
  ASSERT_TRUE(marked);
  EXPECT_TRUE(marked->failMark());
}

// What the colleague's engine sends arrives as bubbles: a text with a
// face's code, a picture, a clip and a position; his avatar opens his
// card, and his clip plays until its end stops the animation.
TEST_F(ConversationEndToEnd, AColleaguesTextPictureClipAndPositionArriveAsBubbles) {
  ASSERT_NO_FATAL_FAILURE(loginAndChat());
  colleagueSays("hello");
  ASSERT_TRUE(waitFor([&] { return recentRow(kColleague) >= 0; })) << "his text never arrived";
  ASSERT_NO_FATAL_FAILURE(openChatHome());
  home->latelyTable->reloadData();
  settle();
  driver.tap(home->latelyTable->cellForRow(IndexPath(recentRow(kColleague), 0)));
  settle();
  auto screen = shownConversation();
  ASSERT_TRUE(screen);

  // A clip of two seconds (recorded and converted as a screen does), a
  // photo and a place.
  const std::string key = Session::GUIDString();
  {
    platform::AudioInput::setTone(330, 0.4);
    auto recorder = platform::AudioRecorder::create(chat::VoiceClip::wavPathFor(key), platform::AudioFormat{});
    ASSERT_TRUE(recorder && (*recorder)->record());
    platform::Clock::advance(2.0);
    (*recorder)->stop();
  }
  platform::AudioInput::reset();
  auto mp3 = chat::VoiceClip::convert(key);
  ASSERT_TRUE(mp3);
  auto photo = platform::Context::bitmap(platform::Size(320, 240), 1.0);
  photo->setFillColor(platform::Color::rgb255(90, 150, 220));
  photo->fillRect(platform::Rect(0, 0, 320, 240));
  const std::string jpeg = photo->makeImage()->jpegData(0.8);

  const im::ConversationAddress colleagueTo{chat->session().myJID, im::kChatSingle};
  colleague->sendWordContent(colleagueTo, chat::ConversationModel::getSendMsg("看[微笑]"), im::getSendTime(), im::newMessageId());
  ASSERT_TRUE(colleague->sendPhotos(colleagueTo, jpeg, im::voiceFileName(".jpg"), im::getSendTime(), im::newMessageId()));
  ASSERT_TRUE(colleague->sendSpeechData(colleagueTo, mp3->mp3, im::getSendTime(), im::newMessageId()));
  colleague->sendLocationData(colleagueTo, platform::Value{{"title", "文三路"}, {"latitude", "30.274100"}, {"longitude", "120.155100"}},
                              im::getSendTime(), im::newMessageId());
  ASSERT_TRUE(waitFor([&] { return screen->theTable()->numberOfRows(0) == 5; })) << "not all four arrived";
  ASSERT_TRUE(chat::MessageMedia::waitForBackground(nimbra::test::scaledWait(120)));
  settle();
  screen->list().scrollToBottom(false);
  settle();
  render("chat-e2e-bubbles");

  auto cell = [&](int row) {
    return std::dynamic_pointer_cast<chat::MessageCell>(screen->theTable()->cellForRow(IndexPath(row, 0)));
  };
  auto text = cell(1);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->kind(), chat::cells::Kind::Text);
  EXPECT_FALSE(text->own());
  ASSERT_EQ(text->faces().size(), 1u);
  EXPECT_TRUE(text->faces()[0]->isAnimating());
  auto picture = cell(2);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->kind(), chat::cells::Kind::Picture);
  EXPECT_EQ(screen->list().rowLayout(2).thumbnail, platform::Size(110, 82));
  auto clip = cell(3);
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->kind(), chat::cells::Kind::Voice);
  EXPECT_EQ(clip->duration->text(), "2''");
  auto place = cell(4);
  ASSERT_TRUE(place);
  EXPECT_EQ(place->kind(), chat::cells::Kind::Position);
  EXPECT_EQ(place->address->text(), "文三路");

  // His avatar: his card.
  driver.tap(text->avatarButton);
  settle();
  auto card = std::dynamic_pointer_cast<contacts::UserDetailViewController>(
      screen->navigationController()->topViewController());
  ASSERT_TRUE(card);
  ASSERT_TRUE(card->person);
  EXPECT_EQ(card->person->loginid().value_or(""), kColleague);
  (void)screen->navigationController()->popViewController(false);
  settle();

  // His clip plays; its end stops the animation.
  auto bubble = screen->list().voiceBubble(3);
  ASSERT_TRUE(bubble);
  driver.tap(bubble);
  EXPECT_EQ(screen->list().playback().speechIndex(), 4);
  platform::Clock::advance(3.0);
  platform::MainLoop::shared().drainMain();
  EXPECT_EQ(screen->list().playback().speechIndex(), 0);
  EXPECT_FALSE(screen->list().playback().player());
}

}  // namespace
}  // namespace nimbra::test
