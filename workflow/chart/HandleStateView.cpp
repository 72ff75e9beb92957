/*
 * Builds the popup that lists a step's people, fills its table and slides it away. make() creates
 * the fixed views, and loadData() then works out the rows and puts a fresh table into the panel.
 * The popup is that table's data source and delegate, so the table's callbacks read rows_, which
 * must be filled before the table is reloaded. Closing is one-way: the close button and the band
 * both end in goProcessVC(), which works once per popup.
 */
#include "workflow/chart/HandleStateView.h"

#include "platform/graphics/Font.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

namespace nimbra::workflow {

using platform::Color;
using platform::Rect;
using platform::Screen;
using platform::Value;

namespace {
constexpr double kSlideSeconds = 0.3;
// Shared by the layout and the touch test: the panel starts where the closing band ends, so the
// two must use the same number.
constexpr double kBandHeight = 75;
constexpr double kHeaderHeight = 47;
// Lets cellForRow find the icon again in a reused cell.
constexpr int kIconTag = 100;
// Separator lines between the rows.
const Color kSeparatorColor = Color::rgba(0.8756, 0.8756, 0.8756, 1);

std::shared_ptr<platform::Label> nameLabel(const Rect& frame, const std::string& name) {
  auto label = std::make_shared<platform::Label>(frame);
  label->setFont(platform::Font::named("MicrosoftYaHei", 14));
  label->setBackgroundColor(Color::clear());
  label->setText(name);
  return label;
}
}  // namespace

// This is the view's height, H − 75.5, less the band of 75. A screen 667 high gives a view of
// 591.5 and a panel of 516.5, so the panel ends exactly at the view's lower edge.
double HandleStateView::panelHeight() { return Screen::height() - 150.5; }

HandleStateView::HandleStateView() = default;

// Building is a step of its own because build() calls weak_from_this(), which yields nothing until
// a shared_ptr owns the object. Called from the constructor, it would leave the close button with
// a handler that does nothing.
std::shared_ptr<HandleStateView> HandleStateView::make() {
  auto view = std::make_shared<HandleStateView>();
  view->build();
  return view;
}

void HandleStateView::build() {
  const double W = Screen::width(), H = Screen::height(), C = panelHeight();
  setFrame(Rect(0, H - 75.5, W, H - 75.5));
  setBackgroundColor(Color::clear());
  setOpaque(false);

  backdrop = std::make_shared<platform::ImageView>(Rect(0, 0, W, H - 75.5));
  backdrop->setImage(platform::Image::named("menban"));
  backdrop->setUserInteractionEnabled(true);
  addSubview(backdrop);

  coverView = std::make_shared<platform::View>(Rect(0, kBandHeight, W, C));
  coverView->setBackgroundColor(Color::white());
  addSubview(coverView);

  header = std::make_shared<platform::ImageView>(Rect(0, 0, W, kHeaderHeight));
  header->setImage(platform::Image::named("operator"));
  header->setUserInteractionEnabled(true);
  coverView->addSubview(header);

  closeButton = platform::Button::create(platform::ButtonType::Custom);
  closeButton->setFrame(Rect(W - 38, 8, 28, 28));
  closeButton->setBackgroundImage(platform::Image::named("shut2"));
  closeButton->setBackgroundImage(platform::Image::named("shut1"), platform::ControlState::Highlighted);
  // The popup owns the button and the button's handler refers back to the popup; a strong pointer
  // here would form a cycle and keep both alive.
  std::weak_ptr<View> weak = weak_from_this();
  controls_ += closeButton->addTarget(
      [weak](platform::Control&) {
        if (auto self = std::static_pointer_cast<HandleStateView>(weak.lock())) self->goProcessVC();
      },
      platform::ControlEvent::TouchUpInside);
  header->addSubview(closeButton);
}

void HandleStateView::loadData(const Value& node) {
  operatortType = chart::text(node, "operatortType");
  operatorNames = chart::text(node, "operatorNames");
  notOperatorNames = chart::text(node, "notOperatorNames");
  viewOperatorNames = chart::text(node, "viewOperatorNames");
  // The split lists are only kept in the public fields. The table does not read them: people::rows
  // works from the node itself.
  operatorArr = people::splitNames(operatorNames);
  notOperatorArr = people::splitNames(notOperatorNames);
  examinedArr = people::splitNames(viewOperatorNames);

  const double W = Screen::width(), C = panelHeight();
  // The rows get the same height as the table below, the panel less its header: 516.5 − 47 = 469.5
  // on a screen 667 high.
  rows_ = people::rows(node, C - kHeaderHeight);
  // A second call brings a new table rather than reloading the old one. Since a reused cell keeps
  // the names it was made with, the old table could show people of the step loaded before.
  if (tableView) tableView->removeFromSuperview();
  tableView = std::make_shared<platform::TableView>(Rect(0, kHeaderHeight, W, C - kHeaderHeight));
  tableView->separatorStyle = platform::TableViewCellSeparatorStyle::None;
  auto self = std::static_pointer_cast<HandleStateView>(shared_from_this());
  tableView->setDataSource(std::static_pointer_cast<platform::TableViewDataSource>(self));
  tableView->setDelegate(std::static_pointer_cast<platform::TableViewDelegate>(self));
  coverView->addSubview(tableView);
  tableView->reloadData();
}

int HandleStateView::numberOfRows(platform::TableView&, int) { return static_cast<int>(rows_.size()); }

// A row outside the list gets height 0 instead of reading past the end of rows_.
double HandleStateView::heightForRow(platform::TableView&, const platform::IndexPath& path) {
  return path.row >= 0 && static_cast<size_t>(path.row) < rows_.size() ? rows_[path.row].height : 0;
}

platform::TableViewCell::Ptr HandleStateView::cellForRow(platform::TableView& t, const platform::IndexPath& path) {
  const double W = Screen::width();
  // Stays null for a row outside the list; the uses below check it first.
  const people::Row* row =
      path.row >= 0 && static_cast<size_t>(path.row) < rows_.size() ? &rows_[path.row] : nullptr;
  auto cell = t.dequeueReusableCell("Cell");
  if (!cell && row) {
    // The names go in when the cell is made; a reused cell keeps its own.
    cell = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, "Cell");
    cell->selectionStyle = platform::TableViewCellSelectionStyle::None;
    auto content = cell->contentView();
    auto icon = std::make_shared<platform::ImageView>(Rect(20, 10, 15, 15));
    icon->setTag(kIconTag);
    content->addSubview(icon);
    auto separator = std::make_shared<platform::View>();
    separator->setBackgroundColor(kSeparatorColor);
    if (row->scrolls) {
      auto names = std::make_shared<platform::ScrollView>(Rect(45, 0, W - 45, row->height));
      // The frame is as high as the row while the content is as high as the whole grid of names,
      // so a long list scrolls inside its row.
      names->setContentSize(platform::Size(W - 45, people::gridHeight(row->names.size())));
      names->setDelegate(std::static_pointer_cast<platform::ScrollViewDelegate>(
          std::static_pointer_cast<HandleStateView>(shared_from_this())));
      // The line takes the last point inside the row: y 149 in a row 150 high.
      separator->setFrame(Rect(0, row->height - 1, W, 1));
      for (size_t i = 0; i < row->names.size(); ++i)
        names->addSubview(nameLabel(people::nameFrame(i, true), row->names[i]));
      content->addSubview(names);
    } else {
      separator->setFrame(Rect(0, row->height, W, 1));
      for (size_t i = 0; i < row->names.size(); ++i)
        content->addSubview(nameLabel(people::nameFrame(i, false), row->names[i]));
    }
    content->addSubview(separator);
  }
  // Reached for a row outside the list when there is no cell to reuse; the table still gets a
  // cell, though an empty one.
  if (!cell) cell = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, "Cell");
  // The icon is set on every call, so a reused cell shows the picture of its present row. A bare
  // cell made just above has no icon view, and the cast then gives null.
  if (auto icon = std::dynamic_pointer_cast<platform::ImageView>(cell->contentView()->viewWithTag(kIconTag)); icon && row)
    icon->setImage(platform::Image::named(row->icon));
  return cell;
}

void HandleStateView::goProcessVC() {
  if (closing_) return;
  // Never reset, so a second tap during the slide does not start another one. A closed popup is
  // not opened again; the chart tab makes a new one for the next step.
  closing_ = true;
  const double W = Screen::width(), H = Screen::height();
  // The end of the slide comes later, when the popup may already be gone; the weak pointer then
  // makes it do nothing.
  std::weak_ptr<View> weak = weak_from_this();
  platform::Animation::animate(
      kSlideSeconds, [this, W, H] { setFrame(Rect(0, H, W, H)); },
      [weak](bool) {
        if (auto self = weak.lock()) self->removeFromSuperview();
      });
}

void HandleStateView::touchesEnded(const platform::Touches& touches) {
  // Only the band above the panel closes the popup.
  for (const auto& touch : touches) {
    // The limit itself belongs to the panel: a touch at y 74.9 closes the popup, one at 75 does
    // not. The first touch in the band is enough, and the rest are not looked at.
    if (touch.locationIn(this).y < kBandHeight) {
      goProcessVC();
      return;
    }
  }
}

}  // namespace nimbra::workflow
