/*
 * Connects the paged comment list with the table that shows it. Pulls load through CommentList,
 * whose outcomes come back as an Ending to showEnding, which updates table, header, footer and
 * messages. A touch in a row arrives at StatusCellBtnClick, which finds the row's layout by
 * identity and picks the action by the sender's type and the button's tag. The table reads its
 * rows straight from list_, so a change there needs a reloadData to be seen.
 */
#include "microblog/comments/CommentViewController.h"
#include "microblog/Classes.h"

#include "microblog/parts/Dock.h"
#include "microblog/entries/EntryTouches.h"
#include "microblog/parts/ScreenParts.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Localization.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "widgets/AlertView.h"

namespace nimbra::microblog {

using platform::Color;
using platform::Rect;

void CommentViewController::registerClass() {
  platform::ClassRegistry::shared().registerClass<platform::ViewController, CommentViewController>(
      kCommentViewController);
}

std::shared_ptr<CommentViewController> CommentViewController::self() {
  return std::static_pointer_cast<CommentViewController>(shared_from_this());
}

void CommentViewController::viewDidLoad() {
  platform::ViewController::viewDidLoad();
  auto root = view();
  prepareRoot(root);
  std::weak_ptr<CommentViewController> weak = self();
  // The list must exist before wirePulls, which takes it by reference. The screen owns the list,
  // so the callback holds the screen weakly.
  list_ = std::make_unique<CommentList>([weak](const CommentList::Ending& ending) {
    if (auto screen = weak.lock()) screen->showEnding(ending);
  });

  auto parts = addTabParts(root, self(), "Comments To Me");
  navBar = parts.bar;
  tableView = parts.table;

  wirePulls(self(), *list_, tableView, [weak] {
    if (auto screen = weak.lock()) screen->loadFirstPage();
  });
}

// The badge goes as the load starts, before any answer, and so stays away even if the load fails.
void CommentViewController::loadFirstPage() {
  // The unread comments are being read: the timeline's badge goes.
  auto& slot = TimelineDock::shared();
  if (slot.Badge) {
    slot.Badge->setHidden(true);
    slot.Badge->removeFromSuperview();
  }
  list_->loadFirstPage();
}

void CommentViewController::showEnding(const CommentList::Ending& ending) {
  using Load = CommentList::Load;
  switch (ending.load) {
    case Load::FirstPage:
    case Load::NextPage:
      if (ending.changed) tableView->reloadData();
      // Stops the header for a first page whether or not the rows changed, so it doesn't go on
      // loading after a failure.
      if (ending.load == Load::FirstPage) header->finishLoading(*tableView);
      showFooter(*footer, *tableView, list_->footer());
      if (!ending.message.empty()) AlertView::alertWithMessage(ending.message);
      break;
    case Load::Delete:
      // Ends the HUD that StatusCellBtnClick showed, whether or not the deletion worked.
      platform::ProgressHUD::hideHUDForView(view(), true);
      if (!ending.message.empty()) AlertView::alertHUDWithMessage(ending.message, view());
      break;
    case Load::CommentSaved:
      break;
  }
  if (ending.refresh) header->beginLoading();
}

int CommentViewController::numberOfRows(platform::TableView&, int) {
  // No rows before viewDidLoad made the list: heightForRow and cellForRow rely on this and use
  // list_ unchecked.
  return list_ ? static_cast<int>(list_->frames().size()) : 0;
}

double CommentViewController::heightForRow(platform::TableView&, const platform::IndexPath& path) {
  auto frame = list_->frameAt(path.row);
  return frame ? frame->cellHeight() : 0;
}

platform::TableViewCell::Ptr CommentViewController::cellForRow(platform::TableView&, const platform::IndexPath& path) {
  auto cell = StatusCell::create();
  cell->setDelegate(std::weak_ptr<StatusCellDelegate>(self()));
  cell->imageListView->setDelegate(std::weak_ptr<ImageListViewDelegate>(self()));
  if (auto frame = list_->frameAt(path.row)) cell->setStatusCellFrame(frame);
  return cell;
}

CommentList::Frame CommentViewController::frameOf(const StatusCell& cell) const {
  // Compares layouts by address, so a row's number may change without harm. A cell whose layout
  // the list no longer holds gives null, and its touch is ignored. The list's own pointer is
  // returned because showAllPositions changes the layout.
  for (const auto& frame : list_->frames())
    if (frame.get() == cell.statusCellFrame().get()) return frame;
  return nullptr;
}

void CommentViewController::StatusCellBtnClick(StatusCell& cell, const StatusCellSender& sender,
                                               platform::Button* detail) {
  auto frame = frameOf(cell);
  if (!frame) return;
  const Status& status = frame->status();
  if (std::holds_alternative<platform::RichTextLabel*>(sender)) return openWholeText(*this, status);
  if (auto* button = std::get_if<platform::Button*>(&sender)) {
    switch ((*button)->tag()) {
      case StatusCell::kCommentTag: return openEditor(EntryActions::commentOn(status, false));
      case StatusCell::kSecretCommentTag: return openEditor(EntryActions::commentOn(status, true));
      case StatusCell::kMorePositionsTag:
        // The layout must unfold before the reload, which asks heightForRow for the new height.
        frame->showAllPositions();
        return tableView->reloadData();
      // StatusCell sets no tag on its position buttons, so they land here.
      default: return openPosition(*this, status, **button);
    }
  }
  if (auto* row = std::get_if<commenView*>(&sender)) {
    if (detail && detail->tag() == commenView::kDeleteButtonTag) {
      platform::ProgressHUD::showHUDAddedTo(view(), false);
      list_->deleteComment((*row)->reply);
      return;
    }
    std::weak_ptr<CommentViewController> weak = self();
    toggleReplyMenu(
        cell, **row,
        [weak](const CommentRequest& request) {
          if (auto screen = weak.lock()) screen->openEditor(request);
        },
        "Write private rating");
  }
  // Any other sender (the title strip's avatar, the stars) changes nothing here.
}

void CommentViewController::writeCommentSuccess() { list_->commentSaved(); }

}  // namespace nimbra::microblog
