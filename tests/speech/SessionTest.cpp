// The speech assistant's session without a window: scripted reports of the
// understanding recogniser → dialogue rows, speech, the dispatcher, alerts
// and the microphone; the desktop's speech box (typed words) on the virtual
// clock; help rows; the message panel and the composer's outcomes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Strings.h"
#include "platform/device/Audio.h"
#include "platform/device/SpeechUnderstanding.h"
#include "speech/SpeechSession.h"
#include "tests/support/RecordingSpeechDispatcher.h"
#include "tests/support/ScriptedSpeech.h"

using namespace platform;
using namespace nimbra::speech;
using nimbra::test::RecordingSpeechDispatcher;
using nimbra::test::ScriptedSpeech;
using nimbra::test::ScriptedSpeechBox;
using S = ScriptedSpeech;

namespace {

// What the assistant says is in its own language; alerts follow the device.
std::string tr(const char* key) { return assistantWords(key); }
std::string ui(const char* key) { return localizedString(key); }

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
       {tr("No speech was heard.")}, true, true},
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
      EXPECT_EQ(alerts[0].title, ui(SpeechSession::kHints));
      EXPECT_EQ(alerts[0].message, ui(SpeechSession::kNoSpeechHint));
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

// An answer whose command opens a screen over the assistant (a chat): the
// screen goes in the middle of the recognising turn. Back again, the
// microphone is idle and the first press listens.
TEST_F(SessionFixture, AScreenOpenedByAnAnswerLeavesTheMicrophoneIdleForTheReturn) {
  dispatcher->act = [this](const Value&, SpeechDispatchHost&) { session->leave(); };
  speech->script({S::step(SpeechReport::began()), S::step(SpeechReport::ended()),
                  S::step(SpeechReport::answer({{R"({"text":"和赵六聊天","rc":4})"}}, true)),
                  S::step(SpeechReport::sessionEnd())});
  session->voiceButtonClick();
  drain();
  ASSERT_EQ(dispatcher->answers.size(), 1u);
  session->appear();
  Clock::advance(SpeechSession::kRecognisingTurn + 0.01);
  EXPECT_EQ(session->mic(), SpeechSession::Mic::Idle);
  EXPECT_FALSE(session->isListening());
  EXPECT_FALSE(session->recognisingShown());
  EXPECT_FALSE(session->levelBarShown());
  speech->script({S::step(SpeechReport::began()), S::waitForStop()});
  session->voiceButtonClick();
  drain();
  EXPECT_EQ(speech->starts, 2);
  EXPECT_EQ(speech->stops, 0);
  EXPECT_EQ(session->mic(), SpeechSession::Mic::Listening);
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

// ---- the desktop's speech box: typed words, on the virtual clock ---------------------------

// The typed backend with the desktop's box in place, as the desktop host
// installs it: the box is the microphone.
struct DesktopBox : ::testing::Test {
  std::shared_ptr<ScriptedSpeechBox> box = ScriptedSpeechBox::install();
  std::shared_ptr<RecordingSpeechDispatcher> dispatcher = std::make_shared<RecordingSpeechDispatcher>();
  std::shared_ptr<SpeechSession> session = SpeechSession::make([](int) { return true; }, dispatcher);
  std::vector<SpeechSession::Alert> alerts;

  void SetUp() override {
    SpeechService::setBackend(nullptr);  // the typed one
    // The desktop has no microphone: the box stands in for it.
    AudioSession::shared().setInputAvailable(false);
    session->alert = [this](const SpeechSession::Alert& a) { alerts.push_back(a); };
    session->appear();
  }
  void settle() {
    MainLoop::shared().drainMain();
    Clock::advance(SpeechSession::kRecognisingTurn + 0.01);
  }
  std::vector<std::string> assistantSaid() const {
    std::vector<std::string> out;
    for (int i = session->voiceModelCount(); i < int(session->rows().size()); ++i)
      if (const auto& d = std::get<DialogueModel>(session->rows()[i]); d.isMobileSpeak) out.push_back(d.text);
    return out;
  }
  void expectIdle() {
    EXPECT_EQ(session->mic(), SpeechSession::Mic::Idle);
    EXPECT_FALSE(session->isListening());
    EXPECT_FALSE(session->levelBarShown());
    EXPECT_FALSE(session->waveTicking());
    EXPECT_FALSE(SpeechRecognizer::sharedUnderstander().inSession());
    EXPECT_FALSE(box->isOpen());
  }
};

// Typing Chinese through an input method takes its time: the box listens
// until Enter, however long that is.
TEST_F(DesktopBox, WordsEnteredLateAreHeardEachTime) {
  for (double after : {2.0, 10.0, 40.0}) {
    SCOPED_TRACE(after);
    dispatcher->answers.clear();
    session->voiceButtonClick();
    ASSERT_TRUE(box->isOpen());
    Clock::advance(after);
    ASSERT_TRUE(box->isOpen()) << "the box went under the user's fingers";
    EXPECT_EQ(session->mic(), SpeechSession::Mic::Listening);
    box->enter("给张三打电话");
    settle();
    ASSERT_EQ(dispatcher->answers.size(), 1u);
    EXPECT_EQ(dispatcher->answers[0]["service"], "telephone");
    EXPECT_EQ(dispatcher->answers[0]["semantic"]["slots"]["name"], "张三");
    EXPECT_TRUE(assistantSaid().empty());
    EXPECT_TRUE(alerts.empty());
    expectIdle();
  }
}

// Escape (or closing the box, or Enter on an empty box) abandons the
// command: no microphone alert, nothing said, and the next press listens.
TEST_F(DesktopBox, EscapeCancelsWithoutTheMicrophoneAlert) {
  session->voiceButtonClick();
  Clock::advance(5);
  box->escape();
  settle();
  EXPECT_TRUE(alerts.empty());
  EXPECT_TRUE(assistantSaid().empty());
  EXPECT_TRUE(dispatcher->answers.empty());
  EXPECT_FALSE(SpeechSynthesizer::shared().isSpeaking());
  expectIdle();

  session->voiceButtonClick();
  box->enter("");
  settle();
  EXPECT_TRUE(alerts.empty());
  EXPECT_TRUE(assistantSaid().empty());
  expectIdle();

  session->voiceButtonClick();
  ASSERT_TRUE(box->isOpen());
  box->enter("给张三打电话");
  settle();
  EXPECT_EQ(dispatcher->answers.size(), 1u);
}

// The box does not listen for ever: at its bound it answers what it holds,
// and, with nothing typed, the session ends with words of its own (not the
// microphone's).
TEST_F(DesktopBox, TheOverallBoundEndsItWithItsOwnWords) {
  session->voiceButtonClick();
  Clock::advance(SpeechInput::kBoxSeconds - 1);
  EXPECT_TRUE(box->isOpen());
  Clock::advance(1.01);
  settle();
  const std::string bound = tr("Listening stopped: no words came within a minute.");
  EXPECT_EQ(assistantSaid(), std::vector<std::string>{bound});
  EXPECT_NE(bound, "Listening stopped: no words came within a minute.") << "the words have no translation";
  EXPECT_TRUE(alerts.empty());
  EXPECT_TRUE(dispatcher->answers.empty());
  expectIdle();

  // Words typed and never entered are heard at the bound.
  session->voiceButtonClick();
  box->typed = "给张三打电话";
  Clock::advance(SpeechInput::kBoxSeconds + 0.01);
  settle();
  ASSERT_EQ(dispatcher->answers.size(), 1u);
  EXPECT_EQ(dispatcher->answers[0]["semantic"]["slots"]["name"], "张三");
  expectIdle();
}

// A command is a sentence: a long text costs no more than its head, which
// is cut between two characters, and what is said back of it is whole text.
TEST_F(DesktopBox, ALongCommandIsCutBetweenCharacters) {
  std::string name;
  for (int i = 0; i < 64 * 1024 / 3; ++i) name += "张";
  session->voiceButtonClick();
  box->enter("给" + name + "打电话");
  settle();
  ASSERT_EQ(dispatcher->answers.size(), 1u);
  const std::string text = dispatcher->answers[0]["text"];
  EXPECT_EQ(text, "给" + name.substr(0, (kCommandCharacters - 1) * 3));
  EXPECT_TRUE(isValidUtf8(text));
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
  EXPECT_DOUBLE_EQ(session->helpRowHeight(1), 57.5);
  session->toggleHelpRow(1);
  EXPECT_DOUBLE_EQ(session->helpRowHeight(1), 108);
  session->toggleHelpRow(3);  // another opens, the first closes
  EXPECT_EQ(session->selectedRow(), 3);
  EXPECT_DOUBLE_EQ(session->helpRowHeight(1), 57.5);
  session->toggleHelpRow(3);  // the open one closes
  EXPECT_FALSE(session->selectedRow().has_value());
  session->reloadDiagueTableViewWithtext("hello", false);
  session->toggleHelpRow(5);  // a dialogue row opens nothing
  EXPECT_FALSE(session->selectedRow().has_value());
}

// The help rows show what the assistant understands: their examples and
// samples are Mandarin sentences whatever the device's language (their
// titles follow the device), and none is a key left untranslated.
TEST(SpeechHelpRows, SamplesAreSentencesInTheLanguageUnderstood) {
  for (const char* language : {"en", "zh-Hans"}) {
    SCOPED_TRACE(language);
    setPreferredLanguage(language);
    auto session = SpeechSession::make([](int) { return true; }, nullptr);
    ASSERT_EQ(session->voiceModelCount(), 5);
    for (const auto& row : session->rows()) {
      const auto& help = std::get<VoiceModel>(row);
      for (const std::string* sample : {&help.subTitle, &help.sameMean1, &help.sameMean2, &help.sameMean3}) {
        SCOPED_TRACE(*sample);
        // Mandarin: at least one CJK ideograph, no Latin letter.
        EXPECT_NE(sample->find_first_of("\xe4\xe5\xe6\xe7\xe8\xe9"), std::string::npos);
        EXPECT_EQ(sample->find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"), std::string::npos);
      }
    }
  }
  setPreferredLanguage("");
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
  // The words are there already: only whether they go is asked.
  EXPECT_EQ(assistantSaid().back(), tr(SpeechSession::kSendOrCancel));
  session->setPanelText("后天开会");
  open();
  EXPECT_EQ(session->panel()->text, "后天开会");
  // Without words, they are asked for.
  session->sendMessageCancel();
  message = MessageModel::fromValue(Value::parse(R"({"service":"message","semantic":{"slots":{"name":"张三"}}})"));
  open();
  EXPECT_EQ(session->panel()->text, "");
  EXPECT_EQ(assistantSaid().back(), tr(SpeechSession::kEnterContent));
}

TEST_F(PanelFixture, SendHandsTheEditedTextToTheComposer) {
  std::vector<Opening> opened;
  session->opening = [&](const Opening& o) { opened.push_back(o); };
  const std::pair<const char*, std::string> edits[] = {{"edited", "改过的内容"}, {"emptied", ""}};
  for (const auto& [what, text] : edits) {
    SCOPED_TRACE(what);
    opened.clear();
    open("138-0000 0000");
    session->setPanelText(text);
    session->sendMessageSend();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].kind, Opening::Kind::ComposeMessage);
    EXPECT_EQ(opened[0].recipients, std::vector<std::string>{"138-0000 0000"});
    EXPECT_EQ(opened[0].content, text);
    EXPECT_EQ(opened[0].url, "sms://13800000000");  // where none can compose
    expectClosed();
  }
}

