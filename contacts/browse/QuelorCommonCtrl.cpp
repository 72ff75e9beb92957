/*
 * Shows a model's rows in a table and passes touches back to that model. Loading the view reads
 * the link, builds the bars and the loading overlay, and asks for the first page; the table itself
 * is built only when a page has arrived. Pull-down, search and reload go through send, the more
 * row asks the model directly, and replies come back through handle. The choice lives in the
 * model, so the table, the count label and the review list read it from there. OK and back both
 * end in answer, which runs once and closes the model.
 */
#include "contacts/browse/QuelorCommonCtrl.h"

#include <cmath>

#include "contacts/browse/BrowseTitleBar.h"
#include "contacts/parts/PersonCells.h"
#include "contacts/browse/QuelorCommonSelectedCtrl.h"
#include "contacts/parts/QuelorUtils.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Dates.h"
#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/Font.h"
#include "platform/ui/Animation.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"

namespace nimbra::contacts {

using platform::Color;
using platform::Font;
using platform::Image;
using platform::IndexPath;
using platform::Rect;
using platform::Value;

namespace {

constexpr double kStatus = kBrowseStatusHeight;  // the status strip above the title bar
constexpr double kTitleHeight = kBrowseTitleHeight;
constexpr double kBottomHeight = 55;
constexpr double kSearchHeight = 40;
// pullDown ends the header's loading state this long after the pull, not when the reply comes in.
constexpr double kPullDownSeconds = 3.0;
constexpr double kSlideSeconds = 0.3;
constexpr const char* kMoreCellId = "MoreCell";
constexpr const char* kSecondLineKey = "show2";
// Marks the second-line label in a person cell, so cellForRow can find and remove it when the cell
// is reused.
constexpr int64_t kSecondLineTag = 1111;

Color capsuleBlue() { return Color::rgb255(3, 121, 255); }
Color listGrey() { return Color::white(233.0 / 255); }

std::shared_ptr<platform::Label> plainLabel(const Rect& frame, const Font& font, const Color& color) {
  auto label = std::make_shared<platform::Label>(frame);
  label->setBackgroundColor(Color::clear());
  label->setFont(font);
  label->setTextColor(color);
  return label;
}


}  // namespace

QuelorCommonCtrl::QuelorCommonCtrl() = default;

// The timer's callback sets pullDownTimer_ to 0 when it fires, so a non-zero value here means the
// call is still pending and has to be cancelled.
QuelorCommonCtrl::~QuelorCommonCtrl() {
  if (pullDownTimer_) platform::cancelDispatch(pullDownTimer_);
}

// ---------------------------------------------------------------------------
// Building

void QuelorCommonCtrl::viewDidLoad() {
  const Rect bounds(0, 0, platform::Screen::width(), platform::Screen::height());
  view()->setFrame(bounds);
  view()->setBackgroundColor(listGrey());
  // Comes before the bars are built: buildTitleBar reads the title from the model's link.
  // urlString must therefore be set before the view loads.
  model_ = std::make_unique<BrowseListModel>(BrowseLink::read(urlString));
  std::weak_ptr<QuelorCommonCtrl> weak = self();
  // The list owns the model, so the listener holds the list weakly; a strong pointer would make
  // the two keep each other alive.
  model_->setListener([weak](const BrowseListModel::Ask& ask, const BrowseListModel::Outcome& outcome) {
    if (auto list = weak.lock()) list->handle(ask, outcome);
  });
  buildTitleBar(bounds.width());
  buildBottomBar(bounds.width(), bounds.height());
  buildOverlay();
  hearsReview_ = true;

  if (!model_->link().usable()) {
    // A link without its options names no page: nothing is asked, the user
    // reads why, and back answers an empty choice.
    overlay->setHidden(true);
    showReadError("");
    return;
  }
  send(model_->firstPage());
}

void QuelorCommonCtrl::buildTitleBar(double width) {
  const auto& title = model_->link().title;
  // A link without a title falls back to the localized "General". The call also fills backButton,
  // okButton and titleLabel, so it must run before the actions are added below.
  buildBrowseTitleBar(*view(), width, title ? *title : platform::localizedString("General"), backButton, okButton,
                      titleLabel);
  std::weak_ptr<QuelorCommonCtrl> weak = self();
  // The handler sits on a button the list owns, so it too reaches the list through a weak pointer.
  actions_.push_back(backButton->addTarget(
      [weak](platform::Control&) {
        if (auto list = weak.lock()) list->backAction();
      },
      platform::ControlEvent::TouchUpInside));
  actions_.push_back(okButton->addTarget(
      [weak](platform::Control&) {
        if (auto list = weak.lock()) list->okAction();
      },
      platform::ControlEvent::TouchUpInside));
}

void QuelorCommonCtrl::buildBottomBar(double width, double height) {
  bottomBar = std::make_shared<platform::View>(Rect(0, height - kBottomHeight, width, kBottomHeight));
  // The bar's picture lies over this.
  bottomBar->setBackgroundColor(Color::rgb255(247, 247, 247));
  auto background = std::make_shared<platform::ImageView>(Rect(0, 0, width, kBottomHeight));
  background->setImage(Image::named("bg_bottom.png"));
  bottomBar->addSubview(background);

  auto capsule = std::make_shared<platform::ImageView>(Rect(width - 10 - 129, 13, 129, 32));
  capsule->setImage(Image::named("bottom_btn_r.png"));
  auto icon = std::make_shared<platform::ImageView>(Rect(23, 8, 15, 16));
  icon->setImage(Image::named("bottom_btn_r_image.png"));
  capsule->addSubview(icon);
  const std::string selected = platform::localizedString("Selected(");
  // Measured within more than it needs, and a point to spare for rounding.
  const double selectedWidth = std::ceil(QuelorUtils::widthForString(selected, 14, 200)) + 1;
  // The capsule is laid out left to right, each part starting where the last one ends. The icon
  // ends at 23 + 15 = 38, so this label starts at 42.
  auto selectedLabel = plainLabel(Rect(icon->frame().maxX() + 4, 8, selectedWidth, 16), Font::systemFont(14), capsuleBlue());
  selectedLabel->setText(selected);
  capsule->addSubview(selectedLabel);
  // Room for one digit and 15 points more. The closing bracket is placed from this width once and
  // does not move when the count changes.
  const double numberWidth = QuelorUtils::widthForString("0", 14, 25) + 15;
  numLabel = plainLabel(Rect(selectedLabel->frame().maxX(), 8, numberWidth, 16), Font::systemFont(14), capsuleBlue());
  numLabel->setTextAlignment(platform::TextAlignment::Center);
  numLabel->setClipsToBounds(true);
  numLabel->setText("0");
  capsule->addSubview(numLabel);
  auto close = plainLabel(Rect(numLabel->frame().maxX(), 8, 10, 16), Font::systemFont(14), capsuleBlue());
  close->setText(")");
  capsule->addSubview(close);
  bottomBar->addSubview(capsule);

  // The capsule is only a picture. This button has no title or image and lies over its right-hand
  // part, taking the tap that opens the review list.
  reviewButton = std::make_shared<platform::Button>(Rect(width - 10 - 80, 7.5, 80, 35), platform::ButtonType::Custom);
  bottomBar->addSubview(reviewButton);
  std::weak_ptr<QuelorCommonCtrl> weak = self();
  actions_.push_back(reviewButton->addTarget(
      [weak](platform::Control&) {
        if (auto list = weak.lock()) list->openReview();
      },
      platform::ControlEvent::TouchUpInside));
  view()->addSubview(bottomBar);
}

// Added after both bars, so it lies above them while the first page loads. The panel is centred:
// in a 320 by 480 view it sits at 35, 207.5. handle hides the overlay on the first reply, and
// viewDidLoad hides it when the link is unusable.
void QuelorCommonCtrl::buildOverlay() {
  overlay = std::make_shared<platform::View>(view()->bounds());
  overlay->setBackgroundColor(Color(0, 0, 0, 0.15));
  const Rect b = overlay->bounds();
  auto panel = std::make_shared<platform::ImageView>(Rect((b.width() - 250) / 2, (b.height() - 65) / 2, 250, 65));
  panel->setImage(Image::named("loading_bg.png"));
  auto text = plainLabel(Rect(30, 0, 220, 60), Font::named("Helvetica-Bold", 14), Color::black());
  text->setTextAlignment(platform::TextAlignment::Center);
  text->setText(platform::localizedString("Loading"));
  panel->addSubview(text);
  auto spinner = std::make_shared<platform::ActivityIndicator>(platform::ActivityIndicatorStyle::Gray);
  spinner->setFrame(Rect(26, 18, 24, 24));
  spinner->startAnimating();
  panel->addSubview(spinner);
  overlay->addSubview(panel);
  view()->addSubview(overlay);
}

// Called once, from showPage. It creates the search bar, table and refresh header together, so
// code that finds personTableView set can rely on the other two.
void QuelorCommonCtrl::buildTable(double width, double height) {
  searchBar = std::make_shared<platform::SearchBar>(Rect(0, kStatus + kTitleHeight, width, kSearchHeight));
  searchBar->setPlaceholder(platform::localizedString("Search"));
  searchBar->setDelegate(std::weak_ptr<platform::SearchBarDelegate>(self()));
  view()->addSubview(searchBar);

  // The search bar ends at 20 + 49 + 40 = 109, so with a height of total - 163 the table ends at
  // total - 54, one point under the top edge of the 55-point bottom bar.
  personTableView = std::make_shared<platform::TableView>(
      Rect(0, searchBar->frame().maxY(), width, height - 163));
  personTableView->setBackgroundColor(listGrey());
  personTableView->separatorStyle = platform::TableViewCellSeparatorStyle::None;
  personTableView->rowHeight = kRowHeight;
  personTableView->setDataSource(std::weak_ptr<platform::TableViewDataSource>(self()));
  personTableView->setDelegate(std::weak_ptr<platform::TableViewDelegate>(self()));
  // Placed below the bottom bar, so the bar covers the overlap and rows scroll behind it.
  view()->insertSubviewBelow(personTableView, bottomBar);

  refreshHeader = std::make_shared<platform::RefreshHeaderView>(width);
  refreshHeader->normalText = platform::localizedString("DragDown");
  refreshHeader->pullingText = platform::localizedString("ReleaseScreen");
  refreshHeader->loadingText = platform::localizedString("Loading");
  refreshHeader->attach(personTableView);
  std::weak_ptr<QuelorCommonCtrl> weak = self();
  refreshHeader->onRefresh = [weak] {
    if (auto list = weak.lock()) list->pullDown();
  };
}

void QuelorCommonCtrl::viewWillAppear(bool) {
  // The view can appear before any page has arrived, when there is no table yet.
  if (personTableView) personTableView->reloadData();
  if (numLabel && model_) numLabel->setText(std::to_string(model_->chosenCount()));
}

// From here on saveData returns at once, so a late OK from the review list cannot answer for a
// list that is going away.
void QuelorCommonCtrl::viewWillDisappear(bool) { hearsReview_ = false; }

// ---------------------------------------------------------------------------
// Requests

void QuelorCommonCtrl::send(const BrowseListModel::Ask& ask) {
  model_->send(ask);
  // Redrawn after the model has taken the request, so that the cells, the more row's text among
  // them, are read from its new state.
  if (personTableView) personTableView->reloadData();
}

// Takes each reply's outcome from the model's listener. New rows redraw the table; a read error
// shows a message and then, like a silent outcome, only refreshes the more row's text. The count
// is refreshed in all cases.
void QuelorCommonCtrl::handle(const BrowseListModel::Ask& ask, const BrowseListModel::Outcome& outcome) {
  // An answered list is being dismissed, so a late outcome must not touch its views.
  if (answered_) return;
  overlay->setHidden(true);
  switch (outcome.kind) {
    case BrowseListModel::Outcome::Rows:
      // A search paged on by a drag redraws when the drag is over.
      if (ask.keyword.empty() || !model_->isDrag()) showPage();
      break;
    case BrowseListModel::Outcome::ReadError:
      showReadError(outcome.words);
      [[fallthrough]];
    case BrowseListModel::Outcome::Silent:
      // The rows are as they were.
      if (moreLabel) moreLabel->setText(model_->moreRowText());
      break;
  }
  changeNum();
}

// The table is built the first time the model says it may be shown; until then this returns
// without drawing. refreshHeader needs no check of its own because buildTable creates it along
// with the table.
void QuelorCommonCtrl::showPage() {
  if (model_->tableShown() && !personTableView) {
    const Rect b = view()->bounds();
    buildTable(b.width(), b.height());
  }
  if (!personTableView) return;
  personTableView->reloadData();
  refreshHeader->lastUpdatedText = platform::localizedString("Last update time") + "\xEF\xBC\x9A" +
                                   platform::dates::format(platform::Clock::now(), "yyyy-MM-dd HH:mm");
}

// The words from the reply go in the smaller details line under a fixed message; they may be
// empty, as for an unusable link. The message hides after two seconds and then leaves its host
// view.
void QuelorCommonCtrl::showReadError(const std::string& words) {
  // Over the table once there is one; before the first page, over the list.
  platform::View::Ptr host = personTableView ? platform::View::Ptr(personTableView) : view();
  auto hud = std::make_shared<platform::ProgressHUD>(host);
  hud->mode = platform::ProgressHUDMode::Text;
  hud->labelText = platform::localizedString("Read data error,Please try again!");
  hud->detailsLabelText = words;
  hud->margin = 10;
  hud->yOffset = 150;
  hud->removeFromSuperViewOnHide = true;
  // A subview of the table moves with its content. With the table scrolled by 300, a frame
  // starting at y = 300 is at the top of what the user sees.
  if (personTableView) {
    // The table scrolls; the message stays where the user looks.
    hud->setFrame(Rect(0, personTableView->contentOffset().y, host->bounds().width(), host->bounds().height()));
  }
  host->addSubview(hud);
  hud->show(true);
  hud->hide(true, 2.0);
  errorHUD = hud;
}

// Sends the refresh at once and ends the header's loading state three seconds later, whether or
// not the reply has come.
void QuelorCommonCtrl::pullDown() {
  send(model_->pullDown());
  // A second pull within the three seconds restarts the wait; otherwise the first timer would end
  // the second pull's loading state early.
  if (pullDownTimer_) platform::cancelDispatch(pullDownTimer_);
  std::weak_ptr<QuelorCommonCtrl> weak = self();
  pullDownTimer_ = platform::dispatchAfter(kPullDownSeconds, [weak] {
    auto list = weak.lock();
    if (!list) return;
    // Cleared first, as this timer has fired and must not be cancelled later by another pull or by
    // the destructor.
    list->pullDownTimer_ = 0;
    // The model leaves its pull-down state before the redraw, so the cells are read from the state
    // after it.
    list->model_->pullDownEnded();
    list->personTableView->reloadData();
    list->refreshHeader->finishLoading(*list->personTableView);
  });
}

void QuelorCommonCtrl::errBtnClick() {
  // An unusable link names no page to ask for, the same check viewDidLoad makes before the first
  // request.
  if (model_ && model_->link().usable()) send(model_->reload());
}

// ---------------------------------------------------------------------------
// Table

int QuelorCommonCtrl::numberOfRows(platform::TableView&, int) { return static_cast<int>(model_->rows().size()) + 1; }

platform::TableViewCell::Ptr QuelorCommonCtrl::cellForRow(platform::TableView& t, const IndexPath& path) {
  const auto& rows = model_->rows();
  const double width = t.bounds().width();
  // numberOfRows reports one row more than the model holds. With 20 rows loaded, indexes 0 to 19
  // are people and index 20 is the more row.
  if (static_cast<size_t>(path.row) >= rows.size()) {
    auto cell = t.dequeueReusableCell(kMoreCellId);
    if (!cell) {
      cell = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, kMoreCellId);
      cell->selectionStyle = platform::TableViewCellSelectionStyle::None;
      auto panel = std::make_shared<platform::View>(Rect(0, 0, width, 70));
      panel->setBackgroundColor(Color(239.0 / 255, 239.0 / 255, 239.0 / 255, 0.35));
      cell->setBackgroundView(panel);
      auto label = cell->textLabel();
      label->setFont(Font::named("Helvetica-Bold", 16));
      label->setTextColor(Color::black());
      label->setShadowColor(Color(1, 1, 1, 0.35));
      label->setShadowOffset(platform::Size(1, 1));
      label->setTextAlignment(platform::TextAlignment::Center);
      label->setBackgroundColor(Color::clear());
    }
    cell->textLabel()->setText(model_->moreRowText());
    // Kept so that handle can change the text in place after an error or a silent outcome, without
    // reloading the table.
    moreLabel = cell->textLabel();
    return cell;
  }
  auto cell = std::dynamic_pointer_cast<QuelorContactsCell>(t.dequeueReusableCell(kPersonCellIdentifier));
  if (!cell) cell = std::make_shared<QuelorContactsCell>();
  const Value& row = rows[static_cast<size_t>(path.row)];
  // A dequeued cell still carries its last row's content, so the image, name, check mark and
  // second line are all set again or removed here.
  cell->header->setImage(nullptr);
  cell->name->setText(platform::stringOf(row, "show1"));
  cell->isChecked = model_->isChosen(row);
  cell->setNeedsLayout();
  // Without this a reused cell would gather one more second-line label each time it is filled.
  if (auto old = cell->contentView()->viewWithTag(kSecondLineTag)) old->removeFromSuperview();
  const std::string second = platform::stringOf(row, kSecondLineKey);
  // The name in the middle of the row; with a second line both share it
  // (the line is as tall as its font draws, so nothing is cut off).
  const double x = cell->name->frame().x();
  cell->name->setFrame(Rect(x, second.empty() ? 10 : 3, 250, second.empty() ? 30 : 28));
  if (!second.empty()) {
    auto label = plainLabel(Rect(x, 29, 250, 14), Font::named("Helvetica", 11), Color(0, 0, 0, 0.85));
    label->setTag(kSecondLineTag);
    label->setText(second);
    cell->contentView()->addSubview(label);
  }
  return cell;
}

