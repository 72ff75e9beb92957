/*
 * Shows the chosen rows in a table that is always in editing mode, where they can be filtered,
 * removed, reordered or cleared. The rows live in a review model made when the view loads. Each
 * cell draws its own delete and drag controls and reports through two callbacks; these find the
 * cell's current row and pass the edit to the table, while commitEditingStyle and moveRow apply
 * edits to the model. The host that opened the review is held weakly and hears of a clear, back or
 * OK; it is the host that closes the review after OK.
 */
#include "contacts/browse/QuelorCommonSelectedCtrl.h"

#include <algorithm>
#include <cmath>

#include "contacts/browse/BrowseTitleBar.h"
#include "platform/base/Localization.h"
#include "platform/graphics/Font.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Gestures.h"
#include "platform/ui/Screen.h"

namespace nimbra::contacts {

using platform::Color;
using platform::Font;
using platform::Image;
using platform::IndexPath;
using platform::Rect;
using platform::Value;

namespace {

constexpr double kStatus = 20;
constexpr double kTitleHeight = 49;
constexpr double kBottomHeight = 55;
constexpr double kSearchHeight = 40;
constexpr double kSlideSeconds = 0.3;

Color capsuleBlue() { return Color::rgb255(3, 121, 255); }

}  // namespace

void QuelorCommonSelectedCtrl::viewDidLoad() {
  const double width = platform::Screen::width(), height = platform::Screen::height();
  view()->setFrame(Rect(0, 0, width, height));
  view()->setBackgroundColor(Color::white(0.5));
  // Built once from the array set beforehand, so the host has to set the choice before it first
  // asks for this view.
  model_ = std::make_unique<BrowseReviewModel>(selectedArray_);

  buildBrowseTitleBar(*view(), width, title_, backButton, okButton, titleLabel);
  // Needs the controller to be owned by a shared pointer already. The handlers below hold it
  // weakly because they sit on views the controller owns.
  std::weak_ptr<QuelorCommonSelectedCtrl> weak =
      std::static_pointer_cast<QuelorCommonSelectedCtrl>(shared_from_this());
  actions_.push_back(backButton->addTarget(
      [weak](platform::Control&) {
        if (auto review = weak.lock()) review->backAction();
      },
      platform::ControlEvent::TouchUpInside));
  actions_.push_back(okButton->addTarget(
      [weak](platform::Control&) {
        if (auto review = weak.lock()) review->okAction();
      },
      platform::ControlEvent::TouchUpInside));

  searchBar = std::make_shared<platform::SearchBar>(Rect(0, kStatus + kTitleHeight, width, kSearchHeight));
  searchBar->setPlaceholder(platform::localizedString("Search"));
  searchBar->setDelegate(std::weak_ptr<platform::SearchBarDelegate>(weak));
  view()->addSubview(searchBar);

  tableView = std::make_shared<platform::TableView>(Rect(0, searchBar->frame().maxY(), width, height - 154));
  tableView->setBackgroundColor(Color::white(233.0 / 255));
  tableView->showsVerticalScrollIndicator = false;
  tableView->separatorStyle = platform::TableViewCellSeparatorStyle::None;
  tableView->rowHeight = kRowHeight;
  tableView->setDataSource(std::weak_ptr<platform::TableViewDataSource>(weak));
  tableView->setDelegate(std::weak_ptr<platform::TableViewDelegate>(weak));
  // Always editing: every row shows its delete and reorder controls.
  tableView->setEditing(true);
  // The search bar is kept above the table, so rows scroll behind it.
  view()->insertSubviewBelow(tableView, searchBar);

  auto bottom = std::make_shared<platform::View>(Rect(0, height - kBottomHeight, width, kBottomHeight));
  // The bar's picture lies over this.
  bottom->setBackgroundColor(Color::rgb255(247, 247, 247));
  auto background = std::make_shared<platform::ImageView>(Rect(0, 0, width, kBottomHeight));
  background->setImage(Image::named("bg_bottom.png"));
  bottom->addSubview(background);
  capsule = std::make_shared<platform::ImageView>(Rect(width - 109, 13, 99, 32));
  capsule->setImage(Image::named("bottom_btn_r.png"));
  // The tap recognizer added below sits on this image view, so the view has to accept touches.
  capsule->setUserInteractionEnabled(true);
  capsuleIcon = std::make_shared<platform::ImageView>(Rect(10, 8, 15, 16));
  capsuleIcon->setImage(Image::named("clear_all.png"));
  capsule->addSubview(capsuleIcon);
  // Starts at 10 + 15 + 10 = 35 and ends at 85, inside the 99-point capsule. clearAll lays it out
  // anew for a longer text.
  capsuleLabel = std::make_shared<platform::Label>(Rect(capsuleIcon->frame().maxX() + 10, 8, 50, 16));
  capsuleLabel->setBackgroundColor(Color::clear());
  capsuleLabel->setTextColor(capsuleBlue());
  capsuleLabel->setFont(Font::systemFont(12));
  capsuleLabel->setTextAlignment(platform::TextAlignment::Center);
  capsuleLabel->setText(platform::localizedString("Empty"));
  capsule->addSubview(capsuleLabel);
  platform::addGestureRecognizer(capsule, platform::TapGestureRecognizer::make([weak](platform::GestureRecognizer&) {
                                   if (auto review = weak.lock()) review->clearAll();
                                 }));
  bottom->addSubview(capsule);
  view()->addSubview(bottom);
  tableView->reloadData();
}

// Builds the row's own controls: a round minus at the left, a hidden Delete button at the right
// edge and a drag grip in the same place. Deleting takes two taps: minus shows Delete, and Delete
// calls onDelete.
BrowseReviewCell::BrowseReviewCell()
  : TableViewCell(platform::TableViewCellStyle::Subtitle, QuelorCommonSelectedCtrl::kCellIdentifier) {
  showsReorderControl = true;
  selectionStyle = platform::TableViewCellSelectionStyle::None;
  textLabel()->setBackgroundColor(Color::clear());
  detailTextLabel()->setBackgroundColor(Color::clear());
  // Ends at 43.5 + 1.5 = 45, the bottom edge of the 45-point controls.
  divider = std::make_shared<platform::ImageView>(Rect(0, 43.5, 320, 1.5));
  divider->setImage(Image::named("devide_line.png"));
  divider->setBackgroundColor(Color::rgb255(210, 210, 211));
  addSubview(divider);

  minus = std::make_shared<platform::Button>(Rect(7, 11.5, 22, 22), platform::ButtonType::Custom);
  minus->setBackgroundColor(Color::rgb255(255, 59, 48));
  // Half of the 22-point side, which makes the button a circle.
  minus->layer().cornerRadius = 11;
  minus->setTitle(std::string("\u2212"));
  minus->setTitleColor(Color::white());
  addSubview(minus);
  confirm = std::make_shared<platform::Button>(Rect(320 - 82, 0, 82, 45), platform::ButtonType::Custom);
  confirm->setBackgroundColor(Color::rgb255(255, 59, 48));
  confirm->setTitle(platform::localizedString("Delete"));
  confirm->setTitleColor(Color::white());
  confirm->setHidden(true);
  addSubview(confirm);
  grip = std::make_shared<platform::View>(Rect(320 - 40, 0, 40, 45));
  for (int i = 0; i < 3; ++i) {
    // Three bars, at y = 16, 21 and 26.
    auto bar = std::make_shared<platform::View>(Rect(10, 16 + i * 5, 20, 2));
    bar->setBackgroundColor(Color::rgb255(160, 160, 165));
    grip->addSubview(bar);
  }
  addSubview(grip);

  // These handlers use a plain this, so they must not outlive the cell, which owns both the
  // controls and the subscriptions. A second tap on minus hides Delete again.
  actions_.push_back(minus->addTarget([this](platform::Control&) { setConfirming(!confirming_); },
                                     platform::ControlEvent::TouchUpInside));
  actions_.push_back(confirm->addTarget(
      [this](platform::Control&) {
        if (onDelete) onDelete();
      },
      platform::ControlEvent::TouchUpInside));
  platform::addGestureRecognizer(grip, platform::PanGestureRecognizer::make([this](platform::GestureRecognizer& g) {
                                   // The row does not follow the finger; only the finished drag
                                   // counts.
                                   if (g.state() != platform::GestureState::Ended || !onDrag) return;
                                   auto& pan = static_cast<platform::PanGestureRecognizer&>(g);
                                   // Reports the distance in rows, as a fraction: a drag down of
                                   // two and a half row heights gives 2.5, and a drag up gives a
                                   // negative number.
                                   onDrag(pan.translationInView(nullptr).y / QuelorCommonSelectedCtrl::kRowHeight);
                                 }));
}

void BrowseReviewCell::setConfirming(bool on) {
  confirming_ = on;
  confirm->setHidden(!on);
  // Delete covers 238 to 320 and the grip 280 to 320, so only one of them is shown at a time.
  grip->setHidden(on);
}

// ---------------------------------------------------------------------------
// Table

int QuelorCommonSelectedCtrl::numberOfRows(platform::TableView&, int) {
  return model_ ? static_cast<int>(model_->rows().size()) : 0;
}

platform::TableViewCell::Ptr QuelorCommonSelectedCtrl::cellForRow(platform::TableView& t, const IndexPath& path) {
  auto cell = std::dynamic_pointer_cast<BrowseReviewCell>(t.dequeueReusableCell(kCellIdentifier));
  if (!cell) {
    cell = std::make_shared<BrowseReviewCell>();
    std::weak_ptr<QuelorCommonSelectedCtrl> weak = std::static_pointer_cast<QuelorCommonSelectedCtrl>(shared_from_this());
    std::weak_ptr<BrowseReviewCell> weakCell = cell;
    // Set only on a new cell, as a reused one keeps its callbacks. They capture no index, because
    // rows move and cells are reused; the row is looked up when the user acts. The cell is held
    // weakly since it owns the callback.
    cell->onDelete = [weak, weakCell] {
      auto review = weak.lock();
      auto shown = weakCell.lock();
      if (!review || !shown) return;
      if (auto at = review->tableView->indexPathForCell(shown.get())) review->tableView->userCommitDelete(*at);
    };
    cell->onDrag = [weak, weakCell](double rows) {
      auto review = weak.lock();
      auto shown = weakCell.lock();
      if (!review || !shown) return;
      auto from = review->tableView->indexPathForCell(shown.get());
      if (!from) return;
      const int last = review->tableView->numberOfRows(0) - 1;
      // Rounds to the nearest row and stays inside the table. With four rows, a drag of 2.6 from
      // row 1 rounds to 3, giving row 4, which is clamped to 3. The inner max keeps the bounds in
      // order if the table is empty.
      const int to = std::clamp(from->row + static_cast<int>(std::lround(rows)), 0, std::max(0, last));
      if (to != from->row) review->tableView->userMoveRow(*from, IndexPath(to, 0));
    };
  }
  const Value& row = model_->rows()[static_cast<size_t>(path.row)];
  cell->textLabel()->setText(platform::stringOf(row, "show1"));
  cell->detailTextLabel()->setText(platform::stringOf(row, "show2"));
  // A reused cell may still show Delete from its last row, so it is put back to the grip.
  cell->setConfirming(false);
  cell->setNeedsLayout();
  return cell;
}

void QuelorCommonSelectedCtrl::commitEditingStyle(platform::TableView& t, platform::TableViewCellEditingStyle style,
                                                  const IndexPath& path) {
  if (style != platform::TableViewCellEditingStyle::Delete) return;
  if (static_cast<size_t>(path.row) >= model_->rows().size()) return;
  // The model loses the row before the table is told, because the table's row count must already
  // match when it animates the deletion.
  model_->remove(static_cast<size_t>(path.row));
  t.deleteRows({path}, platform::TableViewRowAnimation::Bottom);
}

void QuelorCommonSelectedCtrl::moveRow(platform::TableView&, const IndexPath& from, const IndexPath& to) {
  // Only the model's order is changed here; no reload is asked for.
  model_->move(static_cast<size_t>(from.row), static_cast<size_t>(to.row));
}

void QuelorCommonSelectedCtrl::searchBarTextDidChange(platform::SearchBar&, const std::string& text) {
  // Filtered first, since numberOfRows and cellForRow read the model's rows during the reload.
  model_->filter(text);
  tableView->reloadData();
}

void QuelorCommonSelectedCtrl::closeKeyboard() {
  if (searchBar && searchBar->isEditing()) searchBar->resignFirstResponder();
}

// ---------------------------------------------------------------------------
// Actions

void QuelorCommonSelectedCtrl::clearAll() {
  // Empties the choice but leaves the review open: the host is told to redraw, and the user still
  // leaves by back or OK.
  model_->clearAll();
  tableView->reloadData();
  // The capsule now reads like the browse list's count.
  const double width = view()->bounds().width();
  // Ten points in from the right edge, as before: the old frame ended at width - 109 + 99 and this
  // one at width - 139 + 129, so the capsule grows to the left.
  capsule->setFrame(Rect(width - 139, 13, 129, 32));
  capsuleIcon->setImage(Image::named("bottom_btn_r_image.png"));
  capsuleIcon->setFrame(Rect(10, 8, 15, 16));
  // Now 15 to 119 within the 129-point capsule, which gives the count text 104 points instead of
  // 50.
  capsuleLabel->setFrame(Rect(capsuleIcon->frame().maxX() - 10, 8, capsule->frame().width() - 25, 16));
  capsuleLabel->setText(model_->countTitle());
  if (auto list = delegate_.lock()) list->reloadData();
}

void QuelorCommonSelectedCtrl::backAction() {
  closeKeyboard();
  // The host redraws before the slide starts, so its table and count are up to date as they come
  // into view.
  if (auto list = delegate_.lock()) list->reloadData();
  auto shown = view();
  const Rect b = shown->frame();
  // Only moves the view below the screen. The controller stays the host's child until the host
  // closes it, which it does at the latest before opening another review.
  platform::Animation::animate(kSlideSeconds,
                               [shown, b] { shown->setFrame(Rect(0, platform::Screen::height(), b.width(), b.height())); });
}

void QuelorCommonSelectedCtrl::okAction() {
  closeKeyboard();
  // Does not slide the view itself: saveData makes the host do that and then give its answer.
  if (auto list = delegate_.lock()) list->saveData();
}

}  // namespace nimbra::contacts
