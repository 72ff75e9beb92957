// The browse list and its review without views: what a link says, the page
// request it makes, how replies, presets, paging, search and the user's
// choice fill it, and the review's edits of the choice.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "contacts/browse/models/BrowseModel.h"
#include "core/Session.h"
#include "platform/base/Localization.h"
#include "platform/base/Url.h"

namespace nimbra::test {
namespace {

using contacts::BrowseLink;
using contacts::BrowseListModel;
using contacts::BrowseReviewModel;
using contacts::BrowseRows;
using platform::Value;

// Separates the fields of a link. The colon form in the first test below is split at ":" instead,
// and both forms must come out as the same fields.
const std::string kSep = "@@TYLLKFGF@@";

// A browse link of the "@@TYLLKFGF@@" form from its fields 2 on.
std::string link(const std::vector<std::string>& fields) {
  // The address and "Browser" are fields 0 and 1, so a call with six strings makes a link of 8
  // fields and a call with seven makes one of 9.
  std::string out = "http://oa.example.com/mobile/nimbra" + kSep + "Browser";
  for (const auto& field : fields) out += kSep + field;
  return out;
}

// A reply with `body`, read as the list's server reads it.
platform::Result<contacts::BrowsePage> replyWith(const std::string& body, const std::string& type = "application/json") {
  // The status is 200 whatever the body holds. A failure built with this helper therefore comes
  // from the body or its content type, not from the HTTP status.
  platform::HttpResponse response;
  response.status = 200;
  response.body = body;
  response.headers = {{"Content-Type", type}};
  return contacts::BrowseServer::readPage(
      ServerCall::readReply(platform::HttpRequest::get("http://oa.example.com/browser.jsp"), response));
}

// A reply that carries only a transport error, with no body and no headers. It goes through the
// same readReply and readPage as a real answer, so the model gets it in the same Result type.
platform::Result<contacts::BrowsePage> failedWith(int error) {
  platform::HttpResponse response;
  response.error = error;
  return contacts::BrowseServer::readPage(
      ServerCall::readReply(platform::HttpRequest::get("http://oa.example.com/browser.jsp"), response));
}

// A page of rows {"id": id, "show1": "row<id>"}.
std::string page(const std::vector<int>& ids, const std::string& hasNext, int nextPage) {
  // Ids are written as text, `hasNext` is passed on as text and `nextPage` stays a number. The
  // model later hands the page out as text: nextPage 2 becomes a request for page "2".
  Value rows = Value::array();
  for (int id : ids) rows.push_back({{"id", std::to_string(id)}, {"show1", "row" + std::to_string(id)}});
  return Value{{"result", rows}, {"hasNext", hasNext}, {"nextPage", nextPage}}.dump();
}

// Both ends are included: range(1, 20) gives 20 ids and range(1, 1) gives one. With `from` above
// `to` the list is empty.
std::vector<int> range(int from, int to) {
  std::vector<int> ids;
  for (int i = from; i <= to; ++i) ids.push_back(i);
  return ids;
}

// Reads each id through browseRowId, the way the module itself does, so a row whose id is a number
// can be compared with text here.
std::vector<std::string> ids(const BrowseRows& rows) {
  std::vector<std::string> out;
  for (const auto& row : rows) out.push_back(contacts::browseRowId(row));
  return out;
}

// Builds the expected text of the more row from the localized strings instead of fixed words. The
// suffix does not change with the count, so this is not the text for a single row.
std::string total(size_t count) {
  return platform::localizedString("PreTotalinfor") + " " + std::to_string(count) + " " +
         platform::localizedString("SufTotalinfor");
}

// ---------------------------------------------------------------------------
// The link

TEST(BrowseLinkTest, FieldsOfTheLink) {
  // `title` is optional because a link without a title field must read as no title at all, which
  // is not the same as an empty one.
  struct Case {
    std::string name;
    std::string link;
    size_t fields;
    std::string path;
    bool single;
    std::optional<std::string> title;
    std::vector<std::string> presets;
  };
  // Field 2 is the path, 3 the mode, 4 the presets and 8 the title. In the colon case these are
  // "/mobile/plugin/1/browser.jsp?type=1", "0" and "7", and the link ends at field 7, so it has no
  // title. Only mode "0" is single choice; "1" and "2" are not. A title is decoded twice: "%25E9"
  // becomes "%E9" and then a byte of the first character. Presets are split at the commas before
  // they are decoded, or "a%2Cb" would fall apart into two ids.
  const std::vector<Case> cases = {
      {"the colon form", "nimbra:Browser:/mobile/plugin/1/browser.jsp?type=1:0:7:setValue:a:b", 8,
       "/mobile/plugin/1/browser.jsp?type=1", true, std::nullopt, {"7"}},
      {"eight fields have no title", link({"/mobile/plugin/1/browser.jsp?type=2", "1", "", "f", "a", "b"}), 8,
       "/mobile/plugin/1/browser.jsp?type=2", false, std::nullopt, {}},
      {"a title escaped twice shows decoded",
       link({"/mobile/plugin/1/browser.jsp?type=3", "1", "3,4", "f", "a", "b", "%25E9%25A1%25B9%25E7%259B%25AE"}), 9,
       "/mobile/plugin/1/browser.jsp?type=3", false, "项目", {"3", "4"}},
      {"the page's own escapes stay in its path",
       link({"/mobile/plugin/1/browser.jsp?type=4&name=%E5%BC%A0%20%26", "2", "", "f", "a", "b"}), 8,
       "/mobile/plugin/1/browser.jsp?type=4&name=%E5%BC%A0%20%26", false, std::nullopt, {}},
      // Escaped once only: "%2525" is the id "%25", and an escaped comma
      // stays inside its id.
      {"escaped preset ids are decoded once",
       link({"/mobile/plugin/1/browser.jsp?type=5", "1", "%E5%BC%A0,a%2Cb,50%2525", "f", "a", "b"}), 8,
       "/mobile/plugin/1/browser.jsp?type=5", false, std::nullopt, {"张", "a,b", "50%25"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto read = BrowseLink::read(c.link);
    EXPECT_TRUE(read.usable());
    EXPECT_EQ(read.fieldCount, c.fields);
    EXPECT_EQ(read.requestPath, c.path);
    EXPECT_EQ(read.singleChoice(), c.single);
    EXPECT_EQ(read.title, c.title);
    EXPECT_EQ(read.presetIds, c.presets);
  }
}

// Path, mode and presets must all be present, which takes five fields. The colon text here stops
// after the mode and has four; the link built from a path alone has three.
TEST(BrowseLinkTest, ALinkOfFewerThanFiveFieldsIsNotUsable) {
  for (const std::string& text : std::vector<std::string>{"nimbra:Browser:/mobile/plugin/1/browser.jsp?type=1:0",
                                                         link({"/mobile/plugin/1/browser.jsp?type=1"}), ""}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(BrowseLink::read(text).usable());
  }
}

// ---------------------------------------------------------------------------
// The request

class BrowseRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& settings = Session::current().settings();
    settings.setServerProtocol("https");
    settings.setServerIP("oa.example.com");
    settings.setServerPort("");
    settings.setServerContext("oa");
  }
  static std::string render(const std::string& keyword, const std::string& pageNo = "1") {
    // The page path already carries a query, "?type=5", so the paging has to be joined to it with
    // "&" and not with a second "?".
    auto request = contacts::BrowseServer::pageRequest(Session::current(), "/mobile/plugin/1/browser.jsp?type=5",
                                               pageNo, keyword);
    // "KEY" is offered as the session key when the address is rendered. None of the expected
    // addresses contains it, so a key that slipped into the page request would fail the
    // comparison.
    return request.url.render("KEY");
  }
};

TEST_F(BrowseRequestTest, AddressIsTheServerBaseThePagesPathAndThePaging) {
  // An empty keyword adds no parameter at all, not an empty "keyword=".
  EXPECT_EQ(render(""), "https://oa.example.com/oa/mobile/plugin/1/browser.jsp?type=5&pageno=1&pageSize=20");
  EXPECT_EQ(render("", "3"), "https://oa.example.com/oa/mobile/plugin/1/browser.jsp?type=5&pageno=3&pageSize=20");
  // The address alone does not show how the request is sent, so the whole request is rendered too
  // and its headers, timeout and certificate policy are read from that.
  auto request = contacts::BrowseServer::pageRequest(Session::current(), "/mobile/plugin/1/browser.jsp?type=5",
                                             "1", "");
  EXPECT_FALSE(request.carriesSessionKey());
  const auto sent = request.render("KEY");
  EXPECT_EQ(sent.url.find("sessionkey"), std::string::npos);
  // std::nullopt means that the header is absent; a header with an empty value would not pass.
  EXPECT_EQ(platform::headerValue(sent.headers, "Accept-Language"), std::nullopt);
  EXPECT_EQ(sent.timeout, Session::current().requestTimeOut());
  EXPECT_EQ(sent.certificatePolicy, platform::CertificatePolicy::PinOnFirstUse);
}

// The server reads the keyword as GB18030, so 张 must be sent as the two bytes D5 C5 and not as its
// three UTF-8 bytes E5 BC A0. Characters with a meaning in a query are escaped as well.
TEST_F(BrowseRequestTest, KeywordIsOneComponentInGb18030) {
  struct Case {
    std::string keyword;
    std::string escaped;
  };
  // Left bare, the "&" in "R&D+1" would end the keyword after "R", and the "+" could be read as a
  // space. The "#" in the last keyword would cut off the rest as a fragment.
  const std::vector<Case> cases = {
      {"张三", "%D5%C5%C8%FD"},
      {"R&D+1", "R%26D%2B1"},
      {"a=b?c#d/e", "a%3Db%3Fc%23d%2Fe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keyword);
    const std::string text = render(c.keyword);
    EXPECT_EQ(text, "https://oa.example.com/oa/mobile/plugin/1/browser.jsp?type=5&pageno=1&pageSize=20&keyword=" +
                        c.escaped);
    // One keyword, whole, and nothing else changed.
    const auto url = platform::url::parse(text);
    ASSERT_TRUE(url);
    int keywords = 0;
    // The comparison counts as 0 or 1, so the sum is the number of items named "keyword".
    for (const auto& [name, value] : url->queryItems()) keywords += name == "keyword";
    EXPECT_EQ(keywords, 1);
    // The four items are type, pageno, pageSize and keyword. A fifth would mean that part of the
    // keyword had been read as a parameter of its own.
    EXPECT_EQ(url->queryItems().size(), 4u);
    EXPECT_EQ(url->fragment, "");
  }
}

// ---------------------------------------------------------------------------
// Pages

TEST(BrowseListModelTest, MoreRowAsksTheNextPageOnlyWhenIdleAndThereIsOne) {
  // Mode "1" is multiple choice and the preset field is empty, so nothing but the paging
  // influences this model.
  BrowseListModel model(BrowseLink::read(link({"/p?type=1", "1", "", "f", "a", "b"})));
  const auto first = model.firstPage();
  EXPECT_EQ(first.page, "1");
  EXPECT_EQ(first.keyword, "");
  EXPECT_TRUE(model.overlayShown());
  EXPECT_TRUE(model.isLoading());
  EXPECT_FALSE(model.moreRowShown()) << "a request runs";
  // The text is the same while a request runs and while another page merely waits. The total
  // appears only once the last page is in.
  EXPECT_EQ(model.moreRowText(), platform::localizedString("Loading"));

  EXPECT_EQ(model.replied(first, replyWith(page(range(1, 20), "1", 2))).kind, BrowseListModel::Outcome::Rows);
  EXPECT_FALSE(model.overlayShown());
  EXPECT_FALSE(model.isLoading());
  EXPECT_TRUE(model.tableShown());
  EXPECT_EQ(model.rows().size(), 20u);
  EXPECT_EQ(model.moreRowText(), platform::localizedString("Loading")) << "more pages wait";

  const auto second = model.moreRowShown();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->page, "2");
  EXPECT_FALSE(model.moreRowShown()) << "page 2 is under way";
  // `hasNext` "0" alone ends the paging; the nextPage of 3 in the same reply is not followed.
  model.replied(*second, replyWith(page(range(21, 25), "0", 3)));
  EXPECT_EQ(model.rows().size(), 25u);
  EXPECT_FALSE(model.moreRowShown()) << "no more pages";
  EXPECT_EQ(model.moreRowText(), total(25));
}

// An empty result is still a good page: the table appears, holding only the more row. The reply
// has no nextPage, and it may be missing here.
TEST(BrowseListModelTest, AnEmptyPageShowsOnlyTheTotal) {
  BrowseListModel model(BrowseLink::read(link({"/p?type=1", "1", "", "f", "a", "b"})));
  const auto first = model.firstPage();
  model.replied(first, replyWith(R"({"result": [], "hasNext": "0"})"));
  EXPECT_TRUE(model.tableShown());
  EXPECT_TRUE(model.rows().empty());
  EXPECT_EQ(model.moreRowText(), total(0));
  EXPECT_EQ(model.chosenCount(), 0u);
}

// One row reads "1 item", as the module lists count it.
TEST(BrowseListModelTest, ASingleRowIsCountedInTheSingular) {
  BrowseListModel model(BrowseLink::read(link({"/p?type=1", "1", "", "f", "a", "b"})));
  const auto first = model.firstPage();
  model.replied(first, replyWith(page(range(1, 1), "0", 1)));
  ASSERT_EQ(model.rows().size(), 1u);
  // Compared with fixed words, because total(1) would put the same suffix after 1 as after 25.
  EXPECT_EQ(model.moreRowText(), "Total 1 item");
}

TEST(BrowseListModelTest, PullDownRaisesItsOwnCounterAndRowsComeOnce) {
  BrowseListModel model(BrowseLink::read(link({"/p?type=1", "1", "", "f", "a", "b"})));
  model.replied(model.firstPage(), replyWith(page(range(1, 20), "1", 2)));
  // The counter of the pull-down starts from the first page and rises with each pull: the first
  // gives "2" and the second "3", although no reply has come in between to name a next page.
  const auto pulled = model.pullDown();
  EXPECT_EQ(pulled.page, "2");
  EXPECT_TRUE(model.isReloading());
  // A pull-down does not wait for a running request.
  EXPECT_EQ(model.pullDown().page, "3");
  // Reloading ends through this call and not through a reply; neither pull has been answered at
  // this point. The caller must make it, or the model goes on reloading.
  model.pullDownEnded();
  EXPECT_FALSE(model.isReloading());
  // Page 2 arrives, then page 1 again: its rows are listed once.
  model.replied(pulled, replyWith(page(range(21, 40), "1", 3)));
  // Rows 1 to 20 are listed already. They are recognised by their ids and not added again, so the
  // count stays 40 and "40" remains the last row.
  model.replied(model.reload(), replyWith(page(range(1, 20), "1", 2)));
  EXPECT_EQ(ids(model.rows()).size(), 40u);
  EXPECT_EQ(ids(model.rows()).back(), "40");
}

// ---------------------------------------------------------------------------
// Presets and choice

TEST(BrowseListModelTest, PresetsOnPageTwoAreChosenWhenItArrivesInEitherMode) {
  // In single mode the limit of one applies to touches only. Presets come from the link, and both
  // "3" and "4" stay chosen there as well.
  for (const std::string mode : {"1", "0"}) {
    SCOPED_TRACE("mode " + mode);
    BrowseListModel model(BrowseLink::read(link({"/p?type=1", mode, "3,4", "f", "a", "b"})));
    // The ids 10 to 29 contain neither preset, so nothing is chosen yet. The presets have to be
    // kept until a page brings their rows.
    model.replied(model.firstPage(), replyWith(page(range(10, 29), "1", 2)));
    EXPECT_EQ(model.chosenCount(), 0u);
    // The request is taken without a check, which holds only because the page before said
    // `hasNext` "1" and no other request runs.
    model.replied(*model.moreRowShown(), replyWith(page({3, 4, 5, 6, 7}, "1", 3)));
    EXPECT_EQ(model.getSelectedID(), (std::vector<std::string>{"3", "4"}));
  }
}

TEST(BrowseListModelTest, APresetRowTheUserUnchoseStaysUnchosen) {
  BrowseListModel model(BrowseLink::read(link({"/p?type=1", "1", "3,4", "f", "a", "b"})));
  model.replied(model.firstPage(), replyWith(page(range(10, 29), "1", 2)));
  model.replied(*model.moreRowShown(), replyWith(page({3, 4, 5}, "1", 3)));
  // `choose` takes a row's place in the list, not its id. The first page fills places 0 to 19, so
  // place 20 is the first row of the second page.
  model.choose(20);  // row "3"
  EXPECT_EQ(model.getSelectedID(), (std::vector<std::string>{"4"}));
  // A further page must not apply the presets to rows that are already listed, or "3" would be
  // chosen again against the user's wish.
  model.replied(*model.moreRowShown(), replyWith(page({30, 31}, "0", 4)));
  EXPECT_EQ(model.getSelectedID(), (std::vector<std::string>{"4"}));
  // Even an error reply leaves the choice as the user made it.
  model.replied(model.reload(), replyWith(R"({"error": "x", "errorno": "001"})"));
  EXPECT_EQ(model.getSelectedID(), (std::vector<std::string>{"4"}));
}

TEST(BrowseListModelTest, ChoosingInEachMode) {
  struct Case {
    std::string name;
    std::string mode;
    std::vector<size_t> touches;
    std::vector<std::string> chosen;
  };
  // `touches` are places and `chosen` are ids, one higher. In {2, 0, 2} the touches choose "3",
  // add "1" and then drop "3", which leaves {"1"}. Five rows fill places 0 to 4, so place 5 is the
  // more row and is ignored.
  const std::vector<Case> cases = {
      {"single: a second row replaces the first", "0", {0, 1}, {"2"}},
      {"single: touching the chosen row again unchooses it", "0", {1, 1}, {}},
      {"multiple: rows in the order touched", "1", {2, 0}, {"3", "1"}},
      {"multiple: a second touch unchooses", "1", {2, 0, 2}, {"1"}},
      {"the more row takes no touch", "1", {5}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BrowseListModel model(BrowseLink::read(link({"/p?type=1", c.mode, "", "f", "a", "b"})));
    model.replied(model.firstPage(), replyWith(page(range(1, 5), "0", 2)));
    for (size_t row : c.touches) model.choose(row);
    EXPECT_EQ(model.getSelectedID(), c.chosen);
    // getSelectedID gives only the ids and `answer` the whole rows; both must describe the same
    // choice.
    EXPECT_EQ(model.answer().size(), c.chosen.size());
  }
}

TEST(BrowseListModelTest, RowsKeepEveryKeyAndCompareByTheirIdsText) {
  BrowseListModel model(BrowseLink::read(link({"/p?type=1", "1", "7", "f", "a", "b"})));
  // The ids come once as a number and once as text, and `hasNext` is a number here. All of them
  // are compared as text, so 0 reads as "0" and ends the paging.
  model.replied(model.firstPage(),
                replyWith(R"({"result": [{"id": 7, "show1": "A", "unit": "box"}, {"id": "8", "show1": "B"}],
                              "hasNext": 0, "nextPage": 2})"));
  ASSERT_EQ(model.chosenCount(), 1u) << "the preset \"7\" names the id 7";
  // The answer returns the row as the server sent it: the id is still the number 7, and "unit" has
  // come along untouched. Turning ids into text is for comparing only.
  EXPECT_EQ(model.answer()[0], (Value{{"id", 7}, {"show1", "A"}, {"unit", "box"}}));
  EXPECT_EQ(model.hasNext(), "0");
  EXPECT_FALSE(model.moreRowShown());
}

// ---------------------------------------------------------------------------
// Failures

TEST(BrowseListModelTest, EveryReplyEndsLoadingAndFailuresSayIt) {
  struct Case {
    std::string name;
    platform::Result<contacts::BrowsePage> reply;
    BrowseListModel::Outcome::Kind kind;
  };
  // An error object arrives with status 200 like a good page, so it has to be told by its content.
  // A cancelled request is the one case that must stay silent, since there is nothing to report to
  // the user.
  const std::vector<Case> cases = {
      {"an expired session is a read error", replyWith(R"({"error": "会话已过期", "errorno": "005"})"),
       BrowseListModel::Outcome::ReadError},
      {"an HTML page", replyWith("<html><body>500</body></html>", "text/html"), BrowseListModel::Outcome::ReadError},
      {"JSON that is no object", replyWith("[1, 2]"), BrowseListModel::Outcome::ReadError},
      {"no answer", failedWith(platform::http_error::kCannotConnect), BrowseListModel::Outcome::ReadError},
      {"cancelled", failedWith(platform::http_error::kCancelled), BrowseListModel::Outcome::Silent},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BrowseListModel model(BrowseLink::read(link({"/p?type=1", "1", "", "f", "a", "b"})));
    model.replied(model.firstPage(), replyWith(page(range(1, 20), "1", 2)));
    // The failure is tried on the second page, so there are rows and a paging position that it
    // could damage.
    const auto more = model.moreRowShown();
    ASSERT_TRUE(more);
    const auto outcome = model.replied(*more, c.reply);
    EXPECT_EQ(outcome.kind, c.kind);
    if (c.kind == BrowseListModel::Outcome::ReadError) { EXPECT_FALSE(outcome.words.empty()); }
    EXPECT_FALSE(model.isLoading());
    EXPECT_FALSE(model.overlayShown());
    EXPECT_EQ(model.rows().size(), 20u) << "the rows stay";
    // Paging goes on.
    const auto again = model.moreRowShown();
    ASSERT_TRUE(again);
    // The failed reply must not move the paging on. If it did, page 3 would be asked next and the
    // rows of page 2 would never be listed.
    EXPECT_EQ(again->page, "2");
  }
}

TEST(BrowseListModelTest, AFailedFirstPageHidesTheOverlayAndShowsNoTable) {
  BrowseListModel model(BrowseLink::read(link({"/p?type=1", "1", "", "f", "a", "b"})));
  const auto outcome = model.replied(model.firstPage(), replyWith("<html></html>", "text/html"));
  EXPECT_EQ(outcome.kind, BrowseListModel::Outcome::ReadError);
  EXPECT_FALSE(model.overlayShown());
  // The table depends on a first page that could be read. An empty page shows it, a failed one
  // does not.
  EXPECT_FALSE(model.tableShown());
}

// ---------------------------------------------------------------------------
// Search

TEST(BrowseListModelTest, SearchAsksOnTheButtonAndClearingBringsTheListBack) {
  BrowseListModel model(BrowseLink::read(link({"/p?type=1", "1", "", "f", "a", "b"})));
  model.replied(model.firstPage(), replyWith(page(range(1, 20), "1", 2)));
  model.replied(*model.moreRowShown(), replyWith(page(range(21, 25), "0", 3)));
  // Kept before the search starts, so the rows can be compared with it once the search is cleared.
  const auto listed = ids(model.rows());

  // Typed text alone switches the model to searching; a request is made only by searchPressed.
  model.searchTextChanged("row2");
  EXPECT_TRUE(model.isSearch());
  EXPECT_FALSE(model.isLoading()) << "typing asks nothing";
  const auto search = model.searchPressed("row2");
  EXPECT_EQ(search.page, "1");
  EXPECT_EQ(search.keyword, "row2");
  // The list already holds 2, 20 and 21, yet the search shows them. The rule that a row is listed
  // once applies to the search rows by themselves, and these replace the list only in what `rows`
  // returns.
  model.replied(search, replyWith(page({2, 20, 21}, "1", 2)));
  EXPECT_EQ(ids(model.rows()), (std::vector<std::string>{"2", "20", "21"}));
  // The more row pages on through the search.
  const auto more = model.moreRowShown();
  ASSERT_TRUE(more);
  EXPECT_EQ(more->keyword, "row2");
  model.replied(*more, replyWith(page({22}, "0", 3)));
  EXPECT_EQ(ids(model.rows()), (std::vector<std::string>{"2", "20", "21", "22"}));

  // A search reply that comes after the search was cleared stays out.
  const auto late = model.searchPressed("row2");
  // The search is cleared while its request still runs. The model has to match the late reply to
  // its request, or row "2" would turn up in a list that is no longer searching.
  model.searchTextChanged("");
  EXPECT_EQ(ids(model.rows()), listed);
  model.replied(late, replyWith(page({2}, "0", 2)));
  EXPECT_EQ(ids(model.rows()), listed);
  EXPECT_EQ(ids(model.listRows()), listed);
  // The list's own paging has come back together with its rows, so the more row counts its 25 and
  // not the rows found.
  EXPECT_EQ(model.moreRowText(), total(25));
}

// ---------------------------------------------------------------------------
// The review list

BrowseRows rowsNamed(const std::vector<std::pair<std::string, std::string>>& rows) {
  // The pairs are taken in the order given, because the order of the rows is part of what the
  // review tests compare.
  BrowseRows out;
  for (const auto& [id, show] : rows) out.push_back({{"id", id}, {"show1", show}});
  return out;
}

TEST(BrowseReviewModelTest, EditsChangeTheBrowseListsChoice) {
  struct Case {
    std::string name;
    std::function<void(BrowseReviewModel&)> edit;
    std::vector<std::string> answer;
  };
  // Places passed to `remove` and `move` count the rows shown. Under the filter "b" only B is
  // left, so remove(0) takes B and not A. move(2, 0) lifts C out and puts it in front, giving C,
  // A, B; it does not swap C with A. The filter "x" shows all three rows, but a move made under it
  // is gone once the filter is cleared.
  const std::vector<Case> cases = {
      {"remove B", [](BrowseReviewModel& r) { r.remove(1); }, {"A", "C"}},
      {"C above A", [](BrowseReviewModel& r) { r.move(2, 0); }, {"C", "A", "B"}},
      {"remove under a filter", [](BrowseReviewModel& r) { r.filter("b"); r.remove(0); r.filter(""); }, {"A", "C"}},
      {"a removed row does not come back with the filter cleared",
       [](BrowseReviewModel& r) { r.remove(0); r.filter("a"); r.filter(""); }, {"B", "C"}},
      {"a move under a filter orders only the rows shown",
       [](BrowseReviewModel& r) { r.filter("x"); r.move(1, 0); r.filter(""); }, {"A", "B", "C"}},
      {"nothing changed", [](BrowseReviewModel&) {}, {"A", "B", "C"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The choice is shared with the review, not handed over as a copy. Edits must therefore reach
    // `chosen` at once, with no step that writes them back.
    auto chosen = std::make_shared<BrowseRows>(rowsNamed({{"A", "xa"}, {"B", "xb"}, {"C", "xc"}}));
    BrowseReviewModel review(chosen);
    c.edit(review);
    EXPECT_EQ(ids(*chosen), c.answer);
    // Every case that sets a filter also clears it at the end, so the rows shown must equal the
    // whole choice again.
    EXPECT_EQ(ids(review.rows()), c.answer);
  }
}

TEST(BrowseReviewModelTest, FilterIgnoresCaseAndShowsEachChosenRowOnce) {
  // Rows 1 and 3 show the same text under different ids. Both must appear, so rows are not merged
  // by what they show. The text is also found inside "Cab", not only at its start.
  auto chosen = std::make_shared<BrowseRows>(rowsNamed({{"1", "Cab"}, {"2", "Dog"}, {"3", "Cab"}}));
  BrowseReviewModel review(chosen);
  for (const std::string text : {"ab", "AB"}) {
    review.filter(text);
    EXPECT_EQ(ids(review.rows()), (std::vector<std::string>{"1", "3"})) << text;
  }
  review.filter("");
  EXPECT_EQ(ids(review.rows()), (std::vector<std::string>{"1", "2", "3"}));
}

TEST(BrowseReviewModelTest, ClearAllEmptiesTheChoice) {
  auto chosen = std::make_shared<BrowseRows>(rowsNamed({{"1", "A"}, {"2", "B"}}));
  BrowseReviewModel review(chosen);
  review.clearAll();
  EXPECT_TRUE(chosen->empty());
  EXPECT_TRUE(review.rows().empty());
  EXPECT_EQ(review.countTitle(), platform::localizedString("Selected(") + "0)");
  // A filter set after clearing must look at the emptied choice. Rows remembered from before would
  // bring "A" back.
  review.filter("A");
  EXPECT_TRUE(review.rows().empty());
}

}  // namespace
}  // namespace nimbra::test
