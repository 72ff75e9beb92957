// Copy and forward, the history pull and the resend, with the chat online
// on Prosody and a colleague online on the same server: a text forwarded
// from the conversation reaches the colleague's engine once; a pull shows
// older rows; a text kept "not sent" while the server was down goes again
// once it is back, reaches the colleague once and loses its mark.
#include <functional>

#include "chat/conversation/models/HistoryModel.h"
#include "chat/conversation/MessageCell.h"
#include "contacts/picker/BrowserView.h"
#include "directory/QuelorPersonMode.h"
#include "platform/db/DatabaseQueue.h"
#include "tests/support/ChatOnProsodyFixture.h"

namespace nimbra::test {
namespace {

using platform::IndexPath;

class ForwardAndResendEndToEnd : public ChatOnProsody {
 protected:
  // The colleague's chat from the chat home's recent chats, after his first text.
  std::shared_ptr<chat::MessageView> openHisChat() {
    colleagueSays("hello");
    // His row may stand already (earlier texts): the wait is for this one.
    EXPECT_TRUE(waitFor([&] {
      const int row = recentRow(kColleague);
      return row >= 0 && chat->recents().latelyArr[static_cast<size_t>(row)].msg == "hello";
    })) << "his text never arrived";
    openChatHome();
    home->latelyTable->reloadData();
    settle();
    driver.tap(home->latelyTable->cellForRow(IndexPath(recentRow(kColleague), 0)));
    settle();
    return shownConversation();
  }
  std::shared_ptr<chat::MessageCell> cellAt(const std::shared_ptr<chat::MessageView>& s, int row) {
    return std::dynamic_pointer_cast<chat::MessageCell>(s->theTable()->cellForRow(IndexPath(row, 0)));
  }
  // How many messages of the user the colleague's engine stored with this text.
  int heardFromUser(const std::string& text) {
    int count = 0;
    auto db = platform::DatabaseQueue::open(colleague->messageSqlitePath()).valueOr(nullptr);
    if (!db) return 0;
    db->inDatabase([&](platform::Db& d) {
      if (!d.tableExists("detaildemo")) return;
      auto rows = d.query("SELECT count(*) AS n FROM detaildemo WHERE isfromme = '0' AND msg = ?", {text});
      if (!rows.empty()) count = static_cast<int>(rows[0].int64("n", 0));
    });
    return count;
  }
  // Online again after the server came back, on the clock's reconnect or
  // a new login.
  bool backOnline(const std::shared_ptr<im::MessageData>& engine, const std::string& loginId) {
    for (int i = 0; i < 30; ++i) {
      if (waitFor([&] { return engine->session().isLogined; }, 1)) return true;
      advance(1.0);
      if (i == 10 && !engine->session().isLogining) {
        data().login().setLoginID(loginId);
        engine->loginMessgeServicer();
        data().login().setLoginID("demo");
      }
    }
    return engine->session().isLogined;
  }
};

TEST_F(ForwardAndResendEndToEnd, ATextForwardedFromTheConversationReachesTheColleagueOnce) {
  ASSERT_NO_FATAL_FAILURE(loginAndChat());
  auto screen = openHisChat();
  ASSERT_TRUE(screen);
  ASSERT_EQ(screen->theTable()->numberOfRows(0), 1);

  // His text, long-pressed, forwarded back to him.
  driver.longPress(cellAt(screen, 0)->bubble, 1.2);
  settle();
  ASSERT_TRUE(screen->isLongPress());
  EXPECT_EQ(screen->copyForward().pasteWord(), "hello");
  driver.tap(screen->forwardButton());
  settle();
  auto picker = std::dynamic_pointer_cast<contacts::BrowserView>(screen->pickerLayer().hosted());
  ASSERT_TRUE(picker);
  EXPECT_EQ(screen->popoverContainer()->frame().x(), 0);
  render("chat-e2e-forward-picker");
  auto person = QuelorDBUtils::queryDataHrmResourceBypresenceType(kColleague);
  ASSERT_TRUE(person);
  picker->choice().chosen()->push_back(person);
  picker->choice().loginIds()->push_back(kColleague);
  picker->okAction();
  ASSERT_TRUE(picker->forwardAlert);
  picker->forwardAlert->pressButton(1);  // "YES"
  settle();
  EXPECT_EQ(screen->popoverContainer()->frame().x(), 320);
  EXPECT_FALSE(screen->barView()->isHidden());

  ASSERT_TRUE(waitFor([&] { return heardFromUser("hello") == 1; })) << "the forward never reached him";
  // The server acknowledged it: the forwarded record is sent.
  ASSERT_TRUE(waitFor([&] { return screen->theTable()->numberOfRows(0) == 2; }));
  ASSERT_TRUE(waitFor([&] { return shownRows().back().didFinish.isSent(); })) << "never acknowledged";
  EXPECT_EQ(heardFromUser("hello"), 1) << "once";
}

TEST_F(ForwardAndResendEndToEnd, APullShowsOlderRows) {
  ASSERT_NO_FATAL_FAILURE(loginAndChat());
  for (int n = 1; n <= 8; ++n) colleagueSays("older " + std::to_string(n));
  ASSERT_TRUE(waitFor([&] { return recentRow(kColleague) >= 0 && chat->recents().latelyArr[recentRow(kColleague)].msg == "older 8"; }));
  auto screen = openHisChat();
  ASSERT_TRUE(screen);
  ASSERT_TRUE(waitFor([&] { return screen->theTable()->numberOfRows(0) == 5; }));
  // A finger pulls the list down from its top and lets go.
  screen->theTable()->setContentOffset(platform::Point(0, 0), false);
  driver.drag(platform::Point(160, 150), platform::Point(160, 260), 0.3);
  ASSERT_TRUE(waitFor([&] { return !screen->pulls().history().isLoading(); }));
  settle();
  EXPECT_EQ(screen->pulls().history().historyTag(), 2);
  ASSERT_EQ(screen->theTable()->numberOfRows(0), 9) << "the eight and his first";
  EXPECT_EQ(shownRows().front().msg.value_or(""), "older 1");
  EXPECT_EQ(shownRows().back().msg.value_or(""), "hello");
}

TEST_F(ForwardAndResendEndToEnd, ATextKeptWhileTheServerWasDownGoesOnceWhenItIsBack) {
  ASSERT_NO_FATAL_FAILURE(loginAndChat());
  auto screen = openHisChat();
  ASSERT_TRUE(screen);
  auto bar = screen->barView();

  prosody->stop();
  ASSERT_TRUE(waitFor([&] { return !chat->session().isLogined; }));
  driver.tap(bar->textView());
  settle();
  driver.typeText("还在吗");
  driver.tap(bar->sendButton());
  settle();
  const int row = screen->theTable()->numberOfRows(0) - 1;
  ASSERT_EQ(shownRows().back().didFinish.stored(), "0");
  ASSERT_TRUE(cellAt(screen, row)->failMark());

  ASSERT_TRUE(prosody->start());
  ASSERT_TRUE(backOnline(chat, "demo")) << chat->session().lastFailure;
  ASSERT_TRUE(backOnline(colleague, kColleague)) << colleague->session().lastFailure;
  driver.tapAt(platform::Point(160, 300));  // the keyboard away
  settle();
  // His "hello" may come again now: when the server stopped before the
  // client had acknowledged it, the server keeps it and hands it over at
  // the next login, and the store files the copy in place of the first,
  // after the text. The text is found by what it says.
  auto rowOf = [&](const std::string& text) {
    for (size_t i = 0; i < shownRows().size(); ++i)
      if (shownRows()[i].msg.value_or("") == text) return static_cast<int>(i);
    return -1;
  };
  const int kept = rowOf("还在吗");
  ASSERT_GE(kept, 0);
  ASSERT_TRUE(cellAt(screen, kept)->failMark()) << "still not sent";
  driver.tap(cellAt(screen, kept)->failMark());
  ASSERT_TRUE(screen->resend().alert() && screen->resend().alert()->isVisible());
  render("chat-e2e-resend-alert");
  screen->resend().alert()->pressButton(1);  // "OK"
  settle();

  ASSERT_TRUE(waitFor([&] { return heardFromUser("还在吗") >= 1; })) << "the colleague never got it";
  ASSERT_TRUE(waitFor([&] {
    const int at = rowOf("还在吗");
    return at >= 0 && shownRows()[static_cast<size_t>(at)].didFinish.isSent();
  })) << "never acknowledged";
  settle();
  EXPECT_EQ(heardFromUser("还在吗"), 1) << "once";
  EXPECT_EQ(screen->theTable()->numberOfRows(0), row + 1) << "one row, in place of the failed one";
  ASSERT_GE(rowOf("还在吗"), 0);
  EXPECT_FALSE(cellAt(screen, rowOf("还在吗"))->failMark()) << "the mark is gone";
}

// One state per message, whatever its kind. A picture written while the
// server was down went to the stream's outbox, reached the colleague once
// the server was back, and kept its "not sent" mark; the resend that mark
// invited gave him a second copy. Now a text, a picture, a clip and a
// position written while the server is down stay "not sent" and reach
// nobody; back online nothing goes by itself; each resend delivers its
// message once and the server's acknowledgement takes its mark away; the
// same message sent again under its id still leaves him one.
TEST_F(ForwardAndResendEndToEnd, EveryKindWrittenWhileTheServerIsDownGoesOnceByItsResend) {
  ASSERT_NO_FATAL_FAILURE(loginAndChat());
  auto screen = openHisChat();
  ASSERT_TRUE(screen);
  auto conversation = screen->conversation();
  const platform::Value place{{"title", "文三路"}, {"latitude", "30.2741"}, {"longitude", "120.1551"}};
  struct Kind {
    const char* msgType;
    std::function<void()> write;
  };
  const std::vector<Kind> kinds = {
      {"text", [&] { (void)screen->model().sendText(*conversation, "稍后再发", im::getSendTime()); }},
      {"image",
       [&] { ASSERT_TRUE(screen->model().sendPicture(*conversation, "jpeg bytes", "P.jpg", im::getSendTime())); }},
      {"voice", [&] { ASSERT_TRUE(screen->model().sendVoice(*conversation, "mp3 bytes", im::getSendTime())); }},
      {"location", [&] { (void)screen->model().sendPosition(*conversation, place, im::getSendTime()); }},
  };
  // What the colleague's engine stored of the user's, of a kind (of texts,
  // the one written while the server was down).
  auto held = [&](const std::string& msgType) {
    int n = 0;
    for (const auto& r : colleagueRecords())
      n += r.isfromme == "0" && r.loginid == "demo" && r.msgType == msgType &&
           (msgType != "text" || r.msg == "稍后再发");
    return n;
  };
  auto rowOf = [&](const std::string& id) -> const im::MessageRecord* {
    for (const auto& r : shownRows())
      if (r.detail == id) return &r;
    return nullptr;
  };
  // The user's text `text`, online, and the colleague has it: everything
  // the stream held before it has reached him too.
  auto through = [&](const std::string& text) {
    (void)screen->model().sendText(*conversation, text, im::getSendTime());
    return waitFor([&] {
      for (const auto& r : colleagueRecords())
        if (r.isfromme == "0" && r.msg == text) return true;
      return false;
    });
  };

  prosody->stop();
  ASSERT_TRUE(waitFor([&] { return !chat->session().isLogined; }));
  std::vector<std::string> ids;
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.msgType);
    kind.write();
    settle();
    ASSERT_FALSE(shownRows().empty());
    EXPECT_EQ(shownRows().back().msgType, kind.msgType);
    EXPECT_EQ(shownRows().back().didFinish.stored(), "0");
    ids.push_back(shownRows().back().detail.value_or(""));
    ASSERT_FALSE(ids.back().empty());
  }

