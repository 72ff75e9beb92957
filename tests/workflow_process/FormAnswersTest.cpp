// What the form tab writes back into the form: the pickers' choices, the
// signature that a browse answer names, the position on request.
#include <gtest/gtest.h>

#include "platform/device/Location.h"
#include "platform/graphics/Context.h"
#include "platform/ui/ImageView.h"
#include "server/ServerTypes.h"
#include "tests/support/ProcessFixture.h"
#include "tests/support/TestEnvironment.h"
#include "workflow/opinions/HandleProcessViewController.h"
#include "workflow/parts/BinaryValue.h"

namespace workflowtest {
namespace {

using platform::Value;

const std::string kPerson = "nimbra:Browser:HRMRESOURCE:1::setPersons:approver:x";
const std::string kBrowse =
    "nimbra@@TYLLKFGF@@Browser@@TYLLKFGF@@/mobile/plugin/1/browser.jsp?type=sign@@TYLLKFGF@@1@@TYLLKFGF@@"
    "@@TYLLKFGF@@setBrowse@@TYLLKFGF@@sign@@TYLLKFGF@@x";
const std::string kBrowseScript = "setBrowse('sign','x','3','印章',0);";

class FormAnswersTest : public ProcessFixture {
 protected:
  void SetUp() override {
    ProcessFixture::SetUp();
    platform::LocationSimulator::setServicesEnabled(false);
    screen = open(addressOf("5034"));
    ASSERT_TRUE(waitLoaded(screen));
    web = screen->menuVC->menuWebView;
    web->clearScriptLog();
  }
  std::shared_ptr<Screen> screen;
  platform::WebView::Ptr web;
};

TEST_F(FormAnswersTest, ThePersonPickersChoiceReachesTheFormWhole) {
  // No person picker in this build: the link opens nothing, the page stays.
  EXPECT_FALSE(web->clickLink(kPerson));
  screen->menuVC->selectedPerson({{"1", "A"}, {"2", "B"}}, 0);
  screen->menuVC->selectedPerson({{"9", "a'b\\"}}, 2);
  screen->menuVC->selectedPerson({}, 0);
  EXPECT_EQ(web->scriptLog(), (std::vector<std::string>{"setPersons('approver','x','1,2','A B',0);",
                                                        "setPersons('approver','x','9','a\\'b\\\\',2);",
                                                        "setPersons('approver','x','','',0);"}));
}

TEST_F(FormAnswersTest, TheBrowseAnswerRemovesKeepsOrFetchesTheSignature) {
  EXPECT_FALSE(web->clickLink(kBrowse));
  // The browse list the link opened asks for its first page.
  settle();
  const Value rows = Value::array({Value{{"id", "3"}, {"show1", "印章"}}});

  web->setScriptAnswer(kBrowseScript, "markId:Empty");
  screen->menuVC->selectedCommon(rows, 0);
  EXPECT_EQ(log.count("deleteSignatureView"), 1u);

  web->setScriptAnswer(kBrowseScript, "false");
  server.clearLog();
  screen->menuVC->selectedCommon(rows, 0);
  settle();
  EXPECT_EQ(log.count("deleteSignatureView") + log.count("showSignatureView"), 1u) << "nothing more";
  EXPECT_EQ(server.requestCount(), 0u);

  web->setScriptAnswer(kBrowseScript, "/downloadpic.do?fileid=1001");
  screen->menuVC->selectedCommon(rows, 0);
  ASSERT_TRUE(nimbra::test::waitFor([&] { return log.count("showSignatureView") == 1; }));
  // (The home behind the screen may fetch pictures of its own meanwhile.)
  size_t signatures = 0;
  for (const auto& r : server.requestsTo("downloadpic.do")) signatures += r.paramOr("fileid") == "1001";
  EXPECT_EQ(signatures, 1u);
  EXPECT_EQ(log.named("showSignatureView")[0].sender, screen->channel().get()) << "on its own screen's channel";
}

// The picture the browse answer names reaches the opinion panel as the
// picture the server sent (it used to be handed over as its path, which
// the panel cannot show).
TEST_F(FormAnswersTest, TheFormsSignaturePictureShowsInThePanel) {
  auto c = platform::Context::bitmap(platform::Size(300, 100), 1.0, true);
  c->setFillColor(platform::Color::rgb255(200, 30, 30));
  c->fillRect(platform::Rect(0, 0, 300, 100));
  const std::string png = c->makeImage()->pngData();
  server.on("downloadpic.do", [png](const nimbra::test::RecordedRequest&) {
    return nimbra::server::Reply::bytes(png, "image/png");
  });
  screen->handleProcessVC();
  advance(1);
  auto panel = screen->handleVC;
  ASSERT_TRUE(panel);
  EXPECT_FALSE(web->clickLink(kBrowse));
  settle();
  web->setScriptAnswer(kBrowseScript, "/downloadpic.do?fileid=1001");
  screen->menuVC->selectedCommon(Value::array({Value{{"id", "3"}, {"show1", "印章"}}}), 0);
  ASSERT_TRUE(nimbra::test::waitFor([&] {
    advance(0.1);
    return log.count("showSignatureView") == 1;
  }));
  EXPECT_EQ(nimbra::workflow::bytesOf(log.named("showSignatureView")[0].info, "signatureView"), png);
  ASSERT_TRUE(panel->attachments->signatureView) << "the panel shows it";
  ASSERT_TRUE(panel->attachments->signatureView->image());
  EXPECT_EQ(panel->attachments->signatureView->image()->size(), platform::Size(300, 100));
  EXPECT_EQ(panel->attachments->layout->a, 110) << "300 wide at 3 : 1, and its gap";
}

TEST_F(FormAnswersTest, APositionLinkIsAnsweredOnlyWithAFix) {
  EXPECT_FALSE(web->clickLink("nimbra:gps:savePos"));
  EXPECT_TRUE(web->scriptLog().empty()) << "no fix: no answer (it used to send 0.000000)";
  const platform::Location fix{{39.9, 116.4}};
  screen->menuVC->didUpdateToLocation(*platform::LocationManager::make(), fix, std::nullopt);
  EXPECT_FALSE(web->clickLink("nimbra:gps:savePos"));
  ASSERT_EQ(web->scriptLog().size(), 1u);
  EXPECT_EQ(web->scriptLog()[0].rfind("savePos('", 0), 0u);
  const std::string value = web->scriptLog()[0].substr(9, web->scriptLog()[0].size() - 9 - 3);
  const std::string lon = screen->menuVC->mobileLongitude, lat = screen->menuVC->mobileLatitude;
  EXPECT_EQ(value.substr(value.find(',') + 1), lon + "," + lat);
}

TEST_F(FormAnswersTest, TheOpinionsKeysAreHeardBeforeThePenWasEverTapped) {
  // A panel opened by the form itself ("inputRemarksign") hands its keys
  // over too: the tab hears them from the start.
  auto& center = platform::NotificationCenter::defaultCenter();
  screen->channel()->post("sendSpeech", Value{{"uploadkey", "K1"}, {"speechCallFunc", "setVoice"}});
  screen->channel()->post("sendPalette", Value{{"uploadkey", "P1"}});
  EXPECT_EQ(screen->model.speechUploadkey, "K1");
  EXPECT_EQ(screen->model.paletteUploadkey, "P1");
  EXPECT_EQ(web->scriptLog(), (std::vector<std::string>{"setVoice('nimbra:upload:K1');"}));
  EXPECT_EQ(log.count("hideLoadingView"), 2u) << "the load's and the hand-over's";
  // Another screen's panel is not this form's, nor is a post on the bus.
  center.post("sendPalette", nullptr, Value{{"uploadkey", "other"}});
  EXPECT_EQ(screen->model.paletteUploadkey, "P1");
  auto other = open(addressOf("5033"));
  other->channel()->post("sendPalette", Value{{"uploadkey", "theirs"}});
  EXPECT_EQ(screen->model.paletteUploadkey, "P1");
  EXPECT_EQ(other->model.paletteUploadkey, "theirs");
}

}  // namespace
}  // namespace workflowtest
