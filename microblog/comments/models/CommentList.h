#pragma once
// What the comments tab shows, without its views: the entries the server
// lists as commented for the user, page by page, each laid out for the
// comment screen (CommentCellFrame), and what a deletion's answer means.
//
// Pages go as every list's do (models/Paging.h): a page that cannot be
// read (no list, an entry that is no object or has no id) or the server's
// error envelope keeps the list as it was and says why; a failed page is
// asked for again, never skipped; an empty next page with the last-page
// mark ends paging until the next first page; a pull-down during a next
// page leaves the footer ready. A page is read and its rows laid out off
// the main thread.
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "microblog/entries/models/StatusCellFrame.h"
#include "microblog/models/Paging.h"
#include "microblog/models/TimelineServer.h"

namespace nimbra::microblog {

class CommentList {
 public:
  enum class Load { FirstPage, NextPage, Delete, CommentSaved };
  // As HomeTimeline's: redraw when `changed`, stop the load's pull view,
  // start the header when `refresh`, show `message` when not empty.
  struct Ending {
    Ending(Load load, bool changed = false, bool refresh = false, std::string message = "")
        : load(load), changed(changed), refresh(refresh), message(std::move(message)) {}
    Load load;
    bool changed;
    bool refresh;
    std::string message;
  };
  using Listener = std::function<void(const Ending&)>;
  using Frame = std::shared_ptr<CommentCellFrame>;

  // `currentUser`: the signed-in user when empty.
  explicit CommentList(Listener listener, std::string currentUser = "");

  void loadFirstPage() { paging_.loadFirst(); }
  // False (nothing asked) while one is on its way, a first page is, or
  // paging has ended.
  bool loadNextPage() { return paging_.loadNext(); }
  FooterState footer() const { return paging_.footer(); }
  bool hasFooter() const { return paging_.footer() != FooterState::Gone; }
  int pageindex() const { return paging_.pageindex(); }
  const std::vector<Frame>& frames() const { return paging_.rows(); }
  // The row's layout; null for no such row.
  Frame frameAt(int row) const;

  void deleteComment(const Reply& comment);
  // The comment editor saved: the first page is to load again.
  void commentSaved();

  const std::string& currentUser() const { return currentUser_; }

 private:
  void tell(Ending ending) const;
  // The rows of `entries` laid out for `user` (any thread).
  static std::vector<Frame> framesOf(std::vector<Status> entries, const std::string& user);

  Listener listener_;
  std::string currentUser_;
  TimelineServer server_;
  Paging<Frame> paging_;
  // Last: rows still being laid out land nowhere once the list went.
  platform::WeakPtrFactory<CommentList> weak_{this};
};

}  // namespace nimbra::microblog
