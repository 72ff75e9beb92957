// The command dispatcher on the real assistant session without a window:
// answers in, dialogue rows, the road under way, the lists and what the
// screen is told to open. People, modules and settings are set per test;
// the process search goes to the demo server on loopback.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/MobileUtils.h"
#include "platform/base/Dates.h"
#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Strings.h"
#include "platform/device/SpeechUnderstanding.h"
#include "speech/CommandDispatcher.h"
#include "speech/SpeechSession.h"
#include "tests/speech/DispatcherFixture.h"
#include "tests/support/DemoServerFixture.h"
#include "tests/support/ScriptedSpeech.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitScale.h"

namespace dispatcher_test {

// Binds the shared surroundings to gtest. A new fixture object is made for each test, so the
// people, modules and settings start from their initialisers every time. The callbacks made in
// build() capture `this` and read the members when they are called, so a test may change `people`
// or `schedulePage` after SetUp without building again.
class Dispatcher : public ::testing::Test, public DispatcherBase {
 protected:
  // realSearch is still false here, so a process search only adds its keyword to `searched`. Its
  // Done callback is never called, and the road stays at the process search.
  void SetUp() override { build(); }
};

// ---- the road an answer takes ------------------------------------------------------------

TEST(DispatcherRoads, RoadTable) {
  // One answer against one state. `inProgress` is the road before the answer, `road` the one
  // expected after it.
  struct Case {
    const char* what;
    const char* service;
    int rc;
    const char* text;
    // The module numbers the predicate says yes to. In the rows below, 4 is what a schedule road
    // needs and 12 what a chat road needs.
    std::set<int> modules;
    int inProgress;
    int road;
    // True when the answer itself picked the road, false when the road in progress was merely
    // carried on or there was none.
    bool chosen;
  };
  // Rows in pairs show which input decides. With the same words 新建日程明天开会 and module 4, rc 4 picks
  // the schedule road while rc 0 without a service leaves the call road as it was. Chat and
  // process words count at either rc, but only while no service is named: 请假 under "weather" picks
  // nothing.
  const Case cases[] = {
      {"telephone", "telephone", 0, "给张三打电话", {}, 0, kCallRoad, true},
      {"telephone over a road in progress", "telephone", 0, "给张三打电话", {}, kSmsRoad, kCallRoad, true},
      {"message", "message", 0, "给李四发短信", {}, 0, kSmsRoad, true},
      {"schedule with its module", "schedule", 0, "明天三点开会", {4}, 0, kScheduleRoad, true},
      {"schedule without its module", "schedule", 0, "明天三点开会", {12}, 0, kNoRoad, false},
      {"schedule without its module keeps the road", "schedule", 0, "明天三点开会", {}, kSmsRoad, kSmsRoad, false},
      {"a free answer with schedule words", "", 4, "新建日程明天开会", {4}, 0, kScheduleRoad, true},
      {"schedule words, not a free answer", "", 0, "新建日程明天开会", {4}, kCallRoad, kCallRoad, false},
      {"schedule words without the module", "", 4, "新建日程明天开会", {12}, kChatRoad, kChatRoad, false},
      {"chat words without a service", "", 0, "给张三发微信", {12}, 0, kChatRoad, true},
      {"chat words, a homophone", "", 4, "给张三发温馨", {12}, 0, kChatRoad, true},
      {"chat words without the chat module", "", 0, "给张三发微信", {4}, 0, kNoRoad, false},
      {"chat words under another service", "weather", 0, "发微信问天气", {12}, 0, kNoRoad, false},
      {"process words", "", 0, "发起请假流程", {}, 0, kProcessRoad, true},
      {"process words: business trip", "", 4, "发起出差流程", {}, kCallRoad, kProcessRoad, true},
      {"process words under another service", "weather", 0, "请假", {}, 0, kNoRoad, false},
      // What the reader read the sentence as comes before any keyword.
      {"the reader's chat", "chat", 0, "微信李四晚点到", {12}, 0, kChatRoad, true},
      {"the reader's chat without the chat module", "chat", 0, "微信李四晚点到", {4}, kCallRoad, kCallRoad, false},
      {"the reader's request", "process", 0, "我要请假", {}, 0, kProcessRoad, true},
      {"the reader's look at the schedule", "schedule", 0, "我明天的日程", {4}, 0, kScheduleRoad, true},
      {"a remark with schedule words", "openQA", 4, "日程太多了", {4, 12}, 0, kNoRoad, false},
      {"a remark with chat words", "openQA", 4, "微信真好用", {4, 12}, 0, kNoRoad, false},
      {"a remark with process words", "openQA", 4, "请假真麻烦", {4, 12}, 0, kNoRoad, false},
      {"nothing: the road in progress", "", 4, "第二个", {4, 12}, kCallRoad, kCallRoad, false},
      {"nothing, nothing in progress", "", 4, "你好", {4, 12}, kNoRoad, kNoRoad, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The choice is a static function of the answer, the road and the module predicate, so no
    // session is needed. answer() leaves the "service" key out when the string is empty, so those
    // rows test a missing key, not an empty value.
    const auto choice =
        D::chooseRoad(answer(c.text, c.service, c.rc), c.inProgress, [&](int m) { return c.modules.count(m) > 0; });
    EXPECT_EQ(choice.road, c.road);
    // Checked apart from the road, because a kept road and a chosen one can have the same value.
    // The difference matters to the dispatcher: a chosen road clears its waiting flags, a kept one
    // leaves them.
    EXPECT_EQ(choice.chosen, c.chosen);
  }
}

// The steps share one session and each depends on the state left by the one before, so their order
// matters: ask for a name, list three people, refuse a number, then start a new command.
TEST_F(Dispatcher, AChosenRoadClearsTheFlagsAFreeAnswerKeepsThem) {
  // An empty object is not null, so the answer does carry slots, only without a name in them. That
  // is what makes the dispatcher ask whom to call.
  hear(answer("打电话", "telephone", 0, Value::object()));  // no name: asks for one
  EXPECT_EQ(road(), kCallRoad);
  EXPECT_TRUE(dispatcher->isneedGetName());
  EXPECT_EQ(lastSaid(), tr(D::kWhomToCall));
  // The text names 李四 but the slot names 张三. 张三 matches three people and so gives a list, where 李四
  // would match one. The flag checked below therefore also shows that the slot is what gets
  // searched.
  hear(answer("给李四发短信", "message", 0, {{"name", "张三"}}));  // a list of three
  EXPECT_EQ(road(), kSmsRoad);
  EXPECT_FALSE(dispatcher->isneedGetName());
  EXPECT_TRUE(dispatcher->isNeedConfirm());
  hear(freeAnswer("第九个"));  // out of range: kept
  EXPECT_TRUE(dispatcher->isNeedConfirm());
  EXPECT_EQ(road(), kSmsRoad);
  // The slot's 孙七 matches one person, so no new list is made. A confirm flag still set here could
  // only be left over from the message's list.
  hear(answer("给张三打电话", "telephone", 0, {{"name", "孙七"}}));
  EXPECT_FALSE(dispatcher->isNeedConfirm());
}

TEST_F(Dispatcher, AnAnswerWithoutServiceOrWordsApologisesOrGoesToTheRoadInProgress) {
  hear(freeAnswer("你好"));
  // The second field of a row tells who spoke: false for the user, true for the assistant.
  // dialogue() skips the help rows at the top, so the first exchange is the whole list.
  EXPECT_EQ(dialogue(), (std::vector<DialogueModel>{{"你好", false}, {tr(D::kApology), true}}));
  EXPECT_EQ(road(), kNoRoad);
  // An answer with nothing in it: an empty row, then the apology.
  hear(Value::object());
  // Rows 0 and 1 belong to the first exchange, so the empty answer's own row is at index 2.
  EXPECT_EQ(dialogue().at(2), (DialogueModel{"", false}));
  EXPECT_EQ(lastSaid(), tr(D::kApology));
  // With a road asking for a name, a free answer is that name.
  hear(answer("打电话", "telephone", 0, Value::object()));
  // The call before it had no name and left the road waiting for one. The same kind of free answer
  // got the apology at the start of this test, when no road was waiting.
  hear(freeAnswer("孙七"));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].url, "tel://13800000007");
}

