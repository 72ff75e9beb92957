/*
 * Shows the rows of one module in a table, under a pull-down header and above one extra last row
 * that tells of further pages, the total or a failure. The rows, the requests and the prefetched
 * item pages are kept by model_; this code draws what it holds. A load starts from showView, a
 * pull, or the last row coming into view, and ends in listLoadEnded, which redraws the table and
 * closes the header. A tap asks the model which road the row takes, and then opens a process
 * screen, a link page, a person card or, by notification, the item page. showView has to run
 * first, since it builds the table and header the other steps work on.
 */
#include "content/ListView.h"

#include "core/FailureWords.h"
#include "core/ModuleAddress.h"
#include "core/Session.h"
#include "core/NetAccess.h"
#include "core/ServerCall.h"
#include "core/ServerUrl.h"
#include "home/ProcessScreens.h"
#include "home/services/Contacts.h"
#include "home/services/Home.h"
#include "home/services/Workflow.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Dates.h"
#include "platform/base/Localization.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"
#include "platform/base/ValueReading.h"
#include "platform/graphics/Font.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "widgets/AlertView.h"
#include "widgets/BarLook.h"
#include "widgets/MyBackButton.h"
#include "widgets/ServerImage.h"

namespace nimbra {

using platform::Color;
using platform::Font;
using platform::HttpRequest;
using platform::HttpResponse;
using platform::IndexPath;
using platform::Rect;
using platform::Value;

namespace {

// Texts of the localisation table.
constexpr const char* kLoadingText = "Loading";
constexpr const char* kMoreInfoText = "More info";
// The row count goes between this text and one of the two endings below; see totalText.
constexpr const char* kPreTotalText = "PreTotalinfor";
constexpr const char* kSufTotalText = "SufTotalinfor";
constexpr const char* kSufTotalOneText = "SufTotalinforOne";
constexpr const char* kLastUpdateText = "Last update time";
constexpr const char* kTodayText = "Today";
constexpr const char* kDragDownText = "DragDown";
constexpr const char* kReleaseText = "ReleaseScreen";

// The two kinds of cell have separate reuse names, because a data cell carries tagged subviews
// that the last row's cell does not have.
constexpr const char* kMoreCellId = "MoreCell";
constexpr const char* kDataCellId = "DataCell";
constexpr const char* kFontName = "MicrosoftYaHei";

// In seconds, shared by the arrow's return in hideLoading and the push in openWorkflowRow.
constexpr double kAnimation = 0.3;
constexpr double kPi = 3.14159265358979323846;

Color headerGrey() { return Color::rgb255(150, 150, 150); }

std::string str(const Value& object, const char* key) { return platform::stringOf(object, key); }

// The window the process screens and link pages go on: the application's,
// else the key window.
platform::Window::Ptr appWindow() {
  // Either source may have no window, so the result can be null and openWorkflowRow tests it
  // before use.
  if (auto delegate = platform::Application::shared().delegate())
    if (auto window = delegate->window()) return window;
  return platform::Window::keyWindow();
}

}  // namespace

ListView::ListView() { model_.setObserver(this); }

// The observer is a plain pointer to this list, so it is taken back before the list goes;
// otherwise the model could call into a destroyed object.
ListView::~ListView() { model_.setObserver(nullptr); }

void ListView::setAddress(const ModuleAddress& address) {
  // The list's own subject is the row it opened; the route's is not kept.
  model_.address = address.withEveryPartSet();
  // Must follow the assignment above, which would bring the route's subject back.
  model_.address.subject.reset();
}

// ---------------------------------------------------------------------------
// Showing the list

void ListView::showView(bool reload) {
  // The views are built on the first call; later calls only fit them to the present bounds, so the
  // table, its cells and its scroll position survive.
  const Rect bounds = view()->bounds();
  if (!theTable_) {
    buildViews(bounds.width(), bounds.height());
  } else {
    layoutViews(bounds.width(), bounds.height());
  }
  if (!reload) {
    theTable_->reloadData();
    // Clearing the flag makes a last row that is already in view count as newly seen, so a short
    // list can still ask for its next page without being scrolled.
    lastRowWasVisible_ = false;
    checkLastRow();
    return;
  }
  // Pages fetched ahead for the old rows are dropped before the new load, just as in the pull-down
  // path of scrollViewDidEndDragging.
  forgetPrefetchedPages();
  loadData("1", "0");
}

void ListView::buildViews(double width, double height) {
  theTable_ = std::make_shared<platform::TableView>(Rect(0, 0, width, height));
  // The table gets weak pointers only: the list owns the table, and strong ones back would keep
  // both alive for good.
  theTable_->setDataSource(std::weak_ptr<platform::TableViewDataSource>(self()));
  theTable_->setDelegate(std::weak_ptr<platform::TableViewDelegate>(self()));
  theTable_->setBackgroundColor(Color::white());
  theTable_->separatorStyle = platform::TableViewCellSeparatorStyle::None;
  theTable_->separatorColor = Color::clear();
  theTable_->indicatorStyle = platform::ScrollIndicatorStyle::Black;
  theTable_->setAutoresizesSubviews(true);
  theTable_->setAutoresizingMask(platform::Autoresizing::FlexibleWidth |
                                 platform::Autoresizing::FlexibleHeight);
  theTable_->rowHeight = kRowHeight;
  view()->addSubview(theTable_);

  refreshView_ = std::make_shared<platform::View>();
  refreshView_->setBackgroundColor(Color::white());
  refreshLabel_ = std::make_shared<platform::Label>();
  refreshLabel_->setBackgroundColor(Color::clear());
  refreshLabel_->setFont(Font::boldSystemFont(13));
  refreshLabel_->setTextColor(headerGrey());
  refreshLabel_->setTextAlignment(platform::TextAlignment::Center);
  refreshDate_ = std::make_shared<platform::Label>();
  refreshDate_->setBackgroundColor(Color::clear());
  refreshDate_->setFont(Font::boldSystemFont(12));
  refreshDate_->setTextColor(headerGrey());
  refreshDate_->setTextAlignment(platform::TextAlignment::Center);
  refreshArrow_ = std::make_shared<platform::ImageView>(platform::Image::named("refresh_arrow"));
  refreshSpinner_ = std::make_shared<platform::ActivityIndicator>(platform::ActivityIndicatorStyle::Gray);
  // Spinner and arrow take nearly the same place in the header, so one has to be out of sight
  // while the other shows: stopping hides the spinner, and showLoading hides the arrow.
  refreshSpinner_->setHidesWhenStopped(true);
  refreshView_->addSubview(refreshLabel_);
  refreshView_->addSubview(refreshDate_);
  refreshView_->addSubview(refreshArrow_);
  refreshView_->addSubview(refreshSpinner_);
  // Above the first row: the pull-down brings it into view.
  theTable_->addSubview(refreshView_);
  // The header parts are made without frames, so this call has to come after all of them exist.
  layoutViews(width, height);
  refreshLabel_->setText(platform::localizedString(kDragDownText));
}

void ListView::layoutViews(double width, double height) {
  // In the table's own coordinates the header spans -kHeaderHeight to 0: at offset 0 it lies just
  // above the visible part, and at offset -kHeaderHeight it is fully shown. The scrolling code
  // below compares offsets with the same constant.
  refreshView_->setFrame(Rect(0, -kHeaderHeight, width, kHeaderHeight));
  refreshLabel_->setFrame(Rect(0, 17, width, 20));
  refreshDate_->setFrame(Rect(0, 35, width, 20));
  // The arrow's centre is at about (58.5, 34.5) and the spinner's at (60, 35), so one seems to
  // replace the other; move them together.
  refreshArrow_->setFrame(Rect(50, 12, 17, 45));
  refreshSpinner_->setFrame(Rect(48, 23, 24, 24));
  theTable_->setFrame(Rect(0, 0, width, height));
}

void ListView::forgetPrefetchedPages() { model_.forgetPrefetchedPages(); }

// ---------------------------------------------------------------------------
// Loading

void ListView::loadData(const std::string& range, const std::string& detail) {
  platform::assertMainThread("ListView::loadData");
  // Returns without waiting for the rows; the header opened by showLoading stays until
  // listLoadEnded closes it.
  model_.load(range, detail);
  showLoading();
}

// Tells three endings apart. A reply clears the failure mark, even when it comes with a notice to
// show. No reply but a notice is a failure, whose words are kept for endText. No reply and no
// notice is a cancelled load, which only closes the header.
void ListView::listLoadEnded(bool gotReply, const std::string& notice) {
  if (!notice.empty()) showErrorHUD(notice);
  // A cancelled load (no reply, no words) leaves the mark as it was.
  if (gotReply || !notice.empty()) {
    lastLoadFailed_ = !gotReply;
    failureText_ = gotReply ? std::string() : notice;
  }
  // The failure mark has to be settled by now, because both branches reach hideLoading, which may
  // write endText into the last row.
  if (gotReply) {
    loadFinish();
  } else {
    hideLoading();
  }
}

void ListView::loadFinish() {
  // The table must learn the new row count before checkLastRow below, which asks it for the
  // rectangle of the row at data().size().
  if (theTable_) theTable_->reloadData();
  if (moreCell_) moreCell_->textLabel()->setText(totalText());
  hideLoading();
  // The rows were all asked for again: a last row in view counts as
  // coming into view.
  lastRowWasVisible_ = false;
  checkLastRow();
}

void ListView::showErrorHUD(const std::string& text) {
  auto hud = std::make_shared<platform::ProgressHUD>(view());
  hud->mode = platform::ProgressHUDMode::Text;
  // The details line wraps: a failure's words are read whole, where the
  // one-line label cut them off after the first few words.
  hud->detailsLabelText = text;
  hud->margin = 10;
  hud->yOffset = 150;
  hud->color = Color::white(0.231, 0.8);
  hud->cornerRadius = 3;
  // Each notice makes a new HUD, so each one has to leave the view by itself after its two seconds
  // or they would pile up there.
  hud->removeFromSuperViewOnHide = true;
  view()->addSubview(hud);
  hud->show(true);
  hud->hide(true, 2.0);
  errorHUD_ = hud;
}

std::string ListView::totalText() const {
  // One row is "1 item", not "1 items" (languages without a plural say it alike).
  const size_t rows = data().size();
  // Counts the rows held so far, not what the server may still have: after a first page of 20 rows
  // the number is 20. Zero takes the plural ending, as only exactly one row takes the other.
  return platform::localizedString(kPreTotalText) + " " + std::to_string(rows) + " " +
         platform::localizedString(rows == 1 ? kSufTotalOneText : kSufTotalText);
}

// The failure's words stand in for the total only when there is nothing to show. If a refresh
// fails while 20 rows are held, the last row still gives the total of 20.
std::string ListView::endText() const {
  // A list with no rows because its load failed is not an empty module:
  // "Total 0 items" there would tell the person nothing is waiting.
  if (lastLoadFailed_ && data().empty() && !failureText_.empty()) return failureText_;
  return totalText();
}

// ---------------------------------------------------------------------------
// Header

void ListView::showLoading() {
  // A load may be started before showView has built the table; there is no header to open then.
  if (!theTable_) return;
  platform::EdgeInsets inset = theTable_->contentInset();
  inset.top = kHeaderHeight;
  // The top inset holds the header open: without it the table would settle back to offset 0 and
  // hide the header while the load still runs.
  theTable_->setContentInset(inset);
  refreshLabel_->setText(platform::localizedString(kLoadingText));
  refreshArrow_->setHidden(true);
  refreshSpinner_->startAnimating();
  // An empty list at its top shows the header it loads under: otherwise it
  // lies above the view and a slow server leaves a white page with no sign
  // of the wait. A list with rows keeps its place: moving them while a
  // refresh is awaited (coming back from an item) would move a row from
  // under the finger that is about to tap it.
  if (data().empty() && !theTable_->isDragging() && theTable_->contentOffset().y > -kHeaderHeight &&
      theTable_->contentOffset().y <= 0)
    theTable_->setContentOffset(platform::Point(theTable_->contentOffset().x, -kHeaderHeight), false);
}

void ListView::hideLoading() {
  // Done before the table test and without a reload: the kept cell is changed in place. A further
  // page gives the invitation, otherwise endText chooses between the total and the failure's
  // words.
  if (moreCell_) moreCell_->textLabel()->setText(isHasNext() ? platform::localizedString(kMoreInfoText) : endText());
  if (!theTable_) return;
  // Clears all four edges, so an inset set elsewhere on this table would be lost at the end of
  // each load.
  theTable_->setContentInset(platform::EdgeInsets());
  // The header slides away with its inset, unless a finger holds the list.
  if (!theTable_->isDragging() && theTable_->contentOffset().y < 0)
    theTable_->setContentOffset(platform::Point(theTable_->contentOffset().x, 0), true);
  // The animation may end after the list is gone, so its completion holds the list weakly and then
  // does nothing. The arrow is captured by itself, so turning it does not need the list.
  std::weak_ptr<ListView> weak = self();
  auto arrow = refreshArrow_;
  // Undoes the half turn of the pull while the arrow is still hidden; stopLoadingComplete shows it
  // again afterwards, upright for the next pull.
  platform::Animation::animate(
      kAnimation, 0, platform::AnimationCurve::EaseInOut,
      [arrow] { arrow->setTransform(platform::AffineTransform::identity()); },
      [weak](bool) {
        if (auto list = weak.lock()) list->stopLoadingComplete();
      },
      {arrow});
}

void ListView::stopLoadingComplete() {
  // Without a stored time the date line keeps the text it had.
  if (auto stored = model_.storedUpdateTime()) refreshDate_->setText(lastUpdateText(*stored));
  // The header is ready for the next pull whether or not a date was ever
  // stored: its spinner never keeps turning after the load ended.
  refreshLabel_->setText(platform::localizedString(kDragDownText));
  refreshArrow_->setHidden(false);
  refreshSpinner_->stopAnimating();
}

// The same day is tested first, then the same year. A time from two hours ago on the same day gets
// the word for today and the hour; one from last week within this year drops the year; one from
// New Year's Eve read on New Year's Day falls in another year and is written in full.
std::string ListView::lastUpdateText(double date) {
  const double now = platform::Clock::now();
  std::string when;
  if (platform::dates::isSameDay(date, now)) {
    when = platform::localizedString(kTodayText) + " " + platform::dates::format(date, "HH:mm");
  } else if (platform::dates::components(date).year == platform::dates::components(now).year) {
    when = platform::dates::format(date, "MM-dd HH:mm");
  } else {
    when = platform::dates::format(date, "yyyy-MM-dd HH:mm");
  }
  return platform::localizedString(kLastUpdateText) + "\xEF\xBC\x9A" + when;  // full-width colon
}

// ---------------------------------------------------------------------------
// Scrolling

void ListView::scrollViewWillBeginDragging(platform::ScrollView&) {
  // A drag that begins during a load is not marked as a pull, so it does not change the header's
  // text or turn its arrow.
  if (!isLoading()) isDragging_ = true;
}

void ListView::scrollViewDidScroll(platform::ScrollView& scroll) {
  const double y = scroll.contentOffset().y;
  // During a load the inset follows the offset. At y = -20 the top inset becomes 20, so the header
  // stays open by just the part still seen; above 0 the inset is dropped, so the rows scroll right
  // up to the top edge. Pulled further than kHeaderHeight, the inset is left as it was.
  if (isLoading()) {
    if (y > 0) {
      scroll.setContentInset(platform::EdgeInsets());
    } else if (y >= -kHeaderHeight) {
      // The open header follows the finger.
      scroll.setContentInset(platform::EdgeInsets(-y, 0, 0, 0));
    }
  } else if (isDragging_ && y < 0 && refreshArrow_) {
    // True once the pull has gone past the full height of the header; the text and the arrow then
    // tell that letting go will reload.
    const bool armed = y < -kHeaderHeight;
    refreshLabel_->setText(platform::localizedString(armed ? kReleaseText : kDragDownText));
    auto arrow = refreshArrow_;
    platform::Animation::animate(
        0.2, 0, platform::AnimationCurve::EaseInOut,
        [arrow, armed] {
          // Pi radians is a half turn, so the arrow points the other way while armed and swings
          // back when the pull is eased.
          arrow->setTransform(armed ? platform::AffineTransform::rotation(kPi) : platform::AffineTransform::identity());
        },
        nullptr, {arrow});
  }
  // Runs in and out of a load, since the last row can come into view, or leave it, in either
  // state.
  checkLastRow();
}

void ListView::scrollViewDidEndDragging(platform::ScrollView& scroll, bool) {
  if (isLoading()) return;
  isDragging_ = false;
  // A shorter pull loads nothing. The offset is negative here, so "at least the header's height"
  // reads as less than or equal.
  if (scroll.contentOffset().y <= -kHeaderHeight) {
    forgetPrefetchedPages();
    loadData("1", "0");
  }
}

bool ListView::lastRowInViewport() const {
  if (!theTable_) return false;
  // The index data().size() is one past the last data row, which is the extra row counted in
  // numberOfRows.
  const Rect row = theTable_->rectForRow(IndexPath(static_cast<int>(data().size()), 0));
  // A scrolled table's bounds start at its content offset, so they are the stretch of content now
  // on screen.
  const Rect shown = theTable_->bounds();
  // The two ranges must truly overlap. With 0 to 400 shown, a row from 350 to 420 counts, while
  // one starting at exactly 400 does not. A row without height, as when the table has not laid it
  // out, never counts.
  return row.height() > 0 && row.minY() < shown.maxY() && row.maxY() > shown.minY();
}

void ListView::checkLastRow() {
  const bool visible = lastRowInViewport();
  // Acts on the change from out of view to in view, so scrolling about with the last row on screen
  // asks once. loadFinish clears the flag after each reply, so a list too short to fill the screen
  // goes on to its next page until the model declines.
  if (visible && !lastRowWasVisible_) lastRowCameIntoView();
  lastRowWasVisible_ = visible;
}

void ListView::lastRowCameIntoView() {
  // The model both decides and starts this load, without going through loadData, so the header and
  // the last row are switched to their loading look here.
  if (!model_.loadNextPageIfDue()) return;
  showLoading();
  if (moreCell_) moreCell_->textLabel()->setText(platform::localizedString(kLoadingText));
}

// ---------------------------------------------------------------------------
// Table

int ListView::numberOfRows(platform::TableView&, int) { return static_cast<int>(data().size()) + 1; }

platform::TableViewCell::Ptr ListView::cellForRow(platform::TableView& table, const IndexPath& path) {
  const double width = table.bounds().width();
  // With 10 rows held, paths 0 to 9 are data and path 10 is the extra row. An empty list still has
  // it, at path 0, which is where the words of a failed first load are read.
  if (path.row >= static_cast<int>(data().size())) {
    auto cell = table.dequeueReusableCell(kMoreCellId);
    if (!cell) {
      cell = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, kMoreCellId);
      cell->textLabel()->setTextColor(Color::black());
      cell->textLabel()->setTextAlignment(platform::TextAlignment::Center);
      cell->textLabel()->setFont(Font::named(kFontName, 14));
      // Two lines: a failure's words there are read whole.
      cell->textLabel()->setNumberOfLines(2);
      cell->setBackgroundColor(Color::white());
      cell->selectionStyle = platform::TableViewCellSelectionStyle::None;
    }
    // Kept so that hideLoading, loadFinish and lastRowCameIntoView can change its text without
    // reloading the table.
    moreCell_ = cell;
    // A known further page reads as loading, because the row's coming into view is what asks for
    // it. With no further page known while a load runs, the text is left alone; hideLoading writes
    // the final one.
    if (isHasNext()) cell->textLabel()->setText(platform::localizedString(kLoadingText));
    else if (!isLoading()) cell->textLabel()->setText(endText());
    return cell;
  }

