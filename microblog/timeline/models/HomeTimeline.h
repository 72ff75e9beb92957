#pragma once
// What the micro-blog's home timeline shows, without its views: the
// entries of the group "all" in date sections over every page received,
// the unread counts as badge texts, the gate that sends one mark-read per
// tap on unread entries, the score a touch on the stars gives, and what a
// deletion's answer means. The screen forwards pulls and touches here and
// draws what each load's ending says.
//
// Pages go as every list's do (models/Paging.h): the first page replaces
// every section when it arrives, a failure keeps them and says why, an
// empty next page with the last-page mark ends paging (the footer goes)
// until the next first page, and a pull-down during a next page leaves
// the footer ready. The sections are built page by page as pages come.
// A page is read and its rows laid out off the main thread (the server
// object's worker, models/Background.h): a page of a thousand entries
// lands as rows ready to draw.
//
// Ratings: the stars show the touched score at once; a rating the server
// refused or that failed puts them back to the entry's score.
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "microblog/entries/models/StatusCellFrame.h"
#include "microblog/models/Paging.h"
#include "microblog/models/TimelineServer.h"

namespace nimbra::microblog {

class HomeTimeline {
 public:
  enum class Load { FirstPage, NextPage, Counts, MarkRead, Rating, Delete, CommentSaved };
  // How a load ended, for the screen: redraw the table (or the badges)
  // when `changed`; stop the pull view the load belonged to; start the
  // header (a new first page) when `refresh`; show `message` when it is
  // not empty.
  struct Ending {
    Ending(Load load, bool changed = false, bool refresh = false, std::string message = "")
        : load(load), changed(changed), refresh(refresh), message(std::move(message)) {}
    Load load;
    bool changed;
    bool refresh;
    std::string message;
  };
  using Listener = std::function<void(const Ending&)>;
  using Frame = std::shared_ptr<StatusCellFrame>;
  using Section = std::vector<Frame>;

  // Counts from here on show as "99+".
  static constexpr int kBadgeCap = 100;
  static constexpr double kStarsWidth = 70;
  static constexpr double kStarWidth = 14;

  // A count's badge text: "" (no badge) for none or 0, "99+" from the cap.
  static std::string badgeText(std::optional<int> count);
  // The score a touch at `x` on the stars gives: 1 to 5 in bands of 14
  // points from just after 0, 0 elsewhere.
  static unsigned scoreForTouch(double x);
  static double starWidth(double score) { return score / 5 * kStarsWidth; }
  // A page's entries appended as sections: consecutive entries of one
  // "createdate" form one; a day running on from the page before starts a
  // section of its own.
  static void appendSections(std::vector<Section>& sections, const std::vector<Frame>& page);
  // What a deletion's answer tells the user, and whether the first page
  // loads again.
  using DeleteOutcome = CommentDeletion;
  static DeleteOutcome deleteOutcome(const platform::Result<DeleteStatus>& answer) { return commentDeletion(answer); }

  // `currentUser`: the signed-in user when empty.
  explicit HomeTimeline(Listener listener, std::string currentUser = "");

  // ---- Pages ----
  // The counts and page 1; the badges go at once (new ones come with the
  // counts).
  void loadFirstPage();
  // The page after `pageindex`; false (and nothing asked) while one is on
  // its way, a first page is, or paging has ended.
  bool loadNextPage() { return paging_.loadNext(); }
  FooterState footer() const { return paging_.footer(); }
  bool hasFooter() const { return paging_.footer() != FooterState::Gone; }
  int pageindex() const { return paging_.pageindex(); }
  const std::vector<Section>& sections() const { return sections_; }
  // The row's layout; null for no such row.
  Frame frameAt(int section, int row) const;

  // ---- Badges ----
  const std::string& commentBadge() const { return commentBadge_; }
  const std::string& homepageBadge() const { return homepageBadge_; }
  int badgeNum() const { return badgeNum_; }

  // ---- Marking read ----
  // A cell of an unread entry was built: the next tap sends again.
  void unreadCellBuilt() { number_ = 0; }
  // A tap on the unread entry of `frame`: true when it sent markBlogRead.
  bool tapUnread(const Frame& frame);

  // ---- Rating ----
  bool canRate(const Status& entry) const;
  // The touch at `x` rates the entry: the score now shown, or none when
  // the user may not rate it.
  std::optional<unsigned> rate(const Status& entry, double x);
  // The score the entry's stars show.
  double shownScore(const Status& entry) const;

  // ---- Comments ----
  void deleteComment(const Reply& comment);
  // The comment editor saved a comment: the first page is to load again
  // (the screen starts its header).
  void commentSaved();

  const std::string& currentUser() const { return currentUser_; }

 private:
  void tell(Ending ending) const;
  // The rows of `entries` laid out for `user` (any thread).
  static std::vector<Frame> framesOf(std::vector<Status> entries, const std::string& user);
  void fetch(const PageRequest& request, Paging<Frame>::Done done);
  void paged(const Paging<Frame>::Ending& ending);

  Listener listener_;
  std::string currentUser_;
  TimelineServer server_;
  Paging<Frame> paging_;
  std::vector<Section> sections_;
  // Raised when a first page lands: answers for rows of an earlier list
  // change nothing.
  uint64_t serial_ = 0;
  uint64_t countsSerial_ = 0;
  std::string commentBadge_, homepageBadge_;
  int badgeNum_ = 0;
  int number_ = 0;
  // Scores touched since the page came, by entry id.
  std::map<std::string, double> rated_;
  // Last: rows still being laid out land nowhere once the timeline went.
  platform::WeakPtrFactory<HomeTimeline> weak_{this};
};

}  // namespace nimbra::microblog