// ---- number words and markers -------------------------------------------------------------

TEST(DispatcherNumbers, NumberWordsTable) {
  // One to thirty as spoken: 第N个.
  const char* digits[] = {"", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
  // Builds the spoken form from tens and units: 10 is 十, 12 is 十二, 20 is 二十 and 29 is 二十九. Between
  // ten and nineteen the tens digit is not spoken, which is why that range has its own branch.
  for (int n = 1; n <= 30; ++n) {
    std::string words;
    if (n >= 20) words = std::string(digits[n / 10]) + "十";
    else if (n >= 10) words = "十";
    if (n % 10) words += digits[n % 10];
    SCOPED_TRACE(words);
    // The number has to be found both inside 第…个 and standing alone, as a user may answer a list
    // either way.
    EXPECT_EQ(D::getNumBerByChineseString("第" + words + "个"), n);
    EXPECT_EQ(D::getNumBerByChineseString(words), n);
  }
  struct Case {
    const char* text;
    int64_t number;
  };
  // The longest match matters because the words nest. 第二十九个 also contains 二, 十, 九, 二十 and 十九, so
  // taking the first hit could choose row 2 or row 10 in place of 29.
  const Case cases[] = {
      {"3", 3},
      {"30", 30},
      {"12", 12},
      // Digits inside the words name their number.
      {"第2个", 2},
      {"第12个", 12},
      {"2号", 2},
      // Several words match: the longest names the number.
      {"十一", 11},
      {"二十", 20},
      {"第二十九个", 29},
      {"三十", 30},
      // None.
      {"好的", D::kNoNumber},
      {"", D::kNoNumber},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(D::getNumBerByChineseString(c.text), c.number);
  }
}

TEST(DispatcherNumbers, PinyinAndMarkers) {
  // The result is in capitals with no blanks, and a digit passes through unchanged. 第2个 and 第二个
  // therefore give different strings, though both mean the second.
  EXPECT_EQ(D::pinyin("第2个"), "DI2GE");
  EXPECT_EQ(D::pinyin("第二个"), "DIERGE");
  // The argument order wins over the order in the text.
  const std::string text = "我说他是对的";
  // Both 说 and 是 occur in the text, and 说 comes first there. 是 is still the one found, because it
  // stands first among the markers. The order of a marker list is thus a priority, and reordering
  // it changes what is found.
  const auto found = D::getRangeOfString({"是", "事", "说", "硕"}, text);
  ASSERT_TRUE(found.found());
  EXPECT_EQ(text.substr(found.at, found.length), "是");
  // The offset counts bytes: 我, 说 and 他 take three each in UTF-8, so 是 is at 9 with a length of 3.
  // That is why `at` and `length` can go straight into substr.
  EXPECT_EQ(found.at, text.find("是"));
  EXPECT_FALSE(D::getRangeOfString({"内", "那"}, text).found());
}

// ---- the person search -----------------------------------------------------------------------

TEST_F(Dispatcher, PersonSearchNoneOneSeveral) {
  // None.
  hear(answer("给周八打电话", "telephone", 0, {{"name", "周八"}}));
  // The reply repeats the name as heard and closes with the Chinese full stop.
  EXPECT_EQ(lastSaid(), tr(D::kCantFind) + "周八。");
  // After a name nobody has, the call road goes on waiting, so the user can give just another name
  // without repeating the command.
  EXPECT_TRUE(dispatcher->isneedGetName());
  EXPECT_TRUE(opened.empty());
  // One: the longer name is only found by itself.
  hear(answer("给张三丰打电话", "telephone", 0, {{"name", "张三丰"}}));
  // The failed search before it opened nothing, so this is the first opening. 张三丰 matches one
  // person, since neither 张三 nor 章三 contains that name or its sound.
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].url, "tel://13800000003");
  // Several: by sound and containment, in directory order, numbered.
  hear(answer("给张三打电话", "telephone", 0, {{"name", "张三"}}));
  const std::string dept = tr(D::kDepartment);
  // The shape is the count, the name as heard, then for each person a number, the name and the
  // department. 章三 is there because it sounds like 张三, and 张三丰 because it contains it. The first
  // row number follows the heard name directly, which gives 张三1、.
  EXPECT_EQ(lastSaid(), "有3个张三1、张三," + dept + ":研发部,2、章三," + dept + ":市场部,3、张三丰," + dept +
                            ":财务部," + tr(D::kTellNumber));
  EXPECT_EQ(dispatcher->resultArray().size(), 3u);
  EXPECT_TRUE(dispatcher->isNeedConfirm());
  EXPECT_EQ(road(), kCallRoad);
}

TEST_F(Dispatcher, ChatAndScheduleListsEndTheirRowsWithAnEmptyField) {
  hear(answer("给张三建日程", "schedule", 0, Value::object()));
  const std::string dept = tr(D::kDepartment);
  // The double commas are the empty field after each department, which the call list does not
  // have. The command has no name slot, so 张三 was read from the text between 给 and 建日程.
  EXPECT_EQ(lastSaid(), "有3个张三1、张三," + dept + ":研发部,,2、章三," + dept + ":市场部,,3、张三丰," + dept +
                            ":财务部,," + tr(D::kTellNumber));
  EXPECT_TRUE(opened.empty());
}

TEST_F(Dispatcher, ANumberOutOfRangeKeepsListAndRoadThenAValidOneChooses) {
  hear(answer("给张三打电话", "telephone", 0, {{"name", "张三"}}));
  // A copy, so that the check in the loop compares the list with what it was before the wrong
  // answers.
  const auto list = dispatcher->resultArray();
  // Three ways to miss a list of three: a number past its end, words without a number, and a
  // number below its first row. They run in one session, so each refusal must leave the list
  // usable for the next answer.
  for (const char* wrong : {"第五个", "好的", "0"}) {
    SCOPED_TRACE(wrong);
    hear(freeAnswer(wrong));
    EXPECT_EQ(lastSaid(), tr(D::kOutOfRange));
    // A refused number does not move the selection.
    EXPECT_EQ(dispatcher->selectedNumber(), 1);
    EXPECT_EQ(dispatcher->resultArray(), list);
    EXPECT_EQ(road(), kCallRoad);
    EXPECT_TRUE(dispatcher->isNeedConfirm());
    EXPECT_TRUE(opened.empty());
  }
  // Comes after three refusals and still chooses from the first list. Row two is 章三, whose number
  // ends in 2. The choice also ends the road.
  hear(freeAnswer("第二个"));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].kind, Opening::Kind::Dial);
  EXPECT_EQ(opened[0].url, "tel://13800000002");
  EXPECT_EQ(road(), kNoRoad);
}

// ---- call ------------------------------------------------------------------------------------