  auto cell = table.dequeueReusableCell(kDataCellId);
  if (!cell) cell = makeDataCell(width);
  // Every data cell gets a fresh background with the row's separator.
  auto background = std::make_shared<platform::View>(cell->bounds());
  background->setAutoresizingMask(platform::Autoresizing::FlexibleWidth | platform::Autoresizing::FlexibleHeight);
  // The line's place of 69 is written out and not taken from kRowHeight, so the two have to be
  // changed together.
  auto line = std::make_shared<platform::View>(Rect(5, 69, width, 0.5));
  line->setBackgroundColor(Color::rgb255(212, 212, 212));
  line->setAutoresizingMask(platform::Autoresizing::FlexibleLeftMargin | platform::Autoresizing::FlexibleWidth);
  background->addSubview(line);
  cell->setBackgroundView(background);
  // The cell may have shown another row before, so everything that differs between rows has to be
  // written again here.
  fillDataCell(*cell, data()[static_cast<size_t>(path.row)]);
  return cell;
}

// Makes only what is the same for each row. The varying parts carry tags, by which fillDataCell
// finds them later; a part without its tag would stay unfilled.
platform::TableViewCell::Ptr ListView::makeDataCell(double width) {
  auto cell = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, kDataCellId);
  cell->setBackgroundColor(Color::clear());
  cell->accessoryType = platform::TableViewCellAccessoryType::DisclosureIndicator;
  auto selected = std::make_shared<platform::View>(cell->bounds());
  selected->setBackgroundColor(Color::rgb255(50, 158, 213));
  selected->setAutoresizingMask(platform::Autoresizing::FlexibleWidth | platform::Autoresizing::FlexibleHeight);
  cell->selectedBackgroundView = selected;

  // The news module ("3") shows no avatars; its text starts further left.
  const bool avatars = module() != "3";
  // For a table 320 wide, text beside an avatar starts at 60 and is 220 wide, ending at 280;
  // without one it starts at 15 and is 270 wide, ending at 285. Either way room is left at the
  // right for the disclosure arrow.
  const double x = avatars ? 60 : 15;
  const double w = avatars ? width - 100 : width - 50;
  auto content = cell->contentView();
  // Without this view fillDataCell finds no avatar tag and skips setAvatar.
  if (avatars) {
    auto avatar = std::make_shared<platform::ImageView>(Rect(5, 12, 48, 48));
    avatar->setTag(kAvatarTag);
    avatar->setClipsToBounds(true);
    // Half of the 48-point side, which makes the square a circle; the clipping above is what cuts
    // the picture to it.
    avatar->layer().cornerRadius = 24;
    content->addSubview(avatar);
  }
  auto subject = std::make_shared<platform::Label>(Rect(x, 15, w, 18));
  subject->setTag(kSubjectTag);
  subject->setBackgroundColor(Color::clear());
  subject->setFont(Font::named(kFontName, 15));
  subject->setTextColor(Color::rgb255(24, 24, 24));
  content->addSubview(subject);
  auto description = std::make_shared<platform::Label>(Rect(x, 38, w, 18));
  description->setTag(kDescriptionTag);
  description->setBackgroundColor(Color::clear());
  description->setFont(Font::named(kFontName, 12));
  description->setTextColor(Color::rgb255(178, 178, 178));
  content->addSubview(description);
  auto badge = std::make_shared<platform::ImageView>(Rect(platform::Screen::width() - 12, 0, 12, 12));
  badge->setTag(kNewBadgeTag);
  badge->setImage(platform::Image::named("isnew.png"));
  // The badge and the green dot both start hidden; fillDataCell shows them for the rows that call
  // for them.
  badge->setHidden(true);
  content->addSubview(badge);
  auto dot = std::make_shared<platform::View>(Rect(width - 8, 15, 5, 5));
  dot->setTag(kPrefetchDotTag);
  dot->setBackgroundColor(Color::rgb255(0, 200, 0));
  dot->layer().cornerRadius = 2.5;
  dot->setHidden(true);
  content->addSubview(dot);
  return cell;
}