// The composer's outcomes: an alert and a row, never spoken; what was not
// sent is never said to be sent.
TEST_F(PanelFixture, TheComposersOutcomeIsSaidAsItWas) {
  std::vector<Opening> opened;
  session->opening = [&](const Opening& o) { opened.push_back(o); };
  const std::pair<MessageOutcome, const char*> outcomes[] = {
      {MessageOutcome::Cancelled, SpeechSession::kSmsCancelled},
      {MessageOutcome::Sent, SpeechSession::kSmsSent},
      {MessageOutcome::Failed, SpeechSession::kSmsFailed},
      {MessageOutcome::HandedOver, SpeechSession::kSmsHandedOver},
      {MessageOutcome::NotPossible, SpeechSession::kSmsNotPossible}};
  for (auto [outcome, key] : outcomes) {
    SCOPED_TRACE(key);
    alerts.clear();
    opened.clear();
    open();
    session->sendMessageSend();
    SpeechSynthesizer::shared().stopSpeaking();
    ASSERT_EQ(opened.size(), 1u);
    ASSERT_TRUE(opened[0].composed);
    opened[0].composed(outcome);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, "");
    EXPECT_EQ(alerts[0].message, ui(key));
    EXPECT_EQ(assistantSaid().back(), tr(key));
    EXPECT_FALSE(SpeechSynthesizer::shared().isSpeaking());
    if (outcome != MessageOutcome::Sent) { EXPECT_NE(assistantSaid().back(), tr(SpeechSession::kSmsSent)); }
  }
  // The composer covers the screen: its outcome is said once the screen is
  // back, and reaches nothing once the screen is gone for good.
  alerts.clear();
  open();
  session->sendMessageSend();
  const size_t rows = session->rows().size();
  session->leave();
  opened.back().composed(MessageOutcome::HandedOver);
  EXPECT_TRUE(alerts.empty());
  EXPECT_EQ(session->rows().size(), rows);
  session->appear();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(assistantSaid().back(), tr(SpeechSession::kSmsHandedOver));
  open();
  session->sendMessageSend();
  auto composed = opened.back().composed;
  session->leave();
  const std::weak_ptr<SpeechSession> gone = session;
  session.reset();
  EXPECT_TRUE(gone.expired());
  composed(MessageOutcome::Sent);  // nothing to reach, nothing breaks
}

TEST_F(PanelFixture, WithoutANumberAnApologyAndNothingComposed) {
  std::vector<Opening> opened;
  session->opening = [&](const Opening& o) { opened.push_back(o); };
  open("");
  session->sendMessageSend();
  EXPECT_TRUE(opened.empty());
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
