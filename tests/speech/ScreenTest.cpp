// The speech assistant's screen in a window: its layout, the help rows
// opening one at a time, a dialogue drawn from a typed sentence, the
// listening microphone, the message panel with its buttons and the keyboard
// lifting the screen; each rendered to PNG. Back pops the screen and ends
// its session.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "platform/base/Files.h"
#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageComposer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Render.h"
#include "speech/CommandDispatcher.h"
#include "speech/SpeechCells.h"
#include "speech/SpeechViewController.h"
#include "tests/support/RecordingSpeechDispatcher.h"
#include "tests/support/ScriptedSpeech.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WindowFixture.h"

using namespace platform;
using namespace nimbra::speech;
using nimbra::test::RecordingSpeechDispatcher;

namespace {

class SpeechScreen : public nimbra::test::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    SpeechInput::reset();
    dispatcher = RecordingSpeechDispatcher::install();
    // As the dispatcher's roads do: the user's words first.
    dispatcher->act = [](const Value& answer, SpeechDispatchHost& host) {
      host.reloadDiagueTableViewWithtext(answer.value("text", ""), false);
      host.reloadDiagueTableViewWithtext("好的，正在为您呼叫张三", true);
    };
    root = std::make_shared<ViewController>();
    nav = NavigationController::withRoot(root);
    window->setRootViewController(nav);
    screen = std::make_shared<SpeechViewController>();
    nav->pushViewController(screen, false);
    settle();
  }
  void settle(double seconds = 1.0) {
    Clock::advance(seconds);
    MainLoop::shared().drainMain();
    Animation::finishAll();
    MainLoop::shared().drainMain();
    window->layoutIfNeeded();
  }
  void renderTo(const std::string& name) {
    const char* keep = std::getenv("NIMBRA_RENDER_DIR");
    ASSERT_TRUE(platform::render(*window, fs::join(keep ? keep : nimbra::test::sandboxRoot(), name)));
  }
  std::shared_ptr<VoiceTableViewCell> helpCell(int row) {
    return std::dynamic_pointer_cast<VoiceTableViewCell>(screen->tableView()->cellForRow(IndexPath(row, 0)));
  }

  std::shared_ptr<RecordingSpeechDispatcher> dispatcher;
  ViewController::Ptr root;
  NavigationController::Ptr nav;
  std::shared_ptr<SpeechViewController> screen;
};

TEST_F(SpeechScreen, LaysOutItsBarsAndOpensOneHelpRowAtATime) {
  EXPECT_EQ(screen->tableView()->frame(), Rect(0, 64, 320, 568 - 122.5));
  EXPECT_EQ(screen->bottomView()->frame(), Rect(0, 568 - 48.5, 320, 48.5));
  EXPECT_EQ(screen->voiceButton()->frame(), Rect(137, 1.25, 46, 46));
  EXPECT_EQ(screen->waveImageView()->superview(), nullptr);
  ASSERT_EQ(screen->tableView()->numberOfRows(0), screen->session().voiceModelCount());
  ASSERT_GE(screen->session().voiceModelCount(), 3);

  driver.tap(helpCell(1)->moreButton());
  settle();
  EXPECT_TRUE(helpCell(1)->moreButton()->isSelected());
  EXPECT_FALSE(helpCell(1)->helpView()->isHidden());
  EXPECT_EQ(helpCell(1)->lineView()->frame(), Rect(22, 107.5, 298, 0.5));
  EXPECT_EQ(helpCell(1)->frame().height(), 108);
  renderTo("speech-help-open.png");

  driver.tap(helpCell(0));  // another row: the first closes
  settle();
  EXPECT_FALSE(helpCell(1)->moreButton()->isSelected());
  EXPECT_TRUE(helpCell(1)->helpView()->isHidden());
  EXPECT_TRUE(helpCell(0)->moreButton()->isSelected());
  driver.tap(helpCell(0)->moreButton());  // the open one closes
  settle();
  EXPECT_FALSE(screen->session().selectedRow().has_value());
}

