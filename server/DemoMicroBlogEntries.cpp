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

struct EntryStore {
  std::mutex mutex;
  int nextDoc = 9001;
  std::vector<std::pair<std::string, std::string>> pictures;
  std::vector<Value> saves;
};

std::mutex gEntryStoresMutex;
std::map<const DemoServer*, std::shared_ptr<EntryStore>> gEntryStores;

std::shared_ptr<EntryStore> entryStoreOf(const DemoServer& server) {
  std::lock_guard lock(gEntryStoresMutex);
  auto& store = gEntryStores[&server];
  if (!store) store = std::make_shared<EntryStore>();
  return store;
}

constexpr const char* kUploadPrefix = "nimbra:upload:";

Reply registerPicture(EntryStore& store, DemoServer& s, const Request& r) {
  const std::string data = r.paramOr("uploaddata");
  if (data.rfind(kUploadPrefix, 0) != 0) return Reply::error("no upload named", "999");
  const std::string key = data.substr(std::string(kUploadPrefix).size());
  if (!storedUpload(s, key)) return Reply::error("nothing was uploaded under " + key, "999");
  std::lock_guard lock(store.mutex);
  const std::string docid = std::to_string(store.nextDoc++);
  store.pictures.emplace_back(docid, key);
  return Reply::json(Value{{"docid", docid}});
}

Reply keepSave(EntryStore& store, const Request& r, const std::string& operation) {
  Value save{{"operation", operation}};
  for (const char* name : {"userid", "workdate", "content", "moodid", "imageids", "location", "blogid", "discussid"})
    if (auto value = r.param(name)) save[name] = *value;
  std::lock_guard lock(store.mutex);
  store.saves.push_back(std::move(save));
  return Reply::json(Value{{"status", "1"}});
}

// ---- The own blog, day by day ----------------------------------------------

constexpr int kPageDays = 7;
constexpr int kBlogDays = 21;

std::string dayText(double at) { return platform::dates::format(at, "yyyy-MM-dd", "", "en_US"); }

// The days of the session's user from `firstBack` days ago, a week a page:
// each day its entry (a save of that day wins over the demo's own) or an
// empty day.
Reply ownDays(EntryStore& store, DemoServer& s, const Request& r, int firstBack) {
  auto session = s.sessionOf(r);
  const std::string me = session ? platform::stringOf(session->user, "userid") : "";
  std::map<std::string, Value> byDay;
  for (const Value& entry : microBlogEntriesOf(s, me)) byDay.emplace(platform::stringOf(entry, "workdate"), entry);
  {
    std::lock_guard lock(store.mutex);
    int n = 0;
    for (const Value& save : store.saves) {
      ++n;
      if (platform::stringOf(save, "userid") != me) continue;
      const std::string day = platform::stringOf(save, "workdate");
      const std::string text = platform::stringOf(save, "content");
      Value entry{{"id", platform::stringOf(save, "operation") == "updateBlog" ? platform::stringOf(save, "blogid")
                                                                                : "s" + std::to_string(n)},
                  {"userid", me},
                  {"username", session ? platform::stringOf(session->user, "username") : ""},
                  {"workdate", day},
                  {"createdate", dayText(platform::Clock::now())},
                  {"createtime", platform::dates::format(platform::Clock::now(), "HH:mm:ss", "", "en_US")},
                  {"contents", Value{{"htmlstr", text}, {"textstr", text}, {"imageids", platform::stringOf(save, "imageids")}}},
                  {"appItemVo", Value{{"id", platform::stringOf(save, "moodid")}}},
                  {"replyVoArray", Value::array()},
                  {"locationList", Value::array()}};
      byDay[day] = std::move(entry);
    }
  }
  // A day without an entry still names its owner.
  Value person = Value::object();
  if (const Value& blog = s.data("microblog"); blog.is_object() && blog.contains("people") &&
                                               blog["people"].is_object() && blog["people"].contains(me))
    person = blog["people"][me];
  const std::string username = platform::stringOf(person, "username"), jobtitle = platform::stringOf(person, "jobtitle"),
                    imageurl = platform::stringOf(person, "imageUrl");
  Value list = Value::array();
  const double now = platform::Clock::now();
  const int last = std::min(kBlogDays, firstBack + kPageDays);
  for (int back = firstBack; back < last; ++back) {
    const std::string day = dayText(platform::dates::add(now, platform::dates::Unit::Day, -back));
    auto it = byDay.find(day);
    if (it != byDay.end()) list.push_back(it->second);
    else list.push_back(Value{{"workdate", day}, {"createdate", ""}, {"userid", me}, {"username", username},
                              {"jobtitle", jobtitle}, {"imageurl", imageurl}, {"contents", nullptr}});
  }
  const std::string cursor = dayText(platform::dates::add(now, platform::dates::Unit::Day, -last));
  return Reply::json(Value{{"status", "5"}, {"discessList", list}, {"enddatestr", cursor},
                           {"ishavenext", last >= kBlogDays ? "0" : "1"}});
}

int daysBackOf(const std::string& day) {
  const auto at = platform::dates::parse(day, "yyyy-MM-dd", "", "en_US");
  if (!at) return 0;
  const double today = platform::dates::startOfDay(platform::Clock::now());
  return std::max(0, static_cast<int>(std::lround((today - platform::dates::startOfDay(*at)) / 86400.0)));
}

}  // namespace

void installMicroBlogEntries(DemoServer& server) {
  auto store = entryStoreOf(server);
  addBlogOperation(server, "uploadFile",
                   [store](DemoServer& s, const Request& r) { return registerPicture(*store, s, r); });
  addBlogOperation(server, "saveBlog",
                   [store](DemoServer&, const Request& r) { return keepSave(*store, r, "saveBlog"); });
  addBlogOperation(server, "updateBlog",
                   [store](DemoServer&, const Request& r) { return keepSave(*store, r, "updateBlog"); });
  // The own blog (an empty "blogid"); other people's blogs are not kept here.
  addBlogOperation(server, "viewBlog", [store](DemoServer& s, const Request& r) {
    auto session = s.sessionOf(r);
    const std::string me = session ? platform::stringOf(session->user, "userid") : "";
    const std::string blog = r.paramOr("blogid");
    if (blog.empty() || blog == me) return ownDays(*store, s, r, 0);
    // Another person's blog: how the user may see it (no "status" when the
    // demo names none).
    Value reply{{"discessList", Value::array()}};
    if (Value status = microBlogStatusOf(s, me, blog); !status.is_null()) reply["status"] = status;
    return Reply::json(reply);
  });
  addBlogOperation(server, "getBlogListBydate", [store](DemoServer& s, const Request& r) {
    // The cursor is the newest day the page leaves out.
    const std::string cursor = r.paramOr("enddatestr");
    return ownDays(*store, s, r, cursor.empty() ? 0 : daysBackOf(cursor));
  });
}

void forgetMicroBlogEntries(const DemoServer& server) {
  std::lock_guard lock(gEntryStoresMutex);
  gEntryStores.erase(&server);
}

std::vector<Value> microBlogSaves(const DemoServer& server) {
  auto store = entryStoreOf(server);
  std::lock_guard lock(store->mutex);
  return store->saves;
}

std::vector<std::pair<std::string, std::string>> microBlogRegisteredPictures(const DemoServer& server) {
  auto store = entryStoreOf(server);
  std::lock_guard lock(store->mutex);
  return store->pictures;
}

}  // namespace nimbra::server
