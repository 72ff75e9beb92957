// Everyday sentences an office worker types into the assistant's box, read
// by the assistant's own reader and dispatched on the virtual clock at two
// moments (a Thursday morning and a Sunday evening): what each opens, with
// the day, the hour, the title, the person and the words a user expects.
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "platform/base/Dates.h"
#include "platform/base/RunLoop.h"
#include "platform/device/SpeechUnderstanding.h"
#include "tests/speech/DispatcherFixture.h"

namespace everyday_test {

using namespace dispatcher_test;

// Thursday 12 March 2026, 10:20, and Sunday 15 March 2026, 20:30, in
// Shanghai; Thursday 24 September 2026, 9:40, the day before Mid-Autumn.
enum Moment { Thu, Sun, Eve };

// What a sentence comes to, as the user sees it.
struct Outcome {
  std::string what = {};    // form, day (the schedule shown at a day), chat, contacts, text (the message panel),
                       // call, request (the workflows asked for), answer (the usual one), refused (said back)
  std::string day = {};     // "yyyy-MM-dd": the form's start, the day shown
  std::string hour = {};    // "HH:mm": the form's start
  std::string end = {};     // "HH:mm" (or the whole date and time on another day): the form's end; "" the start
  std::string title = {};   // the form's
  std::string person = {};  // the form's, the chat's, the panel's, the call's: a name
  std::string words = {};   // the chat's or the panel's; the request's keyword; what was said back
  bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& o, std::ostream* out) {
  *out << "{" << o.what;
  for (const auto& [name, value] : {std::pair<const char*, const std::string&>{"day", o.day},
                                    {"hour", o.hour}, {"end", o.end}, {"title", o.title},
                                    {"person", o.person}, {"words", o.words}})
    if (!value.empty()) *out << " " << name << "=" << value;
  *out << "}";
}

struct Row {
  Moment at;
  const char* sentence;
  Outcome expected;
};

Outcome form(const char* day, const char* hour, const char* title, const char* person = "孙七", const char* end = "") {
  return {"form", day, hour, end, title, person, ""};
}
Outcome shownDay(const char* day) { return {.what = "day", .day = day}; }
Outcome chat(const char* person, const char* words = "") { return {.what = "chat", .person = person, .words = words}; }
Outcome text(const char* person, const char* words = "") { return {.what = "text", .person = person, .words = words}; }
Outcome call(const char* person) { return {.what = "call", .person = person}; }
Outcome request(const char* keyword) { return {.what = "request", .words = keyword}; }
Outcome usualAnswer() { return {.what = "answer"}; }
// Nothing opens; the assistant says back (among its words) what it heard.
Outcome refused(const char* saidBack) { return {.what = "refused", .words = saidBack}; }
Outcome contacts() { return {.what = "contacts"}; }
// Answered "I can't answer that"; nothing opens.
Outcome cannotAnswer() { return {.what = "cannot"}; }
// Asked back when: nothing opens until a time is said.
Outcome askedWhen() { return {.what = "asked"}; }
// The people who fit read out as a numbered list ("、" between the names
// expected in it).
Outcome choice(const char* names) { return {.what = "choice", .words = names}; }

class EverydaySentences : public ::testing::Test, public DispatcherBase {
 protected:
  void SetUp() override {
    platform::dates::setTimeZone("Asia/Shanghai");
    people = {person("张三", "1", "13800000001", "zhangsan"), person("李四", "4", "13800000004", "lisi"),
              person("王五", "5", "13800000005", "wangwu"), person("孙七", "7", "13800000007", "sunqi")};
    me = people[3];
  }
  void TearDown() override { platform::dates::setTimeZone(""); }

  static double moment(Moment m) {
    switch (m) {
      case Thu: return platform::dates::makeDate(2026, 3, 12, 10, 20);
      case Sun: return platform::dates::makeDate(2026, 3, 15, 20, 30);
      case Eve: return platform::dates::makeDate(2026, 9, 24, 9, 40);
    }
    return 0;
  }
  static const char* momentName(Moment m) {
    return m == Thu ? "Thursday 10:20, " : m == Sun ? "Sunday 20:30, " : "Thursday 24 September 9:40, ";
  }

  // A fresh assistant hears `sentence` typed at `at`.
  Outcome outcomeOf(Moment at, const std::string& sentence) {
    platform::Clock::useVirtual(moment(at));
    now = platform::Clock::now();
    build();
    opened.clear();
    searched.clear();
    hear(Value::parse(platform::understandCommand(sentence, platform::Clock::now())));
    return seen();
  }