TEST_F(Dispatcher, CallTable) {
  // One person's number and the way that person is reached. `fromList` decides between a direct
  // match and a choice by number.
  struct Case {
    const char* what;
    const char* mobile;
    bool fromList;
    const char* url;   // "" none
    std::string said;  // "" nothing
  };
  const std::string none = tr(D::kNoNumberToCall);
  // Blanks and dashes are dropped before dialling, so 138 0013-8005 becomes 13800138005. Where
  // nothing is left to dial, as with "- -", or the value is no number at all, as with n/a, the
  // assistant says so. That reply ends with a full stop for a person found directly and without
  // one for a person chosen from a list.
  const Case cases[] = {
      {"a mobile", "13800000001", false, "tel://13800000001", ""},
      {"blanks and dashes are dialled without them", "138 0013-8005", false, "tel://13800138005", ""},
      {"no mobile, found", "", false, "", none + "张三。"},
      {"no mobile, chosen", "", true, "", none + "张三"},
      {"nothing to dial, found", "n/a", false, "", none + "张三。"},
      {"nothing to dial, chosen", "- -", true, "", none + "张三"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Found: the only one of the name; chosen: the first of a list of two.
    people = {person("张三", "1", c.mobile)};
    // 张三丰 contains 张三, so a second match turns the direct hit into a list. The person under test
    // stays in row one.
    if (c.fromList) people.push_back(person("张三丰", "3", "13800000003"));
    opened.clear();
    // A new dispatcher and session drop the road, flags and dialogue of the case before. `opened`
    // belongs to the fixture and outlives build(), so it is cleared separately.
    build();
    hear(answer("给张三打电话", "telephone", 0, {{"name", "张三"}}));
    if (c.fromList) hear(freeAnswer("第一个"));
    if (*c.url) {
      ASSERT_EQ(opened.size(), 1u);
      EXPECT_EQ(opened[0].kind, Opening::Kind::Dial);
      EXPECT_EQ(opened[0].url, c.url);
    } else {
      EXPECT_TRUE(opened.empty());
      EXPECT_EQ(lastSaid(), c.said);
    }
    // A call ends its road even when there was nothing to dial. A text message to someone found
    // directly without a mobile keeps its road waiting instead.
    EXPECT_EQ(road(), kNoRoad);
  }
}

// ---- text message ----------------------------------------------------------------------------

TEST_F(Dispatcher, MessageOpensThePanelWithTheContent) {
  hear(answer("给孙七发短信说我晚点到", "message", 0, {{"name", "孙七"}, {"content", "我晚点到"}}));
  // Stops the test here when no panel is open, because the lines after it dereference it.
  ASSERT_TRUE(session->panel());
  EXPECT_EQ(session->panel()->name, "孙七");
  EXPECT_EQ(session->panel()->text, "我晚点到");
  EXPECT_TRUE(session->isEditingMessage());
  EXPECT_EQ(dispatcher->messageUrl(), "sms://13800000007");
  // The road stays on the text message while the panel is open. This is how the next free answer
  // reaches the message and not the apology.
  EXPECT_EQ(road(), kSmsRoad);
  // While the panel is open, words are added to the message.
  hear(freeAnswer("大约十分钟"));
  // The words are joined on with nothing between them, and the assistant asks again whether to
  // send or cancel.
  EXPECT_EQ(session->panel()->text, "我晚点到大约十分钟");
  EXPECT_EQ(lastSaid(), tr(D::kSendOrCancel));
  // The cancel word is looked up in the assistant's own language, the same way its questions are,
  // so the test holds whatever that language is.
  hear(freeAnswer(tr(D::kCancel)));
  EXPECT_FALSE(session->panel());
  EXPECT_EQ(road(), kNoRoad);
}

TEST_F(Dispatcher, MessageChosenByNumberKeepsTheListingCommandsContent) {
  // The text says 开会 while the slot says 三点开会, so the panel text checked below shows that the slot
  // supplies the content.
  hear(answer("给张三发短信说开会", "message", 0, {{"name", "张三"}, {"content", "三点开会"}}));
  ASSERT_EQ(dispatcher->resultArray().size(), 3u);
  // This answer has no slots at all. The content in the panel can only have been kept from the
  // command that made the list.
  hear(freeAnswer("第三个"));
  ASSERT_TRUE(session->panel());
  EXPECT_EQ(session->panel()->name, "张三丰");
  EXPECT_EQ(session->panel()->text, "三点开会");
  EXPECT_EQ(dispatcher->messageUrl(), "sms://13800000003");
}

TEST_F(Dispatcher, MessageWithoutMobile) {
  // Found by its name: the name as spoken, the road waits.
  hear(answer("给李四发短信", "message", 0, {{"name", "李四"}, {"content", "你好"}}));
  EXPECT_EQ(lastSaid(), tr(D::kNoNumberToSend) + std::string("李四。"));
  EXPECT_FALSE(session->panel());
  // Found directly and without a mobile, the road is kept so the user can name someone else. After
  // a choice from a list, further down, it ends.
  EXPECT_EQ(road(), kSmsRoad);
  // Chosen from a list: the person's name, the road ends.
  people.push_back(person("李四海", "8", "", "lsh"));
  // 李四海 was added without building again; the directory callback reads `people` at each call. 李四
  // now matches two people, so the same command that was refused outright gives a list.
  hear(answer("给李四发短信", "message", 0, {{"name", "李四"}, {"content", "你好"}}));
  hear(freeAnswer("第二个"));
  EXPECT_EQ(lastSaid(), tr(D::kNoNumberToSend) + std::string("李四海。"));
  EXPECT_FALSE(session->panel());
  EXPECT_EQ(road(), kNoRoad);
  // No name: asked for, and the next answer is the name.
  hear(answer("发短信", "message", 0, Value::object()));
  EXPECT_EQ(lastSaid(), tr(D::kWhomToText));
  hear(freeAnswer("孙七"));
  ASSERT_TRUE(session->panel());
  EXPECT_EQ(session->panel()->name, "孙七");
}

// ---- chat --------------------------------------------------------------------------------------

TEST_F(Dispatcher, ChatTable) {
  // The chat's recipient and words are read from the sentence itself, as these answers carry
  // neither service nor slots.
  struct Case {
    const char* what;
    const char* text;
    Opening::Kind kind;
    std::string detail;  // the peer, or the alert's text
    const char* content;
  };
  // In 发微信给张三丰说明天开会 the recipient runs from 给 to 说 and the rest, 明天开会, is the content. Without 说
  // the recipient runs to the end of the sentence. In 给张三丰发微信 it ends where 发微信 begins.
  const Case cases[] = {
      {"recipient between give and send", "给张三丰发微信", Opening::Kind::Chat, "zsf@oa.example/mobile", ""},
      {"send first, recipient up to say, words after say", "发微信给张三丰说明天开会", Opening::Kind::Chat,
       "zsf@oa.example/mobile", "明天开会"},
      {"send first, no end marker: the rest is the recipient", "发微信给张三丰", Opening::Kind::Chat,
       "zsf@oa.example/mobile", ""},
      {"oneself", "给孙七发微信", Opening::Kind::Alert, ui("Not for yourself"), ""},
      {"no recipient", "发微信", Opening::Kind::ChatContacts, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    opened.clear();
    build();
    hear(answer(c.text));
    // Done, whatever it opened: the next sentence is a new command.
    EXPECT_EQ(road(), kNoRoad);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].kind, c.kind);
    if (c.kind == Opening::Kind::Chat) {
      EXPECT_EQ(opened[0].peer, c.detail);
      EXPECT_EQ(opened[0].loginId, "zsf");
      EXPECT_EQ(opened[0].ownUser, "sunqi");
      EXPECT_EQ(opened[0].content, c.content);
    } else if (c.kind == Opening::Kind::Alert) {
      EXPECT_EQ(opened[0].text, c.detail);
    } else {
      // Without a recipient the contacts open, and the opening carries the login's entry for
      // module 12 from `modules`.
      EXPECT_EQ(opened[0].chatModule["module"], "12");
    }
  }
  // A recipient nobody is: the apology, and nothing opens for anyone.
  opened.clear();
  build();
  hear(answer("给周八发微信"));
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(lastSaid(), tr(D::kCantFind) + "周八。");
  EXPECT_EQ(road(), kNoRoad);
}

TEST_F(Dispatcher, ChatSettingWithoutTrueAlertsAndOneselfFromAListClearsTheList) {
  chatSetting = "openfire|false";
  build();
  hear(answer("给张三丰发微信"));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].kind, Opening::Kind::Alert);
  // Looked up with ui() and not tr(): an alert is in the device's language, while the assistant
  // speaks its own.
  EXPECT_EQ(opened[0].text, ui("Temporary does not support the original WeChat, please update the new version"));

  chatSetting = "openfire|true";
  // 孙七七 contains 孙七, so naming oneself now gives a list in place of the direct alert. Oneself
  // comes first, as in the directory.
  people.push_back(person("孙七七", "77", "1", "sqq"));
  opened.clear();
  build();
  hear(answer("给孙七发微信"));
  // Makes sure a list was really made. Without it, the direct alert for oneself would satisfy the
  // checks below as well.
  ASSERT_TRUE(dispatcher->isNeedConfirm());
  hear(freeAnswer("第一个"));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].kind, Opening::Kind::Alert);
  EXPECT_FALSE(dispatcher->isNeedConfirm());
}

