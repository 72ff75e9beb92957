// The speech assistant's records: what each reads from the service's answer
// (a table of answers), what it writes back, archives and copies.
#include <gtest/gtest.h>

#include "platform/base/Archive.h"
#include "speech/SpeechRecords.h"

using namespace nimbra::speech;
using platform::Value;

namespace {

TEST(SpeechRecords, CommandRecordsReadTheAnswerAsTheServiceWroteIt) {
  struct Case {
    const char* answer;
    double rc;
    bool semantic;  // a semantic part is there
    bool slots;     // ... with slots
    const char* name;  // "" : unset
  };
  const Case cases[] = {
      {R"({"text":"x","rc":4})", 4, true, false, ""},
      {R"({"rc":"4"})", 4, true, false, ""},
      {R"({"rc":"0"})", 0, true, false, ""},
      {R"({"rc":0})", 0, true, false, ""},
      {R"({"rc":null})", 0, true, false, ""},
      {R"({"rc":"four"})", 0, true, false, ""},
      {R"({})", 0, true, false, ""},
      {R"({"semantic":null})", 0, true, false, ""},
      {R"({"semantic":{"slots":{"name":null}}})", 0, true, true, ""},
      {R"({"semantic":{"slots":{"name":"张三"}}})", 0, true, true, "张三"},
      {R"({"semantic":{"slots":{"name":12}}})", 0, true, true, ""},
      {R"([1,2])", 0, false, false, ""},
      {R"("text")", 0, false, false, ""},
      {R"(null)", 0, false, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    const auto m = TelephoneModel::fromValue(Value::parse(c.answer));
    EXPECT_DOUBLE_EQ(m.rc, c.rc);
    ASSERT_EQ(m.semantic.has_value(), c.semantic);
    if (!c.semantic) continue;
    ASSERT_EQ(m.semantic->slots.has_value(), c.slots);
    if (c.slots) { EXPECT_EQ(m.semantic->slots->name.value_or(""), c.name); }
  }
  const auto none = MessageModel::fromValue(Value::parse(R"({"text":"hi","rc":4})"));
  EXPECT_EQ(none.text, "hi");
  EXPECT_FALSE(none.service.has_value());
}

TEST(SpeechRecords, WrittenBackHoldsRcAndOnlyWhatIsSet) {
  EXPECT_EQ(ScheduleModel{}.dictionaryRepresentation(), Value::parse(R"({"rc":0.0})"));
  const auto m = ScheduleModel::fromValue(Value::parse(
      R"({"text":"提醒我明天开会","rc":0,"service":"schedule","operation":"CREATE",
          "semantic":{"slots":{"content":"开会","datetime":{"date":"2026-03-11","time":"15:00:00","type":"DT_BASIC"}}}})"));
  const Value back = m.dictionaryRepresentation();
  EXPECT_EQ(back["semantic"]["slots"]["datetime"]["date"], "2026-03-11");
  EXPECT_EQ(back["service"], "schedule");
  EXPECT_FALSE(back["semantic"]["slots"].contains("name"));
  EXPECT_EQ(Value::parse(m.description()), back);
}

TEST(SpeechRecords, ArchivesAndCopiesKeepEveryField) {
  const auto schedule = ScheduleModel::fromValue(Value::parse(
      R"({"text":"t","rc":"3","service":"schedule","operation":"CREATE",
          "semantic":{"slots":{"name":"李四","content":"开会","datetime":{"endDate":"a","endTime":"b","time":"c","timeOrig":"d","date":"e","type":"f","dateOrig":"g"}}}})"));
  const auto back = platform::Archive::unarchive<ScheduleModel>(platform::Archive::archive(schedule));
  EXPECT_EQ(back, schedule);
  EXPECT_DOUBLE_EQ(back.rc, 3);
  const auto message = MessageModel::fromValue(Value::parse(R"({"semantic":{"slots":{"name":"王五","content":"好"}}})"));
  EXPECT_EQ(platform::Archive::unarchive<MessageModel>(platform::Archive::archive(message)), message);

  // A copy owns its nested parts.
  auto copy = schedule;
  copy.semantic->slots->datetime->date = "changed";
  copy.semantic->slots->name = "changed";
  EXPECT_EQ(schedule.semantic->slots->datetime->date, "e");
  EXPECT_EQ(schedule.semantic->slots->name, "李四");
}

TEST(SpeechRecords, AProcessIdIsKeptAsTheReplyGaveIt) {
  const auto p = ProcessModel::fromValue(Value::parse(R"({"id":12,"typename":"人事","name":"请假","url":"/a"})"));
  EXPECT_TRUE(p.processID.is_number());
  EXPECT_EQ(p.processID, 12);
  EXPECT_EQ(p.name, "请假");
  const auto back = platform::Archive::unarchive<ProcessModel>(platform::Archive::archive(p));
  EXPECT_EQ(back, p);
  EXPECT_EQ(ProcessModel::fromValue(Value::parse(R"({"id":"7"})")).processID, "7");
}

TEST(SpeechRecords, AnAnswerIsAJsonObjectWithFieldsOfTheirTypes) {
  const std::pair<const char*, bool> cases[] = {
      {R"({"text":"a","rc":0,"service":"telephone","semantic":{}})", true},
      {R"({"text":"a","rc":"4"})", true},
      {R"({"semantic":null})", true},
      {"not json", false},
      {"[1]", false},
      {R"({"text":5})", false},
      {R"({"rc":"four"})", false},
      {R"({"rc":[]})", false},
      {R"({"service":{}})", false},
      {R"({"semantic":"x"})", false},
      {"", false},
  };
  for (auto [text, ok] : cases) EXPECT_EQ(SpeechAnswer::read(text).has_value(), ok) << text;
}

}  // namespace
