// The chat conversation in the desktop window, with the chat online on
// Prosody and a colleague online on the same server, as a person uses it
// with a mouse and keys: his texts open in his chat from the recent chats,
// a new one shows as one more row, typed text takes a face from the face
// page and gives it back, a click on the list rests the bar, and back
// returns to the chat home; a text with a face, sent by clicks, reaches him.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <vector>
#include <string>

#include "chat/conversation/MessageCell.h"
#include "chat/conversation/MessageView.h"
#include "chat/newroom/SingleChatInfoViewController.h"
#include "contacts/picker/BrowserView.h"
#include "contacts/cards/UserDetailViewController.h"
#include "platform/device/Mp3Encoder.h"
#include "platform/graphics/Context.h"
#include "core/Session.h"
#include "core/NetAccess.h"
#include "directory/QuelorDBUtils.h"
#include "im/MessageData.h"
#include "im/home/PersonListViewController.h"
#include "platform/ui/Keyboard.h"
#include "tests/host/ChatWindowFixture.h"
#include "tests/host/ToneClip.h"
#include "tests/support/ProsodyServer.h"

namespace nimbra::test {
namespace {

using platform::IndexPath;

// Drives one chat conversation from both ends: the client in the window is worked by mouse and
// keys, while a second engine, the colleague's, talks to the same server. The class adds nothing
// to its fixture, which supplies the window, the server and the helpers. Each test first opens the
// chat home, then a conversation, and goes on from there. Messages and animations arrive in their
// own time, so a step waits for the state it depends on before the next click or check.
class ConversationOnDesktop : public ChatWindowFixture {};

TEST_F(ConversationOnDesktop, AColleaguesChatTakesTextAndFacesAndGoesBack) {
  ASSERT_NO_FATAL_FAILURE(openChatHome());
  auto chat = im::MessageData::sharedInstance();
  // Comes before the conversation is opened, so that the recent chats have a row of his to click.
  // It is also the one row counted below.
  colleagueSays("hello");
  std::shared_ptr<chat::MessageView> screen;
  ASSERT_NO_FATAL_FAILURE(openConversationByRow(kColleague, screen));
  EXPECT_EQ(screen->navView()->titleLabel->text(), "赵六");
  EXPECT_EQ(screen->theTable()->numberOfRows(0), 1);

  // Said while the conversation is open, so the second row has to come from a live arrival and not
  // from the read at opening.
  colleagueSays("are you there");
  ASSERT_TRUE(waitUntil([&] { return screen->theTable()->numberOfRows(0) == 2; })) << "no second row";
  waitForSettledScreen("the second row");
  shoot("desktop_conversation.png");

  auto bar = screen->barView();
  clickWhenReachable(bar->textView(), "the text field");
  // A fatal assertion inside a helper leaves only that helper. Without this return the test would
  // go on clicking after a failed click, and the later failures would hide the first one.
  if (HasFatalFailure()) return;
  // Keys go to whatever is being edited, so typing before the field has taken the click could lose
  // letters.
  ASSERT_TRUE(waitUntil([&] { return bar->textView()->isEditing(); }));
  typeText("ok");
  clickWhenReachable(bar->plusButton(), "the plus button");
  if (HasFatalFailure()) return;
  waitForStillScreen("the panel opening");
  clickWhenReachable(bar->itemButtons()[chat::FaceToolBar::kFacesItem], "the faces item");
  if (HasFatalFailure()) return;
  waitForStillScreen("the faces coming");
  clickWhenReachable(bar->facialView()->cells()[0], "the first face");
  if (HasFatalFailure()) return;
  // A face stands in the field as plain text, its name in brackets, added behind what was typed:
  // "ok" and the first cell give "ok[微笑]".
  ASSERT_TRUE(waitUntil([&] { return bar->textView()->text() == "ok[微笑]"; })) << bar->textView()->text();
  shoot("desktop_conversation_face.png");
  clickWhenReachable(bar->facialView()->cells()[chat::faces::kDeleteCell], "the delete key");
  if (HasFatalFailure()) return;
  // One press of the delete key takes the whole bracketed name away, so the text goes from
  // "ok[微笑]" to "ok" and not to "ok[微笑".
  ASSERT_TRUE(waitUntil([&] { return bar->textView()->text() == "ok"; })) << bar->textView()->text();

  // A click on the list: the bar at rest.
  click(Point(160, 200));
  // The resting place is measured from the bottom of the view: in a view 480 high the bar would
  // rest at 435. The comparison below is exact, so a bar that stops a fraction away fails, and the
  // keyboard must be gone at the same moment.
  const double rest = screen->view()->bounds().height() - 45;
  EXPECT_TRUE(waitUntil([&] { return bar->frame().y() == rest && !platform::Keyboard::isVisible(); }))
      << "the bar stands at " << bar->frame().y();

  clickWhenReachable(screen->navView()->backLabel, "back");
  if (HasFatalFailure()) return;
  EXPECT_TRUE(waitUntil([&] { return home->navigationController()->topViewController() == home; }))
      << "back did not return to the chat home";
}


// Checks the sending at both ends: the field empties and the list gains a row here, and the text
// turns up in the colleague's own records, face name included.
TEST_F(ConversationOnDesktop, ATextWithAFaceSentByClicksReachesTheColleague) {
  ASSERT_NO_FATAL_FAILURE(openChatHome());
  auto chat = im::MessageData::sharedInstance();
  colleagueSays("hello");
  std::shared_ptr<chat::MessageView> screen;
  ASSERT_NO_FATAL_FAILURE(openConversationByRow(kColleague, screen));

  auto bar = screen->barView();
  clickWhenReachable(bar->textView(), "the text field");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return bar->textView()->isEditing(); }));
  typeText("ok");
  clickWhenReachable(bar->plusButton(), "the plus button");
  if (HasFatalFailure()) return;
  waitForStillScreen("the panel opening");
  clickWhenReachable(bar->itemButtons()[chat::FaceToolBar::kFacesItem], "the faces item");
  if (HasFatalFailure()) return;
  waitForStillScreen("the faces coming");
  clickWhenReachable(bar->facialView()->cells()[0], "the first face");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return bar->textView()->text() == "ok[微笑]"; })) << bar->textView()->text();
  clickWhenReachable(bar->sendButton(), "Send");
  if (HasFatalFailure()) return;
  EXPECT_TRUE(waitUntil([&] { return bar->textView()->text().empty(); })) << "the field kept its text";
  // The records are read anew on each try. They are kept from the colleague's side, so "0" in
  // isfromme marks what the user sent him, and a record without text counts as empty and cannot
  // match.
  ASSERT_TRUE(waitUntil([&] {
    for (const auto& record : colleagueRecords())
      if (record.isfromme == "0" && record.msg.value_or("") == "ok[微笑]") return true;
    return false;
  })) << "the colleague never got the text";
  // His "hello" and the text just sent; a sent text shown twice would make three.
  EXPECT_EQ(screen->theTable()->numberOfRows(0), 2);
}

