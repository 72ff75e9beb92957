// The answers the item page gives a page: the exact scripts it runs for the
// pickers, the palette, the recorder, the position and the QR scanner, and
// that no value (a name, a scanned text) and no function name taken from a
// link can run code of its own in the page.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/Session.h"
#include "platform/base/RunLoop.h"
#include "tests/support/DetailFixture.h"

namespace detailtest {
namespace {

using nimbra::Session;
using nimbra::services::PickedPerson;

class AnswersTest : public DetailFixture {
 protected:
  void SetUp() override {
    DetailFixture::SetUp();
    page = embeddedPage("3", "4", "8023");
    ASSERT_TRUE(page->detailView);
    settlePage(page);
  }
  bool follow(const std::string& link) {
    // A link of the page itself, as the web view asks about it.
    return page->shouldStartLoad(*page->detailView, {link, platform::WebNavigationType::LinkClicked,
                                                     page->detailView->currentURL()});
  }
  std::vector<std::string> ran() { return scripts(page); }
  std::string key() const { return Session::current().login().resultServerSessionKey(); }

  std::shared_ptr<DetailView> page;
};

TEST_F(AnswersTest, PersonPickerAnswersIdsAndNamesToTheLinksFunction) {
  ASSERT_FALSE(follow("nimbra:Browser:HRMRESOURCE:1:12,15:setPerson:a:b"));
  ASSERT_EQ(pickers.size(), 1u);
  platform::Clock::advance(0.3);
  pickers[0]->delegate.lock()->selectedPerson({{"12", "P1"}, {"15", "P2"}}, 0);
  EXPECT_EQ(ran(), (std::vector<std::string>{"setPerson('a','b','12,15','P1 P2',0);"}));
  // The picker slides away and leaves the page.
  EXPECT_EQ(page->browserView(), nullptr);
  platform::Clock::advance(0.3);
  EXPECT_EQ(pickers[0]->view()->superview(), nullptr);
  EXPECT_EQ(pickers[0]->parentViewController(), nullptr);
}

TEST_F(AnswersTest, PickerAnswersTheLinkStoredLast) {
  ASSERT_FALSE(follow("nimbra:Browser:HRMRESOURCE:0:12:setPerson:a:b"));
  // The page followed another link while the picker was open.
  EXPECT_TRUE(follow("nimbra:note:x:y:z:later:m:n"));
  pickers[0]->delegate.lock()->selectedPerson({{"12", "P1"}}, 2);
  EXPECT_EQ(ran(), (std::vector<std::string>{"later('m','n','12','P1',2);"}));
  // A page it then began to load is the link stored last; it is too short
  // to name the function and its arguments: no answer.
  EXPECT_TRUE(page->detailView->clickLink(server.url("mobile/plugin/3/comments.jsp")));
  pickers[0]->delegate.lock()->selectedPerson({{"12", "P1"}}, 0);
  EXPECT_EQ(ran().size(), 1u);
}

TEST_F(AnswersTest, BrowseListAnswersIdsAndShownTexts) {
  ASSERT_FALSE(follow("nimbra@@TYLLKFGF@@Browser@@TYLLKFGF@@/mobile/plugin/1/browser.jsp?type=1@@TYLLKFGF@@1"
                      "@@TYLLKFGF@@0@@TYLLKFGF@@setBrowse@@TYLLKFGF@@c@@TYLLKFGF@@d"));
  ASSERT_EQ(browseLists.size(), 1u);
  browseLists[0]->delegate.lock()->selectedCommon(
      Value::array({{{"id", "3"}, {"show1", "A"}}, {{"id", "4"}, {"show1", "B"}}}), 2);
  EXPECT_EQ(ran(), (std::vector<std::string>{"setBrowse('c','d','3,4','A,B',2);"}));
}

TEST_F(AnswersTest, PaletteAnswerCarriesTheKeyTextAndItsAddress) {
  page->processPalette("k1", "setImg");
  EXPECT_TRUE(ran().empty()) << "runs on the main queue";
  EXPECT_EQ(log.count("hideLoading"), 1u);
  platform::MainLoop::shared().drainMain();
  EXPECT_EQ(ran(), (std::vector<std::string>{"setImg('nimbra:upload:k1','" +
                                             server.url("client.do?method=getupload&uploadID=k1&sessionkey=") + key() +
                                             "');"}));
  page->detailView->clearScriptLog();
  page->processPalette("", "setImg");
  platform::MainLoop::shared().drainMain();
  EXPECT_EQ(ran(), (std::vector<std::string>{"setImg('','');"}));
}

TEST_F(AnswersTest, SpeechAnswerClosesTheRecorderOnlyWhenAsked) {
  page->processSpeech("k2", "saveVoice", true);
  platform::MainLoop::shared().drainMain();
  EXPECT_EQ(ran(), (std::vector<std::string>{"saveVoice('nimbra:upload:k2');"}));
  EXPECT_EQ(log.names(), (std::vector<std::string>{"hideSpeech", "hideLoading"}));

  log.clear();
  page->processSpeech("", "saveVoice", false);  // the clip was cleared
  platform::MainLoop::shared().drainMain();
  EXPECT_EQ(ran().back(), "saveVoice('');");
  EXPECT_EQ(log.names(), (std::vector<std::string>{"hideLoading"}));
}

TEST_F(AnswersTest, PositionAndQRCodeAnswerOnlyWithAValue) {
  page->processLocation("", "savePos", true);
  EXPECT_TRUE(ran().empty());
  EXPECT_EQ(log.count("hideLoading"), 1u);
  page->processLocation("116.397128,39.916527", "savePos", true);
  EXPECT_EQ(ran(), (std::vector<std::string>{"savePos('116.397128,39.916527');"}));

  page->detailView->clearScriptLog();
  page->processQRCode("", "saveQr");
  page->processQRCode("http://example.com/a", "");
  EXPECT_TRUE(ran().empty());
  page->processQRCode("http://example.com/a", "saveQr");
  EXPECT_EQ(ran(), (std::vector<std::string>{"saveQr('http://example.com/a');"}));
}

TEST_F(AnswersTest, HandwritingAnswerHandsThePageTheReplyObject) {
  ASSERT_FALSE(follow("nimbra:handWrite:1:handWriteDone"));
  ASSERT_EQ(palettes.size(), 1u);
  auto palette = palettes[0]->delegate.lock();
  palette->processDataFinished(R"({"upload":[{"uploadKey":"k3","fileName":"sign.png"}]})");
  // A reply that is not JSON reaches the page as text.
  palette->processDataFinished("server said: it's gone");
  EXPECT_EQ(ran(), (std::vector<std::string>{R"(handWriteDone({"upload":[{"uploadKey":"k3","fileName":"sign.png"}]}))",
                                             R"(handWriteDone('server said: it\'s gone'))"}));
}

TEST_F(AnswersTest, NoValueCanEndItsArgument) {
  ASSERT_FALSE(follow("nimbra:Browser:HRMRESOURCE:0:12:setPerson:a:b"));
  pickers[0]->delegate.lock()->selectedPerson({{"12", "O'Brien\nJr"}}, 0);
  page->processQRCode("');x();//", "saveQr");
  page->processLocation("</script><script>x()</script>", "savePos", false);
  EXPECT_EQ(ran(), (std::vector<std::string>{
                       "setPerson('a','b','12','O\\'Brien\\nJr',0);",
                       "saveQr('\\');x();//');",
                       "savePos('\\x3C/script><script>x()\\x3C/script>');",
                   }));
}

TEST_F(AnswersTest, FunctionFieldThatIsNoNameRunsNothing) {
  ASSERT_FALSE(follow("nimbra:Browser:HRMRESOURCE:0:12:alert(1):a:b"));
  pickers[0]->delegate.lock()->selectedPerson({{"12", "P1"}}, 0);
  page->processQRCode("text", "(");
  page->processLocation("1,2", "x;alert", true);
  page->processPalette("k1", "f(");
  page->processSpeech("k1", "", true);
  platform::MainLoop::shared().drainMain();
  EXPECT_TRUE(ran().empty());
}

}  // namespace
}  // namespace detailtest
