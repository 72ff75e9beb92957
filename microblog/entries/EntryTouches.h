#pragma once
// What the screens that list entries do alike with a touch inside an
// entry cell: the answer menu of a comment row (one open per cell), a
// position row opening the map, a thumbnail opening the picture browser,
// a text cut at its bound opening its whole text.
// What each opens is EntryActions'; these only show it.
//
// Main thread only.
#include <functional>
#include <memory>
#include <vector>

#include "microblog/entries/models/EntryActions.h"
#include "microblog/entries/StatusCell.h"
#include "platform/ui/ViewController.h"

namespace nimbra::microblog {

// Opens `row`'s answer menu or, when open, closes it; in both cases every
// other row of the cell closes its menu. A menu button closes the menu
// and hands the answer's request to `openEditor`; the private answer is
// titled by `privateTitleKey`.
void toggleReplyMenu(StatusCell& cell, commenView& row, std::function<void(const CommentRequest&)> openEditor,
                     const char* privateTitleKey = "Write private comment");
// The same among `rows`, the comment rows of one entry of any cell.
void toggleReplyMenu(const std::vector<std::shared_ptr<commenView>>& rows, commenView& row,
                     std::function<void(const CommentRequest&)> openEditor,
                     const char* privateTitleKey = "Write private comment");

// The map of the position whose row is `row` (its label of tag 11),
// presented by `presenter`; nothing for a row whose text is no position.
void openPosition(platform::ViewController& presenter, const Status& status, platform::Button& row);

// The browser over every picture of `grid`, on the tapped one.
void openPhotos(ImageListView& grid, platform::ImageView& tapped);

// The whole text of `entry` on its own page, pushed onto `from`'s stack
// (a row shows a text up to its bound).
void openWholeText(platform::ViewController& from, const Status& entry);

}  // namespace nimbra::microblog
