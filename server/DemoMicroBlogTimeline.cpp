/*
 * Serves the micro-blog's home timeline, comments, ratings and unread counts. The base entries
 * come from the shared micro-blog data and are not changed here; what users do is kept in a
 * per-server state and laid over a fresh copy by entriesFor on each request. Handlers hold the
 * state's mutex from that merge to their answer, so a check and the change that follows it act on
 * the same picture. Installation also wraps two existing handlers, the menu count and the
 * operation page, and passes on what does not concern it. The merged entries are lent to the blog
 * pages through microBlogEntriesOf.
 */
#include "server/DemoMicroBlogTimeline.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "platform/base/Dates.h"
#include "platform/base/RunLoop.h"
#include "server/DemoMicroBlog.h"

namespace nimbra::server {

using platform::Value;
namespace dates = platform::dates;

namespace {
namespace timeline_demo {

constexpr const char* kPage = "BlogOperation.jsp";
// The micro-blog's module in the demo's menu (login.json).
constexpr const char* kModule = "11";
constexpr const char* kLocale = "en_US";

struct Comment {
  Value sent;  // as listed under its entry
  double at = 0;
};

// Everything users changed since the start, laid over the base entries. Helpers that take this
// struct by reference expect the caller to hold the mutex and do not lock it themselves.
struct TimelineState {
  std::mutex mutex;
  // Entries each user has read (by entry id).
  std::map<std::string, std::set<std::string>> read;
  // Appended in order of arrival; deleteComment relies on that order to tell whether a newer
  // comment follows.
  std::map<std::string, std::vector<Comment>> added;  // by entry id
  // Deletion is a mark and not a removal, so it works alike for comments from the base data and
  // for those added here.
  std::set<std::string> deleted;                      // comment ids
  std::map<std::string, std::string> scores;          // by entry id
  // Comments on each user's entries he has been shown in his comments list.
  std::map<std::string, std::set<std::string>> commentsSeen;
  int nextId = 5001;
};

std::mutex gMutex;
// Keyed by address, so a server's state must be forgotten before another server may come to stand
// at the same address.
std::map<const DemoServer*, std::shared_ptr<TimelineState>> gStates;

// The map's lock ends with this call. Handlers keep the shared pointer in a local declared before
// their lock, so the mutex is released before the state can be destroyed.
std::shared_ptr<TimelineState> stateOf(const DemoServer& server) {
  std::lock_guard lock(gMutex);
  auto& state = gStates[&server];
  if (!state) state = std::make_shared<TimelineState>();
  return state;
}

std::string text(const Value& object, const char* key) { return platform::stringOf(object, key); }

// Empty without a session.
std::string me(DemoServer& s, const Request& r) {
  auto session = s.sessionOf(r);
  return session ? text(session->user, "userid") : "";
}

std::string today() { return dates::format(std::floor(platform::Clock::now()), "yyyy-MM-dd", "", kLocale); }

// An unreadable date or time gives 0, which deleteComment then sees as long past its time limit.
double momentOf(const Value& item) {
  return dates::parse(text(item, "createdate") + " " + text(item, "createtime"), "yyyy-MM-dd HH:mm:ss", "", kLocale)
      .value_or(0);
}

// One's own entries and those of earlier days count as read, so an entry nobody opened stops being
// unread at midnight. A user without a read set has read nothing yet.
bool unread(const TimelineState& state, const std::string& user, const Value& entry) {
  if (text(entry, "userid") == user || text(entry, "createdate") != today()) return false;
  auto it = state.read.find(user);
  return it == state.read.end() || !it->second.count(text(entry, "id"));
}

// Every entry as the timeline lists it now for `user` (state locked); with
// `workLog`, the work logs' earlier days too (for comments on them).
std::vector<Value> entriesFor(DemoServer& s, const TimelineState& state, const std::string& user,
                              bool workLog = false) {
  // A local copy, so the comments, scores and flags set below do not reach the shared data.
  std::vector<Value> out = microBlogEntries(s);
  // The work log goes after the timeline, so a search from the front meets a timeline entry first.
  if (workLog)
    for (Value& day : microBlogWorkLog(s)) out.push_back(std::move(day));
  for (Value& entry : out) {
    const std::string id = text(entry, "id");
    // The list is rebuilt with the base comments first and the added ones after them, leaving out
    // the deleted, so its last element is the latest comment added here, if there is one.
    Value replies = Value::array();
    for (const Value& reply : entry.value("replyVoArray", Value::array()))
      if (!state.deleted.count(text(reply, "id"))) replies.push_back(reply);
    if (auto it = state.added.find(id); it != state.added.end())
      for (const Comment& c : it->second)
        if (!state.deleted.count(text(c.sent, "id"))) replies.push_back(c.sent);
    entry["replyVoArray"] = replies;
    // An entry nobody has rated here keeps the score it came with, if it has one.
    if (auto it = state.scores.find(id); it != state.scores.end()) entry["score"] = it->second;
    // The flag reads the other way round from its name: "0" marks an unread entry and "1" a read
    // one. countsOf and markRead test for "0".
    entry["isnew"] = unread(state, user, entry) ? "0" : "1";
  }
  return out;
}

Reply page(DemoServer& s, const Request& r, int index) {
  auto state = stateOf(s);
  std::lock_guard lock(state->mutex);
  const auto all = entriesFor(s, *state, me(s, r));
  Value list = Value::array();
  // Clamped before the conversion to an unsigned type, where a negative index would become huge.
  // Page 2 starts at entry 3, as a page holds three.
  const size_t from = static_cast<size_t>(std::max(0, index - 1)) * kTimelinePageSize;
  for (size_t i = from; i < all.size() && i < from + kTimelinePageSize; ++i) list.push_back(all[i]);
  // With 7 entries, page 2 ends before entry 6 and answers "1"; page 3 would end at 9 and answers
  // "0". A page past the end is empty and also answers "0".
  const bool more = from + kTimelinePageSize < all.size();
  return Reply::json(Value{{"discussList", list}, {"ishavenext", more ? "1" : "0"}});
}

// The entries the user wrote or commented on, newest first; page 1 for
// the first page's "method" "getpage" without a page number.
Reply commentList(DemoServer& s, const Request& r) {
  auto state = stateOf(s);
  std::lock_guard lock(state->mutex);
  const std::string user = me(s, r);
  std::vector<Value> listed;
  // Filtering comes before paging, so page numbers count just the entries listed for him.
  for (Value& entry : entriesFor(s, *state, user)) {
    bool mine = text(entry, "userid") == user;
    // Deleted comments are already left out, so an entry of someone else drops off the list once
    // his last comment on it is deleted.
    for (const Value& reply : entry["replyVoArray"]) mine = mine || text(reply, "userid") == user;
    if (mine) listed.push_back(std::move(entry));
  }
  // Text that is not a number is read as 0 and raised to page 1.
  const int index = std::max(1, std::atoi(r.paramOr("pageindex", "1").c_str()));
  // Marks comments on his entries across the whole list, not just on the three shown, so opening
  // page 1 brings his comment count to zero.
  if (index == 1) {
    // Listed for him: the comments others wrote on his entries are read.
    for (const Value& entry : listed)
      if (text(entry, "userid") == user)
        for (const Value& reply : entry["replyVoArray"])
          if (text(reply, "userid") != user) state->commentsSeen[user].insert(text(reply, "id"));
  }
  Value list = Value::array();
  const size_t from = static_cast<size_t>(index - 1) * kTimelinePageSize;
  for (size_t i = from; i < listed.size() && i < from + kTimelinePageSize; ++i) list.push_back(listed[i]);
  const bool more = from + kTimelinePageSize < listed.size();
  return Reply::json(Value{{"discussList", list}, {"ishavenext", more ? "1" : "0"}});
}

struct Counts {
  int comments = 0;  // by others on the user's entries, not yet listed for him
  int entries = 0;   // unread entries
};

// The state is not const because looking up the seen set creates an empty one for a new user. Both
// totals come from one merged list and so agree with each other.
Counts countsOf(DemoServer& s, TimelineState& state, const std::string& user) {
  Counts counts;
  const auto& seen = state.commentsSeen[user];
  for (const Value& entry : entriesFor(s, state, user)) {
    if (text(entry, "isnew") == "0") ++counts.entries;
    if (text(entry, "userid") == user)
      for (const Value& reply : entry["replyVoArray"])
        if (text(reply, "userid") != user && !seen.count(text(reply, "id"))) ++counts.comments;
  }
  return counts;
}

// The counts go out as numbers here, whereas the menu's count below is sent as text.
Reply unreadCount(DemoServer& s, const Request& r) {
  auto state = stateOf(s);
  std::lock_guard lock(state->mutex);
  const std::string user = me(s, r);
  const Counts counts = countsOf(s, *state, user);
  return Reply::json(Value{{"comment", counts.comments}, {"homepage", counts.entries}});
}

Reply markRead(DemoServer& s, const Request& r) {
  auto state = stateOf(s);
  std::lock_guard lock(state->mutex);
  const std::string user = me(s, r), author = r.paramOr("blogid");
  bool any = false;
  // The loop runs over a merged copy made beforehand, so adding read marks does not affect it.
  // Naming oneself as the author yields "0", since one's own entries are not unread.
  for (const Value& entry : entriesFor(s, *state, user))
    if (text(entry, "userid") == author && text(entry, "isnew") == "0") {
      state->read[user].insert(text(entry, "id"));
      any = true;
    }
  return Reply::json(Value{{"status", any ? "1" : "0"}});
}

Reply saveReply(DemoServer& s, const Request& r) {
  auto state = stateOf(s);
  std::lock_guard lock(state->mutex);
  const std::string user = me(s, r), content = r.paramOr("content");
  // Includes the work log, so days that are not on the timeline can be commented on as well.
  const auto all = entriesFor(s, *state, user, true);
  // Takes the first match for author and day, so the order from entriesFor decides which of
  // several entries gets the comment.
  auto entry = std::find_if(all.begin(), all.end(), [&](const Value& e) {
    return text(e, "userid") == r.paramOr("blogid") && text(e, "workdate") == r.paramOr("workdate");
  });
  // Refused before an id is drawn or anything is stored.
  if (entry == all.end() || content.empty()) return Reply::json(Value{{"status", "0"}});
  // Whole seconds, since the listed time has no finer part; the date and time texts below come
  // from this one reading.
  const double now = std::floor(platform::Clock::now());
  Value person = Value::object();
  if (const Value& blog = s.data("microblog"); blog.is_object() && blog.contains("people")) {
    const Value& people = blog.at("people");
    if (people.is_object() && people.contains(user)) person = people.at(user);
  }
  Comment c;
  c.at = now;
  // Carries the same fields as a listed comment needs, with the author's name and picture copied
  // in now, so listing it later takes no lookup.
  c.sent = Value{{"id", std::to_string(state->nextId++)},
                 {"discussid", text(*entry, "id")},
                 {"bediscussantid", text(*entry, "userid")},
                 {"userid", user},
                 {"username", text(person, "username")},
                 {"imageurl", text(person, "imageUrl")},
                 {"content", content},
                 {"commentType", r.paramOr("commentType", "0")},
                 {"relatedid", r.paramOr("relatedid", "0")},
                 {"createdate", dates::format(now, "yyyy-MM-dd", "", kLocale)},
                 {"createtime", dates::format(now, "HH:mm:ss", "", kLocale)},
                 {"workdate", text(*entry, "workdate")},
                 {"comefrom", r.paramOr("comefrom")}};
  // Filed under the entry's id, the key by which entriesFor finds it again. The entry pointed to
  // lives in the local list, which is still intact here.
  state->added[text(*entry, "id")].push_back(std::move(c));
  return Reply::json(Value{{"status", "1"}});
}

Reply deleteComment(DemoServer& s, const Request& r) {
  auto state = stateOf(s);
  std::lock_guard lock(state->mutex);
  const std::string user = me(s, r), replyid = r.paramOr("replyid"), discussid = r.paramOr("discussid");
  // The order of the checks decides the answer: another person's comment gives "0" even when newer
  // ones follow, and "-1" is reserved for one's own.
  for (const Value& entry : entriesFor(s, *state, user, true)) {
    if (text(entry, "id") != discussid) continue;
    const Value& replies = entry["replyVoArray"];
    for (size_t i = 0; i < replies.size(); ++i) {
      if (text(replies[i], "id") != replyid) continue;
      if (text(replies[i], "userid") != user) return Reply::json(Value{{"status", "0"}});
      // Only the last comment can go. Of three, the second answers "-1" until the third is
      // deleted, after which it is the last one itself.
      if (i + 1 < replies.size()) return Reply::json(Value{{"status", "-1"}});
      // The limit is 600 seconds, and exactly 600 still passes. The age comes from the listed date
      // and time, so it works for base comments too.
      if (platform::Clock::now() - momentOf(replies[i]) > 10 * 60) return Reply::json(Value{{"status", "0"}});
      state->deleted.insert(replyid);
      return Reply::json(Value{{"status", "1"}});
    }
  }
  return Reply::json(Value{{"status", "0"}});
}

Reply addScore(DemoServer& s, const Request& r) {
  auto state = stateOf(s);
  std::lock_guard lock(state->mutex);
  const std::string score = r.paramOr("score"), id = r.paramOr("discussid");
  // The length test keeps out an empty score and ones such as "10" or "05", whose first character
  // alone would pass.
  const bool valid = score.size() == 1 && score[0] >= '0' && score[0] <= '5';
  // Reads the base timeline without the work log, so work-log days cannot be rated. No user is
  // looked up, as ratings come without a session.
  const auto all = microBlogEntries(s);
  const bool known = std::any_of(all.begin(), all.end(), [&](const Value& e) { return text(e, "id") == id; });
  if (!valid || !known) return Reply::json(Value{{"status", "0"}});
  state->scores[id] = score;
  return Reply::json(Value{{"status", "1"}});
}

}  // namespace timeline_demo
}  // namespace

// Expects the "getcount" method and the operation page to have their handlers already, because
// both are fetched here and called later for the requests passed on.
void installMicroBlogTimeline(DemoServer& server) {
  using namespace timeline_demo;
  addBlogOperation(server, "getUnreadCount", unreadCount);
  addBlogOperation(server, "viewBlogDynamic", [](DemoServer& s, const Request& r) { return page(s, r, 1); });
  addBlogOperation(server, "getBlogDynamic", [](DemoServer& s, const Request& r) {
    // A missing, unreadable or negative page number gives page 1.
    return page(s, r, std::max(1, std::atoi(r.paramOr("pageindex", "1").c_str())));
  });
  addBlogOperation(server, "markBlogRead", markRead);
  addBlogOperation(server, "getCommentList", commentList);
  addBlogOperation(server, "saveBlogReply", saveReply);
  addBlogOperation(server, "delComment", deleteComment);
  // The menu's count of the micro-blog module: the user's unread entries
  // as they stand now, so it falls as he reads them.
  DemoServer::MethodHandler count = server.methodHandler("getcount");
  // The former handler was fetched before this replaces it; fetched afterwards, the wrapper would
  // call itself without end. Other modules and requests without a session still go to it.
  server.addMethod("getcount", [count](DemoServer& s, const Request& r) {
    if (r.paramOr("module") != kModule || !s.sessionOf(r)) return count(s, r);
    auto state = stateOf(s);
    std::lock_guard lock(state->mutex);
    const Counts counts = countsOf(s, *state, me(s, r));
    return Reply::json(Value{{"unread", counts.entries ? std::to_string(counts.entries) : ""}});
  });
  // The rating carries no session key: answered before the session check.
  DemoServer::PageHandler previous = server.pageHandler(kPage);
  // Wraps the page as a whole, so the rating is caught before the earlier handler sees the
  // request, and every other operation goes on unchanged.
  server.addPage(kPage, [previous](DemoServer& s, const Request& r) {
    if (r.paramOr("operation") == "addScore") return addScore(s, r);
    return previous(s, r);
  });
}

// Locks the state itself, so it must not be called by code that already holds that lock: the mutex
// is not recursive. The owner is passed as the reader, so each entry returned is flagged as read.
std::vector<Value> microBlogEntriesOf(DemoServer& server, const std::string& userid) {
  auto state = timeline_demo::stateOf(server);
  std::lock_guard lock(state->mutex);
  std::vector<Value> out;
  for (Value& entry : timeline_demo::entriesFor(server, *state, userid, true))
    if (timeline_demo::text(entry, "userid") == userid) out.push_back(std::move(entry));
  return out;
}

// A request still running keeps its state through its own pointer. Handlers look the state up on
// each call, so a request after this starts with an empty one.
void forgetMicroBlogTimeline(const DemoServer& server) {
  std::lock_guard lock(timeline_demo::gMutex);
  timeline_demo::gStates.erase(&server);
}

}  // namespace nimbra::server
