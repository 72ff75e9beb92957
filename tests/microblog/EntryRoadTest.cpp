// The entry editor's save road against the demo server on loopback: the
// uploads of new pictures, their registrations, the save, and what each
// kind of failure leaves (words for the user, the text as typed, a retry
// that sends only what is missing).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "microblog/editor/models/EntryDraft.h"
#include "microblog/editor/models/EntryServer.h"
#include "microblog/entries/models/MyWeiboCellFrame.h"
#include "microblog/myblog/models/MyBlogServer.h"
#include "microblog/models/TimelineServer.h"
#include "platform/base/Localization.h"
#include "platform/graphics/Color.h"
#include "server/DemoMicroBlog.h"
#include "server/DemoMicroBlogEntries.h"
#include "tests/support/ScreenFixture.h"

namespace nimbra::test {
namespace {

using microblog::EntryDraft;
using microblog::EntryKind;
using microblog::Status;
using platform::Value;
using Kind = EntryDraft::Outcome::Kind;

// The shade sets the red part alone, so pictures made with different shades differ in content as
// well as in identity.
platform::Image::Ptr aPicture(double shade) {
  return platform::Image::withColor(platform::Color(shade, 0.4, 0.6), {24, 16});
}

// A draft reports through a callback some time after save() returns. The fixture collects those
// outcomes and reads the server's record of requests, so a test can compare what the user is told
// with what was sent.
class EntryRoadTest : public ScreenFixture {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    data().login().setResultServerCurrentId("1");  // comes with the user's data after a login
  }

  // The draft with `text`, its outcomes recorded.
  std::unique_ptr<EntryDraft> draft(EntryKind kind, Status status = {}) {
    // The text is set after construction and so replaces what an edit took from its entry. Tests
    // about the text an edit offers therefore build their EntryDraft themselves. The callback
    // points at the fixture, which outlives the drafts made in a test body.
    auto d = std::make_unique<EntryDraft>(kind, std::move(status));
    d->text = "今天的工作";
    d->onOutcome = [this](const EntryDraft::Outcome& o) { outcomes.push_back(o); };
    return d;
  }
  // `count` is the number of outcomes since the test began, not since the last save: after a
  // failure and a retry it is 2. False means the wait timed out.
  bool ended(size_t count) { return waitFor([&] { return outcomes.size() >= count; }); }
  // Until no picture is on its way any more.
  bool quiet(const EntryDraft& d) {
    // A failure is reported while other pictures may still be under way. Counting requests or
    // trying again before they are done would give results that depend on timing.
    return waitFor([&] {
      settle();
      return std::none_of(d.pictures().begin(), d.pictures().end(), [](const auto& p) { return p.onItsWay; });
    });
  }
  // Counts the requests that arrived, including those the server answered with an error.
  size_t uploads() const { return server.requestsTo("client.do", "upload").size(); }
  // Saves, updates and registrations go to one address and differ by their `operation` parameter.
  // The order of arrival is kept.
  std::vector<RecordedRequest> operations(const std::string& operation) const {
    std::vector<RecordedRequest> out;
    for (const auto& r : server.requestsTo("BlogOperation.jsp"))
      if (r.paramOr("operation") == operation) out.push_back(r);
    return out;
  }
  // Empty pieces are kept on purpose: ",7" gives an empty string and "7", and an empty text gives
  // one empty string. So a stray comma in a list of ids shows in a test and is not swallowed.
  static std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= text.size()) {
      const size_t comma = text.find(',', start);
      out.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    return out;
  }
  // The new ids in the order their registrations answered.
  static std::string answerOrder(const EntryDraft& d) {
    // Kept pictures are left out, as they had their ids before the draft began and no registration
    // answered for them. The rest are sorted by `answered`, which need not be the order they were
    // added in.
    std::vector<const microblog::DraftPicture*> fresh;
    for (const auto& p : d.pictures())
      if (!p.kept) fresh.push_back(&p);
    std::sort(fresh.begin(), fresh.end(), [](auto* a, auto* b) { return a->answered < b->answered; });
    std::string out;
    for (auto* p : fresh) out += (out.empty() ? "" : ",") + p->imageid;
    return out;
  }

  std::vector<EntryDraft::Outcome> outcomes;
};

