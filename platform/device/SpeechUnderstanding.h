#pragma once
// Understanding: one Chinese sentence, as an office worker says it, read
// into a command answer as the speech service writes it (JSON):
//   {"text": the sentence, "rc": 0, "service": ..., "operation": ...,
//    "semantic": {"slots": {...}}}
//
// What a sentence does is read before its times and its keywords are
// looked at, by these rules, the first that holds deciding. A request put
// as a question (能不能帮我…吗, …好吗) is read as the request.
//
//   the sentence                                   | answer ("service" "operation": slots)
//   -----------------------------------------------+----------------------------------------------
//   starts 给X打电话, 打电话给X, 呼叫X, 拨打X, 打给X, | "telephone" "CALL": name
//     给X去/拨个电话, 打/拨通X的电话/手机, 联系X      |
//   starts 给X发/写(条)短信/信息/消息(说)Y,         | "message" "SEND": name, content
//     发短信给X(说)Y                               |
//   starts 给X发微信(说)Y, 发微信给X(说)Y,            | "chat" "SEND": name, content (发微信 alone:
//     和/跟/与/同/找X(微信)聊天(说)Y                 |   neither: the chat contacts)
//   starts a verb of telling, after a medium or    | "message" (短信, 信息, 消息) or "chat"
//     none: 告诉/通知/转告/回复/问一下X…, 跟/对X说/  |   "SEND": name and content, or
//     讲…, 给X带句话/留个言…, 让X知道…              |   nameAndContent when nothing marks the
//                                                  |   name's end; no medium said: "medium"
//                                                  |   "any". Never the user (告诉我…).
//   a question: 吗/呢 at the end, ？, 忙不忙 (A不A), | about a day (日程, 会, 有空, 忙…):
//     是否, or a question word (哪, 怎么, 为什么,    |   "schedule" "VIEW": datetime; where, how,
//     谁, 什么, 几个, 多少…) in a sentence that is  |   why, yes-or-no, how many of anything
//     no command                                   |   else: "openQA" "QUESTION" (kUnanswerable),
//                                                  |   rc 4; small talk (谁, 几号, 天气): "openQA"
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
//   a remark (真, 太, 好累…)                        | "openQA", rc 4: another service's; it
//                                                  |   commands nothing
//   starts 微信X…, 短信X… (no preposition)          | "chat"/"message" "SEND": nameAndContent, the
//                                                  |   words in which the name comes first
//   a day or a time said with a matter of two      | "schedule" "CREATE"
//     characters or more, or a meeting (开会,       |
//     开个碰头会, 周会, 会议…)                       |
//   anything else (a number, a name, 你好, 明天见)  | rc 4 without service: a free answer
//
// A message's words leave out what only leads to them (说一声, 跟他说).
//
// The days and the times are read by SpokenTime.h (its rules: holidays,
// office times, the activity's part of the day, the office rule for a bare
// hour, never a time in the past when the words allow another reading,
// ranges and lengths). A time it cannot place (改天, 月底) is handed on as
// a datetime of type kUnplacedTime with its words and no day or hour. A schedule's content (its title)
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