void ListView::fillDataCell(platform::TableViewCell& cell, const Value& row) {
  if (auto label = std::dynamic_pointer_cast<platform::Label>(cell.viewWithTag(kSubjectTag)))
    label->setText(str(row, "subject"));
  if (auto label = std::dynamic_pointer_cast<platform::Label>(cell.viewWithTag(kDescriptionTag)))
    label->setText(str(row, "description"));
  // Sets the state both ways, so a reused cell loses the badge of its earlier row. A value other
  // than "1" hides it.
  if (auto badge = cell.viewWithTag(kNewBadgeTag)) badge->setHidden(str(row, "isnew") != "1");
  if (auto dot = cell.viewWithTag(kPrefetchDotTag)) dot->setHidden(!model_.hasPrefetchedPage(row));
  if (auto avatar = std::dynamic_pointer_cast<platform::ImageView>(cell.viewWithTag(kAvatarTag)))
    setAvatar(avatar, row);
}

// Takes the kind of picture from the model and works on a view that may still carry another row's
// picture, pending download and frame.
void ListView::setAvatar(const std::shared_ptr<platform::ImageView>& avatar, const Value& row) {
  const ListModel::Avatar picture = ListModel::avatarOf(module(), row);
  Session& data = Session::current();
  switch (picture.source) {
    case ListModel::Avatar::Source::Address:
      setImageWithURL(avatar, picture.value, nullptr, false, true);
      break;
    case ListModel::Avatar::Source::ServerPath: {
      // The server's picture download, with the module's address.
      ServerUrl url(data.getBaseServerURL() + "downloadpic.do");
      // The picture's path, the module and the scope go in as separate parameters; the session
      // key's value is handed over only when the address is rendered.
      url.addSessionKey().add("url", picture.value).add("module", module()).add("scope", scope());
      setImageWithURL(avatar, url.render(data.login().resultServerSessionKey()), nullptr, false, true);
      break;
    }
    case ListModel::Avatar::Source::Picture:
    case ListModel::Avatar::Source::None:
      // A download begun for the cell's earlier row could end later and put that row's picture
      // here, so it is stopped before the local picture is set. An empty name clears the view.
      cancelCurrentImageLoad(avatar);
      avatar->setImage(picture.value.empty() ? nullptr : platform::Image::named(picture.value));
      break;
  }
  // A picture shown at once is framed white.
  if (avatar->image()) {
    // Reached when a picture is already in the view at this moment; one that is still to be
    // downloaded takes the other branch.
    avatar->layer().borderColor = Color::white();
    avatar->layer().borderWidth = 1.2;
    avatar->layer().cornerRadius = avatar->frame().width() / 2;
  } else {
    // Removes the white frame a reused cell may have kept from its earlier row.
    avatar->layer().borderWidth = 0;
  }
}

