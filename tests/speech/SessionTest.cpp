// The speech assistant's session without a window: scripted reports of the
// understanding recogniser → dialogue rows, speech, the dispatcher, alerts
// and the microphone; help rows; the message panel and the composer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageComposer.h"
#include "speech/SpeechSession.h"
#include "tests/support/RecordingSpeechDispatcher.h"
#include "tests/support/ScriptedSpeech.h"

using namespace platform;
using namespace nimbra::speech;
using nimbra::test::RecordingSpeechDispatcher;
using nimbra::test::ScriptedSpeech;
using S = ScriptedSpeech;

namespace {

std::string tr(const char* key) { return localizedString(key); }

struct SessionFixture : ::testing::Test {
  std::shared_ptr<ScriptedSpeech> speech = ScriptedSpeech::install();
  std::shared_ptr<RecordingSpeechDispatcher> dispatcher = std::make_shared<RecordingSpeechDispatcher>();
  std::shared_ptr<SpeechSession> session = SpeechSession::make([](int) { return true; }, dispatcher);
  std::vector<SpeechSession::Alert> alerts;

  void SetUp() override {
    session->alert = [this](const SpeechSession::Alert& a) { alerts.push_back(a); };
    session->appear();
    // Speech keeps time on the clock; the speech queue's work is real.
    SpeechSynthesizer::shared().setParameter(speech_param::kRate, "100");
  }
  void drain() { MainLoop::shared().drainMain(); }
  // The dialogue rows after the help rows.
  std::vector<DialogueModel> dialogue() const {
    std::vector<DialogueModel> out;
    for (int i = session->voiceModelCount(); i < int(session->rows().size()); ++i)
      out.push_back(std::get<DialogueModel>(session->rows()[i]));
    return out;
  }
  std::vector<std::string> assistantSaid() const {
    std::vector<std::string> out;
    for (const auto& d : dialogue())
      if (d.isMobileSpeak) out.push_back(d.text);
    return out;
  }
  // One press, the script played to its end, the recognising turn over.
  void turn(std::vector<S::Step> script) {
    speech->script(std::move(script));
    session->voiceButtonClick();
    drain();
    Clock::advance(SpeechSession::kRecognisingTurn + 0.01);
  }
};

TEST_F(SessionFixture, SessionEndingsTable) {
  const std::string call = R"({"text":"给张三打电话","rc":0,"service":"telephone","semantic":{"slots":{"name":"张三"}}})";
  struct Case {
    const char* what;
    std::vector<S::Step> script;
    int dispatched;
    std::vector<std::string> rows;  // the assistant's rows added
    bool spoken;
    bool alert;
  };
  const Case cases[] = {
      {"results, then success", S::answering(call), 1, {}, false, false},
      {"success without results",
       {S::step(SpeechReport::ended()), S::step(SpeechReport::sessionEnd())}, 0, {tr(SpeechSession::kApology)},
       false, false},
      {"an error", {S::step(SpeechReport::sessionEnd({21099, "The network is down."}))}, 0, {"The network is down."},
       true, false},
      {"no speech", {S::step(SpeechReport::sessionEnd({speech_code::kNoSpeech, "No speech was heard."}))}, 0,
       {"No speech was heard."}, true, true},
      {"an answer and an error: the answer counts",
       {S::step(SpeechReport::answer({{call}}, true)), S::step(SpeechReport::sessionEnd({21099, "late"}))}, 1, {},
       false, false},
      {"an empty results list clears",
       {S::step(SpeechReport::answer({{call}}, false)), S::step(SpeechReport::answer({}, true)),
        S::step(SpeechReport::sessionEnd())},
       0, {tr(SpeechSession::kApology)}, false, false},
      {"a map without keys keeps",
       {S::step(SpeechReport::answer({{call}}, false)), S::step(SpeechReport::answer({{}}, true)),
        S::step(SpeechReport::sessionEnd())},
       1, {}, false, false},
      {"an answer that is not JSON", S::answering("给张三打电话"), 0, {tr(SpeechSession::kApology)}, true, false},
      {"an answer of the wrong types", S::answering(R"({"text":1,"rc":"x"})"), 0, {tr(SpeechSession::kApology)},
       true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dispatcher->answers.clear();
    alerts.clear();
    SpeechSynthesizer::shared().stopSpeaking();
    const size_t before = assistantSaid().size();
    turn(c.script);
    EXPECT_EQ(int(dispatcher->answers.size()), c.dispatched);
    const auto said = assistantSaid();
    EXPECT_EQ(std::vector<std::string>(said.begin() + before, said.end()), c.rows);
    EXPECT_EQ(SpeechSynthesizer::shared().isSpeaking(), c.spoken);
    EXPECT_EQ(alerts.size(), c.alert ? 1u : 0u);
    if (c.alert) {
      EXPECT_EQ(alerts[0].title, tr(SpeechSession::kHints));
      EXPECT_EQ(alerts[0].message, tr(SpeechSession::kNoSpeechHint));
    }
    EXPECT_EQ(session->mic(), SpeechSession::Mic::Idle);
    EXPECT_FALSE(session->isListening());
    EXPECT_FALSE(session->result().has_value());
  }
  SpeechSynthesizer::shared().stopSpeaking();
}

TEST_F(SessionFixture, TheLastSessionsAnswerIsNeverReplayed) {
  turn(S::answering(R"({"text":"给张三打电话","rc":0,"service":"telephone"})"));
  ASSERT_EQ(dispatcher->answers.size(), 1u);
  // A session without results: nothing is dialled again.
  turn({S::step(SpeechReport::sessionEnd())});
  EXPECT_EQ(dispatcher->answers.size(), 1u);
  EXPECT_EQ(assistantSaid().back(), tr(SpeechSession::kApology));
}

TEST_F(SessionFixture, ARefusedStartIsANoticeAndStaysIdle) {
  speech->refuseNext = true;
  session->voiceButtonClick();
  EXPECT_EQ(assistantSaid(), (std::vector<std::string>{tr(SpeechSession::kApology)}));
  EXPECT_EQ(session->mic(), SpeechSession::Mic::Idle);
  EXPECT_STREQ(session->micPicture(), "yuyin");
  EXPECT_FALSE(session->waveTicking());
  EXPECT_FALSE(SpeechSynthesizer::shared().isSpeaking());
}

TEST_F(SessionFixture, PoppedWhileListeningNothingFollows) {
  speech->script({S::step(SpeechReport::began()), S::waitForStop(), S::step(SpeechReport::ended()),
                  S::step(SpeechReport::answer({{R"({"text":"x","rc":0,"service":"telephone"})"}}, true)),
                  S::step(SpeechReport::sessionEnd({speech_code::kNoSpeech, "none"}))});
  session->voiceButtonClick();
  drain();
  // The service is already answering when the screen goes.
  SpeechRecognizer::sharedUnderstander().stopListening();
  session->leave();
  drain();
  Clock::advance(5);
  EXPECT_TRUE(dispatcher->answers.empty());
  EXPECT_TRUE(dialogue().empty());
  EXPECT_TRUE(alerts.empty());
  EXPECT_EQ(speech->cancels, 1);
  EXPECT_FALSE(session->waveTicking());
}

TEST_F(SessionFixture, TheMicrophone) {
  // A press while the assistant speaks stops the speech first.
  SpeechSynthesizer::shared().startSpeaking("你好");
  speech->script({S::step(SpeechReport::began()), S::waitForStop(), S::step(SpeechReport::ended()),
                  S::step(SpeechReport::sessionEnd())});
  session->voiceButtonClick();
  EXPECT_FALSE(SpeechSynthesizer::shared().isSpeaking());
  EXPECT_EQ(session->mic(), SpeechSession::Mic::Listening);
  EXPECT_STREQ(session->micPicture(), "yuyin-hot");
  EXPECT_TRUE(session->levelBarShown());
  EXPECT_TRUE(session->waveTicking());

  // The wave ticks on the main loop while listening; a level report moves the bar.
  Clock::advance(SpeechSession::kWaveTick * 3 + 0.001);
  const Rect ticked = session->levelBar();
  EXPECT_TRUE(ticked == Rect(154, 26, 12, 5) || ticked == Rect(154, 25, 12, 6));
  speech->sessions.back().sink->report(SpeechReport::level(100));
  drain();
  EXPECT_EQ(session->levelBar(), Rect(154, 22 - 31, 12, 9 + 31));

  // A second press: idle at once, the bar stays until the end of speech.
  session->voiceButtonClick();
  EXPECT_STREQ(session->micPicture(), "yuyin");
  EXPECT_FALSE(session->isListening());
  EXPECT_TRUE(session->levelBarShown());
  drain();  // end of speech, then the end of the session: two turns overlap
  EXPECT_FALSE(session->levelBarShown());
  EXPECT_TRUE(session->recognisingShown());
  Clock::advance(SpeechSession::kRecognisingTurn + 0.01);
  EXPECT_FALSE(session->recognisingShown());
  EXPECT_EQ(session->mic(), SpeechSession::Mic::Idle);
  EXPECT_FALSE(session->waveTicking());
}

TEST(SpeechHelpRows, ModulesChooseTheRowsAndOneOpensAtATime) {
  struct Case {
    bool chat, schedule;
    std::vector<std::string> titles;
  };
  const Case cases[] = {
      {false, false, {"Make a phone call", "Send Message", "New Process"}},
      {true, false, {"Make a phone call", "Create WeChat", "Send Message", "New Process"}},
      {false, true, {"Make a phone call", "Send Message", "New Shedule", "New Process"}},
      {true, true, {"Make a phone call", "Create WeChat", "Send Message", "New Shedule", "New Process"}},
  };
  for (const auto& c : cases) {
    auto session = SpeechSession::make(
        [&](int module) { return (module == kChatModule && c.chat) || (module == kScheduleModule && c.schedule); },
        nullptr);
    std::vector<std::string> titles;
    for (const auto& row : session->rows()) titles.push_back(std::get<VoiceModel>(row).title);
    EXPECT_EQ(titles, c.titles);
    EXPECT_EQ(session->voiceModelCount(), int(c.titles.size()));
  }
  auto session = SpeechSession::make([](int) { return true; }, nullptr);
  EXPECT_DOUBLE_EQ(session->heightForRow(1), 57.5);
  session->toggleHelpRow(1);
  EXPECT_DOUBLE_EQ(session->heightForRow(1), 108);
  session->toggleHelpRow(3);  // another opens, the first closes
  EXPECT_EQ(session->selectedRow(), 3);
  EXPECT_DOUBLE_EQ(session->heightForRow(1), 57.5);
  session->toggleHelpRow(3);  // the open one closes
  EXPECT_FALSE(session->selectedRow().has_value());
  session->reloadDiagueTableViewWithtext("hello", false);
  session->toggleHelpRow(5);  // a dialogue row opens nothing
  EXPECT_FALSE(session->selectedRow().has_value());
  EXPECT_DOUBLE_EQ(session->heightForRow(5), SpeechSession::calcHeight({"hello", false}).height + 40);
}

TEST(SpeechCells, EqualTextsMeasureEqualAndLongTextsWrap) {
  const auto one = SpeechSession::calcHeight({"请输入短信内容", true});
  EXPECT_EQ(one, SpeechSession::calcHeight({"请输入短信内容", false}));
  const auto many = SpeechSession::calcHeight({std::string(60 * 3, 'x') + " " + std::string(200, 'y'), true});
  EXPECT_GT(many.height, one.height * 2);
  EXPECT_LE(many.width, 320 - 30);
  EXPECT_LE(SpeechSession::calcHeight({std::string(20000, 'z'), true}).height, 446);
}

// ---- the message panel -------------------------------------------------------------------

struct PanelFixture : SessionFixture {
  nimbra::QuelorPersonMode person(const std::string& mobile) {
    nimbra::QuelorPersonMode p;
    p.setName(std::string("张三"));
    p.setMobile(mobile);
    return p;
  }
  MessageModel message = MessageModel::fromValue(
      Value::parse(R"({"service":"message","semantic":{"slots":{"name":"张三","content":"明天开会"}}})"));
  void open(const std::string& mobile = "13800000000") {
    session->setServiceType(3);
    session->messageSendUIConfigWithPersonModel(person(mobile), message, "sms://" + mobile);
  }
  void expectClosed() {
    EXPECT_FALSE(session->panel().has_value());
    EXPECT_FALSE(session->isEditingMessage());
    EXPECT_EQ(session->serviceType(), 0);
  }
};

TEST_F(PanelFixture, OpensWithTheDictatedContentAndKeepsTheEditedText) {
  open();
  ASSERT_TRUE(session->panel());
  EXPECT_TRUE(session->isEditingMessage());
  EXPECT_EQ(session->panel()->name, "张三");
  EXPECT_EQ(session->panel()->text, "明天开会");
  EXPECT_EQ(assistantSaid().back(), tr(SpeechSession::kEnterContent));
  session->setPanelText("后天开会");
  open();
  EXPECT_EQ(session->panel()->text, "后天开会");
}

TEST_F(PanelFixture, SendGoesThroughTheComposerWithTheEditedText) {
  MessageComposer::setAvailable(true);
  const std::pair<const char*, std::string> edits[] = {{"edited", "改过的内容"}, {"emptied", ""}};
  for (const auto& [what, text] : edits) {
    SCOPED_TRACE(what);
    open();
    session->setPanelText(text);
    session->sendMessageSend();
    ASSERT_FALSE(MessageComposer::composed().empty());
    EXPECT_EQ(MessageComposer::composed().back(), (MessageComposition{{"13800000000"}, text}));
    expectClosed();
    ASSERT_TRUE(MessageComposer::finish(MessageComposeResult::Sent));
  }
  // The composer's outcomes: an alert and a row, never spoken.
  SpeechSynthesizer::shared().stopSpeaking();
  const std::pair<MessageComposeResult, const char*> outcomes[] = {
      {MessageComposeResult::Cancelled, SpeechSession::kSmsCancelled},
      {MessageComposeResult::Sent, SpeechSession::kSmsSent},
      {MessageComposeResult::Failed, SpeechSession::kSmsFailed}};
  for (auto [result, key] : outcomes) {
    alerts.clear();
    open();
    session->sendMessageSend();
    SpeechSynthesizer::shared().stopSpeaking();
    ASSERT_TRUE(MessageComposer::finish(result));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, "");
    EXPECT_EQ(alerts[0].message, tr(key));
    EXPECT_EQ(assistantSaid().back(), tr(key));
    EXPECT_FALSE(SpeechSynthesizer::shared().isSpeaking());
  }
}

TEST_F(PanelFixture, WithoutAComposerTheSmsLinkOpensAndWithoutANumberAnApology) {
  open("138-0000 0000");
  session->sendMessageSend();
  ASSERT_FALSE(Application::shared().openedURLs().empty());
  EXPECT_EQ(Application::shared().openedURLs().back(), "sms://13800000000");
  expectClosed();

  MessageComposer::setAvailable(true);
  open("");
  session->sendMessageSend();
  EXPECT_TRUE(MessageComposer::composed().empty());
  EXPECT_EQ(assistantSaid().back(), tr(SpeechSession::kNoNumber) + "张三");
  expectClosed();
}

TEST_F(PanelFixture, CancelClosesAndSaysSo) {
  open();
  session->setPanelText("不要了");
  session->sendMessageCancel();
  expectClosed();
  EXPECT_EQ(assistantSaid().back(), tr(SpeechSession::kAlreadyCancel));
  EXPECT_TRUE(SpeechSynthesizer::shared().isSpeaking());
  // A new command starts clean.
  open();
  EXPECT_EQ(session->panel()->text, "明天开会");
}

}  // namespace
