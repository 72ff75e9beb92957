// The form's operations without views: which buttons a list of operations
// gives, what a press runs on the page and in which order, and how the
// page's answer to a submission reads.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/FormPageScripts.h"
#include "workflow/models/OperationBar.h"

namespace {

using nimbra::workflow::BarButton;
using nimbra::workflow::OperationBar;
using nimbra::workflow::OperationEntry;
using nimbra::workflow::OpinionHandOver;
using nimbra::workflow::PressSteps;
using platform::Value;
namespace wf = nimbra::workflow;

// Operation i of the result carries type types[i], the name "op<i>" and the callback "run<i>()".
// The index is thus readable in the script a press evaluates: entries({"0", "1"}) has {"1", "op1",
// "run1()"} second, and "run1();" in a log names that operation.
std::vector<OperationEntry> entries(const std::vector<std::string>& types) {
  std::vector<OperationEntry> out;
  for (size_t i = 0; i < types.size(); ++i)
    out.push_back({types[i], "op" + std::to_string(i), "run" + std::to_string(i) + "()"});
  return out;
}

// Four places, 80 wide, fill the bar. Four operations take one each and leave the More list empty;
// a fifth turns the last place into "More", and the operations from index 3 on move to the list.
// The tag of a button is its index, and pressOperation takes that number.
TEST(OperationBarTest, ButtonsForFourAndForFiveOperations) {
  const auto four = OperationBar::buttonsFor(entries({"0", "1", "4", "5"}));
  ASSERT_EQ(four.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(four[i].frame, platform::Rect(80.0 * static_cast<double>(i), 10, 80, 45)) << i;
    EXPECT_EQ(four[i].tag, static_cast<int>(i));
    EXPECT_FALSE(four[i].more);
    EXPECT_EQ(four[i].title, "op" + std::to_string(i));
  }
  EXPECT_TRUE(OperationBar::moreRows(entries({"0", "1", "4", "5"})).empty());

  const auto fiveEntries = entries({"0", "1", "4", "2", "3"});
  const auto five = OperationBar::buttonsFor(fiveEntries);
  ASSERT_EQ(five.size(), 4u);
  EXPECT_EQ(five[2].frame.origin.x, 160);
  EXPECT_TRUE(five[3].more);
  EXPECT_EQ(five[3].tag, 3);
  EXPECT_EQ(five[3].frame, platform::Rect(240, 10, 80, 45));
  EXPECT_EQ(five[3].image, "X-more.png");
  EXPECT_EQ(five[3].highlighted, "X-more-1.png");
  EXPECT_EQ(five[3].title, "More");
  // The first three operations keep their buttons, so with five entries the rows are those at
  // index 3 and 4, in the order of the page.
  const auto rows = OperationBar::moreRows(fiveEntries);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].name, "op3");
  EXPECT_EQ(rows[1].name, "op4");
}

// Types "2" and "3" share the pictures of "0". An unknown type such as "7" and an empty one give
// two empty names instead of failing.
TEST(OperationBarTest, PicturesByType) {
  struct Case {
    const char* type;
    const char* image;
    const char* highlighted;
  };
  const Case cases[] = {
      {"0", "X-approval.png", "X-approval-1.png"},   {"1", "X-Refused.png", "X-Refused-1.png"},
      {"2", "X-approval.png", "X-approval-1.png"},   {"3", "X-approval.png", "X-approval-1.png"},
      {"4", "X-forwarding.png", "X-forwarding-1.png"}, {"5", "qz.png", "qz1.png"},
      {"7", "", ""},                                  {"", "", ""},
  };
  for (const Case& c : cases) {
    const auto [image, highlighted] = OperationBar::imagesOf(c.type);
    EXPECT_EQ(image, c.image) << c.type;
    EXPECT_EQ(highlighted, c.highlighted) << c.type;
  }
}

TEST(OperationBarTest, EntriesReadFromThePageAnswer) {
  const Value answer = platform::parseJson(
      R"j({"operations":[{"type":0,"name":"批准","callback":"a()"},"junk",{"type":"4","name":"转发","callback":"b()"}]})j");
  // The string "junk" is no operation, yet it keeps its place as an entry with empty texts. Were
  // it dropped, the operation of type "4" would slide from index 2 to 1, and a tag counted by the
  // page's list would run the wrong callback.
  const auto read = OperationBar::entriesOf(answer);
  ASSERT_EQ(read.size(), 3u) << "indexes stay the page's";
  EXPECT_EQ(read[0].type, "0") << "a number read as text";
  EXPECT_EQ(read[0].callback, "a()");
  EXPECT_EQ(read[1].callback, "");
  EXPECT_EQ(read[2].name, "转发");
  // An answer that is null, a bare list, or an object whose "operations" is missing or no list
  // reads as having no operations, without an exception.
  for (const char* bad : {"null", "[]", R"({"operations":"x"})", R"({"other":[]})"})
    EXPECT_TRUE(OperationBar::entriesOf(platform::parseJson(bad)).empty()) << bad;
}