  std::string nameOf(const std::string& uId, const std::string& loginId = "", const std::string& url = "") const {
    for (const auto& p : people) {
      if (!uId.empty() && p->uId().value_or("") == uId) return p->name().value_or("");
      if (!loginId.empty() && p->loginid().value_or("") == loginId) return p->name().value_or("");
      if (!url.empty() && url == "tel://" + p->mobile().value_or("")) return p->name().value_or("");
    }
    return "?" + uId + loginId + url;
  }

  Outcome seen() const {
    Outcome o;
    if (session->panel()) {
      o.what = "text";
      o.person = session->panel()->name;
      o.words = session->panel()->text;
      return o;
    }
    if (!searched.empty()) {
      o.what = "request";
      o.words = searched.front();
      return o;
    }
    if (opened.size() == 1) {
      const Opening& open = opened.front();
      switch (open.kind) {
        case Opening::Kind::ScheduleForm: {
          o.what = "form";
          const std::string start = open.entry.startdate, end = open.entry.enddate;
          o.day = start.substr(0, 10);
          o.hour = start.substr(11, 5);
          if (end != start) o.end = end.substr(0, 10) == o.day ? end.substr(11, 5) : end.substr(0, 16);
          o.title = open.entry.title;
          o.person = nameOf(open.entry.touser);
          return o;
        }
        case Opening::Kind::Chat:
          o.what = "chat";
          o.person = nameOf("", open.loginId);
          o.words = open.content;
          return o;
        case Opening::Kind::ChatContacts: o.what = "contacts"; return o;
        case Opening::Kind::ScheduleDay:
          o.what = "day";
          o.day = platform::dates::format(open.day, "yyyy-MM-dd");
          return o;
        case Opening::Kind::Dial:
          o.what = "call";
          o.person = nameOf("", "", open.url);
          return o;
        case Opening::Kind::NewProcessPicker:
          o.what = "request";
          o.words = open.text;
          return o;
        default:
          o.what = "opened " + std::to_string(int(open.kind));
          o.words = open.text;
          return o;
      }
    }
    if (opened.size() > 1) return {.what = std::to_string(opened.size()) + " openings"};
    const std::string said = lastSaid();
    if (said == tr(D::kApology)) return usualAnswer();
    if (said == tr(D::kCannotAnswer)) return cannotAnswer();
    if (said == tr(D::kWhen)) return askedWhen();
    if (said.rfind(tr(D::kTimePassed), 0) == 0) return {.what = "refused", .words = said};
    if (said.rfind("有", 0) == 0 && said.find(tr(D::kTellNumber)) != std::string::npos)
      return {.what = "choice", .words = said};
    return {.what = "said", .words = said};
  }

  // Each row's outcome, every row tried and every miss reported with its
  // moment, the sentence, what was expected and what came.
  template <size_t N>
  void expectEach(const Row (&rows)[N]) {
    for (const Row& row : rows) {
      const Outcome got = outcomeOf(row.at, row.sentence);
      if (matches(row.expected, got)) continue;
      ADD_FAILURE() << momentName(row.at) << row.sentence << "\n  expected " << ::testing::PrintToString(row.expected)
                    << "\n       got " << ::testing::PrintToString(got);
    }
  }

