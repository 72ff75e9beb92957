#pragma once
// What a colleague's blog page shows and decides, without its views: whose
// blog it is, how the user stands to him (the follow button), his counts
// and their captions, his days paged back by the server's date cursor, the
// segment on show, the two people lists (whom he follows, who follows him)
// ten a page, and where a tapped person leads.
//
// - The person is the opener's record's id when it has one, else the
//   entry's author; the name likewise, each on its own. A page without a
//   person id asks the server nothing.
// - The relation is the "status" of the last "viewBlog" answer: "1", "2"
//   offer to follow, "3", "4" to unfollow, "5" hides the button for good;
//   another code leaves the button as it was. A tap sends the request the
//   relation offers (nothing before the first answer or for any other
//   code), one at a time, for the person the answer's userInfo names (the
//   page's person when it names none). Only "status" "1" makes the change:
//   the title flips and the relation with it, and the relation and counts
//   are asked again (his followers changed) before the follow is told.
// - Counts are the answer's userInfo texts; a count that is not a number
//   shows none. The captions are the "Her" ones for "sex" "1", else "His".
// - The days and the two people lists page as every list does
//   (models/Paging.h): the days by the server's date cursor (days sent
//   without one are shown and have no page after them), the people ten a
//   page by number. An empty page marked last ends its list's paging: the
//   footer goes until the next showing of the page, which offers all
//   three again. A first page of days without its list of days keeps what
//   is shown and says so (the relation and counts it carries are taken).
// - One probe at a time for the whole page: a tapped person's "viewBlog"
//   status says where he leads (route()).
// - A reminder is sent only when the answer reports no failure; a
//   deletion of one's comment is told with its outcome (MyTimeline's
//   reading), and only one the server made reloads the days.
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "microblog/models/AttentionModel.h"
#include "microblog/myblog/models/MyTimeline.h"
#include "microblog/entries/models/MyWeiboCellFrame.h"
#include "microblog/models/Paging.h"
#include "microblog/models/Records.h"
#include "microblog/userblog/models/UserBlogServer.h"

namespace nimbra::microblog {

class UserBlog {
 public:
  using Frame = std::shared_ptr<MyWeiboCellFrame>;
  enum class Load { FirstEntries, NextEntries, Follow, FirstPeople, NextPeople, Probe, Remind, Delete };

  // Where a tapped person leads.
  struct Blog {
    AttentionModel::Ptr person;
  };
  struct OwnBlogTab {};
  struct ClosedBlog {
    int status = 0;  // BlogState's
    std::string userid, username;
  };
  using Destination = std::variant<std::monostate, Blog, OwnBlogTab, ClosedBlog>;

  // How a load ended: redraw when `changed`; stop the refresh view of
  // `load` (of the `kind` list for people); show `message` when not empty;
  // open `destination`.
  struct Ending {
    Load load{};
    PeopleKind kind = PeopleKind::Followed;
    bool changed = false;
    std::string message{};
    Destination destination{};
    // A reminder: the day it was for and whether it was sent.
    const MyWeiboCellFrame* day = nullptr;
    bool sent = false;
    // A deletion of one's comment: how it ended.
    DeleteOutcome deleted = DeleteOutcome::Failed;
  };
  using Listener = std::function<void(const Ending&)>;

  struct FollowButton {
    std::string title;  // "" before the first answer
    bool hidden = false;
  };

  using People = Paging<AttentionModel::Ptr>;

  // `person` (from an attention list) and `status` (an entry of his) as
  // the opener gave them; either may be missing. `currentUser`: the
  // signed-in user (the session's, when empty).
  UserBlog(AttentionModel::Ptr person, std::optional<Status> status, Listener listener, std::string currentUser = {});

  // ---- Whose blog ----
  const std::string& blogid() const { return blogid_; }
  const std::string& name() const { return name_; }
  // The name followed by the localised "Work in Weibo".
  std::string title() const;

  // ---- Relation and the follow button ----
  const std::optional<std::string>& relation() const { return relation_; }
  const FollowButton& followButton() const { return button_; }
  // What a tap sends now: "addAttention", "cancelAttention" or "" (nothing).
  std::string nextFollowRequest() const;
  // The tap: false when nothing was sent.
  bool follow();