// ---------------------------------------------------------------------------
// Presses: every step in order, the scripts with their exact text.

struct PressLog {
  // Evaluated scripts and the bracketed marks of the native steps go into one list, so a test
  // compares their order against each other and not just their presence.
  std::vector<std::string> events;
  std::map<std::string, std::string> answers;  // script -> answer
  // The returned functions capture this, so the log must stay alive and in place while they are
  // used. With withSteps false just evaluate is assigned.
  PressSteps steps(bool withSteps = true) {
    PressSteps s;
    s.evaluate = [this](const std::string& script) {
      events.push_back(script);
      auto it = answers.find(script);
      // A script without a prepared answer returns an empty text, which the press treats neither
      // as a message nor as a sign that the page is submitting.
      return it == answers.end() ? std::string() : it->second;
    };
    if (!withSteps) return s;
    s.removeCover = [this] { events.push_back("<cover off>"); };
    s.toggleMore = [this] { events.push_back("<more>"); };
    s.showMessage = [this](const std::string& text) { events.push_back("<message " + text + ">"); };
    s.showLoading = [this] { events.push_back("<loading>"); };
    s.closePanel = [this] { events.push_back("<panel closes>"); };
    return s;
  }
};

// A press first hands the opinion to the form and then runs the callback, so the callback finds
// the form filled. Its answer decides what follows: a message, the loading overlay, or going
// straight on to submitResult() and the closing of the panel.
TEST(OperationBarTest, PressesRunTheirScriptsInOrder) {
  const auto four = entries({"0", "1", "4", "5"});
  const auto five = entries({"0", "1", "4", "2", "3"});
  OpinionHandOver withPanel;
  // In the expected script the line break "\r\n" turns into "<br>", the two keys gain the prefix
  // "nimbra:upload:", and imageStr goes in as it is. Without a panel the texts are '' with no
  // prefix, so an absent key can't look like an upload.
  withPanel.opinion = "a\r\nb";
  withPanel.paletteUploadkey = "H";
  withPanel.speechUploadkey = "V";
  withPanel.imageStr = "nimbra:upload:k1;a.png,nimbra:upload:k2;b.png";
  const std::string sign =
      "setSign2Form('a<br>b','nimbra:upload:H','nimbra:upload:V',null,'nimbra:upload:k1;a.png,nimbra:upload:k2;b.png');";
  const std::string empty = "setSign2Form('','','',null,'');";

  struct Case {
    const char* name;
    // A reference, so the lists four and five have to outlive the table.
    const std::vector<OperationEntry>& ops;
    int tag;
    OpinionHandOver handOver;
    std::map<std::string, std::string> answers;
    std::vector<std::string> expected;
  };
  // A message from operation 0 ends the press before submitResult(), and so does "nimbra:Message"
  // without a text, though nothing is shown then. The same message from operation 1 is shown and
  // the submission goes on. Tag 3 depends on the length of the list: with four operations it runs
  // run3() and leaves the cover alone, with five it is "More", so the prepared answer to run3()
  // goes unused.
  const Case cases[] = {
      {"no panel: empty texts", four, 2, {}, {}, {empty, "<cover off>", "run2();", "submitResult();", "<panel closes>"}},
      {"the panel's text, both keys, the uploads", four, 1, withPanel, {},
       {sign, "<cover off>", "run1();", "submitResult();", "<panel closes>"}},
      {"operation 0 refused with a message", four, 0, withPanel, {{"run0();", "nimbra:Message:x"}},
       {sign, "<cover off>", "run0();", "<message x>"}},
      {"operation 1 told a message goes on", four, 1, withPanel, {{"run1();", "nimbra:Message:x"}},
       {sign, "<cover off>", "run1();", "<message x>", "submitResult();", "<panel closes>"}},
      {"a submitting page puts the overlay up", four, 0, {}, {{"run0();", "true"}},
       {empty, "<cover off>", "run0();", "<loading>", "submitResult();", "<panel closes>"}},
      {"operation 3 of four runs itself", four, 3, {}, {{"run3();", "true"}},
       {empty, "run3();", "<loading>", "submitResult();", "<panel closes>"}},
      {"\"More\" hands over and toggles the list", five, 3, withPanel, {{"run3();", "true"}},
       {sign, "<more>", "submitResult();", "<panel closes>"}},
      {"a message without its text shows nothing", four, 0, {}, {{"run0();", "nimbra:Message"}},
       {empty, "<cover off>", "run0();"}},
  };
  for (const Case& c : cases) {
    PressLog log;
    log.answers = c.answers;
    wf::pressOperation(c.ops, c.tag, c.handOver, log.steps());
    EXPECT_EQ(log.events, c.expected) << c.name;
  }
}