TEST_F(SpeechScreen, ATypedSentenceBecomesTheDialogueAndGoesToTheDispatcher) {
  SpeechInput::say("给张三打电话");
  driver.tap(screen->voiceButton());
  settle(0.05);
  EXPECT_EQ(screen->waveImageView()->superview(), screen->bottomView());
  renderTo("speech-listening.png");
  settle(3);
  ASSERT_EQ(dispatcher->answers.size(), 1u);
  EXPECT_EQ(dispatcher->answers[0]["service"], "telephone");
  EXPECT_EQ(dispatcher->answers[0]["semantic"]["slots"]["name"], "张三");
  const int rows = screen->tableView()->numberOfRows(0);
  ASSERT_EQ(rows, screen->session().voiceModelCount() + 2);
  auto user = std::dynamic_pointer_cast<DialogueCell>(screen->tableView()->cellForRow(IndexPath(rows - 2, 0)));
  auto assistant = std::dynamic_pointer_cast<DialogueCell>(screen->tableView()->cellForRow(IndexPath(rows - 1, 0)));
  ASSERT_TRUE(user && assistant);
  EXPECT_TRUE(user->leftImageView()->isHidden());
  EXPECT_FALSE(user->rightImageView()->isHidden());
  EXPECT_EQ(user->rightImageView()->frame().maxX(), 320);
  EXPECT_FALSE(assistant->leftImageView()->isHidden());
  EXPECT_TRUE(assistant->rightImageView()->isHidden());
  EXPECT_EQ(screen->waveImageView()->superview(), nullptr);
  EXPECT_TRUE(screen->recognizingImageView()->isHidden());
  renderTo("speech-dialogue.png");
}

// The real dispatcher's answers in the dialogue: a question it cannot
// answer, a time asked back, and the people a familiar form fits read out.
TEST_F(SpeechScreen, TheAssistantsAnswersToQuestionsAndUnplacedTimesAreDrawnInTheDialogue) {
  auto colleague = [](const char* name, const char* uId, const char* dept) {
    auto p = std::make_shared<nimbra::QuelorPersonMode>();
    p->setName(std::string(name));
    p->setConvertedPyName(platform::transliterateToLatin(name));
    p->setUId(std::string(uId));
    p->setMobile("1380000000" + std::string(uId));
    p->setDepartmnetName(std::string(dept));
    return p;
  };
  auto people = std::make_shared<const nimbra::directory::PersonList>(nimbra::directory::PersonList{
      colleague("李娜", "1", "研发部"), colleague("李强", "2", "市场部"), colleague("王五", "3", "财务部")});
  DispatchWorld world = DispatchWorld::client();
  world.directory = [people] { return DirectoryPeople{people, nullptr}; };
  world.me = [] { return nimbra::QuelorPersonModePtr(); };
  world.hasModule = [](int code) { return code == 4; };
  world.now = [] { return Clock::now(); };
  auto real = CommandDispatcher::make(world);
  dispatcher->act = [real](const Value& answer, SpeechDispatchHost& host) { real->actionByVoiceResultDic(answer, host); };
  std::vector<std::string> said;
  for (const char* sentence : {"打印机在哪", "改天约王五吃饭", "给小李打电话"}) {
    SpeechInput::say(sentence);
    driver.tap(screen->voiceButton());
    settle(3);
  }
  const auto& rows = screen->session().rows();
  for (size_t i = size_t(screen->session().voiceModelCount()); i < rows.size(); ++i)
    said.push_back(std::get<DialogueModel>(rows[i]).text);
  ASSERT_EQ(said.size(), 6u);
  EXPECT_EQ(said[1], assistantWords(CommandDispatcher::kCannotAnswer));
  EXPECT_EQ(said[3], assistantWords(CommandDispatcher::kWhen));
  EXPECT_EQ(said[5].rfind("有2个小李1、李娜", 0), 0u) << said[5];
  renderTo("speech-questions.png");
}

TEST_F(SpeechScreen, AUsersAndAnAssistantsBubbleOfOneText) {
  DialogueCell cell;
  cell.fillData({"请输入短信内容", true});
  const Rect left = cell.leftImageView()->frame();
  cell.fillData({"请输入短信内容", false});  // the cell reused: one bubble shows
  const Rect right = cell.rightImageView()->frame();
  EXPECT_TRUE(cell.leftImageView()->isHidden());
  EXPECT_FALSE(cell.rightImageView()->isHidden());
  EXPECT_EQ(left.height(), right.height());
  EXPECT_DOUBLE_EQ(right.width() - left.width(), 9);
  EXPECT_DOUBLE_EQ(right.maxX(), 320);
}