  // A refusal says back at least the words expected; everything else is as
  // expected in every field.
  static bool matches(const Outcome& expected, const Outcome& got) {
    if (expected.what == "refused")
      return got.what == "refused" && got.words.find(expected.words) != std::string::npos;
    if (expected.what == "choice") {
      if (got.what != "choice") return false;
      const std::string names = expected.words, mark = "、";
      size_t listed = 0;
      for (size_t from = 0; from <= names.size();) {
        const size_t to = std::min(names.find(mark, from), names.size());
        if (got.words.find(names.substr(from, to - from) + ",") == std::string::npos) return false;
        ++listed;
        from = to + mark.size();
      }
      // Those expected and nobody else: one row per person.
      size_t rows = 0;
      for (size_t at = 0; (at = got.words.find(mark, at)) != std::string::npos; at += mark.size()) ++rows;
      return rows == listed;
    }
    return expected == got;
  }
};

TEST_F(EverydaySentences, EachOpensWhatItsUserMeant) {
  const Row rows[] = {
      // ---- day words ----
      {Thu, "明天上午十点开会", form("2026-03-13", "10:00", "开会")},
      {Thu, "后天下午三点评审会", form("2026-03-14", "15:00", "评审会")},
      {Thu, "大后天上午九点培训", form("2026-03-15", "09:00", "培训")},
      {Thu, "周五四点见客户", form("2026-03-13", "16:00", "见客户")},
      {Thu, "下周一上午九点开周会", form("2026-03-16", "09:00", "周会")},
      {Thu, "下下周三下午两点项目评审", form("2026-03-25", "14:00", "项目评审")},
      {Thu, "这周六上午十点去看房", form("2026-03-14", "10:00", "去看房")},
      {Thu, "这周末去爬山", form("2026-03-14", "09:00", "去爬山")},
      {Thu, "下个月十五号开会", form("2026-04-15", "09:00", "开会")},
      {Thu, "4月3号下午交季度报告", form("2026-04-03", "15:00", "交季度报告")},
      {Thu, "3月20日上午十点半面试", form("2026-03-20", "10:30", "面试")},
      {Thu, "20号下午两点开会", form("2026-03-20", "14:00", "开会")},
      {Sun, "明天早上八点开晨会", form("2026-03-16", "08:00", "晨会")},
      {Sun, "周一下午三点开会", form("2026-03-16", "15:00", "开会")},
      {Sun, "下周末去爬山", form("2026-03-21", "09:00", "去爬山")},
      {Sun, "下周三上午十点开会", form("2026-03-18", "10:00", "开会")},
      {Sun, "周三上午十点开会", form("2026-03-18", "10:00", "开会")},
      // ---- parts of the day, hours and minutes ----
      {Thu, "今天下午三点开会", form("2026-03-12", "15:00", "开会")},
      {Thu, "晚上八点和客户吃饭", form("2026-03-12", "20:00", "和客户吃饭")},
      {Thu, "明天中午十二点聚餐", form("2026-03-13", "12:00", "聚餐")},
      {Thu, "明天中午一点开会", form("2026-03-13", "13:00", "开会")},
      {Thu, "明天傍晚六点跑步", form("2026-03-13", "18:00", "跑步")},
      {Thu, "明天凌晨两点发版本", form("2026-03-13", "02:00", "发版本")},
      {Thu, "凌晨三点提醒我看比赛", form("2026-03-13", "03:00", "看比赛")},
      {Thu, "明天八点一刻开会", form("2026-03-13", "08:15", "开会")},
      {Thu, "明天三点三刻开会", form("2026-03-13", "15:45", "开会")},
      {Thu, "明天上午九点二十分开会", form("2026-03-13", "09:20", "开会")},
      {Thu, "明天下午3:45开会", form("2026-03-13", "15:45", "开会")},
      {Thu, "明天14:30开会", form("2026-03-13", "14:30", "开会")},
      {Thu, "明天九点半开会", form("2026-03-13", "09:30", "开会")},
      {Thu, "五点提醒我交报告", form("2026-03-12", "17:00", "交报告")},
      {Thu, "八点提醒我开会", form("2026-03-12", "20:00", "开会")},
      {Thu, "十点半开会", form("2026-03-12", "10:30", "开会")},
      {Thu, "下午开会", form("2026-03-12", "15:00", "开会")},
      {Sun, "八点提醒我开会", form("2026-03-16", "08:00", "开会")},
      {Sun, "九点开会", form("2026-03-15", "21:00", "开会")},
      {Sun, "晚上十点提醒我吃药", form("2026-03-15", "22:00", "吃药")},
      {Sun, "下午开会", form("2026-03-16", "15:00", "开会")},
      {Sun, "半夜十二点提醒我收衣服", form("2026-03-16", "00:00", "收衣服")},
      {Sun, "明天四点开会", form("2026-03-16", "16:00", "开会")},
      {Sun, "明天早上六点跑步", form("2026-03-16", "06:00", "跑步")},
      // ---- relative times ----
      {Thu, "二十分钟后提醒我开会", form("2026-03-12", "10:40", "开会")},
      {Thu, "半小时后开会", form("2026-03-12", "10:50", "开会")},
      {Thu, "一个小时以后开会", form("2026-03-12", "11:20", "开会")},
      {Thu, "一个半小时后提醒我打电话给客户", form("2026-03-12", "11:50", "打电话给客户")},
      {Sun, "十分钟后提醒我关火", form("2026-03-15", "20:40", "关火")},
      {Sun, "两个小时后提醒我吃药", form("2026-03-15", "22:30", "吃药")},
      // ---- ranges and lengths ----
      {Thu, "明天九点到十一点评审", form("2026-03-13", "09:00", "评审", "孙七", "11:00")},
      {Thu, "明天下午两点到四点培训", form("2026-03-13", "14:00", "培训", "孙七", "16:00")},
      {Thu, "周五上午十点到十二点开部门会议", form("2026-03-13", "10:00", "部门会议", "孙七", "12:00")},
      {Thu, "开一个半小时的会", form("2026-03-12", "10:20", "开会", "孙七", "11:50")},
      {Thu, "明天下午三点开两个小时的会", form("2026-03-13", "15:00", "开会", "孙七", "17:00")},
      {Sun, "明天上午十点开会一个小时", form("2026-03-16", "10:00", "开会", "孙七", "11:00")},
      {Thu, "明天三点到三点半面试", form("2026-03-13", "15:00", "面试", "孙七", "15:30")},
      // ---- look-up or create ----
      {Thu, "看看后天有什么安排", shownDay("2026-03-14")},
      {Thu, "我明天的日程", shownDay("2026-03-13")},
      {Thu, "查一下下周一的日程", shownDay("2026-03-16")},
      {Thu, "今天有什么会", shownDay("2026-03-12")},
      {Thu, "打开日程", shownDay("2026-03-12")},
      {Sun, "明天有会吗", shownDay("2026-03-16")},
      {Sun, "这周五有什么安排", shownDay("2026-03-13")},
      {Thu, "昨天有什么安排", shownDay("2026-03-11")},
      {Thu, "新建日程明天下午三点开会", form("2026-03-13", "15:00", "开会")},
      {Thu, "帮我安排一个明天上午十点的会议", form("2026-03-13", "10:00", "会议")},
      {Thu, "开个碰头会", form("2026-03-12", "10:20", "碰头会")},
      {Thu, "提醒我下个月三号交房租", form("2026-04-03", "09:00", "交房租")},
      {Thu, "明天下午三点开会提醒我", form("2026-03-13", "15:00", "开会")},
      {Thu, "提醒我明天下午三点去机场接人", form("2026-03-13", "15:00", "去机场接人")},
      {Thu, "提醒张三明天上午十点开会", form("2026-03-13", "10:00", "开会", "张三")},
      {Thu, "给李四建日程周五下午开会", form("2026-03-13", "15:00", "开会", "李四")},
      {Thu, "提醒王五周五交报告", form("2026-03-13", "09:00", "交报告", "王五")},
      // ---- never in the past ----
      {Thu, "昨天下午三点开会", refused("昨天下午三点")},
      {Thu, "提醒我昨天交报告", refused("昨天")},
      {Thu, "今天上午八点开会", refused("今天上午八点")},
      {Sun, "这周五下午开会", refused("这周五下午")},
      // ---- a remark or a question ----
      {Thu, "今天的会开得真长", usualAnswer()},
      {Thu, "你好", usualAnswer()},
      {Thu, "今天天气怎么样", usualAnswer()},
      {Thu, "日程太多了", usualAnswer()},
      {Sun, "谢谢", usualAnswer()},
      {Thu, "开会好累啊", usualAnswer()},
      {Thu, "你是谁", usualAnswer()},
      {Thu, "微信真好用", usualAnswer()},
      {Thu, "今天几号", usualAnswer()},
      {Sun, "明天星期几", usualAnswer()},
      {Thu, "下周三是几月几号", usualAnswer()},
      {Thu, "后天什么时候出发", usualAnswer()},
      // ---- requests by their everyday names ----
      {Thu, "帮我提交一个出差申请", request("出差")},
      {Thu, "我要请假", request("请假")},
      {Thu, "我想请三天假", request("请假")},
      {Thu, "报销打车费", request("报销")},
      {Thu, "申请加班", request("加班")},
      {Thu, "发起请假流程", request("请假")},
      {Thu, "新建用印申请", request("用印")},
      {Thu, "订个会议室", request("会议室")},
      {Sun, "发起借款申请", request("借款")},
      // ---- chat, text and call ----
      {Thu, "微信李四晚点到", chat("李四", "晚点到")},
      {Thu, "给张三发微信说三点开会", chat("张三", "三点开会")},
      {Thu, "跟王五聊天", chat("王五")},
      {Thu, "和李四微信聊天说明天见", chat("李四", "明天见")},
      {Thu, "发微信", contacts()},
      {Thu, "短信张三我到了", text("张三", "我到了")},
      {Thu, "给李四发短信说会议改到四点", text("李四", "会议改到四点")},
      {Thu, "发消息给王五说收到", text("王五", "收到")},
      {Thu, "给张三打电话", call("张三")},
      {Thu, "打电话给李四", call("李四")},
      {Thu, "呼叫王五", call("王五")},
      {Thu, "帮我打个电话给张三", call("张三")},
      {Sun, "给李四打个电话", call("李四")},
      // ---- titles: the words of the thing ----
      {Thu, "明天下午三点去银行办事", form("2026-03-13", "15:00", "去银行办事")},
      {Thu, "周五上午十点和张三开会", form("2026-03-13", "10:00", "和张三开会")},
      {Thu, "后天要去医院体检", form("2026-03-14", "09:00", "去医院体检")},
      {Thu, "新建一个日程：明天上午十点评审会", form("2026-03-13", "10:00", "评审会")},
      {Thu, "记一下明天下午四点给客户回电话", form("2026-03-13", "16:00", "给客户回电话")},
  };
  int hits = 0;
  for (const Row& row : rows) {
    const Outcome got = outcomeOf(row.at, row.sentence);
    if (matches(row.expected, got)) {
      ++hits;
      continue;
    }
    ADD_FAILURE() << momentName(row.at) << row.sentence << "\n  expected "
                  << ::testing::PrintToString(row.expected) << "\n       got " << ::testing::PrintToString(got);
  }
  const int total = int(std::size(rows));
  std::cout << "everyday sentences understood: " << hits << " of " << total << "\n";
  RecordProperty("understood", hits);
  RecordProperty("sentences", total);
}

}  // namespace everyday_test