void QuelorCommonCtrl::willDisplayCell(platform::TableView&, platform::TableViewCell&, const IndexPath& path) {
  if (static_cast<size_t>(path.row) != model_->rows().size()) return;
  // The more row coming into view asks for the next page. Sent after the
  // table's layout pass, which is asking for this cell now.
  std::weak_ptr<QuelorCommonCtrl> weak = self();
  platform::dispatchMain([weak] {
    auto list = weak.lock();
    // The list may have been released or have answered between the layout pass and this call.
    if (!list || list->answered_ || !list->personTableView) return;
    // The table makes cells a screen ahead of what shows: only a more row
    // in sight asks.
    auto& table = *list->personTableView;
    // The more row's index is worked out again here, since rows may have come or gone since the
    // cell was asked for.
    const Rect more = table.rectForRow(IndexPath(static_cast<int>(list->model_->rows().size()), 0));
    if (!more.intersects(table.bounds())) return;
    if (list->model_->moreRowInSight()) table.reloadData();
  });
}

void QuelorCommonCtrl::didSelectRow(platform::TableView& t, const IndexPath& path) {
  closeKeyboard();
  t.deselectRow(path, false);
  // The more row can be tapped but stands for no entry, so it must not reach choose.
  if (static_cast<size_t>(path.row) >= model_->rows().size()) return;
  model_->choose(static_cast<size_t>(path.row));
  // The whole table is redrawn rather than the tapped row, so each cell on screen asks isChosen
  // again.
  t.reloadData();
  changeNum();
}