// ---- schedule ----------------------------------------------------------------------------------

TEST_F(Dispatcher, ScheduleTitleTimeAndPerson) {
  // `now` is 15:00 in Shanghai only, so the expected text is formatted from it and not written
  // out.
  const std::string nowText = MobileUtils::getFormatterDate("yyyy-MM-dd HH:mm:ss", now);
  struct Case {
    const char* what;
    Value answer;
    const char* title;
    std::string start;
    // The user id the entry is for: 7 is oneself, 4 is 李四.
    const char* touser;
  };
  const Value slotted = {{"content", "评审会"}, {"datetime", {{"date", "2015-06-10"}, {"time", "15:00:00"}}}};
  // The start comes from the datetime slot: date and time together, a date alone at 09:00:00, and
  // the present moment without the slot. So 提醒李四下午开会 starts now, since 下午 is only in its text. The
  // title is the content slot or what follows the create words, which is why 建日程给李四开会 gives 给李四开会
  // and oneself as the person.
  const Case cases[] = {
      {"title and time from the slots", answer("新建日程明天下午三点评审会", "schedule", 0, slotted), "评审会",
       "2015-06-10 15:00:00", "7"},
      {"title after its marker, time now", answer("新建日程明天开会", "schedule", 0, Value::object()), "明天开会",
       nowText, "7"},
      // A command's title is its own, never an earlier command's.
      {"no marker: no title", answer("提醒我明天交报告", "schedule", 0, Value::object()), "", nowText, "7"},
      {"a day without a time keeps its day", answer("新建日程开会", "schedule", 0, {{"datetime", {{"date", "2015-06-11"}}}}),
       "开会", "2015-06-11 09:00:00", "7"},
      {"no one between the markers: the person heard",
       answer("提醒李四下午开会", "schedule", 0, {{"name", "李四"}, {"content", "开会"}}), "开会", nowText, "4"},
      {"the person between give and create", answer("给李四建日程开会", "schedule", 0, Value::object()), "开会", nowText,
       "4"},
      {"create before give names no one", answer("建日程给李四开会", "schedule", 0, Value::object()), "给李四开会",
       nowText, "7"},
  };
  // The cases run in one session without build(), so a title, time or person left over from an
  // earlier command would show in the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    opened.clear();
    hear(c.answer);
    ASSERT_EQ(opened.size(), 1u);
    const Opening& o = opened[0];
    EXPECT_EQ(o.kind, Opening::Kind::ScheduleForm);
    EXPECT_EQ(o.entry.title, c.title);
    EXPECT_EQ(o.entry.startdate, c.start);
    EXPECT_EQ(o.entry.enddate, c.start);
    EXPECT_EQ(o.entry.touser, c.touser);
    EXPECT_EQ(o.entry.canfinish, "0");
    EXPECT_EQ(o.entry.canedit, "1");
    // Done: the next sentence is a new command.
    EXPECT_EQ(road(), kNoRoad);
  }
  // What cannot be done is said, and no form opens in its place: a time
  // that is none, a person nobody is.
  const std::pair<Value, std::string> refused[] = {
      {answer("新建日程开会", "schedule", 0, {{"datetime", {{"date", "明天"}}}}), tr(D::kUnreadableTime) + "明天。"},
      {answer("给周八建日程开会", "schedule", 0, Value::object()), tr(D::kCantFind) + "周八。"},
  };
  // `opened` is emptied before each sentence, so the check means that this command opened no form,
  // not even one with a default time or with oneself as the person.
  for (const auto& [said, answered] : refused) {
    SCOPED_TRACE(answered);
    opened.clear();
    hear(said);
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(lastSaid(), answered);
    EXPECT_EQ(road(), kNoRoad);
  }
  // Chosen from a list.
  opened.clear();
  hear(answer("给张三建日程开会", "schedule", 0, Value::object()));
  EXPECT_TRUE(opened.empty());
  hear(freeAnswer("第二个"));
  ASSERT_EQ(opened.size(), 1u);
  // Row two of the three is 章三, whose user id is 2.
  EXPECT_EQ(opened[0].entry.touser, "2");
}

TEST_F(Dispatcher, ScheduleModuleFromThePageElseTheLogin) {
  // No page yet: the login's schedule module.
  hear(answer("新建日程开会", "schedule", 0, Value::object()));
  ASSERT_EQ(opened.size(), 1u);
  // Taken from the login's module list, where component 4 has module "4" and scope "sch".
  EXPECT_EQ(opened[0].scheduleModule.module, std::optional<std::string>("4"));
  EXPECT_EQ(opened[0].scheduleModule.scope, std::optional<std::string>("sch"));
  // A page with an address: the page's.
  schedulePage = ModuleAddress{};
  schedulePage->module = "44";
  schedulePage->scope = "page";
  // The same command again after the page has an address. The dispatcher asks for the page with
  // each command, so no build is needed in between.
  hear(answer("新建日程开会", "schedule", 0, Value::object()));
  // `opened` was not cleared, so the first form is still at 0 and the new one at 1.
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[1].scheduleModule.module, std::optional<std::string>("44"));
  EXPECT_EQ(opened[1].scheduleModule.scope, std::optional<std::string>("page"));
}

// ---- from typed words through the real reader to the action -------------------------------------

// What the user types, read by the assistant's own reader (as the desktop's
// box hands it over), dispatched, and what comes of it.
class SpokenWords : public ::testing::Test, public DispatcherBase {
 protected:
  // Does not call build(), because say() builds for each sentence. The three names differ in sound
  // and none contains another, so a name in a sentence gives one person and no list.
  void SetUp() override {
    people = {person("张三", "1", "13800000001", "zhangsan"), person("李四", "4", "13800000004", "lisi"),
              person("孙七", "7", "13800000007", "sunqi")};
    me = people[2];
  }
  // A fresh assistant hears `sentence` typed.
  void say(const std::string& sentence) {
    // Starts from nothing, so no road, list or open panel from an earlier sentence can catch this
    // one. A test that continues a dialogue must therefore call hear() with the reader's answer,
    // not say().
    build();
    opened.clear();
    searched.clear();
    // The reader's answer is JSON text and is parsed before it is dispatched. The reader gets the
    // same `now` as the dispatcher, so 明天 means the same day to both.
    hear(Value::parse(platform::understandCommand(sentence, now)));
  }
  std::string day(int offset) const { return MobileUtils::getFormatterDate("yyyy-MM-dd", now + offset * 86400.0); }
  std::string nowText() const { return MobileUtils::getFormatterDate("yyyy-MM-dd HH:mm:ss", now); }