  ASSERT_TRUE(prosody->start());
  ASSERT_TRUE(backOnline(chat, "demo")) << chat->session().lastFailure;
  ASSERT_TRUE(backOnline(colleague, kColleague)) << colleague->session().lastFailure;
  ASSERT_TRUE(through("back")) << "the text sent once back online never arrived";
  for (size_t i = 0; i < kinds.size(); ++i) {
    SCOPED_TRACE(kinds[i].msgType);
    EXPECT_EQ(held(kinds[i].msgType), 0) << "delivered though it shows \"not sent\"";
    ASSERT_TRUE(rowOf(ids[i]));
    EXPECT_EQ(rowOf(ids[i])->didFinish.stored(), "0");
  }

  // Each resent, as its mark's "OK" does.
  for (size_t i = 0; i < kinds.size(); ++i) {
    SCOPED_TRACE(kinds[i].msgType);
    ASSERT_TRUE(rowOf(ids[i]));
    chat::ResendModel resend;
    resend.choose(*rowOf(ids[i]));
    EXPECT_EQ(resend.resend(*conversation, [] { return im::voiceFileName(".jpg"); }), chat::ResendModel::Resent::Sent);
    ASSERT_TRUE(waitFor([&] { return rowOf(ids[i]) && rowOf(ids[i])->didFinish.isSent(); })) << "never acknowledged";
  }
  ASSERT_TRUE(through("resent"));
  // The same messages again under their ids (a resend of one that had
  // arrived): nothing new for him.
  for (const std::string& id : ids) ASSERT_TRUE(rowOf(id));
  conversation->sendText("稍后再发", rowOf(ids[0])->receiveTime, ids[0]);
  ASSERT_TRUE(conversation->sendPicture("jpeg bytes", "Q.jpg", rowOf(ids[1])->receiveTime, ids[1]));
  ASSERT_TRUE(conversation->sendVoice("mp3 bytes", rowOf(ids[2])->receiveTime, ids[2]));
  conversation->sendPosition(place, rowOf(ids[3])->receiveTime, ids[3]);
  ASSERT_TRUE(through("again"));
  for (const Kind& kind : kinds) EXPECT_EQ(held(kind.msgType), 1) << kind.msgType;
}

}  // namespace
}  // namespace nimbra::test
