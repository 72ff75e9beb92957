#pragma once
// The personal centre's server: the user's details, the sign state, signing
// in and out, the module counts of the menu, the work-centre counts (the
// user's own, or a colleague's for the colleague card) and the micro-blog
// count, one function per server method.
//
//   user          GET <base>client.do?method=getuser&sessionkey
//   sign state    GET <base>Nimbra/App/Init.php?m=showSign_Sign          (no session key)
//   sign          GET <base>Nimbra/App/Init.php?m=signIn_Sign|signOut_Sign&latlng&addr&sessionkey
//   module count  GET <base>client.do?method=getcount&sessionkey&module&scope
//   category      GET <base>client.do?method=getworkcenter&func=getCount&categoryid[&userid]&sessionkey
//   blog count    GET <base>/mobile/plugin/11/BlogOperation.jsp?userid&method=getpage
//                     &operation=getBlogCount&sessionkey                 (the path's own "/" after the base's)
//
// The requests go as they always have: plain GETs without the screens'
// language header, on the session's queue, so a logout ends them. Each
// call ends its completion exactly once, on the main thread, with a Result:
// an expired session ("005") has been renewed and the call replayed by
// then, and the first recovery a replay answers clears the push badge on
// the server (NetAccess::clearPushBadgeAfterRecovery). A failure's message
// is what the user reads (core/FailureWords.h): no answer, a time-out, the
// server's own words, a reply the client cannot read. Every method answers
// with an object; any other body (cut, a page sent with 200, a list) is
// such a reply. A cancelled call ends with Cancelled, which no screen shows.
//
// The object holds nothing; the models that own it keep the ids of their
// calls. Main thread only.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/ServerCall.h"
#include "platform/base/Result.h"
#include "platform/base/Value.h"

namespace nimbra::centre {

// The user's details. `headerpic` is the server's picture reference: an
// address of its own ("http…"), a path for the server's picture page, or
// "".
struct User {
  std::string id;
  std::string name;
  std::string headerpic;
  bool operator==(const User&) const = default;
};

// Whether the server offers signing now, and what it calls the next sign.
struct SignState {
  bool offered = false;
  std::string signName;
  bool operator==(const SignState&) const = default;
};

enum class SignAction { In, Out };

// Where the device is as the map found it.
struct Position {
  std::string latitude;
  std::string longitude;
  std::string address;
};

// A sign the server made: its message, and the name of the next sign ("":
// the server named none).
struct SignAnswer {
  std::string message;
  std::string signName;
  bool operator==(const SignAnswer&) const = default;
};

class CentreServer {
 public:
  template <class T>
  using Done = std::function<void(platform::Result<T>)>;

  static constexpr const char* kSignPage = "Nimbra/App/Init.php";
  static constexpr const char* kBlogPage = "/mobile/plugin/11/BlogOperation.jsp";
  // The category of the micro-blog count among the work-centre counts.
  static constexpr const char* kBlogCategory = "weibo";

  // ---- The requests, as they go out ----
  static ServerRequest userRequest();
  static ServerRequest signStateRequest();
  static ServerRequest signRequest(SignAction action, const Position& where);
  static ServerRequest moduleCountRequest(const std::string& module, const std::string& scope);
  // With a user id, that colleague's count; without, the user's own.
  static ServerRequest categoryCountRequest(const std::string& category, const std::string& userId = "");
  static ServerRequest blogCountRequest(const std::string& userId);

  // ---- Reading answers ----
  // The details of a user reply: its "id" must name a user (core/UserId.h),
  // since it names the user's folders; any other reply is unreadable.
  static platform::Result<User> readUser(const platform::Value& reply);
  // A module's "unread" as a count: a whole number from 1 up, written as a
  // number or in digits; none for anything else (0, negative, a fraction,
  // words, a number past what a count can be).
  static std::optional<long long> unreadOf(const platform::Value& unread);

  // ---- The calls; each returns its id (for cancel) ----
  uint64_t loadUser(Done<User> done) const;
  // "isEnableCheckin" "1" offers signing; "signName" names it.
  uint64_t loadSignState(Done<SignState> done) const;
  // "result" "success" is the sign made ("msg", "signName"); any other
  // result is the server's refusal with its "error" words.
  uint64_t sign(SignAction action, const Position& where, Done<SignAnswer> done) const;
  // The module's unread count (unreadOf of "unread").
  uint64_t loadModuleCount(const std::string& module, const std::string& scope,
                           Done<std::optional<long long>> done) const;
  // A work-centre category's "count" as text ("" when the answer has
  // none); `userId` as above. An empty category is refused without a
  // request.
  uint64_t loadCategoryCount(const std::string& category, const std::string& userId,
                             Done<std::string> done) const;
  // The people `userId` follows ("myAttentionCount" as text, "" when none).
  uint64_t loadBlogCount(const std::string& userId, Done<std::string> done) const;

  static void cancel(uint64_t call);
};

}  // namespace nimbra::centre
