#pragma once
// The own work log's rows and paging, without a window: the days as
// layouts (MyWeiboCellFrame), the server's date cursor, and whether the
// load-more footer is offered.
//
// - Pages go as every list's do (models/Paging.h), by the server's date
//   cursor: a first page replaces every row and offers the footer again; a
//   next page sends the latest cursor and its days are appended; an empty
//   next page marked last ends paging (told once, the footer goes); a page
//   sent without a cursor has no page after it; a failure changes neither
//   rows nor cursor and is told in words; a pull-down during a next page
//   leaves the footer ready.
// - A deletion of one's own comment is told with its outcome; the screen
//   loads the first page again after one the server made ("status" "1")
//   only: the server has the last word.
//
// Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "microblog/entries/models/EntryActions.h"
#include "microblog/myblog/models/MyBlogServer.h"
#include "microblog/entries/models/MyWeiboCellFrame.h"
#include "microblog/models/Paging.h"

namespace nimbra::microblog {

// How a deletion of a comment ended, and the words the user reads.
enum class DeleteOutcome { Deleted, NewerComments, TooOld, Failed };

class MyTimeline {
 public:
  using Frame = std::shared_ptr<MyWeiboCellFrame>;

  // `currentUser`: the signed-in user (the session's, when empty).
  explicit MyTimeline(std::string currentUser = {});

  // ---- Decisions for a tap ----
  // The comment editor's request for a comment on `entry`, public or
  // private (the timeline's requests: one comment editor for every list).
  static CommentRequest commentOn(const Status& entry, bool privately);
  // An answer to `comment`, public or private, addressed "@name".
  static CommentRequest answerTo(const Reply& comment, bool privately);
  // Where a position row opens the map: none for a text that is not two
  // numbers (either order of the pair is read).
  static std::optional<platform::LocationCoordinate> mapPosition(const LocationModel& position);
  // What the deletion's answer means: "status" "1" deleted, "-1" newer
  // comments exist, any other value too old; no answer a failure.
  static DeleteOutcome readDelete(const platform::Result<DeleteStatus>& answer);
  static std::string deleteWords(DeleteOutcome outcome);
  static BlogOperation delComment(const Reply& comment) { return MyBlogServer::delComment(comment); }

  // The rows of a page of days laid out for `user` (any thread; a
  // colleague's days are laid out alike).
  static Page<Frame> framesOf(const BlogDaysPage& page, const std::string& user);

  const std::string& currentUser() const { return currentUser_; }
  const std::vector<Frame>& rows() const { return paging_.rows(); }
  // The row of `frame`; none when it is no longer listed.
  std::optional<size_t> indexOf(const MyWeiboCellFrame* frame) const;
  const std::optional<std::string>& enddatestr() const { return paging_.cursor(); }
  FooterState footer() const { return paging_.footer(); }
  bool footerOffered() const { return paging_.footer() != FooterState::Gone; }
  bool loading() const { return paging_.loading() || deleting_ > 0; }
  bool firstPageOnItsWay() const { return paging_.firstOnItsWay(); }

  void loadFirstPage() { paging_.loadFirst(); }
  // False (nothing sent) while paging has ended, a next page or a first
  // page is on its way.
  bool loadNextPage() { return paging_.loadNext(); }
  // The more-positions button of row `index`.
  void showAllPositions(size_t index);
  // Deletes one's own `comment`; the outcome goes to onDeleted.
  void deleteComment(const Reply& comment);

  // Told after every change of the rows or the footer.
  std::function<void()> onChanged;
  // Told once when paging ends ("All the data has been loaded").
  std::function<void()> onEnd;
  // Told when a page failed, with the words.
  std::function<void(const std::string&)> onFailure;
  // Told when a load ends, whatever its outcome (the refresh views stop).
  std::function<void()> onLoadEnded;
  // Told how a deletion ended.
  std::function<void(DeleteOutcome)> onDeleted;

 private:
  void changed() {
    if (onChanged) onChanged();
  }

  void paged(const Paging<Frame>::Ending& ending);

  std::string currentUser_;
  int deleting_ = 0;
  // Last: calls still out end unheard when the timeline goes.
  MyBlogServer server_;
  Paging<Frame> paging_;
  // Last: rows still being laid out land nowhere once the timeline went.
  platform::WeakPtrFactory<MyTimeline> weak_{this};
};

}  // namespace nimbra::microblog