TEST_F(EntryRoadTest, ThreeNewPicturesAreUploadedRegisteredAndSavedInTheOrderTheRegistrationsAnswered) {
  // The registrations answer late to early: the first to arrive waits longest.
  std::atomic<int> arrived{0};
  server.on("BlogOperation.jsp", "getpage", [this, &arrived](const server::Request& r) {
    server::Reply reply = server.demo().handle(r);
    // The first registration waits 0.2 * 2 = 0.4 seconds, the second 0.2, the third 0. The cap of
    // 2 keeps a further request from getting a negative delay.
    reply.delay = 0.2 * (2 - std::min(2, arrived++));
    return reply;
  });
  auto d = draft(EntryKind::New);
  for (double shade : {0.1, 0.5, 0.9}) ASSERT_TRUE(d->addPicture(aPicture(shade)));
  // Started says just that the work has begun; whether it succeeded comes later as an outcome.
  ASSERT_EQ(d->save(), EntryDraft::SaveStart::Started);
  EXPECT_TRUE(d->isSaving());
  ASSERT_TRUE(ended(1));
  EXPECT_EQ(outcomes[0].kind, Kind::Saved);
  EXPECT_EQ(outcomes[0].message, platform::localizedString("Save success"));
  EXPECT_FALSE(d->isSaving());
  EXPECT_EQ(uploads(), 3u);
  const auto registrations = operations("uploadFile");
  ASSERT_EQ(registrations.size(), 3u);
  for (const auto& r : registrations) {
    EXPECT_EQ(r.paramOr("userid"), "1");
    EXPECT_EQ(r.paramOr("comefrom"), "iPhone");
    EXPECT_EQ(r.paramOr("dataType"), "json");
    // Finding the text at position 0 makes this a check of the beginning; what follows it may
    // differ from picture to picture.
    EXPECT_EQ(r.paramOr("uploaddata").rfind("nimbra:upload:", 0), 0u);
    EXPECT_NE(r.paramOr("uploadname"), "");
    EXPECT_NE(r.paramOr("sessionkey"), "");
  }
  const auto saves = server::microBlogSaves(server.demo());
  ASSERT_EQ(saves.size(), 1u);
  const std::string sent = platform::stringOf(saves[0], "imageids");
  // Compared with the order the draft itself recorded, so the check holds even if the delays do
  // not produce the exact reverse.
  EXPECT_EQ(sent, answerOrder(*d));
  // Which picture gets which id depends on the order the registrations reach the demo, so the set
  // of ids is checked apart from their order.
  auto sorted = split(sent);
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<std::string>{"9001", "9002", "9003"}));
  // The suffix belongs to the content sent for a new entry. It is added on the way out and must
  // not get into the draft's text, or a retry would add it again.
  EXPECT_EQ(platform::stringOf(saves[0], "content"), "今天的工作\n</br>");
  EXPECT_EQ(d->text, "今天的工作") << "the text on the screen stays as typed";
}

TEST_F(EntryRoadTest, AFailedUploadSaysWhyAndARetryUploadsOnlyThatPicture) {
  std::atomic<int> seen{0};
  server.onMethod("upload", [this, &seen](const server::Request& r) {
    // The second upload to arrive fails, whichever picture that is; the first, the third and the
    // later retry go through to the demo.
    if (seen++ == 1) return server::Reply::withStatus(500, "disk full");
    return server.demo().handle(r);
  });
  auto d = draft(EntryKind::New);
  for (double shade : {0.1, 0.5, 0.9}) ASSERT_TRUE(d->addPicture(aPicture(shade)));
  ASSERT_EQ(d->save(), EntryDraft::SaveStart::Started);
  ASSERT_TRUE(ended(1));
  EXPECT_EQ(outcomes[0].kind, Kind::UploadFailed);
  EXPECT_EQ(outcomes[0].message, platform::localizedString("Failed to upload pictures"));
  EXPECT_FALSE(d->isSaving()) << "the HUD goes";
  // The other two uploads may still be running when the failure is told. Only after they end can
  // the checks below show that no second outcome, no save and no fourth upload came of them.
  ASSERT_TRUE(quiet(*d));
  EXPECT_EQ(outcomes.size(), 1u) << "one failure is told once";
  EXPECT_TRUE(operations("saveBlog").empty());
  EXPECT_EQ(uploads(), 3u);

  ASSERT_EQ(d->save(), EntryDraft::SaveStart::Started);
  ASSERT_TRUE(ended(2));
  EXPECT_EQ(outcomes[1].kind, Kind::Saved);
  // Three uploads in the first try and one in the second. The two pictures that got their ids keep
  // them over the failure.
  EXPECT_EQ(uploads(), 4u) << "only the picture without an id goes again";
  ASSERT_EQ(operations("saveBlog").size(), 1u);
  // The ids run on without a hole because the failed upload was never registered: two were given
  // out in the first try, the third in the second.
  auto sent = split(operations("saveBlog")[0].paramOr("imageids"));
  std::sort(sent.begin(), sent.end());
  EXPECT_EQ(sent, (std::vector<std::string>{"9001", "9002", "9003"})) << "each picture once, none stale";
}

