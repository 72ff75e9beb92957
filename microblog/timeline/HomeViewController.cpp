/*
 * Shows the home timeline and turns touches on its entries into timeline calls or new screens. The
 * timeline holds the data; the table methods read sections and frames from it, and each load or
 * action reports back through showEnding, which redraws what changed. Touches arrive with a cell,
 * which frameOf maps back to the timeline's frame before anything acts on it. The badges are drawn
 * on the shared dock, not in this screen's own view.
 */
#include "microblog/timeline/HomeViewController.h"
#include "microblog/editor/EntryEditor.h"

#include <algorithm>

#include "core/Session.h"
#include "microblog/parts/Dock.h"
#include "microblog/entries/models/EntryActions.h"
#include "microblog/entries/EntryTouches.h"
#include "microblog/parts/ScreenParts.h"
#include "microblog/models/StatusTool.h"
#include "microblog/userblog/UserBlogPage.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Localization.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "widgets/AlertView.h"

namespace nimbra::microblog {

using platform::Color;
using platform::Rect;

namespace {

const Color kHeaderGrey = Color::rgb255(169, 169, 169);

}  // namespace

std::shared_ptr<HomeViewController> HomeViewController::self() {
  // Needs a shared_ptr that already owns the screen, so it can't be called from a constructor.
  return std::static_pointer_cast<HomeViewController>(shared_from_this());
}

void HomeViewController::viewDidLoad() {
  platform::ViewController::viewDidLoad();
  auto root = view();
  prepareRoot(root);
  // The screen owns the timeline, which holds this listener; a strong pointer here would make a
  // cycle and neither would be freed.
  std::weak_ptr<HomeViewController> weak = self();
  timeline_ = std::make_unique<HomeTimeline>([weak](const HomeTimeline::Ending& ending) {
    if (auto screen = weak.lock()) screen->showEnding(ending);
  });

  auto parts = addTabParts(root, self(), "Work in Weibo");
  navBar = parts.bar;
  tableView = parts.table;

  wirePulls(self(), *timeline_, tableView);
  // The user's own new entry shows without a pull, wherever it was written.
  pullAgainOn(self(), kEntrySavedNotification);
}

// ---- Endings ---------------------------------------------------------------------

void HomeViewController::showEnding(const HomeTimeline::Ending& ending) {
  using Load = HomeTimeline::Load;
  switch (ending.load) {
    case Load::Counts:
      placeBadges();
      break;
    case Load::FirstPage:
    case Load::NextPage:
      // The rows are redrawn before the pull views settle. Only a first page ends the header's
      // pull, while the footer is set after either kind of page, because both can change whether
      // more is to come.
      if (ending.changed) reload();
      if (ending.load == Load::FirstPage) header->finishLoading(*tableView);
      showFooter(*footer, *tableView, timeline_->footer());
      if (!ending.message.empty()) AlertView::alertWithMessage(ending.message);
      break;
    case Load::MarkRead:
      placeBadges();
      reload();
      break;
    case Load::Rating:
      reload();
      if (!ending.message.empty()) AlertView::alertWithMessage(ending.message);
      break;
    case Load::Delete:
      // Takes down the progress view that StatusCellBtnClick put up before asking for the
      // deletion. It goes first because the message below is shown over the same view.
      platform::ProgressHUD::hideHUDForView(view(), false);
      if (!ending.message.empty()) AlertView::alertHUDWithMessage(ending.message, view());
      break;
    case Load::CommentSaved:
      break;
  }
  // Comes after the switch, so a first page that also asks for a refresh has finished its own pull
  // before the header starts another.
  if (ending.refresh) header->beginLoading();
}

void HomeViewController::reload() {
  // Drops the tap subscriptions of the cells about to be replaced, which would otherwise pile up
  // with each reload. It must precede reloadData: cellForRow adds new ones, and clearing
  // afterwards could drop those.
  cellTaps_.clear();
  tableView->reloadData();
}

void HomeViewController::placeBadges() {
  auto dock = TimelineDock::shared().dock();
  // Takes the old badge away before looking at the text, so a count that became empty leaves no
  // badge behind. Without a dock both badges end up null.
  auto place = [&](std::shared_ptr<platform::BadgeView>& badge, const std::string& text, double x) {
    if (badge) badge->removeFromSuperview();
    badge.reset();
    if (text.empty() || !dock) return;
    badge = std::make_shared<platform::BadgeView>();
    badge->setFont(platform::Font::boldSystemFont(12 * kBadgeScale));
    badge->setText(text);
    // Read only after font and text are set, since the badge's size depends on them; the frame
    // then moves to x without changing that size.
    const auto natural = badge->frame().size;
    badge->setFrame(Rect(x, 0, natural.width, natural.height));
    dock->addSubview(badge);
  };
  place(commentBadge, timeline_->commentBadge(), kCommentBadgeX);
  place(homepageBadge, timeline_->homepageBadge(), kHomepageBadgeX);
  // Shares the comment badge with the other screens through the dock; null when there is nothing
  // to show.
  TimelineDock::shared().Badge = commentBadge;
}

// ---- Table -------------------------------------------------------------------------

int HomeViewController::numberOfSections(platform::TableView&) {
  // The table may ask before viewDidLoad has made the timeline; it then has no sections.
  return timeline_ ? static_cast<int>(timeline_->sections().size()) : 0;
}

int HomeViewController::numberOfRows(platform::TableView&, int section) {
  const auto& sections = timeline_->sections();
  return section >= 0 && static_cast<size_t>(section) < sections.size() ? static_cast<int>(sections[section].size())
                                                                         : 0;
}

double HomeViewController::heightForRow(platform::TableView&, const platform::IndexPath& path) {
  auto frame = timeline_->frameAt(path.section, path.row);
  // A path the timeline has no frame for takes no height.
  return frame ? frame->cellHeight() : 0;
}

platform::View::Ptr HomeViewController::sectionHeader(const std::string& createdate) {
  auto header = std::make_shared<platform::View>(Rect(0, 0, 320, kHeaderHeight));
  header->setBackgroundColor(Color::white());
  for (double x : {0.0, 255.0}) {
    auto line = std::make_shared<platform::View>(Rect(x, 10, 70, 0.5));
    line->setBackgroundColor(kHeaderGrey);
    header->addSubview(line);
  }
  auto icon = std::make_shared<platform::ImageView>(Rect(80, 5, 14, 14));
  icon->setImage(platform::Image::named("riqi.png"));
  header->addSubview(icon);
  auto label = std::make_shared<platform::Label>(Rect(100, 2, 160, 20));
  label->setFont(platform::Font::named("MicrosoftYaHei", 10));
  label->setTextColor(kHeaderGrey);
  label->setBackgroundColor(Color::clear());
  if (!createdate.empty()) {
    // A language that makes the day possessive ("Today's entries") joins
    // its words to the day without the blank.
    const std::string entries = platform::localizedString("Submit content");
    // rfind with position 0 tests the first character only. Words that begin with an apostrophe,
    // such as "'s entries", follow "Today" directly and give "Today's entries"; plain "entries"
    // gets a blank before it.
    label->setText(platform::localizedString("This is") + " " + StatusTool::getDateFromString(createdate) +
                   (entries.rfind('\'', 0) == 0 ? "" : " ") + entries);
  }
  header->addSubview(label);
  return header;
}

platform::View::Ptr HomeViewController::viewForHeader(platform::TableView&, int section) {
  // The section's date is that of its first entry; a section without one gets a header with an
  // empty label.
  auto first = timeline_->frameAt(section, 0);
  return sectionHeader(first ? first->status().createdate : "");
}

platform::TableViewCell::Ptr HomeViewController::cellForRow(platform::TableView&, const platform::IndexPath& path) {
  // A new cell for every row, not one from a reuse queue: the tap added below belongs to one
  // entry, and a reused cell would collect a further tap each time.
  auto cell = StatusCell::create();
  cell->setDelegate(std::weak_ptr<StatusCellDelegate>(self()));
  cell->imageListView->setDelegate(std::weak_ptr<ImageListViewDelegate>(self()));
  auto frame = timeline_->frameAt(path.section, path.row);
  if (!frame) return cell;
  cell->setStatusCellFrame(frame);
  // The score comes from the timeline and not straight from the status, so a redraw shows the
  // value the timeline currently holds for the entry.
  cell->star->setStar(timeline_->shownScore(frame->status()));
  // Only entries marked "0" get the tap that leads to tapUnread; the others answer through their
  // own buttons alone.
  if (frame->status().isnew == "0") {
    auto tap = platform::TapGestureRecognizer::make();
    tap->cancelsTouchesInView = false;  // the cell's buttons still answer
    std::weak_ptr<HomeViewController> weak = self();
    // Weak, because the screen keeps the subscription until the next reload and a strong pointer
    // would keep the cell alive as long.
    std::weak_ptr<StatusCell> weakCell = cell;
    cellTaps_.push_back(tap->addTarget([weak, weakCell](platform::GestureRecognizer&) {
      auto screen = weak.lock();
      auto tapped = weakCell.lock();
      if (screen && tapped) screen->tClick(*tapped);
    }));
    platform::addGestureRecognizer(cell, tap);
    timeline_->unreadCellBuilt();
  }
  return cell;
}

// ---- Touches -------------------------------------------------------------------------

HomeTimeline::Frame HomeViewController::frameOf(const StatusCell& cell) const {
  for (const auto& section : timeline_->sections())
    for (const auto& frame : section)
      if (frame.get() == cell.statusCellFrame().get()) return frame;
  return nullptr;
}

void HomeViewController::tClick(StatusCell& cell) { (void)timeline_->tapUnread(frameOf(cell)); }

void HomeViewController::StatusCellBtnClick(StatusCell& cell, const StatusCellSender& sender,
                                            platform::Button* detail) {
  // The sender's type says what was touched: the text, a button, a comment row, the avatar's tap
  // or the stars. A cell without a current frame is ignored, so a touch on an entry already
  // replaced does nothing.
  auto frame = frameOf(cell);
  if (!frame) return;
  const Status& status = frame->status();
  if (std::holds_alternative<platform::RichTextLabel*>(sender)) return openWholeText(*this, status);
  if (auto* button = std::get_if<platform::Button*>(&sender)) {
    switch ((*button)->tag()) {
      case StatusCell::kCommentTag: return openEditor(EntryActions::commentOn(status, false));
      case StatusCell::kSecretCommentTag: return openEditor(EntryActions::commentOn(status, true));
      case StatusCell::kMorePositionsTag:
        frame->showAllPositions();
        // The frame now shows more positions, and the table learns the row's new height only by
        // asking heightForRow again.
        return reload();
      // Every other tag is taken as one of the entry's position buttons, so a new kind of button
      // needs its own case above.
      default: return openPosition(*this, status, **button);
    }
  }
  if (auto* row = std::get_if<commenView*>(&sender)) {
    // The row is the sender both for its delete button and for a touch on the comment itself;
    // detail tells them apart. Deleting blocks the view with a progress sign that the Delete
    // ending removes, so each deletion has to end in one.
    if (detail && detail->tag() == commenView::kDeleteButtonTag) {
      platform::ProgressHUD::showHUDAddedTo(view(), false);
      timeline_->deleteComment((*row)->reply);
      return;
    }
    std::weak_ptr<HomeViewController> weak = self();
    return toggleReplyMenu(cell, **row, [weak](const CommentRequest& request) {
      if (auto screen = weak.lock()) screen->openEditor(request);
    });
  }
  if (std::holds_alternative<platform::TapGestureRecognizer*>(sender)) {
    if (EntryActions::avatarTarget(status, timeline_->currentUser()) == AvatarTarget::MyBlogTab) {
      auto dock = TimelineDock::shared().dock();
      auto items = dock ? dock->items() : std::vector<std::shared_ptr<DockItem>>();
      // The second item is the own-blog tab. Clicking it switches tabs as a touch on the dock
      // would, instead of pushing a second copy of the blog here.
      if (items.size() > 1) dock->itemClick(*items[1]);
      return;
    }
    auto page = platform::ClassRegistry::shared().create<UserBlogPage>(kUserBlogViewController);
    auto nav = navigationController();
    if (!page || !nav) return;  // the blog page is not part of this build
    // The person is built from the entry's own fields and set before the push, so the page knows
    // whose blog it is when it appears.
    page->setAttentionModel(AttentionModel::initWithDict(platform::Value{{"userid", status.userid},
                                                                         {"username", status.username},
                                                                         {"jobtitle", status.jobtitle},
                                                                         {"imageUrl", status.imageurl}}));
    nav->pushViewController(page->viewController(), true);
    return;
  }
  if (auto* stars = std::get_if<starView*>(&sender)) {
    // The stars change at once, but only when rate returns a score; with none they stay as drawn.
    // The Rating ending later redraws the rows from shownScore.
    if (auto score = timeline_->rate(status, (*stars)->touchPoint.x)) (*stars)->setStar(static_cast<double>(*score));
  }
}

// The CommentSaved case in showEnding draws nothing itself; the list is loaded again only if that
// ending asks for a refresh.
void HomeViewController::writeCommentSuccess() { timeline_->commentSaved(); }

}  // namespace nimbra::microblog
