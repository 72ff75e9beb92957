#pragma once
// One colleague's blog: a bar with his name and the follow button, a strip
// of three segments with his counts (entries, whom he follows, who follows
// him) and under it three lists side by side in a pager that only the
// segments move: his days (entry cells, newest first, paged back in time)
// and the two people lists, ten a page, whose rows open that person's blog,
// the user's own blog tab or the page of a closed blog.
//
// From a day the user comments on the entry publicly or privately, answers
// a comment through its small menu, deletes his own latest comment of the
// last ten minutes, opens a position on the map and the pictures full
// screen, and reminds the colleague of a missed day of the last week (the
// button then reads "Alerted" in red until the row is made again). A
// written or deleted comment shows with the first page of days again.
//
// A thin controller over UserBlog: it lays out, forwards touches and
// pulls, and shows what each ending says. Every showing puts a new pull
// header and footer on each list (one of each per list at any time) and
// reloads the first page of days; a people list loads when its segment is
// first chosen.
//
// Made by class name ("UserBlogViewController") by the attention lists and
// the timeline's authors, given the person, and pushed.
//
// Main thread only.
#include <array>
#include <memory>
#include <optional>
#include <string>

#include "microblog/entries/MyWeiboCell.h"
#include "microblog/userblog/models/UserBlog.h"
#include "microblog/userblog/UserBlogPage.h"
#include "microblog/comments/CommentingScreen.h"
#include "platform/base/Subscription.h"
#include "platform/ui/RefreshControls.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "widgets/MyNavBar.h"

namespace platform {
class Button;
class Label;
}  // namespace platform

namespace nimbra::microblog {

class UserBlogViewController : public CommentingScreen,
                               public UserBlogPage,
                               public platform::TableViewDataSource,
                               public platform::TableViewDelegate,
                               public MyWeiboCellDelegate {
 public:
  static constexpr const char* kCellIdentifier = "myattentionCell";
  static constexpr platform::Rect kFollowButtonFrame{250, 5, 70, 34};
  static constexpr double kStripHeight = 44;
  static constexpr double kSegmentWidth = 106;

  static void registerClass();
  std::string className() const override { return "UserBlogViewController"; }

  // UserBlogPage: the opener's inputs, set before the push.
  std::shared_ptr<platform::ViewController> viewController() override { return shared_from_this(); }
  void setAttentionModel(AttentionModel::Ptr person) override { attentionModel = std::move(person); }
  void setStatus(std::optional<Status> entry) { status = std::move(entry); }
  AttentionModel::Ptr attentionModel;
  std::optional<Status> status;

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;

  // Null until the view loaded.
  UserBlog* model() const { return blog_.get(); }

  void backClick();
  // A segment's button (0, 1, 2).
  void buttonClick(int segment);
  void attentionBtnClick();

  MyNavBar::Ptr navBar;
  std::shared_ptr<platform::Button> attentionBtn;
  std::shared_ptr<platform::View> toolbarView;
  std::array<std::shared_ptr<platform::Button>, 3> segmentButtons;
  std::shared_ptr<platform::Label> numLabel, numLabel1, numLabel2, weiboLabel, nameLabel, nameLabel2;
  std::shared_ptr<platform::ScrollView> ScrollView;
  std::shared_ptr<platform::TableView> WeiboTableView, MyattentionTableView, AttentionMeTabelView;
  // The pull views of the three lists, made anew at every showing.
  std::shared_ptr<platform::RefreshHeaderView> WeiboHeader, MyAttentionHeader, AttentionHeader;
  std::shared_ptr<platform::RefreshFooterView> WeiboFooter, MyAttentionFooter, AttentionFooter;

  // ---- Touches of a day ----
  void MyWeiboCellBtnClick(MyWeiboCell& cell, const MyWeiboCellSender& sender, platform::Button* detail) override;
  // The editor saved: the first page of days again.
  void writeCommentSuccess() override;

  // TableViewDataSource / TableViewDelegate (all three tables)
  int numberOfRows(platform::TableView& t, int section) override;
  platform::TableViewCell::Ptr cellForRow(platform::TableView& t, const platform::IndexPath& path) override;
  double heightForRow(platform::TableView& t, const platform::IndexPath& path) override;
  double heightForHeader(platform::TableView&, int) override { return 0; }
  void didSelectRow(platform::TableView& t, const platform::IndexPath& path) override;
  void scrollViewDidScroll(platform::ScrollView& s) override;
  void scrollViewDidEndDragging(platform::ScrollView& s, bool willDecelerate) override;

 protected:
  // The cell of a day, this page the delegate of it, its empty day and
  // its pictures.
  std::shared_ptr<MyWeiboCell> dayCell(const UserBlog::Frame& frame);
  std::shared_ptr<UserBlogViewController> self();

 private:
  struct Pulls {
    std::shared_ptr<platform::RefreshHeaderView>* header;
    std::shared_ptr<platform::RefreshFooterView>* footer;
  };
  std::optional<Pulls> pullsOf(const platform::ScrollView& s);
  std::shared_ptr<platform::TableView> tableOf(PeopleKind kind) const;
  void attachPulls();
  void showEnding(const UserBlog::Ending& ending);
  void showHeader();
  void openDestination(const UserBlog::Destination& destination);
  // The session's drawer (services::SideDrawer) when this page's stack
  // holds it (the page was reached from the personal centre), else null.
  std::shared_ptr<platform::ViewController> drawerOnStack() const;

  void reminded(const UserBlog::Ending& ending);

  std::unique_ptr<UserBlog> blog_;
  platform::Subscription followAction_;
  std::array<platform::Subscription, 3> segmentActions_;
};

}  // namespace nimbra::microblog
