#pragma once
// The comments tab: the entries commented for the user, each with its
// comments, pulled down for page 1 again and up for the next page. From a
// row the user comments on an entry publicly or privately, answers a
// comment through its small menu, deletes his own latest comment of the
// last ten minutes, opens the pictures full screen, unfolds every position
// and opens one on the map. Loading its first page clears the unread-
// comments badge the timeline put on the dock.
//
// A thin controller over CommentList (pages, deletions) and EntryActions
// and EntryTouches (what a touch opens). Cells are made new for every row.
//
// Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "microblog/comments/models/CommentList.h"
#include "microblog/entries/StatusCell.h"
#include "microblog/comments/CommentingScreen.h"
#include "microblog/parts/PullViews.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "widgets/MyNavBar.h"

namespace nimbra::microblog {

class CommentViewController : public CommentingScreen,
                              public platform::TableViewDataSource,
                              public PulledList,
                              public StatusCellDelegate {
 public:
  static void registerClass();
  std::string className() const override { return "CommentViewController"; }
  void viewDidLoad() override;

  // Null until the view loaded.
  CommentList* model() const { return list_.get(); }

  MyNavBar::Ptr navBar;
  std::shared_ptr<platform::TableView> tableView;

  void StatusCellBtnClick(StatusCell& cell, const StatusCellSender& sender, platform::Button* detail) override;
  void writeCommentSuccess() override;

  int numberOfRows(platform::TableView& t, int section) override;
  platform::TableViewCell::Ptr cellForRow(platform::TableView& t, const platform::IndexPath& path) override;
  double heightForRow(platform::TableView& t, const platform::IndexPath& path) override;
  double heightForHeader(platform::TableView& t, int section) override { return 0; }

 private:
  std::shared_ptr<CommentViewController> self();
  void showEnding(const CommentList::Ending& ending);
  void loadFirstPage();
  CommentList::Frame frameOf(const StatusCell& cell) const;

  std::unique_ptr<CommentList> list_;
};

}  // namespace nimbra::microblog
