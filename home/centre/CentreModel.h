#pragma once
// What the personal centre and the module menu show of the server, without
// their views: the user's details, the sign state and the sign under way,
// the work-centre counts and the menu's module counts. The model owns the
// centre's server calls (CentreServer) and tells its screen through the
// callbacks below, each heard on the main thread once per answer that
// counts; the screen draws what it hears and forwards taps here.
//
// Loads that replace one another: a new user load or sign-state load ends
// the one still out; a new set of counts (or dropCounts, when the area
// that showed them went) drops the counts still out, so a late count
// reaches nothing; a new round of module counts ends the round still out.
// A sign is one at a time. A cancelled call is heard by nobody, and
// nothing is heard once the model is gone (its calls end with it).
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "home/centre/CentreServer.h"
#include "platform/base/Result.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Value.h"

namespace nimbra::centre {

class CentreModel {
 public:
  CentreModel() = default;
  ~CentreModel();
  CentreModel(const CentreModel&) = delete;
  CentreModel& operator=(const CentreModel&) = delete;

  // ---- The user ----
  // Asks for the user's details. An answer becomes the client's user (the
  // session's id, name and picture address; the directory's record of
  // the user takes the id, and the colleague lists are built for it), then
  // onUser hears success. A failure leaves the user as the client knows
  // it, and onUser hears why.
  void loadUser();
  bool loadingUser() const { return userCall_ != 0; }
  // What an answer to the user's details does, however it was read.
  void takeUser(const platform::Result<User>& answer);
  std::function<void(const platform::Result<void>&)> onUser;

  // ---- Signing ----
  // Asks whether the server offers signing. An answer replaces signState()
  // and onSignState hears of it; a failure keeps the state shown.
  void loadSignState();
  const std::optional<SignState>& signState() const { return signState_; }
  std::function<void()> onSignState;
  // Signs at `where`; false, with nothing sent, while a sign is under way.
  // A sign made takes the next sign's name into signState() when the server
  // names one; onSigned hears the answer or why the sign was not made.
  bool sign(SignAction action, const Position& where);
  bool signing() const { return signCall_ != 0; }
  std::function<void(const platform::Result<SignAnswer>&)> onSigned;

  // ---- Work-centre counts ----
  // The count of each category (empty ids skipped) and, with a user id,
  // that user's micro-blog count (CentreServer::kBlogCategory). Counts
  // still out from before are dropped. onCount hears each count, or why it
  // did not come.
  void loadCounts(const std::vector<std::string>& categories, const std::string& userId);
  void dropCounts();
  std::function<void(const std::string& category, const platform::Result<std::string>& text)> onCount;

  // ---- Module counts of the menu ----
  // One count per module entry of `modules` ({"module", "scope", ...}),
  // ending the round still out. onBadge hears each with its entry, or why
  // it did not come.
  void loadBadges(const platform::Value& modules);
  std::function<void(const platform::Value& module, const platform::Result<std::optional<long long>>& unread)>
      onBadge;

 private:
  // A call as its completion and its starter both see it: a completion may
  // run inside the call that starts it, before its id is known.
  struct Out {
    uint64_t id = 0;
    bool ended = false;
    bool listed = false;
  };
  static void track(std::set<uint64_t>& calls, const std::shared_ptr<Out>& out);
  // Starts a load that replaces the one of its kind still out (`call`,
  // `serial`): the one replaced is ended and never heard; `take` hears the
  // newest one's answer unless it was cancelled.
  template <class T>
  void newest(uint64_t CentreModel::*call, uint64_t CentreModel::*serial,
              const std::function<uint64_t(CentreServer::Done<T>)>& start,
              std::function<void(CentreModel&, const platform::Result<T>&)> take);
  static void cancelAll(std::set<uint64_t>& calls);

  CentreServer server_;
  uint64_t userCall_ = 0, userSerial_ = 0;
  uint64_t signStateCall_ = 0, signStateSerial_ = 0;
  uint64_t signCall_ = 0;
  std::optional<SignState> signState_;
  std::set<uint64_t> countCalls_, badgeCalls_;
  uint64_t countSerial_ = 0, badgeSerial_ = 0;
  // Last, so the replies are cut first when the model goes.
  platform::WeakPtrFactory<CentreModel> weakFactory_{this};
};

}  // namespace nimbra::centre
