#include "platform/device/SpeechUnderstanding.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <optional>
#include <regex>
#include <vector>

#include "platform/device/SpokenTime.h"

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
  static const std::regex remind("^" + std::string(kPolite) + "提醒(.+?)(?=" + spokenTimeStart() + "|，|,)");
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
  // The day and the time, read by their table and taken out of the matter.
  const SpokenTime when = readSpokenTime(rest, now);
  rest = when.rest;
  if (when.said()) {
    json datetime = json::object();
    if (!when.dateWords.empty()) datetime["dateOrig"] = when.dateWords;
    if (!when.timeWords.empty()) datetime["timeOrig"] = when.timeWords;
    if (when.date) datetime["date"] = *when.date;
    if (when.time) {
      datetime["time"] = *when.time;
    } else if (when.date && when.timeWords.empty()) {
      // A day alone keeps its day, at the usual start of work.
      char text[16];
      std::snprintf(text, sizeof text, "%02d:00:00", kDefaultScheduleHour);
      datetime["time"] = text;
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
