#pragma once
// Understanding: one spoken Chinese sentence read into a command answer, as
// the speech service writes it (JSON):
//   {"text": the sentence, "rc": 0, "service": "telephone" | "message" |
//    "schedule", "operation": "CALL" | "SEND" | "CREATE",
//    "semantic": {"slots": {"name", "content",
//                            "datetime": {"date" "yyyy-MM-dd", "time" "HH:mm:ss",
//                                         "dateOrig", "timeOrig", "type"}}}}
// The schedule's content is the matter alone, without the command words
// (新建, 日程, 提醒我, 给…建): "新建日程明天开会" has the content "开会". A day
// said without a time of day is at kDefaultScheduleHour; a part of the day
// without an hour at that part's usual hour (下午 15:00).
// A sentence the reader assigns no meaning to (a chat, a process, a
// question) is {"text": the sentence, "rc": 4}: what it asks is then the
// assistant's to find in the words.
//
// The reader is a table of rules tried in order (call, message, schedule);
// the first that matches writes the answer. Dates and times are read
// relative to `now` (seconds since 1970) in the device's time zone.
//
// A command is one sentence: the reader takes its first kCommandCharacters
// characters (a longer text is cut between two characters), so the work of
// one answer is bounded whatever is typed or said.
//
// Any thread.
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

inline constexpr int kUnderstoodNothing = 4;
// The most of a command that is read, in characters.
inline constexpr size_t kCommandCharacters = 256;
// A date said without a time of day is at this hour.
inline constexpr int kDefaultScheduleHour = 9;

std::string understandCommand(const std::string& sentence, double now);

// The first `characters` characters of UTF-8 `text`, cut before a character
// (never inside one); only the bytes kept are looked at.
std::string_view commandHead(std::string_view text, size_t characters = kCommandCharacters);

}  // namespace platform
