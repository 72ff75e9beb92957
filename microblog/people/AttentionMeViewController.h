#pragma once
// "Be Concerned Persons": the people who follow the user, which the
// personal centre pushes. Pulled down it loads page 1 again, pulled up the
// next page; a tapped row opens the person's blog, or the closed-blog page
// when the server will not show it.
//
// A thin controller over FollowersList: it lays out, forwards the pulls and
// taps, and shows what each ending says.
//
// Main thread only.
#include <memory>
#include <string>

#include "microblog/people/models/FollowersList.h"
#include "platform/ui/RefreshControls.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "widgets/MyNavBar.h"

namespace nimbra::microblog {

class AttentionMeViewController : public platform::ViewController,
                                  public platform::TableViewDataSource,
                                  public platform::TableViewDelegate {
 public:
  static constexpr const char* kCellIdentifier = "ID";

  static void registerClass();
  std::string className() const override { return "AttentionMeViewController"; }
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  // Null until the view loaded.
  FollowersList* model() const { return list_.get(); }

  void backClick();

  MyNavBar::Ptr navBar;
  std::shared_ptr<platform::TableView> AttentionMeTabelView;
  std::shared_ptr<platform::RefreshHeaderView> header;
  std::shared_ptr<platform::RefreshFooterView> footer;

  // TableViewDataSource / TableViewDelegate
  int numberOfRows(platform::TableView& t, int section) override;
  platform::TableViewCell::Ptr cellForRow(platform::TableView& t, const platform::IndexPath& path) override;
  double heightForRow(platform::TableView& t, const platform::IndexPath& path) override;
  void didSelectRow(platform::TableView& t, const platform::IndexPath& path) override;
  void scrollViewDidScroll(platform::ScrollView& s) override;
  void scrollViewDidEndDragging(platform::ScrollView& s, bool willDecelerate) override;

 private:
  std::shared_ptr<AttentionMeViewController> self();
  void showEnding(const FollowersList::Ending& ending);
  void openDestination(const FollowersList::Destination& destination);

  std::unique_ptr<FollowersList> list_;
};

}  // namespace nimbra::microblog