void QuelorCommonCtrl::scrollViewDidScroll(platform::ScrollView& s) {
  closeKeyboard();
  if (refreshHeader) refreshHeader->scrollViewDidScroll(s);
  model_->scrolled();
}

void QuelorCommonCtrl::scrollViewDidEndDragging(platform::ScrollView& s, bool) {
  if (refreshHeader) refreshHeader->scrollViewDidEndDragging(s);
  // Catches up with handle, which leaves the table alone when search rows arrive during a drag.
  if (personTableView && model_->isDrag()) personTableView->reloadData();
}

// ---------------------------------------------------------------------------
// Search

void QuelorCommonCtrl::searchBarTextDidChange(platform::SearchBar&, const std::string& text) {
  // The state is taken before the model sees the new text, because only the step from searching to
  // not searching needs a redraw here. Typing alone sends nothing; a search starts with the
  // keyboard's search button.
  const bool wasSearching = model_->isSearch();
  model_->searchTextChanged(text);
  if (wasSearching && !model_->isSearch() && personTableView) personTableView->reloadData();
}

void QuelorCommonCtrl::searchBarSearchButtonClicked(platform::SearchBar& bar) {
  // An empty search text sends no request; the keyboard still closes.
  if (!bar.text().empty()) send(model_->searchPressed(bar.text()));
  closeKeyboard();
}

