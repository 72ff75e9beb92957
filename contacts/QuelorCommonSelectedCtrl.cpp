/*
 * Lets the user go over the rows chosen in the browse list: delete, reorder, filter or clear them
 * all. viewDidLoad builds a BrowseReviewModel from selectedArray_, and the table callbacks, the
 * search field and the capsule then work on that model. The table reads the model's rows afresh on
 * each call, so every change to them has to be matched by a row deletion, a move or a reload. Back
 * and OK report by posting notifications, while clearing calls the browse list directly through
 * the weak delegate_.
 */
#include "contacts/QuelorCommonSelectedCtrl.h"

#include "contacts/QuelorCommonCtrl.h"
#include "platform/base/Localization.h"
#include "platform/base/NotificationCenter.h"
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
  // Made before the table gets its data source: numberOfRows copes without a model, but cellForRow
  // reads it untested.
  model_ = std::make_unique<BrowseReviewModel>(selectedArray_);

  buildBrowseTitleBar(*view(), width, title_, backButton, okButton, titleLabel);
  // The callbacks hold the controller weakly. It owns the views and subscriptions that keep these
  // callbacks, so a strong pointer would form a cycle and it would never be released.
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

  // Starts at 109 (20 + 49 + 40) and ends at height - 45. The bottom bar begins at height - 55 and
  // is added later, so it lies over the table's last 10 points.
  tableView = std::make_shared<platform::TableView>(Rect(0, searchBar->frame().maxY(), width, height - 154));
  tableView->setBackgroundColor(Color::white(233.0 / 255));
  tableView->showsVerticalScrollIndicator = false;
  tableView->separatorStyle = platform::TableViewCellSeparatorStyle::None;
  tableView->rowHeight = kRowHeight;
  tableView->setDataSource(std::weak_ptr<platform::TableViewDataSource>(weak));
  tableView->setDelegate(std::weak_ptr<platform::TableViewDelegate>(weak));
  // Always editing: every row shows its delete and reorder controls.
  tableView->setEditing(true);
  view()->insertSubviewBelow(tableView, searchBar);

  auto bottom = std::make_shared<platform::View>(Rect(0, height - kBottomHeight, width, kBottomHeight));
  auto background = std::make_shared<platform::ImageView>(Rect(0, 0, width, kBottomHeight));
  background->setImage(Image::named("bg_bottom.png"));
  bottom->addSubview(background);
  capsule = std::make_shared<platform::ImageView>(Rect(width - 109, 13, 99, 32));
  capsule->setImage(Image::named("bottom_btn_r.png"));
  // The tap recognizer below sits on the image view itself, which therefore has to accept touches.
  capsule->setUserInteractionEnabled(true);
  capsuleIcon = std::make_shared<platform::ImageView>(Rect(10, 8, 15, 16));
  capsuleIcon->setImage(Image::named("clear_all.png"));
  capsule->addSubview(capsuleIcon);
  capsuleLabel = std::make_shared<platform::Label>(Rect(capsuleIcon->frame().maxX() + 10, 8, 50, 16));
  capsuleLabel->setBackgroundColor(Color::clear());
  capsuleLabel->setTextColor(capsuleBlue());
  capsuleLabel->setFont(Font::systemFont(14));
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

// ---------------------------------------------------------------------------
// Table

int QuelorCommonSelectedCtrl::numberOfRows(platform::TableView&, int) {
  // The table may ask before viewDidLoad has made the model; it then has no rows.
  return model_ ? static_cast<int>(model_->rows().size()) : 0;
}