TEST_F(EntryRoadTest, ARegistrationWithoutAnIdIsAFailureAndTheRetrySendsEachIdOnce) {
  std::atomic<int> seen{0};
  server.on("BlogOperation.jsp", "getpage", [this, &seen](const server::Request& r) {
    // The reply is a proper one with a status but no document id. Taken as a success, it would put
    // an empty id into the save.
    if (seen++ == 0) return server::Reply::json(Value{{"status", "1"}});
    return server.demo().handle(r);
  });
  auto d = draft(EntryKind::New);
  for (double shade : {0.1, 0.9}) ASSERT_TRUE(d->addPicture(aPicture(shade)));
  ASSERT_EQ(d->save(), EntryDraft::SaveStart::Started);
  ASSERT_TRUE(ended(1));
  EXPECT_EQ(outcomes[0].kind, Kind::UploadFailed);
  // The exact words are left open, but there has to be a reason for the user to read.
  EXPECT_NE(outcomes[0].reason, "");
  ASSERT_TRUE(quiet(*d));
  EXPECT_TRUE(operations("saveBlog").empty());

  ASSERT_EQ(d->save(), EntryDraft::SaveStart::Started);
  ASSERT_TRUE(ended(2));
  ASSERT_EQ(outcomes[1].kind, Kind::Saved);
  const std::string sent = operations("saveBlog").at(0).paramOr("imageids");
  auto ids = split(sent);
  // Two pieces, different and not empty: this rules out a lost picture, an id sent twice and an
  // empty place between commas. The raw list is printed when it fails.
  ASSERT_EQ(ids.size(), 2u) << sent;
  EXPECT_NE(ids[0], ids[1]);
  for (const auto& id : ids) EXPECT_FALSE(id.empty()) << sent;
}

TEST_F(EntryRoadTest, AnErrorReplyToTheSaveIsASaveFailureAndTheTextStays) {
  // Without a method name the script sees the requests of every method to this address, so it
  // answers just the save itself and hands the others on to the demo.
  server.on("BlogOperation.jsp", [this](const server::Request& r) {
    if (r.paramOr("operation") == "saveBlog") return server::Reply::error("数据库忙", "1");
    return server.demo().handle(r);
  });
  auto d = draft(EntryKind::New);
  ASSERT_EQ(d->save(), EntryDraft::SaveStart::Started);
  ASSERT_TRUE(ended(1));
  EXPECT_EQ(outcomes[0].kind, Kind::SaveFailed);
  // The two fields have different sources: the message is the app's own localized line, the reason
  // is the server's text passed on unchanged.
  EXPECT_EQ(outcomes[0].message, platform::localizedString("Save failure"));
  EXPECT_EQ(outcomes[0].reason, "数据库忙");
  EXPECT_FALSE(d->isSaving());
  EXPECT_EQ(d->text, "今天的工作");
  // And the next try sends the same content, not a second suffix.
  server.clearScripts();
  ASSERT_EQ(d->save(), EntryDraft::SaveStart::Started);
  ASSERT_TRUE(ended(2));
  // The refused save was answered by the script and never reached the demo, so the first save on
  // record is the retry.
  EXPECT_EQ(platform::stringOf(server::microBlogSaves(server.demo()).at(0), "content"), "今天的工作\n</br>");
}