// Row 0 is "hello", and the four messages sent below take rows 1 to 4 in the order of sending. The
// layouts, the kinds and the avatar are all looked up by these row numbers, so a message added or
// moved here shifts them.
TEST_F(ConversationOnDesktop, HisTextPictureClipAndPositionShowAsBubblesAndHisAvatarOpensHisCard) {
  ASSERT_NO_FATAL_FAILURE(openChatHome());
  auto chat = im::MessageData::sharedInstance();
  colleagueSays("hello");
  std::shared_ptr<chat::MessageView> screen;
  ASSERT_NO_FATAL_FAILURE(openConversationByRow(kColleague, screen));

  auto photo = platform::Context::bitmap(platform::Size(320, 240), 1.0);
  photo->setFillColor(platform::Color::rgb255(90, 150, 220));
  photo->fillRect(platform::Rect(0, 0, 320, 240));
  const std::string mp3 = toneMp3();
  ASSERT_FALSE(mp3.empty());
  // The colleague's engine does the sending, so the address is the user's own JID.
  const im::ConversationAddress colleagueTo{chat->session().myJID, im::kChatSingle};
  colleague->sendWordContent(colleagueTo, chat::ConversationModel::getSendMsg("看[微笑]"), im::getSendTime(), im::newMessageId());
  ASSERT_TRUE(colleague->sendPhotos(colleagueTo, photo->makeImage()->jpegData(0.8), im::voiceFileName(".jpg"), im::getSendTime(), im::newMessageId()));
  ASSERT_TRUE(colleague->sendSpeechData(colleagueTo, mp3, im::getSendTime(), im::newMessageId()));
  colleague->sendLocationData(colleagueTo, platform::Value{{"title", "文三路"}, {"latitude", "30.274100"}, {"longitude", "120.155100"}},
                              im::getSendTime(), im::newMessageId());
  ASSERT_TRUE(waitUntil([&] { return screen->theTable()->numberOfRows(0) == 5; })) << "not all four arrived";
  // The picture decoded aside, the clip measured: the rows take their sizes.
  ASSERT_TRUE(waitUntil([&] {
    // Row 2 is the picture and row 3 the clip. The 320 by 240 picture brought to a width of 110
    // would be 82.5 high, and the layout is expected to hold 82. Rows count as present before
    // these sizes are known, so scrolling to the bottom waits for them too; otherwise the list
    // could grow after the scroll.
    return screen->list().rowLayout(2).thumbnail == platform::Size(110, 82) && screen->list().rowLayout(3).durationText == "2''";
  })) << "the picture or the clip was never worked out";
  screen->list().scrollToBottom(false);
  waitForSettledScreen("the bubbles");
  shoot("desktop_bubbles.png");
  const std::vector<chat::cells::Kind> kinds = {chat::cells::Kind::Text, chat::cells::Kind::Picture,
                                                chat::cells::Kind::Voice, chat::cells::Kind::Position};
  for (int i = 1; i <= 4; ++i) {
    auto cell = std::dynamic_pointer_cast<chat::MessageCell>(screen->theTable()->cellForRow(IndexPath(i, 0)));
    ASSERT_TRUE(cell) << i;
    // The kinds start at row 1, hence the shift by one: row 1 is checked against kinds[0], the
    // text, and row 4 against kinds[3], the position.
    EXPECT_EQ(cell->kind(), kinds[static_cast<size_t>(i - 1)]) << i;
    EXPECT_FALSE(cell->own()) << i;
  }

  // A click on his avatar: his card.
  auto place = std::dynamic_pointer_cast<chat::MessageCell>(screen->theTable()->cellForRow(IndexPath(4, 0)));
  clickWhenReachable(place->avatarButton, "his avatar");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] {
    auto nav = screen->navigationController();
    return nav && std::dynamic_pointer_cast<contacts::UserDetailViewController>(nav->topViewController()) != nullptr;
  })) << "no card opened";
  auto card = std::dynamic_pointer_cast<contacts::UserDetailViewController>(
      screen->navigationController()->topViewController());
  ASSERT_TRUE(card->person);
  // Ties the card to the sender: "token" is the colleague's login, so another person's card fails
  // here.
  EXPECT_EQ(card->person->loginid().value_or(""), "token");
}