TEST(OperationBarTest, ARowOfTheMoreListRunsItsCallbackWithoutAHandOver) {
  const auto five = entries({"0", "1", "4", "2", "3"});
  PressLog log;
  log.answers = {{"run4();", "true"}};
  // Rows count from the first operation behind "More", so row 1 is operation 1 + 3 = 4 and runs
  // run4(). No setSign2Form script comes first, unlike with a button.
  wf::chooseMoreRow(five, 1, log.steps());
  EXPECT_EQ(log.events, (std::vector<std::string>{"<cover off>", "run4();", "<loading>", "submitResult();",
                                                   "<panel closes>"}));
  PressLog message;
  message.answers = {{"run3();", "nimbra:Message:x"}};
  wf::chooseMoreRow(five, 0, message.steps());
  EXPECT_EQ(message.events,
            (std::vector<std::string>{"<cover off>", "run3();", "submitResult();", "<panel closes>"}))
      << "a row's message is not shown";
  // Row 2 would be operation 5 of a list that ends at 4. The press is dropped whole: not even the
  // cover is taken off.
  PressLog outside;
  wf::chooseMoreRow(five, 2, outside.steps());
  EXPECT_TRUE(outside.events.empty());
}

TEST(OperationBarTest, AnOpinionWithQuotesAndBackslashesReachesTheFormWhole) {
  OpinionHandOver handOver;
  handOver.opinion = "d'accord \\ \"x\" </script>";
  handOver.paletteUploadkey = "k'1";
  handOver.imageStr = "nimbra:upload:k;it's.png";
  const std::string script = wf::sign2FormScript(handOver);
  // The page reads one argument per text, whatever the text holds.
  const auto args = nimbra::test::callArguments(script);
  ASSERT_TRUE(args) << script;
  ASSERT_EQ(args->size(), 5u) << script;
  EXPECT_EQ((*args)[0], "d'accord \\ \"x\" </script>");
  EXPECT_EQ((*args)[1], "nimbra:upload:k'1");
  EXPECT_EQ((*args)[2], "");
  // The fourth argument is the bare word null, not a quoted text.
  EXPECT_EQ((*args)[3], "null");
  EXPECT_EQ((*args)[4], "nimbra:upload:k;it's.png");
  EXPECT_EQ(script.find("</"), std::string::npos) << "cannot end a script element";
}

// The message is the third part between colons, so "nimbra:Message:a:b" gives "a" and drops the
// rest. An empty third part is still a message, "", while an answer that has no third part gives
// nullopt; callers must keep the two apart.
TEST(OperationBarTest, MessagesOfAnAnswer) {
  EXPECT_EQ(wf::messageOf("nimbra:Message:请填写签字意见"), "请填写签字意见");
  EXPECT_EQ(wf::messageOf("nimbra:Message:a:b"), "a");
  EXPECT_EQ(wf::messageOf("nimbra:Message"), std::nullopt);
  EXPECT_EQ(wf::messageOf("nimbra:Message:"), "");
  EXPECT_EQ(wf::messageOf("true"), std::nullopt);
}

// ---------------------------------------------------------------------------
// Results

TEST(OperationBarTest, SubmissionResults) {
  // One answer of the page, read together with the address of the form. A followUp of nullopt
  // means that nothing is to be opened afterwards, which differs from a Value that holds just the
  // detail.
  struct Case {
    const char* answer;
    const char* webURL;
    bool success;
    std::optional<Value> followUp;
    std::string reason = "";
  };
  // The fourth part of a "true" answer becomes the detail; without it there is no follow-up, even
  // if the address names a module. Parameters are matched by their whole name, so submodule=9
  // gives no module, and "#top" is cut from scope=3. For a failure the reason is all that follows
  // the first colon: "false:a:b:42" gives "a:b:42". "TRUE" counts as a failure, as the comparison
  // minds the case.
  const Case cases[] = {
      {"true:a:b:42", "http://h/client.do?method=getpage&module=7&scope=12&detailid=1", true,
       Value{{"module", "7"}, {"scope", "12"}, {"detail", "42"}}},
      {"true:a:b:42", "http://h/client.do?method=getpage&detailid=1", true, Value{{"detail", "42"}}},
      {"true:a:b:42", "", true, Value{{"detail", "42"}}},
      {"true:a:b:42", "http://h/x.jsp?submodule=9&scope=3#top", true, Value{{"scope", "3"}, {"detail", "42"}}},
      {"true:a:b", "http://h/client.do?module=7&scope=12", true, std::nullopt},
      {"true", "", true, std::nullopt},
      {"false:locked", "http://h/client.do?module=7", false, std::nullopt, "locked"},
      {"false:a:b:42", "", false, std::nullopt, "a:b:42"},
      {"false", "", false, std::nullopt, ""},
      {"TRUE:a:b", "", false, std::nullopt, "a:b"},
  };
  for (const Case& c : cases) {
    const auto result = wf::readSubmissionResult(c.answer, c.webURL);
    EXPECT_EQ(result.success, c.success) << c.answer << " " << c.webURL;
    EXPECT_EQ(result.followUp, c.followUp) << c.answer << " " << c.webURL;
    EXPECT_EQ(result.reason, c.reason) << c.answer;
  }
}

}  // namespace
