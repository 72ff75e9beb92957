#include "platform/device/SpeechUnderstanding.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <regex>
#include <vector>

#include "platform/device/SpokenTime.h"

namespace platform {

namespace {

using nlohmann::json;

// ---- the tables -------------------------------------------------------------------------

// Words that only make a request polite; they are no part of a name. (请
// before 假 is the leave asked for.)
const char* const kPolite =
    "(?:请你|请(?!假)|帮我|替我|帮忙|麻烦你|麻烦|我要|我想|你|给我(?!的|们)|能不能|可不可以|可以)*";

// Where the words of a matter begin after the person reminded (提醒张三开会):
// a name is two characters at least, so these are looked for after two.
const char* const kMatterStarts[] = {"开", "去", "交", "参加", "准备", "带", "买", "看", "写", "做", "吃", "接",
                                     "送", "回", "到", "把", "给", "和", "跟", "打", "发", "记得", "要", "别",
                                     "该", "在", "出", "见", "提交", "拿", "取", "订"};

// The words that ask for an entry rather than say what it is about; they
// are taken off the front of the matter, then kTrailing off its end
// ("新建一个日程：开会" is about 开会; "开会提醒我" too).
const char* const kCommandWords[] = {"新建", "创建", "建立", "添加", "增加", "安排一下", "安排", "记一下", "记下",
                                     "帮我记", "建日程", "建个", "建一个", "一个", "一场", "一次", "新的", "日程",
                                     "提醒我", "提醒", "的", "要", "需要", "得", "有个", "有", "就", "：", ":",
                                     "，", ","};
const char* const kTrailing[] = {"提醒我一下", "提醒我", "提醒一下", "提醒", "一下", "的"};

// Requests by their everyday names, and the word the workflows are
// searched for.
struct Request {
  const char* said;
  const char* keyword;
};
const Request kRequests[] = {
    {"请假", "请假"}, {"休假", "请假"}, {"年假", "请假"},   {"病假", "请假"}, {"事假", "请假"},
    {"调休", "调休"}, {"出差", "出差"}, {"报销", "报销"},   {"加班", "加班"}, {"借款", "借款"},
    {"借钱", "借款"}, {"用印", "用印"}, {"盖章", "用印"},   {"会议室", "会议室"}, {"采购", "采购"},
    {"用车", "用车"}, {"离职", "离职"}, {"转正", "转正"},   {"入职", "入职"}, {"付款", "付款"},
    {"领用", "领用"}, {"留言", "留言"},
};
// A request's everyday name is a request with one of these, or first.
const char* const kRequestVerbs = "申请|提交|发起|新建|创建|填|走|办|要|想|订|预订|预约|起草|流程|单子|申请单";

// A question or a remark, which commands nothing.
const char* const kRemark =
    "(?:吗|呢)$|？|\\?|怎么|为什么|是谁|谁|哪里|哪儿|多少|是不是|几号|几月|星期几|礼拜几|周几|什么时候|"
    "真|太|挺|好累|好烦|好用|好多|好忙|好长|不错|"
    "厉害|无聊|得很|得真|得太|开得|讲得|说得|累死|烦死|累了|烦了|困了|饿了";

// A meeting, whatever its kind.
const char* const kMeeting = "开.{0,18}会|会议|(?:周|例|晨|碰头|评审|部门|项目|总结|班|早|夕|月度|季度|年终)会";

// ---- helpers ------------------------------------------------------------------------------

std::string trimmed(std::string s) {
  static const std::vector<std::string> edges = {" ", "，", ",", "。", ".", "：", ":", "！", "!", "吧", "啊", "呀", "哦"};
  bool changed = true;
  while (changed && !s.empty()) {
    changed = false;
    for (const auto& e : edges) {
      if (s.size() >= e.size() && s.compare(0, e.size(), e) == 0) s.erase(0, e.size()), changed = true;
      if (s.size() >= e.size() && s.compare(s.size() - e.size(), e.size(), e) == 0)
        s.erase(s.size() - e.size()), changed = true;
    }
  }
  return s;
}

std::string withoutPolite(const std::string& s) {
  static const std::regex polite(std::string("^") + kPolite);
  return std::regex_replace(s, polite, "", std::regex_constants::format_first_only);
}

const std::regex& remark() {
  static const std::regex re(kRemark);
  return re;
}
const std::regex& meeting() {
  static const std::regex re(kMeeting);
  return re;
}
const std::regex& requestVerb() {
  static const std::regex re(kRequestVerbs);
  return re;
}

// 一下 (查一下, 提醒我一下) is no part of a day: 查一下下周一 asks for 下周一,
// not 下下周一. (In 周一下午 the 一 is the day's.)
std::string withoutFiller(std::string text) {
  for (size_t at; (at = text.find("一下下")) != std::string::npos;) text.erase(at, std::string("一下").size());
  return text;
}

// Whether `text` holds one of `words`: a plain search, done before a
// pattern that would try each position of a long text.
bool holdsAny(const std::string& text, std::initializer_list<const char*> words) {
  for (const char* w : words)
    if (text.find(w) != std::string::npos) return true;
  return false;
}

size_t characters(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// The byte offset of character `n` of `s` (its size past the end).
size_t offsetOf(const std::string& s, size_t n) {
  size_t seen = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
    if (seen++ == n) return i;
  }
  return s.size();
}

json answerOf(const char* service, const char* operation, json slots) {
  return json{{"rc", 0}, {"service", service}, {"operation", operation}, {"semantic", {{"slots", std::move(slots)}}}};
}

void putText(json& slots, const char* key, const std::string& text) {
  const std::string t = trimmed(text);
  if (!t.empty()) slots[key] = t;
}

// What a message says, without the words that only lead to it: the verb
// of saying after the person (给张三发短信跟他说…, 告诉张三说…), 一声, 一下.
std::string messageWords(std::string text) {
  static const std::regex lead(
      "^(?:(?:跟|和|对|给|告诉|通知)?(?:他们|她们|他|她)(?:说|讲)?|一声|一下|说|讲|，|,|：|:|说一声|说一下)+");
  return trimmed(std::regex_replace(trimmed(text), lead, "", std::regex_constants::format_first_only));
}

// ---- calls, text messages and chats, said with their person -------------------------------

struct Rule {
  const char* service;
  std::regex pattern;
  int name;     // group of the name, 0 none
  int content;  // group of the content, 0 none
};

const std::vector<Rule>& personRules() {
  static const std::vector<Rule> rules = [] {
    const std::string p = kPolite;
    const std::string sms = "(?:个|一个|一条|条|一封|封)?(?:短信|短消息|信息|消息)";
    const std::string wechat = "(?:个|一个|一条|条)?微信(?:消息)?";
    const std::string phone = "(?:电话|手机|座机|号码|手机号|电话号码)";
    const std::string say = "(?:说|，|,|：|:)";
    auto re = [](const std::string& s) { return std::regex(s); };
    return std::vector<Rule>{
        {"telephone", re("^" + p + "给(.+?)(?:打|拨)(?:个|一个)?电话.*$"), 1, 0},
        {"telephone", re("^" + p + "打(?:个|一个)?电话给(.+)$"), 1, 0},
        {"telephone", re("^" + p + "(?:呼叫|拨打|致电|打给)(.+?)(?:的电话|的手机)?$"), 1, 0},
        {"telephone", re("^" + p + "打(?:个|一个)?电话$"), 0, 0},
        // 给张三去个电话, 给李四拨一通电话; 打一下老王的手机, 拨通张三的电话.
        {"telephone", re("^" + p + "给(.+?)(?:去|来|拨|挂|摇|回)(?:个|一个|一通|通|一下)?" + phone + ".*$"), 1, 0},
        {"telephone", re("^" + p + "(?:拨打|拨通|接通|呼叫|打|拨|呼)(?:一下|一个)?(.+?)(?:的)?" + phone + "$"), 1, 0},
        {"telephone", re("^" + p + "(?:联系|联络)(?:一下)?(.+)$"), 1, 0},
        {"telephone", re("^" + p + "(?:呼一下|拨一下|call一下|call)(.+)$"), 1, 0},
        {"message", re("^" + p + "给(.+?)(?:发|写|回|发送)" + sms + say + "?(.*)$"), 1, 2},
        {"message", re("^" + p + "发" + sms + "给(.+?)" + say + "(.*)$"), 1, 2},
        {"message", re("^" + p + "发" + sms + "给(.+)$"), 1, 0},
        {"message", re("^" + p + "发" + sms + "$"), 0, 0},
        {"chat", re("^" + p + "给(.+?)(?:发)?" + wechat + say + "?(.*)$"), 1, 2},
        {"chat", re("^" + p + "发" + wechat + "给(.+?)" + say + "(.*)$"), 1, 2},
        {"chat", re("^" + p + "发" + wechat + "给(.+)$"), 1, 0},
        {"chat", re("^" + p + "(?:和|跟|与|同|找)(.+?)(?:微信)?(?:聊天|聊聊|聊一聊|聊一下|聊)" + say + "?(.*)$"), 1, 2},
        {"chat", re("^" + p + "(?:和|跟|与|同)(.+?)(?:发)?" + wechat + say + "?(.*)$"), 1, 2},
        {"chat", re("^" + p + "(?:发)?" + wechat + "$"), 0, 0},
    };
  }();
  return rules;
}

// The person a message is for: not the user (告诉我… asks the assistant).
bool namesSomeoneElse(const std::string& name) {
  const std::string n = trimmed(name);
  return !n.empty() && n.rfind("我", 0) != 0 && n.rfind("自己", 0) != 0;
}

// A message asked for by a verb of telling, whatever the medium: 告诉X…,
// 通知X…, 转告X…, 跟X说…, 给X带句话…, 让X知道…, 回复X…, 问一下X…, and
// those after a medium (用短信通知X…, 在微信上跟X讲…, 发条短信告诉X…). The
// person is followed by the words; where nothing marks the end of the
// name, the two come together (nameAndContent) and the directory tells.
std::optional<json> tellingSomeone(const std::string& text) {
  static const std::string medium =
      "^" + std::string(kPolite) +
      "(?:(?:用|通过|在|拿)?(?:发)?(?:个|一个|一条|条)?(短信|短消息|信息|消息|微信|私信)(?:上|里|中)?)?";
  static const std::regex tell(medium + "(?:告诉|通知|转告|告知|知会|回复|答复|问一下|问问|问(?!题|候|好)|叮嘱|嘱咐|交代)"
                                        "(?:一下|一声)?(.+)$");
  static const std::regex toSomeone(
      medium + "(?:跟|和|对|同|给|向)(.{3,24}?)"
               "(说一声|说一下|说下|说|讲一声|讲一下|讲|(?:带|捎|传|递)(?:个|句|一句|一个)?(?:话|口信)|"
               "留(?:个|一个|句|一句)?(?:言|话|口信)|留(?:张|个|一张)?(?:纸)?条|打(?:个)?招呼|交代一下|交代|"
               "回(?:个|一个)?话)(.*)$");
  static const std::regex letKnow(medium + "让(.{3,24}?)知道(.*)$");
  std::smatch m;
  std::string name, words, both;
  std::string by;
  if (std::regex_match(text, m, toSomeone) || std::regex_match(text, m, letKnow)) {
    by = m[1].str();
    name = m[2].str();
    words = m[m.size() - 1].str();
  } else if (std::regex_match(text, m, tell)) {
    by = m[1].str();
    const std::string rest = m[2].str();
    // The name ends at the first mark within its first eight characters.
    static const std::regex mark("，|,|：|:|说|讲");
    std::smatch e;
    const std::string head = rest.substr(0, offsetOf(rest, 9));
    if (std::regex_search(head, e, mark) && e.position(0) > 0) {
      name = rest.substr(0, size_t(e.position(0)));
      words = rest.substr(size_t(e.position(0) + e.length(0)));
    } else {
      both = rest;
      name = rest;
    }
  } else {
    return std::nullopt;
  }
  if (!namesSomeoneElse(name)) return std::nullopt;
  json slots = json::object();
  if (!both.empty()) {
    putText(slots, "nameAndContent", both);
  } else {
    putText(slots, "name", name);
    putText(slots, "content", messageWords(words));
  }
  const bool byText = by == "短信" || by == "短消息" || by == "信息" || by == "消息";
  // No medium said: the client's own chat (a text message where the login
  // has none).
  if (by.empty()) slots["medium"] = "any";
  return answerOf(byText ? "message" : "chat", "SEND", slots);
}

std::optional<json> withPerson(const std::string& text) {
  std::smatch m;
  // Every rule names a call, a text, a chat or a person spoken to.
  if (!holdsAny(text, {"电话", "手机", "座机", "号码", "呼", "call", "拨", "打给", "致电", "联系", "联络", "短信", "信息", "消息",
                       "微信", "聊", "告", "通知", "知会", "回复", "答复", "问", "叮嘱", "嘱咐", "交代", "说", "讲", "话",
                       "言", "条", "招呼", "知道"}))
    return std::nullopt;
  for (const auto& rule : personRules()) {
    if (!std::regex_match(text, m, rule.pattern)) continue;
    json slots = json::object();
    if (rule.name && m[rule.name].matched) putText(slots, "name", m[rule.name].str());
    if (rule.content && m[rule.content].matched) putText(slots, "content", messageWords(m[rule.content].str()));
    return answerOf(rule.service, std::string(rule.service) == "telephone" ? "CALL" : "SEND", slots);
  }
  return tellingSomeone(text);
}

// 微信李四晚点到, 短信张三我到了: the name and the words run together; the
// directory tells where the name ends.
std::optional<json> withoutPreposition(const std::string& text) {
  static const std::regex chat("^" + std::string(kPolite) + "(?:发)?(?:个|一个|一条)?微信(?:给)?(.+)$");
  static const std::regex sms("^" + std::string(kPolite) + "(?:发)?(?:个|一个|一条)?(?:短信|信息)(?:给)?(.+)$");
  std::smatch m;
  const char* service = nullptr;
  if (std::regex_match(text, m, chat)) service = "chat";
  else if (std::regex_match(text, m, sms)) service = "message";
  if (!service) return std::nullopt;
  json slots = json::object();
  putText(slots, "nameAndContent", m[1].str());
  return answerOf(service, "SEND", slots);
}

// ---- schedules ----------------------------------------------------------------------------

// The matter of an entry: the words of the thing alone.
std::string matterOf(std::string text) {
  text = trimmed(withoutPolite(trimmed(text)));
  bool changed = true;
  while (changed && !text.empty()) {
    changed = false;
    for (const char* word : kCommandWords) {
      const size_t n = std::char_traits<char>::length(word);
      if (text.compare(0, n, word) == 0) {
        text = trimmed(text.substr(n));
        changed = true;
      }
    }
    for (const char* word : kTrailing) {
      const size_t n = std::char_traits<char>::length(word);
      if (text.size() > n && text.compare(text.size() - n, n, word) == 0) {
        text = trimmed(text.substr(0, text.size() - n));
        changed = true;
      }
    }
  }
  // 开个会 is 开会; 开个碰头会 is about the 碰头会.
  static const std::regex plainMeeting("^开(?:个|一个|一次|一场|场|的)?会$");
  static const std::regex namedMeeting("^开(?:个|一个|一次|一场|场)?(.+?会(?:议)?)$");
  std::smatch m;
  if (std::regex_match(text, plainMeeting)) return "开会";
  if (std::regex_match(text, m, namedMeeting)) return m[1].str();
  return text;
}

json datetimeOf(const SpokenTime& when) {
  json datetime = json::object();
  if (!when.placed()) {
    // Asked back: nothing here is a day or a time to offer.
    datetime["dateOrig"] = when.dateWords + when.unplacedWords;
    if (!when.timeWords.empty()) datetime["timeOrig"] = when.timeWords;
    datetime["type"] = kUnplacedTime;
    return datetime;
  }
  if (!when.dateWords.empty()) datetime["dateOrig"] = when.dateWords;
  if (!when.timeWords.empty()) datetime["timeOrig"] = when.timeWords;
  if (when.date) datetime["date"] = *when.date;
  if (when.time) datetime["time"] = *when.time;
  if (when.endDate) datetime["endDate"] = *when.endDate;
  if (when.endTime) datetime["endTime"] = *when.endTime;
  datetime["type"] = "DT_BASIC";
  return datetime;
}

// The person a reminder is for, taken out of `text`: 提醒我 the user (no
// name), 提醒X up to the first word of a day, a time or a matter.
std::optional<std::string> takeReminded(std::string& text) {
  const size_t at = text.find("提醒");
  if (at == std::string::npos) return std::nullopt;
  const size_t from = at + std::string("提醒").size();
  std::string after = text.substr(from);
  for (const char* me : {"我一下", "我", "自己", "一下"}) {
    if (after.rfind(me, 0) == 0) {
      text = text.substr(0, at) + after.substr(std::string(me).size());
      return std::nullopt;
    }
  }
  // The name ends where a day, a time or a matter begins, two characters on.
  static const std::regex timeStart(spokenTimeStart());
  const size_t second = offsetOf(after, 2);
  size_t end = after.size();
  std::smatch m;
  const std::string tail = after.substr(std::min(second, after.size()));
  if (std::regex_search(tail, m, timeStart)) end = std::min(end, second + size_t(m.position(0)));
  for (const char* word : kMatterStarts) {
    const size_t found = tail.find(word);
    if (found != std::string::npos) end = std::min(end, second + found);
  }
  // A name is four characters at most.
  end = std::min(end, offsetOf(after, 4));
  const std::string name = trimmed(after.substr(0, end));
  text = text.substr(0, at) + after.substr(end);
  if (name.empty()) return std::nullopt;
  return name;
}

std::optional<json> schedule(const std::string& original, double now, bool needsWhenOrMeeting) {
  std::string text = original;
  json slots = json::object();
  if (auto who = takeReminded(text)) slots["name"] = *who;
  // 给李四建日程…: an entry made for someone else.
  static const std::regex forSomeone("^" + std::string(kPolite) + "给(.+?)(?:新建|创建|建立|建|安排|添加)");
  std::smatch m;
  if (std::regex_search(text, m, forSomeone)) {
    const std::string who = trimmed(m[1].str());
    if (!who.empty() && who != "我") slots["name"] = who;
    text = m.suffix().str();
  }
  const SpokenTime when = readSpokenTime(withoutFiller(text), now);
  const std::string matter = matterOf(when.rest);
  if (needsWhenOrMeeting) {
    // Said without a command word: a day or a time with a matter of two
    // characters at least (明天见 is a goodbye), or a meeting.
    const bool isMeeting = std::regex_search(original, meeting());
    if (!isMeeting && (!when.said() || characters(matter) < 2)) return std::nullopt;
  }
  if (when.said()) slots["datetime"] = datetimeOf(when);
  if (!matter.empty()) slots["content"] = matter;
  return answerOf("schedule", "CREATE", slots);
}

bool asksForAnEntry(const std::string& text) {
  static const std::regex create("新建|创建|建立|添加|增加|记一下|记下|帮我记|建个|建一个|建日程|安排(?:一个|个|一下|一场|一次)");
  return std::regex_search(text, create);
}

// The schedule shown at the day said (none: today's).
json viewOf(const SpokenTime& when) {
  json slots = json::object();
  if (!when.placed()) {
    slots["datetime"] = datetimeOf(when);
  } else if (!when.dateWords.empty() || when.date) {
    json datetime = json::object();
    datetime["dateOrig"] = when.dateWords.empty() ? when.timeWords : when.dateWords;
    if (when.date) datetime["date"] = *when.date;
    datetime["type"] = "DT_BASIC";
    slots["datetime"] = datetime;
  }
  return answerOf("schedule", "VIEW", slots);
}

// Asks to see the schedule: a look, a question about what there is, or a
// day and its 日程 alone.
std::optional<json> lookUp(const std::string& text, double now) {
  static const std::regex look(
      "(?:看|查|打开|显示|翻)(?:(?!，|,).)*(?:日程|安排|行程|日历|会议|会)|"
      "(?:有什么|有没有|有哪些|有几个|有啥|是什么|几点)(?:(?!，|,).)*(?:日程|安排|行程|会议|会|事)|"
      "(?:日程|安排|行程|会议|会|事)(?:(?!，|,).)*(?:吗|呢)$|有(?:会|日程|安排)");
  const SpokenTime when = readSpokenTime(withoutFiller(text), now);
  static const std::regex onlyTheSchedule("^(?:我的|我|的)*(?:日程|安排|行程|日历)(?:呢|吗|是什么)?$");
  if (!std::regex_search(text, look) && !std::regex_match(trimmed(withoutPolite(when.rest)), onlyTheSchedule))
    return std::nullopt;
  return viewOf(when);
}

// ---- questions ----------------------------------------------------------------------------

// A request put as a question (能不能帮我…吗, 可以…吗, …好吗): the request.
std::string withoutQuestionFrame(const std::string& text) {
  // Only a sentence that ends as a question can be one (looked at first:
  // the patterns below would try every position of a long text).
  std::string_view end(text);
  for (bool cut = true; cut;) {
    cut = false;
    for (std::string_view mark : {"？", "?"})
      if (end.size() >= mark.size() && end.substr(end.size() - mark.size()) == mark) {
        end.remove_suffix(mark.size());
        cut = true;
      }
  }
  // 能不能帮我订个会议室: a request, asked politely.
  static const std::regex modal("^(?:你|您)?(?:能不能|可不可以|能否|可否)");
  if (std::regex_search(text, modal)) {
    const std::string rest = std::regex_replace(text, modal, "", std::regex_constants::format_first_only);
    if (!rest.empty() && rest != text) return withoutQuestionFrame(rest);
  }
  bool asked = false;
  for (std::string_view particle : {"吗", "么", "呢", "行不行", "好不好"})
    asked = asked || (end.size() >= particle.size() && end.substr(end.size() - particle.size()) == particle);
  if (!asked) return text;
  static const std::regex frame("^(?:你|您)?(?:能不能|能否|可不可以|可以|能|麻烦你|麻烦|请你)(?:帮我|帮忙|给我|替我)?(.+?)"
                                "(?:吗|么|呢|好吗|行吗|可以吗|好不好|行不行)?(?:？|\\?)*$");
  static const std::regex polite("^(.+?)(?:，|,)?(?:好吗|行吗|可以吗|好不好|行不行)(?:？|\\?)*$");
  std::smatch m;
  if (std::regex_match(text, m, frame)) return trimmed(m[1].str());
  if (std::regex_match(text, m, polite)) return trimmed(m[1].str());
  return text;
}

// Starts with what asks for an action: the sentence is a command, whatever
// question word its matter holds (提醒我问问张三怎么回事).
bool startsACommand(const std::string& text) {
  static const std::regex command(
      "^(?:提醒|新建|创建|建立|添加|增加|安排|记一下|记下|记得|帮我记|订|预订|预约|申请|提交|发起|填|打开|看看|看一下|"
      "查|打电话|打个电话|呼叫|拨|发|给|开个|开一个)");
  return std::regex_search(withoutPolite(text), command) || withoutPolite(text) != text;
}

// A question put as a choice of yes or no: 忙不忙, 有没有, 是不是.
bool yesOrNo(const std::string& text) {
  std::vector<std::string> c;
  for (size_t i = 0; i < text.size();) {
    size_t n = 1;
    while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
    c.push_back(text.substr(i, n));
    i += n;
  }
  for (size_t i = 0; i + 2 < c.size(); ++i)
    if (c[i] == c[i + 2] && c[i].size() > 1 && (c[i + 1] == "不" || c[i + 1] == "没")) return true;
  return text.find("是否") != std::string::npos;
}

bool isQuestion(const std::string& text) {
  static const std::regex asked("(?:吗|么|嘛|呢)(?:？|\\?|。)*$");
  static const std::regex word(
      "哪|怎么|怎样|如何|为什么|为何|为啥|干嘛|谁|什么|啥|多少|多久|"
      "几(?:个|点|号|月|天|次|楼|层|场|位|岁|年|周|分|小时|时|件|条|张|份|趟|遍|回|种|项)");
  if (holdsAny(text, {"？", "?"}) || yesOrNo(text)) return true;
  if (holdsAny(text, {"吗", "么", "嘛", "呢"}) && std::regex_search(text, asked)) return true;
  if (!holdsAny(text, {"哪", "怎", "如何", "为", "干嘛", "谁", "什么", "啥", "多少", "多久", "几"})) return false;
  // 几 that asks nothing: 过几天 (in a few days), 好几个.
  static const std::regex some("过几|这几|^前几|近几|好几|十几|几十");
  const std::string plain = std::regex_replace(text, some, "");
  return !startsACommand(plain) && std::regex_search(plain, word);
}

// What a question asks of the assistant: the schedule of a day (how many,
// which, free or busy, is there a meeting), which it shows; nothing it can
// answer from (where, how, why, a yes-or-no question, how many of
// anything else), which it says; or chatter (who, which date, the
// weather), which gets its usual answer.
json answerToQuestion(const std::string& text, double now) {
  static const std::regex why("为什么|为何|为啥|干嘛|怎么会|凭什么");
  static const std::regex how("怎么(?!样)|如何");
  static const std::regex where("哪里|哪儿|在哪|去哪|哪个地方|什么地方|哪个房间|哪间|几楼|几层|哪层|哪一层");
  static const std::regex theDay(
      "日程|安排|行程|日历|活动|约会|计划|要做|要干|会议(?!室)|开.{0,18}会(?!议室)|"
      "(?:个|场|次|些|有|没|的|什么|啥)会(?!议室)|"
      "(?:周|例|晨|碰头|评审|部门|项目|总结|班|早|夕|月度|季度|年终)会|"
      "有空|没空|空不空|空闲|闲|忙|有时间|没时间|有事|没事");
  static const std::regex chatter("几号|几月|星期几|周几|礼拜几|什么时候|几点|谁|天气|怎么样|怎样");
  static const std::regex askedOfFact("(?:吗|么|嘛)(?:？|\\?|。)*$|多少|多久|"
                                      "几(?:个|天|次|楼|层|场|位|岁|年|周|分|小时|件|条|张|份|趟|遍|回|种|项)");
  json cannot{{"rc", kUnderstoodNothing}, {"service", "openQA"}, {"operation", kUnanswerable}};
  json usual{{"rc", kUnderstoodNothing}, {"service", "openQA"}};
  if (std::regex_search(text, why) || std::regex_search(text, how) || std::regex_search(text, where)) return cannot;
  if (std::regex_search(text, theDay)) return viewOf(readSpokenTime(withoutFiller(text), now));
  if (std::regex_search(text, chatter)) return usual;
  if (std::regex_search(text, askedOfFact) || yesOrNo(text)) return cannot;
  return usual;
}

// ---- requests -----------------------------------------------------------------------------

std::optional<json> request(const std::string& text) {
  std::optional<std::string> keyword;
  size_t firstAt = std::string::npos;
  for (const auto& r : kRequests) {
    const size_t at = text.find(r.said);
    if (at != std::string::npos && at < firstAt) firstAt = at, keyword = r.keyword;
  }
  // 请三天假 is leave too.
  static const std::regex leave("请(?:.{0,12})假");
  if (!keyword && std::regex_search(text, leave)) keyword = "请假", firstAt = text.find("请");
  // 发起用印流程, 新建出差申请: the words between.
  static const std::regex flow("(?:发起|新建|创建|提交|申请|填)(?:一个|个|一张|张|一份|份)?(.{0,24}?)流程");
  static const std::regex form("(?:发起|新建|创建|提交|填)(?:一个|个|一张|张|一份|份)?(.{0,24}?)(?:申请|单)");
  std::smatch m;
  std::optional<std::string> named;
  if (std::regex_search(text, m, flow) || std::regex_search(text, m, form)) named = trimmed(m[1].str());
  if (keyword) {
    const std::string before = withoutPolite(text.substr(0, firstAt));
    if (!std::regex_search(text, requestVerb()) && !trimmed(before).empty()) return std::nullopt;
  } else if (named) {
    keyword = *named;
  } else {
    return std::nullopt;
  }
  json slots = json::object();
  slots["content"] = *keyword;
  return answerOf("process", "CREATE", slots);
}

}  // namespace

std::string_view commandHead(std::string_view text, size_t characters) {
  size_t seen = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // A character starts at every byte that is not a continuation byte.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (seen++ == characters) return text.substr(0, i);
  }
  return text;
}