  // What one sentence should lead to. Only the fields that belong to `kind` are compared; the
  // others may stay empty.
  struct Action {
    Opening::Kind kind = Opening::Kind::Alert;
    std::string url = {};                           // a call's
    std::string loginId = {}, content = {};         // a chat's
    std::string start = {}, title = {}, touser = {};  // a schedule entry's
    std::string panelName = {}, panelText = {};     // the message panel (kind ComposeMessage stands for it)
    std::string keyword = {};                       // a process search's (kind NewProcessPicker stands for it)
  };
  // Says the sentence to a fresh assistant and checks the outcome where it shows. A text message
  // shows in the session's panel and a process search in `searched`; neither adds to `opened`, so
  // both kinds return before its size is checked. A failed ASSERT leaves only this helper, and the
  // caller's loop goes on with the next sentence.
  void expectAction(const std::string& sentence, const Action& a) {
    SCOPED_TRACE(sentence);
    say(sentence);
    if (a.kind == Opening::Kind::ComposeMessage) {
      ASSERT_TRUE(session->panel().has_value()) << lastSaid();
      EXPECT_EQ(session->panel()->name, a.panelName);
      EXPECT_EQ(session->panel()->text, a.panelText);
      return;
    }
    if (a.kind == Opening::Kind::NewProcessPicker) {
      // Compares the whole list, so a second search or another keyword fails too.
      EXPECT_EQ(searched, std::vector<std::string>{a.keyword}) << lastSaid();
      return;
    }
    ASSERT_EQ(opened.size(), 1u) << lastSaid();
    const Opening& o = opened[0];
    EXPECT_EQ(o.kind, a.kind);
    switch (a.kind) {
      case Opening::Kind::Dial: EXPECT_EQ(o.url, a.url); break;
      case Opening::Kind::Chat:
        EXPECT_EQ(o.loginId, a.loginId);
        EXPECT_EQ(o.content, a.content);
        break;
      case Opening::Kind::ScheduleForm:
        EXPECT_EQ(o.entry.startdate, a.start);
        // A spoken schedule names one moment, so the end is expected to equal the start.
        EXPECT_EQ(o.entry.enddate, a.start);
        EXPECT_EQ(o.entry.title, a.title);
        EXPECT_EQ(o.entry.touser, a.touser);
        break;
      default: break;
    }
  }
  static Action dial(std::string url) { return {.kind = Opening::Kind::Dial, .url = std::move(url)}; }
  static Action chat(std::string loginId, std::string content) {
    return {.kind = Opening::Kind::Chat, .loginId = std::move(loginId), .content = std::move(content)};
  }
  static Action panel(std::string name, std::string text) {
    return {.kind = Opening::Kind::ComposeMessage, .panelName = std::move(name), .panelText = std::move(text)};
  }
  // All three arguments are strings, so the compiler will not notice a wrong order: start, title,
  // user id.
  static Action entry(std::string start, std::string title, std::string touser) {
    return {.kind = Opening::Kind::ScheduleForm, .start = std::move(start), .title = std::move(title),
            .touser = std::move(touser)};
  }
  static Action search(std::string keyword) { return {.kind = Opening::Kind::NewProcessPicker, .keyword = std::move(keyword)}; }
};

TEST_F(SpokenWords, SentencesBecomeTheirActions) {
  // 发消息 and 发短信 open the message panel, while 发微信 opens a chat. A day alone starts at 09:00 and 下午
  // alone at 15:00. 给李四建日程开会 names no time and starts at `now`.
  const std::pair<const char*, Action> cases[] = {
      {"给张三打电话", dial("tel://13800000001")},
      {"打电话给李四", dial("tel://13800000004")},
      {"给张三发微信说三点开会", chat("zhangsan", "三点开会")},
      {"发微信给李四", chat("lisi", "")},
      {"发消息给张三说你好", panel("张三", "你好")},
      {"给李四发短信", panel("李四", "")},
      {"明天开会", entry(day(1) + " 09:00:00", "开会", "7")},
      {"明天下午三点开会", entry(day(1) + " 15:00:00", "开会", "7")},
      {"提醒张三下午开会", entry(day(0) + " 15:00:00", "开会", "1")},
      {"给李四建日程开会", entry(nowText(), "开会", "4")},
      {"新建日程后天上午十点评审会", entry(day(2) + " 10:00:00", "评审会", "7")},
      {"新建请假流程", search("请假")},
      {"发起请假流程", search("请假")},
  };
  for (const auto& [sentence, action] : cases) expectAction(sentence, action);
}

// ---- the day and the time people say ------------------------------------------------------

// The clock of the everyday sentences: Wednesday 30 December 2026, 15:00 in
// Shanghai, so that the days said cross a month's and a year's end.
class EverydaySchedule : public SpokenWords {
 protected:
  // The base SetUp gives the people. The zone is set before makeDate so that its 15:00 is
  // Shanghai's, and say() builds later, so the dispatcher and the reader both work from this
  // clock.
  void SetUp() override {
    SpokenWords::SetUp();
    platform::dates::setTimeZone("Asia/Shanghai");
    now = platform::dates::makeDate(2026, 12, 30, 15, 0);
  }
  // The zone is set outside the fixture and would carry over to tests run later in the same
  // process. gtest calls TearDown after a failed assertion too.
  void TearDown() override { platform::dates::setTimeZone(""); }
};

TEST_F(EverydaySchedule, SentencesGiveTheirDayHourAndTitle) {
  struct Case {
    const char* sentence;
    const char* start;
    const char* title;
    // Oneself unless the row says otherwise.
    const char* touser = "7";
  };
  // Counted from Wednesday 30 December at 15:00. 星期三上午 has passed today and so means 6 January;
  // 20号 has passed this month and means 20 January, while 31号 is still ahead and means tomorrow.
  // 下周一 is 4 January. 明天晚上十二点 is the midnight that ends tomorrow's evening, so its date is 1
  // January and not 31 December.
  const Case cases[] = {
      // The evening, the morning, and midnight at the end of an evening.
      {"今晚八点开会", "2026-12-30 20:00:00", "开会"},
      {"明晚七点开会", "2026-12-31 19:00:00", "开会"},
      {"明早九点开会", "2026-12-31 09:00:00", "开会"},
      {"明天晚上十二点开会", "2027-01-01 00:00:00", "开会"},
      {"明天晚上十二点半开会", "2027-01-01 00:30:00", "开会"},
      {"今晚开会", "2026-12-30 19:00:00", "开会"},
      {"晚上十点开会", "2026-12-30 22:00:00", "开会"},
      {"后天晚上九点半开会", "2027-01-01 21:30:00", "开会"},
      // Days by their word, across the year's end.
      {"今天下午五点开会", "2026-12-30 17:00:00", "开会"},
      {"明天下午三点开会", "2026-12-31 15:00:00", "开会"},
      {"后天上午十点半开会", "2027-01-01 10:30:00", "开会"},
      {"大后天开会", "2027-01-02 09:00:00", "开会"},
      {"明天开会", "2026-12-31 09:00:00", "开会"},
      {"下午开会", "2026-12-30 15:00:00", "开会"},
      // The week: the next such day, this week's, the next week's.
      {"下周一上午十点开会", "2027-01-04 10:00:00", "开会"},
      {"下周三下午三点开会", "2027-01-06 15:00:00", "开会"},
      {"下星期五早上八点开会", "2027-01-08 08:00:00", "开会"},
      {"周五下午开会", "2027-01-01 15:00:00", "开会"},
      {"星期三上午开会", "2027-01-06 09:00:00", "开会"},
      {"星期天晚上七点开会", "2027-01-03 19:00:00", "开会"},
      {"这周四下午两点开会", "2026-12-31 14:00:00", "开会"},
      // Dates: this month's, the next month's, the next year's.
      {"12月31日下午四点开会", "2026-12-31 16:00:00", "开会"},
      {"1月5日上午九点开会", "2027-01-05 09:00:00", "开会"},
      {"20号上午十点开会", "2027-01-20 10:00:00", "开会"},
      {"31号下午开会", "2026-12-31 15:00:00", "开会"},
      {"2027年2月3日上午开会", "2027-02-03 09:00:00", "开会"},
      // The hour and the minutes as said.
      {"明天中午十二点开会", "2026-12-31 12:00:00", "开会"},
      {"明天中午一点开会", "2026-12-31 13:00:00", "开会"},
      {"明天凌晨两点开会", "2026-12-31 02:00:00", "开会"},
      {"明天傍晚六点开会", "2026-12-31 18:00:00", "开会"},
      {"明天八点一刻开会", "2026-12-31 08:15:00", "开会"},
      {"明天下午3:45开会", "2026-12-31 15:45:00", "开会"},
      {"明天晚上八点二十开会", "2026-12-31 20:20:00", "开会"},
      // With the command words and a person.
      {"提醒我明天下午三点开会", "2026-12-31 15:00:00", "开会"},
      {"提醒张三明晚八点开会", "2026-12-31 20:00:00", "开会", "1"},
      {"新建日程下周一上午十点评审会", "2027-01-04 10:00:00", "评审会"},
  };
  for (const auto& c : cases) expectAction(c.sentence, entry(c.start, c.title, c.touser));
}

