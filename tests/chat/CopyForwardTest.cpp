// Copy and forward on the conversation screen: a long press raises the copy
// bubble over a text only, most other touches close it, copy fills the
// pasteboard, and forward slides the person picker in, which sends the
// text to each colleague chosen through the real chat engine and slides
// out again with the shared selection cleared.
#include <gmock/gmock.h>

#include "contacts/picker/BrowserView.h"
#include "core/Registry.h"
#include "directory/BrowserData.h"
#include "im/MessageBody.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Pasteboard.h"
#include "tests/support/ChatScreenFixture.h"
#include "tests/support/EngineParts.h"

namespace nimbra::test {
namespace {

using platform::Rect;
using ::testing::ElementsAre;

class CopyForward : public ChatScreenFixture {
 protected:
  static im::MessageRecord record(std::optional<std::string> type, std::optional<std::string> msg,
                                  std::string isfromme = "1") {
    im::MessageRecord r;
    r.id = "1";
    r.isfromme = std::move(isfromme);
    r.loginid = "li";
    r.chatType = im::kChatSingle;
    r.msgType = std::move(type);
    r.msg = std::move(msg);
    r.didFinish = im::SendState::sent();
    r.receiveTime = "2026-03-01 10:00:00";
    if (r.msgType == std::optional<std::string>("image")) r.imageData = std::string("not a picture");
    if (r.msgType == std::optional<std::string>("voice")) r.speechData = std::string("not a clip");
    return r;
  }
  // li's conversation with these records stored, and the screen on it.
  MessageView::Ptr showing(std::vector<im::MessageRecord> records) {
    storeOnly(singleAddress("li"), std::move(records));
    auto s = openSingle("li");
    settle();
    return s;
  }
  // The layer's place: slid in (x 0) or waiting beyond the right edge.
  static double layerX(const MessageView::Ptr& s) { return s->popoverContainer()->frame().x(); }
};

TEST_F(CopyForward, ALongPressRaisesTheBubbleOverATextOnly) {
  struct Case {
    std::string name;
    im::MessageRecord record;
    bool raised;
  };
  const std::vector<Case> cases = {
      {"a text with faces, own", record("text", "你好[微笑]再见[大哭]"), true},
      {"a received text", record("text", "收到", "0"), true},
      {"a text of no kind", record(std::nullopt, "无类型"), false},
      {"a text of an empty kind", record("", "空类型"), false},
      {"a picture", record("image", ""), false},
      {"a clip", record("voice", ""), false},
      {"a position", record("location", "Main Street 1||31.2,121.5"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = showing({c.record});
    auto cell = cellAt(s, 0);
    ASSERT_TRUE(cell);
    // Pressed on the bubble or, where it has one, on its picture.
    driver.longPress(cell->bubble, 1.2);
    settle();
    EXPECT_EQ(s->isLongPress(), c.raised);
    EXPECT_EQ(s->copyView()->isHidden(), !c.raised);
    // The bubble's picture comes with its first showing, not before.
    EXPECT_EQ(s->copyView()->image() != nullptr, c.raised);
    if (!c.raised) {
      EXPECT_EQ(s->copyForward().pasteWord(), "");
      continue;
    }
    EXPECT_EQ(s->copyForward().pasteWord(), c.record.msg) << "faces stay as their names";
    // Centred over the pressed bubble, 65 points above its top.
    const Rect bubble = cell->bubble->convertRect(cell->bubble->bounds(), s->view().get());
    EXPECT_EQ(s->copyView()->frame(), Rect(bubble.midX() - 57, bubble.y() - 65, 115, 45));
    EXPECT_EQ(s->copyButton()->frame(), Rect(0, 0, 57, 38));
    EXPECT_EQ(s->forwardButton()->frame().x(), 57);
    stack->popViewController(false);
    settle();
  }
}

TEST_F(CopyForward, ALongPressShorterThanASecondRaisesNothing) {
  auto s = showing({record("text", "短按")});
  driver.longPress(cellAt(s, 0)->bubble, 0.8);
  settle();
  EXPECT_FALSE(s->isLongPress());
  EXPECT_TRUE(s->copyView()->isHidden());
}

TEST_F(CopyForward, EveryOtherTouchClosesTheBubble) {
  struct Case {
    std::string name;
    std::function<void(const MessageView::Ptr&)> touch;
  };
  const std::vector<Case> cases = {
      {"Send", [&](const MessageView::Ptr& s) { driver.tap(s->barView()->sendButton()); }},
      {"the voice button", [&](const MessageView::Ptr& s) { driver.tap(s->barView()->voiceButton()); }},
      {"the plus button", [&](const MessageView::Ptr& s) { driver.tap(s->barView()->plusButton()); }},
      {"a drag of the list",
       [&](const MessageView::Ptr&) { driver.drag(platform::Point(160, 300), platform::Point(160, 200)); }},
      {"a touch on the title bar", [&](const MessageView::Ptr& s) { driver.tap(s->navView()->titleLabel); }},
      {"the keyboard", [&](const MessageView::Ptr& s) { driver.tap(s->barView()->textView()); }},
      {"a tap on the list", [&](const MessageView::Ptr&) { driver.tapAt(platform::Point(160, 420)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = showing({record("text", "关掉")});
    longPressRow(s, 0);
    ASSERT_TRUE(s->isLongPress());
    c.touch(s);
    settle();
    EXPECT_FALSE(s->isLongPress());
    EXPECT_TRUE(s->copyView()->isHidden());
    if (platform::Keyboard::isVisible()) s->barView()->dismissKeyBoard();
    stack->popViewController(false);
    settle();
  }
}

TEST_F(CopyForward, CopyPutsTheTextWithItsFaceNamesOnThePasteboard) {
  auto s = showing({record("text", "看[微笑]这里"), record("text", "收到，谢谢", "0")});
  longPressRow(s, 0);
  render("chat_copy_bubble");
  driver.tap(s->copyButton());
  settle();
  EXPECT_EQ(platform::Pasteboard::general().string(), "看[微笑]这里");
  EXPECT_TRUE(s->copyView()->isHidden());
  EXPECT_TRUE(sink->sent.empty());
}

// The whole forward on the screen: the keyboard goes, the picker slides in
// over a hidden bar; "YES" sends one chat message to each colleague chosen
// and gives each a recent row; the picker slides out and the shared
// selection is empty again. Back does the same without sending.
TEST_F(CopyForward, AForwardSendsToEachChosenColleagueAndThePickerSlidesBackOut) {
  services::Registry::set<services::ChatEngine>(chat);
  im::EngineParts::session(*chat).isLogined = true;
  auto s = openSingle("li");
  storeOwn("转[微笑]发", "2026-03-01 10:00:00");
  settle();
  driver.tap(s->barView()->textView());
  settle();
  ASSERT_TRUE(s->keyboard().keyboardVisible());
  longPressRow(s, 0);
  driver.tap(s->forwardButton());
  settle();
  EXPECT_FALSE(platform::Keyboard::isVisible());
  EXPECT_TRUE(s->copyView()->isHidden());
  auto picker = std::dynamic_pointer_cast<contacts::BrowserView>(s->pickerLayer().hosted());
  ASSERT_TRUE(picker);
  EXPECT_EQ(layerX(s), 0) << "slid in";
  EXPECT_EQ(s->popoverContainer()->frame().y(), -20);
  EXPECT_TRUE(s->barView()->isHidden());
  render("chat_forward_picker");

  // Two colleagues chosen (and one in the shared selection, as the tabs tick).
  BrowserData::sharedInstance()->addSelect("3");
  for (const char* login : {"zhao", "sun"}) {
    auto person = std::make_shared<QuelorPersonMode>();
    person->setLoginid(std::string(login));
    picker->choice().chosen()->push_back(person);
    picker->choice().loginIds()->push_back(login);
  }
  picker->okAction();
  ASSERT_TRUE(picker->forwardAlert);
  picker->forwardAlert->pressButton(1);  // "YES"
  settle();

  ASSERT_EQ(sink->sent.size(), 2u);
  EXPECT_EQ(sink->sent[0].type(), "chat");
  EXPECT_EQ(sink->sent[0].to(), std::string("zhao@") + kHost);
  EXPECT_EQ(sink->sent[1].to(), std::string("sun@") + kHost);
  std::vector<std::string> recents;
  for (const auto& row : chat->recents().latelyArr) recents.push_back(row.loginid + ":" + row.msg);
  EXPECT_THAT(recents, ::testing::UnorderedElementsAre("zhao:转[微笑]发", "sun:转[微笑]发"));
  EXPECT_EQ(layerX(s), 320) << "slid out";
  EXPECT_FALSE(s->pickerLayer().hosted());
  EXPECT_TRUE(BrowserData::sharedInstance()->getSelect().empty());
  EXPECT_FALSE(s->barView()->isHidden());
  EXPECT_EQ(s->rows().size(), 1u) << "the open conversation shows only its own message";

  // Back: out again, nothing sent.
  longPressRow(s, 0);
  driver.tap(s->forwardButton());
  settle();
  picker = std::dynamic_pointer_cast<contacts::BrowserView>(s->pickerLayer().hosted());
  ASSERT_TRUE(picker);
  BrowserData::sharedInstance()->addSelect("4");
  picker->backAction();
  settle();
  EXPECT_EQ(layerX(s), 320);
  EXPECT_FALSE(s->pickerLayer().hosted());
  EXPECT_TRUE(BrowserData::sharedInstance()->getSelect().empty());
  EXPECT_FALSE(s->barView()->isHidden());
  EXPECT_EQ(sink->sent.size(), 2u);
}

// A screen hosted while another slides out stays: the slide-out's end
// drops only the screen it slid out.
TEST_F(CopyForward, AScreenHostedDuringASlideOutStays) {
  auto s = showing({});
  auto first = std::make_shared<platform::ViewController>();
  auto second = std::make_shared<platform::ViewController>();
  s->addPopover(first);
  settle();
  s->pickerLayer().removePopoveController(true);
  s->addPopover(second);
  settle();
  EXPECT_EQ(s->pickerLayer().hosted(), second);
  EXPECT_EQ(layerX(s), 0);
  EXPECT_TRUE(s->barView()->isHidden());
}

}  // namespace
}  // namespace nimbra::test
