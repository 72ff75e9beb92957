// How the form tab reads the links the form page follows, and the answers
// it writes back into the page.
#include <gtest/gtest.h>

#include "content/page/PageAnswer.h"
#include "workflow/process/FormLink.h"

namespace workflowtest {
namespace {

using nimbra::workflow::FormCommand;
using nimbra::workflow::FormLinkContext;
using nimbra::workflow::readFormLink;
using platform::Value;
namespace pc = nimbra::page::command;
namespace fc = nimbra::workflow::formcommand;

// Ends in a slash, so the paths appended to it below start without one.
const std::string kServer = "http://127.0.0.1:8080/";
// Split at ':' this link has eight fields, because the empty one between "1" and "setPersons"
// counts. The last three name the page's function and its first two arguments. A row below drops
// the final "x" and the remaining seven fields are refused.
const std::string kPerson = "nimbra:Browser:HRMRESOURCE:1::setPersons:approver:x";
// The same eight fields as the person link, parted by a longer mark instead of ':', again with an
// empty fifth one. The answer built from it calls setBrowse('sign','x',...).
const std::string kBrowse =
    "nimbra@@TYLLKFGF@@Browser@@TYLLKFGF@@/mobile/plugin/1/browser.jsp?type=sign@@TYLLKFGF@@1@@TYLLKFGF@@"
    "@@TYLLKFGF@@setBrowse@@TYLLKFGF@@sign@@TYLLKFGF@@x";
// Serves both as a followed link and as the next-step screen's own address, so one string shows
// both outcomes of the fromRequestid rule.
const std::string kNextStepPage = kServer + "mobile/plugin/1/client.jsp?fromRequestid=5034&module=1&detailid=5033";

// One link with everything its reading must give. An empty command list has two meanings, told
// apart by `load`: with true the web view loads the link itself, with false the link is swallowed.
// `nextStep` comes last with a default, so a row names it just when it plays the next step's
// screen.
struct Case {
  std::string what;
  std::string link;
  std::vector<FormCommand> commands;
  bool load;
  bool nextStep = false;
};

// Flattens the commands into one text, so that their kinds, fields and order are compared together
// and a mismatch prints readably. No commands give an empty string.
std::string describe(const std::vector<FormCommand>& commands) {
  std::string out;
  for (const auto& c : commands) out += nimbra::workflow::describe(c) + " ";
  return out;
}

// The number opening a row's name groups the rows that belong to one rule; several rules have a
// near miss beside the match, such as home.do and home.do#top.
TEST(FormLinkTest, EveryRowOfTheFormsReadingInOrder) {
  const std::vector<Case> cases = {
      {"1 person picker", kPerson, {pc::PersonPicker{kPerson}}, false},
      {"2 attachment data", "nimbra:attachmentsReadyMessage", {fc::AttachmentsReady{}}, false},
      {"3 page finished", "nimbra:PageFinishLoad", {fc::PageFinished{}}, false},
      {"4 opinion panel", "nimbra:inputRemarksign", {fc::InputRemark{}}, false},
      {"5 browse list", kBrowse, {pc::BrowseList{kBrowse}}, false},
      {"5 browse list, ':' form", "nimbra:Browser:/mobile/plugin/1/browser.jsp?t=1:1::setBrowse:a:b",
       {pc::BrowseList{"nimbra:Browser:/mobile/plugin/1/browser.jsp?t=1:1::setBrowse:a:b"}}, false},
      {"6 download.do", kServer + "download.do?fileid=1", {pc::Download{kServer + "download.do?fileid=1"}}, false},
      {"7 document page", kServer + "mobile/plugin/2/view.jsp?detailid=5",
       {fc::DocumentPage{kServer + "mobile/plugin/2/view.jsp?detailid=5"}}, false},
      {"8 a document by its name", kServer + "files/notes.DOCX", {pc::Download{kServer + "files/notes.DOCX"}}, false},
      {"8 a PDF by its name goes to the viewer too", kServer + "files/plan.PDF",
       {pc::Download{kServer + "files/plan.PDF"}}, false},
      {"9 upload", "nimbra:upload:setUpload:0:300:clearUpload", {pc::Upload{"setUpload", "0", "300", "clearUpload"}},
       false},
      {"9 an upload of five fields is no command and loads", "nimbra:upload:setUpload:0:300", {}, true},
      {"10 QR code", "nimbra:QRCode:setQr", {pc::QRCode{"setQr"}}, false},
      // Not loaded as well: the web view would hand the link over a second time.
      {"11 a call goes to the system once", "tel:10086", {pc::SystemLink{"tel://10086"}}, false},
      {"11 a mail goes to the system once", "mailto:demo@example.com", {pc::SystemLink{"mailto://demo@example.com"}},
       false},
      {"11 'hotel:1' inside an address dials nothing", kServer + "x.jsp?name=hotel:1", {}, true},
      {"12 home.do tells the list", kServer + "home.do", {pc::GoBack{}}, false},
      {"12 home.do# is an anchor", kServer + "home.do#top", {}, true},
      {"13 login.do", kServer + "login.do", {}, false},
      {"14 next step", "nimbra:workflow:modle:scope:detailid:5033",
       {fc::NextStep{"nimbra:workflow:modle:scope:detailid:5033"}}, false},
      {"15 fromRequestid in the parent", kNextStepPage, {fc::NextStep{kNextStepPage}}, false},
      {"15 fromRequestid: the next step's own page loads in place", kNextStepPage, {}, true, true},
      {"16 position", "nimbra:gps:savePos", {pc::Position{"savePos"}}, false},
      {"16 a bare nimbra:gps answers nobody", "nimbra:gps", {}, false},
      {"17 a carrier's portal", "http://wap.10086.cn/", {}, false},
      {"18 anything else", kServer + "mobile/plugin/1/other.jsp", {}, true},
      {"a person link of seven fields is refused", "nimbra:Browser:HRMRESOURCE:1::setPersons:approver", {}, false},
      {"a browse link of seven fields is refused",
       "nimbra@@TYLLKFGF@@Browser@@TYLLKFGF@@/mobile/plugin/1/browser.jsp?t@@TYLLKFGF@@1@@TYLLKFGF@@@@TYLLKFGF@@f"
       "@@TYLLKFGF@@a",
       {}, false},
  };
  for (const Case& c : cases) {
    // A fresh context for each row, so that no row inherits another's next-step address.
    FormLinkContext context;
    context.nextStep = c.nextStep;
    // On a next-step screen the link equals the screen's own address and must load in place. Taken
    // as a command there, it would ask for the next step again instead of showing the page.
    context.ownWebURL = c.nextStep ? kNextStepPage : "";
    // The row's host is wap.10086.cn, so the entry has to match more than an identical host. The
    // tel:10086 row shows that the bare number is not caught by it.
    context.refusedPortals = {"10086.cn"};
    const auto read = readFormLink(c.link, context);
    EXPECT_EQ(describe(read.commands), describe(c.commands)) << c.what;
    // Checked beside the commands because a refused link and an ordinary page both give none.
    EXPECT_EQ(read.load, c.load) << c.what;
  }
}

TEST(FormLinkTest, PickerAnswersCarryEveryValueWhole) {
  using nimbra::services::PickedPerson;
  // Ids are joined by commas but names by spaces: 1 and 2 become '1,2', A and B become 'A B'. The
  // closing 0 is the number passed in, written without quotes.
  EXPECT_EQ(nimbra::page::personPickerAnswer(kPerson, {PickedPerson{"1", "A"}, PickedPerson{"2", "B"}}, 0),
            "setPersons('approver','x','1,2','A B',0);");
  // A quote or a backslash in a name used to end the argument.
  EXPECT_EQ(nimbra::page::personPickerAnswer(kPerson, {PickedPerson{"7", "a'b\\"}}, 2),
            "setPersons('approver','x','7','a\\'b\\\\',2);");
  // Unlike the person answer, the browse answer joins the shown texts by commas as well. The quote
  // in the second row must come out as \' or it would end the script's argument early.
  const Value rows = Value::array({Value{{"id", "3"}, {"show1", "印章"}}, Value{{"id", "4"}, {"show1", "x'y"}}});
  EXPECT_EQ(nimbra::workflow::formBrowseAnswer(kBrowse, rows, 0), "setBrowse('sign','x','3,4','印章,x\\'y',0);");
  // An empty choice still gives a call, with two empty arguments, so the page can clear its field.
  EXPECT_EQ(nimbra::workflow::formBrowseAnswer("nimbra:Browser:/mobile/plugin/1/browser.jsp?t=1:1::setBrowse:a:b",
                                               Value::array(), 2),
            "setBrowse('a','b','','',2);");
  // Without its last field the link has seven, and the result is no answer at all rather than a
  // call with an argument missing.
  EXPECT_EQ(nimbra::workflow::formBrowseAnswer("nimbra:Browser:/mobile/plugin/1/browser.jsp?t=1:1::setBrowse:a",
                                               rows, 0),
            std::nullopt);
}

}  // namespace
}  // namespace workflowtest
