// The web page screen's decisions as plain tables: how a followed link
// reads (what the screen does, whether the web view loads it), when the
// back / refresh bar lies under the page, and what the page's menus are.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "content/page/PageAnswer.h"
#include "content/page/PageCommand.h"
#include "content/page/WebPage.h"
#include "platform/base/Value.h"

namespace nimbra::page {
namespace command {
// Test messages show commands by name and fields (defined with the item
// page's reading test).
void PrintTo(const PageCommand& c, std::ostream* os);
}  // namespace command
}  // namespace nimbra::page

namespace {

using namespace nimbra::page;
namespace c = nimbra::page::command;
using Commands = std::vector<PageCommand>;
using platform::Value;

const LinkContext kPortals{"", {"portal-a.example", "portal-b.example", "portal-c.example"}};
const std::string kServer = "http://oa.example:8080/";
const std::string kBrowse8 =
    "nimbra@@TYLLKFGF@@Browser@@TYLLKFGF@@/mobile/plugin/1/browser.jsp?type=161@@TYLLKFGF@@1@@TYLLKFGF@@0"
    "@@TYLLKFGF@@setBrowse@@TYLLKFGF@@c@@TYLLKFGF@@d";

TEST(WebPageLinks, EachLinkReadsAsWhatTheScreenDoesAndWhetherItLoads) {
  struct Case {
    std::string link;
    Commands commands;
    bool load;
  };
  const std::vector<Case> cases = {
      // The list page of an item is never loaded here; an anchor on it is.
      {kServer + "home.do", {}, false},
      {kServer + "home.do?x=1", {}, false},
      {kServer + "home.do#top", {}, true},
      // The carriers' portals: refused, nothing else happens.
      {"http://wap.portal-b.example/index", {}, false},
      // The pickers, with the eight fields their answers read.
      {"nimbra:Browser:HRMRESOURCE:1:12,15:setPerson:a:b",
       {c::PersonPicker{"nimbra:Browser:HRMRESOURCE:1:12,15:setPerson:a:b"}},
       false},
      {kBrowse8, {c::BrowseList{kBrowse8}}, false},
      // Shorter ones would be answered from fields they lack: refused.
      {"nimbra:Browser:HRMRESOURCE:1:12,15:setPerson", {}, false},
      {"nimbra@@TYLLKFGF@@Browser@@TYLLKFGF@@/mobile/plugin/1/browser.jsp?type=161@@TYLLKFGF@@1", {}, false},
      // Attachments go to the viewer.
      {kServer + "Nimbra/App/download.do?fileid=2001", {c::Download{kServer + "Nimbra/App/download.do?fileid=2001"}},
       false},
      // The palette keeps every field for its answer.
      {"nimbra:handWrite:2:setHand", {c::HandWrite{{"nimbra", "handWrite", "2", "setHand"}}}, false},
      {"nimbra:handWrite", {c::HandWrite{{"nimbra", "handWrite"}}}, false},
      // The picture upload with exactly six fields; other counts load.
      {"nimbra:upload:setUpload:0:300:clearUpload", {c::Upload{"setUpload", "0", "300", "clearUpload"}}, false},
      {"nimbra:upload:setUpload:0:300", {}, true},
      {"nimbra:upload:setUpload:0:300:clearUpload:x", {}, true},
      // Commands of the item page only, and pages: loaded.
      {"nimbra:gps:savePos", {}, true},
      {"tel:01088886666", {}, true},
      {kServer + "Nimbra/App/Init.php?m=workPage_Second", {}, true},
      {kServer + "files/agenda.pdf", {}, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.link);
    const PageLink read = readServerPageLink(k.link, kPortals);
    EXPECT_EQ(read.commands, k.commands);
    EXPECT_EQ(read.load, k.load);
  }
}

TEST(WebPageLinks, TheBarComesWithEveryPageButTheFirstAndThoseThatAskForNone) {
  struct Case {
    std::string link;
    bool first;
    bool bar;
  };
  const std::vector<Case> cases = {
      // The first page, whatever its address, shows no bar.
      {kServer + "client.do?method=getpage&module=13&scope=1&detailid=0", true, false},
      {kServer + "Nimbra/App/Init.php?m=workPage_Second", true, false},
      // The pages after it do.
      {kServer + "Nimbra/App/Init.php?m=workPage_Second", false, true},
      {kServer + "client.do?method=getpage&module=13&scope=1&detailid=0", false, true},
      // Unless they say so.
      {kServer + "Nimbra/App/Init.php?m=workPage_Back&backType=1", false, false},
      {kServer + "Nimbra/App/Init.php?m=init_Home_System", false, false},
      {"nimbra:upload:setUpload:0:300:clearUpload", false, false},
      {"nimbra:upload:setUpload:0:300", false, false},
      // Other command links follow the rule too.
      {"nimbra:handWrite:2:setHand", false, true},
      {kServer + "home.do", false, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.link + (k.first ? " (first)" : ""));
    EXPECT_EQ(showsToolBar(k.link, k.first), k.bar);
  }
}

TEST(WebPageLinks, OnlyAJsonArrayWithEntriesIsMenus) {
  const Value two = Value::parse(R"([{"title":"a","icon":"","url":"#a"},{"title":"b","icon":"","url":"#b"}])");
  EXPECT_EQ(pageMenus(two.dump()), two);
  for (const char* none : {"", "[]", "not json", R"({"title":"x"})", "[", "null", "\"[1]\""}) {
    SCOPED_TRACE(none);
    EXPECT_EQ(pageMenus(none), Value::array());
  }
}

// The answers the screen gives its page, from the link read last.
TEST(WebPageLinks, AnswersQuoteEveryValueAndNeedTheirFields) {
  const std::string person = "nimbra:Browser:HRMRESOURCE:1:12,15:setPerson:a:b";
  const std::vector<nimbra::services::PickedPerson> two = {{"1", "A"}, {"2", "B"}};
  EXPECT_EQ(personPickerAnswer(person, two, 0), "setPerson('a','b','1,2','A B',0);");
  EXPECT_EQ(personPickerAnswer(person, {{"7", "a'b\\"}}, 2), "setPerson('a','b','7','a\\'b\\\\',2);");
  EXPECT_EQ(personPickerAnswer("nimbra:Browser:HRMRESOURCE:1:12,15:setPerson", two, 0), std::nullopt);

  const Value rows = Value::parse(R"([{"id":"3","show1":"甲"},{"id":"4","show1":"乙"}])");
  EXPECT_EQ(browseListAnswer(kBrowse8, rows, 0), "setBrowse('c','d','3,4','甲,乙',0);");

  // The palette's reply: the JSON itself, re-serialised; a reply that is no
  // JSON as a string; a link of three fields names no function.
  const std::vector<std::string> hand = {"nimbra", "handWrite", "2", "setHand"};
  EXPECT_EQ(handwritingAnswer(hand, R"({"uploadKey":"K'1"})"), R"(setHand({"uploadKey":"K'1"}))");
  EXPECT_EQ(handwritingAnswer(hand, "it's </script>"), "setHand('it\\'s \\x3C/script>')");
  EXPECT_EQ(handwritingAnswer({"nimbra", "handWrite", "2"}, R"({"uploadKey":"K1"})"), std::nullopt);
}

}  // namespace