// ---------------------------------------------------------------------------
// Prefetch of item pages

void ListView::willDisplayCell(platform::TableView&, platform::TableViewCell&, const IndexPath& path) {
  // The extra last row is passed on too, with an index equal to data().size(), so the model is the
  // one to judge whether there is an item behind it.
  if (path.row >= 0) model_.prefetch(static_cast<size_t>(path.row));
}

void ListView::prefetchedPagesChanged() { refreshPrefetchDots(); }

void ListView::refreshPrefetchDots() {
  if (!theTable_) return;
  // Rows may have moved since the page was asked for: each visible row
  // shows the dot of its own page.
  for (const auto& cell : theTable_->visibleCells())
    if (auto dot = cell->viewWithTag(kPrefetchDotTag)) dot->setHidden(true);
  // All visible dots were hidden above, so a cell whose path no longer has a data row, the extra
  // last row included, stays without one.
  for (const IndexPath& path : theTable_->indexPathsForVisibleRows()) {
    if (path.row >= static_cast<int>(data().size())) continue;
    auto cell = theTable_->cellForRow(path);
    // The table may give no cell for a path, and a cell may have no dot; both are passed over.
    auto dot = cell ? cell->viewWithTag(kPrefetchDotTag) : nullptr;
    if (dot) dot->setHidden(!model_.hasPrefetchedPage(data()[static_cast<size_t>(path.row)]));
  }
}

