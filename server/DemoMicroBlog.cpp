/*
 * Serves the micro-blog from two sources: the read-only "microblog" data, and a state per server
 * that holds what requests changed since the start. A read copies the changed parts under the
 * state's mutex, turns each seeded entry into its sent form with its edit laid over it, and sorts
 * the result. A save either changes an entry written earlier, records an edit beside a seeded one,
 * or appends a new entry. Operations of the one operation page form a chain of handlers, each
 * passing on what it does not know. The mutex is not recursive, so code that holds it must not
 * call the functions here that lock it themselves.
 */
#include "server/DemoMicroBlog.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/base/Dates.h"
#include "platform/base/RunLoop.h"
#include "server/DemoUploads.h"
#include "server/Png.h"

namespace nimbra::server {

using platform::Value;
namespace dates = platform::dates;

namespace {

constexpr const char* kOperationPage = "BlogOperation.jsp";
constexpr const char* kPicturePage = "quelor.file.FileDownload";
constexpr const char* kLocale = "en_US";

// What a user changed of an entry (its own fields, as sent after the edit)
// and the positions its saves added.
struct Edit {
  std::string htmlstr, textstr, imageids, moodid;
  // Starts as an array, so that an edit without positions can still be walked and appended to. Its
  // items are already in the form a client gets, unlike the seeded "locations".
  platform::Value addedPositions = platform::Value::array();
};

// All that requests can change for one server. Every field below the mutex is read and written
// with it held.
struct State {
  std::mutex mutex;
  bool seeded = false;
  // Whom each person follows, in order.
  std::map<std::string, std::vector<std::string>> follows;
  // Entries written through the editor since the server started, as
  // listed (their moments fixed when written), oldest first.
  std::vector<Value> written;
  // Edits of the seeded entries, by entry id (written ones change in place).
  std::map<std::string, Edit> edits;
  // Registered pictures: document id -> the upload key they were stored under.
  std::map<std::string, std::string> pictures;
  // Rises by one for each new entry and is never turned back, so ids of written entries do not
  // repeat within one state.
  int nextEntry = 6001;
};

// Guards only the map, not the states in it. It is released before a state's own mutex is taken,
// so the two are never held together here.
std::mutex gStatesMutex;
// Keyed by the server's address. A server that ends must be forgotten, or a later one created at
// the same address would find the old follows and entries.
std::map<const DemoServer*, std::shared_ptr<State>> gStates;

// Finds the server's state, creating it at first use. The shared pointer keeps the state alive for
// a request still working with it when the server is forgotten meanwhile.
std::shared_ptr<State> stateOf(const DemoServer& server) {
  std::lock_guard lock(gStatesMutex);
  auto& state = gStates[&server];
  if (!state) state = std::make_shared<State>();
  return state;
}

std::string str(const Value& object, const char* key) { return platform::stringOf(object, key); }

// Gives a shared null value when the object is no object or lacks the key, so lookups can be
// nested without a check at each step. The result refers into `object` and must not outlive it.
const Value& member(const Value& object, const char* key) {
  static const Value none;
  if (!object.is_object()) return none;
  auto it = object.find(key);
  return it == object.end() ? none : *it;
}

// The follow lists as microblog.json starts them, once per server.
void seed(DemoServer& server, State& state) {
  if (state.seeded) return;
  state.seeded = true;
  const Value& follows = member(server.data("microblog"), "follows");
  if (!follows.is_object()) return;
  for (auto it = follows.begin(); it != follows.end(); ++it) {
    // Creates the person's list even when the data holds no array for it, which then counts as
    // following nobody.
    auto& list = state.follows[it.key()];
    if (it->is_array())
      for (const Value& id : *it) list.push_back(platform::textOf(id));
  }
}

bool knownPerson(DemoServer& server, const std::string& id) {
  const Value& people = member(server.data("microblog"), "people");
  return people.is_object() && people.contains(id);
}

// Counts both directions from the same follow lists: the length of the user's own list, and the
// number of lists that hold the user. An unknown user gets zeros, not an error.
Reply blogCount(DemoServer& s, const Request& r) {
  const std::string user = r.paramOr("userid");
  auto state = stateOf(s);
  std::lock_guard lock(state->mutex);
  seed(s, *state);
  // With the lists A: [B, C] and B: [C], user C gets 0 followed and 2 followers, and user A gets 2
  // and 0.
  size_t followed = 0, followers = 0;
  if (auto it = state->follows.find(user); it != state->follows.end()) followed = it->second.size();
  for (const auto& [who, list] : state->follows)
    if (std::find(list.begin(), list.end(), user) != list.end()) ++followers;
  size_t entries = 0;
  const Value& all = member(s.data("microblog"), "entries");
  if (all.is_array())
    for (const Value& entry : all)
      if (str(entry, "userid") == user) ++entries;
  return Reply::json(Value{{"myAttentionCount", std::to_string(followed)},
                           {"attentionMeCount", std::to_string(followers)},
                           {"blogCount", std::to_string(entries)}});
}

// Serves both operations, with `follow` telling which. The lock is held from the look into the
// list to its change, so two equal requests at once cannot both add the same person.
Reply attention(DemoServer& s, const Request& r, bool follow) {
  auto session = s.sessionOf(r);
  const std::string me = session ? str(session->user, "userid") : "";
  const std::string blog = r.paramOr("blogid");
  auto state = stateOf(s);
  std::lock_guard lock(state->mutex);
  seed(s, *state);
  // Refused before the list is touched: no user, no target, oneself, or a person the data does not
  // know. The follow lists thus gain only known people through this page.
  if (me.empty() || blog.empty() || blog == me || !knownPerson(s, blog)) return Reply::json(Value{{"status", "0"}});
  auto& list = state->follows[me];
  auto at = std::find(list.begin(), list.end(), blog);
  // True when the list is already as asked: following someone who is in it, or cancelling someone
  // who is not. Past this line `at` is a real position whenever something is to be erased.
  if (follow == (at != list.end())) return Reply::json(Value{{"status", "0"}});
  // Appending keeps the order in which people were followed, which the lists of followed people
  // are shown in.
  if (follow) list.push_back(blog);
  else list.erase(at);
  return Reply::json(Value{{"status", "1"}});
}

// ---- Pictures -------------------------------------------------------------

int hexByte(const std::string& hex, size_t at) {
  if (at + 2 > hex.size()) return 128;
  return static_cast<int>(std::strtol(hex.substr(at, 2).c_str(), nullptr, 16));
}

// A picture of its size and colour: the colour lightening downwards, a
// white frame and a white band across, so its fitting and cropping show.
std::string drawPicture(int width, int height, const std::string& colour) {
  const int red = hexByte(colour, 0), green = hexByte(colour, 2), blue = hexByte(colour, 4);
  // Three bytes a pixel, row after row. The cast comes before the multiplication so that the
  // product is computed as size_t and not as int.
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  // A fortieth of the shorter side, at least 2 pixels: a 400 by 300 picture gets a frame of 7.
  const int frame = std::max(2, std::min(width, height) / 40);
  for (int y = 0; y < height; ++y) {
    // Goes from 0 in the top row to 0.45 in the bottom row. The lower limit of 1 avoids a division
    // by zero for a picture one pixel high.
    const double light = 0.45 * y / std::max(1, height - 1);
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
      const bool edge = x < frame || y < frame || x >= width - frame || y >= height - frame;
      // With a height of 300 the limit is 10, so the rows 141 to 159 are white.
      const bool band = std::abs(y - height / 2) < std::max(2, height / 30);
      if (edge || band) {
        p[0] = p[1] = p[2] = 255;
        continue;
      }
      // Moves each channel towards 255 by the share `light`: a red of 100 in the bottom row
      // becomes 100 + 155 * 0.45, cut to 169. The result cannot pass 255.
      p[0] = static_cast<uint8_t>(red + (255 - red) * light);
      p[1] = static_cast<uint8_t>(green + (255 - green) * light);
      p[2] = static_cast<uint8_t>(blue + (255 - blue) * light);
    }
  }
  return encodePng(width, height, rgb);
}

// Looks among the seeded pictures first and only then among the registered uploads, so a seeded id
// wins over an upload registered under the same id.
Reply picture(DemoServer& s, const Request& r) {
  const Value& pictures = member(s.data("microblog"), "pictures");
  const std::string id = r.paramOr("fileid");
  const Value& spec = member(pictures, id.c_str());
  if (!spec.is_object()) {
    // A picture an entry was written with: the bytes that were uploaded.
    std::string key;
    {
      // The lock covers only the lookup of the key; it is released at the end of this block,
      // before the upload is fetched.
      auto state = stateOf(s);
      std::lock_guard lock(state->mutex);
      if (auto it = state->pictures.find(id); it != state->pictures.end()) key = it->second;
    }
    // An unregistered id leaves the key empty and skips the fetch. That case and a key without a
    // stored upload both end in the 404 below.
    if (auto upload = key.empty() ? std::nullopt : storedUpload(s, key))
      return Reply::bytes(upload->data, upload->contentType.empty() ? "image/jpeg" : upload->contentType);
    return Reply::withStatus(404, "no such picture");
  }
  // A size that is missing or not a number becomes 100, and the limits keep the drawing between 1
  // and 2000 pixels a side, so the buffer is neither empty nor huge.
  const int width = std::clamp(member(spec, "width").is_number() ? member(spec, "width").get<int>() : 100, 1, 2000);
  const int height = std::clamp(member(spec, "height").is_number() ? member(spec, "height").get<int>() : 100, 1, 2000);
  return Reply::bytes(drawPicture(width, height, str(spec, "colour")), "image/png");
}

// ---- Entries --------------------------------------------------------------

struct Moment {
  std::string day;   // yyyy-MM-dd
  std::string time;  // HH:mm:ss
  double at = 0;
};

// "minutesAgo", else "day" (from today) with "time".
Moment momentOf(const Value& item) {
  // Cut to the whole second, the finest step the formatted times show.
  const double now = std::floor(platform::Clock::now());
  Moment m;
  if (member(item, "minutesAgo").is_number()) {
    // 90 minutes ago is now minus 5400 seconds. It can fall on the day before, which the day
    // formatted below then shows.
    m.at = now - member(item, "minutesAgo").get<double>() * 60;
  } else {
    const int day = member(item, "day").is_number() ? member(item, "day").get<int>() : 0;
    const std::string time = str(item, "time").empty() ? "12:00:00" : str(item, "time");
    // Only the day is taken from the shifted moment; the time of day comes from the item. A "day"
    // of -1 with "08:30:00" is yesterday at half past eight, whatever the time is now.
    const std::string text = dates::format(dates::add(now, dates::Unit::Day, day), "yyyy-MM-dd", "", kLocale);
    // A time that cannot be parsed falls back to the present moment rather than failing the whole
    // entry.
    m.at = dates::parse(text + " " + time, "yyyy-MM-dd HH:mm:ss", "", kLocale).value_or(now);
  }
  m.day = dates::format(m.at, "yyyy-MM-dd", "", kLocale);
  m.time = dates::format(m.at, "HH:mm:ss", "", kLocale);
  return m;
}

// Returns a copy, null for an unknown person. Reading fields of that null gives empty texts, so
// such an author is sent without a name instead of being refused.
Value personOf(DemoServer& s, const std::string& id) { return member(member(s.data("microblog"), "people"), id.c_str()); }

// Builds the sent form of a seeded entry anew at each call, because its moments are relative to
// the clock. `edit` is null for an entry nobody changed; otherwise it replaces text, pictures and
// mood as a whole, while comments and score still come from the seeded entry.
Value entryAsSent(DemoServer& s, const Value& entry, const Edit* edit) {
  const std::string author = str(entry, "userid");
  const Value person = personOf(s, author);
  const Moment written = momentOf(entry);
  Value out = Value::object();
  out["id"] = str(entry, "id");
  out["userid"] = author;
  out["username"] = str(person, "username");
  out["imageurl"] = str(person, "imageUrl");
  out["jobtitle"] = str(person, "jobtitle");
  out["workdate"] = written.day;
  out["createdate"] = written.day;
  out["createtime"] = written.time;
  // The seeded entries carry no plain text: a client reads their markup.
  out["contents"] = Value{{"htmlstr", str(entry, "htmlstr")}, {"imageids", str(entry, "imageids")}};
  out["appItemVo"] = Value{{"id", str(entry, "moodid")}};
  if (edit) {
    out["contents"] = Value{{"htmlstr", edit->htmlstr}, {"textstr", edit->textstr}, {"imageids", edit->imageids}};
    out["appItemVo"] = Value{{"id", edit->moodid}};
  }
  out["score"] = str(entry, "score");
  out["managerid"] = str(entry, "managerid");
  out["isnew"] = "1";
  out["isReplenish"] = "0";
  Value locations = Value::array();
  const Value& places = member(entry, "locations");
  if (places.is_array())
    for (const Value& place : places) {
      const Moment at = momentOf(place);
      // Positions show hours and minutes only: "08:30:00" becomes "08:30", the form positionOf()
      // writes too.
      locations.push_back(Value{{"createtime", at.time.substr(0, 5)},
                                {"location", str(place, "location")},
                                {"locationName", str(place, "locationName")}});
    }
  if (edit)
    for (const Value& place : edit->addedPositions) locations.push_back(place);
  out["isHasLocation"] = !locations.empty();
  out["locationList"] = locations;
  Value replies = Value::array();
  const Value& comments = member(entry, "comments");
  if (comments.is_array())
    for (const Value& comment : comments) {
      const Moment at = momentOf(comment);
      const Value commenter = personOf(s, str(comment, "userid"));
      replies.push_back(Value{{"id", str(comment, "id")},
                              {"discussid", str(entry, "id")},
                              {"bediscussantid", author},
                              {"userid", str(comment, "userid")},
                              {"username", str(commenter, "username")},
                              {"imageurl", str(commenter, "imageUrl")},
                              {"content", str(comment, "content")},
                              {"commentType", str(comment, "commentType")},
                              {"createdate", at.day},
                              {"createtime", at.time},
                              {"workdate", written.day},
                              {"comefrom", "iPhone"}});
    }
  out["replyVoArray"] = replies;
  return out;
}

}  // namespace