void QuelorCommonCtrl::closeKeyboard() {
  if (searchBar && searchBar->isEditing()) searchBar->resignFirstResponder();
}

// ---------------------------------------------------------------------------
// Choice and answer

void QuelorCommonCtrl::changeNum() {
  // Sets the number and makes it pulse: it grows to one and a half times its size over 0.3
  // seconds, then drops back. The label is captured by itself, so the animation does not depend on
  // the list staying alive.
  if (!numLabel) return;
  numLabel->setText(std::to_string(model_->chosenCount()));
  auto label = numLabel;
  platform::Animation::animate(
      0.3, [label] { label->setTransform(platform::AffineTransform::scale(1.5, 1.5)); },
      [label](bool) { label->setTransform(platform::AffineTransform::identity()); });
}

void QuelorCommonCtrl::reloadData() {
  if (personTableView) personTableView->reloadData();
  changeNum();
}

void QuelorCommonCtrl::saveData() {
  if (!hearsReview_) return;
  std::weak_ptr<QuelorCommonCtrl> weak = self();
  // The answer waits until the review has slid away and been detached. A second call during the
  // slide finds no review and answers at once; the first call's later okAction then stops at
  // answered_.
  closeReview(true, [weak] {
    if (auto list = weak.lock()) list->okAction();
  });
}

