/*
 * Adds the list, group and request operations for following to the operation page, and tells how
 * one person's blog stands towards a viewer. Who follows whom is asked from the micro-blog's live
 * follow lists, so a follow or cancel shows at the next request, while names, groups and extra
 * followers come from the seeded data. The two people lists work alike: they gather all matches
 * first, then cut out one page and say whether another follows. Nothing here changes any state or
 * takes a lock of its own.
 */
#include "server/DemoMicroBlogAttention.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "server/DemoMicroBlog.h"

namespace nimbra::server {

using platform::Value;

namespace attention_demo {

// Yields a shared null for a missing key or a value that is no object, so nested lookups need no
// checks between. The reference points into `object`.
const Value& memberOf(const Value& object, const std::string& key) {
  static const Value none;
  if (!object.is_object()) return none;
  auto it = object.find(key);
  return it == object.end() ? none : *it;
}

std::string lower(std::string text) {
  // Taking each character as unsigned char matters: std::tolower is undefined for the negative
  // values that bytes of UTF-8 text have as plain char.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// Reads a page size or number. "0", "-3", "abc", an empty text and a number too large for int all
// give the fallback, while "12abc" reads as 12. Callers can thus subtract 1 from a page number and
// stay at 0 or above.
int positive(const std::string& text, int fallback) {
  try {
    const int n = std::stoi(text);
    return n > 0 ? n : fallback;
  } catch (...) {
    return fallback;
  }
}

// The attention groups of `userid` as microblog.json holds them.
const Value& groupsOf(DemoServer& s, const std::string& userid) {
  return memberOf(memberOf(s.data("microblog"), "groups"), userid);
}

// Filters the owner's followed people by group and by part of the name, both optional, and keeps
// the order in which they were followed. "blogid" names the owner when present, otherwise "userid"
// does.
Reply attentionList(DemoServer& s, const Request& r) {
  const std::string owner = r.paramOr("blogid", r.paramOr("userid"));
  const std::string group = r.paramOr("groupid");
  const std::string name = lower(r.paramOr("userName"));
  const int size = positive(r.paramOr("pagesize"), 10);
  const int index = positive(r.paramOr("pageindex"), 1);

  std::vector<std::string> members;
  // Remembered apart from the members, because an unknown or empty group must give an empty list
  // and not the unfiltered one.
  bool grouped = !group.empty();
  if (grouped) {
    const Value& groups = groupsOf(s, owner);
    if (groups.is_array())
      for (const Value& g : groups)
        if (platform::textOf(memberOf(g, "id")) == group && memberOf(g, "members").is_array())
          for (const Value& m : memberOf(g, "members")) members.push_back(platform::textOf(m));
  }
  const Value& people = memberOf(s.data("microblog"), "people");
  std::vector<Value> found;
  for (const std::string& id : microBlogFollows(s, owner)) {
    // The group only narrows the follow list: a member the owner does not follow at present is not
    // shown.
    if (grouped && std::find(members.begin(), members.end(), id) == members.end()) continue;
    const Value& person = memberOf(people, id);
    const std::string username = platform::stringOf(person, "username");
    // Finds the text anywhere in the name, with the case of ASCII letters ignored on both sides.
    if (!name.empty() && lower(username).find(name) == std::string::npos) continue;
    found.push_back(Value{{"userid", id},
                          {"username", username},
                          {"deptName", platform::stringOf(person, "deptName")},
                          {"subName", platform::stringOf(person, "subName")},
                          {"jobtitle", platform::stringOf(person, "jobtitle")},
                          {"imageUrl", platform::stringOf(person, "imageUrl")},
                          {"isnew", "0"}});
  }
  Value page = Value::array();
  // Page 2 of size 10 starts at index 10 and ends before 20. A page past the end gives an empty
  // array, not an error.
  const size_t first = static_cast<size_t>(index - 1) * static_cast<size_t>(size);
  for (size_t i = first; i < found.size() && i < first + static_cast<size_t>(size); ++i) page.push_back(found[i]);
  // With 25 found, page 2 ends at 20, which is below 25, so "1" is sent; page 3 ends at 30 and
  // sends "0".
  const bool more = first + static_cast<size_t>(size) < found.size();
  return Reply::json(Value{{"attentionList", page}, {"ishavenext", more ? "1" : "0"}});
}

// The people who follow `owner`: the people of microblog.json whose
// follow lists hold the owner, then, for the demo user, "moreFollowers".
Reply attentionMeList(DemoServer& s, const Request& r) {
  const std::string owner = r.paramOr("blogid", r.paramOr("userid"));
  const int size = positive(r.paramOr("pagesize"), 10);
  const int index = positive(r.paramOr("pageindex"), 1);
  const Value& blog = s.data("microblog");
  const Value& people = memberOf(blog, "people");
  std::vector<Value> found;
  if (people.is_object())
    for (auto it = people.begin(); it != people.end(); ++it) {
      // Asks for each person's list separately, and each call takes the state's lock and copies. A
      // follow made meanwhile can therefore show for one person and not for another.
      const auto follows = microBlogFollows(s, it.key());
      if (std::find(follows.begin(), follows.end(), owner) == follows.end()) continue;
      Value person{{"userid", it.key()},
                   {"username", platform::stringOf(*it, "username")},
                   {"deptName", platform::stringOf(*it, "deptName")},
                   {"subName", platform::stringOf(*it, "subName")},
                   {"jobtitle", platform::stringOf(*it, "jobtitle")},
                   {"imageUrl", platform::stringOf(*it, "imageUrl")}};
      // Every other one comes without "isnew" (a new follower).
      if (found.size() % 2 == 1) person["isnew"] = "0";
      found.push_back(std::move(person));
    }
  if (owner == "1" && memberOf(blog, "moreFollowers").is_array())
    for (const Value& more : memberOf(blog, "moreFollowers")) {
      // Works on a copy, as the seeded data is shared and microBlogStatusOf() still reads the
      // field erased here.
      Value person = more;
      person.erase("blogStatus");
      found.push_back(std::move(person));
    }
  Value page = Value::array();
  const size_t first = static_cast<size_t>(index - 1) * static_cast<size_t>(size);
  for (size_t i = first; i < found.size() && i < first + static_cast<size_t>(size); ++i) page.push_back(found[i]);
  const bool more = first + static_cast<size_t>(size) < found.size();
  return Reply::json(Value{{"attentionMeList", page}, {"ishavenext", more ? "1" : "0"}});
}

// Counts the members as the data lists them, without asking whether the user still follows them. A
// group without a member array counts as "0", and a user without groups gets an empty list.
Reply groupList(DemoServer& s, const Request& r) {
  Value out = Value::array();
  const Value& groups = groupsOf(s, r.paramOr("userid"));
  if (groups.is_array())
    for (const Value& g : groups) {
      const Value& members = memberOf(g, "members");
      out.push_back(Value{{"id", platform::textOf(memberOf(g, "id"))},
                          {"groupname", platform::stringOf(g, "name")},
                          {"count", std::to_string(members.is_array() ? members.size() : 0)}});
    }
  return Reply::json(Value{{"groupList", out}});
}

// Answers "1" for a known person other than the session's user. It only answers: no request is
// stored and the follow lists stay as they are.
Reply requestAttention(DemoServer& s, const Request& r) {
  auto session = s.sessionOf(r);
  const std::string me = session ? platform::stringOf(session->user, "userid") : "";
  const std::string blog = r.paramOr("blogid");
  const bool known = memberOf(memberOf(s.data("microblog"), "people"), blog).is_object();
  return Reply::json(Value{{"status", known && blog != me ? "1" : "0"}});
}

}  // namespace attention_demo

void installMicroBlogAttention(DemoServer& server) {
  addBlogOperation(server, "getAttentionList", attention_demo::attentionList);
  addBlogOperation(server, "getGroupList", attention_demo::groupList);
  addBlogOperation(server, "requestAttention", attention_demo::requestAttention);
  addBlogOperation(server, "getAttentionMeList", attention_demo::attentionMeList);
}

// Looks first for a status given for this viewer and this blog, then for one an extra follower
// carries, which holds for every viewer. Null means that neither is there. The result is a copy,
// so the caller may change it.
Value microBlogStatusOf(DemoServer& server, const std::string& viewer, const std::string& blogid) {
  using attention_demo::memberOf;
  const Value& blog = server.data("microblog");
  const Value& status = memberOf(memberOf(memberOf(blog, "status"), viewer), blogid);
  if (!status.is_null()) return status;
  if (memberOf(blog, "moreFollowers").is_array())
    for (const Value& more : memberOf(blog, "moreFollowers"))
      if (platform::stringOf(more, "userid") == blogid) return memberOf(more, "blogStatus");
  return Value();
}

}  // namespace nimbra::server