// Resend, forward and the pull by mouse: a text sent while the chat
// server was down keeps its mark; once the server is back a click on the
// mark and on "OK" sends it once, and the mark goes; a text held down and
// forwarded to the colleague reaches him once; the list dragged down from
// its top shows older rows.
TEST_F(ConversationOnDesktop, AFailedTextGoesAgainATextIsForwardedAndAPullShowsOlderRows) {
  ASSERT_NO_FATAL_FAILURE(openChatHome());
  auto chat = im::MessageData::sharedInstance();
  // Six texts, so that some are left for the pull at the end, which expects more than five rows
  // with "older 1" in front. The last one, "older 6", is the text forwarded later.
  for (int n = 1; n <= 6; ++n) colleagueSays("older " + std::to_string(n));
  std::shared_ptr<chat::MessageView> screen;
  ASSERT_NO_FATAL_FAILURE(openConversationByRow(kColleague, screen, "older 6"));
  auto bar = screen->barView();
  // Looks the cell up on every call instead of keeping it, so a polled condition sees the cell the
  // row has now. It gives null when the row has no message cell, which is why the wait for the
  // mark tests the cell first.
  auto cellAt = [&](int r) {
    return std::dynamic_pointer_cast<chat::MessageCell>(screen->theTable()->cellForRow(IndexPath(r, 0)));
  };
  // How many of the user's messages with `text` the colleague stored.
  auto heard = [&](const std::string& text) {
    // Counts instead of stopping at the first match, so that a text delivered twice shows as 2.
    int count = 0;
    for (const auto& record : colleagueRecords())
      if (record.isfromme == "0" && record.msg.value_or("") == text) ++count;
    return count;
  };
  const im::ConversationAddress colleagueTo{chat->session().myJID, im::kChatSingle};

  // The server gone: a text typed and sent keeps its mark.
  prosody->stop();
  // Both engines must have noticed the loss. A text sent sooner could still meet a session that
  // counts as logged in.
  ASSERT_TRUE(waitUntil([&] { return !chat->session().isLogined && !colleague->session().isLogined; }));
  clickWhenReachable(bar->textView(), "the text field");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return bar->textView()->isEditing(); }));
  typeText("again");
  clickWhenReachable(bar->sendButton(), "Send");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return shownRows().back().msg.value_or("") == "again"; }));
  // The index of the last row, the unsent text. If the table holds six rows, this is 5 and "older
  // 6" stands at 4.
  const int failed = screen->theTable()->numberOfRows(0) - 1;
  click(Point(160, 150));  // the keyboard away
  ASSERT_TRUE(waitUntil([&] { return !platform::Keyboard::isVisible(); })) << "the keyboard stayed";
  waitForStillScreen("the keyboard going");
  ASSERT_TRUE(waitUntil([&] { return cellAt(failed) && cellAt(failed)->failMark(); })) << "the text shows no mark";

  // Back: both online again (the stream comes back by itself, or a new login).
  ASSERT_TRUE(prosody->start());
  // Gives the stream a wait of 15 to come back by itself, then logs in and waits up to 30 more.
  // Both engines share the one current Session, so its login id is changed for the call and put
  // back to "demo" at once, before the wait, whichever engine was logged in.
  auto online = [&](const std::shared_ptr<im::MessageData>& engine, const char* login) {
    if (waitUntil([&] { return engine->session().isLogined; }, 15)) return true;
    auto& data = Session::current();
    data.login().setLoginID(login);
    engine->loginMessgeServicer();
    data.login().setLoginID("demo");
    return waitUntil([&] { return engine->session().isLogined; }, 30);
  };
  ASSERT_TRUE(online(chat, "demo")) << chat->session().lastFailure;
  ASSERT_TRUE(online(colleague, "token")) << colleague->session().lastFailure;
  resendByMouse(screen, cellAt(failed)->failMark(), "desktop_resend_alert.png");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return heard("again") >= 1; })) << "the colleague never got it";
  ASSERT_TRUE(waitUntil([&] { return shownRows().back().didFinish.isSent(); })) << "never acknowledged";
  // The wait above ends at the first arrival. This pause leaves time for a second copy to come in,
  // without which the check for exactly one would prove little.
  pump(0.5);
  EXPECT_EQ(heard("again"), 1) << "once";
  // Since `failed` is the index of the last row, `failed + 1` is the count from before the resend:
  // the text was sent from its own row and no new one was added.
  EXPECT_EQ(screen->theTable()->numberOfRows(0), failed + 1) << "one row, in place of the failed one";
  EXPECT_FALSE(cellAt(failed)->failMark()) << "the mark is gone";

  // His last text held down, forwarded back to him.
  const int his = failed - 1;
  ASSERT_EQ(shownRows()[static_cast<size_t>(his)].msg.value_or(""), "older 6");
  const Point bubble = centreOf(*cellAt(his)->bubble);
  press(bubble);
  // Held until the hold is taken as one, as a finger stays until the menu shows.
  ASSERT_TRUE(waitUntil([&] { return screen->isLongPress(); })) << "the hold was never taken as one";
  release(bubble);
  // The menu has to outlast the release: the hold still counts and the copy bubble is visible
  // after the button is up.
  ASSERT_TRUE(waitUntil([&] { return screen->isLongPress() && !screen->copyView()->isHidden(); }));
  shoot("desktop_copy_bubble.png");
  clickWhenReachable(screen->forwardButton(), "Forward");
  if (HasFatalFailure()) return;
  std::shared_ptr<contacts::BrowserView> picker;
  ASSERT_TRUE(waitUntil([&] {
    picker = std::dynamic_pointer_cast<contacts::BrowserView>(screen->pickerLayer().hosted());
    // The frame's x tells where the picker is: 0 when it has slid in, 320 once it is out again,
    // which the wait after the forward looks for.
    return picker && screen->popoverContainer()->frame().x() == 0;
  })) << "the picker never slid in";
  waitForStillScreen("the picker sliding in");
  shoot("desktop_forward_picker.png");
  auto person = QuelorDBUtils::queryDataHrmResourceBypresenceType("token");
  ASSERT_TRUE(person);
  // The colleague is put into the choice directly instead of being clicked in the list. The person
  // and his login id go into two separate lists, and both are filled for the same man.
  picker->choice().chosen()->push_back(person);
  picker->choice().loginIds()->push_back("token");
  clickWhenReachable(picker->bg_titleView->selectView, "OK");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return picker->forwardAlert && picker->forwardAlert->isVisible(); }));
  picker->forwardAlert->pressButton(1);  // "YES"
  // The colleague wrote "older 6" himself, but his own copy is not counted, because `heard` takes
  // only what the user sent. The one match is the forward.
  ASSERT_TRUE(waitUntil([&] { return heard("older 6") == 1; })) << "the forward never reached him";
  ASSERT_TRUE(waitUntil([&] { return screen->popoverContainer()->frame().x() == 320 && !bar->isHidden(); }));

  // The list dragged down from its top: older rows.
  screen->theTable()->setContentOffset(Point(0, 0), false);
  waitForStillScreen("the list going to its top");
  drag(Point(160, 120), Point(160, 260), 12);
  ASSERT_TRUE(waitUntil([&] { return screen->pulls().history().historyTag() == 2 && !screen->pulls().history().isLoading(); }))
      << "the pull read nothing";
  EXPECT_TRUE(waitUntil([&] { return screen->theTable()->numberOfRows(0) > 5; })) << "the older rows never showed";
  EXPECT_EQ(shownRows().front().msg.value_or(""), "older 1");
}