std::vector<std::string> QuelorCommonCtrl::getSelectedID() const {
  // Empty before the view has loaded, when there is no model.
  return model_ ? model_->getSelectedID() : std::vector<std::string>{};
}

void QuelorCommonCtrl::okAction() { answer(0); }

void QuelorCommonCtrl::backAction() { answer(2); }

// The one way out that tells the delegate, with type 0 for OK and 2 for back. The first call wins,
// so a double tap cannot report twice. Without a model the delegate gets an empty array.
void QuelorCommonCtrl::answer(int type) {
  if (answered_) return;
  // The rows are taken before the model is closed, and answered_ is set before the delegate is
  // called, so a delegate that calls back into the list cannot start a second answer.
  const Value rows = model_ ? model_->answer() : Value::array();
  answered_ = true;
  if (model_) model_->close();
  if (auto delegate = delegate_.lock()) delegate->selectedCommon(rows, type);
  dismissViewController(true);
}

void QuelorCommonCtrl::popMyself() {
  // Setting this without calling the delegate also turns any later okAction or backAction into a
  // no-op.
  answered_ = true;
  if (model_) model_->close();
  dismissViewController(true);
}

// ---------------------------------------------------------------------------
// Review list

void QuelorCommonCtrl::openReview() {
  if (!model_) return;
  // Detaches an earlier review first, including one that its back button has only slid below the
  // screen, so the list has at most one review as a child.
  closeReview(false, nullptr);
  review = std::make_shared<QuelorCommonSelectedCtrl>();
  review->setDelegate(std::static_pointer_cast<BrowseReviewHost>(self()));
  // The choice and title must be set before the view is first asked for below: the review's
  // viewDidLoad builds its model and title bar from them.
  review->setSelectedArray(model_->selectedArray());
  review->setTitle(model_->link().title.value_or(""));
  review->view()->setFrame(view()->bounds());
  addChildViewController(review);
  view()->addSubview(review->view());
  review->didMoveToParentViewController(this);
}

