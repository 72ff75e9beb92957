#pragma once
// The entry one day of a blog holds on the server now, with its comments,
// as the blog lists it ("getBlogListBydate"). Asked before a write whose
// answer was lost is sent again (an entry's text saved into its day, a
// comment on an entry): servers keep no write keys, so the client looks
// whether the server has the write and sends only what is missing.
//
// The page is asked from the cursor of the day after (`cursorFor`): a
// server that starts a page at its cursor and one that lists the days
// before it both list the day asked for.
//
// Main thread only; each call ends once, on the main thread. Calls still
// running when the object goes end unheard.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "microblog/models/HttpTool.h"
#include "microblog/models/Records.h"
#include "microblog/models/RunningCalls.h"
#include "platform/base/Result.h"

namespace nimbra::microblog {

class DayEntry {
 public:
  DayEntry() = default;
  DayEntry(const DayEntry&) = delete;
  DayEntry& operator=(const DayEntry&) = delete;

  // "getBlogListBydate": userid (the current user), blogid ("" for one's
  // own blog).
  static BlogOperation request(const std::string& blogid);
  // The day after `workdate` ("yyyy-MM-dd"); `workdate` itself when it is
  // no such day.
  static std::string cursorFor(const std::string& workdate);
  // The entry of `workdate` in a page of days; none when the page has no
  // entry for that day. A page that is no object or whose list is no list
  // of objects is a reply the client cannot read.
  static platform::Result<std::optional<Status>> readDay(const platform::Value& reply, const std::string& workdate);

  using Done = std::function<void(platform::Result<std::optional<Status>>)>;
  // The entry of `workdate` on blog `blogid` ("" one's own), or none.
  void fetch(const std::string& blogid, const std::string& workdate, Done done);

 private:
  RunningCalls calls_;
};

// Whether the entry's body holds the typed `text` (saved into the day: in
// its markup, escaped as the client sends it, or in its plain text).
bool entryHoldsText(const Status& entry, const std::string& text);
// Whether the entry has a comment of `userid` whose text is `content`, as
// the client sent it.
bool entryHasComment(const Status& entry, const std::string& userid, const std::string& content);

}  // namespace nimbra::microblog
