#pragma once
// Understanding: one spoken Chinese sentence read into a command answer, as
// the speech service writes it (JSON):
//   {"text": the sentence, "rc": 0, "service": "telephone" | "message" |
//    "schedule", "operation": "CALL" | "SEND" | "CREATE",
//    "semantic": {"slots": {"name", "content",
//                            "datetime": {"date" "yyyy-MM-dd", "time" "HH:mm:ss",
//                                         "dateOrig", "timeOrig", "type"}}}}
// A sentence the reader assigns no meaning to (a chat, a process, a
// question) is {"text": the sentence, "rc": 4}: what it asks is then the
// assistant's to find in the words.
//
// The reader is a table of rules tried in order (call, message, schedule);
// the first that matches writes the answer. Dates and times are read
// relative to `now` (seconds since 1970) in the device's time zone.
//
// Any thread.
#include <string>

namespace platform {

inline constexpr int kUnderstoodNothing = 4;

std::string understandCommand(const std::string& sentence, double now);

}  // namespace platform