// A day or an hour that cannot be: the assistant says what it heard, and no
// form opens with another time in its place.
TEST_F(EverydaySchedule, ATimeThatCannotBeIsSaidNeverReplaced) {
  // Two different refusals: a time that does not exist, such as 二十五点 or 2月30日, and one that exists
  // but is over, such as 今早八点 when it is already 15:00.
  const std::string unreadable = tr(D::kUnreadableTime), passed = tr(D::kTimePassed);
  const std::pair<const char*, std::string> cases[] = {
      {"昨晚八点开会", passed + "昨晚八点。"},
      {"今早八点开会", passed + "今早八点。"},
      {"上周一开会", passed + "上周一。"},
      {"明天二十五点开会", unreadable + "明天二十五点。"},
      {"明天八点七十分开会", unreadable + "明天八点七十分。"},
      {"2月30日开会", unreadable + "2月30日。"},
  };
  for (const auto& [sentence, said] : cases) {
    SCOPED_TRACE(sentence);
    say(sentence);
    // The part after << is evaluated only when the check fails, and then there is an element for
    // front() to return.
    EXPECT_TRUE(opened.empty()) << opened.front().entry.startdate;
    // The assistant repeats just the words for the time, 昨晚八点 without 开会, so the user sees which
    // part was refused.
    EXPECT_EQ(lastSaid(), said);
    // The command is over: the next sentence is a new one.
    EXPECT_EQ(road(), kNoRoad);
  }
}

// ---- a person nobody is -----------------------------------------------------------------------

TEST_F(SpokenWords, ANameNobodyHasStopsEveryKindOfCommand) {
  // One sentence for each way a command names a person: call, text message, chat, reminder,
  // schedule entry and 聊天. None may fall back on oneself or on a similar name.
  const char* sentences[] = {"给王小明打电话",     "给王小明发短信说你好", "给王小明发微信说你好",
                             "提醒王小明明天开会", "给王小明建日程开会",   "和王小明聊天"};
  for (const char* sentence : sentences) {
    SCOPED_TRACE(sentence);
    say(sentence);
    EXPECT_TRUE(opened.empty()) << int(opened.front().kind);
    EXPECT_FALSE(session->panel().has_value());
    EXPECT_EQ(lastSaid(), tr(D::kCantFind) + "王小明。");
  }
}

// ---- two colleagues of one name ----------------------------------------------------------------

TEST_F(SpokenWords, ANumberChosenCarriesTheWholeCommandToThatPerson) {
  // Two of one name, in two departments.
  people = {person("张三", "1", "13800000001", "zhangsan"), person("张三", "2", "13800000002", "zhangsan2", "市场部"),
            person("孙七", "7", "13800000007", "sunqi")};
  // Points to the 孙七 of the new list, so that oneself is again a person in the directory.
  me = people[2];
  const std::string tomorrow = day(1);
  // The number is typed and goes through the reader as well, so a bare digit, a bare word and 第…个
  // must all come out as a choice of row two.
  for (const char* number : {"2", "二", "第二个"}) {
    SCOPED_TRACE(number);
    // Gives the command, makes sure it ended in a list and not an action, then answers with the
    // number. A failed ASSERT returns only from this lambda, so the callers check the outcome
    // again themselves.
    auto choose = [&](const std::string& command) {
      say(command);
      ASSERT_TRUE(opened.empty());
      ASSERT_TRUE(dispatcher->isNeedConfirm()) << lastSaid();
      // hear() and not say(), because say() would build a new assistant and the list would be
      // gone.
      hear(Value::parse(platform::understandCommand(number, now)));
    };
    {
      SCOPED_TRACE("call");
      choose("给张三打电话");
      ASSERT_EQ(opened.size(), 1u) << lastSaid();
      EXPECT_EQ(opened[0].url, "tel://13800000002");
    }
    {
      SCOPED_TRACE("text message");
      choose("给张三发短信说明天上午开会");
      ASSERT_TRUE(session->panel().has_value()) << lastSaid();
      EXPECT_EQ(session->panel()->text, "明天上午开会");
      EXPECT_EQ(dispatcher->messageUrl(), "sms://13800000002");
    }
    {
      SCOPED_TRACE("chat");
      choose("给张三发微信说你好");
      ASSERT_EQ(opened.size(), 1u) << lastSaid();
      EXPECT_EQ(opened[0].kind, Opening::Kind::Chat);
      EXPECT_EQ(opened[0].loginId, "zhangsan2");
      EXPECT_EQ(opened[0].content, "你好");
    }
    {
      SCOPED_TRACE("schedule");
      choose("提醒张三明天下午三点开会");
      ASSERT_EQ(opened.size(), 1u) << lastSaid();
      EXPECT_EQ(opened[0].kind, Opening::Kind::ScheduleForm);
      EXPECT_EQ(opened[0].entry.touser, "2");
      EXPECT_EQ(opened[0].entry.title, "开会");
      // The day and hour were said in the first sentence only. The choice has to bring them along
      // with the title.
      EXPECT_EQ(opened[0].entry.startdate, tomorrow + " 15:00:00");
    }
  }
}

// ---- after a command ---------------------------------------------------------------------------

// A sentence the reader does not know, after any command has done its
// work, is a new command: the assistant's usual answer, nothing opened.
TEST_F(SpokenWords, AnUnknownSentenceAfterAFinishedCommandOpensNothing) {
  // `said` holds the sentences that carry one command through to its end.
  struct Case {
    const char* what;
    std::vector<std::string> said;
  };
  // A text message takes two sentences, since its road ends only when the panel is sent or
  // cancelled. The last row ends in a refusal, which must finish the command just as a success
  // does.
  const Case cases[] = {
      {"a call", {"给张三打电话"}},
      {"a chat", {"给张三发微信说你好"}},
      {"the chat contacts", {"发微信"}},
      {"a schedule", {"提醒我明天下午三点开会"}},
      {"a schedule for a colleague", {"提醒张三明天下午三点开会"}},
      {"a text message sent", {"给张三发短信说你好", tr(D::kSend)}},
      {"a text message cancelled", {"给张三发短信说你好", tr(D::kCancel)}},
      {"a process without keyword", {"发起流程"}},
      {"a time that cannot be", {"明天二十五点开会"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    build();
    opened.clear();
    // Heard one after the other by the same assistant. say() would start afresh each time, and
    // nothing of the finished command could be left to find.
    for (const auto& sentence : c.said) hear(Value::parse(platform::understandCommand(sentence, now)));
    // An open panel would take the chatter as more words for the message, and the checks below
    // would then be about something else.
    ASSERT_FALSE(session->isEditingMessage());
    for (const char* chatter : {"你好", "谢谢"}) {
      SCOPED_TRACE(chatter);
      // Many of these commands opened something themselves, so the count is compared with the one
      // before and not with zero.
      const size_t before = opened.size();
      hear(Value::parse(platform::understandCommand(chatter, now)));
      EXPECT_EQ(opened.size(), before) << int(opened.back().kind);
      EXPECT_EQ(lastSaid(), tr(D::kApology));
      EXPECT_EQ(road(), kNoRoad);
    }
  }
}

// ---- plain ways to ask for a chat --------------------------------------------------------------

TEST_F(SpokenWords, AChatAskedForWithTheWordForChatting) {
  people.push_back(person("卫四", "12", "13800000012", "weisi"));
  // 和, 跟 and 找 each introduce the person, and 聊天 ends the name. 说 after it starts the content, so
  // the second sentence sends 明天见 and the other two send nothing.
  expectAction("和卫四聊天", chat("weisi", ""));
  expectAction("跟卫四聊天说明天见", chat("weisi", "明天见"));
  expectAction("找李四聊天", chat("lisi", ""));
}

TEST_F(SpokenWords, AMessageSaidWithItsWordsAsksOnlyWhetherToSend) {
  say("给李四发短信说明天上午开会");
  ASSERT_TRUE(session->panel().has_value());
  EXPECT_EQ(session->panel()->text, "明天上午开会");
  // With the words already given only the sending is left to decide. Without them, below, the
  // panel opens empty and the assistant asks for the content.
  EXPECT_EQ(lastSaid(), tr(D::kSendOrCancel));
  say("给李四发短信");
  ASSERT_TRUE(session->panel().has_value());
  EXPECT_EQ(lastSaid(), tr(SpeechSession::kEnterContent));
}

// A name of a megabyte: the reply that says no one is called so names the
// head of it, whole characters only.
TEST_F(SpokenWords, AHugeNameIsAnsweredWithWholeCharacters) {
  std::string name;
  // 张 takes three bytes in UTF-8, so 349525 of them make 1048575 bytes, one short of a megabyte.
  for (int i = 0; i < 1024 * 1024 / 3; ++i) name += "张";
  say("发短信给" + name);
  const std::string said = lastSaid();
  EXPECT_TRUE(platform::isValidUtf8(said));
  // The command is cut to kCommandCharacters characters. 发短信给 uses four of them and the rest are
  // the name, at three bytes each. Cutting by bytes could split a character, which the check for
  // valid UTF-8 would catch.
  EXPECT_EQ(said, tr(D::kCantFind) + name.substr(0, (platform::kCommandCharacters - 4) * 3) + "。");
}

// Every sample a help row shows does what its row says.
TEST_F(SpokenWords, EveryHelpSampleWorksAsItsRowSays) {
  build();
  std::vector<VoiceModel> rows;
  // Copies the rows, because each sample builds a new session and the old one's rows go with it.
  // Before anything is said these are help rows; std::get throws on any other kind.
  for (const auto& row : session->rows()) rows.push_back(std::get<VoiceModel>(row));
  ASSERT_EQ(rows.size(), 5u);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.title);
    for (const std::string& sample : {row.subTitle, row.sameMean1, row.sameMean2, row.sameMean3}) {
      if (row.title == "Make a phone call") {
        expectAction(sample, dial("tel://13800000001"));
      } else if (row.title == "Create WeChat") {
        // 说 takes three bytes, so the content starts three after the place where it is found. A
        // sample without 说 expects an empty content.
        const std::string content = sample.find("说") != std::string::npos ? sample.substr(sample.find("说") + 3) : "";
        expectAction(sample, chat("zhangsan", content));
      } else if (row.title == "Send Message") {
        say(sample);
        ASSERT_TRUE(session->panel().has_value()) << sample;
        EXPECT_EQ(session->panel()->name, "张三") << sample;
      } else if (row.title == "New Shedule") {
        // Samples that name 张三 make an entry for him, the others for oneself. In both cases the
        // sample has to give today at 15:00 and the title 开会.
        const bool forZhangSan = sample.find("张三") != std::string::npos;
        expectAction(sample, entry(day(0) + " 15:00:00", "开会", forZhangSan ? "1" : "7"));
      } else {
        // Reached by any title not matched above, so a renamed or new help row fails here and is
        // not skipped.
        ASSERT_EQ(row.title, "New Process");
        say(sample);
        ASSERT_EQ(searched.size(), 1u) << sample << ": " << lastSaid();
        // The keyword must stand directly before 流程 in the sample.
        EXPECT_NE(sample.find(searched[0] + "流程"), std::string::npos) << sample;
        // One Chinese character takes three bytes. Without this check a keyword cut to its last
        // character, such as 假 from 请假流程, would pass the one above.
        EXPECT_GE(searched[0].size(), 6u) << sample;  // two characters at least
      }
    }
  }
}

