/*
 * Builds the about screen and fills its rows with values from the session. viewDidLoad puts the
 * bar, the logo and the table under the root view, makes the screen the table's data source and
 * delegate, then reloads. The table comes back through cellForRow, which takes or makes a MyCell,
 * empties it, gives it its place and adds two labels from aboutRows. A cell has to know its table
 * before its place is set, since its background depends on the section's row count.
 */
#include "shell/AboutView.h"

#include <cstdio>
#include <vector>

#include "core/Session.h"
#include "platform/base/Localization.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "widgets/ImageLTL.h"

namespace nimbra {

using platform::Color;
using platform::Rect;

namespace {

std::string tr(const std::string& key) { return platform::localizedString(key, ""); }

// One information row: caption, its width, the value and its font size.
struct AboutRow {
  std::string caption;
  double captionWidth;
  std::string value;
  double valueSize;
};

// Built again on every cellForRow call, so a reload shows the session's values of that moment. The
// order here is the order on screen, and the count has to agree with numberOfRows: a fifth entry
// would not be shown, and with three the last cell would stay blank.
std::vector<AboutRow> aboutRows() {
  const Session& data = Session::current();
  return {
      {tr("Client Version:"), 80, data.identity().clientVersion(), 13},
      {tr("Service Version:"), 80, data.config().resultServerVersion(), 13},
      {tr("Application Platform:"), 60, tr("Support content"), 13},
      {tr("Code:"), 50, data.identity().clientUDID(), 12},
  };
}

}  // namespace

// ---------------------------------------------------------------------------
// MyCell

void MyCell::setIndexPath(const platform::IndexPath& path) {
  indexPath_ = path;
  auto table = myTableView();
  // With four rows, row 0 gets the top, rows 1 and 2 the middle and row 3 the bottom. Without a
  // table the count is 0, so every row after the first gets the middle.
  const int rows = table ? table->numberOfRows(path.section) : 0;
  // Row 0 is asked first: a section of one row shows the top.
  if (path.row == 0)
    backgroundName_ = kTopBackground;
  else if (path.row == rows - 1)
    backgroundName_ = kBottomBackground;
  else
    backgroundName_ = kMiddleBackground;
  setBackgroundView(std::make_shared<platform::ImageView>(ImageLTL::resizeImage(backgroundName_)));
}

void MyCell::setFrame(const Rect& frame) {
  // The given x is dropped, not added to: a frame 320 wide becomes x 4, width 312.
  TableViewCell::setFrame(Rect(kInset, frame.minY(), frame.width() - 2 * kInset, frame.height()));
}

// ---------------------------------------------------------------------------
// AboutView

void AboutView::viewDidLoad() {
  auto root = view();
  root->setBackgroundColor(Color::rgb255(236, 236, 236));
  const double W = platform::Screen::width();
  const bool from7 = platform::Screen::systemMajorVersion() > 6;
  // The bar belongs to this screen and keeps the callback, so a strong pointer in it would form a
  // cycle and the screen would never be freed.
  std::weak_ptr<platform::ViewController> weak = weak_from_this();
  navBar_ = MyNavBar::initWithFrame(Rect(0, 0, W, from7 ? 64 : 44), nullptr, nullptr, tr("About"),
                                    [weak](platform::Control& sender) {
                                      if (auto self = std::static_pointer_cast<AboutView>(weak.lock()))
                                        self->btnClick(sender);
                                    });
  root->addSubview(navBar_);

  const Rect bounds = root->bounds();
  // Centred, and 30 points below the bar in both cases: 64 + 30 or 44 + 30.
  logo_ = std::make_shared<platform::ImageView>(Rect((bounds.width() - 182) / 2, from7 ? 94 : 74, 182, 60));
  logo_->setImage(platform::Image::named(kLogo));
  logo_->setContentMode(platform::ContentMode::ScaleAspectFit);
  root->addSubview(logo_);

  // From under the logo down to the screen's bottom edge, not past it.
  const double tableTop = logo_->frame().maxY() + 60;
  table_ = std::make_shared<platform::TableView>(
      Rect(0, tableTop, bounds.width(), bounds.height() - tableTop));
  auto self = std::static_pointer_cast<AboutView>(shared_from_this());
  table_->setDataSource(self);
  table_->setDelegate(self);
  table_->rowHeight = kRowHeight;
  table_->scrollEnabled = false;
  table_->setBackgroundColor(Color::clear());
  table_->separatorStyle = platform::TableViewCellSeparatorStyle::None;
  table_->indicatorStyle = platform::ScrollIndicatorStyle::Black;
  auto backdrop = std::make_shared<platform::View>();
  backdrop->setBackgroundColor(Color::clear());
  table_->backgroundView = backdrop;
  root->addSubview(table_);
  table_->reloadData();
}

void AboutView::btnClick(platform::Control&) {
  if (auto nav = navigationController()) (void)nav->popViewController(true);  // the popped screen is this one
}

platform::TableViewCell::Ptr AboutView::cellForRow(platform::TableView& table, const platform::IndexPath& path) {
  char identifier[48];
  // One identifier per place, such as "Cell0_2", so a reused cell returns to the row it had
  // before.
  std::snprintf(identifier, sizeof identifier, "Cell%d_%d", path.section, path.row);
  auto cell = std::dynamic_pointer_cast<MyCell>(table.dequeueReusableCell(identifier));
  if (!cell) {
    cell = std::make_shared<MyCell>(platform::TableViewCellStyle::Default, identifier);
    cell->selectionStyle = platform::TableViewCellSelectionStyle::None;
    cell->accessoryType = platform::TableViewCellAccessoryType::None;
    cell->setBackgroundColor(Color::clear());
    cell->setMyTableView(std::static_pointer_cast<platform::TableView>(table.shared_from_this()));
  }
  auto content = cell->contentView();
  // Walks a copy, because removing a view changes the list being read. Without this step a reused
  // cell would stack new labels on its old ones.
  for (const auto& sub : std::vector<platform::View::Ptr>(content->subviews())) sub->removeFromSuperview();
  cell->setIndexPath(path);

  const std::vector<AboutRow> rows = aboutRows();
  // A place with no entry still gets its background, but no labels.
  if (path.section != 0 || path.row < 0 || path.row >= static_cast<int>(rows.size())) return cell;
  const AboutRow& row = rows[path.row];
  const Color ink(0.2, 0.2, 0.2, 1);
  auto caption = std::make_shared<platform::Label>(Rect(5, 10, row.captionWidth, 20));
  caption->setFont(platform::Font::named("Helvetica", 13));
  caption->setTextColor(ink);
  caption->setBackgroundColor(Color::clear());
  caption->setTextAlignment(platform::TextAlignment::Left);
  caption->setText(row.caption);
  content->addSubview(caption);

  // The value starts where its caption ends: a caption 80 wide runs from 5 to 85.
  const double valueX = row.captionWidth + 5;
  auto value = std::make_shared<platform::Label>(Rect(valueX, 10, table.bounds().width() - valueX, 20));
  value->setFont(platform::Font::named("Helvetica", row.valueSize));
  value->setTextColor(ink);
  value->setBackgroundColor(Color::clear());
  value->setTextAlignment(platform::TextAlignment::Left);
  value->setText(row.value);
  content->addSubview(value);
  return cell;
}

void AboutView::didSelectRow(platform::TableView& table, const platform::IndexPath& path) {
  table.deselectRow(path, true);
}

}  // namespace nimbra
