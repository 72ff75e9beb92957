/*
 * Puts the model's news on screen and turns touches in the rows into editors, menus and model
 * calls. viewDidLoad makes the model and its callbacks first, then the views, then the pulls;
 * after that the table's queries read the rows straight from the model, so no copy here can go
 * stale. A touch is matched to its row by the layout object its cell holds, not by position. Saved
 * entries, sent comments and deletions leave the rows alone and start the header's refresh
 * instead.
 */
#include "microblog/myblog/MeViewController.h"
#include "microblog/Classes.h"
#include "microblog/editor/EntryEditor.h"

#include "microblog/parts/Dock.h"
#include "microblog/entries/EntryTouches.h"
#include "microblog/parts/ScreenParts.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Localization.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "widgets/AlertView.h"

namespace nimbra::microblog {

using platform::Color;
using platform::Rect;

void MeViewController::registerClass() {
  platform::ClassRegistry::shared().registerClass<platform::ViewController, MeViewController>(kMeViewController);
}

// Works only while a shared_ptr owns the screen, so it cannot be called from a constructor.
std::shared_ptr<MeViewController> MeViewController::self() {
  return std::static_pointer_cast<MeViewController>(shared_from_this());
}

void MeViewController::viewDidLoad() {
  platform::ViewController::viewDidLoad();
  auto root = view();
  prepareRoot(root);
  // The screen owns the timeline and the timeline owns these callbacks; a strong pointer in them
  // would close a ring and the screen would never be freed.
  std::weak_ptr<MeViewController> weak = self();
  timeline_ = std::make_unique<MyTimeline>();
  timeline_->onChanged = [weak] {
    if (auto screen = weak.lock()) screen->changed();
  };
  timeline_->onLoadEnded = [weak] {
    if (auto screen = weak.lock()) screen->loadEnded();
  };
  timeline_->onEnd = [] { AlertView::alertWithMessage(platform::localizedString("All the data has been loaded")); };
  timeline_->onFailure = [](const std::string& words) { AlertView::alertWithMessage(words); };
  timeline_->onDeleted = [weak](DeleteOutcome outcome) {
    if (auto screen = weak.lock()) screen->deleted(outcome);
  };

  auto parts = addTabParts(root, self(), "My Work Log");
  navBar = parts.bar;
  WeiboTableView = parts.table;

  // Needs both the model and the table, so it stays below the lines that make them.
  wirePulls(self(), *timeline_, WeiboTableView);
  // The user's own new entry shows without a pull, wherever it was written.
  pullAgainOn(self(), kEntrySavedNotification);
}

// ---- What the model says -------------------------------------------------------

void MeViewController::changed() {
  // Cleared before the reload, because cellForRow adds a subscription for every pencil it makes;
  // cleared afterwards, it could drop the taps of the new cells too.
  pencilTaps_.clear();
  WeiboTableView->reloadData();
  showFooter(*footer, *WeiboTableView, timeline_->footer());
}

void MeViewController::loadEnded() {
  // The header spins while a first page is on its way, the footer while a
  // next page is.
  if (!timeline_->firstPageOnItsWay() && header->state() == platform::RefreshState::Loading)
    header->finishLoading(*WeiboTableView);
  // A load that changed nothing gets here without changed() having run, so the footer is brought
  // up to date here as well.
  showFooter(*footer, *WeiboTableView, timeline_->footer());
}

void MeViewController::deleted(DeleteOutcome outcome) {
  // Takes down the HUD that MyWeiboCellBtnClick put up. It comes before the outcome is looked at,
  // so a failed deletion does not leave the HUD standing.
  platform::ProgressHUD::hideHUDForView(view(), true);
  AlertView::alertHUDWithMessage(MyTimeline::deleteWords(outcome), view());
  // The server has the last word: only a deletion it made changes the list.
  if (outcome == DeleteOutcome::Deleted) header->beginLoading();
}

// ---- Table ---------------------------------------------------------------------------

int MeViewController::numberOfRows(platform::TableView&, int) {
  // The table may ask before viewDidLoad has made the model; it then has no rows.
  return timeline_ ? static_cast<int>(timeline_->rows().size()) : 0;
}

double MeViewController::heightForRow(platform::TableView&, const platform::IndexPath& path) {
  const auto& rows = timeline_->rows();
  // An index outside the rows gives height 0, and cellForRow gives a cell without a layout, so
  // neither reads past the vector.
  return path.row >= 0 && static_cast<size_t>(path.row) < rows.size() ? rows[path.row]->cellHeight() : 0;
}

platform::TableViewCell::Ptr MeViewController::cellForRow(platform::TableView&, const platform::IndexPath& path) {
  auto cell = MyWeiboCell::create();
  // Reminding oneself makes no sense: the placeholder's reminder goes.
  cell->noReferView->btn->removeFromSuperview();
  cell->setDelegate(std::weak_ptr<MyWeiboCellDelegate>(self()));
  cell->imageListView->setDelegate(std::weak_ptr<ImageListViewDelegate>(self()));
  const auto& rows = timeline_->rows();
  if (path.row < 0 || static_cast<size_t>(path.row) >= rows.size()) return cell;
  const auto& frame = rows[path.row];
  cell->setMyWeiboCellFrame(frame);
  // The pencil is added per cell, after the layout is set, and only for a day the layout class
  // calls fillable; other placeholders stay without one.
  if (MyWeiboCellFrame::fillable(frame->status())) {
    auto pencil = std::make_shared<platform::ImageView>(kPencilFrame);
    pencil->setTag(kPencilTag);
    pencil->setImage(platform::Image::named("blog_edit.png"));
    pencil->setUserInteractionEnabled(true);
    auto tap = platform::TapGestureRecognizer::make();
    std::weak_ptr<MeViewController> weak = self();
    // The screen keeps the handler in pencilTaps_ until the next reload, so a strong pointer here
    // could keep a discarded cell alive that long.
    std::weak_ptr<MyWeiboCell> weakCell = cell;
    pencilTaps_.push_back(tap->addTarget([weak, weakCell](platform::GestureRecognizer& recogniser) {
      auto screen = weak.lock();
      auto tapped = weakCell.lock();
      // Acting on the Ended state alone keeps other states of the same tap from opening an editor
      // too.
      if (screen && tapped && recogniser.state() == platform::GestureState::Ended) screen->noReferbtnClick(*tapped);
    }));
    platform::addGestureRecognizer(pencil, tap);
    cell->noReferView->addSubview(pencil);
  }
  return cell;
}

// ---- Touches ---------------------------------------------------------------------------

void MeViewController::MyWeiboCellBtnClick(MyWeiboCell& cell, const MyWeiboCellSender& sender,
                                           platform::Button* detail) {
  const auto& layout = cell.myWeiboCellFrame();
  // This lookup also covers a cell without a layout: the rows' frames come from make_shared and
  // are never null, so a null pointer matches no row and the dereference below is not reached.
  const auto index = timeline_->indexOf(layout.get());
  if (!index) return;  // a row of a list since replaced
  const Status& status = layout->status();
  if (std::holds_alternative<platform::RichTextLabel*>(sender)) return openWholeText(*this, status);
  if (auto* button = std::get_if<platform::Button*>(&sender)) {
    switch ((*button)->tag()) {
      case MyWeiboCell::kCommentTag: return openEditor(MyTimeline::commentOn(status, false));
      case MyWeiboCell::kSecretCommentTag: return openEditor(MyTimeline::commentOn(status, true));
      case MyWeiboCell::kEditTag:
        openEntryEditor(navigationController(), EntryKind::Edit, status,
                        std::weak_ptr<EntryEditorHost>(self()));
        return;
      // No server call: the model unfolds the layout and calls onChanged, which reloads the table
      // before this returns.
      case MyWeiboCell::kMorePositionsTag: return timeline_->showAllPositions(*index);
      // Any tag not listed above is taken for a position, so a new kind of button needs its own
      // case.
      default: return openPosition(*this, status, **button);
    }
  }
  if (auto* row = std::get_if<commenView*>(&sender)) {
    if (detail && detail->tag() == commenView::kDeleteButtonTag) {
      // Stays up until deleted() hides it, which the model's onDeleted triggers.
      platform::ProgressHUD::showHUDAddedTo(view(), false);
      timeline_->deleteComment((*row)->reply);
      return;
    }
    // The small menu can still be open when the screen goes, so its choice looks the screen up
    // again.
    std::weak_ptr<MeViewController> weak = self();
    toggleReplyMenu(cell.commentArray, **row, [weak](const CommentRequest& request) {
      if (auto screen = weak.lock()) screen->openEditor(request);
    });
  }
  // The placeholder's reminder is not offered on one's own log.
}

void MeViewController::noReferbtnClick(MyWeiboCell& cell) {
  const auto& layout = cell.myWeiboCellFrame();
  // The layout is tested first because the call below reads its status. A day that has left the
  // list opens nothing.
  if (!layout || !timeline_->indexOf(layout.get())) return;
  openEntryEditor(navigationController(), EntryKind::MissedDay, layout->status(),
                  std::weak_ptr<EntryEditorHost>(self()));
}

void MeViewController::writeCommentSuccess() { header->beginLoading(); }

// Answers for both kinds of editor opened here, Edit and MissedDay, since the screen passes itself
// as host to each.
void MeViewController::entrySaved() { header->beginLoading(); }

}  // namespace nimbra::microblog