// ---- process search: the keyword ---------------------------------------------------------------

TEST_F(Dispatcher, ProcessKeywordIsTheCommandsOwn) {
  struct Case {
    const char* text;
    const char* keyword;  // "" the picker opens
  };
  // What stands between the command words and 流程 is the keyword. 请假流程 has no command words, so 请
  // is taken as a start marker and only 假 is left. In 流程发起请假 nothing stands before 流程, and the
  // picker opens in place of a search.
  const Case cases[] = {
      {"发起请假流程", "请假"},
      {"发起出差流程", "出差"},  // 流 is tried before 出
      {"新建请假流程", "请假"},  // what follows the command words, whole
      {"新建出差流程", "出差"},
      {"新建留言流程", "留言"},
      {"创建报销流程", "报销"},
      {"请假流程", "假"},        // no command words: the start markers
      {"发起流程", ""},
      {"流程发起请假", ""},      // never an earlier keyword
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The cases share one session, so both records are emptied by hand. A keyword kept from the
    // row before would show up in the two rows that expect none.
    searched.clear();
    opened.clear();
    hear(answer(c.text));
    if (*c.keyword) {
      EXPECT_EQ(searched, std::vector<std::string>{c.keyword});
      EXPECT_TRUE(opened.empty());
      // The search has been asked for but not answered, so the road is still under way. When the
      // picker opens, below, the road is over at once.
      EXPECT_EQ(road(), kProcessRoad);
    } else {
      EXPECT_TRUE(searched.empty());
      ASSERT_EQ(opened.size(), 1u);
      EXPECT_EQ(opened[0].kind, Opening::Kind::NewProcessPicker);
      EXPECT_EQ(road(), kNoRoad);
      EXPECT_EQ(dispatcher->keyWord(), "");
    }
  }
}

// ---- process search on the demo server ----------------------------------------------------------

class ProcessSearch : public nimbra::test::DemoServerFixture, public DispatcherBase {
 protected:
  // The server's fixture is set up before the session that will talk to it. realSearch must be set
  // before build(), which reads it once to decide whether the real search stays in place.
  void SetUp() override {
    DemoServerFixture::SetUp();
    realSearch = true;
    build();
  }
  // Waits for the reply's outcome: a row or an opening.
  void replied(size_t rows, size_t openings) {
    // The counts are those from before the reply, so either one growing means that it has come.
    EXPECT_TRUE(nimbra::test::waitFor(
        [&] { return dialogue().size() > rows || opened.size() > openings; }, 20));
  }
  // Says a command and waits for the server's answer to show.
  void command(const std::string& text) {
    // The one extra row is the user's own sentence, which hear() adds itself. With two rows
    // before, the wait ends at the fourth and not at the third, which says nothing about the
    // reply.
    const size_t rows = dialogue().size() + 1, openings = opened.size();
    hear(answer(text));
    replied(rows, openings);
  }
};

// Every sample the help rows show, typed to the assistant's own reader with
// the demo server answering: each does what its row says. The processes
// the help names are the server's.
TEST_F(ProcessSearch, EveryHelpSampleDoesWhatItsRowSays) {
  people = {person("张三", "1", "13800000001", "zhangsan"), person("孙七", "7", "13800000007", "sunqi")};
  me = people[1];
  // Built again to read the help rows; each sample below then gets a session of its own.
  build();
  std::vector<VoiceModel> rows;
  for (const auto& row : session->rows()) rows.push_back(std::get<VoiceModel>(row));
  ASSERT_EQ(rows.size(), 5u);
  for (const auto& row : rows) {
    for (const std::string& sample : {row.subTitle, row.sameMean1, row.sameMean2, row.sameMean3}) {
      SCOPED_TRACE(row.title + ": " + sample);
      build();
      opened.clear();
      hear(Value::parse(platform::understandCommand(sample, now)));
      if (row.title == "New Process") {
        // The server's answer comes later: one type, its form.
        ASSERT_TRUE(platform::MainLoop::shared().runUntil([&] { return !opened.empty(); },
                                                          nimbra::test::scaledWait(60)))
            << lastSaid();
      }
      if (row.title == "Send Message") {
        ASSERT_TRUE(session->panel().has_value()) << lastSaid();
        EXPECT_EQ(session->panel()->name, "张三");
        // A text message shows in the panel and adds nothing to `opened`, so the checks below do
        // not apply to it.
        continue;
      }
      ASSERT_EQ(opened.size(), 1u) << lastSaid();
      const Opening& o = opened[0];
      if (row.title == "Make a phone call") {
        EXPECT_EQ(o.url, "tel://13800000001");
      } else if (row.title == "Create WeChat") {
        EXPECT_EQ(o.kind, Opening::Kind::Chat);
        EXPECT_EQ(o.loginId, "zhangsan");
      } else if (row.title == "New Shedule") {
        EXPECT_EQ(o.kind, Opening::Kind::ScheduleForm);
        EXPECT_EQ(o.entry.title, "开会");
        EXPECT_EQ(o.entry.touser, sample.find("张三") != std::string::npos ? "1" : "7");
      } else {
        EXPECT_EQ(o.kind, Opening::Kind::ProcessForm);
        // Only the form's page is checked, not the id, because the samples name different
        // processes.
        EXPECT_NE(o.url.find("createwf.jsp?workflowid="), std::string::npos) << o.url;
      }
    }
  }
}

