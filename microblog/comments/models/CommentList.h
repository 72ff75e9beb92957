#pragma once
// What the comments tab shows, without its views: the entries the server
// lists as commented for the user, page by page, each laid out for the
// comment screen (CommentCellFrame), and what a deletion's answer means.
//
// A page that cannot be read (no list, an entry that is no object or has
// no id) or the server's error envelope ends only the refreshing: the
// list stays as it was and paging goes on. `pageindex` is the last page
// that arrived, so a failed page is asked for again, never skipped. An
// empty next page with the last-page mark ends paging until the next
// first page. A next page of a list replaced meanwhile is dropped.
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "microblog/entries/models/StatusCellFrame.h"
#include "microblog/timeline/models/TimelineServer.h"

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

  void loadFirstPage();
  // False (nothing asked) while one is on its way or paging has ended.
  bool loadNextPage();
  bool hasFooter() const { return footer_; }
  int pageindex() const { return pageindex_; }
  const std::vector<Frame>& frames() const { return frames_; }
  // The row's layout; null for no such row.
  Frame frameAt(int row) const;

  void deleteComment(const Reply& comment);
  // The comment editor saved: the first page is to load again.
  void commentSaved();

  const std::string& currentUser() const { return currentUser_; }

 private:
  void tell(Ending ending) const;
  std::vector<Frame> framesOf(std::vector<Status> entries) const;

  Listener listener_;
  std::string currentUser_;
  TimelineServer server_;
  std::vector<Frame> frames_;
  int pageindex_ = 1;
  bool footer_ = true;
  bool nextPageOnItsWay_ = false;
  uint64_t serial_ = 0;
};

}  // namespace nimbra::microblog
