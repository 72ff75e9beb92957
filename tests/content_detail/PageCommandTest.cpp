// A followed link read into the commands the item page performs, and the
// answers it writes back, as plain tables: each command with its field
// count, the order in which the tests read a link, and every command with
// quotes, backslashes and line breaks in its fields.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "content/PageBridge.h"
#include "content/page/PageAnswer.h"
#include "content/page/PageCommand.h"
#include "platform/base/Value.h"

namespace nimbra::page {
namespace command {
// Test messages show commands by name and fields.
void PrintTo(const PageCommand& c, std::ostream* os) { *os << describe(c); }
}  // namespace command
// GoogleTest finds PrintTo through the namespace of the printed type, so the function has to stay
// here and not move into the unnamed namespace below. Without it a failed comparison would print
// raw bytes.
void PrintTo(const PageLink& link, std::ostream* os) {
  *os << (link.load ? "load" : "keep") << " [";
  for (const auto& c : link.commands) *os << describe(c) << " ";
  *os << "]";
}
}  // namespace nimbra::page

namespace {

using namespace nimbra::page;
namespace c = nimbra::page::command;
using Commands = std::vector<PageCommand>;
using platform::Value;

// Module "3" makes this an ordinary item page, in contrast to the workflow search further down.
// The second member lists the host suffixes the page refuses.
const LinkContext kItemPage{"3", {"portal-a.example", "portal-b.example", "portal-c.example"}};
// The closing slash matters: paths are appended to it without one of their own.
const std::string kServer = "http://oa.example:8080/";

TEST(PageCommandReading, EachLinkReadsAsItsCommands) {
  struct Case {
    std::string link;
    Commands commands;
    bool load;
  };
  const std::vector<Case> cases = {
      // Served by the client: the reading ends there.
      {"nimbra:Browser:HRMRESOURCE:0:12:setPerson:a:b",
       {c::PersonPicker{"nimbra:Browser:HRMRESOURCE:0:12:setPerson:a:b"}},
       false},
      {"nimbra@@TYLLKFGF@@Browser@@TYLLKFGF@@/mobile/plugin/1/browser.jsp?t=1@@TYLLKFGF@@x",
       {c::BrowseList{"nimbra@@TYLLKFGF@@Browser@@TYLLKFGF@@/mobile/plugin/1/browser.jsp?t=1@@TYLLKFGF@@x"}}, false},
      {"nimbra:handWrite:2:done", {c::HandWrite{{"nimbra", "handWrite", "2", "done"}}}, false},
      {kServer + "download.do?fileid=1&filename=a.pdf", {c::Download{kServer + "download.do?fileid=1&filename=a.pdf"}},
       false},
      {kServer + "files/agenda.PDF", {c::Document{kServer + "files/agenda.PDF"}}, false},
      {kServer + "files/minutes.Docx", {c::Document{kServer + "files/minutes.Docx"}}, false},
      // Handed to the system once, by the link's own scheme only; not loaded
      // after (that would hand it over again), and read on as any link.
      {"tel:01088886666", {c::SystemLink{"tel://01088886666"}}, false},
      {"mailto:office@example.com", {c::SystemLink{"mailto://office@example.com"}}, false},
      {"tel:1?body=sms:2", {c::SystemLink{"tel://1?body=sms:2"}}, false},
      {kServer + "people.jsp?name=hotel:5", {}, true},
      {"tel:1:nimbra:handWrite:2:f",
       {c::SystemLink{"tel://1:nimbra:handWrite:2:f"}, c::HandWrite{{"tel", "1", "nimbra", "handWrite", "2", "f"}}},
       false},
      // Pages the client serves or refuses.
      {kServer + "home.do", {c::GoBack{}}, false},
      {kServer + "home.do#top", {}, true},
      {kServer + "login.do", {}, false},
      {kServer + "login.do?back=mobile/plugin/2/content.jsp", {c::ContentPage{}}, false},
      {kServer + "mobile/plugin/2/content.jsp?id=1", {c::ContentPage{}}, true},
      {kServer + "mobile/plugin/1/view.jsp?detailid=5035",
       {c::OpenProcess{kServer + "mobile/plugin/1/client.jsp?detailid=5035"}}, false},
      {kServer + "mobile/plugin/6/view.jsp?a=1&detailid=5&detailid=9&x=2", {c::OpenItem{"9"}}, false},
      {kServer + "mobile/plugin/6/view.jsp?detailid=5", {}, true},  // needs "&detailid="
      {"http://wap.portal-b.example/", {}, false},
      {"http://nimbra/workflow?detailid=77&module=1", {c::WorkflowLink{"http://nimbra/workflow?detailid=77&module=1"}},
       false},
      // Commands with exactly their own number of fields.
      {"nimbra:palette:saveSign", {c::Palette{"saveSign"}}, false},
      {"nimbra:palette:saveSign:x", {}, true},
      {"nimbra:palette:", {c::Palette{""}}, false},
      {"nimbra:speech:saveVoice:voiceKey", {c::Speech{"saveVoice", "voiceKey"}}, false},
      {"nimbra:speech:saveVoice", {}, true},
      {"nimbra:play:voiceKey", {c::Play{"voiceKey"}}, false},
      {"nimbra:upload:setUpload:0:300:clearUpload", {c::Upload{"setUpload", "0", "300", "clearUpload"}}, false},
      {"nimbra:upload:setUpload:0:300", {}, true},
      {"nimbra:gps:savePos", {c::Position{"savePos"}}, false},
      {"nimbra:gps:savePos:x", {}, true},
      {"nimbra:showBlogLocation:1001", {c::Map{"1001"}}, false},
      {"nimbra:QRCode:saveQr", {c::QRCode{"saveQr"}}, false},
      {"nimbra:gps:a%3Ab", {c::Position{"a%3Ab"}}, false},  // escapes stay
      // The workflow request's page: the tests after it read its client page.
      {kServer + "mobile/plugin/1/view.jsp?next=nimbra/workflow",
       {c::OpenProcess{kServer + "mobile/plugin/1/client.jsp?next=nimbra/workflow"},
        c::WorkflowLink{kServer + "mobile/plugin/1/client.jsp?next=nimbra/workflow"}},
       false},
      {kServer + "mobile/plugin/3/comments.jsp?detailid=1", {}, true},
  };
  // Commands, their order and the load flag are compared together, because one link can match
  // several tests. "login.do?back=mobile/plugin/2/content.jsp" is kept from loading by its first
  // part and still yields ContentPage by its second. "home.do" must end the link, so "#top" turns
  // it into an ordinary page. With two "&detailid=" the last one wins and is cut at the next "&",
  // which gives "9" and not "9&x=2".
  for (const Case& t : cases) {
    SCOPED_TRACE(t.link);
    EXPECT_EQ(readPageLink(t.link, kItemPage), (PageLink{t.commands, t.load}));
  }
}

TEST(PageCommandReading, TheWorkflowSearchOpensRequestPagesAsPages) {
  // In the search's module the links that would otherwise open a process or an item produce no
  // command at all and simply load.
  const LinkContext search{"-2", {}};
  for (const std::string path : {"mobile/plugin/1/view.jsp?detailid=5035", "mobile/plugin/6/view.jsp?a=1&detailid=5"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(readPageLink(kServer + path, search), (PageLink{{}, true}));
    // The leading blank in " -2" does no harm because the module is compared as a number. The
    // "-20" below guards the other side: comparing just the beginning of the text would take it
    // for the search.
    EXPECT_EQ(readPageLink(kServer + path, {" -2", {}}).load, true) << "the module is read as a number";
    EXPECT_EQ(readPageLink(kServer + path, {"-20", {}}).load, false);
  }
}

TEST(PageCommandReading, HandwritingNamesItsUploadTypeWithFourFields) {
  // The upload type is the third field, but only when a fourth follows. With three fields the
  // third is not a type, so the answer is nullopt and not "x".
  EXPECT_EQ((c::HandWrite{{"nimbra", "handWrite", "2", "done"}}.uploadType()), "2");
  EXPECT_EQ((c::HandWrite{{"nimbra", "handWrite", "x"}}.uploadType()), std::nullopt);
}

// Every command with a quote, a backslash and a line break in its fields:
// read as they stand, and answered only in escaped form (or not at all,
// when the function a link names is no plain name).
TEST(PageCommandFields, QuotesBackslashesAndLineBreaksStayValuesOfTheirCommands) {
  // The value has no colon, no "&" and no separator token, so placing it in a field leaves the
  // number of fields unchanged. Each command is thus still recognised, and the tests below are
  // about the content alone.
  const std::string odd = "a'b\\c\nd";  // a'b\c<newline>d
  // This is the same value as a script literal: quote and backslash each gain a backslash, and the
  // line break becomes the two characters \n.
  const std::string escaped = "'a\\'b\\\\c\\nd'";
  struct Case {
    std::string link;
    PageCommand command;
  };
  const std::vector<Case> cases = {
      {"nimbra:Browser:HRMRESOURCE:0:12:setPerson:" + odd + ":" + odd,
       c::PersonPicker{"nimbra:Browser:HRMRESOURCE:0:12:setPerson:" + odd + ":" + odd}},
      {"nimbra@@TYLLKFGF@@Browser@@TYLLKFGF@@/mobile/plugin/1/browser.jsp?q=" + odd,
       c::BrowseList{"nimbra@@TYLLKFGF@@Browser@@TYLLKFGF@@/mobile/plugin/1/browser.jsp?q=" + odd}},
      {"nimbra:handWrite:" + odd + ":done", c::HandWrite{{"nimbra", "handWrite", odd, "done"}}},
      {kServer + "download.do?name=" + odd, c::Download{kServer + "download.do?name=" + odd}},
      {kServer + "files/" + odd + ".pdf", c::Document{kServer + "files/" + odd + ".pdf"}},
      {kServer + "mobile/plugin/1/view.jsp?x=" + odd, c::OpenProcess{kServer + "mobile/plugin/1/client.jsp?x=" + odd}},
      {kServer + "mobile/plugin/6/view.jsp?a=1&detailid=" + odd + "&b=2", c::OpenItem{odd}},
      {"nimbra:palette:" + odd, c::Palette{odd}},
      {"nimbra:speech:" + odd + ":" + odd, c::Speech{odd, odd}},
      {"nimbra:play:" + odd, c::Play{odd}},
      {"nimbra:upload:" + odd + ":" + odd + ":" + odd + ":" + odd, c::Upload{odd, odd, odd, odd}},
      {"nimbra:gps:" + odd, c::Position{odd}},
      {"nimbra:showBlogLocation:" + odd, c::Map{odd}},
      {"nimbra:QRCode:" + odd, c::QRCode{odd}},
      {"http://nimbra/workflow?q=" + odd, c::WorkflowLink{"http://nimbra/workflow?q=" + odd}},
      {"sms:" + odd, c::SystemLink{"sms://" + odd}},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(describe(t.command));
    // Reading must hand the fields on unescaped. Escaping happens once, when an answer is written;
    // doing it here as well would double each backslash.
    const PageLink read = readPageLink(t.link, kItemPage);
    // The assertion ends the test before front() is called on an empty list, which would be
    // undefined.
    ASSERT_FALSE(read.commands.empty());
    EXPECT_EQ(read.commands.front(), t.command);
  }

  // What goes back to a page: the values escaped, a function that is no
  // plain name refused.
  const std::string picker = "nimbra:Browser:HRMRESOURCE:0:12:setPerson:" + odd + ":" + odd;
  // The picker link is split at colons: field 5 names the function, and fields 6 and 7 are the two
  // elements passed first. Then come the chosen ids, the names and the number given as last
  // argument.
  EXPECT_EQ(personPickerAnswer(picker, {{"12", odd}}, 0),
            "setPerson(" + escaped + "," + escaped + ",'12'," + escaped + ",0);");
  // A function name cannot be quoted, since it stands in the script as code. Where a value would
  // be escaped, an unusable name means no script at all.
  EXPECT_EQ(personPickerAnswer("nimbra:Browser:HRMRESOURCE:0:12:" + odd + ":a:b", {{"12", "P"}}, 0), std::nullopt);
  // A browse link has the same layout as a picker link, function in field 5 and elements in 6 and
  // 7, but it is split at the long separator. Colons inside its fields are therefore harmless.
  const std::string browse =
      "nimbra@@TYLLKFGF@@Browser@@TYLLKFGF@@/p@@TYLLKFGF@@1@@TYLLKFGF@@0@@TYLLKFGF@@setBrowse@@TYLLKFGF@@" + odd +
      "@@TYLLKFGF@@d";
  EXPECT_EQ(browseListAnswer(browse, Value::array({{{"id", odd}, {"show1", "B"}}}), 2),
            "setBrowse(" + escaped + ",'d'," + escaped + ",'B',2);");
  // The reply is not JSON here, so it goes back as a string literal. This answer has no closing
  // ";", unlike the picker's.
  EXPECT_EQ(handwritingAnswer({"nimbra", "handWrite", "2", "done"}, odd), "done(" + escaped + ")");
  // The reply "{}" is valid JSON, so the refusal comes from the function name alone.
  EXPECT_EQ(handwritingAnswer({"nimbra", "handWrite", "2", odd}, "{}"), std::nullopt);
  // The prefix "nimbra:upload:" is joined to the key inside the literal, and the address is
  // escaped separately as the second argument.
  EXPECT_EQ(paletteAnswer("save", odd, "http://x/?k=" + odd),
            "save('nimbra:upload:a\\'b\\\\c\\nd','http://x/?k=a\\'b\\\\c\\nd');");
  EXPECT_EQ(paletteAnswer(odd, "k1", "http://x/"), std::nullopt);
  EXPECT_EQ(speechAnswer("saveVoice", odd), "saveVoice('nimbra:upload:a\\'b\\\\c\\nd');");
  EXPECT_EQ(speechAnswer(odd, "k"), std::nullopt);
  // The odd text is an element id here, not a function name. It sits inside the quoted selector,
  // so it is escaped and a script is still produced.
  EXPECT_EQ(elementValueScript(odd), "$('#a\\'b\\\\c\\nd').val();");
  EXPECT_EQ(positionAnswer("savePos", odd), "savePos(" + escaped + ");");
  EXPECT_EQ(positionAnswer(odd, "1,2"), std::nullopt);
  EXPECT_EQ(qrCodeAnswer("saveQr", odd), "saveQr(" + escaped + ");");
  EXPECT_EQ(qrCodeAnswer(odd, "text"), std::nullopt);
  // The file name comes first, then the prefixed key, then the last value as it was given, each in
  // a literal of its own.
  EXPECT_EQ(uploadDoneAnswer("setPic", odd, odd, odd),
            "setPic(" + escaped + ",'nimbra:upload:a\\'b\\\\c\\nd'," + escaped + ")");
  EXPECT_EQ(uploadDoneAnswer(odd, "a.jpg", "k", "1"), std::nullopt);
  EXPECT_EQ(uploadClearedAnswer("clearPic", odd), "clearPic(" + escaped + ")");
  // The workflow link becomes an address with every odd character escaped.
  const std::string address =
      nimbra::bridge::workflowAddress("http://nimbra/workflow?q=" + odd, kServer + "client.do?m=1");
  // Here the value goes into an address and not a script, so percent escapes are needed. The check
  // is that none of the three raw characters is left.
  EXPECT_EQ(address.find_first_of("'\\\n"), std::string::npos) << address;
}

TEST(PageAnswers, NothingToSayGivesNoScript) {
  struct Case {
    const char* what;
    std::optional<std::string> script;
    std::optional<std::string> expected;
  };
  // The answers are computed while the table is built, so the loop only compares. Two kinds of
  // "nothing" must be kept apart: an empty palette or speech key still calls the page's function
  // with empty strings, whereas an empty position or scan gives nullopt and the page is left
  // alone. An empty upload key becomes '' and not the bare prefix. Picker names are joined with a
  // blank, "P1 P2", while the browse rows' texts are joined with commas, "A,B".
  const Case cases[] = {
      {"two persons",
       personPickerAnswer("nimbra:Browser:HRMRESOURCE:0:12:setPerson:a:b", {{"12", "P1"}, {"15", "P2"}}, 0),
       "setPerson('a','b','12,15','P1 P2',0);"},
      {"a picker link too short", personPickerAnswer("nimbra:Browser:HRMRESOURCE:0:12:setPerson:a", {{"12", "P1"}}, 0),
       std::nullopt},
      {"a stored link that is no browse link", browseListAnswer("nimbra:Browser:a:b:c:f:x:y", Value::array(), 0),
       std::nullopt},
      {"two rows",
       browseListAnswer("n@@TYLLKFGF@@B@@TYLLKFGF@@p@@TYLLKFGF@@1@@TYLLKFGF@@0@@TYLLKFGF@@f@@TYLLKFGF@@c@@TYLLKFGF@@d",
                                    Value::array({{{"id", "3"}, {"show1", "A"}}, {{"id", "4"}, {"show1", "B"}}}), 2),
       "f('c','d','3,4','A,B',2);"},
      {"a handwriting link of three fields", handwritingAnswer({"nimbra", "handWrite", "done"}, "{}"), std::nullopt},
      {"a JSON reply is the object itself", handwritingAnswer({"nimbra", "handWrite", "2", "done"}, R"({"a":1})"),
       R"(done({"a":1}))"},
      {"a palette without a key", paletteAnswer("setImg", "", "http://x/"), "setImg('','');"},
      {"a cleared clip", speechAnswer("saveVoice", ""), "saveVoice('');"},
      {"no position", positionAnswer("savePos", ""), std::nullopt},
      {"no scanned text", qrCodeAnswer("saveQr", ""), std::nullopt},
      {"no function for the text", qrCodeAnswer("", "text"), std::nullopt},
      {"an upload without a key", uploadDoneAnswer("setPic", "a.jpg", "", "2"), "setPic('a.jpg','','2')"},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    EXPECT_EQ(t.script, t.expected);
  }
}

}  // namespace
