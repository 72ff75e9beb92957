#pragma once
// The micro-blog's home timeline, the first tab of the micro-blog: the
// entries of the group "all" under date headers, pulled down for page 1
// again and up for the next page; the unread counts as badges on the dock;
// a tap on an unread entry marks it read. Every touch inside an entry
// acts: comment publicly or privately, answer a comment through its small
// menu, delete one's own recent comment, rate as the author's manager,
// open the author's blog (one's own: the dock's second tab), a position on
// the map and the pictures full screen.
//
// A thin controller over HomeTimeline (pages, sections, badges, marking
// read, scores, deletions) and EntryActions (what a touch opens); it lays
// out, forwards touches and draws what each ending says. Cells are made
// new for every row (StatusCell).
//
// The shown timeline is the tab container's; the dock it badges is the one
// the container registered (TimelineDock), which also keeps the comment
// badge for the comments tab.
//
// Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "microblog/timeline/models/HomeTimeline.h"
#include "microblog/entries/StatusCell.h"
#include "microblog/comments/CommentingScreen.h"
#include "microblog/parts/PullViews.h"
#include "platform/base/Subscription.h"
#include "platform/ui/BadgeView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "widgets/MyNavBar.h"

namespace nimbra::microblog {

class HomeViewController : public CommentingScreen,
                           public platform::TableViewDataSource,
                           public PulledList,
                           public StatusCellDelegate {
 public:
  static constexpr double kHeaderHeight = 25;
  static constexpr double kBadgeScale = 0.7;
  static constexpr double kCommentBadgeX = 265;
  static constexpr double kHomepageBadgeX = 60;
  static constexpr const char* kClassName = "HomeViewController";

  std::string className() const override { return kClassName; }
  void viewDidLoad() override;

  // Null until the view loaded.
  HomeTimeline* model() const { return timeline_.get(); }

  MyNavBar::Ptr navBar;
  std::shared_ptr<platform::TableView> tableView;
  // On the dock while there are counts.
  std::shared_ptr<platform::BadgeView> homepageBadge, commentBadge;

  // ---- Actions ----
  // A tap on the cell of an unread entry.
  void tClick(StatusCell& cell);
  void StatusCellBtnClick(StatusCell& cell, const StatusCellSender& sender, platform::Button* detail) override;
  void writeCommentSuccess() override;

  // TableViewDataSource / TableViewDelegate
  int numberOfSections(platform::TableView& t) override;
  int numberOfRows(platform::TableView& t, int section) override;
  platform::TableViewCell::Ptr cellForRow(platform::TableView& t, const platform::IndexPath& path) override;
  double heightForRow(platform::TableView& t, const platform::IndexPath& path) override;
  double heightForHeader(platform::TableView& t, int section) override { return kHeaderHeight; }
  platform::View::Ptr viewForHeader(platform::TableView& t, int section) override;

  // The header of a section whose first entry was written on `createdate`.
  static platform::View::Ptr sectionHeader(const std::string& createdate);

 private:
  std::shared_ptr<HomeViewController> self();
  void showEnding(const HomeTimeline::Ending& ending);
  void reload();
  void placeBadges();
  HomeTimeline::Frame frameOf(const StatusCell& cell) const;

  std::unique_ptr<HomeTimeline> timeline_;
  // The taps of the unread cells made since the last reload.
  std::vector<platform::Subscription> cellTaps_;
};

}  // namespace nimbra::microblog