// ---------------------------------------------------------------------------
// Opening a row

void ListView::didSelectRow(platform::TableView& table, const IndexPath& path) {
  table.deselectRow(path, true);
  // Tested before the cast, which would turn -1 into a huge index.
  if (path.row < 0) return;
  const auto index = static_cast<size_t>(path.row);
  // The index may be that of the extra last row, one past the data; the range is left to roadOf,
  // and a row with no road ends here.
  switch (model_.roadOf(index)) {
    case ListModel::Road::Nothing:
      break;
    case ListModel::Road::ProcessScreen:
    case ListModel::Road::LinkPage:
      openWorkflowRow(index);
      break;
    case ListModel::Road::PersonCard:
      openPersonCard(index);
      break;
    case ListModel::Road::ItemPage:
      refreshViewByList(path);
      break;
  }
}

void ListView::openWorkflowRow(size_t index) {
  const bool linkRow = model_.roadOf(index) == ListModel::Road::LinkPage;
  platform::Window::Ptr window = appWindow();
  std::shared_ptr<services::ProcessScreen> screen;
  if (!linkRow) {
    // Created before the model is told of the opening, so that a row with no screen to show it is
    // not taken as opened.
    screen = platform::ClassRegistry::shared().create<services::ProcessScreen>(services::classname::kParentViewController);
    if (!screen) return;  // no workflow subsystem: the row opens nothing
  }
  // The row is opened in the model first and its address taken afterwards, the same order as in
  // openPersonCard and refreshViewByList.
  model_.open(index);
  const Value row = data()[index];
  const Value address = model_.addressOfRow(row);
  if (!window) return;

  auto push = platform::Transition::make(platform::TransitionType::Push, platform::TransitionSubtype::FromRight);
  push->duration = kAnimation;
  push->timing = platform::MediaTiming::EaseInEaseOut;
  // Put on the window before the new view is added, so that the adding itself is seen as a push
  // from the right.
  platform::LayerAnimations::add(window, push);

  if (linkRow) {
    // A link row opens its address in a page of its own.
    closeLinkPage();
    // Held in a member because the window takes only the page's view; the page before it was
    // closed just above, so there is one at a time.
    linkPage_ = createWebViewWithURL(str(row, "url"));
    window->addSubview(linkPage_->view());
    return;
  }
  // The address is handed over before the view is first asked for, so the screen has it when the
  // view is built.
  screen->setDictionary(address);
  window->addSubview(screen->viewController()->view());
  // The window holds the view but not its controller, and the local pointer ends with this method;
  // without this the screen could be destroyed while its view is still shown.
  ProcessScreens::shared().keep(screen->viewController());
  // Voice clips and drawings made now belong to the process screen.
  (void)platform::UserDefaults::standardUserDefaults().setString("1", kStyleDefaultsKey);
}

