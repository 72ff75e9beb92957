// The conversation screen drawn to pixels, as a person would see it: typing
// with the keyboard up, the plus panel, the face page, hold-to-talk, a
// read-only conversation of the history, a broadcast and the speech
// assistant's lower screen. Set NIMBRA_RENDER_DIR to keep the PNGs.
#include "chat/conversation/MessageMedia.h"
#include "chat/conversation/models/VoiceClip.h"
#include "platform/base/Dates.h"
#include "platform/device/Audio.h"
#include "platform/graphics/Context.h"
#include "platform/ui/Keyboard.h"
#include "tests/support/ChatScreenFixture.h"
#include "tests/support/WaitScale.h"

namespace nimbra::test {
namespace {

// Each test here fills the store first, opens a screen on it, acts as a finger would and draws the
// result. The assertions beside the drawings hold what must be exact, so the tests also fail
// without anyone looking at a picture.
class ConversationLooks : public ChatScreenFixture {
 protected:
  // A conversation with `login` of a few texts both ways.
  void converse(const std::string& login) {
    // The rows stand 70 and 50 seconds apart, within the three-minute gap, so only the first one
    // shows a time label.
    receive(login, "下午三点的评审会改到四点了，会议室不变。", "2026-03-02 08:00:00");
    // An own text goes straight into the store under the peer's address, which puts it in the same
    // conversation as the received ones: three rows, the number the tests below count.
    storeOwn("收到，我把材料再过一遍。", "2026-03-02 08:01:10", singleAddress(login));
    receive(login, "好的[微笑]", "2026-03-02 08:02:00");
  }
};

TEST_F(ConversationLooks, TypingWithTheKeyboardUp) {
  converse("li");
  auto s = openSingle("li", 5);
  driver.tap(s->barView()->textView());
  settle();
  ASSERT_TRUE(platform::Keyboard::isVisible());
  driver.typeText("今天的会[微笑]");
  render("chat-keyboard");
  // The keyboard's frame is not in the screen's coordinates, so it is converted before comparing.
  // Equality is exact: a gap between bar and keyboard fails as an overlap does.
  EXPECT_EQ(s->barView()->frame().maxY(), s->view()->convertRectFrom(platform::Keyboard::frame(), nullptr).y());
}

TEST_F(ConversationLooks, ThePlusPanelAndTheFacePage) {
  converse("li");
  auto s = openSingle("li");
  driver.tap(s->barView()->plusButton());
  settle();
  render("chat-plus-panel");
  driver.tap(s->barView()->itemButtons()[0]);
  settle();
  EXPECT_TRUE(s->barView()->state().scrollboadrdshow);
  // The cells are picked by position, so the text expected below depends on the order of the
  // faces. The field holds bracketed names, one after the other as tapped.
  driver.tap(s->barView()->facialView()->cells()[0]);
  driver.tap(s->barView()->facialView()->cells()[11]);
  settle();
  EXPECT_EQ(s->barView()->textView()->text(), "[微笑][晕]");
  render("chat-face-page");
}

TEST_F(ConversationLooks, HoldToTalk) {
  converse("li");
  auto s = openSingle("li");
  driver.tap(s->barView()->voiceButton());
  settle();
  // The tap only switches the bar over to talking; nothing is held down or recorded here.
  EXPECT_FALSE(s->barView()->speechTextView()->isHidden());
  render("chat-hold-to-talk");
}

TEST_F(ConversationLooks, TheHistoryABroadcastAndTheAssistantsScreen) {
  converse("li");
  auto history = screen();
  // The history is opened by this bare form of the address, not by single("li"), and must still
  // find the three texts stored for li.
  history->setToJID("li@ ");
  history->setGroupName("李二");
  history->setChatType("single");
  history->setIsRegister(true);
  push(history);
  render("chat-history");
  // The history reads the conversation's texts and takes no input.
  ASSERT_EQ(history->rows().size(), 3u);
  EXPECT_EQ(history->rows()[0].msg.value_or(""), "下午三点的评审会改到四点了，会议室不变。");
  EXPECT_TRUE(history->barView()->isHidden()) << "a history takes no input";
  // Each screen is popped before the next is pushed, so the three are drawn from the same starting
  // point.
  stack->popViewController(false);
  settle();

  receive("广播", "周五下午全员大会，请准时参加。", "2026-03-02 09:00:00");
  auto broadcast = screen();
  broadcast->setToJID(single("广播"));
  broadcast->setChatType("广播");
  // The history above passes true and this screen false, yet both must hide the bar: this flag
  // alone does not decide it.
  broadcast->setIsRegister(false);
  push(broadcast);
  render("chat-broadcast");
  ASSERT_FALSE(broadcast->rows().empty());
  EXPECT_EQ(broadcast->rows().back().msg.value_or(""), "周五下午全员大会，请准时参加。");
  EXPECT_TRUE(broadcast->barView()->isHidden()) << "a broadcast is not answered";
  stack->popViewController(false);
  settle();

  converse("zhao");
  auto assistant = screen();
  assistant->setIsPushFromSpeechController(true);
  assistant->setChatType("single");
  assistant->setToJID(single("zhao"));
  assistant->setCurrentlyUser("wang");
  assistant->setIsRegister(false);
  assistant->setInputText("明天上午九点开会");
  push(assistant);
  render("chat-assistant");
  // The assistant's words wait in the input bar, under zhao's texts.
  EXPECT_FALSE(assistant->barView()->isHidden());
  EXPECT_EQ(assistant->barView()->textView()->text(), "明天上午九点开会");
  // Still three rows, the last one received: the assistant's words were put in the bar but not
  // sent, which would have added a fourth.
  ASSERT_EQ(assistant->rows().size(), 3u);
  EXPECT_EQ(assistant->rows().back().msg.value_or(""), "好的[微笑]");
}

}  // namespace
}  // namespace nimbra::test