// Two entries written on one day are that day's one entry: its row and
// its edit read the two texts a line apart, never with blank lines
// between them.
TEST_F(EntryRoadTest, TwoEntriesOfADayReadAsOneTextWithoutBlankLines) {
  for (const char* text : {"上午：整理需求", "下午：评审方案"}) {
    auto d = draft(EntryKind::New);
    d->text = text;
    ASSERT_EQ(d->save(), EntryDraft::SaveStart::Started);
    // The number is read after save() has returned. That works because the outcome is delivered
    // during the wait and not inside save(); otherwise this would wait for one outcome too many.
    ASSERT_TRUE(ended(outcomes.size() + 1));
    EXPECT_EQ(outcomes.back().kind, Kind::Saved);
    settle();
  }
  microblog::MyBlogServer blog;
  std::optional<microblog::BlogDaysPage> days;
  (void)blog.firstPage([&](platform::Result<microblog::BlogDaysPage> page) {
    // A failed check here leaves just the callback. `days` then stays empty and the wait below
    // fails the test.
    ASSERT_TRUE(page.ok()) << page.error().describe();
    days = std::move(*page);
  });
  ASSERT_TRUE(waitFor([&] { return days.has_value(); }));
  ASSERT_FALSE(days->days.empty());
  // The day just written is expected at the head of the list.
  const Status& today = days->days.front();
  const std::string joined = "上午：整理需求\n下午：评审方案";
  // Newlines at the end are dropped by the loop below, as the comparison is about what stands
  // between the two texts.
  std::string shown = microblog::MyWeiboCellFrame(today, "1").shownText().text.plainText;
  while (!shown.empty() && shown.back() == '\n') shown.pop_back();
  EXPECT_EQ(shown, joined) << "the day's row";
  EXPECT_EQ(EntryDraft(EntryKind::Edit, today).text, joined) << "the day's edit";
}

TEST_F(EntryRoadTest, ASecondPressWhileSavingSavesNothingMoreAndEmptyTextSavesNothing) {
  auto d = draft(EntryKind::New);
  ASSERT_EQ(d->save(), EntryDraft::SaveStart::Started);
  // The second call comes before the loop has run, so the first save is certainly still open. It
  // is refused and not queued.
  EXPECT_EQ(d->save(), EntryDraft::SaveStart::Busy);
  ASSERT_TRUE(ended(1));
  // Gives a surplus request time to arrive before the saves are counted; right after the outcome
  // it might still be under way.
  settle();
  EXPECT_EQ(operations("saveBlog").size(), 1u);
  auto empty = draft(EntryKind::New);
  // An empty text is refused before anything starts: the draft is not left saving, and no outcome
  // is waited for.
  empty->text = "";
  EXPECT_EQ(empty->save(), EntryDraft::SaveStart::EmptyText);
  EXPECT_FALSE(empty->isSaving());
}

TEST_F(EntryRoadTest, AnEditKeepingItsPicturesUpdatesWithoutUploadsUnderItsOwnIdAndDay) {
  // One of the user's own entries on the demo (an edit of an entry the
  // server does not have is refused).
  Status entry;
  entry.Id = "3101";
  entry.workdate = "2026-12-10";
  entry.contents = Value{{"textstr", "旧的"}, {"imageids", "7,9"}};
  auto d = draft(EntryKind::Edit, entry);
  ASSERT_EQ(d->save(), EntryDraft::SaveStart::Started);
  ASSERT_TRUE(ended(1));
  EXPECT_EQ(outcomes[0].kind, Kind::Saved);
  EXPECT_EQ(uploads(), 0u);
  // An edit goes out as an update and not as a save. The entry's own id and day must go with it,
  // or the change would land on another entry.
  const auto updates = operations("updateBlog");
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(updates[0].paramOr("imageids"), "7,9");
  EXPECT_EQ(updates[0].paramOr("blogid"), "3101");
  EXPECT_EQ(updates[0].paramOr("discussid"), "3101");
  EXPECT_EQ(updates[0].paramOr("workdate"), "2026-12-10");
  // Unlike a new entry, an edit sends its text without the suffix.
  EXPECT_EQ(updates[0].paramOr("content"), "今天的工作");
  EXPECT_EQ(updates[0].paramOr("location"), "");
}

