/*
 * Shows a paged list of followers and opens the blog of a tapped one. viewDidLoad makes the model
 * list_ first, then the bar, the table and the pull views, and ends by starting the header, which
 * asks the model for the first page. From then on pulls and taps go to list_, and the results come
 * back through one callback into showEnding, which updates the table and the pull views, shows a
 * message or pushes the next screen. The rows stay in list_, and the table methods read them
 * afresh on each call.
 */
#include "microblog/people/AttentionMeViewController.h"
#include "microblog/parts/PullViews.h"

#include "home/services/MicroBlog.h"
#include "microblog/parts/MyattentionCell.h"
#include "microblog/userblog/NoStatusViewController.h"
#include "microblog/parts/ScreenParts.h"
#include "microblog/userblog/UserBlogPage.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Localization.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Screen.h"
#include "widgets/AlertView.h"

namespace nimbra::microblog {

using platform::Color;
using platform::Rect;

void AttentionMeViewController::registerClass() {
  platform::ClassRegistry::shared().registerClass<platform::ViewController, AttentionMeViewController>(
      services::classname::kAttentionMeViewController);
}

std::shared_ptr<AttentionMeViewController> AttentionMeViewController::self() {
  return std::static_pointer_cast<AttentionMeViewController>(shared_from_this());
}

void AttentionMeViewController::viewDidLoad() {
  platform::ViewController::viewDidLoad();
  const double width = platform::Screen::width();
  const double height = platform::Screen::height();
  auto root = view();
  prepareRoot(root);
  // The model and the pull views belong to this screen, so their callbacks hold it weakly: a
  // strong pointer would make a cycle and keep the screen alive. An ending that comes too late
  // finds it gone and does nothing.
  std::weak_ptr<AttentionMeViewController> weak = self();
  list_ = std::make_unique<FollowersList>([weak](const FollowersList::Ending& ending) {
    if (auto screen = weak.lock()) screen->showEnding(ending);
  });

  navBar = addBackBar(root, platform::localizedString("Be Concerned Persons"), weak);
  // Taken from the finished bar: with a 20-point strip and a 44-point bar the top is 64, and on a
  // screen 568 high the list gets 504.
  const double top = navBar->frame().maxY();
  AttentionMeTabelView = addList(root, Rect(0, top, 320, height - top), self());

  header = pullHeader(width, AttentionMeTabelView);
  header->onRefresh = [weak] {
    if (auto screen = weak.lock()) screen->list_->loadFirstPage();
  };
  footer = pullFooter(width, AttentionMeTabelView);
  footer->onRefresh = [weak] {
    auto screen = weak.lock();
    // Refused (one on its way, a first page on its way): the footer shows so.
    if (screen && !screen->list_->loadNextPage())
      showFooter(*screen->footer, *screen->AttentionMeTabelView, screen->list_->footer());
  };
  // The first page loads at once.
  header->beginLoading();
}

void AttentionMeViewController::viewWillAppear(bool) {
  if (auto nav = navigationController()) nav->setNavigationBarHidden(true);
}

void AttentionMeViewController::backClick() {
  if (auto nav = navigationController()) nav->popViewController(true);
}

void AttentionMeViewController::showEnding(const FollowersList::Ending& ending) {
  using Load = FollowersList::Load;
  switch (ending.load) {
    case Load::FirstPage:
    case Load::NextPage:
      if (ending.changed) AttentionMeTabelView->reloadData();
      // The header is ended even when nothing changed or a message came, or it would go on
      // spinning. A next page did not start it.
      if (ending.load == Load::FirstPage) header->finishLoading(*AttentionMeTabelView);
      // Runs after either load: a new first page can bring back the footer that the end of paging
      // took off the table.
      showFooter(*footer, *AttentionMeTabelView, list_->footer());
      if (!ending.message.empty()) AlertView::alertWithMessage(ending.message);
      break;
    case Load::Open:
      // Takes down the progress view that didSelectRow put up, before a message is shown over the
      // same table and before another screen is pushed.
      platform::ProgressHUD::hideHUDForView(AttentionMeTabelView, true);
      if (!ending.message.empty()) AlertView::alertHUDWithMessage(ending.message, AttentionMeTabelView);
      openDestination(ending.destination);
      break;
  }
}

// Turns the outcome of a tap into a screen. A destination that holds neither a Blog nor a
// ClosedBlog matches no branch, and the list stays in front.
void AttentionMeViewController::openDestination(const FollowersList::Destination& destination) {
  auto nav = navigationController();
  if (!nav) return;
  if (auto* blog = std::get_if<FollowersList::Blog>(&destination)) {
    auto page = platform::ClassRegistry::shared().create<UserBlogPage>(kUserBlogViewController);
    if (!page) return;  // the blog page is not part of this build
    page->setAttentionModel(blog->person);
    nav->pushViewController(page->viewController(), false);
  } else if (auto* closed = std::get_if<FollowersList::ClosedBlog>(&destination)) {
    auto page = std::make_shared<NoStatusViewController>();
    page->status = closed->status;
    page->userid = closed->userid;
    page->username = closed->username;
    nav->pushViewController(page, false);
  }
}

// ---- Table -------------------------------------------------------------------------

int AttentionMeViewController::numberOfRows(platform::TableView&, int) {
  return list_ ? static_cast<int>(list_->rows().size()) : 0;
}

double AttentionMeViewController::heightForRow(platform::TableView&, const platform::IndexPath&) {
  return MyattentionCell::kHeight;
}

platform::TableViewCell::Ptr AttentionMeViewController::cellForRow(platform::TableView& table,
                                                                   const platform::IndexPath& path) {
  auto cell = std::dynamic_pointer_cast<MyattentionCell>(table.dequeueReusableCell(kCellIdentifier));
  if (!cell) cell = MyattentionCell::initWithStyle(platform::TableViewCellStyle::Default, kCellIdentifier);
  // A row past the end gets an unfilled cell instead of reading outside the rows: with 3 rows, row
  // 3 returns here.
  if (path.row < 0 || static_cast<size_t>(path.row) >= list_->rows().size()) return cell;
  const AttentionModel& person = *list_->rows()[static_cast<size_t>(path.row)];
  // Fills every part, the mark too: a reused cell keeps nothing of its last row.
  cell->fill(person);
  return cell;
}

void AttentionMeViewController::didSelectRow(platform::TableView& table, const platform::IndexPath& path) {
  table.deselectRow(path, false);
  if (path.row < 0) return;
  if (list_->open(static_cast<size_t>(path.row)))
    platform::ProgressHUD::showHUDAddedTo(AttentionMeTabelView, true);
}

void AttentionMeViewController::scrollViewDidScroll(platform::ScrollView& s) {
  // addList makes this screen the table's delegate before the pull views exist, so either pointer
  // may still be null when a scroll arrives.
  if (header) header->scrollViewDidScroll(s);
  if (footer) footer->scrollViewDidScroll(s);
}

void AttentionMeViewController::scrollViewDidEndDragging(platform::ScrollView& s, bool) {
  if (header) header->scrollViewDidEndDragging(s);
  if (footer) footer->scrollViewDidEndDragging(s);
}

}  // namespace nimbra::microblog
