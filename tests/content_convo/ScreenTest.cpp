// The conversation page: opening from the store, the 5 s poll against the
// demo server (one request at a time, stopping while the page is hidden),
// messages kept once and only for their own item, the history pull, the
// other person's picture, and the page's own gestures (person cards, copy,
// input mode, keyboard, photo popup, swipe back).
#include "tests/content_convo/ConvoFixture.h"

#include "platform/ui/EditMenu.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Render.h"
#include "tests/support/WaitScale.h"

namespace convotest {
namespace {

using platform::Clock;

class ConvoScreen : public ConvoFixture {};

TEST_F(ConvoScreen, OpensEmptyWithoutATableAndStillPolls) {
  open("12", "卫四");
  EXPECT_TRUE(page->messages().empty());
  EXPECT_EQ(page->table()->numberOfRows(0), 0);
  ASSERT_EQ(listRequests().size(), 1u);
  const RecordedRequest first = listRequests()[0];
  EXPECT_EQ(first.paramOr("module"), "12");
  EXPECT_EQ(first.paramOr("scope"), "9");
  EXPECT_EQ(first.paramOr("detailid"), "12");
  EXPECT_EQ(first.paramOr("sessionkey"), data().login().resultServerSessionKey());
  EXPECT_EQ(first.header("Accept-Language").value_or(""), data().acceptLanguage());
  EXPECT_TRUE(page->isPolling());

  // Nothing for 5 s, then the next request.
  Clock::advance(4.9);
  settleRequests();
  EXPECT_EQ(listRequests().size(), 1u);
  Clock::advance(0.1);
  settleRequests();
  EXPECT_EQ(listRequests().size(), 2u);

  // The person writes: the next tick shows the message and stores it (the
  // first message makes the item's table).
  nimbra::server::queueMessage(server.demo(), "12", Value{{"msg", "在吗？"}});
  tick();
  EXPECT_EQ(texts(), std::vector<std::string>{"在吗？"});
  EXPECT_EQ(storedTexts("12"), std::vector<std::string>{"在吗？"});
}

TEST_F(ConvoScreen, TellsTheListBehindItThatTheItemWasOpened) {
  std::vector<Value> posted;
  auto observation = platform::NotificationCenter::defaultCenter().observe(
      nimbra::services::notification::kRefreshListByWeb,
      [&](const platform::Notification& n) { posted.push_back(n.userInfo); });
  open("2");
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0], (Value{{"group", "7"}, {"module", "12"}, {"scope", "9"}, {"type", "2"}, {"detail", "2"},
                              {"subject", ""}}));
}

TEST_F(ConvoScreen, OpensWithTheNewestFiveStoredMessages) {
  std::vector<MessageChatRow> rows;
  for (int i = 1; i <= 7; ++i) rows.push_back(receivedRow(std::to_string(i), "2026-03-02 07:00:00", "m" + std::to_string(i)));
  storeRows("12", rows);
  open("12");
  EXPECT_EQ(texts(), (std::vector<std::string>{"m3", "m4", "m5", "m6", "m7"}));
  // The end of the conversation is in view.
  auto last = page->table()->rectForRow(platform::IndexPath::forRow(4, 0));
  Clock::advance(0.5);
  const double bottom = page->table()->contentOffset().y + page->table()->bounds().height();
  EXPECT_GE(bottom + 0.5, last.maxY());
}

TEST_F(ConvoScreen, AMessageDeliveredAgainIsKeptOnce) {
  int replies = 0;
  scriptMessages([&](const RecordedRequest&) {
    ++replies;
    // The same message in every reply, and twice in the first one.
    Value msgs = Value::array({serverMessage("4001", "hello")});
    if (replies == 1) msgs.push_back(serverMessage("4001", "hello"));
    msgs.push_back(serverMessage("400" + std::to_string(1 + replies), "new " + std::to_string(replies)));
    return Value{{"msgs", msgs}};
  });
  open("12");
  tick();
  EXPECT_EQ(texts(), (std::vector<std::string>{"hello", "new 1", "new 2"}));
  EXPECT_EQ(storedTexts("12"), (std::vector<std::string>{"hello", "new 1", "new 2"}));

  // Opening again reads the store: still once each, and the server's
  // repeats stay out.
  open("12");
  EXPECT_EQ(texts(), (std::vector<std::string>{"hello", "new 1", "new 2", "new 3"}));
}