void ListView::openPersonCard(size_t index) {
  // One card is made on first use and kept for later rows, so each opening below has to give it
  // the new address and have it fetch again.
  if (!userVC_)
    userVC_ = platform::ClassRegistry::shared().create<services::PersonCard>(services::classname::kUserViewController);
  if (!userVC_) {
    // No person card in this client: a row that opens nothing looks
    // broken, so the person reads why and stays on the list.
    AlertView::alertWithMessage(platform::stringOf(data()[index], "subject") + ": " +
                                platform::localizedString("ModuleNotInThisVersion"));
    return;
  }
  // Comes after the test for a card, so a row that only brought up the message is not opened in
  // the model.
  model_.open(index);
  // Has to precede the fetch in the next line, which would otherwise run with the address of the
  // person shown before.
  userVC_->setDictionary(model_.addressOfRow(data()[index]));
  userVC_->getUserInfomation();
  auto main = mainVC_.lock();
  // The main controller is held weakly and may be gone or stand outside a navigation controller;
  // the push is left out then.
  auto navigation = main ? main->navigationController() : nullptr;
  if (navigation) navigation->pushViewController(userVC_->viewController(), true);
}

void ListView::refreshViewByList(const IndexPath& path) {
  if (path.row < 0) return;
  const auto index = static_cast<size_t>(path.row);
  // The row shown in the item page already: nothing to open.
  if (!model_.opensItem(index)) return;
  // The model takes the row as open before the notification goes out, so a receiver that turns
  // back to the list finds it up to date. The list does not know the item page: it sends itself as
  // the sender and the row's address as the content.
  model_.open(index);
  platform::NotificationCenter::defaultCenter().post(services::notification::kRefreshViewByList, this,
                                                     model_.addressOfRow(data()[index]));
}

}  // namespace nimbra
