// The conversation screen as its openers fill it, in a window over a chat
// engine of its own: what each opener's screen shows, the back badge, what
// back and the drawer button do, that the engine always has the shown
// conversation open, and that a screen off the stack hears nothing.
#include <functional>

#include "chat/conversation/models/KeyboardMoves.h"
#include "chat/conversation/MessageCell.h"
#include "platform/base/Localization.h"
#include "platform/base/NotificationCenter.h"
#include "platform/graphics/Image.h"
#include "tests/support/ChatScreenFixture.h"
#include "tests/support/WaitScale.h"
#include "tests/chat/InfoPageFakes.h"

namespace nimbra::test {
namespace {

using platform::Rect;

// The suite adds nothing of its own. The stack, chat engine, sending sink, tap driver and helpers
// such as openSingle and receive come from ChatScreenFixture.
class ConversationScreen : public ChatScreenFixture {};

// One row of the opener table. fill runs the setters on a bare screen before it is pushed, and the
// remaining fields are what that screen must then show. type and address together are the expected
// conversation address, and bar says whether the input bar is visible.
struct OpenerCase {
  const char* what;
  std::function<void(MessageView&)> fill;
  std::string type, address, detail, title;
  Rect table;
  bool bar;
  std::string drawer;  // "" when the drawer button does not show
};

TEST_F(ConversationScreen, EachOpenerShowsItsConversation) {
  // The inner lambda runs later, in the loop over the cases, when the strings passed to roomOpener
  // are gone. It therefore captures by copy; capturing name and creator by reference would leave
  // them dangling. type is copied as a pointer only, so it must point to a literal.
  auto roomOpener = [](const std::string& name, const std::string& creator, const char* type) {
    return [=](MessageView& s) {
      s.setToJID(room("r1"));
      s.setChatType(type);
      s.setGroupName(name);
      s.setCreator(creator);
      s.setMembersArr({"li", "zhao", "wang"});
      s.setCurrentlyUser("wang");
      s.setIsRegister(false);
    };
  };
  // The table frames follow from what lies below the list. With the bar showing, the list ends at
  // 44 + 479 = 523; in the read-only history it ends at 44 + 504 = 548, and in a broadcast at 44 +
  // 524 = 568. A change to the bar's height must be carried into these rows.
  const OpenerCase cases[] = {
      {"a colleague from the chat home",
       [](MessageView& s) {
         // No title is set here, yet "李二" is expected, so it has to be looked up from the login.
         // The next case shows the other side: an unknown login leaves the title empty while the
         // bar and drawer button still show.
         s.setToJID(single("li"));
         s.setChatType("single");
         s.setCurrentlyUser("wang");
         s.setIsRegister(false);
       },
       "single", single("li"), "li", "李二", Rect(0, 44, 320, 479), true, "person_normal.png"},
      {"a colleague the directory does not know",
       [](MessageView& s) {
         s.setToJID(single("nobody"));
         s.setChatType("single");
         s.setIsRegister(false);
       },
       "single", single("nobody"), "nobody", "", Rect(0, 44, 320, 479), true, "person_normal.png"},
      {"a recent room", roomOpener("周会", "li", "room"), "room", room("r1"), "r1", "周会", Rect(0, 44, 320, 479), true,
       "menu_qun_normal.png"},
      // The chat home cuts "项目组|||li" into name and creator; a group named
      // without "|||" passes its whole name as both.
      {"a group whose name named its creator", roomOpener("项目组", "li", "group"), "group", room("r1"), "r1", "项目组",
       Rect(0, 44, 320, 479), true, "menu_qun_normal.png"},
      {"a group whose name did not", roomOpener("项目组", "项目组", "group"), "group", room("r1"), "r1", "项目组",
       Rect(0, 44, 320, 479), true, "menu_qun_normal.png"},
      {"the history, read-only",
       [](MessageView& s) {
         // A history address has only a blank after the "@". It is kept as it stands, blank
         // included, and detail is still the part before the "@". The title comes from the group
         // name, even for a one-to-one chat.
         s.setToJID("li@ ");
         s.setGroupName("李二");
         s.setChatType("single");
         s.setIsRegister(true);
       },
       "single", "li@ ", "li", "李二", Rect(0, 44, 320, 504), false, ""},
      {"the history of a room, read-only",
       [](MessageView& s) {
         s.setToJID("r1@ ");
         s.setGroupName("周会");
         s.setChatType("room");
         s.setIsRegister(true);
       },
       "room", "r1@ ", "r1", "周会", Rect(0, 44, 320, 504), false, ""},
      {"a broadcast",
       [](MessageView& s) {
         // The chat type alone hides the bar and the drawer button here, since isRegister is false
         // as in the ordinary chats. The same word serves as type, login and title.
         s.setToJID(single("广播"));
         s.setChatType("广播");
         s.setIsRegister(false);
       },
       "广播", single("广播"), "广播", "广播", Rect(0, 44, 320, 524), false, ""},
      {"the speech assistant's",
       [](MessageView& s) {
         // The flag moves the list down by 20 points and takes the same 20 from its height, so it
         // still ends at 64 + 459 = 523. The type is also set before the address, the reverse of
         // the other openers, so the result must not hang on the setters' order.
         s.setIsPushFromSpeechController(true);
         s.setChatType("single");
         s.setToJID(single("zhao"));
         s.setCurrentlyUser("wang");
         s.setIsRegister(false);
       },
       "single", single("zhao"), "zhao", "赵三", Rect(0, 64, 320, 459), true, "person_normal.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto s = screen();
    c.fill(*s);
    push(s);
    // The checks below dereference the conversation, so a null one must end the test here. That
    // also skips the cases left in the table.
    ASSERT_TRUE(s->conversation());
    EXPECT_EQ(s->conversation()->address(), (im::ConversationAddress{c.address, c.type}));
    EXPECT_EQ(chat->lastShownConversation(), c.address);
    EXPECT_TRUE(s->conversation()->isShown());
    EXPECT_EQ(s->model().detail, c.detail);
    EXPECT_EQ(s->navView()->titleLabel->text(), c.title);
    EXPECT_EQ(s->theTable()->frame(), c.table);
    EXPECT_EQ(!s->barView()->isHidden(), c.bar);
    EXPECT_EQ(!s->navView()->drawView->isHidden(), !c.drawer.empty());
    EXPECT_EQ(s->drawerPicture(), c.drawer);
    // The conversation is kept in a variable of its own so that it can still be asked after the
    // pop, whatever the screen does with its reference.
    auto conversation = s->conversation();
    stack->popViewController(false);
    settle();
    EXPECT_FALSE(conversation->isShown());
  }
}

// The offset holds only for the first display. Covering the screen with another chat clears the
// flag, and coming back lays the list out from 44 instead of 64, with the height grown from 459 to
// 479 so that its foot stays at 523.
TEST_F(ConversationScreen, TheAssistantsOffsetGoesOnceTheScreenHasLeftTheDisplay) {
  auto s = screen();
  s->setIsPushFromSpeechController(true);
  s->setChatType("single");
  s->setToJID(single("zhao"));
  s->setInputText("明天开会");
  push(s);
  EXPECT_EQ(s->navView()->frame(), Rect(0, 20, 320, 44));
  EXPECT_EQ(s->statusStrip()->frame(), Rect(0, 0, 320, 20));
  EXPECT_EQ(s->theTable()->frame().y(), 64);
  EXPECT_EQ(s->barView()->textView()->text(), "明天开会");
  push(openSingle("li"));
  stack->popViewController(false);
  settle();
  EXPECT_FALSE(s->model().isPushFromSpeechController);
  EXPECT_EQ(s->theTable()->frame(), Rect(0, 44, 320, 479));
}

TEST_F(ConversationScreen, AnOpenerWithoutAUsableAddressGetsAScreenThatSaysSoAndSendsNothing) {
  // The two addresses fail in different ways: the empty one gives the no-address reason, while
  // "li" has a login but no "@" and host and gives the bad-address reason.
  for (const std::string& address : {std::string(""), std::string("li")}) {
    SCOPED_TRACE(address);
    auto s = screen();
    s->setToJID(address);
    s->setChatType("single");
    s->setIsRegister(false);
    push(s);
    ASSERT_TRUE(s->problemLabel());
    EXPECT_EQ(s->problemLabel()->text(),
              platform::localizedString(address.empty() ? chat::words::kNoAddress : chat::words::kBadAddress));
    // The check above would also pass if the lookup merely handed the key back. This one fails in
    // that case, so both reasons need an entry in the string table.
    EXPECT_NE(s->problemLabel()->text(), address.empty() ? chat::words::kNoAddress : chat::words::kBadAddress)
        << "the reason has words in the table";
    EXPECT_TRUE(s->barView()->isHidden());
    EXPECT_TRUE(s->navView()->drawView->isHidden());
    EXPECT_FALSE(s->conversation()) << "no conversation to send to";
    // The bar is hidden, so the send action is called directly. It must cope with a null
    // conversation and put nothing in the sink.
    s->sendTextAction("hello");
    EXPECT_TRUE(sink->sent.empty());
    stack->popViewController(false);
    settle();
  }
}

TEST_F(ConversationScreen, TheBackBadgeShowsTheTotalUpToItsCapAndOnlyOnce) {
  auto s = openSingle("li", 7);
  ASSERT_TRUE(s->badge());
  EXPECT_EQ(s->badge()->text(), "7");
  EXPECT_EQ(s->badge()->frame().maxX(), 52);
  EXPECT_EQ(s->badge()->frame().y(), 2);
  // The order matters: the screen starts with a badge of 7, 0 takes it away, -1 finds none to
  // remove, and 1 has to build a new one. 99 is the last count shown as a number; from 100 on the
  // text is "99+".
  const std::pair<int, std::string> cases[] = {{0, ""}, {-1, ""}, {1, "1"}, {99, "99"}, {100, "99+"}, {1000, "99+"}};
  for (const auto& [count, text] : cases) {
    s->changeAllunreadCount(count);
    // Badges are counted among the subviews because badge() gives only the current one. An older
    // badge left in the view would go unnoticed otherwise.
    size_t badges = 0;
    for (const auto& v : s->view()->subviews()) badges += v->className() == "BadgeView";
    EXPECT_EQ(badges, text.empty() ? 0u : 1u) << count;
    EXPECT_EQ(s->badge() ? s->badge()->text() : "", text) << count;
  }
  s->changeAllunreadCount(3);
  s->changeAllunreadCount(4);
  size_t badges = 0;
  for (const auto& v : s->view()->subviews()) badges += v->className() == "BadgeView";
  EXPECT_EQ(badges, 1u) << "two updates leave one badge";
  // A count that came as text and is no number shows none.
  EXPECT_EQ(chat::ConversationModel::badgeText(std::string("12")), "12");
  EXPECT_EQ(chat::ConversationModel::badgeText(std::string("abc")), "");
  // The whole text has to be a number; leading digits are not enough. The long value below is too
  // big for a 32-bit int and must still end at the cap, not wrap or count as no number.
  EXPECT_EQ(chat::ConversationModel::badgeText(std::string("3x")), "");
  EXPECT_EQ(chat::ConversationModel::badgeText(std::string("")), "");
  EXPECT_EQ(chat::ConversationModel::badgeText(std::string("123456789012345")), "99+");
}

// The override only counts its calls and leaves the stack alone, so the depths checked after back
// come from the conversation screen's own doing.
class RecordingNaming : public chat::DiscussionNamingScreen {
 public:
  void goBackPersonListVC() override { ++closed; }
  int closed = 0;
};

TEST_F(ConversationScreen, BackClosesWhatTheRoomStyleSaysAndThenHearsNothing) {
  struct Case {
    const char* style;
    size_t depthBefore;  // screens under the conversation
    size_t depthAfter;
    int namingClosed;
  };
  // Depths include the root. For "singleCreat" the conversation is the fifth screen and two
  // remain, so back takes three away. The other two styles remove just the conversation, and
  // "creat" also closes the naming screen once.
  const Case cases[] = {{"creat", 3, 3, 1}, {"singleCreat", 4, 2, 0}, {"", 3, 3, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.style);
    // The cases end at different depths, so each starts from the root again. The loop below begins
    // at 1 because the root already counts as one screen.
    stack->popToRootViewController(false);
    for (size_t i = 1; i < c.depthBefore; ++i) stack->pushViewController(std::make_shared<platform::ViewController>(), false);
    auto naming = std::make_shared<RecordingNaming>();
    auto s = screen();
    s->setToJID(room("r9"));
    s->setChatType("group");
    s->setGroupName("新群");
    s->setRoomStyle(c.style);
    s->setDiscussTeamVC(naming);
    push(s);
    ASSERT_EQ(stack->viewControllers().size(), c.depthBefore + 1);
    EXPECT_TRUE(s->isObserving());
    s->clickBackt();
    settle();
    EXPECT_EQ(stack->viewControllers().size(), c.depthAfter);
    EXPECT_EQ(naming->closed, c.namingClosed);
    EXPECT_FALSE(s->isObserving());
    // A reload notice reaches the popped screen no more.
    s->theTable()->reloadData();
    // The baseline is read after a reload, so it is current. The record then goes to the same room
    // and chat type this screen showed, and s keeps the screen alive, so a leftover observer would
    // have the chance to change the count.
    const int before = s->theTable()->numberOfRows(0);
    storeOwn("after back", "2026-03-02 09:00:00", roomAddress("r9", "group"));
    settle();
    EXPECT_EQ(s->theTable()->numberOfRows(0), before);
  }
}

TEST_F(ConversationScreen, AScreenPoppedByAnyoneElseHearsNothingEither) {
  auto s = openSingle("li");
  EXPECT_TRUE(s->isObserving());
  // The pop goes through the stack and not through clickBackt, so the end of observing cannot
  // depend on the back button's handler.
  stack->popViewController(false);
  settle();
  EXPECT_FALSE(s->isObserving());
}

TEST_F(ConversationScreen, TheDrawerOpensTheRoomOrTheOneToOnePageOrNothing) {
  InfoPages pages;
  auto s = screen();
  s->setToJID(room("r1"));
  s->setChatType("room");
  s->setGroupName("周会");
  s->setCreator("li");
  s->setMembersArr({"li", "zhao", "wang"});
  s->setPersonListVC(home);
  push(s);
  // These three calls follow a finger on the button: pressed picture, action, normal picture
  // again.
  s->changeSelectViewColorHighLight();
  EXPECT_EQ(s->drawerPicture(), "menu_qun_pressed.png");
  s->clickSelect();
  s->changeSelectViewColorNomal();
  settle();
  EXPECT_EQ(s->drawerPicture(), "menu_qun_normal.png");
  ASSERT_EQ(pages.rooms.size(), 1u);
  const auto& roomPage = *pages.rooms[0];
  // The page holds the screen's own conversation.
  EXPECT_EQ(roomPage.held, s->conversation());
  EXPECT_EQ(roomPage.held->loginId(), "r1");
  EXPECT_EQ(roomPage.held->address().chatType, "room");
  EXPECT_EQ(roomPage.groupName, "周会");
  EXPECT_EQ(roomPage.creator, "li");
  EXPECT_EQ(roomPage.members, (std::vector<std::string>{"li", "zhao", "wang"}));
  // The page's links to the conversation screen and the chat home are weak, so they are locked
  // before comparing and do not keep either alive.
  EXPECT_EQ(roomPage.conversation.lock()->conversationController(), s);
  EXPECT_EQ(roomPage.chatHome.lock(), home);
  EXPECT_EQ(stack->topViewController(), pages.rooms[0]);
  stack->popViewController(false);
  settle();

  auto one = openSingle("li");
  one->clickSelect();
  settle();
  ASSERT_EQ(pages.singles.size(), 1u);
  EXPECT_EQ(pages.singles[0]->held, one->conversation());
  EXPECT_EQ(pages.singles[0]->held->loginId(), "li");
  EXPECT_EQ(pages.singles[0]->loads, 1);
  EXPECT_EQ(stack->topViewController(), pages.singles[0]);
  stack->popViewController(false);
  settle();

  // The read-only history and the broadcast show no drawer button, so its handlers are called
  // directly. Neither may open a page or bring up a picture, and the final sum stays at the two
  // pages opened above.
  for (const bool history : {true, false}) {
    auto quiet = screen();
    quiet->setToJID(history ? std::string("li@ ") : single("广播"));
    quiet->setChatType(history ? "single" : "广播");
    quiet->setIsRegister(history);
    push(quiet);
    quiet->changeSelectViewColorHighLight();
    quiet->clickSelect();
    settle();
    EXPECT_EQ(stack->topViewController(), quiet);
    EXPECT_EQ(quiet->drawerPicture(), "");
  }
  EXPECT_EQ(pages.rooms.size() + pages.singles.size(), 2u);
}

TEST_F(ConversationScreen, WithoutInformationPagesTheDrawerDoesNothing) {
  auto s = openSingle("li");
  s->clickSelect();
  settle();
  EXPECT_EQ(stack->topViewController(), s);
}

// The conversation shown last is the one whose messages do not raise its
// unread count: back from a chat opened on top, it is the first one again.
TEST_F(ConversationScreen, BackToAChatFromOneOpenedOnTopShowsItAgain) {
  auto a = openSingle("li");
  EXPECT_EQ(chat->lastShownConversation(), single("li"));
  auto b = openSingle("zhao");  // say, from a member's person card
  EXPECT_EQ(chat->lastShownConversation(), single("zhao"));
  // Nothing touches the first screen directly here; uncovering it is what must make the engine
  // take its conversation as the shown one again.
  b->clickBackt();
  settle();
  EXPECT_EQ(stack->topViewController(), a);
  EXPECT_EQ(chat->lastShownConversation(), single("li"));
  EXPECT_TRUE(a->conversation()->isShown());
}

TEST_F(ConversationScreen, TheListIsTheConversationsRowsAndFollowsThem) {
  storeOwn("第一条", "2026-03-02 08:00:00");
  receive("li", "第二条", "2026-03-02 08:01:00");
  auto s = openSingle("li");
  EXPECT_EQ(s->theTable()->numberOfRows(0), 2);
  // Two messages were there before the screen opened. This one arrives while it is open and must
  // add a row without the test reloading the list; it is row 2, counting from 0.
  receive("li", "第三条", "2026-03-02 08:02:00");
  settle();
  EXPECT_EQ(s->theTable()->numberOfRows(0), 3);
  auto cell = std::dynamic_pointer_cast<chat::MessageCell>(s->theTable()->cellForRow(platform::IndexPath(2, 0)));
  ASSERT_TRUE(cell);
  // The bubble's characters, run by run.
  std::string shown;
  for (const auto& v : cell->content->subviews())
    if (auto run = std::dynamic_pointer_cast<platform::Label>(v)) shown += run->text();
  EXPECT_EQ(shown, "第三条");
}

// The plus panel with its face page, the recording box and the copy bubble
// lie hidden under every conversation and most conversations never show
// them: opening one puts none of their
// pictures on (nor decodes them on the main thread); they are decoded aside,
// and the first showing finds them decoded. A second conversation opened
// over the first gets its own page, just as bare until shown.
TEST_F(ConversationScreen, TheHiddenPanelsDecodeTheirPicturesAsideAndShowThemOnlyWhenShown) {
  using platform::Image;
  // True only if none of the face cells, panel tiles, copy bubble and recording box views holds a
  // picture. It looks at what the views hold, not at whether a picture has been decoded.
  auto bare = [](const MessageView::Ptr& s) {
    for (const auto& cell : s->barView()->facialView()->cells())
      if (cell->imageForState(platform::ControlState::Normal)) return false;
    for (const auto& tile : s->barView()->itemButtons())
      if (tile->backgroundImageForState(platform::ControlState::Normal)) return false;
    if (s->copyView()->image()) return false;
    const auto& box = s->overlay();
    return !box.tapeView->image() && !box.mikeView->image() && !box.plaintView->image();
  };
  std::vector<std::string> names;
  for (const auto& face : im::emoticons()) names.push_back(chat::FacialView::pictureOf(face.name));
  for (const auto& item : chat::FaceToolBar::items()) names.push_back(item.picture);
  for (const char* name : {chat::FacialView::kDeletePicture, chat::FacialView::kDeletePressedPicture,
                           chat::FaceToolBar::Pictures::kFacesBack, "copy.png",
                           chat::RecordingOverlay::Pictures::kBox, chat::RecordingOverlay::Pictures::kMicrophone,
                           chat::RecordingOverlay::Pictures::kMark})
    names.push_back(name);
  auto allDecoded = [&] {
    for (const auto& name : names)
      if (!Image::namedIfDecoded(name)) return false;
    return true;
  };

  auto first = openSingle("li");
  EXPECT_TRUE(bare(first)) << "a hidden panel holds its pictures already";
  // The main loop has to run while waiting, up to the scaled limit. The rest of the test counts on
  // the pictures being ready, so a timeout ends it here.
  ASSERT_TRUE(platform::MainLoop::shared().runUntil(allDecoded, scaledWait(120)))
      << "the hidden panels' pictures were never decoded aside";
  // By now the pictures are decoded, so a bare second screen proves that they are withheld until
  // shown and not just late.
  auto second = openSingle("zhang");
  EXPECT_TRUE(bare(second)) << "the second conversation's hidden panels";

  // The face item shows the page with its faces, decoded aside.
  const long long decodes = Image::decodesOnMainThread();
  driver.tap(second->barView()->plusButton());
  settle();
  for (size_t i = 0; i < chat::FaceToolBar::items().size(); ++i)
    EXPECT_EQ(second->barView()->itemButtons()[i]->backgroundImageForState(platform::ControlState::Normal),
              Image::named(chat::FaceToolBar::items()[i].picture))
        << i;
  driver.tap(second->barView()->itemButtons()[chat::FaceToolBar::kFacesItem]);
  settle();
  ASSERT_TRUE(second->barView()->state().scrollboadrdshow);
  const auto& cells = second->barView()->facialView()->cells();
  // The size is settled before cells are picked by index, as a short page would make those reads
  // run past the end.
  ASSERT_EQ(cells.size(), static_cast<size_t>(chat::faces::kCells));
  EXPECT_EQ(cells[0]->imageForState(platform::ControlState::Normal), Image::named("微笑.png"));
  EXPECT_EQ(cells[chat::faces::kDeleteCell]->imageForState(platform::ControlState::Normal),
            Image::named(chat::FacialView::kDeletePicture));
  EXPECT_EQ(cells[chat::faces::kDeleteCell]->imageForState(platform::ControlState::Highlighted),
            Image::named(chat::FacialView::kDeletePressedPicture));
  for (const auto& cell : cells) EXPECT_TRUE(cell->imageForState(platform::ControlState::Normal));
  driver.tap(cells[0]);
  EXPECT_EQ(second->barView()->textView()->text(), "[微笑]");

  // The box's first showing, and the too-short notice with its mark.
  second->overlay().showTooShort();
  EXPECT_EQ(second->overlay().tapeView->image(), Image::named(chat::RecordingOverlay::Pictures::kBox));
  EXPECT_EQ(second->overlay().plaintView->image(), Image::named(chat::RecordingOverlay::Pictures::kMark));
  EXPECT_EQ(second->overlay().mikeView->image(), Image::named(chat::RecordingOverlay::Pictures::kMicrophone));
  // The main-thread count was taken before the first tap, so the difference spans the panel, the
  // face page and the box. The test's own Image::named calls fall inside it too; a picture
  // compared there but missing from the awaited names could add to it.
  EXPECT_EQ(Image::decodesOnMainThread() - decodes, 0) << "a picture of the panel, the face page or the box decoded on show";
  // The first conversation's page was never shown: still bare.
  EXPECT_TRUE(bare(first));
}

}  // namespace
}  // namespace nimbra::test