namespace everyday_test {

// A time gone by is never offered, on either road to an entry (a schedule
// said, a reminder asked for): a day or an hour gone on a day said is said
// back and nothing opens; an hour said without a day is the next such
// hour, never one before now.
TEST_F(EverydaySentences, APastHourOrDayIsNeverOffered) {
  const Row rows[] = {
      // The schedule.
      {Thu, "今天上午八点开会", refused("今天上午八点")},
      {Thu, "昨天下午三点开会", refused("昨天下午三点")},
      {Thu, "上午八点开会", form("2026-03-13", "08:00", "开会")},
      {Sun, "上周一开会", refused("上周一")},
      {Sun, "下午三点开会", form("2026-03-16", "15:00", "开会")},
      {Sun, "今天晚上八点开会", refused("今天晚上八点")},
      // The reminder.
      {Thu, "今天上午八点提醒我交报告", refused("今天上午八点")},
      {Thu, "提醒我昨天交报告", refused("昨天")},
      {Thu, "八点提醒我交报告", form("2026-03-12", "20:00", "交报告")},
      {Sun, "这周五提醒我交报告", refused("这周五")},
      {Sun, "提醒我今天下午交报告", refused("今天下午")},
      {Sun, "七点提醒我交报告", form("2026-03-16", "07:00", "交报告")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.sentence);
    const Outcome got = outcomeOf(row.at, row.sentence);
    EXPECT_TRUE(matches(row.expected, got)) << ::testing::PrintToString(got);
    for (const Opening& o : opened) {
      if (o.kind != Opening::Kind::ScheduleForm) continue;
      EXPECT_GE(o.entry.startdate, platform::dates::format(moment(row.at), "yyyy-MM-dd HH:mm:ss"));
    }
    // Refused or done, the command is over.
    EXPECT_EQ(road(), kNoRoad);
  }
}

// What the assistant understood is said back (the day and the hour in
// words, the title, the person) before the form, the schedule or the chat
// opens.
TEST_F(EverydaySentences, EachCommandIsSaidBackBeforeWhatItOpens) {
  struct Case {
    const char* sentence;
    std::string said;
  };
  const Case cases[] = {
      {"提醒张三明天下午三点到五点开会",
       tr(D::kNewEntry) + "明天（3月13日 星期五）下午3点到5点，开会" + tr(D::kEntryFor) + "张三" + tr(D::kCheckAndSave)},
      {"下周一上午九点半面试", tr(D::kNewEntry) + "3月16日 星期一 上午9点半，面试" + tr(D::kCheckAndSave)},
      {"二十分钟后提醒我开会", tr(D::kNewEntry) + "今天（3月12日 星期四）上午10点40分，开会" + tr(D::kCheckAndSave)},
      {"看看后天有什么安排", "后天（3月14日 星期六）" + tr(D::kScheduleOfDay)},
      {"微信李四晚点到", tr(D::kChatWith) + "李四" + tr(D::kChatWords) + "晚点到"},
      {"给王五打电话", tr(D::kCalling) + "王五"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sentence);
    platform::Clock::useVirtual(moment(Thu));
    now = platform::Clock::now();
    build();
    opened.clear();
    std::vector<std::string> saidBeforeOpening;
    session->opening = [&](const Opening& o) {
      saidBeforeOpening.push_back(lastSaid());
      opened.push_back(o);
    };
    hear(Value::parse(platform::understandCommand(c.sentence, now)));
    ASSERT_EQ(opened.size(), 1u) << lastSaid();
    EXPECT_EQ(saidBeforeOpening, std::vector<std::string>{c.said});
  }
}

// A later command without a title of its own has none: never the title of
// an earlier command (with its day words).
TEST_F(EverydaySentences, ALaterCommandNeverTakesAnEarlierOnesTitle) {
  platform::Clock::useVirtual(moment(Thu));
  now = platform::Clock::now();
  build();
  for (const char* sentence : {"新建日程明天下午三点开会", "明天下午四点提醒我", "新建日程后天上午十点"}) {
    SCOPED_TRACE(sentence);
    opened.clear();
    hear(Value::parse(platform::understandCommand(sentence, now)));
    ASSERT_EQ(opened.size(), 1u) << lastSaid();
    EXPECT_EQ(opened[0].entry.title, std::string(sentence) == "新建日程明天下午三点开会" ? "开会" : "");
  }
}

}  // namespace everyday_test

