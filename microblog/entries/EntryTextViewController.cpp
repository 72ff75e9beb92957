/*
 * Shows one entry's whole text as a table with a row for each block. viewDidLoad builds the bar,
 * the list and the "Loading" label and then starts text_.load; when that is done, loaded() hides
 * the label and reloads the table, whose row count, heights and cells are all read from
 * text_.blocks(). The blocks are laid out for the screen's width less both margins, and the cells
 * must be drawn at that same width for the heights to fit.
 */
#include "microblog/entries/EntryTextViewController.h"

#include "microblog/entries/models/StatusCellFrame.h"
#include "microblog/parts/ScreenParts.h"
#include "platform/base/Localization.h"
#include "platform/graphics/Font.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "widgets/TextBlocks.h"

namespace nimbra::microblog {

using platform::Color;
using platform::Rect;

namespace {

constexpr const char* kCellIdentifier = "EntryTextBlock";

}  // namespace

// The page keeps an entry of its own, so it does not depend on the row it was opened from.
EntryTextViewController::EntryTextViewController(Status entry) : entry_(std::move(entry)) {}

std::shared_ptr<EntryTextViewController> EntryTextViewController::self() {
  return std::static_pointer_cast<EntryTextViewController>(shared_from_this());
}

void EntryTextViewController::viewDidLoad() {
  platform::ViewController::viewDidLoad();
  auto root = view();
  prepareRoot(root);
  std::weak_ptr<EntryTextViewController> weak = self();
  const std::string title =
      entry_.username.empty() ? platform::localizedString("Work in Weibo")
                              : entry_.username + " " + platform::localizedString("Work in Weibo");
  navBar = addBackBar(root, title, weak);
  const double top = navBar->frame().maxY();
  const double width = platform::Screen::width();
  tableView = addList(root, Rect(0, top, width, root->bounds().height() - top), self());
  loading = std::make_shared<platform::Label>(Rect(0, top + 20, width, 20));
  loading->setText(platform::localizedString("Loading"));
  loading->setTextAlignment(platform::TextAlignment::Center);
  loading->setTextColor(Color::white(0.5));
  loading->setFont(platform::Font::named("MicrosoftYaHei", 14));
  root->addSubview(loading);
  // Started last, because the callback uses `loading` and `tableView`, which must exist by then.
  // It holds the page weakly: if the page is gone before the text is ready, the result is dropped.
  // On a screen 320 wide the text is laid out 300 wide.
  text_.load(StatusCellFrame::htmlText(entry_), width - 2 * kMargin, [weak] {
    if (auto page = weak.lock()) page->loaded();
  });
}

// Done at each appearance because the page draws its own back bar and would otherwise show two.
void EntryTextViewController::viewWillAppear(bool) {
  if (auto nav = navigationController()) nav->setNavigationBarHidden(true);
}

void EntryTextViewController::backClick() {
  if (auto nav = navigationController()) (void)nav->popViewController(true);  // the popped screen is this one
}

void EntryTextViewController::loaded() {
  loading->setHidden(true);
  tableView->reloadData();
}

int EntryTextViewController::numberOfRows(platform::TableView&, int) {
  return static_cast<int>(text_.blocks().size());
}

double EntryTextViewController::heightForRow(platform::TableView&, const platform::IndexPath& path) {
  const auto& blocks = text_.blocks();
  // An index outside the blocks gets height 0, and in cellForRow a null block, instead of reading
  // past the vector's end.
  return path.row >= 0 && static_cast<size_t>(path.row) < blocks.size() ? blocks[path.row].height : 0;
}

platform::TableViewCell::Ptr EntryTextViewController::cellForRow(platform::TableView& table,
                                                                const platform::IndexPath& path) {
  const auto& blocks = text_.blocks();
  const bool inside = path.row >= 0 && static_cast<size_t>(path.row) < blocks.size();
  // Font size and width repeat what the text was laid out with: the size is WholeText's own
  // constant and the width is the one passed to load. Changing either here alone would leave the
  // rows with heights that no longer match their text.
  return textBlockCell(table, kCellIdentifier, inside ? &blocks[path.row] : nullptr,
                       platform::Font::named("MicrosoftYaHei", WholeText::kFontSize), Color::white(65.0 / 255), kMargin,
                       platform::Screen::width() - 2 * kMargin);
}

}  // namespace nimbra::microblog