// The one-to-one chat's page by its drawer button, a colleague added
// through the add tile: a room of the three opens, made on the server.
TEST_F(ConversationOnDesktop, ASingleChatGrowsIntoARoomFromItsPage) {
  ASSERT_NO_FATAL_FAILURE(openChatHome());
  auto chat = im::MessageData::sharedInstance();
  // The name has to be in the local directory first: the room's title is compared with it at the
  // end, and an empty name would make that comparison meaningless.
  ASSERT_TRUE(waitUntil([&] { return !QuelorDBUtils::queryNameHrmResourceByloginid("qianyi").empty(); }));
  // Opens the conversation by a call and not by a row, as nothing has been said in this test that
  // would put him among the recent chats.
  home->chatWithPerosn("token");
  ASSERT_TRUE(waitUntil([&] { return shown() != nullptr; })) << "no conversation opened";
  auto screen = shown();
  waitForStillScreen("his conversation coming in");
  clickWhenReachable(screen->navView()->selectView, "the drawer button");
  if (HasFatalFailure()) return;
  std::shared_ptr<chat::SingleChatInfoViewController> page;
  ASSERT_TRUE(waitUntil([&] {
    page = std::dynamic_pointer_cast<chat::SingleChatInfoViewController>(home->navigationController()->topViewController());
    return page != nullptr;
  })) << "the drawer button opened no page";
  waitForSettledScreen("the chat's page");
  EXPECT_EQ(page->nameLab()->text(), "赵六");
  shoot("desktop_single_chat_info.png");
  clickWhenReachable(page->addButton(), "the add tile");
  if (HasFatalFailure()) return;
  std::shared_ptr<contacts::BrowserView> picker;
  ASSERT_TRUE(waitUntil([&] {
    picker = std::dynamic_pointer_cast<contacts::BrowserView>(page->pickerLayer()->hosted());
    return picker != nullptr;
  }));
  waitForStillScreen("the picker sliding in");
  auto person = QuelorDBUtils::queryDataHrmResourceBypresenceType("qianyi");
  ASSERT_TRUE(person);
  picker->choice().chosen()->push_back(person);
  picker->choice().loginIds()->push_back("qianyi");
  // Confirms the picker by its action and not by a click, with the added colleague placed in both
  // lists beforehand.
  picker->okAction();
  std::shared_ptr<chat::MessageView> room;
  ASSERT_TRUE(waitUntil([&] {
    room = shown();
    // The conversation shown may still be the one-to-one chat for a while, so being non-null is
    // not enough; the chat type tells the room from it.
    return room && room->model().chatType == im::kChatRoom;
  })) << "the room never opened";
  waitForStillScreen("the room coming in");
  // The title names the two others, the added colleague first, and leaves out the user.
  EXPECT_EQ(room->navView()->titleLabel->text(), QuelorDBUtils::queryNameHrmResourceByloginid("qianyi") + "、赵六");
  bool listed = false;
  for (const auto& r : chat->rooms().teamArr)
    listed = listed || std::set<std::string>(r.users.begin(), r.users.end()) == std::set<std::string>{"demo", "token", "qianyi"};
  EXPECT_TRUE(listed) << "the server lists no room of the three";
  shoot("desktop_single_chat_room.png");
}

}  // namespace
}  // namespace nimbra::test