namespace everyday_test {

// A message asked for with any verb of telling is a message to one person
// with its words: never an entry, a request or "cannot find", whatever
// times, meetings or requests its words mention. A medium said (短信,
// 微信) is kept; none said, the message goes by the client's chat.
TEST_F(EverydaySentences, AMessageSaidWithAnyVerbOfTellingGoesToItsPersonWithItsWords) {
  people.push_back(person("欧阳晓峰", "8", "13800000008", "ouyang"));
  const Row rows[] = {
      {Thu, "告诉李四我在楼下等他", chat("李四", "我在楼下等他")},
      {Thu, "通知王五明天的培训改到下午", chat("王五", "明天的培训改到下午")},
      {Thu, "跟张三说一声我今天请假", chat("张三", "我今天请假")},
      {Thu, "转告欧阳晓峰合同已经签好了", chat("欧阳晓峰", "合同已经签好了")},
      {Thu, "用短信通知王五周五交材料", text("王五", "周五交材料")},
      {Thu, "给张三留个言说钥匙放在抽屉里", chat("张三", "钥匙放在抽屉里")},
      {Thu, "在微信上跟李四讲晚上不回来吃饭", chat("李四", "晚上不回来吃饭")},
      {Sun, "让王五知道报告我已经发了", chat("王五", "报告我已经发了")},
      {Sun, "帮我问一下张三明天几点出发", chat("张三", "明天几点出发")},
      {Thu, "给李四带句话，下午三点在门口等", chat("李四", "下午三点在门口等")},
      {Thu, "发条短信告诉王五我堵车了", text("王五", "我堵车了")},
      {Thu, "对张三说会议推迟半小时", chat("张三", "会议推迟半小时")},
      {Thu, "回复李四：收到，马上处理", chat("李四", "收到，马上处理")},
      {Sun, "跟王五讲明早八点在公司门口集合", chat("王五", "明早八点在公司门口集合")},
      {Thu, "短信告诉张三我把文件放前台了", text("张三", "我把文件放前台了")},
      {Eve, "微信通知李四中秋节加班取消", chat("李四", "中秋节加班取消")},
  };
  expectEach(rows);
}

// Said with no medium, a message goes by the client's chat; a login
// without chat sends it as a text message, never drops it.
TEST_F(EverydaySentences, AMessageWithoutAMediumIsATextWhereTheLoginHasNoChat) {
  components = {4};
  EXPECT_TRUE(matches(text("李四", "我在楼下等他"), outcomeOf(Thu, "告诉李四我在楼下等他")));
  EXPECT_TRUE(matches(text("王五", "会议推迟半小时"), outcomeOf(Thu, "跟王五说会议推迟半小时")));
}

// A question asked while a numbered list waits is answered, and the list
// still waits for its number.
TEST_F(EverydaySentences, AQuestionWhileAListWaitsIsAnsweredAndTheNumberStillChooses) {
  people.push_back(person("李娜", "8", "13800000008", "lina"));
  platform::Clock::useVirtual(moment(Thu));
  now = platform::Clock::now();
  build();
  hear(Value::parse(platform::understandCommand("给李打电话", now)));
  ASSERT_TRUE(opened.empty());
  hear(Value::parse(platform::understandCommand("打印机在哪", now)));
  EXPECT_EQ(lastSaid(), tr(D::kCannotAnswer));
  EXPECT_TRUE(opened.empty());
  hear(Value::parse(platform::understandCommand("第二个", now)));
  ASSERT_EQ(opened.size(), 1u) << lastSaid();
  EXPECT_EQ(opened[0].url, "tel://13800000008");
}

// The days of the public holidays (the next one to come) and the office's
// own times of day are placed; a time word the reader cannot place is
// asked back, never taken for now.
TEST_F(EverydaySentences, HolidaysAndOfficeTimesArePlacedAndAnUnplacedTimeIsAskedBack) {
  const Row rows[] = {
      {Thu, "中秋节回老家", form("2026-09-25", "09:00", "回老家")},
      {Thu, "国庆节上午十点出发去机场", form("2026-10-01", "10:00", "出发去机场")},
      {Thu, "春节给客户寄礼物", form("2027-02-06", "09:00", "给客户寄礼物")},
      {Thu, "清明节去扫墓", form("2026-04-05", "09:00", "去扫墓")},
      {Thu, "端午节下午包粽子", form("2026-06-19", "15:00", "包粽子")},
      {Eve, "中秋节晚上八点家庭聚餐", form("2026-09-25", "20:00", "家庭聚餐")},
      {Eve, "元旦去看升旗", form("2027-01-01", "09:00", "去看升旗")},
      {Eve, "五一去杭州玩", form("2027-05-01", "09:00", "去杭州玩")},
      {Thu, "下班前提醒我交日报", form("2026-03-12", "17:30", "交日报")},
      {Thu, "上班前提醒我买早饭", form("2026-03-13", "08:30", "买早饭")},
      {Sun, "明天一上班就开会", form("2026-03-16", "09:00", "开会")},
      {Thu, "午饭后找张三对账", form("2026-03-12", "13:30", "找张三对账")},
      {Sun, "下班后去健身房", form("2026-03-16", "18:00", "去健身房")},
      {Thu, "午休前把合同发出去", form("2026-03-12", "11:30", "把合同发出去")},
      {Thu, "明天一早提醒我去银行", form("2026-03-13", "09:00", "去银行")},
      {Thu, "改天约王五吃饭", askedWhen()},
      {Thu, "月底交房租", askedWhen()},
      {Thu, "过几天去体检", askedWhen()},
      {Eve, "节后开会", askedWhen()},
      {Thu, "2050年春节回家", askedWhen()},
      {Thu, "下周找个时间开会", askedWhen()},
      {Eve, "国庆后提醒我续签合同", askedWhen()},
  };
  expectEach(rows);
}

// Asked back when, the next sentence that says a time completes the
// command with its own title; one that says none is asked again.
TEST_F(EverydaySentences, AnAskedBackTimeIsAnsweredByTheNextSentence) {
  platform::Clock::useVirtual(moment(Thu));
  now = platform::Clock::now();
  build();
  hear(Value::parse(platform::understandCommand("改天约王五吃饭", now)));
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(lastSaid(), tr(D::kWhen));
  hear(Value::parse(platform::understandCommand("回头再说", now)));
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(lastSaid(), tr(D::kWhen));
  hear(Value::parse(platform::understandCommand("明天中午", now)));
  ASSERT_EQ(opened.size(), 1u) << lastSaid();
  EXPECT_EQ(opened[0].kind, Opening::Kind::ScheduleForm);
  EXPECT_EQ(opened[0].entry.startdate, "2026-03-13 12:00:00");
  EXPECT_EQ(opened[0].entry.title, "约王五吃饭");
  EXPECT_EQ(road(), kNoRoad);
  // The command done, a time alone is no answer to anything.
  opened.clear();
  hear(Value::parse(platform::understandCommand("后天", now)));
  EXPECT_TRUE(opened.empty());
}

// An hour said without its part of the day is read from the activity when
// the activity tells it; else it is the next such hour, as before.
TEST_F(EverydaySentences, AnHourWithoutItsPartOfTheDayIsReadFromTheActivity) {
  const Row rows[] = {
      {Thu, "十一点吃夜宵", form("2026-03-12", "23:00", "吃夜宵")},
      {Thu, "五点起床晨跑", form("2026-03-13", "05:00", "起床晨跑")},
      {Thu, "六点半吃早饭", form("2026-03-13", "06:30", "吃早饭")},
      {Thu, "明天十点吃宵夜", form("2026-03-13", "22:00", "吃宵夜")},
      {Thu, "周五八点和客户吃晚饭", form("2026-03-13", "20:00", "和客户吃晚饭")},
      {Thu, "周六九点看球赛", form("2026-03-14", "21:00", "看球赛")},
      {Thu, "明天六点晨练", form("2026-03-13", "06:00", "晨练")},
      {Thu, "下周二五点半吃早餐", form("2026-03-17", "05:30", "吃早餐")},
      {Eve, "十点看比赛直播", form("2026-09-24", "22:00", "看比赛直播")},
      {Eve, "十一点开早会", form("2026-09-24", "11:00", "早会")},
      {Sun, "七点早会", form("2026-03-16", "07:00", "早会")},
      {Thu, "明天四点吃早饭", form("2026-03-13", "04:00", "吃早饭")},
      // Nothing in the words tells the part of the day: the next such hour.
      {Eve, "九点半交报告", form("2026-09-24", "21:30", "交报告")},
      {Thu, "三点见客户", form("2026-03-12", "15:00", "见客户")},
  };
  expectEach(rows);
}

// A question about a day (how many, which, free or busy) shows that day's
// schedule and never opens a form.
TEST_F(EverydaySentences, AQuestionAboutTheDayShowsItsSchedule) {
  const Row rows[] = {
      {Thu, "明天有几个会", shownDay("2026-03-13")},
      {Thu, "我下午有空吗", shownDay("2026-03-12")},
      {Thu, "周五忙不忙", shownDay("2026-03-13")},
      {Sun, "明天上午有没有空", shownDay("2026-03-16")},
      {Thu, "后天哪个时间段有空", shownDay("2026-03-14")},
      {Thu, "今天还要开几场会", shownDay("2026-03-12")},
      {Thu, "下周一我忙吗", shownDay("2026-03-16")},
      {Sun, "这周六我有事吗", shownDay("2026-03-14")},
      {Thu, "明天哪些会我得参加", shownDay("2026-03-13")},
      {Thu, "大后天我有时间吗", shownDay("2026-03-15")},
      {Thu, "明天要开会吗", shownDay("2026-03-13")},
      {Thu, "今天下午空不空", shownDay("2026-03-12")},
      {Eve, "中秋节那天我有安排吗", shownDay("2026-09-25")},
  };
  expectEach(rows);
}

// A question the assistant has nothing to answer from (where, how, why, a
// yes-or-no question that is no look-up) is answered so, and starts
// nothing, whatever request, meeting or time its words name.
TEST_F(EverydaySentences, AQuestionItCannotAnswerIsSaidSoAndStartsNothing) {
  const Row rows[] = {
      {Thu, "打印机在哪", cannotAnswer()},
      {Thu, "为什么我的报销还没批下来", cannotAnswer()},
      {Thu, "财务室在几楼", cannotAnswer()},
      {Thu, "出差补贴怎么算", cannotAnswer()},
      {Thu, "会议室的投影仪怎么打开", cannotAnswer()},
      {Thu, "明天会下雨吗", cannotAnswer()},
      {Thu, "请假要提前几天申请", cannotAnswer()},
      {Sun, "食堂周末开门吗", cannotAnswer()},
      {Thu, "加班费是不是双倍", cannotAnswer()},
      {Thu, "怎么申请年假", cannotAnswer()},
      {Thu, "张三为什么没来开会", cannotAnswer()},
      {Eve, "中秋节放几天假", cannotAnswer()},
  };
  expectEach(rows);
}

// Words that carry nothing stay out of a title and a message; a call or a
// message asked with a measure word or a looser verb is understood; a
// person said by a title, a department or a familiar form is found when
// one fits, and offered as a choice when several do.
TEST_F(EverydaySentences, LooserWordsAndPeopleSaidByTitleDepartmentOrFamiliarForm) {
  auto at = [](const char* name, const char* uId, const char* dept, const char* title, const char* manager = "") {
    auto p = person(name, uId, ("1380000000" + std::string(uId)).c_str(), ("u" + std::string(uId)).c_str(), dept);
    p->setTitle(std::string(title));
    if (*manager) p->setManagerName(std::string(manager));
    return p;
  };
  people = {at("王建国", "1", "市场部", "经理"),       at("李娜", "2", "研发部", "工程师"),
            at("李强", "3", "研发部", "主管"),         at("周敏", "4", "财务部", "经理"),
            at("郭芳", "5", "财务部", "会计"),         at("赵磊", "6", "财务部", "财务经理"),
            at("陈静", "7", "人事部", "人事经理"),     at("马丽", "8", "人事部", "招聘专员"),
            at("孙七", "9", "研发部", "工程师", "李强"), at("张三", "10", "研发部", "工程师")};
  me = people[8];
  const Row rows[] = {
      {Thu, "给王经理打个电话", call("王建国")},
      {Thu, "打一下老王的手机", call("王建国")},
      {Thu, "给小李发微信说资料发你邮箱了", choice("李娜、李强")},
      {Thu, "给李工发个消息说服务器好了", text("李娜", "服务器好了")},
      {Thu, "给财务部的会计打电话", call("郭芳")},
      {Thu, "给财务部经理打电话", choice("周敏、赵磊")},
      {Thu, "给人事经理发短信说简历已经转给你了", text("陈静", "简历已经转给你了")},
      {Thu, "给我的领导发微信说我到了", chat("李强", "我到了")},
      {Thu, "给人事部打电话", choice("陈静、马丽")},
      {Thu, "给市场部经理发微信说报价单改好了", chat("王建国", "报价单改好了")},
      {Thu, "给张三去个电话", call("张三")},
      {Thu, "拨通张三的电话", call("张三")},
      {Thu, "给张三发条短信，我十分钟后到", text("张三", "我十分钟后到")},
      {Thu, "给张三发短信跟他说车在楼下", text("张三", "车在楼下")},
      {Thu, "通知老郭明天交报表", chat("郭芳", "明天交报表")},
      {Thu, "明天上午开个大概两个小时的会", form("2026-03-13", "09:00", "开会", "孙七", "11:00")},
      {Thu, "下午三点左右去银行", form("2026-03-12", "15:00", "去银行", "孙七")},
      {Thu, "明天开会差不多一个半小时", form("2026-03-13", "09:00", "开会", "孙七", "10:30")},
  };
  expectEach(rows);
}

}  // namespace everyday_test