TEST_F(ProcessSearch, OneTypeOpensItsFormAndSaysWhich) {
  command("发起请假流程");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].kind, Opening::Kind::ProcessForm);
  EXPECT_EQ(opened[0].url, server.url("mobile/plugin/1/createwf.jsp?workflowid=101&sessionkey=") +
                               data().login().resultServerSessionKey());
  // The whole of what the assistant said is compared: one sentence with the name of the type the
  // server returned, 请假申请, and not the keyword 请假.
  EXPECT_EQ(assistantSaid(), std::vector<std::string>{tr(D::kOpeningProcess) + "请假申请"});
  EXPECT_EQ(road(), kNoRoad);
  // The keyword went out as GB 18030 escapes.
  const auto asked = server.requestsTo("createwfdata.jsp");
  // One command makes one request.
  ASSERT_EQ(asked.size(), 1u);
  // 请 is C7 EB and 假 is BC D9 in GB 18030. In UTF-8 each would take three bytes.
  EXPECT_NE(asked[0].target.find("keyword=%C7%EB%BC%D9"), std::string::npos) << asked[0].target;
}

TEST_F(ProcessSearch, SeveralTypesAreReadOutAndANumberOpensOne) {
  command("发起申请流程");
  ASSERT_TRUE(opened.empty());
  const std::string list = lastSaid();
  // rfind with position 0 matches at the start or not at all, so this means "begins with". The
  // count after it is left open, as it depends on the demo server's processes.
  EXPECT_EQ(list.rfind("系统有", 0), 0u) << list;
  EXPECT_NE(list.find("申请流程"), std::string::npos);
  EXPECT_NE(list.find("1、请假申请,2、出差申请,"), std::string::npos) << list;
  EXPECT_NE(list.find(tr(D::kTellNumber)), std::string::npos);
  EXPECT_TRUE(dispatcher->isNeedConfirm());
  // The keyword is used up once its list is read out. The road stays, because a number is still
  // awaited.
  EXPECT_EQ(dispatcher->keyWord(), "");
  EXPECT_EQ(road(), kProcessRoad);
  ASSERT_GE(dispatcher->processArray().size(), 3u);
  hear(freeAnswer("第四十个"));
  EXPECT_EQ(lastSaid(), tr(D::kOutOfRange));
  hear(freeAnswer("第二个"));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].kind, Opening::Kind::ProcessForm);
  // 102 is the workflow of row two, 出差申请, so the number spoken counts from one.
  EXPECT_EQ(opened[0].url, server.url("mobile/plugin/1/createwf.jsp?workflowid=102&sessionkey=") +
                               data().login().resultServerSessionKey());
  EXPECT_EQ(road(), kNoRoad);
}

// Two types found are read out like more: both numbered, then the number
// is awaited (no form opens until it comes).
TEST_F(ProcessSearch, TwoTypesAreBothReadOutAndTheNumberAwaited) {
  // Replaces the demo server's answer for this page with exactly two types, the smallest number
  // that needs a choice.
  server.on("createwfdata.jsp", [](const nimbra::test::RecordedRequest&) {
    return nimbra::server::Reply::json(Value::parse(R"({"hr":[
        {"id":"101","typename":"人事流程","name":"请假申请","url":"/mobile/plugin/1/createwf.jsp?workflowid=101"},
        {"id":"105","typename":"人事流程","name":"销假申请","url":"/mobile/plugin/1/createwf.jsp?workflowid=105"}]})"));
  });
  command("发起请假流程");
  EXPECT_TRUE(opened.empty());
  // The heard keyword and 流程 stand before the list, followed by the two names with their numbers.
  // As with people, the first number follows directly: 请假流程1、.
  EXPECT_EQ(lastSaid(), "系统有2个请假流程1、请假申请,2、销假申请," + tr(D::kTellNumber));
  EXPECT_TRUE(platform::SpeechSynthesizer::shared().isSpeaking());  // read out too
  EXPECT_TRUE(dispatcher->isNeedConfirm());
  EXPECT_EQ(dispatcher->processArray().size(), 2u);
  EXPECT_EQ(road(), kProcessRoad);
  hear(freeAnswer("第二个"));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].kind, Opening::Kind::ProcessForm);
  // The reply's address is only a path. The server's address is put in front of it and the login's
  // session key at its end.
  EXPECT_EQ(opened[0].url, server.url("mobile/plugin/1/createwf.jsp?workflowid=105&sessionkey=") +
                               data().login().resultServerSessionKey());
  EXPECT_EQ(road(), kNoRoad);
}

// A search that finds nothing says so: the user knows it was made.
TEST_F(ProcessSearch, NothingMatchingIsSaid) {
  // Waits for the road to end and not for a row, as the road is under way for as long as the
  // search is.
  hear(answer("发起旅游流程"));
  ASSERT_TRUE(nimbra::test::waitFor([&] { return road() == kNoRoad; }, 20));
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(assistantSaid(), std::vector<std::string>{tr(D::kNoProcess) + "旅游。"});
}

TEST_F(ProcessSearch, RefusedRepliesOpenThePicker) {
  // Three replies that hold no list: JSON with an error, a page that is not JSON, and status 500.
  // All of them must lead to the same outcome.
  const std::pair<const char*, nimbra::server::Handler> scripts[] = {
      {"error", [](const nimbra::test::RecordedRequest&) {
         return nimbra::server::Reply::json(Value{{"error", "no such plug-in"}});
       }},
      {"not JSON", [](const nimbra::test::RecordedRequest&) {
         return nimbra::server::Reply::text("<html>busy</html>", "text/html");
       }},
      {"an error status", [](const nimbra::test::RecordedRequest&) {
         return nimbra::server::Reply::withStatus(500, "down");
       }},
  };
  for (const auto& [what, script] : scripts) {
    SCOPED_TRACE(what);
    // Takes the place of the script from the round before.
    server.on("createwfdata.jsp", script);
    opened.clear();
    build();
    command("发起请假流程");
    ASSERT_EQ(opened.size(), 1u);
    // The picker, where the user finds the request by hand, filtered by it.
    EXPECT_EQ(opened[0].kind, Opening::Kind::NewProcessPicker);
    // The keyword goes along to the picker, so the user does not have to type 请假 again.
    EXPECT_EQ(opened[0].text, "请假");
    EXPECT_EQ(assistantSaid(), std::vector<std::string>{tr(D::kChooseProcess) + "请假"});
    EXPECT_EQ(road(), kNoRoad);
  }
}

TEST_F(ProcessSearch, NoConnectionSaysSoThenThePicker) {
  // Stopped before the command, so the search gets no reply at all. The assistant then speaks of
  // the network, where a refused reply makes it ask the user to choose.
  server.stop();
  command("发起请假流程");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].kind, Opening::Kind::NewProcessPicker);
  EXPECT_EQ(lastSaid(), tr(D::kProcessNetwork));
  EXPECT_EQ(dispatcher->keyWord(), "");
  EXPECT_EQ(road(), kNoRoad);
}

TEST_F(ProcessSearch, AReplyAfterTheScreenWentReachesNothing) {
  // hear() and not command(), because the session has to go while the reply is still on its way.
  hear(answer("发起请假流程"));
  session->leave();
  const std::weak_ptr<SpeechSession> gone = session;
  session.reset();
  // The test held the session by its only lasting reference. A dispatcher or a running search that
  // kept a strong one would keep it alive here.
  EXPECT_TRUE(gone.expired());
  // Makes sure the request did reach the server. Otherwise an empty `opened` would prove nothing,
  // as there would be no reply to ignore.
  EXPECT_TRUE(nimbra::test::waitFor([&] { return server.requestsTo("createwfdata.jsp").size() == 1; }, 20));
  settle();
  EXPECT_TRUE(opened.empty());
}

}  // namespace dispatcher_test