namespace nimbra::test {
namespace {

// A clip of `seconds` of a tone, recorded and converted as the screen does.
std::string toneClip(double seconds) {
  // A fresh key for each clip keeps two clips of one test from sharing a recording file.
  const std::string key = Session::GUIDString();
  auto recorder = platform::AudioRecorder::create(chat::VoiceClip::wavPathFor(key), platform::AudioFormat{});
  if (!recorder) return "";
  platform::AudioInput::setTone(440, 0.5);
  (void)(*recorder)->record();
  // The length comes from moving the test clock, not from waiting. Times taken with ago() after
  // this call are later by as much.
  platform::Clock::advance(seconds);
  (*recorder)->stop();
  // This lets go of the recorder itself, not of the result around it, before convert turns to the
  // recording under the same key.
  recorder->reset();
  auto clip = chat::VoiceClip::convert(key);
  return clip ? clip->mp3 : "";
}

// A picture of `size` pixels: a sky over a field, so that its thumbnail shows.
std::string photo(platform::Size size) {
  auto context = platform::Context::bitmap(size, 1.0);
  context->setFillColor(platform::Color::rgb255(120, 180, 235));
  context->fillRect(platform::Rect(0, 0, size.width, size.height * 0.6));
  context->setFillColor(platform::Color::rgb255(90, 160, 70));
  context->fillRect(platform::Rect(0, size.height * 0.6, size.width, size.height * 0.4));
  context->setFillColor(platform::Color::rgb255(250, 220, 80));
  // Both sides are taken from the width, so the sun is round in any picture: at 640 by 480 it is
  // 128 across, at (416, 48).
  context->fillEllipseIn(platform::Rect(size.width * 0.65, size.height * 0.1, size.width * 0.2, size.width * 0.2));
  return context->makeImage()->jpegData(0.8);
}

class BubbleLooks : public ChatScreenFixture {
 protected:
  void SetUp() override {
    ChatScreenFixture::SetUp();
    // The zone is set for the whole process, so TearDown has to put it back or later tests would
    // format their times in this one.
    platform::dates::setTimeZone("Asia/Shanghai");
  }
  void TearDown() override {
    platform::dates::setTimeZone("");
    ChatScreenFixture::TearDown();
  }
  // The time `back` seconds before now, as the engine stores it.
  static std::string ago(double back) {
    return platform::dates::format(platform::Clock::now() - back, "yyyy-MM-dd HH:mm:ss");
  }
  static im::MessageRecord row(const std::string& kind, const std::string& side, const std::string& msg,
                               const std::string& time) {
    // The count runs on across calls and tests, so no two rows made here share an id.
    static int id = 0;
    im::MessageRecord r;
    r.id = std::to_string(++id);
    r.msgType = kind;
    r.isfromme = side;
    r.msg = msg;
    r.receiveTime = time;
    r.didFinish = im::SendState::sent();
    return r;
  }
  MessageView::Ptr show(const std::string& chatType, std::vector<im::MessageRecord> records) {
    auto s = screen();
    s->setToJID(chatType == im::kChatSingle ? single("li") : room("r1"));
    s->setChatType(chatType);
    s->setGroupName("评审小组");
    s->setCurrentlyUser("wang");
    s->setPersonListVC(home);
    // The address must match the one chosen by setToJID above, and the rows must be stored before
    // the push, or the screen opens without them.
    storeOnly(chatType == im::kChatSingle ? singleAddress("li") : roomAddress("r1"), std::move(records));
    push(s);
    showAll(s);
    EXPECT_TRUE(chat::MessageMedia::waitForBackground(nimbra::test::scaledWait(120)));
    settle();
    s->list().scrollToBottom(false);
    settle();
    return s;
  }
};

TEST_F(BubbleLooks, TextsFacesAndTimeLabels) {
  auto failed = row("text", "1", "这条没有发出去", ago(60));
  failed.didFinish = im::SendState::notSent();
  // The third and fourth rows are 120 seconds apart, so the fourth shows no time; the other five
  // do. [xyz] names no face and leaves an empty slot, while the reversed brackets of the fifth row
  // are drawn as characters.
  auto s = show(im::kChatSingle,
                {row("text", "0", "上周的报表[微笑]", ago(9 * 86400)),
                 row("text", "1", "收到[OK]", ago(3 * 86400)),
                 row("text", "0", "昨天的评审记录我整理好了，放在共享目录里，请大家有空看一下，有问题随时找我[握手]",
                     ago(86400 + 120)),
                 row("text", "1", "好的[强][鼓掌][xyz]", ago(86400)),
                 row("text", "0", "]a[b 没有配对的括号", ago(600)), failed});
  render("chat-bubbles-texts");
  EXPECT_EQ(s->theTable()->numberOfRows(0), 6);
}

TEST_F(BubbleLooks, PicturesClipsAndAPositionInARoom) {
  auto wide = row("image", "0", "", ago(3000));
  wide.imageData = photo(platform::Size(640, 480));
  wide.resource = "赵三";
  auto tall = row("image", "1", "", ago(2990));
  tall.imageData = photo(platform::Size(100, 200));
  auto small = row("image", "0", "", ago(2980));
  small.imageData = photo(platform::Size(60, 45));
  small.resource = "孙四";
  auto shortClip = row("voice", "0", "", ago(1200));
  shortClip.speechData = toneClip(3);
  shortClip.resource = "赵三";
  auto longClip = row("voice", "1", "", ago(1190));
  // The first clip moved the clock by 3 seconds, so this row is 13 seconds after it, not 10, and
  // shares its time label.
  longClip.speechData = toneClip(30);
  auto place = row("location", "0", "杭州市西湖区文三路||30.2741,120.1551", ago(100));
  place.resource = "孙四";
  auto s = show(im::kChatRoom, {wide, tall, small, shortClip, longClip, place});
  render("chat-bubbles-media-top");
  // show() left the list at its foot, so the first rows need this scroll to be drawn.
  s->theTable()->setContentOffset(platform::Point(0, 0));
  settle();
  render("chat-bubbles-media-first");
  // A clip's bubble is 65 wide plus 5 a second, up to 20 seconds: 30 seconds stop at 165, and 3
  // seconds give 80. A clip that failed to record would come out at 65 and fail here.
  EXPECT_EQ(s->list().rowLayout(4).bubble.width(), 165);
  EXPECT_EQ(s->list().rowLayout(3).bubble.width(), 80);
}

}  // namespace
}  // namespace nimbra::test