  // ---- Counts and captions ----
  const std::string& blogCount() const { return blogCount_; }
  const std::string& attentionCount() const { return attentionCount_; }
  const std::string& attentionMeCount() const { return attentionMeCount_; }
  // "His Concern" / "Her Concern", "Concern Him" / "Concern Her", localised.
  std::string concernCaption() const;
  std::string concernedCaption() const;
  // A count as shown: its number as text, "" for anything else.
  static std::string countText(const platform::Value& value);

  // ---- Days ----
  const std::vector<Frame>& rows() const { return days_.rows(); }
  const std::optional<std::string>& enddatestr() const { return days_.cursor(); }
  FooterState footer() const { return days_.footer(); }
  bool footerOffered() const { return days_.footer() != FooterState::Gone; }
  bool firstPageOnItsWay() const { return days_.firstOnItsWay(); }
  std::optional<size_t> indexOf(const MyWeiboCellFrame* frame) const;
  // A showing of the page: every footer is offered again. (The screen then
  // starts the days' header, which loads the first page.)
  void showing();
  void loadFirstPage();
  // False (nothing sent) while paging has ended or a page is on its way.
  bool loadNextPage() { return !blogid_.empty() && days_.loadNext(); }

  // ---- Segments: 0 the days, 1 whom he follows, 2 who follows him ----
  enum class Choice { Nothing, Switched, SwitchedFirstTime };
  int segment() const { return segment_; }
  // SwitchedFirstTime: the list of that segment is to load its first page
  // (the screen starts its header).
  Choice choose(int segment);

  // ---- People ----
  const People& people(PeopleKind kind) const { return kind == PeopleKind::Followed ? followed_ : followers_; }
  const std::vector<AttentionModel::Ptr>& peopleRows(PeopleKind kind) const { return people(kind).rows(); }
  void loadFirstPeople(PeopleKind kind);
  // False (nothing sent) while that list has ended or a page is on its way.
  bool loadNextPeople(PeopleKind kind);
  // Probes the person of row `index`; false (nothing sent) while a probe
  // is on its way, for no such row or a person without an id.
  bool open(PeopleKind kind, size_t index);
  bool probing() const { return probing_; }
  // Asked when a probe answers: whether the page's stack holds the side
  // drawer (the page was reached from the personal centre).
  std::function<bool()> drawerOnStack;
  // A probe's answer: 0 or -1 (read as the closed-blog page reads it) the
  // closed page; the user himself his own blog tab when reached through
  // the drawer, else nothing; anyone else his blog.
  static Destination route(const BlogState& state, const AttentionModel::Ptr& person,
                           const std::string& currentUser, bool drawerOnStack);

  // ---- Actions on a day ----
  // Reminds the person to write the entry of `day` (a row of this page):
  // false (nothing sent) for a day no longer listed. The ending says
  // whether it was sent: a refusal counts as a failure.
  bool remind(const MyWeiboCellFrame* day);
  // Deletes the user's own `comment`; a deletion the server made ends with
  // the first page of days asked for again by the screen.
  void deleteComment(const Reply& comment);

  bool loading() const;

 private:
  void tell(Ending ending) const;
  People& list(PeopleKind kind) { return kind == PeopleKind::Followed ? followed_ : followers_; }
  void takeRelation(const platform::Value& status);
  void takeUserInfo(const platform::Value& userInfo);
  void fetchDays(const PageRequest& request, Paging<Frame>::Done done);
  void fetchPeople(PeopleKind kind, const PageRequest& request, People::Done done);

  Listener listener_;
  std::string currentUser_;
  std::string blogid_, name_;
  std::optional<std::string> relation_;
  FollowButton button_;
  platform::Value userInfo_;
  bool following_ = false;
  std::string blogCount_ = "0", attentionCount_ = "0", attentionMeCount_ = "0";
  bool her_ = false;

  int segment_ = 0;
  bool isOne_ = false, isTwo_ = false;
  bool probing_ = false;
  int acting_ = 0;
  // A first page's relation and counts were taken since its ending.
  bool headTaken_ = false;
  // Last: calls still out end unheard when the page goes.
  UserBlogServer server_;
  Paging<Frame> days_;
  People followed_, followers_;
  // Last: rows still being laid out land nowhere once the page went.
  platform::WeakPtrFactory<UserBlog> weak_{this};
};

}  // namespace nimbra::microblog
