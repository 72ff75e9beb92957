/*
 * Serves the writing of blog entries and the reading of a blog day by day on the demo server's
 * operation page. Pictures and saves go first into a per-server store under its mutex, then on to
 * the shared micro-blog data, which the reading side queries afresh on each request. A page is
 * built by laying seven calendar days over the owner's entries, and its cursor is the day the next
 * request starts from. A colleague's blog first passes a check of how the session's user stands to
 * it; one's own skips that check. The store is created on first use and stays in the global map
 * until the forget function is called for that server.
 */
#include "server/DemoMicroBlogEntries.h"

#include <map>
#include <memory>
#include <mutex>
#include <algorithm>
#include <cmath>

#include "platform/base/Dates.h"
#include "platform/base/RunLoop.h"
#include "server/DemoMicroBlog.h"
#include "server/DemoMicroBlogAttention.h"
#include "server/DemoMicroBlogTimeline.h"
#include "server/DemoUploads.h"

namespace nimbra::server {

using platform::Value;

namespace {

// Record of what one server received. The mutex guards the other three members, and the accessors
// below hand out copies instead of references into it.
struct EntryStore {
  std::mutex mutex;
  int nextDoc = 9001;
  std::vector<std::pair<std::string, std::string>> pictures;
  std::vector<Value> saves;
};

// Guards the map alone; the contents of each store have their own mutex, so a busy store does not
// hold up the lookup for another server.
std::mutex gEntryStoresMutex;
// Keyed by the server's address. An entry that outlives its server would be found again by a later
// server placed at the same address, so it has to be forgotten in time.
std::map<const DemoServer*, std::shared_ptr<EntryStore>> gEntryStores;

// Creates the store when the server has none yet, so asking for the saves of an untouched server
// gives an empty list. The map's lock is released on return, before a caller locks the store
// itself.
std::shared_ptr<EntryStore> entryStoreOf(const DemoServer& server) {
  std::lock_guard lock(gEntryStoresMutex);
  auto& store = gEntryStores[&server];
  if (!store) store = std::make_shared<EntryStore>();
  return store;
}

constexpr const char* kUploadPrefix = "nimbra:upload:";

// Turns an upload reference into a document id. Both checks come before the id is drawn, so a
// refused request uses up no number.
Reply registerPicture(EntryStore& store, DemoServer& s, const Request& r) {
  const std::string data = r.paramOr("uploaddata");
  // Searching backwards from position 0 can match only at the very start, which makes this a test
  // for the prefix. "nimbra:upload:abc" passes and leaves the key "abc".
  if (data.rfind(kUploadPrefix, 0) != 0) return Reply::error("no upload named", "999");
  const std::string key = data.substr(std::string(kUploadPrefix).size());
  if (!storedUpload(s, key)) return Reply::error("nothing was uploaded under " + key, "999");
  std::string docid;
  {
    // The number is drawn and the pair appended under one lock, so the list stays in id order:
    // 9001, then 9002. The block ends before the call into the micro-blog data, which therefore
    // runs without this lock.
    std::lock_guard lock(store.mutex);
    docid = std::to_string(store.nextDoc++);
    store.pictures.emplace_back(docid, key);
  }
  microBlogRegisterPicture(s, docid, key);
  return Reply::json(Value{{"docid", docid}});
}

// Gives an empty string when the request has no session; callers compare the result with blog ids.
std::string sessionUser(DemoServer& s, const Request& r) {
  auto session = s.sessionOf(r);
  return session ? platform::stringOf(session->user, "userid") : "";
}

// Kept as the entry's text, mood, pictures and position, listed from now
// on in the timelines and the blogs; and logged as sent.
Reply keepSave(EntryStore& store, DemoServer& s, const Request& r, const std::string& operation) {
  Value save{{"operation", operation}};
  // A parameter that was not sent is left out of the record, so a reader can tell it from one sent
  // empty.
  for (const char* name : {"userid", "workdate", "content", "moodid", "imageids", "location", "blogid", "discussid"})
    if (auto value = r.param(name)) save[name] = *value;
  {
    std::lock_guard lock(store.mutex);
    // Logged before the entry is offered to the micro-blog data, so a save answered with "0" is in
    // the log too.
    store.saves.push_back(std::move(save));
  }
  // The author handed on is the session's user, whatever the request's own "userid" says; that
  // parameter goes into the log as sent.
  const bool kept = microBlogKeepEntry(s, sessionUser(s, r), r, operation == "updateBlog");
  return Reply::json(Value{{"status", kept ? "1" : "0"}});
}

// ---- The own blog, day by day ----------------------------------------------

constexpr int kPageDays = 7;
// Three pages of seven days; daysOf cuts its range here and dayPage reads the end of the blog from
// it.
constexpr int kBlogDays = 21;

// The format must match the entries' "workdate" text, because daysOf looks days up by comparing
// these strings.
std::string dayText(double at) { return platform::dates::format(at, "yyyy-MM-dd", "", "en_US"); }

// Gives an empty object for an unknown id, so callers can test for a field without a separate
// check that the person exists.
Value personOfBlog(DemoServer& s, const std::string& id) {
  const Value& blog = s.data("microblog");
  if (blog.is_object() && blog.contains("people") && blog["people"].is_object() && blog["people"].contains(id))
    return blog["people"][id];
  return Value::object();
}

// The days of `owner`'s blog from `firstBack` days ago, a week a page:
// each day its newest entry (one written since the start among them), or
// an empty day.
Value daysOf(DemoServer& s, const std::string& owner, int firstBack, int& last) {
  // Inserting with emplace leaves a day that is already present alone, so the first entry listed
  // for a day wins. The result thus depends on the order in which microBlogEntriesOf returns them.
  std::map<std::string, Value> byDay;
  for (const Value& entry : microBlogEntriesOf(s, owner)) byDay.emplace(platform::stringOf(entry, "workdate"), entry);
  const Value person = personOfBlog(s, owner);
  const std::string username = platform::stringOf(person, "username"), jobtitle = platform::stringOf(person, "jobtitle"),
                    imageurl = platform::stringOf(person, "imageUrl");
  // A day without an entry still names its owner.
  Value list = Value::array();
  // One clock reading serves the whole loop, so a midnight passing meanwhile cannot skip or repeat
  // a day within the list.
  const double now = platform::Clock::now();
  // The end is exclusive and is handed back for the cursor. Starting at 0 gives 7, starting at 14
  // gives 21; a start of 25 also gives 21, so the loop does not run and the list is empty.
  last = std::min(kBlogDays, firstBack + kPageDays);
  for (int back = firstBack; back < last; ++back) {
    const std::string day = dayText(platform::dates::add(now, platform::dates::Unit::Day, -back));
    auto it = byDay.find(day);
    if (it != byDay.end()) list.push_back(it->second);
    else list.push_back(Value{{"workdate", day}, {"createdate", ""}, {"userid", owner}, {"username", username},
                              {"jobtitle", jobtitle}, {"imageurl", imageurl}, {"contents", nullptr}});
  }
  return list;
}

// A page of `owner`'s days: the list, the cursor (the newest day the page
// leaves out) and whether a page follows.
Value dayPage(DemoServer& s, const std::string& owner, int firstBack) {
  int last = 0;
  Value list = daysOf(s, owner, firstBack, last);
  // If today is the 28th, the first page holds the 28th down to the 22nd and the cursor is the
  // 21st. Sent back, it becomes 7 days back and the next page begins exactly there.
  const std::string cursor = dayText(platform::dates::add(platform::Clock::now(), platform::dates::Unit::Day, -last));
  return Value{{"discessList", list}, {"enddatestr", cursor}, {"ishavenext", last >= kBlogDays ? "0" : "1"}};
}

bool holds(const std::vector<std::string>& ids, const std::string& id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// How `viewer` stands to `blog`: a closed blog (0, -1) or one shown
// without a follow button (5) as microblog.json says; otherwise from the
// follow lists as they stand now: 1 neither follows, 2 only he follows
// the viewer, 3 the viewer follows him, 4 both.
Value relationOf(DemoServer& s, const std::string& viewer, const std::string& blog) {
  const Value named = microBlogStatusOf(s, viewer, blog);
  const std::string text = named.is_null() ? "" : platform::textOf(named);
  // The value is passed on as found, whatever its type, which is why callers compare it through
  // textOf. A missing status became an empty text above and falls through to the follow lists.
  if (text == "0" || text == "-1" || text == "5") return named;
  const bool follows = holds(microBlogFollows(s, viewer), blog);
  const bool followed = holds(microBlogFollows(s, blog), viewer);
  return follows ? (followed ? "4" : "3") : (followed ? "2" : "1");
}

// The blog's owner and his counts now, as texts.
Value userInfoOf(DemoServer& s, const std::string& blog) {
  const Value& blogData = s.data("microblog");
  const Value person = personOfBlog(s, blog);
  // There is no reverse index of followers, so each listed person's follow list is searched for
  // this blog.
  size_t followers = 0;
  if (blogData.is_object() && blogData.contains("people") && blogData["people"].is_object())
    for (auto it = blogData["people"].begin(); it != blogData["people"].end(); ++it)
      if (holds(microBlogFollows(s, it.key()), blog)) ++followers;
  // These further followers are added by their number alone, since the loop above walks just the
  // listed people.
  if (blog == "1" && blogData.is_object() && blogData.contains("moreFollowers") && blogData["moreFollowers"].is_array())
    followers += blogData["moreFollowers"].size();
  return Value{{"userid", blog},
               {"username", platform::stringOf(person, "username")},
               {"sex", platform::stringOf(person, "sex")},
               {"blogCount", std::to_string(microBlogEntriesOf(s, blog).size())},
               {"attentionCount", std::to_string(microBlogFollows(s, blog).size())},
               {"attentionMeCount", std::to_string(followers)}};
}

// Inverse of the cursor made in dayPage. An unreadable day counts as today, and a future one is
// raised to 0.
int daysBackOf(const std::string& day) {
  const auto at = platform::dates::parse(day, "yyyy-MM-dd", "", "en_US");
  if (!at) return 0;
  const double today = platform::dates::startOfDay(platform::Clock::now());
  // Rounding absorbs days that are not 24 hours long: seven days with one of 23 hours are 601200
  // seconds, or 6.96 days, which truncation would turn into 6.
  return std::max(0, static_cast<int>(std::lround((today - platform::dates::startOfDay(*at)) / 86400.0)));
}

}  // namespace

void installMicroBlogEntries(DemoServer& server) {
  // The handlers capture this shared pointer, so the store lives on as long as they do, even once
  // it is gone from the map.
  auto store = entryStoreOf(server);
  addBlogOperation(server, "uploadFile",
                   [store](DemoServer& s, const Request& r) { return registerPicture(*store, s, r); });
  addBlogOperation(server, "saveBlog",
                   [store](DemoServer& s, const Request& r) { return keepSave(*store, s, r, "saveBlog"); });
  addBlogOperation(server, "updateBlog",
                   [store](DemoServer& s, const Request& r) { return keepSave(*store, s, r, "updateBlog"); });
  // The own blog (an empty "blogid", or one's own id) or a colleague's.
  addBlogOperation(server, "viewBlog", [](DemoServer& s, const Request& r) {
    const std::string me = sessionUser(s, r);
    const std::string blog = r.paramOr("blogid");
    // Must come before the relation is worked out, as that compares two different people's follow
    // lists.
    if (blog.empty() || blog == me) {
      Value page = dayPage(s, me, 0);
      page["status"] = "5";
      page["userInfo"] = userInfoOf(s, me);
      return Reply::json(page);
    }
    const Value status = relationOf(s, me, blog);
    const std::string code = platform::textOf(status);
    // A closed blog ends here, before any entry is read; the answer has neither a cursor nor
    // "userInfo".
    if (code == "0" || code == "-1") return Reply::json(Value{{"status", status}, {"discessList", Value::array()}});
    Value page = dayPage(s, blog, 0);
    page["status"] = status;
    page["userInfo"] = userInfoOf(s, blog);
    return Reply::json(page);
  });
  // A reminder to `blogid` to write the entry of `workdate`.
  addBlogOperation(server, "sendRemind", [](DemoServer& s, const Request& r) {
    const std::string blog = r.paramOr("blogid");
    // The lookup gives an empty object for a stranger, so the presence of a name serves as the
    // test for a known person. The reminder itself is not recorded.
    const bool known = personOfBlog(s, blog).contains("username");
    const bool sent = known && blog != sessionUser(s, r) && !r.paramOr("workdate").empty();
    return Reply::json(Value{{"status", sent ? "1" : "0"}});
  });
  addBlogOperation(server, "getBlogListBydate", [](DemoServer& s, const Request& r) {
    const std::string me = sessionUser(s, r);
    const std::string blog = r.paramOr("blogid").empty() ? me : r.paramOr("blogid");
    // The closed-blog check is repeated here because a client can ask for a later page without
    // having called viewBlog.
    if (blog != me) {
      const std::string code = platform::textOf(relationOf(s, me, blog));
      if (code == "0" || code == "-1") return Reply::json(Value{{"discessList", Value::array()}, {"ishavenext", "0"}});
    }
    // The cursor is the newest day the page leaves out.
    const std::string cursor = r.paramOr("enddatestr");
    // The cursor day itself is the first day of this page: 7 days back lists days 7 to 13 and
    // yields day 14 as the next cursor.
    Value page = dayPage(s, blog, cursor.empty() ? 0 : daysBackOf(cursor));
    if (blog == me) page["status"] = "5";
    return Reply::json(page);
  });
}

// Handlers already installed keep the old store, while the accessors below would start a new one,
// so call this when the server is done with.
void forgetMicroBlogEntries(const DemoServer& server) {
  std::lock_guard lock(gEntryStoresMutex);
  gEntryStores.erase(&server);
}

std::vector<Value> microBlogSaves(const DemoServer& server) {
  auto store = entryStoreOf(server);
  std::lock_guard lock(store->mutex);
  // The copy is made while the lock is still held, so a save arriving meanwhile cannot disturb it.
  return store->saves;
}

std::vector<std::pair<std::string, std::string>> microBlogRegisteredPictures(const DemoServer& server) {
  auto store = entryStoreOf(server);
  std::lock_guard lock(store->mutex);
  return store->pictures;
}

}  // namespace nimbra::server
