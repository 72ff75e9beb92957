// The speech service: the recogniser's session (order, main thread, cancel,
// refusals), the typed backend that hears what is said, the understanding
// reader, and synthesis by the real espeak-ng.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <thread>
#include <vector>

#include "platform/base/Dates.h"
#include "platform/base/RunLoop.h"
#include "platform/device/Audio.h"
#include "platform/device/SpeechRecognizer.h"
#include "platform/device/SpeechSynthesizer.h"
#include "platform/device/SpeechUnderstanding.h"
#include "platform/device/SpokenTime.h"
#include "platform/base/Strings.h"
#include "tests/support/ScriptedSpeech.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WaitScale.h"

using namespace platform;
using nimbra::test::ScriptedSpeech;
using json = nlohmann::json;

namespace {

// Writes down every report as a word, and on which thread it came.
struct Heard : SpeechRecognizerDelegate {
  std::vector<std::string> events;
  std::vector<std::string> answers;
  std::vector<SpeechError> ends;
  bool offMain = false;
  void note(std::string e) {
    if (!isMainThread()) offMain = true;
    events.push_back(std::move(e));
  }
  void onVolumeChanged(int v) override { note("level " + std::to_string(v)); }
  void onBeginOfSpeech() override { note("begin"); }
  void onEndOfSpeech() override { note("end"); }
  void onResults(const std::vector<SpeechResultMap>& r, bool last) override {
    std::string joined;
    if (!r.empty())
      for (const auto& k : r.front()) joined += k;
    answers.push_back(joined);
    note(last ? "results last" : "results");
  }
  void onError(const SpeechError& e) override {
    ends.push_back(e);
    note("session end " + std::to_string(e.code));
  }
  void onCancel() override { note("cancel"); }
};

TEST(SpeechRecognizer, ReportsFromAServiceThreadArriveOnTheMainThreadInOrder) {
  auto fake = ScriptedSpeech::install();
  fake->fromThread = true;
  std::vector<ScriptedSpeech::Step> script{ScriptedSpeech::step(SpeechReport::began())};
  std::vector<std::string> expected{"begin"};
  for (int i = 0; i < 200; ++i) {
    script.push_back(ScriptedSpeech::step(SpeechReport::level(i % 30)));
    expected.push_back("level " + std::to_string(i % 30));
  }
  for (auto& s : ScriptedSpeech::answering("{\"ws\":[]}")) script.push_back(s);
  expected.insert(expected.end(), {"end", "results last", "session end 0"});
  fake->script(script);
  auto heard = std::make_shared<Heard>();
  auto& recognizer = SpeechRecognizer::shared();
  recognizer.setDelegate(heard);
  ASSERT_TRUE(recognizer.startListening());
  ASSERT_TRUE(nimbra::test::waitFor([&] { return heard->events.size() == expected.size(); }));
  EXPECT_EQ(heard->events, expected);
  EXPECT_FALSE(heard->offMain);
  EXPECT_FALSE(recognizer.inSession());
}

TEST(SpeechRecognizer, CancelDropsTheSessionsLaterReportsAndSaysSoOnce) {
  auto fake = ScriptedSpeech::install();
  fake->script({ScriptedSpeech::step(SpeechReport::began()), ScriptedSpeech::waitForStop(),
                ScriptedSpeech::step(SpeechReport::ended()),
                ScriptedSpeech::step(SpeechReport::answer({{"late"}}, true))});
  auto heard = std::make_shared<Heard>();
  auto& recognizer = SpeechRecognizer::shared();
  recognizer.setDelegate(heard);
  ASSERT_TRUE(recognizer.startListening());
  // A report already on its way to the main thread when the user cancels.
  recognizer.stopListening();
  recognizer.cancel();
  recognizer.cancel();
  MainLoop::shared().drainMain();
  EXPECT_EQ(heard->events, (std::vector<std::string>{"cancel"}));
  EXPECT_EQ(fake->cancels, 1);
  // Cancelling while idle reports nothing.
  recognizer.cancel();
  MainLoop::shared().drainMain();
  EXPECT_EQ(heard->events.size(), 1u);
}

TEST(SpeechRecognizer, RefusesAStartWithoutSetUpWhileBusyOrWhenTheBackendRefuses) {
  auto& recognizer = SpeechRecognizer::shared();
  SpeechService::reset();
  EXPECT_FALSE(recognizer.startListening());
  ASSERT_TRUE(recognizer.lastRefusal().has_value());

  auto fake = ScriptedSpeech::install();
  fake->refuseNext = true;
  EXPECT_FALSE(recognizer.startListening());
  EXPECT_FALSE(recognizer.inSession());

  fake->script({ScriptedSpeech::waitForStop()});
  EXPECT_TRUE(recognizer.startListening());
  EXPECT_FALSE(recognizer.startListening());  // one session at a time
  EXPECT_EQ(fake->starts, 1);

  recognizer.cancel();
  AudioSession::shared().setInputAvailable(false);
  EXPECT_FALSE(recognizer.startListening());
}

TEST(SpeechRecognizer, TheDelegateIsHeldWeakly) {
  auto fake = ScriptedSpeech::install();
  fake->script(ScriptedSpeech::answering("x"));
  auto heard = std::make_shared<Heard>();
  SpeechRecognizer::shared().setDelegate(heard);
  ASSERT_TRUE(SpeechRecognizer::shared().startListening());
  std::weak_ptr<Heard> gone = heard;
  heard.reset();
  MainLoop::shared().drainMain();
  EXPECT_TRUE(gone.expired());
  EXPECT_FALSE(SpeechRecognizer::shared().inSession());
}

// ---- the typed backend: what the user says -------------------------------------------

TEST(TypedSpeech, DictationHearsTheWordsSaidAsTheServicesJson) {
  SpeechService::setUp("appid=test,timeout=20000");
  SpeechInput::say("send it now");
  auto heard = std::make_shared<Heard>();
  auto& recognizer = SpeechRecognizer::shared();
  recognizer.setDelegate(heard);
  recognizer.setParameter(speech_param::kMode, speech_param::kDictation);
  ASSERT_TRUE(recognizer.startListening());
  Clock::advance(10);
  ASSERT_EQ(heard->answers.size(), 1u);
  const auto doc = json::parse(heard->answers[0]);
  std::string words;
  for (const auto& ws : doc["ws"])
    for (const auto& cw : ws["cw"]) words += cw["w"].get<std::string>();
  EXPECT_EQ(words, "send it now");
  EXPECT_EQ(heard->events.front(), "begin");
  EXPECT_EQ(heard->events.back(), "session end 0");
}

TEST(TypedSpeech, NothingSaidWithinTheFrontEndpointIsNoSpeech) {
  SpeechService::setUp("appid=test");
  auto heard = std::make_shared<Heard>();
  auto& recognizer = SpeechRecognizer::sharedUnderstander();
  recognizer.setDelegate(heard);
  recognizer.setParameter(speech_param::kFrontEndpoint, "3000");
  ASSERT_TRUE(recognizer.startListening());
  Clock::advance(2.9);
  EXPECT_TRUE(heard->ends.empty());
  Clock::advance(0.2);
  ASSERT_EQ(heard->ends.size(), 1u);
  EXPECT_EQ(heard->ends[0].code, speech_code::kNoSpeech);
  EXPECT_TRUE(heard->answers.empty());
}

TEST(TypedSpeech, UnderstandingAnswersTheCommandReading) {
  SpeechService::setUp("appid=test");
  SpeechInput::say("给张三打电话");
  auto heard = std::make_shared<Heard>();
  auto& recognizer = SpeechRecognizer::sharedUnderstander();
  recognizer.setDelegate(heard);
  ASSERT_TRUE(recognizer.startListening());
  recognizer.stopListening();  // the user taps before the words are over: they still count
  MainLoop::shared().drainMain();
  ASSERT_EQ(heard->answers.size(), 1u);
  const auto doc = json::parse(heard->answers[0]);
  EXPECT_EQ(doc["service"], "telephone");
  EXPECT_EQ(doc["semantic"]["slots"]["name"], "张三");
}

// ---- understanding -------------------------------------------------------------------------

TEST(SpeechUnderstanding, ReadsTheCommandKinds) {
  dates::setTimeZone("Asia/Shanghai");
  const double now = dates::makeDate(2026, 3, 10, 9, 30);  // a Tuesday morning
  struct Case {
    const char* sentence;
    const char* service;  // "": rc 4, no service; "openQA": rc 4, another service's
    const char* name;
    const char* content;
    const char* date;
    const char* time;
  };
  const Case cases[] = {
      {"给张三打电话", "telephone", "张三", "", "", ""},
      {"打电话给李四", "telephone", "李四", "", "", ""},
      {"帮我呼叫王小明", "telephone", "王小明", "", "", ""},
      {"打电话", "telephone", "", "", "", ""},
      {"给张三发短信说明天开会", "message", "张三", "明天开会", "", ""},
      {"发信息给李四，我晚点到", "message", "李四", "我晚点到", "", ""},
      {"给王五发短信", "message", "王五", "", "", ""},
      {"发短信", "message", "", "", "", ""},
      {"提醒我明天下午三点开会", "schedule", "", "开会", "2026-03-11", "15:00:00"},
      {"提醒我后天上午十点半交报告", "schedule", "", "交报告", "2026-03-12", "10:30:00"},
      {"下午开会", "schedule", "", "开会", "2026-03-10", "15:00:00"},
      {"提醒张三晚上8点20分开会", "schedule", "张三", "开会", "2026-03-10", "20:20:00"},
      // A day alone is at nine; the matter comes without the command words.
      {"明天开会", "schedule", "", "开会", "2026-03-11", "09:00:00"},
      {"新建日程开会", "schedule", "", "开会", "", ""},
      {"新建一个日程：后天上午十点评审会", "schedule", "", "评审会", "2026-03-12", "10:00:00"},
      {"给李四建日程开会", "schedule", "李四", "开会", "", ""},
      {"提醒张三下午开会", "schedule", "张三", "开会", "2026-03-10", "15:00:00"},
      // The day words people use are read, and taken out of the matter.
      {"今晚八点开会", "schedule", "", "开会", "2026-03-10", "20:00:00"},
      {"明早九点开会", "schedule", "", "开会", "2026-03-11", "09:00:00"},
      {"提醒王小明下周一上午十点开会", "schedule", "王小明", "开会", "2026-03-16", "10:00:00"},
      {"明天晚上十二点开会", "schedule", "", "开会", "2026-03-12", "00:00:00"},
      // Chats and requests are read with their person, words and keyword.
      {"和张三微信聊天", "chat", "张三", "", "", ""},
      {"给张三发微信说明天见", "chat", "张三", "明天见", "", ""},
      {"新建请假流程", "process", "", "请假", "", ""},
      {"帮我提交一个出差申请", "process", "", "出差", "", ""},
      // A look at the schedule is no new entry.
      {"看看后天有什么安排", "schedule", "", "", "2026-03-12", ""},
      // A question or a remark is another service's.
      {"今天天气怎么样", "openQA", "", "", "", ""},
      {"日程太多了", "openQA", "", "", "", ""},
      // Nothing asked: a free answer.
      {"第二个", "", "", "", "", ""},
      {"明天见", "", "", "", "", ""},
      // A repeating entry names no one day: its words stay in the title.
      {"每周一开会", "schedule", "", "每周一开会", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sentence);
    const auto doc = json::parse(understandCommand(c.sentence, now));
    EXPECT_EQ(doc["text"], c.sentence);
    if (!*c.service || std::string(c.service) == "openQA") {
      EXPECT_EQ(doc["rc"], kUnderstoodNothing);
      EXPECT_EQ(doc.value("service", ""), c.service);
      continue;
    }
    EXPECT_EQ(doc["rc"], 0);
    EXPECT_EQ(doc["service"], c.service);
    const auto& slots = doc["semantic"]["slots"];
    EXPECT_EQ(slots.value("name", ""), c.name);
    EXPECT_EQ(slots.value("content", ""), c.content);
    const json datetime = slots.value("datetime", json::object());
    EXPECT_EQ(datetime.value("date", ""), c.date);
    EXPECT_EQ(datetime.value("time", ""), c.time);
  }
  dates::setTimeZone("");
}

// Words that name no day or time are handed on as said, with no date or
// time made up in their place; a day gone by is read as that day.
TEST(SpeechUnderstanding, WordsThatNameNoTimeAreKeptAsSaid) {
  dates::setTimeZone("Asia/Shanghai");
  const double now = dates::makeDate(2026, 3, 10, 9, 30);  // a Tuesday morning
  struct Case {
    const char* sentence;
    const char* date;  // "" none
    const char* time;  // "" none
    const char* dateOrig;
    const char* timeOrig;
  };
  const Case cases[] = {
      {"明天二十五点开会", "2026-03-11", "", "明天", "二十五点"},
      {"明天八点七十分开会", "2026-03-11", "", "明天", "八点七十分"},
      {"2月30日开会", "", "", "2月30日", ""},
      {"昨晚八点开会", "2026-03-09", "20:00:00", "昨晚", "八点"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sentence);
    const auto doc = json::parse(understandCommand(c.sentence, now));
    const json datetime = doc["semantic"]["slots"].value("datetime", json::object());
    EXPECT_EQ(datetime.value("date", ""), c.date);
    EXPECT_EQ(datetime.value("time", ""), c.time);
    EXPECT_EQ(datetime.value("dateOrig", ""), c.dateOrig);
    EXPECT_EQ(datetime.value("timeOrig", ""), c.timeOrig);
    EXPECT_EQ(doc["semantic"]["slots"].value("content", ""), "开会");
  }
  dates::setTimeZone("");
}

// Holidays fall on the days of their year (the moving ones from the table,
// where a rule of thumb is a day off in 2027 and 2030), the next one to
// come; office times at the office's hours, the next working day's once
// gone; an hour takes its part of the day from the activity; a time that
// cannot be placed gives no day and no hour at all.
TEST(SpokenTime, HolidaysOfficeTimesActivitiesAndTimesThatCannotBePlaced) {
  dates::setTimeZone("Asia/Shanghai");
  const double thursday = dates::makeDate(2026, 3, 12, 10, 20), saturday = dates::makeDate(2026, 3, 14, 10, 0);
  struct Case {
    double now;
    const char* said;
    const char* date;  // "" none
    const char* time;  // "" none
    const char* unplaced;
    const char* rest;
  };
  const Case cases[] = {
      {thursday, "春节回家", "2027-02-06", "09:00:00", "", "回家"},
      {thursday, "2030年春节回家", "2030-02-03", "09:00:00", "", "回家"},
      {thursday, "除夕晚上吃年夜饭", "2027-02-05", "19:00:00", "", "吃年夜饭"},
      {thursday, "今年中秋赏月", "2026-09-25", "09:00:00", "", "赏月"},
      {thursday, "2040年中秋节那天聚会", "2040-09-20", "09:00:00", "", "聚会"},
      {thursday, "2041年中秋节聚会", "", "", "2041年中秋节", "聚会"},
      {thursday, "清明节扫墓", "2026-04-05", "09:00:00", "", "扫墓"},
      {thursday, "国庆假期去旅游", "", "", "国庆假期", "去旅游"},
      {thursday, "五一劳动节加班", "2026-05-01", "09:00:00", "", "加班"},
      {thursday, "十一点开会", "2026-03-12", "11:00:00", "", "开会"},
      {thursday, "周五一点开会", "2026-03-13", "13:00:00", "", "开会"},
      {thursday, "上班前交报告", "2026-03-13", "08:30:00", "", "交报告"},
      {saturday, "下班后健身", "2026-03-16", "18:00:00", "", "健身"},
      {saturday, "明天下班前交报告", "2026-03-15", "17:30:00", "", "交报告"},
      {thursday, "六点下班", "2026-03-12", "18:00:00", "", "下班"},
      {thursday, "十点吃夜宵", "2026-03-12", "22:00:00", "", "吃夜宵"},
      {thursday, "八点吃早饭", "2026-03-13", "08:00:00", "", "吃早饭"},
      {thursday, "三点左右开会", "2026-03-12", "15:00:00", "", "开会"},
      {thursday, "改天明天下午再说", "", "", "改天", "再说"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    const SpokenTime t = readSpokenTime(c.said, c.now);
    EXPECT_EQ(t.date.value_or(""), c.date);
    EXPECT_EQ(t.time.value_or(""), c.time);
    EXPECT_EQ(t.unplacedWords, c.unplaced);
    EXPECT_EQ(t.placed(), !*c.unplaced);
    EXPECT_EQ(t.rest, c.rest);
  }
  dates::setTimeZone("");
}

// What a sentence does is read before its times: a question no road
// answers, a message by a verb of telling (no medium said: any), an entry
// at a time that cannot be placed.
TEST(SpeechUnderstanding, WhatASentenceDoesComesBeforeItsTimes) {
  dates::setTimeZone("Asia/Shanghai");
  const double now = dates::makeDate(2026, 3, 10, 9, 30);
  auto read = [now](const char* said) { return json::parse(understandCommand(said, now)); };
  auto question = read("会议室在哪");
  EXPECT_EQ(question["rc"], kUnderstoodNothing);
  EXPECT_EQ(question["service"], "openQA");
  EXPECT_EQ(question.value("operation", ""), kUnanswerable);
  auto told = read("告诉张三明天下午三点开会");
  EXPECT_EQ(told["service"], "chat");
  EXPECT_EQ(told["semantic"]["slots"].value("nameAndContent", ""), "张三明天下午三点开会");
  EXPECT_EQ(told["semantic"]["slots"].value("medium", ""), "any");
  auto texted = read("用短信通知李四，明天请假");
  EXPECT_EQ(texted["service"], "message");
  EXPECT_EQ(texted["semantic"]["slots"].value("name", ""), "李四");
  EXPECT_EQ(texted["semantic"]["slots"].value("content", ""), "明天请假");
  auto later = read("月底交报告");
  EXPECT_EQ(later["service"], "schedule");
  EXPECT_EQ(later["semantic"]["slots"]["datetime"].value("type", ""), kUnplacedTime);
  EXPECT_FALSE(later["semantic"]["slots"]["datetime"].contains("date"));
  EXPECT_EQ(later["semantic"]["slots"].value("content", ""), "交报告");
  auto busy = read("明天下午忙不忙");
  EXPECT_EQ(busy["operation"], "VIEW");
  EXPECT_EQ(busy["semantic"]["slots"]["datetime"].value("date", ""), "2026-03-11");
  dates::setTimeZone("");
}

// A command is a sentence: the reader takes its head, cut between two
// characters, and its work does not grow with what follows.
TEST(SpeechUnderstanding, ALongCommandIsReadUpToItsHead) {
  std::string name;
  for (int i = 0; i < 1024 * 1024 / 3; ++i) name += "张";
  const auto doc = json::parse(understandCommand("给" + name + "打电话", 0));
  const std::string text = doc["text"];
  EXPECT_EQ(text, "给" + name.substr(0, (kCommandCharacters - 1) * 3));
  // Cut between characters whatever their widths: one, two, three and four bytes.
  const std::string mixed = "a\u00e9\u5f20\U0001F600";
  const size_t bytes[] = {0, 1, 3, 6, 10, 10};
  for (size_t n = 0; n <= 5; ++n) {
    const std::string_view head = commandHead(mixed, n);
    EXPECT_TRUE(isValidUtf8(head)) << n;
    EXPECT_EQ(head.size(), bytes[n]) << n;
  }
}

// ---- synthesis, the real espeak-ng -----------------------------------------------------------

struct Spoken : SpeechSynthesizerDelegate {
  std::vector<int> ends;
  int begins = 0;
  void onSpeakBegin() override { ++begins; }
  void onCompleted(const SpeechError& e) override { ends.push_back(e.code); }
};

TEST(SpeechSynthesis, AChineseSentenceBecomesSamplesOfAPlausibleLength) {
  auto audio = SpeechSynthesizer::synthesize("请输入短信内容", {{speech_param::kVoice, "cmn"}});
  ASSERT_TRUE(audio) << audio.error().describe();
  EXPECT_EQ(audio->channels, 1);
  EXPECT_GT(audio->sampleRate, 8000);
  // Seven syllables at the normal pace: around two seconds.
  EXPECT_GT(audio->duration(), 0.7);
  EXPECT_LT(audio->duration(), 6.0);
  // Speech, not silence.
  int loud = 0;
  for (int16_t s : audio->samples) loud += std::abs(int(s)) > 1000;
  EXPECT_GT(loud, 1000);
  auto faster = SpeechSynthesizer::synthesize("请输入短信内容", {{speech_param::kRate, "100"}});
  ASSERT_TRUE(faster);
  EXPECT_LT(faster->duration(), audio->duration());
  EXPECT_FALSE(SpeechSynthesizer::synthesize("你好", {{speech_param::kVoice, "no-such-voice"}}));
}

TEST(SpeechSynthesis, SpeechesEndInOrderAndAStopEndsEachOnce) {
  auto& synthesizer = SpeechSynthesizer::shared();
  auto spoken = std::make_shared<Spoken>();
  synthesizer.setDelegate(spoken);
  synthesizer.startSpeaking("第一句");
  synthesizer.startSpeaking("第二句话");
  EXPECT_TRUE(synthesizer.isSpeaking());
  ASSERT_TRUE(MainLoop::shared().runUntil([&] { return spoken->begins == 1; }, nimbra::test::scaledWait(120)));
  Clock::advance(10);  // the first speech is heard to its end; the second is made
  ASSERT_TRUE(MainLoop::shared().runUntil([&] { return spoken->begins == 2; }, nimbra::test::scaledWait(120)));
  Clock::advance(10);
  EXPECT_EQ(spoken->ends, (std::vector<int>{speech_code::kSuccess, speech_code::kSuccess}));
  EXPECT_EQ(synthesizer.spoken(), (std::deque<std::string>{"第一句", "第二句话"}));
  EXPECT_FALSE(synthesizer.isSpeaking());

  // Stopped mid-sentence: the end comes once, and never again from its timer.
  synthesizer.startSpeaking("这是一个很长的句子，说到一半就停下来");
  ASSERT_TRUE(MainLoop::shared().runUntil([&] { return spoken->begins == 3; }, nimbra::test::scaledWait(120)));
  Clock::advance(0.3);
  synthesizer.stopSpeaking();
  EXPECT_FALSE(synthesizer.isSpeaking());
  Clock::advance(20);
  EXPECT_EQ(spoken->ends, (std::vector<int>{0, 0, speech_code::kStopped}));
  EXPECT_EQ(synthesizer.spoken().size(), 2u);
}

TEST(SpeechSynthesis, AStopBeforeTheSamplesAreMadeDropsTheirLateArrival) {
  auto& synthesizer = SpeechSynthesizer::shared();
  auto spoken = std::make_shared<Spoken>();
  synthesizer.setDelegate(spoken);
  synthesizer.startSpeaking("马上停止");
  synthesizer.stopSpeaking();
  // The speech queue is serial: the next speech's samples come back after
  // whatever the stopped one still hands back, which must be dropped.
  synthesizer.startSpeaking("下一句");
  ASSERT_TRUE(MainLoop::shared().runUntil([&] { return spoken->begins == 1; }, nimbra::test::scaledWait(120)));
  Clock::advance(10);
  EXPECT_EQ(spoken->ends, (std::vector<int>{speech_code::kStopped, speech_code::kSuccess}));
  EXPECT_EQ(synthesizer.spoken(), (std::deque<std::string>{"下一句"}));
}

}  // namespace
