#include "platform/device/SpeechUnderstanding.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <regex>
#include <vector>

#include "platform/base/Dates.h"

namespace platform {

namespace {

using nlohmann::json;

// Words that only make a request polite; they are no part of a name.
const char* const kPolite = "(?:请你|请|帮我|麻烦你|麻烦|我要|我想|你|给我)*";

std::string trimmed(std::string s) {
  static const std::vector<std::string> edges = {" ", "，", ",", "。", ".", "：", ":", "！", "!", "？", "?", "吧"};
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

// "三" 3, "十一" 11, "二十三" 23, "两" 2, "12" 12.
std::optional<int> number(const std::string& text) {
  if (text.empty()) return std::nullopt;
  if (text.find_first_not_of("0123456789") == std::string::npos) return std::stoi(text);
  static const std::vector<std::pair<std::string, int>> digits = {
      {"零", 0}, {"一", 1}, {"二", 2}, {"两", 2}, {"三", 3}, {"四", 4}, {"五", 5},
      {"六", 6}, {"七", 7}, {"八", 8}, {"九", 9}};
  int total = 0, current = -1;
  size_t i = 0;
  while (i < text.size()) {
    if (text.compare(i, 3, "十") == 0) {
      total += (current < 0 ? 1 : current) * 10;
      current = -1;
      i += 3;
      continue;
    }
    bool found = false;
    for (const auto& [word, value] : digits) {
      if (text.compare(i, word.size(), word) == 0) {
        current = value;
        i += word.size();
        found = true;
        break;
      }
    }
    if (!found) return std::nullopt;
  }
  return total + (current < 0 ? 0 : current);
}

// Alternatives, not a bracket: the regex reads bytes, and a bracket of
// three-byte characters would match their bytes one by one.
const char* const kNumber = "([0-9]+|(?:零|一|二|两|三|四|五|六|七|八|九|十)+)";

struct Rule {
  const char* service;
  const char* operation;
  std::regex pattern;
  int name;     // group of the name, 0 none
  int content;  // group of the content, 0 none
};

json slotsOf(const std::smatch& m, const Rule& rule) {
  json slots = json::object();
  if (rule.name && m[rule.name].matched) {
    const std::string name = trimmed(m[rule.name].str());
    if (!name.empty()) slots["name"] = name;
  }
  if (rule.content && m[rule.content].matched) {
    const std::string content = trimmed(m[rule.content].str());
    if (!content.empty()) slots["content"] = content;
  }
  return slots;
}

const std::vector<Rule>& callAndMessageRules() {
  static const std::vector<Rule> rules = [] {
    const std::string p = kPolite;
    const std::string sms = "(?:个|一个|一条)?(?:短信|信息|消息)";
    auto re = [](const std::string& s) { return std::regex(s); };
    return std::vector<Rule>{
        {"telephone", "CALL", re("^" + p + "给(.+?)打(?:个|一个)?电话.*$"), 1, 0},
        {"telephone", "CALL", re("^" + p + "打(?:个|一个)?电话给(.+)$"), 1, 0},
        {"telephone", "CALL", re("^" + p + "(?:呼叫|拨打|致电|打给)(.+?)(?:的电话|的手机)?$"), 1, 0},
        {"telephone", "CALL", re("^" + p + "打(?:个|一个)?电话$"), 0, 0},
        {"message", "SEND", re("^" + p + "给(.+?)发" + sms + "(?:说|，|,|：|:)?(.*)$"), 1, 2},
        {"message", "SEND", re("^" + p + "发" + sms + "给(.+?)(?:说|，|,|：|:)(.*)$"), 1, 2},
        {"message", "SEND", re("^" + p + "发" + sms + "给(.+)$"), 1, 0},
        {"message", "SEND", re("^" + p + "发" + sms + "$"), 0, 0},
    };
  }();
  return rules;
}

struct DateWord {
  const char* word;
  int days;
};
const DateWord kDates[] = {{"大后天", 3}, {"后天", 2}, {"明天", 1}, {"今天", 0}};

struct Period {
  const char* word;
  int addHours;     // added to a clock hour below 12
  int defaultHour;  // when no hour is said
};
const Period kPeriods[] = {{"上午", 0, 9}, {"早上", 0, 8}, {"中午", 0, 12}, {"下午", 12, 15}, {"晚上", 12, 19}};

void eraseWord(std::string& text, const std::string& word) {
  if (auto at = text.find(word); at != std::string::npos) text.erase(at, word.size());
}

// The words that ask for an entry rather than say what it is about; they
// are taken off the front of what is left once the person, the day and the
// time are out ("新建一个日程：开会" is about 开会).
const char* const kScheduleCommandWords[] = {"新建", "创建", "建立", "添加", "安排", "建日程", "一个", "新的",
                                             "日程", "提醒我", "提醒", "的", "：", ":", "，", ","};

std::string withoutCommandWords(std::string text) {
  static const std::regex polite("^" + std::string(kPolite));
  text = std::regex_replace(trimmed(text), polite, "");
  bool changed = true;
  while (changed && !text.empty()) {
    changed = false;
    for (const char* word : kScheduleCommandWords) {
      const size_t n = std::char_traits<char>::length(word);
      if (text.compare(0, n, word) == 0) {
        text = trimmed(text.substr(n));
        changed = true;
      }
    }
  }
  return text;
}

std::optional<json> schedule(const std::string& sentence, double now) {
  const bool asks = sentence.find("提醒") != std::string::npos || sentence.find("日程") != std::string::npos ||
                    sentence.find("开会") != std::string::npos || sentence.find("会议") != std::string::npos;
  if (!asks) return std::nullopt;
  std::string rest = sentence;
  json slots = json::object();
  static const std::regex remind("^" + std::string(kPolite) + "提醒(.+?)(?=今天|明天|后天|大后天|上午|早上|中午|下午|晚上|(?:[0-9]|零|一|二|两|三|四|五|六|七|八|九|十)+点|，|,)");
  // 给李四建日程…: an entry made for someone else.
  static const std::regex forSomeone("^" + std::string(kPolite) + "给(.+?)(?:新建|创建|建立|建|安排|添加)");
  std::smatch m;
  if (std::regex_search(rest, m, remind)) {
    const std::string who = trimmed(m[1].str());
    if (!who.empty() && who != "我") slots["name"] = who;
    rest = m.suffix().str();
  } else if (std::regex_search(rest, m, forSomeone)) {
    const std::string who = trimmed(m[1].str());
    if (!who.empty() && who != "我") slots["name"] = who;
    rest = m.suffix().str();
  }
  json datetime = json::object();
  int days = -1;
  for (const auto& d : kDates) {
    if (rest.find(d.word) != std::string::npos) {
      days = d.days;
      datetime["dateOrig"] = d.word;
      eraseWord(rest, d.word);
      break;
    }
  }
  std::optional<int> hour;
  int minute = 0;
  std::string timeOrig;
  const Period* period = nullptr;
  for (const auto& p : kPeriods) {
    if (rest.find(p.word) != std::string::npos) {
      period = &p;
      timeOrig = p.word;
      eraseWord(rest, p.word);
      break;
    }
  }
  static const std::regex clock(std::string(kNumber) + "点(?:(半)|" + kNumber + "分?)?");
  if (std::regex_search(rest, m, clock)) {
    hour = number(m[1].str());
    if (m[2].matched) minute = 30;
    else if (m[3].matched) minute = number(m[3].str()).value_or(0);
    timeOrig += m[0].str();
    rest = m.prefix().str() + m.suffix().str();
  }
  if (hour && period && *hour < 12) *hour += period->addHours;
  if (!hour && period) hour = period->defaultHour;
  // A day alone keeps its day, at the usual start of work.
  if (!hour && days >= 0) hour = kDefaultScheduleHour;
  if (hour || days >= 0) {
    const double day = dates::add(dates::startOfDay(now), dates::Unit::Day, days < 0 ? 0 : days);
    datetime["date"] = dates::format(day, "yyyy-MM-dd");
    if (days < 0) datetime["dateOrig"] = "今天";
    if (hour && *hour >= 0 && *hour < 24 && minute >= 0 && minute < 60) {
      char text[16];
      std::snprintf(text, sizeof text, "%02d:%02d:00", *hour, minute);
      datetime["time"] = text;
      datetime["timeOrig"] = timeOrig;
    }
    datetime["type"] = "DT_BASIC";
    slots["datetime"] = datetime;
  }
  static const std::regex filler("^(?:要|去|有个|有|一个|，|,)+");
  const std::string content = trimmed(std::regex_replace(withoutCommandWords(rest), filler, ""));
  if (!content.empty()) slots["content"] = content;
  return json{{"service", "schedule"}, {"operation", "CREATE"}, {"semantic", {{"slots", slots}}}};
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
  const std::string text = trimmed(sentence);
  json answer{{"text", sentence}};
  // A chat is the assistant's to find: the service knows no chat command.
  const bool chat = text.find("微信") != std::string::npos;
  std::smatch m;
  if (!chat) {
    for (const auto& rule : callAndMessageRules()) {
      if (std::regex_match(text, m, rule.pattern)) {
        answer["rc"] = 0;
        answer["service"] = rule.service;
        answer["operation"] = rule.operation;
        answer["semantic"] = {{"slots", slotsOf(m, rule)}};
        return answer.dump(-1, ' ', false, json::error_handler_t::replace);
      }
    }
    if (auto found = schedule(text, now)) {
      answer["rc"] = 0;
      answer.update(*found);
      return answer.dump(-1, ' ', false, json::error_handler_t::replace);
    }
  }
  answer["rc"] = kUnderstoodNothing;
  return answer.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace platform
