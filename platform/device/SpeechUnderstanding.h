#pragma once
// Understanding: one Chinese sentence, as an office worker says it, read
// into a command answer as the speech service writes it (JSON):
//   {"text": the sentence, "rc": 0, "service": ..., "operation": ...,
//    "semantic": {"slots": {...}}}
//
// What a sentence asks is read before any keyword is looked at, by these
// rules, the first that holds deciding:
//
//   the sentence                                   | answer ("service" "operation": slots)
//   -----------------------------------------------+----------------------------------------------
//   starts 给X打电话, 打电话给X, 呼叫X, 拨打X, 打给X  | "telephone" "CALL": name
//   starts 给X发短信/信息/消息(说)Y, 发短信给X(说)Y   | "message" "SEND": name, content
//   starts 给X发微信(说)Y, 发微信给X(说)Y,            | "chat" "SEND": name, content (发微信 alone:
//     和/跟/与/同/找X(微信)聊天(说)Y                 |   neither: the chat contacts)
//   holds 提醒 (提醒我: the user; 提醒X: X, up to   | "schedule" "CREATE": name, content, datetime
//     the first word of a day, a time or a matter) |
//   holds 流程 or 申请: 发起/新建/提交 X流程, X申请  | "process" "CREATE": content (the keyword the
//                                                  |   workflows are searched for; "" none)
//   holds 新建/创建/添加/记一下/安排一个…            | "schedule" "CREATE" (给X建…: name X)
//   asks to see the schedule: 看/查/打开 or 有什么/  | "schedule" "VIEW": datetime (the day; none:
//     有没有/几点 with 日程/安排/行程/会, or only    |   today)
//     (a day and) 的日程                            |
//   names a request by its everyday name (请假,     | "process" "CREATE": content (the keyword)
//     出差, 报销, 加班…: kRequests) with a verb     |
//     (要, 申请, 订…) or first                       |
//   a question or a remark (吗, 怎么, 谁, 真, 太,   | "openQA", rc 4: another service's; it
//     好累…)                                        |   commands nothing
//   starts 微信X…, 短信X… (no preposition)          | "chat"/"message" "SEND": nameAndContent, the
//                                                  |   words in which the name comes first
//   a day or a time said with a matter of two      | "schedule" "CREATE"
//     characters or more, or a meeting (开会,       |
//     开个碰头会, 周会, 会议…)                       |
//   anything else (a number, a name, 你好, 明天见)  | rc 4 without service: a free answer
//
// The days and the times are read by SpokenTime.h (its rules: the office
// rule for a bare hour, never a time in the past when the words allow
// another reading, ranges and lengths). A schedule's content (its title)
// is the words of the thing alone: the day, the time, the person, the
// command words (新建, 日程, 提醒我, 给…建) and filler (要, 一个, 的) taken
// out, a verb kept (去机场接人), 开个碰头会 read as 碰头会. A day said
// without a time of day is at kDefaultScheduleHour.
//
// Dates and times are read relative to `now` (seconds since 1970) in the
// device's time zone. A command is one sentence: the reader takes its first
// kCommandCharacters characters (a longer text is cut between two
// characters), so the work of one answer is bounded whatever is typed or
// said.
//
// Any thread.
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

inline constexpr int kUnderstoodNothing = 4;
// The operation of a question no service of the assistant answers.
inline constexpr const char* kUnanswerable = "QUESTION";
// The datetime type of a time said that cannot be placed (改天, 月底).
inline constexpr const char* kUnplacedTime = "DT_UNPLACED";
// The most of a command that is read, in characters.
inline constexpr size_t kCommandCharacters = 256;
// A date said without a time of day is at this hour.
inline constexpr int kDefaultScheduleHour = 9;

std::string understandCommand(const std::string& sentence, double now);

// The first `characters` characters of UTF-8 `text`, cut before a character
// (never inside one); only the bytes kept are looked at.
std::string_view commandHead(std::string_view text, size_t characters = kCommandCharacters);

}  // namespace platform