void addBlogOperation(DemoServer& server, const std::string& operation, DemoServer::PageHandler handler) {
  // Must be read before addPage() puts the new handler in its place, otherwise the chain to the
  // operations added earlier would be lost.
  DemoServer::PageHandler previous = server.pageHandler(kOperationPage);
  server.addPage(kOperationPage, [operation, handler = std::move(handler), previous](DemoServer& s, const Request& r) {
    // The operation added last is asked first. Adding a name a second time therefore hides the
    // earlier handler, and a name nobody knows runs down the chain to the first handler added,
    // which gives the error or passes on to a page handler set before it.
    if (r.paramOr("operation") != operation) {
      if (previous) return previous(s, r);
      return Reply::error("unknown operation: " + r.paramOr("operation"), "999");
    }
    // Checked only once the name matches, so handlers run with a session present, and an unknown
    // operation gets "999" even without one.
    if (!s.sessionOf(r)) return DemoServer::sessionExpired();
    return handler(s, r);
  });
}

namespace {

// Works in a single pass, so the ampersands it writes are not escaped again: "a<b&c" becomes
// "a&lt;b&amp;c". Bytes of multi-byte UTF-8 characters match no case and pass unchanged.
std::string escapedHtml(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// blog/showLocation.jsp?discussid=<id>: a page of ours listing where the
// entry was written (no map tiles: the demo draws none).
Reply locationPage(DemoServer& s, const Request& r) {
  const std::string id = r.paramOr("discussid");
  // Both calls lock the state themselves, so no lock may be held here. They also apply the edits,
  // which is how positions added by later saves appear on the page.
  std::vector<Value> all = microBlogEntries(s);
  for (Value& day : microBlogWorkLog(s)) all.push_back(std::move(day));
  std::string items;
  for (const Value& entry : all) {
    if (str(entry, "id") != id) continue;
    const Value& places = member(entry, "locationList");
    if (places.is_array())
      for (const Value& place : places)
        items += "<li><b>" + escapedHtml(str(place, "createtime")) + "</b> " +
                 escapedHtml(str(place, "locationName").empty() ? str(place, "location") : str(place, "locationName")) +
                 " <small>(" + escapedHtml(str(place, "location")) + ")</small></li>";
  }
  // An unknown id and an entry without positions look the same: a page saying there is no position
  // record, not an error.
  const std::string body = items.empty() ? "<p id='none'>没有位置记录</p>" : "<ul id='places'>" + items + "</ul>";
  return Reply::text("<!DOCTYPE html><html><head><meta charset='utf-8'><title>位置</title></head><body>"
                     "<h3>位置 " + escapedHtml(id) + "</h3>" + body + "</body></html>",
                     "text/html; charset=utf-8");
}

}  // namespace

void installMicroBlog(DemoServer& server) {
  addBlogOperation(server, "getBlogCount", blogCount);
  addBlogOperation(server, "addAttention", [](DemoServer& s, const Request& r) { return attention(s, r, true); });
  addBlogOperation(server, "cancelAttention", [](DemoServer& s, const Request& r) { return attention(s, r, false); });
  server.addPage(kPicturePage, picture);
  server.addPage("showLocation.jsp", locationPage);
}

// Drops only the map's share of the state. If the same server is asked again afterwards, it starts
// with a fresh state, seeded anew.
void forgetMicroBlog(const DemoServer& server) {
  std::lock_guard lock(gStatesMutex);
  gStates.erase(&server);
}

// Returns a copy made under the lock, so the caller can walk it while other requests change the
// list.
std::vector<std::string> microBlogFollows(DemoServer& server, const std::string& userid) {
  auto state = stateOf(server);
  std::lock_guard lock(state->mutex);
  seed(server, *state);
  auto it = state->follows.find(userid);
  return it == state->follows.end() ? std::vector<std::string>() : it->second;
}

namespace {

// Newest first, by the moment each was written.
void newestFirst(std::vector<Value>& entries) {
  std::stable_sort(entries.begin(), entries.end(), [](const Value& a, const Value& b) {
    // Comparing as text gives the order in time because both parts have fixed widths with the
    // largest unit first. Entries of the same second keep the order they came in.
    return str(a, "createdate") + str(a, "createtime") > str(b, "createdate") + str(b, "createtime");
  });
}

// Written entries are already in their sent form and are taken as they are; seeded ones are
// converted here. The edits are looked up by id under either key, so a day of the work log can be
// edited too.
std::vector<Value> entriesUnder(DemoServer& server, const char* key, bool withWritten) {
  std::map<std::string, Edit> edits;
  std::vector<Value> out;
  {
    auto state = stateOf(server);
    std::lock_guard lock(state->mutex);
    // Copied so that the conversion and the sort below run without the lock.
    edits = state->edits;
    if (withWritten) out = state->written;
  }
  const Value& all = member(server.data("microblog"), key);
  if (all.is_array())
    for (const Value& entry : all) {
      auto edit = edits.find(str(entry, "id"));
      out.push_back(entryAsSent(server, entry, edit == edits.end() ? nullptr : &edit->second));
    }
  newestFirst(out);
  return out;
}

// The text of markup as a server keeping the writing would hand it back:
// tags dropped (a line break for <br> and </br>, </p>; a line end typed
// right before one of them is that same line's end), the entities read,
// blank lines and spaces at the end gone.
std::string plainTextOf(const std::string& markup) {
  std::string out;
  // Where the output stood after a typed line end, if that was the last.
  size_t typedLineEnd = std::string::npos;
  for (size_t i = 0; i < markup.size();) {
    if (markup[i] == '<') {
      const size_t end = markup.find('>', i);
      // A "<" that is never closed is no tag: the rest is kept as written, with its entities
      // unread.
      if (end == std::string::npos) {
        out += markup.substr(i);
        break;
      }
      std::string tag = markup.substr(i + 1, end - i - 1);
      for (char& c : tag) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      // The prefix test also takes "br/" and "br" with attributes. Other tags, an opening "p"
      // among them, vanish without a break.
      if (tag.rfind("br", 0) == 0 || tag.rfind("/br", 0) == 0 || tag == "/p") {
        // For "a\n</br>b" the typed line end leaves the output at length 2, still its length at
        // the tag, so no second break is added and the result is "a\nb". Clearing the mark
        // afterwards lets a second tag right behind add its own break.
        if (typedLineEnd != out.size()) out += '\n';
        typedLineEnd = std::string::npos;
      }
      i = end + 1;
      continue;
    }
    if (markup[i] == '\n') {
      out += markup[i++];
      typedLineEnd = out.size();
      continue;
    }
    typedLineEnd = std::string::npos;
    if (markup[i] == '&') {
      static const std::pair<const char*, const char*> kEntities[] = {
          {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&nbsp;", " "}};
      bool matched = false;
      for (const auto& [entity, character] : kEntities)
        if (markup.compare(i, std::strlen(entity), entity) == 0) {
          out += character;
          i += std::strlen(entity);
          matched = true;
          break;
        }
      if (matched) continue;
    }
    out += markup[i++];
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// A save's "location": "latitude,longitude,address" (the address may hold
// commas); null for none.
Value positionOf(const std::string& location, double at) {
  if (location.empty()) return Value();
  const size_t first = location.find(',');
  // Only the first two commas separate: "31.2,121.5,Road 1, Hall" gives the location "31.2,121.5"
  // and the name "Road 1, Hall". Without a second comma the whole text is the location and the
  // name is empty.
  const size_t second = first == std::string::npos ? std::string::npos : location.find(',', first + 1);
  Value place{{"createtime", platform::dates::format(at, "HH:mm", "", kLocale)}};
  place["location"] = location.substr(0, second);
  place["locationName"] = second == std::string::npos ? "" : location.substr(second + 1);
  return place;
}

// The first entry of the demo's seeded entries and work log that
// `matches`, or null.
const Value* seededEntry(DemoServer& server, const std::function<bool(const Value&)>& matches) {
  for (const char* key : {"entries", "workLog"}) {
    const Value& seeded = member(server.data("microblog"), key);
    if (!seeded.is_array()) continue;
    for (const Value& entry : seeded)
      if (matches(entry)) return &entry;
  }
  return nullptr;
}

}  // namespace

std::vector<Value> microBlogEntries(DemoServer& server) { return entriesUnder(server, "entries", true); }

std::vector<Value> microBlogWorkLog(DemoServer& server) { return entriesUnder(server, "workLog", false); }

// Tries the places a text can go in order: for an update the entry named by id, otherwise the
// owner's entry of that day, written or seeded, and last a new entry.
bool microBlogKeepEntry(DemoServer& server, const std::string& userid, const Request& r, bool update) {
  const std::string content = r.paramOr("content");
  if (userid.empty() || content.empty()) return false;
  const double now = std::floor(platform::Clock::now());
  const Value position = positionOf(r.paramOr("location"), now);
  const std::string imageids = r.paramOr("imageids"), moodid = r.paramOr("moodid", "1");
  auto state = stateOf(server);
  // Held to the end, so that the search for the day's entry and the adding of a new one are one
  // step. Otherwise two saves at once could each find nothing and make two entries for one day.
  std::lock_guard lock(state->mutex);
  if (update) {
    // The entry keeps its comments, positions, score and moment; what the
    // editor sends replaces its text, mood and pictures, and a position it
    // sends is added to the others.
    const std::string id = r.paramOr("blogid");
    for (Value& entry : state->written) {
      if (str(entry, "id") != id) continue;
      if (str(entry, "userid") != userid) return false;
      entry["contents"] = Value{{"htmlstr", content}, {"textstr", plainTextOf(content)}, {"imageids", imageids}};
      entry["appItemVo"] = Value{{"id", moodid}};
      if (!position.is_null()) entry["locationList"].push_back(position);
      entry["isHasLocation"] = !entry["locationList"].empty();
      return true;
    }
    const Value* seeded = seededEntry(server, [&](const Value& entry) { return str(entry, "id") == id; });
    if (!seeded || str(*seeded, "userid") != userid) return false;
    // Creates the edit at the first update. Later updates overwrite the texts but keep the
    // positions gathered so far.
    Edit& edit = state->edits[id];
    edit.htmlstr = content;
    edit.textstr = plainTextOf(content);
    edit.imageids = imageids;
    edit.moodid = moodid;
    if (!position.is_null()) edit.addedPositions.push_back(position);
    return true;
  }
  // One entry per owner and day: a comment names only the owner and the
  // day, so a second save of a day goes into that day's entry (written
  // since the start, or seeded), its text after the earlier text, its
  // pictures after the earlier ones and its position added, instead of
  // making an entry that no list and no comment could tell apart.
  const std::string workdate = r.paramOr("workdate", platform::dates::format(now, "yyyy-MM-dd", "", kLocale));
  // Puts the separator only between two non-empty texts: "7" and "8" give "7,8", while an empty
  // side gives the other alone, without a stray comma.
  auto joined = [](const std::string& before, const std::string& after, const char* between) {
    return before.empty() ? after : after.empty() ? before : before + between + after;
  };
  // The day's texts a line apart: a text that ends its line already (a
  // new entry's does, "\n</br>") takes no second line break.
  auto lineBetween = [](const std::string& before) {
    std::string end = before;
    while (!end.empty() && (end.back() == ' ' || end.back() == '\n')) end.pop_back();
    for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* brk : {"<br>", "</br>", "<br/>", "<br />", "</p>"})
      if (end.size() >= std::strlen(brk) && end.compare(end.size() - std::strlen(brk), std::strlen(brk), brk) == 0)
        return "";
    return "</br>";
  };
  for (Value& entry : state->written) {
    if (str(entry, "userid") != userid || str(entry, "workdate") != workdate) continue;
    const std::string before = str(entry["contents"], "htmlstr");
    const std::string html = joined(before, content, lineBetween(before));
    // The plain text is made from the joined markup, not joined itself, so both always tell the
    // same. The mood is left alone: the day keeps the one it had.
    entry["contents"] = Value{{"htmlstr", html},
                              {"textstr", plainTextOf(html)},
                              {"imageids", joined(str(entry["contents"], "imageids"), imageids, ",")}};
    if (!position.is_null()) entry["locationList"].push_back(position);
    entry["isHasLocation"] = !entry["locationList"].empty();
    return true;
  }
  if (const Value* seeded = seededEntry(server, [&](const Value& entry) {
        // The seeded day is worked out from the clock just as entryAsSent() does for "workdate",
        // so the match uses the day the client was shown.
        return str(entry, "userid") == userid && momentOf(entry).day == workdate;
      })) {
    const std::string id = str(*seeded, "id");
    // An edit replaces the seeded contents entirely when the entry is sent, so a first one must
    // start from the seeded text, pictures and mood. Without this copy the earlier writing would
    // vanish. An edit that already exists is extended as it is.
    if (!state->edits.count(id)) {
      Edit& first = state->edits[id];
      first.htmlstr = str(*seeded, "htmlstr");
      first.textstr = plainTextOf(first.htmlstr);
      first.imageids = str(*seeded, "imageids");
      first.moodid = str(*seeded, "moodid");
    }
    Edit& edit = state->edits[id];
    edit.htmlstr = joined(edit.htmlstr, content, lineBetween(edit.htmlstr));
    edit.textstr = plainTextOf(edit.htmlstr);
    edit.imageids = joined(edit.imageids, imageids, ",");
    if (!position.is_null()) edit.addedPositions.push_back(position);
    return true;
  }
  const Value person = personOf(server, userid);
  Value entry = Value::object();
  entry["id"] = std::to_string(state->nextEntry++);
  entry["userid"] = userid;
  entry["username"] = str(person, "username");
  entry["imageurl"] = str(person, "imageUrl");
  entry["jobtitle"] = str(person, "jobtitle");
  entry["workdate"] = workdate;
  entry["createdate"] = platform::dates::format(now, "yyyy-MM-dd", "", kLocale);
  entry["createtime"] = platform::dates::format(now, "HH:mm:ss", "", kLocale);
  entry["contents"] = Value{{"htmlstr", content}, {"textstr", plainTextOf(content)}, {"imageids", imageids}};
  entry["appItemVo"] = Value{{"id", moodid}};
  entry["score"] = "0";
  entry["managerid"] = str(person, "managerid");
  entry["isnew"] = "1";
  // "1" marks an entry written for another day than the one it is written on.
  entry["isReplenish"] = entry["workdate"] == entry["createdate"] ? "0" : "1";
  entry["locationList"] = position.is_null() ? Value::array() : Value::array({position});
  entry["isHasLocation"] = !position.is_null();
  entry["replyVoArray"] = Value::array();
  // Appended last, which keeps the list oldest first as entries are made; sorting happens only
  // when it is read.
  state->written.push_back(std::move(entry));
  return true;
}

// A second registration of the same document replaces the key. The upload itself is not checked
// here, only when the picture is asked for.
void microBlogRegisterPicture(DemoServer& server, const std::string& docid, const std::string& key) {
  auto state = stateOf(server);
  std::lock_guard lock(state->mutex);
  state->pictures[docid] = key;
}

}  // namespace nimbra::server
