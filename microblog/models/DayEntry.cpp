/*
 * Finds what one day of a blog holds on the server and tests whether a text or comment is already
 * there. fetch() sends request() with the cursor from cursorFor(), and readDay() picks the day's
 * entry from the page; the two free functions then compare such an entry with what the user wrote.
 */
#include "microblog/models/DayEntry.h"

#include "core/FailureWords.h"
#include "microblog/models/StatusTool.h"
#include "platform/base/Dates.h"

namespace nimbra::microblog {

using platform::Value;

BlogOperation DayEntry::request(const std::string& blogid) {
  return BlogOperation("getBlogListBydate").field("userid", StatusTool::currentUserId()).field("blogid", blogid);
}

std::string DayEntry::cursorFor(const std::string& workdate) {
  namespace dates = platform::dates;
  // Adds a calendar day, so month and year ends carry over: "2023-12-31" gives "2024-01-01".
  const auto day = dates::parse(workdate, "yyyy-MM-dd", "", "en_US");
  if (!day) return workdate;
  return dates::format(dates::add(*day, dates::Unit::Day, 1), "yyyy-MM-dd", "", "en_US");
}

platform::Result<std::optional<Status>> DayEntry::readDay(const Value& reply, const std::string& workdate) {
  if (!reply.is_object()) return unreadableReply();
  auto list = reply.find("discessList");
  if (list == reply.end() || list->is_null()) return std::optional<Status>();
  if (!list->is_array()) return unreadableReply();
  for (const Value& day : *list) {
    // Days are checked only up to the match: a non-object before it fails the whole reply, one
    // after it is not looked at.
    if (!day.is_object()) return unreadableReply();
    Status entry = Status::initWithDict(day);
    // A day without an entry names its owner and its day only.
    if (entry.workdate == workdate && !entry.Id.empty()) return std::optional<Status>(std::move(entry));
  }
  return std::optional<Status>();
}

void DayEntry::fetch(const std::string& blogid, const std::string& workdate, Done done) {
  // The starter captures by reference and must run before fetch() returns; the completion runs
  // later and so owns its copy of `workdate`.
  calls_.track(
      [&](BlogDone ended) { return StatusTool::moreMystatuses(request(blogid), cursorFor(workdate), std::move(ended)); },
      [workdate, done = std::move(done)](const BlogResult& result) {
        if (!result) return done(result.error());
        done(readDay(*result, workdate));
      });
}

bool entryHoldsText(const Status& entry, const std::string& text) {
  // An empty text is found in every string, so without this test each entry with a body would seem
  // to hold it.
  if (text.empty() || !entry.contents.is_object()) return false;
  const std::string markup = platform::stringOf(entry.contents, "htmlstr");
  const std::string plain = platform::stringOf(entry.contents, "textstr");
  return markup.find(escapeMarkup(text)) != std::string::npos || plain.find(text) != std::string::npos;
}

bool entryHasComment(const Status& entry, const std::string& userid, const std::string& content) {
  for (const Reply& reply : entry.replyVoArray)
    if (reply.userid == userid && reply.content == content) return true;
  return false;
}

}  // namespace nimbra::microblog
