// The history pull and the resend of a message not sent, on the
// conversation screen over the real chat engine and its store files:
// which rows each release shows, and what a resend stores, shows and puts
// on the wire for each kind of message.
#include <gmock/gmock.h>

#include <regex>

#include "chat/conversation/MessageMedia.h"
#include "im/BodyReader.h"
#include "platform/base/Crypto.h"
#include "platform/base/Localization.h"
#include "platform/ui/ProgressHUD.h"
#include "tests/support/ChatScreenFixture.h"
#include "tests/support/EngineParts.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitScale.h"

namespace nimbra::test {
namespace {

using Resent = chat::ResendModel::Resent;
using ::testing::ElementsAre;

std::string bodyText(const platform::Stanza& message) {
  std::string body = platform::Stanza::textOf(message.child("body"));
  if (message.type() != "chat") return body;
  body = body.substr(0, body.find(im::kTimeSeparator));
  auto decoded = platform::base64Decode(body);
  return decoded ? platform::stringFromBytes(*decoded) : "<not base64>";
}

// What a stanza carries, in a word: "text <t>", "picture", "clip", "map
// <address> <lat,lon>", or "reference" (a picture's or clip's second stanza).
std::string carried(const platform::Stanza& message) {
  auto read = im::readBody(bodyText(message));
  if (!read) return "<unreadable>";
  if (!read->imageBase64.empty()) return "picture";
  if (!read->voiceBase64.empty()) return "clip";
  if (!read->address.empty() || !read->latLon.empty()) return "map " + read->address + " " + read->latLon;
  if (!read->text.empty()) return "text " + read->text;
  return "reference";
}

// The time a one-to-one stanza carries after its body.
std::string sentTime(const platform::Stanza& message) {
  const std::string body = platform::Stanza::textOf(message.child("body"));
  const size_t at = body.find(im::kTimeSeparator);
  return at == std::string::npos ? "" : body.substr(at + std::string(im::kTimeSeparator).size());
}

class History : public ChatScreenFixture {
 protected:
  static std::string time(int n) {
    char text[32];
    std::snprintf(text, sizeof text, "2026-03-01 10:%02d:%02d", n / 60, n % 60);
    return text;
  }
  // `count` own texts "m1" … stored in the conversation of the screen
  // pushed last.
  void storeTexts(int count, int from = 1) {
    for (int n = from; n < from + count; ++n)
      storeOwn("m" + std::to_string(n), time(n), lastPushed->conversation()->address());
    settle();
  }
  // What the screen pushed last shows.
  std::vector<std::string> shown() const {
    std::vector<std::string> out;
    for (const auto& r : lastPushed->rows()) out.push_back(r.msg.value_or(""));
    return out;
  }
  // Let go of the list pulled `pulled` points past its top; waits for the
  // read to end when one began.
  void release(const MessageView::Ptr& s, double pulled) {
    s->theTable()->setContentOffset(platform::Point(0, -pulled), false);
    s->list().scrollViewDidEndDragging(*s->theTable(), false);
    ASSERT_TRUE(nimbra::test::waitFor([&] { return !s->pulls().history().isLoading(); }));
    settle();
  }
  static std::vector<std::string> names(int first, int last) {
    std::vector<std::string> out;
    for (int n = first; n <= last; ++n) out.push_back("m" + std::to_string(n));
    return out;
  }
};

TEST_F(History, EachPullShowsFiveMoreOfTheNewestOldestFirst) {
  struct Case {
    std::string name;
    int stored;
    std::vector<double> pulls;
    std::vector<std::string> shown;
    int historyTag;
  };
  const std::vector<Case> cases = {
      {"nothing pulled", 20, {}, names(16, 20), 1},
      {"let go one point short", 20, {19}, names(16, 20), 1},
      {"let go at the threshold", 20, {20}, names(11, 20), 2},
      {"a second pull", 20, {20, 60}, names(6, 20), 3},
      {"fewer stored than asked", 7, {30, 30}, names(1, 7), 3},
      {"nothing stored", 0, {30}, {}, 2},
  };
  int peer = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = openSingle("peer" + std::to_string(++peer));
    storeTexts(c.stored);
    for (double pull : c.pulls) release(s, pull);
    EXPECT_EQ(shown(), c.shown);
    EXPECT_EQ(s->pulls().history().historyTag(), c.historyTag);
    EXPECT_EQ(s->theTable()->numberOfRows(0), static_cast<int>(c.shown.size()));
    if (c.historyTag > 1) { EXPECT_FALSE(s->list().refreshSpinner()->isAnimating()) << "stopped after the read"; }
    stack->popViewController(false);
    settle();
  }
}

TEST_F(History, AMessageAfterAPullBringsBackTheNewestFiveAndTheNextPullFiveMoreThanTheLast) {
  auto s = openSingle("li");
  storeTexts(30);
  release(s, 25);
  EXPECT_EQ(shown(), names(21, 30));
  receive("li", "new", time(31));
  settle();
  EXPECT_EQ(shown(), (std::vector<std::string>{"m27", "m28", "m29", "m30", "new"}));
  release(s, 25);
  ASSERT_EQ(s->rows().size(), 15u);
  EXPECT_EQ(shown().front(), "m17");
  EXPECT_EQ(shown().back(), "new");
}

// The table's heights as it has them are the rows' layouts, row by row.
void expectHeightsOfTheRows(const MessageView::Ptr& s) {
  ASSERT_EQ(s->theTable()->numberOfRows(0), static_cast<int>(s->rows().size()));
  for (int row = 0; row < static_cast<int>(s->rows().size()); ++row)
    ASSERT_EQ(s->theTable()->rectForRow(platform::IndexPath(row, 0)).height(), s->list().rowLayout(row).height)
        << "row " << row;
}

// Texts a second apart: only the first row shows a time label, so the row
// that was first loses its label when a page comes in above it.
TEST_F(History, APullLaysOutItsOwnRowsAndTheFormerFirstAndTheListStaysWhereTheUserHasIt) {
  auto s = openSingle("li");
  storeTexts(60);
  release(s, 30);
  ASSERT_EQ(shown(), names(51, 60));
  for (int pull = 0; pull < 4; ++pull) {
    SCOPED_TRACE("pull " + std::to_string(pull + 2));
    const size_t laidOut = s->list().rowHeights().laidOut();
    release(s, 30);
    EXPECT_EQ(s->list().rowHeights().laidOut() - laidOut, 6u) << "five new rows and the former first";
    EXPECT_EQ(s->theTable()->contentOffset().y, -30) << "the list stays where it was let go";
    ASSERT_NO_FATAL_FAILURE(expectHeightsOfTheRows(s));
  }
  ASSERT_EQ(shown(), names(31, 60));
  EXPECT_EQ(s->theTable()->inconsistentUpdateCount(), 0);
  // At its top the list shows the oldest rows read, the time over the first.
  s->theTable()->setContentOffset(platform::Point(0, 0), false);
  render("chat_history_pages");

  // A message brings back the newest five at the foot of the list; the
  // next pull shows five more than the last did. Of its 35 rows only those
  // not laid out before as read from the table are laid out: the four
  // never shown, the row that was at the top (a row stands before it now),
  // the one stored and shown since (read from the table only now) and the
  // first of the five.
  receive("li", "new", time(61));
  settle();
  ASSERT_EQ(s->rows().size(), 5u);
  const size_t laidOut = s->list().rowHeights().laidOut();
  release(s, 30);
  std::vector<std::string> want = names(27, 60);
  want.push_back("new");
  EXPECT_EQ(shown(), want);
  EXPECT_EQ(s->list().rowHeights().laidOut() - laidOut, 7u);
  ASSERT_NO_FATAL_FAILURE(expectHeightsOfTheRows(s));
}

TEST_F(History, TheSpinnerTurnsAtTheTopAndAReadRunsOnceAtATime) {
  auto s = openSingle("li");
  storeTexts(12);
  EXPECT_FALSE(s->list().refreshSpinner()->isAnimating());
  s->theTable()->setContentOffset(platform::Point(0, -5), false);
  EXPECT_TRUE(s->list().refreshSpinner()->isAnimating());
  s->theTable()->setContentOffset(platform::Point(0, -60), false);
  render("chat_history_pull");
  s->theTable()->setContentOffset(platform::Point(0, -30), false);
  s->list().scrollViewDidEndDragging(*s->theTable(), false);
  s->list().scrollViewDidEndDragging(*s->theTable(), false);  // while the first read runs
  EXPECT_EQ(s->pulls().history().historyTag(), 2);
  ASSERT_TRUE(nimbra::test::waitFor([&] { return !s->pulls().history().isLoading(); }));
  EXPECT_EQ(s->rows().size(), 10u);
}

// Table names drop "." everywhere and "-" in every kind but one to one.
TEST_F(History, TheTableOfARoomDropsDotsAndDashesAOneToOneChatKeepsItsDashes) {
  struct Case {
    std::string jid, type, table;
  };
  const std::vector<Case> cases = {
      {room("a.b-c"), im::kChatRoom, "detailabc"},
      {room("g-1.x"), im::kChatGroup, "detailg1x"},
      {single("p.q-r"), im::kChatSingle, "detailpq-r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.jid);
    auto s = screen();
    s->setToJID(c.jid);
    s->setChatType(c.type);
    s->setCurrentlyUser("wang");
    push(s);
    storeTexts(8);
    EXPECT_EQ(platform::fs::exists(chat->messageSqlitePath()), true);
    release(s, 20);
    EXPECT_EQ(shown(), names(1, 8));
    // The rows come from that table.
    auto db = platform::DatabaseQueue::open(chat->messageSqlitePath()).valueOr(nullptr);
    ASSERT_TRUE(db);
    bool there = false;
    db->inDatabase([&](platform::Db& d) { there = d.tableExists(c.table); });
    EXPECT_TRUE(there) << c.table;
    stack->popViewController(false);
    settle();
  }
}

TEST_F(History, AStoreThatCannotBeReadKeepsTheRowsAndSaysSo) {
  auto s = openSingle("li");
  storeTexts(6);
  ASSERT_EQ(shown(), names(2, 6));
  const std::string path = chat->messageSqlitePath();
  ASSERT_TRUE(platform::fs::writeFileAtomic(path, std::string(4096, 'x')));
  release(s, 30);
  EXPECT_EQ(shown(), names(2, 6)) << "the rows shown stay";
  EXPECT_NE(s->pulls().problem(), "");
  EXPECT_TRUE(platform::ProgressHUD::HUDForView(s->view()));
  // The next pull is let through again.
  EXPECT_FALSE(s->pulls().history().isLoading());
}

// ---- resend -------------------------------------------------------------------------------

class Resend : public History {
 protected:
  // The record of row `row` failed: its mark, tapped, then the answer.
  void answerMark(const MessageView::Ptr& s, int row, int button) {
    auto cell = cellAt(s, row);
    ASSERT_TRUE(cell);
    // A row of no kind drawn is no bubble and carries no mark: its action
    // is called as the mark would.
    if (cell->kind() == chat::cells::Kind::Unknown) {
      s->failMarkTapped(row);
    } else {
      ASSERT_TRUE(cell->failMark()) << "row " << row << " shows no mark";
      driver.tap(cell->failMark());
    }
    ASSERT_TRUE(s->resend().alert());
    ASSERT_TRUE(s->resend().alert()->isVisible());
    EXPECT_EQ(s->resend().alert()->tag(), chat::ResendQuestion::kAlertTag);
    if (renderAlert) render("chat_resend_alert");
    if (button >= 0) {
      s->resend().alert()->pressButton(button);
      settle();
    }
  }
  // `failed` stored again while offline: not sent, its mark shown again.
  // The message fails: the first time it is stored while offline; later it
  // is its resent row that did not get through (a stream that died under
  // it), marked unsent as such a send leaves it. Storing the same message
  // again would be a second message: two equal messages of one second are
  // two.
  void failAgain(const MessageView::Ptr& s, const im::OutgoingMessage& failed) {
    if (stored().empty()) {
      const bool online = chat->session().isLogined;
      im::EngineParts::session(*chat).isLogined = false;
      ASSERT_TRUE(chat->changeToShowText(failed));
      im::EngineParts::session(*chat).isLogined = online;
    } else {
      ASSERT_TRUE(chat->flushStores(nimbra::test::scaledWait(60)));
      auto db = platform::DatabaseQueue::open(chat->messageSqlitePath()).valueOr(nullptr);
      ASSERT_TRUE(db);
      db->inDatabase([&](platform::Db& d) { ASSERT_TRUE(d.execute("UPDATE detail" + peer + " SET didFinish = '0'")); });
      s->conversation()->reload();
    }
    settle();
  }
  // A row an older client stored, not sent: its id column `detail` as it
  // left it (unset: NULL).
  void storeOlder(const std::string& text, const std::optional<std::string>& detail) {
    ASSERT_TRUE(chat->flushStores(nimbra::test::scaledWait(60)));
    auto db = platform::DatabaseQueue::open(chat->messageSqlitePath()).valueOr(nullptr);
    ASSERT_TRUE(db);
    db->inDatabase([&](platform::Db& d) {
      ASSERT_TRUE(d.execute("create table if not exists detail" + peer +
                            " (id integer primary key autoincrement, detailId integer, resource varchar(64), "
                            "senderimage varchar(512), receiveTime varchar(128), isfromme varchar(64), result "
                            "varchar(64), didFinish varchar(64), detail varchar(64), msgType varchar(64), "
                            "receiveResource varchar(64), msg varchar(512), speechData blob, imageData blob);"));
      ASSERT_TRUE(d.execute("insert into detail" + peer +
                                " (detailId, resource, senderimage, receiveTime, isfromme, result, didFinish, detail,"
                                " msgType, msg) values (-1, '王一', '', ?, '1', '1', '0', ?, 'text', ?)",
                            {platform::SqlValue(kFailed), detail ? platform::SqlValue(*detail) : platform::SqlValue(),
                             platform::SqlValue(text)}));
    });
  }
  // "<row id>|<detail>|<didFinish>" of each row of the peer's table.
  std::vector<std::string> storedIds() {
    std::vector<std::string> out;
    auto db = platform::DatabaseQueue::open(chat->messageSqlitePath()).valueOr(nullptr);
    if (!db) return out;
    db->inDatabase([&](platform::Db& d) {
      for (const auto& row : d.query("SELECT id, detail, didFinish FROM detail" + peer + " ORDER BY id"))
        out.push_back(row.string("id") + "|" + (row.isNull("detail") ? std::string("NULL") : row.string("detail")) +
                      "|" + row.string("didFinish"));
    });
    return out;
  }
  std::string peer = "li";
  bool renderAlert = false;
  std::vector<std::string> stored() {
    std::vector<std::string> out;
    auto db = platform::DatabaseQueue::open(chat->messageSqlitePath()).valueOr(nullptr);
    if (!db) return out;
    db->inDatabase([&](platform::Db& d) {
      if (!d.tableExists("detail" + peer)) return;
      for (const auto& row :
           d.query("SELECT msgType, msg, receiveTime, didFinish FROM detail" + peer + " ORDER BY id"))
        out.push_back(row.string("msgType") + "|" + row.string("msg") + "|" + row.string("receiveTime") + "|" +
                      row.string("didFinish"));
    });
    return out;
  }
  static constexpr const char* kFailed = "2026-03-01 09:00:00";
};

TEST_F(Resend, EachKindIsStoredInPlaceOfTheFailedRowAndSentOnceWithItsTime) {
  const platform::Value place{{"title", "Main Street 1"}, {"latitude", "31.2"}, {"longitude", "121.5"}};
  struct Case {
    std::string kind;
    im::OutgoingMessage failed;
    std::vector<std::string> out;
    std::string storedAfter;  // the one row, as the store holds it
  };
  const std::vector<Case> cases = {
      {"text",
       {.kind = im::MessageKind::Text, .text = "再[微笑]发"},
       {"text 再/tp发"},
       std::string("text|再[微笑]发|") + kFailed},
      {"image", {.kind = im::MessageKind::Picture, .bytes = "jpeg bytes"}, {"picture", "reference"},
       std::string("image||") + kFailed},
      {"voice", {.kind = im::MessageKind::Voice, .bytes = "mp3 bytes"}, {"clip", "reference"},
       std::string("voice||") + kFailed},
      {"location",
       {.kind = im::MessageKind::Location, .text = "Main Street 1||31.2,121.5"},
       {"map Main Street 1 31.2,121.5"},
       std::string("location|Main Street 1||31.2,121.5|") + kFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    peer = "p" + c.kind;
    auto s = openSingle(peer);
    im::EngineParts::session(*chat).isLogined = false;
    im::OutgoingMessage failed = c.failed;
    failed.to = singleAddress(peer);
    failed.sendTime = kFailed;
    failed.messageId = im::newMessageId();
    ASSERT_TRUE(chat->changeToShowText(failed));
    settle();
    // A picture's row is laid out again once the picture is decoded; its
    // mark is tapped after that, not while the rows change under the finger.
    ASSERT_TRUE(chat::MessageMedia::waitForBackground(nimbra::test::scaledWait(120)));
    settle();
    ASSERT_EQ(s->rows().size(), 1u);
    ASSERT_EQ(s->rows()[0].didFinish.stored(), "0");
    im::EngineParts::session(*chat).isLogined = true;
    sink->sent.clear();

    renderAlert = c.kind == "text";
    answerMark(s, 0, 1);  // "OK"
    renderAlert = false;

    std::vector<std::string> out;
    for (const auto& stanza : sink->sent) {
      out.push_back(carried(stanza));
      EXPECT_EQ(stanza.to(), single(peer));
      EXPECT_EQ(sentTime(stanza), kFailed) << "the failed message's time";
    }
    EXPECT_EQ(out, c.out);
    // Under the failed message's own id: a message that in fact arrived is
    // one for the colleague.
    ASSERT_FALSE(sink->sent.empty());
    EXPECT_EQ(sink->sent[0].id(), failed.messageId);
    EXPECT_THAT(stored(), ElementsAre(c.storedAfter + "|0")) << "one row, in place of the failed one";
    ASSERT_EQ(s->rows().size(), 1u);
    // Its mark goes with the server's acknowledgement of it, whatever its kind.
    EXPECT_TRUE(cellAt(s, 0)->failMark());
    im::EngineParts::records(*chat).finishMessage(im::ChatStores::tableId(peer, im::kChatSingle), failed.messageId);
    settle();
    EXPECT_THAT(stored(), ElementsAre(c.storedAfter + "|1"));
    EXPECT_FALSE(cellAt(s, 0)->failMark()) << "the mark is gone";
    stack->popViewController(false);
    settle();
  }
}

TEST_F(Resend, APictureGoesUnderANewUniqueName) {
  auto s = openSingle("li");
  const im::OutgoingMessage failed{
      .kind = im::MessageKind::Picture, .bytes = "jpeg bytes", .to = singleAddress("li"), .sendTime = kFailed};
  im::EngineParts::session(*chat).isLogined = true;
  std::vector<std::string> names;
  for (int round = 0; round < 2; ++round) {
    // The same failed picture, sent twice (the first went to a stream that died).
    failAgain(s, failed);
    sink->sent.clear();
    answerMark(s, 0, 1);
    ASSERT_FALSE(sink->sent.empty());
    std::smatch name;
    const std::string body = bodyText(sink->sent[0]);
    ASSERT_TRUE(std::regex_search(body, name, std::regex("filename=\"([0-9A-Fa-f]{10})\\.jpg\"")));
    names.push_back(name[1]);
  }
  EXPECT_NE(names[0], names[1]);
}

TEST_F(Resend, NothingGoesForAnotherKindOfflineOrOnCancel) {
  struct Case {
    std::string name;
    std::optional<std::string> kind;
    bool online;
    int button;
  };
  const std::vector<Case> cases = {
      {"a broadcast notice kind", std::string("notice"), true, 1},
      // Offline "OK" sends nothing and says why (it said nothing).
      {"offline", std::string("text"), false, 1},
      {"Cancel", std::string("text"), true, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    peer = "q" + std::to_string(++n);
    auto s = openSingle(peer);
    im::MessageRecord failed;
    failed.id = "-1";
    failed.isfromme = "1";
    failed.loginid = peer;
    failed.chatType = im::kChatSingle;
    failed.msgType = c.kind;
    failed.msg = "失败";
    failed.didFinish = im::SendState::notSent();
    failed.receiveTime = kFailed;
    chat->newMessageInsert({failed});
    settle();
    const auto before = stored();
    im::EngineParts::session(*chat).isLogined = c.online;
    sink->sent.clear();
    const auto alerts = platform::AlertView::shownMessages().size();
    answerMark(s, 0, c.button);
    EXPECT_TRUE(sink->sent.empty());
    EXPECT_EQ(stored(), before) << "nothing stored again";
    ASSERT_EQ(s->rows().size(), 1u);
    EXPECT_EQ(s->rows()[0].didFinish.stored(), "0") << "still not sent";
    const auto shownNow = platform::AlertView::shownMessages();
    const bool saidOffline = shownNow.size() > alerts &&
                             shownNow.back() == platform::localizedString("ChatOfflineResend");
    EXPECT_EQ(saidOffline, !c.online && c.button == 1) << "offline, OK says why nothing went";
    for (auto& alert : platform::AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
    if (c.kind == std::optional<std::string>("text")) { EXPECT_TRUE(cellAt(s, 0)->failMark()); }
    stack->popViewController(false);
    settle();
  }
}

// The confirmation held the row of the mark: a message arriving while it
// was open moved the rows, and "OK" sent the row's new occupant.
TEST_F(Resend, AMessageArrivingUnderTheConfirmationLeavesTheChosenMessageChosen) {
  auto s = openSingle("li");
  receive("li", "theirs 1", time(1));
  storeOwn("failed one", kFailed);
  for (int n = 2; n <= 4; ++n) receive("li", "theirs " + std::to_string(n), time(n));
  settle();
  ASSERT_EQ(s->rows()[1].msg, "failed one");
  im::EngineParts::session(*chat).isLogined = true;
  sink->sent.clear();
  answerMark(s, 1, -1);
  // Arrives while the alert is open: the window moves one row on, and the
  // failed message is still in it, at row 0 now.
  receive("li", "theirs 5", time(5));
  settle();
  ASSERT_EQ(s->rows()[0].msg, "failed one");
  ASSERT_EQ(s->rows()[1].msg, "theirs 2");
  s->resend().alert()->pressButton(1);
  settle();
  ASSERT_EQ(sink->sent.size(), 1u);
  EXPECT_EQ(carried(sink->sent[0]), "text failed one");

  // Gone from the list meanwhile: nothing.
  sink->sent.clear();
  answerMark(s, 0, -1);
  for (int n = 7; n <= 12; ++n) receive("li", "more " + std::to_string(n), time(n));
  settle();
  s->resend().alert()->pressButton(1);
  settle();
  EXPECT_TRUE(sink->sent.empty());
}

// A resend added a copy beside the failed message: the mark stayed, and
// every resend left one more message.
TEST_F(Resend, TwoResendsLeaveOneMessage) {
  struct Case {
    std::string name;
    im::OutgoingMessage failed;
  };
  const std::vector<Case> cases = {
      {"a text", {.kind = im::MessageKind::Text, .text = "两次"}},
      // Its text as stored is not what its parts would make again.
      {"a position whose text has more than its parts", {.kind = im::MessageKind::Location, .text = "A||1.5,2.5,3"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    peer = "r" + std::to_string(++n);
    auto s = openSingle(peer);
    im::EngineParts::session(*chat).isLogined = false;
    im::OutgoingMessage failed = c.failed;
    failed.to = singleAddress(peer);
    failed.sendTime = kFailed;
    im::EngineParts::session(*chat).isLogined = true;
    for (int round = 0; round < 2; ++round) {
      // Not acknowledged, or marked failed again: it can be sent again.
      failAgain(s, failed);
      answerMark(s, 0, 1);
    }
    EXPECT_EQ(stored().size(), 1u);
    EXPECT_EQ(s->rows().size(), 1u);
    stack->popViewController(false);
    settle();
  }
}

}  // namespace
}  // namespace nimbra::test

namespace nimbra::test {
namespace {

class Acknowledgements : public Resend {
 protected:
  void SetUp() override {
    Resend::SetUp();
    im::EngineParts::session(*chat).isLogined = true;
  }
  std::vector<std::string> rowsOf(const MessageView::Ptr& s) const {
    std::vector<std::string> out;
    for (const auto& r : s->rows()) out.push_back(r.msg.value_or("") + ":" + r.didFinish.stored());
    return out;
  }
  // The server has the message of `s`'s first row (by its id).
  void acknowledgeOne(const MessageView::Ptr& s) {
    im::EngineParts::records(*chat).finishMessage(im::ChatStores::tableId("li", im::kChatSingle),
                                  s->rows().at(0).detail.value_or(""));
  }
};

// Two own texts of one second, the conversation covered by another screen
// when the first is acknowledged: back on it, the list it shows (not a
// list read again) has the first sent and the second still waiting.
TEST_F(Acknowledgements, OneAcknowledgementFinishesOneTextInTheListACoveredScreenShows) {
  auto s = openSingle("li");
  s->sendTextAction("first");
  s->sendTextAction("second");  // in the same second
  settle();
  ASSERT_EQ(rowsOf(s), (std::vector<std::string>{"first:0", "second:0"}));
  ASSERT_EQ(s->rows()[0].receiveTime, s->rows()[1].receiveTime);
  // A person card over the conversation.
  stack->pushViewController(std::make_shared<platform::ViewController>(), false);
  settle();
  acknowledgeOne(s);
  settle();
  stack->popViewController(false);
  settle();
  EXPECT_EQ(rowsOf(s), (std::vector<std::string>{"first:1", "second:0"}));
  EXPECT_FALSE(cellAt(s, 0)->failMark());
  EXPECT_TRUE(cellAt(s, 1)->failMark()) << "the second is not sent yet";
}

// The "send again?" question open on a text still waiting for the server;
// its acknowledgement comes meanwhile: "OK" sends nothing, one row stays.
TEST_F(Acknowledgements, AMessageAcknowledgedWhileSendAgainIsAskedIsNotSentAgain) {
  peer = "li";
  auto s = openSingle("li");
  s->sendTextAction("waiting");
  settle();
  ASSERT_TRUE(cellAt(s, 0)->failMark());
  sink->sent.clear();
  answerMark(s, 0, -1);
  const std::string time = s->rows()[0].receiveTime;
  acknowledgeOne(s);
  settle();
  s->resend().alert()->pressButton(1);  // "OK"
  settle();
  EXPECT_TRUE(sink->sent.empty()) << "sent again though the server has it";
  EXPECT_THAT(stored(), ElementsAre("text|waiting|" + time + "|1"));
  EXPECT_EQ(rowsOf(s), std::vector<std::string>{"waiting:1"});
}


// Two equal messages of one second that were not sent are two rows: the mark
// tapped is the message sent again, and its resend takes the place of that
// row alone, for rows with their own ids and for an older client's rows
// without. (The resend chose its row by what it said: the tap on the later
// one sent the earlier one again, and replaced the earlier's row.)
TEST_F(Resend, TheMarkTappedIsTheMessageSentAgainAndOnlyItsRowIsReplaced) {
  for (const bool withIds : {true, false}) {
    SCOPED_TRACE(withIds ? "rows with their ids" : "an older client's rows, without ids");
    peer = withIds ? "twins" : "oldtwins";
    auto s = openSingle(peer);
    std::vector<std::string> ids;
    for (int i = 0; i < 2; ++i) {
      if (!withIds) {
        storeOlder("ok", std::nullopt);
        continue;
      }
      im::OutgoingMessage failed;
      failed.text = "ok";
      failed.to = singleAddress(peer);
      failed.sendTime = kFailed;
      failed.messageId = im::newMessageId();
      ids.push_back(failed.messageId);
      im::EngineParts::session(*chat).isLogined = false;
      ASSERT_TRUE(chat->changeToShowText(failed));
    }
    s->conversation()->reload();
    settle();
    ASSERT_EQ(s->rows().size(), 2u);
    const auto before = storedIds();
    ASSERT_EQ(before.size(), 2u);
    im::EngineParts::session(*chat).isLogined = true;
    sink->sent.clear();
    answerMark(s, 1, 1);  // the later one, "OK"
    ASSERT_EQ(sink->sent.size(), 1u);
    const std::string sentId = sink->sent[0].id();
    if (withIds) { EXPECT_EQ(sentId, ids[1]) << "the message of the row tapped"; }
    const auto after = storedIds();
    ASSERT_EQ(after.size(), 2u) << ::testing::PrintToString(after);
    EXPECT_EQ(after[0], before[0]) << "the earlier row stays as it was";
    EXPECT_EQ(after[1].substr(after[1].find('|')), "|" + sentId + "|0") << "the resend in the later row's place";
    EXPECT_TRUE(cellAt(s, 0)->failMark()) << "the earlier one still offers itself";
    stack->popViewController(false);
    settle();
  }
}

// A not-sent row of an older client whose id column holds an empty text
// is replaced by its resend. (Its resend, under a new id, found no row to
// replace: each tap added another copy.)
TEST_F(Resend, AFailedRowWithAnEmptyIdIsReplacedByItsResend) {
  peer = "emptyid";
  auto s = openSingle(peer);
  storeOlder("旧消息", std::string());
  s->conversation()->reload();
  settle();
  im::EngineParts::session(*chat).isLogined = true;
  for (int tap = 0; tap < 2; ++tap) {
    SCOPED_TRACE(tap ? "tapped again" : "tapped");
    sink->sent.clear();
    answerMark(s, 0, 1);
    ASSERT_EQ(sink->sent.size(), 1u);
    EXPECT_EQ(carried(sink->sent[0]), "text 旧消息");
    EXPECT_THAT(stored(), ElementsAre(std::string("text|旧消息|") + kFailed + "|0")) << "one row";
    ASSERT_EQ(s->rows().size(), 1u);
  }
}

// An older client's row without an id stays not sent when another message
// of its chat is acknowledged, in the file and on the screen, also when the
// chat is opened again, and it can be sent again.
TEST_F(Resend, ARowWithoutAnIdStaysNotSentWhenAnotherIsAcknowledged) {
  peer = "noid";
  auto s = openSingle(peer);
  storeOlder("没有编号", std::nullopt);
  s->conversation()->reload();
  settle();
  im::EngineParts::session(*chat).isLogined = true;
  s->sendTextAction("新的");
  settle();
  ASSERT_EQ(sink->sent.size(), 1u);
  im::EngineParts::records(*chat).finishMessage(im::ChatStores::tableId(peer, im::kChatSingle), sink->sent[0].id());
  settle();
  EXPECT_THAT(stored(), ElementsAre(std::string("text|没有编号|") + kFailed + "|0",
                                    ::testing::MatchesRegex("text\\|新的\\|.*\\|1")));
  EXPECT_TRUE(cellAt(s, 0)->failMark());
  EXPECT_FALSE(cellAt(s, 1)->failMark());
  stack->popViewController(false);
  settle();
  s = openSingle(peer);
  ASSERT_EQ(s->rows().size(), 2u);
  EXPECT_TRUE(cellAt(s, 0)->failMark()) << "not sent, opened again";
  sink->sent.clear();
  answerMark(s, 0, 1);
  ASSERT_EQ(sink->sent.size(), 1u);
  EXPECT_EQ(carried(sink->sent[0]), "text 没有编号");
  EXPECT_EQ(stored().size(), 2u) << "in its own place";
}

// What the user reads is the models' to say, without a screen: the server's
// reason goes into the offer to send again, the store's into the sentence
// of a history that could not be read; no placeholder is left behind.
TEST_F(Resend, TheOfferAndTheUnreadableHistorySayTheirReasonInTheirSentence) {
  const std::string reason = "该群已不存在（gone）。";
  im::MessageRecord notSent, refused;
  refused.didFinish = im::SendState::failed(reason);
  const std::string plain = chat::ResendModel::question(notSent), offer = chat::ResendModel::question(refused);
  EXPECT_EQ(plain.find(reason), std::string::npos) << plain;
  EXPECT_NE(offer.find(reason), std::string::npos) << offer;
  EXPECT_EQ(offer.find("{reason}"), std::string::npos) << offer;
  const std::string unreadable = chat::HistoryModel::unreadable("disk I/O error");
  EXPECT_NE(unreadable.find("disk I/O error"), std::string::npos) << unreadable;
  EXPECT_EQ(unreadable.find("%@"), std::string::npos) << unreadable;
}

// A message the server refused says why: its mark's label is the server's
// reason in words, and the offer to send it again gives it first.
TEST_F(Resend, ARefusedMessageSaysWhyWhereItIsOfferedAgain) {
  peer = "refused";
  auto s = openSingle(peer);
  im::EngineParts::session(*chat).isLogined = true;
  s->sendTextAction("发不出去");
  settle();
  ASSERT_EQ(sink->sent.size(), 1u);
  const std::string reason = "该群已不存在（gone）。";
  im::EngineParts::records(*chat).failMessage(im::ChatStores::tableId(peer, im::kChatSingle), sink->sent[0].id(), reason);
  settle();
  ASSERT_TRUE(cellAt(s, 0)->failMark());
  EXPECT_EQ(cellAt(s, 0)->failMark()->accessibilityLabel(), reason);
  answerMark(s, 0, -1);
  render("chat_resend_refused_alert");
  EXPECT_NE(s->resend().alert()->message.find(reason), std::string::npos) << s->resend().alert()->message;
  // Acknowledged after all the refusal stands: the server said no.
  im::EngineParts::records(*chat).finishMessage(im::ChatStores::tableId(peer, im::kChatSingle), sink->sent[0].id());
  settle();
  EXPECT_TRUE(cellAt(s, 0)->failMark());
  s->resend().alert()->pressButton(1);
  settle();
  ASSERT_EQ(sink->sent.size(), 2u) << "sent again";
  EXPECT_EQ(sink->sent[1].id(), sink->sent[0].id()) << "under its own id";
  EXPECT_EQ(s->rows().size(), 1u);
}
}  // namespace
}  // namespace nimbra::test