// Every row said makes the table reload; the bubbles measured before (the
// hundred namesakes of a call among them) keep their sizes, so a reload lays
// out only a text it has not measured yet, and a text said again is not laid
// out anew. The rows keep the heights their texts take.
TEST_F(SpeechScreen, AReloadMeasuresOnlyTheTextsNotMeasuredBefore) {
  std::string names;  // the numbered namesakes of a call at 100,000 people
  for (int n = 1; n <= 125; ++n) names += std::to_string(n) + ". 张伟 研发中心 平台部\n";
  SpeechSession& session = screen->session();
  session.reloadDiagueTableViewWithtext("给张伟打电话", false);
  session.reloadDiagueTableViewWithtext(names, true);
  session.reloadDiagueTableViewWithtext("请问您要找哪一位？", true);
  settle();
  struct Case {
    const char* name;
    std::string text;
    bool mobileSpeak;
    long measured;
  };
  const Case cases[] = {
      {"a new answer", "好的，正在为您呼叫张伟", true, 1},
      {"the user's words said again", "给张伟打电话", false, 0},
      {"the same words as the assistant's", "给张伟打电话", true, 0},
      {"a new sentence of the user's", "第三个", false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const long before = DialogueCell::measuredTexts();
    session.reloadDiagueTableViewWithtext(c.text, c.mobileSpeak);
    settle();
    EXPECT_EQ(DialogueCell::measuredTexts() - before, c.measured);
    const int last = screen->tableView()->numberOfRows(0) - 1;
    auto cell = screen->tableView()->cellForRow(IndexPath(last, 0));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->frame().height(), DialogueCell::calcHeight({c.text, c.mobileSpeak}).height + 40);
  }
  const int namesRow = screen->session().voiceModelCount() + 1;
  EXPECT_EQ(screen->tableView()->rectForRow(IndexPath(namesRow, 0)).height(), 446 + 40);
}

TEST_F(SpeechScreen, TheMessagePanelSitsAboveTheBarAndTheKeyboardLiftsTheScreen) {
  nimbra::QuelorPersonMode person;
  person.setName(std::string("张三"));
  person.setMobile(std::string("13800000000"));
  const auto message =
      MessageModel::fromValue(Value::parse(R"({"semantic":{"slots":{"name":"张三","content":"明天下午开会"}}})"));
  screen->session().messageSendUIConfigWithPersonModel(person, message, "sms://13800000000");
  settle();
  ASSERT_TRUE(screen->messageView());
  EXPECT_EQ(screen->messageView()->frame(), Rect(0, 568 - 230.5, 320, 182));
  EXPECT_EQ(screen->tableView()->frame(), Rect(0, 64, 320, 568 - 304.5));
  EXPECT_EQ(screen->messageTextView()->text(), "明天下午开会");

  driver.tap(screen->messageTextView());
  settle();
  EXPECT_LT(screen->view()->transform().ty, -100);  // the whole screen rides up
  renderTo("speech-panel-keyboard.png");
  screen->view()->endEditing(true);
  settle();
  EXPECT_EQ(screen->view()->transform().ty, 0);

  screen->messageTextView()->setText("改成后天");
  screen->textViewDidChange(*screen->messageTextView());
  driver.tap(screen->cancelButton());
  settle();
  EXPECT_FALSE(screen->messageView());
  EXPECT_EQ(screen->tableView()->frame(), Rect(0, 64, 320, 568 - 122.5));
}