TEST_F(ConvoScreen, AReplyForAnItemNoLongerShownStaysWithThatItem) {
  // Item 2's reply is slow; the page moves to item 3 meanwhile.
  server.onMethod("getjson", [](const RecordedRequest& r) {
    const std::string item = r.paramOr("detailid");
    Reply reply = Reply::json(Value{{"msgs", Value::array({serverMessage(item == "2" ? "501" : "601", "for " + item)})}});
    if (item == "2") reply.delay = 1.0;
    return reply;
  });
  page = makePage();
  page->setAddress(nimbra::ModuleAddress{{}, "12", "9", {}, "2", {}});
  page->showView(true);
  ASSERT_TRUE(server.waitForRequests(2));  // the list request and the person lookup are out
  page->setAddress(nimbra::ModuleAddress{{}, "12", "9", {}, "3", {}});
  page->showView(true);
  settleRequests();

  // Nothing of item 2 in item 3's list or table; item 2 keeps its message.
  EXPECT_EQ(texts(), std::vector<std::string>{"for 3"});
  EXPECT_EQ(storedTexts("3"), std::vector<std::string>{"for 3"});
  EXPECT_EQ(storedTexts("2"), std::vector<std::string>{"for 2"});
  // Item 3 was asked for as soon as item 2's request had ended.
  auto requests = listRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].paramOr("detailid"), "2");
  EXPECT_EQ(requests[1].paramOr("detailid"), "3");
}

TEST_F(ConvoScreen, AnExpiredSessionIsRenewedAndTheReplayBringsTheMessages) {
  server.demo().closeSession(data().login().resultServerSessionKey());
  open("2");
  settleRequests();
  EXPECT_EQ(page->messages().size(), 2u);
  EXPECT_EQ(server.requestsTo("client.do", "login").size(), 1u);
  // Asked twice: with the dead key, then with the new one.
  auto requests = listRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_NE(requests[0].paramOr("sessionkey"), requests[1].paramOr("sessionkey"));
  // And on with the new key.
  tick();
  ASSERT_EQ(listRequests().size(), 3u);
  EXPECT_EQ(listRequests()[2].paramOr("sessionkey"), data().login().resultServerSessionKey());
}

TEST_F(ConvoScreen, AsksAgainOnlyOnceTheRequestOutHasEnded) {
  open("12");
  server.onMethod("getjson", [](const RecordedRequest&) {
    Reply reply = Reply::json(Value{{"msgs", Value::array()}});
    reply.delay = 1.0;
    return reply;
  });
  const size_t logged = server.requestCount();
  Clock::advance(5);
  ASSERT_TRUE(server.waitForRequests(logged + 1));
  // Two more ticks while the slow reply is out ask nothing.
  Clock::advance(5);
  Clock::advance(5);
  settleRequests();
  EXPECT_EQ(listRequests().size(), 2u);
  tick();
  EXPECT_EQ(listRequests().size(), 3u);
}

TEST_F(ConvoScreen, ThePollStopsWhileThePageIsHiddenAndStartsAgainWithShowView) {
  open("12");
  const size_t before = listRequests().size();
  page->view()->setHidden(true);
  tick();
  tick();
  EXPECT_EQ(listRequests().size(), before);
  EXPECT_FALSE(page->isPolling());

  // Shown again by the router: the page asks at once and polls again.
  page->view()->setHidden(false);
  page->showView(true);
  settleRequests();
  EXPECT_EQ(listRequests().size(), before + 1);
  EXPECT_TRUE(page->isPolling());
  tick();
  EXPECT_EQ(listRequests().size(), before + 2);

  // Out of the window (another page container shown): the same.
  page->view()->removeFromSuperview();
  tick();
  EXPECT_EQ(listRequests().size(), before + 2);
  EXPECT_FALSE(page->isPolling());
}