TEST_F(EntryRoadTest, AnEditThatReplacedEveryPictureSendsOnlyTheNewIdWithoutALeadingComma) {
  Status entry;
  entry.Id = "3101";
  entry.workdate = "2026-12-10";
  entry.contents = Value{{"textstr", "旧的"}, {"imageids", "7,9"}};
  auto d = draft(EntryKind::Edit, entry);
  // After the first removal the remaining picture moves up to 0, so the same index takes out 7 and
  // then 9.
  d->removePicture(0);
  d->removePicture(0);
  ASSERT_TRUE(d->addPicture(aPicture(0.3)));
  ASSERT_EQ(d->save(), EntryDraft::SaveStart::Started);
  ASSERT_TRUE(ended(1));
  EXPECT_EQ(outcomes[0].kind, Kind::Saved);
  // The whole string is compared: joining the new id to an emptied list must not leave ",9001".
  EXPECT_EQ(operations("updateBlog").at(0).paramOr("imageids"), "9001");
}

// The user's days as the demo lists them now (the own blog's first page).
std::vector<Status> ownDays() {
  // A failed or late answer is reported here and gives an empty list, so a caller fails at its own
  // check and does not read a missing page. The server object stays alive during the wait, as the
  // request was made through it.
  std::optional<platform::Result<microblog::BlogDaysPage>> page;
  microblog::MyBlogServer blog;
  blog.firstPage([&](const platform::Result<microblog::BlogDaysPage>& p) { page = p; });
  EXPECT_TRUE(waitFor([&] { return page.has_value(); }));
  if (!page || !*page) return {};
  return (*page)->days;
}

// Returns a copy of the first match, so the caller may let the list go.
std::optional<Status> dayWith(const std::vector<Status>& days, const std::function<bool(const Status&)>& which) {
  for (const Status& day : days)
    if (which(day)) return day;
  return std::nullopt;
}

TEST_F(EntryRoadTest, TheDemosEntryOfTwelvePicturesEditedAndConfirmedLosesNothing) {
  const auto entry = dayWith(ownDays(), [](const Status& d) { return d.Id == "3003"; });
  ASSERT_TRUE(entry) << "yesterday's entry of twelve pictures";
  // Built directly and not with draft(), which would overwrite the very text this test wants to
  // see.
  auto d = std::make_unique<EntryDraft>(EntryKind::Edit, *entry);
  d->onOutcome = [this](const EntryDraft::Outcome& o) { outcomes.push_back(o); };
  EXPECT_EQ(d->text, "整理了本周的需求文档，共十二页。") << "the text is offered for editing";
  ASSERT_EQ(d->save(), EntryDraft::SaveStart::Started);
  ASSERT_TRUE(ended(1));
  EXPECT_EQ(outcomes[0].kind, Kind::Saved);
  const auto updates = operations("updateBlog");
  ASSERT_EQ(updates.size(), 1u);
  // The full list has to come back in its old order, including the pictures beyond those a row
  // shows. An edit that saved just what is visible would drop the last ones.
  EXPECT_EQ(updates[0].paramOr("imageids"), "2001,2002,2003,2004,2005,2006,2007,2008,2009,2010,2011,2012");
  EXPECT_EQ(updates[0].paramOr("moodid"), "2") << "the entry was unhappy and stays so";
  EXPECT_EQ(updates[0].paramOr("content"), "整理了本周的需求文档，共十二页。");
}

TEST_F(EntryRoadTest, AnEntryWrittenSinceTheStartOffersItsTextWithoutMarkupWhenEdited) {
  auto d = draft(EntryKind::New);
  d->text = "今天写的";
  ASSERT_EQ(d->save(), EntryDraft::SaveStart::Started);
  ASSERT_TRUE(ended(1));
  ASSERT_EQ(outcomes[0].kind, Kind::Saved);
  // The day is taken from the request and not from the clock, so the test still looks for the
  // right day if midnight passes in between.
  const std::string today = operations("saveBlog").at(0).paramOr("workdate");
  const auto written = dayWith(ownDays(), [&](const Status& day) { return day.workdate == today && !day.Id.empty(); });
  ASSERT_TRUE(written) << "the demo lists what was written";
  EntryDraft edit(EntryKind::Edit, *written);
  // The entry was saved with the suffix "\n</br>", so getting the bare text back shows that the
  // markup is taken off for the editor.
  EXPECT_EQ(edit.text, "今天写的");
}

