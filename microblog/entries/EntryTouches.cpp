/*
 * Carries out what a touch inside an entry cell asks for: a comment row's answer menu, the map,
 * the picture browser or the whole text's page. The functions keep no state of their own; whether
 * a menu is open is read from the comment row itself. What to show is worked out from the entry,
 * the grid or the touched view, and the result is then presented, pushed or shown, or nothing
 * happens when a needed piece is absent.
 */
#include "microblog/entries/EntryTouches.h"

#include "home/InMapViewController.h"
#include "microblog/entries/EntryTextViewController.h"
#include "microblog/entries/PhotoBrowser.h"
#include "platform/base/Localization.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

namespace nimbra::microblog {

void toggleReplyMenu(StatusCell& cell, commenView& row, std::function<void(const CommentRequest&)> openEditor,
                     const char* privateTitleKey) {
  toggleReplyMenu(cell.commentArray, row, std::move(openEditor), privateTitleKey);
}

void toggleReplyMenu(const std::vector<std::shared_ptr<commenView>>& rows, commenView& row,
                     std::function<void(const CommentRequest&)> openEditor, const char* privateTitleKey) {
  // Read before anything changes; a row without a comentButton counts as closed.
  const bool open = row.comentButton && row.comentButton->isSelected();
  if (open) {
    closeReplyMenu(row);
  } else {
    // Makes the handler for one kind of answer. The handlers run after this function has returned,
    // so each holds its own copy of openEditor. privateTitleKey is copied only as a pointer and
    // must stay valid as long as the menu can be used, as a string literal does.
    auto answer = [openEditor, privateTitleKey](bool privately) {
      return [openEditor, privateTitleKey, privately](commenView& answered) {
        // The request is made while the menu is still up, then the menu closes, and the editor
        // opens last.
        CommentRequest request = EntryActions::answerTo(answered.reply, privately);
        if (privately) request.title = platform::localizedString(privateTitleKey);
        closeReplyMenu(answered);
        if (openEditor) openEditor(request);
      };
    };
    openReplyMenu(row, answer(false), answer(true));
  }
  // Only rows that have a buttonView are closed, and the touched row is left out because it was
  // dealt with above.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it)
    if (it->get() != &row && (*it)->buttonView) closeReplyMenu(**it);
}

void openPosition(platform::ViewController& presenter, const Status& status, platform::Button& row) {
  auto label = std::dynamic_pointer_cast<platform::Label>(row.viewWithTag(StatusCell::kPositionLabelTag));
  if (!label) return;
  // Every position, also those the cell does not show yet.
  auto positions = status.locationList;
  // Appended to a copy, so the status itself stays unchanged. The row is matched by its label's
  // words, not by its place in the list.
  for (const auto& shown : status.locationArray) positions.push_back(shown);
  auto point = EntryActions::positionForRow(positions, label->text());
  if (!point) return;
  auto map = std::make_shared<InMapViewController>(point->title, static_cast<float>(point->coordinate.latitude),
                                                   static_cast<float>(point->coordinate.longitude));
  presenter.presentViewController(map, true);
}

void openPhotos(ImageListView& grid, platform::ImageView& tapped) {
  auto browser = PhotoBowserViewController::create();
  // The thumbnails' tags count from 1 in the order of imageURLs(), which has an empty entry for a
  // picture that cannot be loaded, so the third thumbnail still stands for the third entry.
  const auto opening = EntryActions::photos(grid.imageURLs(), tapped.convertRect(tapped.bounds(), nullptr),
                                            static_cast<int>(tapped.tag()));
  browser->setPhotoList(opening.photos);
  browser->setCurrentIndex(opening.currentIndex);
  browser->show();
}

void openWholeText(platform::ViewController& from, const Status& entry) {
  if (auto nav = from.navigationController())
    nav->pushViewController(std::make_shared<EntryTextViewController>(entry), true);
}

}  // namespace nimbra::microblog