// Takes the review off the list, sliding it down first if animated, and then runs the callback if
// there is one. With no review open the callback runs straight away.
void QuelorCommonCtrl::closeReview(bool animated, std::function<void()> then) {
  // The member is emptied before anything else, so a call made during the slide sees no review and
  // cannot detach the same one twice.
  auto shown = std::move(review);
  review.reset();
  if (!shown) {
    if (then) then();
    return;
  }
  // Holds its own reference to the review, which keeps the controller alive until the slide is
  // over although the member is already empty.
  auto detach = [shown, then] {
    shown->view()->removeFromSuperview();
    shown->willMoveToParentViewController(nullptr);
    shown->removeFromParentViewController();
    if (then) then();
  };
  if (!animated) {
    detach();
    return;
  }
  // Only y changes: the view keeps its size and moves to the screen's lower edge, just out of
  // sight.
  const Rect b = shown->view()->frame();
  auto reviewView = shown->view();
  platform::Animation::animate(
      kSlideSeconds, [reviewView, b] { reviewView->setFrame(Rect(0, platform::Screen::height(), b.width(), b.height())); },
      [detach](bool) { detach(); });
}

// Must run before anyone looks the list up by class name. It is registered as
// services::BrowseList, so users of the registry need only that interface.
void registerBrowseList() {
  platform::ClassRegistry::shared().registerClass<services::BrowseList, QuelorCommonCtrl>(
      services::classname::kQuelorCommonCtrl);
}

}  // namespace nimbra::contacts