// A person has one entry a day: a second entry written today goes into the
// first, so the user's days, the timeline and a comment (which names only
// the owner and the day) all meet the same entry, holding both texts.
TEST_F(EntryRoadTest, ASecondEntryOfADayGoesIntoThatDaysEntryWhichACommentReaches) {
  for (const char* text : {"上午开会", "下午拜访客户"}) {
    auto d = draft(EntryKind::New);
    d->text = text;
    // Outcomes add up over both rounds, so the wait is for one more than there were before this
    // save.
    const size_t before = outcomes.size();
    ASSERT_EQ(d->save(), EntryDraft::SaveStart::Started);
    ASSERT_TRUE(ended(before + 1));
    ASSERT_EQ(outcomes.back().kind, Kind::Saved) << text;
  }
  const std::string today = operations("saveBlog").at(0).paramOr("workdate");
  ASSERT_EQ(operations("saveBlog").at(1).paramOr("workdate"), today);
  // Asks the server anew at each call. A day listed without an Id holds no entry and is not
  // counted.
  auto ofToday = [&] {
    std::vector<Status> found;
    for (const Status& day : ownDays())
      if (day.workdate == today && !day.Id.empty()) found.push_back(day);
    return found;
  };
  auto days = ofToday();
  ASSERT_EQ(days.size(), 1u) << "one entry today";
  const std::string both = platform::stringOf(days[0].contents, "textstr");
  EXPECT_NE(both.find("上午开会"), std::string::npos) << both;
  EXPECT_NE(both.find("下午拜访客户"), std::string::npos) << both;
  size_t listed = 0;
  // The same entry is looked up from the timeline's side, by owner and day, to make sure the two
  // views do not hold separate copies.
  for (const Value& entry : server::microBlogEntries(server.demo()))
    if (platform::stringOf(entry, "userid") == "1" && platform::stringOf(entry, "workdate") == today) ++listed;
  EXPECT_EQ(listed, 1u) << "the timeline lists it once";

  std::optional<platform::Result<void>> commented;
  microblog::TimelineServer timeline;
  // `blogid` carries the user id of the entry's owner here, not the entry's Id. Together with the
  // day it must be enough to find the entry, which works just as long as a person has one entry a
  // day.
  timeline.saveBlogReply({{"workdate", today}, {"blogid", "1"}, {"commentType", "0"}, {"relatedid", "0"}}, "收到",
                         [&](const platform::Result<void>& r) { commented = r; });
  ASSERT_TRUE(waitFor([&] { return commented.has_value(); }));
  ASSERT_TRUE(*commented) << commented->error().describe();
  // The earlier list is a copy from before the comment, so the days are fetched again.
  days = ofToday();
  ASSERT_EQ(days.size(), 1u);
  ASSERT_EQ(days[0].replyVoArray.size(), 1u) << "the comment is under the day's one entry";
  EXPECT_EQ(days[0].replyVoArray[0].content, "收到");
}

// Works on the replies alone, without a request. An upload answer counts just when its record has
// the length and the key; each of these is left out in turn, followed by an empty list and a reply
// that is no object.
TEST_F(EntryRoadTest, UploadAndRegistrationAnswersAreReadOnce) {
  using microblog::EntryServer;
  struct Case {
    const char* name;
    Value reply;
    bool ok;
  };
  for (const Case& c : std::vector<Case>{
           {"a whole record", Value{{"upload", Value::array({Value{{"contentLength", 3}, {"fileName", "a.png"}, {"uploadKey", "K"}}})}}, true},
           {"no contentLength", Value{{"upload", Value::array({Value{{"fileName", "a.png"}, {"uploadKey", "K"}}})}}, false},
           {"no key", Value{{"upload", Value::array({Value{{"contentLength", 3}, {"fileName", "a.png"}}})}}, false},
           {"no record", Value{{"upload", Value::array()}}, false},
           {"no object", Value("x"), false}}) {
    SCOPED_TRACE(c.name);
    const auto read = EntryServer::readUpload(c.reply);
    EXPECT_EQ(static_cast<bool>(read), c.ok);
    if (!read) {
      // The message is the line shown to the user and is the same for each kind of bad reply.
      EXPECT_EQ(read.error().message(), platform::localizedString("Failed to upload pictures"));
    }
  }
  // The id may come as a number and is read as text. An empty one is treated like a missing one,
  // so it cannot get into the list of ids sent with a save.
  EXPECT_EQ(*EntryServer::readRegistration(Value{{"docid", 12}}), "12");
  EXPECT_FALSE(EntryServer::readRegistration(Value{{"docid", ""}}));
  EXPECT_FALSE(EntryServer::readRegistration(Value::object()));
}

}  // namespace
}  // namespace nimbra::test
