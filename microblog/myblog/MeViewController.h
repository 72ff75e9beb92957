#pragma once
// The micro-blog's second tab: the user's own work log, one row a work
// day, newest first, pulled down for the first page again and up for the
// days before. A day shows its entry or the empty-day placeholder; from a
// row the user comments on the entry publicly or privately, answers a
// comment through its small menu, deletes his own latest comment of the
// last ten minutes, edits an entry written fewer than four days ago,
// writes the missing entry of a day up to a week back (the pencil on the
// placeholder), opens the pictures full screen, unfolds every position
// and opens one on the map. Every saved entry, comment or deletion loads
// the first page again.
//
// A thin controller over MyTimeline (rows, cursor, paging, deletions) and
// EntryActions / EntryTouches (what a touch opens): it lays out, forwards
// touches and shows what the model says. Cells are made new for every row
// (MyWeiboCell). The placeholder's reminder is not offered here: reminding
// oneself makes no sense.
//
// Registered by class name ("MeViewController") for the tab container.
//
// Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "microblog/editor/EntryEditor.h"
#include "microblog/myblog/models/MyTimeline.h"
#include "microblog/entries/MyWeiboCell.h"
#include "microblog/comments/CommentingScreen.h"
#include "microblog/parts/PullViews.h"
#include "platform/base/Subscription.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "widgets/MyNavBar.h"

namespace nimbra::microblog {

class MeViewController : public CommentingScreen,
                         public platform::TableViewDataSource,
                         public PulledList,
                         public MyWeiboCellDelegate,
                         public EntryEditorHost {
 public:
  // The pencil on a day that may still be written.
  static constexpr platform::Rect kPencilFrame{190, 17, 16, 16};
  static constexpr int kPencilTag = 31;

  static void registerClass();
  std::string className() const override { return "MeViewController"; }
  void viewDidLoad() override;

  // Null until the view loaded.
  MyTimeline* model() const { return timeline_.get(); }

  MyNavBar::Ptr navBar;
  std::shared_ptr<platform::TableView> WeiboTableView;

  // ---- Touches ----
  void MyWeiboCellBtnClick(MyWeiboCell& cell, const MyWeiboCellSender& sender, platform::Button* detail) override;
  // The pencil of `cell`'s placeholder: the entry of that day.
  void noReferbtnClick(MyWeiboCell& cell);

  // ---- Answers of the editors: the first page again ----
  void writeCommentSuccess() override;
  void entrySaved() override;

  // TableViewDataSource / TableViewDelegate
  int numberOfRows(platform::TableView& t, int section) override;
  platform::TableViewCell::Ptr cellForRow(platform::TableView& t, const platform::IndexPath& path) override;
  double heightForRow(platform::TableView& t, const platform::IndexPath& path) override;
  double heightForHeader(platform::TableView& t, int section) override { return 0; }

 private:
  std::shared_ptr<MeViewController> self();
  void loadEnded();
  void changed();
  void deleted(DeleteOutcome outcome);

  std::unique_ptr<MyTimeline> timeline_;
  // The pencils' taps of the cells made since the last reload.
  std::vector<platform::Subscription> pencilTaps_;
};

}  // namespace nimbra::microblog