TEST_F(ConvoScreen, PullingAtTheTopBringsFiveMoreStoredMessagesEachTime) {
  struct Case {
    int stored;
    std::vector<size_t> shownAfterPulls;
  } cases[] = {{3, {3, 3}}, {12, {10, 12}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    const std::string item = std::to_string(100 + c.stored);
    std::vector<MessageChatRow> rows;
    for (int i = 1; i <= c.stored; ++i) rows.push_back(receivedRow(std::to_string(i), "2026-03-02 07:00:00", "m" + std::to_string(i)));
    storeRows(item, rows);
    open(item);
    ASSERT_EQ(page->messages().size(), std::min<size_t>(c.stored, 5));
    for (size_t shown : c.shownAfterPulls) {
      // A finger pulls the rows down from the top.
      page->table()->setContentOffset(platform::Point(0, 0));
      const platform::Point top = driver.centerOf(page->table()) - platform::Point(0, 200);
      driver.drag(top, top + platform::Point(0, 120));
      EXPECT_EQ(page->messages().size(), shown);
      EXPECT_EQ(MessageChatRow::text(page->messages().back().msg), "m" + std::to_string(c.stored));
    }
  }
}

TEST_F(ConvoScreen, ThePersonsPictureComesFromTheFirstPictureFieldItHas) {
  const std::string base = "http://127.0.0.1:" + std::to_string(server.port()) + "/";
  const std::string builtIn = platform::fs::resourcePath("images/main_user_avatar.png");
  struct Case {
    const char* what;
    Reply reply;
    std::string header;
  } cases[] = {
      {"a path", Reply::json(Value{{"image", ""}, {"msgerurl", "abc"}, {"headerpic", "x"}}),
       base + "downloadpic.do?sessionkey=KEY&url=abc&module=12&scope=9"},
      {"a path to escape", Reply::json(Value{{"image", "a b&c=d"}}),
       base + "downloadpic.do?sessionkey=KEY&url=a%20b%26c%3Dd&module=12&scope=9"},
      {"an address", Reply::json(Value{{"image", "http://pics.example/p.png"}}), "http://pics.example/p.png"},
      {"the last field", Reply::json(Value{{"image", ""}, {"msgerurl", ""}, {"headerpic", "/h.png"}}),
       base + "downloadpic.do?sessionkey=KEY&url=/h.png&module=12&scope=9"},
      {"no picture", Reply::json(Value{{"image", ""}, {"msgerurl", ""}, {"headerpic", ""}}), builtIn},
      {"an error envelope", Reply::error("没有权限", "301"), builtIn},
      {"no answer", [] {
         Reply r = Reply::json(Value::object());
         r.failure = Reply::Failure::CloseConnection;
         return r;
       }(), builtIn},
      // An empty or unreadable answer leaves it unknown.
      {"an empty object", Reply::json(Value::object()), ""},
      {"no JSON", Reply::text("<html>"), ""},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    Reply reply = c.reply;
    server.onMethod("getuser", [reply](const RecordedRequest&) { return reply; });
    open("12");
    std::string expected = c.header;
    const std::string key = data().login().resultServerSessionKey();
    if (auto at = expected.find("KEY"); at != std::string::npos) expected.replace(at, 3, key);
    EXPECT_EQ(page->targetHeader(), expected);
    auto lookups = server.requestsTo("client.do", "getuser");
    ASSERT_FALSE(lookups.empty());
    EXPECT_EQ(lookups.back().paramOr("userid"), "12");
  }
}

TEST_F(ConvoScreen, HeadsOpenThePersonCards) {
  storeRows("12", {receivedRow("1", "2026-03-02 07:59:00", "theirs")});
  open("12", "卫四");
  page->addAndUploadWord("mine");
  settleRequests();
  auto theirs = cellAt(0);
  auto mine = cellAt(1);
  ASSERT_TRUE(theirs && mine);
  ASSERT_FALSE(theirs->own());
  ASSERT_TRUE(mine->own());
  driver.tap(theirs->headButton);
  driver.tap(mine->headButton);
  ASSERT_EQ(host->cards.size(), 2u);
  EXPECT_EQ(host->cards[0].userId, "12");
  EXPECT_EQ(host->cards[0].subject, "卫四");
  EXPECT_EQ(host->cards[0].module, "12");
  EXPECT_EQ(host->cards[1].userId, "1");
  EXPECT_EQ(host->cards[1].subject, "张三");
}

TEST_F(ConvoScreen, ALongPressOnATextOffersCopy) {
  storeRows("2", {receivedRow("1", "2026-03-02 07:59:00", "copy me please")});
  open("2");
  auto cell = cellAt(0);
  ASSERT_TRUE(cell);
  driver.longPress(cell->bubble, 1.2);
  auto& menu = platform::EditMenu::shared();
  ASSERT_TRUE(menu.isMenuVisible());
  EXPECT_EQ(menu.visibleTitles(), std::vector<std::string>{"Copy"});
  EXPECT_EQ(menu.targetView(), page->view());
  EXPECT_TRUE(menu.press("Copy"));
  EXPECT_EQ(platform::Pasteboard::general().string().value_or(""), "copy me please");
}

TEST_F(ConvoScreen, TheModeButtonSwitchesBetweenTypingAndVoiceKeepingTheText) {
  open("2");
  driver.tap(page->textField());
  ASSERT_TRUE(driver.typeText("draft"));
  driver.tap(page->modeButton());
  EXPECT_EQ(page->inputMode(), MessageChatViewController::kVoice);
  EXPECT_FALSE(page->recordArea()->isHidden());
  EXPECT_EQ(page->textField()->text(), "");
  EXPECT_FALSE(page->textField()->isFirstResponder());
  EXPECT_EQ(page->textBackgroundPicture(), MessageChatViewController::Pictures::kRecordArea);
  EXPECT_EQ(page->modeButton()->imageForState(0), platform::Image::named(MessageChatViewController::Pictures::kModeVoice));

  driver.tap(page->modeButton());
  EXPECT_EQ(page->inputMode(), MessageChatViewController::kTyping);
  EXPECT_TRUE(page->recordArea()->isHidden());
  EXPECT_EQ(page->textField()->text(), "draft");
  EXPECT_TRUE(page->textField()->isFirstResponder());
  EXPECT_EQ(page->textBackgroundPicture(), MessageChatViewController::Pictures::kTextField);

  // Every opening starts typing again.
  driver.tap(page->modeButton());
  open("2");
  EXPECT_EQ(page->inputMode(), MessageChatViewController::kTyping);
  EXPECT_TRUE(page->recordArea()->isHidden());
}

TEST_F(ConvoScreen, TheInputBarRidesOnTheKeyboard) {
  open("2");
  const double barY = page->inputBar()->frame().y();
  driver.tap(page->textField());
  Clock::advance(platform::Keyboard::kAnimationDuration + 0.05);
  EXPECT_TRUE(page->isKeyboardVisible());
  EXPECT_EQ(page->inputBar()->frame().y(), barY - platform::Keyboard::kHeight);

  page->textField()->resignFirstResponder();
  Clock::advance(platform::Keyboard::kAnimationDuration + 0.05);
  EXPECT_FALSE(page->isKeyboardVisible());
  EXPECT_EQ(page->inputBar()->frame().y(), barY);
}

// While the keyboard is up the list keeps its rows clear of it and still
// scrolls (a wheel or a drag reaches the first row), his message that comes
// meanwhile stands above the bar, and when the keyboard goes the list is
// not left past its end. (Rows lifted by a negative top inset pinned the
// list and let later rows go under the keyboard.)
TEST_F(ConvoScreen, UnderTheKeyboardTheListScrollsAndANewRowStandsAboveTheBar) {
  std::vector<MessageChatRow> rows;
  for (int i = 1; i <= 5; ++i)
    rows.push_back(receivedRow(std::to_string(i), "2026-03-02 07:0" + std::to_string(i) + ":00",
                               "第" + std::to_string(i) + "条：请在下班前把本周的报销单交到财务室，谢谢。"));
  storeRows("12", rows);
  open("12");
  auto table = page->table();
  driver.tap(page->textField());
  Clock::advance(platform::Keyboard::kAnimationDuration + 0.5);
  ASSERT_TRUE(page->isKeyboardVisible());
  const double barTop = page->inputBar()->frame().y();
  ASSERT_GT(table->contentSize().height, barTop) << "the rows are taller than what the keyboard leaves";
  const auto newestBottom = [&] {
    const int n = table->numberOfRows(0);
    return table->rectForRow(platform::IndexPath::forRow(n - 1, 0)).maxY() - table->contentOffset().y;
  };
  EXPECT_LE(newestBottom(), barTop + 0.5) << "the newest row stands above the bar";
  EXPECT_LT(table->minimumContentOffset().y, table->maximumContentOffset().y) << "the list is pinned";

  nimbra::server::queueMessage(server.demo(), "12", Value{{"msg", "还有发票原件，一并交来。"}});
  tick();
  Clock::advance(0.5);
  ASSERT_EQ(page->messages().size(), 6u);
  ASSERT_TRUE(page->isKeyboardVisible());
  EXPECT_LE(newestBottom(), barTop + 0.5) << "the new row went under the keyboard";
  EXPECT_LE(table->minimumContentOffset().y, table->rectForRow(platform::IndexPath::forRow(0, 0)).minY())
      << "the first row cannot be reached";
  EXPECT_LT(table->minimumContentOffset().y, table->maximumContentOffset().y) << "the list is pinned";
  const char* dir = std::getenv("NIMBRA_RENDER_DIR");
  EXPECT_TRUE(platform::render(
      *window, platform::fs::join(dir ? dir : nimbra::test::sandboxRoot(), "convo-keyboard-new-row.png"), 2));

  page->textField()->resignFirstResponder();
  Clock::advance(platform::Keyboard::kAnimationDuration + 0.5);
  ASSERT_FALSE(page->isKeyboardVisible());
  EXPECT_GE(table->contentOffset().y, table->minimumContentOffset().y);
  EXPECT_LE(table->contentOffset().y, table->maximumContentOffset().y) << "left past its end";
}

TEST_F(ConvoScreen, ThePhotoButtonOpensAChoiceThatAShieldTapCloses) {
  open("2");
  driver.tap(page->photoButton());
  EXPECT_FALSE(page->photoPopup()->isHidden());
  EXPECT_FALSE(page->shield1()->isHidden());
  EXPECT_FALSE(page->shield2()->isHidden());
  driver.tap(page->shield1());
  EXPECT_TRUE(page->photoPopup()->isHidden());
  EXPECT_TRUE(page->shield1()->isHidden());

  // The camera goes through the main screen; the choice closes.
  driver.tap(page->photoButton());
  driver.tap(page->photoPopup()->viewWithTag(MessageChatViewController::kCameraTag));
  EXPECT_TRUE(page->photoPopup()->isHidden());
  // No invisible shield is left to take the next tap.
  EXPECT_TRUE(page->shield1()->isHidden());
  EXPECT_TRUE(page->shield2()->isHidden());
  driver.tap(page->photoButton());
  driver.tap(page->photoPopup()->viewWithTag(MessageChatViewController::kAlbumTag));
  EXPECT_EQ(host->sources, (std::vector<std::string>{"camera", "library"}));
  EXPECT_TRUE(page->photoPopup()->isHidden());
}

// The photo popup lies hidden over every page and most visits never open
// it: opening a page puts none of its pictures on, they are decoded aside,
// and the first showing finds them decoded. A second page opened meanwhile
// has its own popup, as bare until shown.
TEST_F(ConvoScreen, TheHiddenPhotoPopupDecodesItsPicturesAsideAndShowsThemOnlyWhenShown) {
  using platform::Image;
  // Every picture in the popup: its backdrop, the icons, the pressed look.
  auto pictures = [](const platform::View::Ptr& popup) {
    std::vector<Image::Ptr> found;
    std::function<void(const platform::View::Ptr&)> walk = [&](const platform::View::Ptr& v) {
      if (auto image = std::dynamic_pointer_cast<platform::ImageView>(v); image && image->image())
        found.push_back(image->image());
      if (auto button = std::dynamic_pointer_cast<platform::Button>(v))
        if (auto pressed = button->backgroundImageForState(platform::ControlState::Highlighted))
          found.push_back(pressed);
      for (const auto& sub : v->subviews()) walk(sub);
    };
    walk(popup);
    return found;
  };
  using P = MessageChatViewController::Pictures;
  const std::vector<std::string> names = {P::kPhotoPopup, P::kCamera, P::kAlbum, P::kPressed};

  open("2");
  EXPECT_TRUE(pictures(page->photoPopup()).empty()) << "the hidden popup holds its pictures already";
  auto second = makePage();
  second->setAddress(nimbra::ModuleAddress{"7", "12", "9", {}, "3", "王五"});
  second->showView(true);
  ASSERT_TRUE(settleRequests());
  EXPECT_TRUE(pictures(second->photoPopup()).empty()) << "the second page's popup";
  ASSERT_TRUE(platform::MainLoop::shared().runUntil(
      [&] {
        for (const auto& name : names)
          if (!Image::namedIfDecoded(name)) return false;
        return true;
      },
      nimbra::test::scaledWait(120)))
      << "the popup's pictures were never decoded aside";

  // The second page lies over the first: its button is the one a finger meets.
  const long long decodes = Image::decodesOnMainThread();
  driver.tap(second->photoButton());
  ASSERT_FALSE(second->photoPopup()->isHidden());
  const auto shown = pictures(second->photoPopup());
  // The backdrop, two icons and the pressed look of each button.
  EXPECT_EQ(shown.size(), 5u);
  for (const auto& name : names)
    EXPECT_NE(std::find(shown.begin(), shown.end(), Image::named(name)), shown.end()) << name;
  EXPECT_EQ(Image::decodesOnMainThread() - decodes, 0) << "a picture of the popup decoded on show";
  // Shown again after a close: the same pictures, nothing put on twice.
  driver.tap(second->shield1());
  ASSERT_TRUE(second->photoPopup()->isHidden());
  driver.tap(second->photoButton());
  EXPECT_EQ(pictures(second->photoPopup()).size(), 5u);
  EXPECT_TRUE(pictures(page->photoPopup()).empty()) << "the first page's popup was never shown";
  second->view()->removeFromSuperview();
}

TEST_F(ConvoScreen, AStrokeToTheLeftAsksForTheBackActionAndAScrollDoesNot) {
  std::vector<std::string> calls;
  auto observation = platform::NotificationCenter::defaultCenter().observe(
      nimbra::services::notification::kLeftBtnCall,
      [&](const platform::Notification& n) { calls.push_back(n.sender == page.get() ? "page" : "other"); });
  std::vector<MessageChatRow> rows;
  for (int i = 1; i <= 12; ++i) rows.push_back(receivedRow(std::to_string(i), "2026-03-02 07:00:00", "m" + std::to_string(i)));
  storeRows("2", rows);
  open("2");
  const platform::Point middle = driver.centerOf(page->table());
  driver.drag(middle, middle + platform::Point(0, -150), 0.3);
  EXPECT_TRUE(calls.empty());
  driver.drag(middle, middle + platform::Point(-150, 0), 0.2);
  EXPECT_EQ(calls, std::vector<std::string>{"page"});
}

}  // namespace
}  // namespace convotest