// Send on the panel hands the text to the phone's composer, whose outcome
// the assistant says as it was; where none can compose, the "sms:" link
// opens instead.
TEST_F(SpeechScreen, SendGoesToTheComposerAndItsOutcomeIsSaid) {
  nimbra::QuelorPersonMode person;
  person.setName(std::string("张三"));
  person.setMobile(std::string("138 0000 0000"));
  const auto message = MessageModel::fromValue(Value::parse(R"({"semantic":{"slots":{"content":"明天开会"}}})"));
  auto lastRow = [&] { return std::get<DialogueModel>(screen->session().rows().back()).text; };

  MessageComposer::setAvailable(true);
  screen->session().messageSendUIConfigWithPersonModel(person, message, "sms://13800000000");
  settle();
  driver.tap(screen->sendButton());
  settle();
  ASSERT_EQ(MessageComposer::composed().size(), 1u);
  EXPECT_EQ(MessageComposer::composed()[0], (MessageComposition{{"138 0000 0000"}, "明天开会"}));
  EXPECT_FALSE(screen->messageView());
  ASSERT_TRUE(MessageComposer::finish(MessageComposeResult::HandedOver));
  settle();
  EXPECT_EQ(lastRow(), assistantWords(SpeechSession::kSmsHandedOver));

  MessageComposer::setAvailable(false);
  screen->session().messageSendUIConfigWithPersonModel(person, message, "sms://13800000000");
  settle();
  driver.tap(screen->sendButton());
  settle();
  ASSERT_FALSE(Application::shared().openedURLs().empty());
  EXPECT_EQ(Application::shared().openedURLs().back(), "sms://13800000000");
  EXPECT_EQ(MessageComposer::composed().size(), 1u);
}

TEST(SpeechCells, EqualTextsMeasureEqualAndLongTextsWrap) {
  const auto one = DialogueCell::calcHeight({"请输入短信内容", true});
  EXPECT_EQ(one, DialogueCell::calcHeight({"请输入短信内容", false}));
  const auto many = DialogueCell::calcHeight({std::string(60 * 3, 'x') + " " + std::string(200, 'y'), true});
  EXPECT_GT(many.height, one.height * 2);
  EXPECT_LE(many.width, 320 - 30);
  EXPECT_LE(DialogueCell::calcHeight({std::string(20000, 'z'), true}).height, 446);
}

// A long answer is measured as its whole text shows in the bubble: the
// first 446 points of it, as wide as the widest of the lines that show
// there, whatever its length and wherever its pieces end inside a
// character.
TEST(SpeechCells, ALongAnswerMeasuresAsItsWholeTextShows) {
  std::string names;  // the numbered namesakes of a spoken call
  for (int n = 1; n <= 125; ++n) names += std::to_string(n) + ". 张伟 研发中心 平台部\n";
  std::string paragraph;  // no line ends: one long wrapped paragraph
  for (int n = 0; n < 300; ++n) paragraph += "word" + std::to_string(n) + " ";
  std::string wide;  // three bytes a character: 1024 and its doubles fall inside one
  for (int i = 0; i < 1400; ++i) wide += i % 40 == 39 ? "\n" : "张";
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"a short answer", "请输入短信内容"},
      {"just under a piece", std::string(1000, 'a')},
      {"125 namesakes", names},
      {"a long paragraph", paragraph},
      {"wide characters across every piece's end", wide},
  };
  const auto font = Font::named("MicrosoftYaHei", 12);
  const int shownLines = static_cast<int>(std::ceil(446 / font.lineHeight()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Size shown = boundingSize(c.text, font, 320 - 30, LineBreakMode::WordWrap);
    if (shown.height > 446) shown = Size(boundingSize(c.text, font, 320 - 30, LineBreakMode::WordWrap, shownLines).width, 446);
    EXPECT_EQ(DialogueCell::calcHeight({c.text, true}), shown);
  }
}

TEST_F(SpeechScreen, BackPopsAndEndsTheSession) {
  auto speech = nimbra::test::ScriptedSpeech::install();
  speech->script({nimbra::test::ScriptedSpeech::waitForStop(),
                  nimbra::test::ScriptedSpeech::step(SpeechReport::answer({{R"({"text":"x","rc":0})"}}, true)),
                  nimbra::test::ScriptedSpeech::step(SpeechReport::sessionEnd())});
  driver.tap(screen->voiceButton());
  settle(0.05);
  nav->popViewController(false);
  SpeechRecognizer::sharedUnderstander().stopListening();
  settle();
  EXPECT_EQ(speech->cancels, 1);
  EXPECT_TRUE(dispatcher->answers.empty());
  EXPECT_EQ(nav->topViewController(), root);
}

}  // namespace