platform::TableViewCell::Ptr QuelorCommonSelectedCtrl::cellForRow(platform::TableView& t, const IndexPath& path) {
  auto cell = t.dequeueReusableCell(kCellIdentifier);
  // The divider and the fixed styles belong to a new cell only. Added on every call, a reused cell
  // would gather one divider after another.
  if (!cell) {
    cell = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Subtitle, kCellIdentifier);
    cell->showsReorderControl = true;
    cell->selectionStyle = platform::TableViewCellSelectionStyle::None;
    auto divider = std::make_shared<platform::ImageView>(Rect(0, 43.5, 320, 1.5));
    divider->setImage(Image::named("devide_line.png"));
    cell->addSubview(divider);
    cell->textLabel()->setBackgroundColor(Color::clear());
  }
  // The path counts within the rows the model currently shows, so under a filter the same path can
  // stand for a different choice.
  const Value& row = model_->rows()[static_cast<size_t>(path.row)];
  cell->textLabel()->setText(platform::stringOf(row, "show1"));
  cell->detailTextLabel()->setText(platform::stringOf(row, "show2"));
  return cell;
}

void QuelorCommonSelectedCtrl::commitEditingStyle(platform::TableView& t, platform::TableViewCellEditingStyle style,
                                                  const IndexPath& path) {
  if (style != platform::TableViewCellEditingStyle::Delete) return;
  if (static_cast<size_t>(path.row) >= model_->rows().size()) return;
  // The model drops the row before the table does, so the row count agrees when the table asks for
  // it during the deletion.
  model_->remove(static_cast<size_t>(path.row));
  t.deleteRows({path}, platform::TableViewRowAnimation::Bottom);
}

void QuelorCommonSelectedCtrl::moveRow(platform::TableView&, const IndexPath& from, const IndexPath& to) {
  // The table has already moved the row on screen; the model repeats the move so that later reads
  // follow the same order. No reload is needed.
  model_->move(static_cast<size_t>(from.row), static_cast<size_t>(to.row));
}

// Each keystroke passes the whole text, and the full reload is needed because a path may now mean
// another row.
void QuelorCommonSelectedCtrl::searchBarTextDidChange(platform::SearchBar&, const std::string& text) {
  model_->filter(text);
  tableView->reloadData();
}

void QuelorCommonSelectedCtrl::closeKeyboard() {
  // The test for searchBar allows a call before the views are built.
  if (searchBar && searchBar->isEditing()) searchBar->resignFirstResponder();
}

// ---------------------------------------------------------------------------
// Actions

void QuelorCommonSelectedCtrl::clearAll() {
  model_->clearAll();
  tableView->reloadData();
  // The capsule now reads like the browse list's count.
  const double width = view()->bounds().width();
  // Grows the capsule from 99 to 129 points towards the left. Its right edge stays put: width -
  // 109 + 99 and width - 139 + 129 are both width - 10.
  capsule->setFrame(Rect(width - 139, 13, 129, 32));
  capsuleIcon->setImage(Image::named("bottom_btn_r_image.png"));
  capsuleIcon->setFrame(Rect(10, 8, 15, 16));
  // The icon ends at 25, so the label starts at 15 and is 104 wide (129 - 25), lying partly over
  // the icon.
  capsuleLabel->setFrame(Rect(capsuleIcon->frame().maxX() - 10, 8, capsule->frame().width() - 25, 16));
  capsuleLabel->setText(model_->countTitle());
  // The browse list redraws at once, without waiting for back or OK. If it is already gone,
  // nothing happens.
  if (auto list = delegate_.lock()) list->reloadData();
}

void QuelorCommonSelectedCtrl::backAction() {
  closeKeyboard();
  // Posted before the slide starts, so the browse list can refresh while this view still covers
  // it.
  platform::NotificationCenter::defaultCenter().post(kReloadData, this);
  // The animation holds the view itself and not the controller, so it can finish even if the
  // controller is released meanwhile. The view is moved below the screen, not removed from its
  // parent.
  auto shown = view();
  const Rect b = shown->frame();
  platform::Animation::animate(kSlideSeconds,
                               [shown, b] { shown->setFrame(Rect(0, platform::Screen::height(), b.width(), b.height())); });
}

void QuelorCommonSelectedCtrl::okAction() {
  closeKeyboard();
  // Only announces the choice. Unlike back, it moves nothing here; closing is left to whoever
  // listens.
  platform::NotificationCenter::defaultCenter().post(kSaveData, this);
}

}  // namespace nimbra::contacts