std::string understandCommand(const std::string& said, double now) {
  const std::string sentence(commandHead(said));
  const std::string text = withoutQuestionFrame(trimmed(sentence));
  json answer{{"text", sentence}};
  // The rules of the header, in their order: what the sentence does first
  // (a person addressed, a question asked), then what it is about.
  std::optional<json> found = withPerson(text);
  if (!found && isQuestion(text)) {
    answer.update(answerToQuestion(text, now));
    return answer.dump(-1, ' ', false, json::error_handler_t::replace);
  }
  if (!found && text.find("提醒") != std::string::npos) found = schedule(text, now, false);
  // 新建请假流程 asks for a request, not an entry.
  if (!found && (text.find("流程") != std::string::npos || text.find("申请") != std::string::npos))
    found = request(text);
  if (!found && asksForAnEntry(text)) found = schedule(text, now, false);
  if (!found) found = lookUp(text, now);
  if (!found) found = request(text);
  if (!found && std::regex_search(text, remark())) {
    answer["rc"] = kUnderstoodNothing;
    answer["service"] = "openQA";
    return answer.dump(-1, ' ', false, json::error_handler_t::replace);
  }
  if (!found) found = withoutPreposition(text);
  if (!found) found = schedule(text, now, true);
  if (found) {
    answer.update(*found);
  } else {
    answer["rc"] = kUnderstoodNothing;
  }
  return answer.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace platform
