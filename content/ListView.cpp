#include "content/ListView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/FailureWords.h"
#include "core/ModuleAddress.h"
#include "core/MobileData.h"
#include "core/NetAccess.h"
#include "core/ServerCall.h"
#include "core/ServerUrl.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Dates.h"
#include "platform/base/Localization.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/base/UserDefaults.h"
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
constexpr const char* kPreTotalText = "PreTotalinfor";
constexpr const char* kSufTotalText = "SufTotalinfor";
constexpr const char* kLastUpdateText = "Last update time";
constexpr const char* kTodayText = "Today";
constexpr const char* kDragDownText = "DragDown";
constexpr const char* kReleaseText = "ReleaseScreen";
constexpr const char* kProcessFormText = "Process Form";

constexpr const char* kMoreCellId = "MoreCell";
constexpr const char* kDataCellId = "DataCell";
constexpr const char* kFontName = "MicrosoftYaHei";

constexpr double kAnimation = 0.3;
constexpr double kPi = 3.14159265358979323846;

Color headerGrey() { return Color::rgb255(150, 150, 150); }

int intValue(const std::string& text) {
  // The leading integer, as the platform reads a number from a text; 0 when
  // there is none.
  int value = 0;
  if (std::sscanf(text.c_str(), "%d", &value) != 1) return 0;
  return value;
}

std::string str(const Value& object, const char* key) { return platform::stringOf(object, key); }

bool isWorkflowModule(int module) {
  return module == 1 || module == 7 || module == 8 || module == 9 || module == 10;
}

// The window the process screens and link pages go on: the application's,
// else the key window.
platform::Window::Ptr appWindow() {
  if (auto delegate = platform::Application::shared().delegate())
    if (auto window = delegate->window()) return window;
  return platform::Window::keyWindow();
}

// A row's "old" (the row as the server sent it), null when it has none.
const Value& oldOf(const Value& row) {
  static const Value none;
  if (!row.is_object()) return none;
  auto it = row.find("old");
  return it == row.end() ? none : *it;
}

}  // namespace

ListView::ListView() = default;

ListView::~ListView() {
  if (loadCall_) ServerCall::shared().cancel(loadCall_);
}

// ---------------------------------------------------------------------------
// Showing the list

void ListView::showView(bool reload) {
  const Rect bounds = view()->bounds();
  if (!theTable_) {
    buildViews(bounds.width(), bounds.height());
  } else {
    layoutViews(bounds.width(), bounds.height());
  }
  if (!reload) {
    theTable_->reloadData();
    lastRowWasVisible_ = false;
    checkLastRow();
    return;
  }
  forgetPrefetchedPages();
  loadData("1", "0");
}

void ListView::buildViews(double width, double height) {
  theTable_ = std::make_shared<platform::TableView>(Rect(0, 0, width, height));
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
  refreshSpinner_->setHidesWhenStopped(true);
  refreshView_->addSubview(refreshLabel_);
  refreshView_->addSubview(refreshDate_);
  refreshView_->addSubview(refreshArrow_);
  refreshView_->addSubview(refreshSpinner_);
  // Above the first row: the pull-down brings it into view.
  theTable_->addSubview(refreshView_);
  layoutViews(width, height);
  refreshLabel_->setText(platform::localizedString(kDragDownText));
}

void ListView::layoutViews(double width, double height) {
  refreshView_->setFrame(Rect(0, -kHeaderHeight, width, kHeaderHeight));
  refreshLabel_->setFrame(Rect(0, 17, width, 20));
  refreshDate_->setFrame(Rect(0, 35, width, 20));
  refreshArrow_->setFrame(Rect(50, 12, 17, 45));
  refreshSpinner_->setFrame(Rect(48, 23, 24, 24));
  theTable_->setFrame(Rect(0, 0, width, height));
}

void ListView::forgetPrefetchedPages() {
  cacheDict_.clear();
  if (!theTable_) return;
  for (const auto& cell : theTable_->visibleCells())
    if (auto dot = cell->viewWithTag(kPrefetchDotTag)) dot->setHidden(true);
}

// ---------------------------------------------------------------------------
// Loading

void ListView::loadData(const std::string& range, const std::string& detail) {
  platform::assertMainThread("ListView::loadData");
  // A next page still out when a newer load starts never arrives: the page
  // it asked for is asked again by the next "2" load.
  if (isLoading_ && refreshRange_ == "2" && pageIndex_) pageIndex_ = std::to_string(intValue(*pageIndex_) - 1);
  showLoading();
  refreshDetail_ = detail;
  refreshRange_ = range;

  std::string page = "1";
  if (range != "3") {
    if (!pageIndex_ || intValue(*pageIndex_) < 1 || range == "1") pageIndex_ = "1";
    if (range == "2") pageIndex_ = std::to_string(intValue(*pageIndex_) + 1);
    page = *pageIndex_;
  } else {
    // The row is fetched again, so is its item page: the process screen
    // must not open the copy prefetched before the change.
    Value row = Value::object();
    row["id"] = detail;
    const std::string key = cacheKeyForRow(row);
    cacheDict_.erase(key);
    prefetching_.erase(key);
    prefetchValidFrom_[key] = prefetchSerial_ + 1;
    refreshPrefetchDots();
  }

  // A module whose first page was preloaded may be answered from the
  // download cache while that copy is fresh; a single row always asks.
  std::string stamp;
  if (auto stamps = NetAccess::globalCache()->objectForKey(kPreloadStampsKey); stamps && stamps->is_object())
    stamp = str(*stamps, ("module_" + group() + "_" + module() + "_" + scope()).c_str());

  MobileData& data = MobileData::sharedInstance();
  const std::string url = data.getListURL(module(), scope(), detail, type(), page, keyword_);
  ServerRequest request = data.requestWith(url);
  if (!stamp.empty() && range != "3") {
    request.http.cachePolicy = platform::kCacheUseFresh | platform::kCacheFallbackOnFailure;
  } else {
    request.http.cachePolicy = platform::kCacheNeverRead;
  }
  request.http.cacheStorage = platform::CacheStorage::PerRun;
  request.http.secondsToCache = intValue(data.config().resultServerCachetime());

  // The newest load is the only one whose reply counts; the one before it
  // is cancelled (its completion, and any late reply, find another number).
  const ListLoad load{++loadSerial_, range, detail, page};
  if (loadCall_) ServerCall::shared().cancel(std::exchange(loadCall_, 0));
  std::weak_ptr<ListView> weak = self();
  loadCall_ = data.addOperation(std::move(request), [weak, load](const ServerReply& reply) {
    if (auto list = weak.lock()) list->requestLoadDataFinished(load, reply);
  });
}

void ListView::requestLoadDataFinished(const ListLoad& load, const ServerReply& reply) {
  if (load.serial != loadSerial_) return;
  if (!isLoading_) return;  // this load has already ended
  // An envelope the server wrote still holds the list's state; any other
  // failure (no answer, an error page, a session the recovery could not
  // renew) leaves the rows as they are.
  const bool envelope =
      !reply.errorNo.empty() && reply.failure() != ServerFailure::SessionLost && reply.response.ok();
  if (!reply.ok() && !envelope) {
    requestLoadDataFailed(load.range, load.page);
    return;
  }
  Value dictionary = MobileData::sharedInstance().unifiedListReply(module(), reply.json());
  if (envelope) showErrorHUD(failureWords(reply));
  if (!dictionary.is_object()) dictionary = Value::object();
  if (load.range != "3") isHasNext_ = str(dictionary, "ishavenext") == "1";
  loadCall_ = 0;
  auto list = dictionary.find("list");
  updateData(load.range, load.detail, list != dictionary.end() ? &*list : nullptr);
}

void ListView::requestLoadDataFailed(const std::string& range, const std::string& page) {
  loadCall_ = 0;
  // A next page that never came is asked for again by the next "2" load,
  // not skipped.
  if (range == "2" && pageIndex_ == page) pageIndex_ = std::to_string(intValue(page) - 1);
  hideLoading(/*stampUpdateTime=*/false);
}

void ListView::updateData(const std::string& range, const std::string& detail, const Value* rows) {
  const bool haveRows = rows && rows->is_array();
  auto sameId = [](const Value& row, const std::string& id) { return str(row, "id") == id; };
  if (range == "1") {
    data_ = haveRows ? *rows : Value::array();
  } else if (range == "2") {
    if (haveRows) {
      for (const Value& row : *rows) {
        const std::string id = str(row, "id");
        auto it = std::find_if(data_.begin(), data_.end(), [&](const Value& r) { return sameId(r, id); });
        if (it != data_.end()) *it = row;
        else data_.push_back(row);
      }
    }
    // The address book and the chat module keep the server's order.
    if (module() != "6" && module() != "12") {
      std::stable_sort(data_.begin(), data_.end(), [](const Value& a, const Value& b) {
        const std::string ta = str(a, "time"), tb = str(b, "time");
        if (ta != tb) return ta > tb;
        return str(a, "id") > str(b, "id");
      });
    }
  } else if (range == "3" && haveRows) {
    auto shown = std::find_if(data_.begin(), data_.end(), [&](const Value& r) { return sameId(r, detail); });
    if (rows->empty()) {
      if (shown != data_.end()) data_.erase(shown);
    } else {
      auto fresh = std::find_if(rows->begin(), rows->end(), [&](const Value& r) { return sameId(r, detail); });
      if (shown != data_.end() && fresh != rows->end()) *shown = *fresh;
    }
  }
  loadFinish();
}

void ListView::loadFinish() {
  if (theTable_) theTable_->reloadData();
  if (moreCell_) moreCell_->textLabel()->setText(totalText());
  hideLoading(/*stampUpdateTime=*/true);
  // The rows were all asked for again: a last row in view counts as
  // coming into view.
  lastRowWasVisible_ = false;
  checkLastRow();
}

void ListView::showErrorHUD(const std::string& text) {
  auto hud = std::make_shared<platform::ProgressHUD>(view());
  hud->mode = platform::ProgressHUDMode::Text;
  hud->labelText = text;
  hud->margin = 10;
  hud->yOffset = 150;
  hud->color = Color::white(0.231, 0.8);
  hud->cornerRadius = 3;
  hud->removeFromSuperViewOnHide = true;
  view()->addSubview(hud);
  hud->show(true);
  hud->hide(true, 2.0);
  errorHUD_ = hud;
}

std::string ListView::totalText() const {
  return platform::localizedString(kPreTotalText) + " " + std::to_string(data_.size()) + " " +
         platform::localizedString(kSufTotalText);
}

// ---------------------------------------------------------------------------
// Header

void ListView::showLoading() {
  isLoading_ = true;
  if (!theTable_) return;
  platform::EdgeInsets inset = theTable_->contentInset();
  inset.top = kHeaderHeight;
  theTable_->setContentInset(inset);
  refreshLabel_->setText(platform::localizedString(kLoadingText));
  refreshArrow_->setHidden(true);
  refreshSpinner_->startAnimating();
}

void ListView::hideLoading(bool stampUpdateTime) {
  isLoading_ = false;
  if (stampUpdateTime) setLastUpdateTime(platform::Clock::now());
  if (moreCell_) moreCell_->textLabel()->setText(isHasNext_ ? platform::localizedString(kMoreInfoText) : totalText());
  if (!theTable_) return;
  theTable_->setContentInset(platform::EdgeInsets());
  // The header slides away with its inset, unless a finger holds the list.
  if (!theTable_->isDragging() && theTable_->contentOffset().y < 0)
    theTable_->setContentOffset(platform::Point(theTable_->contentOffset().x, 0), true);
  std::weak_ptr<ListView> weak = self();
  auto arrow = refreshArrow_;
  platform::Animation::animate(
      kAnimation, 0, platform::AnimationCurve::EaseInOut,
      [arrow] { arrow->setTransform(platform::AffineTransform::identity()); },
      [weak](bool) {
        if (auto list = weak.lock()) list->stopLoadingComplete();
      },
      {arrow});
}

void ListView::stopLoadingComplete() {
  const std::string key = module() + scope();
  if (auto stored = platform::UserDefaults::standardUserDefaults().objectForKey(key); stored && stored->is_number()) {
    lastUpdateTime_ = stored->get<double>();
    refreshDate_->setText(lastUpdateText(*lastUpdateTime_));
  }
  // The header is ready for the next pull whether or not a date was ever
  // stored: its spinner never keeps turning after the load ended.
  refreshLabel_->setText(platform::localizedString(kDragDownText));
  refreshArrow_->setHidden(false);
  refreshSpinner_->stopAnimating();
}

void ListView::setLastUpdateTime(double date) {
  lastUpdateTime_ = date;
  auto& defaults = platform::UserDefaults::standardUserDefaults();
  // A date that cannot be kept only costs the header its label.
  (void)defaults.setDouble(date, module() + scope());
  (void)defaults.synchronize();
}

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
  if (!isLoading_) isDragging_ = true;
}

void ListView::scrollViewDidScroll(platform::ScrollView& scroll) {
  const double y = scroll.contentOffset().y;
  if (isLoading_) {
    if (y > 0) {
      scroll.setContentInset(platform::EdgeInsets());
    } else if (y >= -kHeaderHeight) {
      // The open header follows the finger.
      scroll.setContentInset(platform::EdgeInsets(-y, 0, 0, 0));
    }
  } else if (isDragging_ && y < 0 && refreshArrow_) {
    const bool armed = y < -kHeaderHeight;
    refreshLabel_->setText(platform::localizedString(armed ? kReleaseText : kDragDownText));
    auto arrow = refreshArrow_;
    platform::Animation::animate(
        0.2, 0, platform::AnimationCurve::EaseInOut,
        [arrow, armed] {
          arrow->setTransform(armed ? platform::AffineTransform::rotation(kPi) : platform::AffineTransform::identity());
        },
        nullptr, {arrow});
  }
  checkLastRow();
}

void ListView::scrollViewDidEndDragging(platform::ScrollView& scroll, bool) {
  if (isLoading_) return;
  isDragging_ = false;
  if (scroll.contentOffset().y <= -kHeaderHeight) {
    forgetPrefetchedPages();
    loadData("1", "0");
  }
}

bool ListView::lastRowInViewport() const {
  if (!theTable_) return false;
  const Rect row = theTable_->rectForRow(IndexPath(static_cast<int>(data_.size()), 0));
  const Rect shown = theTable_->bounds();
  return row.height() > 0 && row.minY() < shown.maxY() && row.maxY() > shown.minY();
}

void ListView::checkLastRow() {
  const bool visible = lastRowInViewport();
  if (visible && !lastRowWasVisible_) lastRowCameIntoView();
  lastRowWasVisible_ = visible;
}

void ListView::lastRowCameIntoView() {
  if (!isLoading_ && isHasNext_) {
    loadData("2", "0");
    if (moreCell_) moreCell_->textLabel()->setText(platform::localizedString(kLoadingText));
  }
}

// ---------------------------------------------------------------------------
// Table

int ListView::numberOfRows(platform::TableView&, int) { return static_cast<int>(data_.size()) + 1; }

platform::TableViewCell::Ptr ListView::cellForRow(platform::TableView& table, const IndexPath& path) {
  const double width = table.bounds().width();
  if (path.row >= static_cast<int>(data_.size())) {
    auto cell = table.dequeueReusableCell(kMoreCellId);
    if (!cell) {
      cell = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, kMoreCellId);
      cell->textLabel()->setTextColor(Color::black());
      cell->textLabel()->setTextAlignment(platform::TextAlignment::Center);
      cell->textLabel()->setFont(Font::named(kFontName, 14));
      cell->setBackgroundColor(Color::white());
      cell->selectionStyle = platform::TableViewCellSelectionStyle::None;
    }
    moreCell_ = cell;
    if (isHasNext_) cell->textLabel()->setText(platform::localizedString(kLoadingText));
    else if (!isLoading_) cell->textLabel()->setText(totalText());
    return cell;
  }

  auto cell = table.dequeueReusableCell(kDataCellId);
  if (!cell) {
    cell = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, kDataCellId);
    cell->setBackgroundColor(Color::clear());
    cell->accessoryType = platform::TableViewCellAccessoryType::DisclosureIndicator;
    auto selected = std::make_shared<platform::View>(cell->bounds());
    selected->setBackgroundColor(Color::rgb255(50, 158, 213));
    selected->setAutoresizingMask(platform::Autoresizing::FlexibleWidth | platform::Autoresizing::FlexibleHeight);
    cell->selectedBackgroundView = selected;

    // The news module ("3") shows no avatars; its text starts further left.
    const bool avatars = module() != "3";
    const double x = avatars ? 60 : 15;
    const double w = avatars ? width - 100 : width - 50;
    auto content = cell->contentView();
    if (avatars) {
      auto avatar = std::make_shared<platform::ImageView>(Rect(5, 12, 48, 48));
      avatar->setTag(kAvatarTag);
      avatar->setClipsToBounds(true);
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
    badge->setHidden(true);
    content->addSubview(badge);
    auto dot = std::make_shared<platform::View>(Rect(width - 8, 15, 5, 5));
    dot->setTag(kPrefetchDotTag);
    dot->setBackgroundColor(Color::rgb255(0, 200, 0));
    dot->layer().cornerRadius = 2.5;
    dot->setHidden(true);
    content->addSubview(dot);
  }
  // Every data cell gets a fresh background with the row's separator.
  auto background = std::make_shared<platform::View>(cell->bounds());
  background->setAutoresizingMask(platform::Autoresizing::FlexibleWidth | platform::Autoresizing::FlexibleHeight);
  auto line = std::make_shared<platform::View>(Rect(5, 69, width, 0.5));
  line->setBackgroundColor(Color::rgb255(212, 212, 212));
  line->setAutoresizingMask(platform::Autoresizing::FlexibleLeftMargin | platform::Autoresizing::FlexibleWidth);
  background->addSubview(line);
  cell->setBackgroundView(background);
  fillDataCell(*cell, data_[static_cast<size_t>(path.row)]);
  return cell;
}

void ListView::fillDataCell(platform::TableViewCell& cell, const Value& row) {
  if (auto label = std::dynamic_pointer_cast<platform::Label>(cell.viewWithTag(kSubjectTag)))
    label->setText(str(row, "subject"));
  if (auto label = std::dynamic_pointer_cast<platform::Label>(cell.viewWithTag(kDescriptionTag)))
    label->setText(str(row, "description"));
  if (auto badge = cell.viewWithTag(kNewBadgeTag)) badge->setHidden(str(row, "isnew") != "1");
  if (auto dot = cell.viewWithTag(kPrefetchDotTag)) {
    auto it = cacheDict_.find(cacheKeyForRow(row));
    dot->setHidden(it == cacheDict_.end() || it->second.empty());
  }
  if (auto avatar = std::dynamic_pointer_cast<platform::ImageView>(cell.viewWithTag(kAvatarTag)))
    setAvatar(avatar, row);
}

void ListView::setAvatar(const std::shared_ptr<platform::ImageView>& avatar, const Value& row) {
  const std::string image = str(row, "image");
  MobileData& data = MobileData::sharedInstance();
  if (image.rfind("http", 0) == 0) {
    setImageWithURL(avatar, image, nullptr, false, true);
  } else if (!image.empty()) {
    // A server path: the server's picture download, with the module's address.
    ServerUrl url(data.getBaseServerURL() + "downloadpic.do");
    url.addSessionKey().add("url", image).add("module", module()).add("scope", scope());
    setImageWithURL(avatar, url.render(data.login().resultServerSessionKey()), nullptr, false, true);
  } else {
    cancelCurrentImageLoad(avatar);
    std::string name;
    const std::string m = module();
    if (m == "1" || m == "7" || m == "8" || m == "9" || m == "10") {
      name = "icon_user.png";
    } else if (m == "2" || m == "3") {
      name = "icon_default.png";
    } else if (m == "6") {
      const Value& old = oldOf(row);
      const Value sex = old.is_object() && old.contains("sex") ? old["sex"] : Value();
      if (sex.is_number() || sex.is_string()) {
        const int value = sex.is_number() ? sex.get<int>() : intValue(sex.get<std::string>());
        if (value == 1) name = "icon_w.jpeg";
        else if (value == 0) name = kDefaultAvatarImage;
      }
    } else if (m == "12") {
      name = kDefaultAvatarImage;
    }
    avatar->setImage(name.empty() ? nullptr : platform::Image::named(name));
  }
  // A picture shown at once is framed white.
  if (avatar->image()) {
    avatar->layer().borderColor = Color::white();
    avatar->layer().borderWidth = 1.2;
    avatar->layer().cornerRadius = avatar->frame().width() / 2;
  } else {
    avatar->layer().borderWidth = 0;
  }
}

std::string ListView::cacheKeyForRow(const Value& row) const {
  return "page_" + group() + "_" + module() + "_" + scope() + "_" + str(row, "id") + "_" + type();
}

// ---------------------------------------------------------------------------
// Prefetch of item pages

void ListView::willDisplayCell(platform::TableView&, platform::TableViewCell&, const IndexPath& path) {
  if (MobileData::sharedInstance().config().resultServerPreload() != "1") return;
  if (path.row >= static_cast<int>(data_.size())) return;
  // Address-book and chat rows have no item page to keep.
  if (module() == "6" || module() == "12") return;
  const Value& row = data_[static_cast<size_t>(path.row)];
  const std::string key = cacheKeyForRow(row);
  if (auto it = cacheDict_.find(key); it != cacheDict_.end() && !it->second.empty()) return;
  if (prefetching_.count(key)) return;  // asked for already
  prepareLoadPage(str(row, "id"), key);
}

void ListView::prepareLoadPage(const std::string& id, const std::string& key) {
  MobileData& data = MobileData::sharedInstance();
  ServerRequest request = data.requestWith(data.getPageURL(group(), module(), scope(), id, type()));
  const uint64_t serial = ++prefetchSerial_;
  prefetching_.insert(key);
  std::weak_ptr<ListView> weak = self();
  (void)data.addOperation(
      std::move(request),
      [weak, key, serial](const ServerReply& reply) {
        if (auto list = weak.lock()) list->prepareLoadFinished(key, serial, reply);
      },
      ServerReplyKind::Page);
}

void ListView::prepareLoadFinished(const std::string& key, uint64_t serial, const ServerReply& reply) {
  if (auto valid = prefetchValidFrom_.find(key); valid != prefetchValidFrom_.end() && serial < valid->second) {
    return;  // asked for before the row changed; its successor is the one that counts
  }
  // Whatever the reason (no answer, an error page, an envelope, a session
  // that could not be renewed), the page is tried again the next time the
  // row is shown.
  prefetching_.erase(key);
  if (!reply.ok() || !reply.response.ok()) return;
  const std::string text = reply.text();
  if (text.empty() || key.empty()) return;
  cacheDict_[key] = text;
  // Without the global copy the form only loses its head start.
  (void)NetAccess::globalCache()->setString(text, key);
  refreshPrefetchDots();
}

void ListView::refreshPrefetchDots() {
  if (!theTable_) return;
  // Rows may have moved since the page was asked for: each visible row
  // shows the dot of its own page.
  for (const IndexPath& path : theTable_->indexPathsForVisibleRows()) {
    if (path.row >= static_cast<int>(data_.size())) continue;
    auto cell = theTable_->cellForRow(path);
    auto dot = cell ? cell->viewWithTag(kPrefetchDotTag) : nullptr;
    if (!dot) continue;
    auto it = cacheDict_.find(cacheKeyForRow(data_[static_cast<size_t>(path.row)]));
    dot->setHidden(it == cacheDict_.end() || it->second.empty());
  }
}

// ---------------------------------------------------------------------------
// Opening a row

void ListView::didSelectRow(platform::TableView& table, const IndexPath& path) {
  table.deselectRow(path, true);
  if (path.row >= static_cast<int>(data_.size())) return;
  const Value row = data_[static_cast<size_t>(path.row)];
  const int code = intValue(module());
  if (isWorkflowModule(code)) {
    openWorkflowRow(row);
  } else if (code == 6 &&
             MobileData::serverVersionNumber(MobileData::sharedInstance().config().version()) > 4.5) {
    openPersonCard(row);
  } else {
    refreshViewByList(path);
  }
}

Value ListView::addressOfRow(const Value& row) const {
  ModuleAddress where{group_, module_, scope_, type_, detail_, std::nullopt};
  if (row.contains("subject")) where.subject = subject_;
  // Crosses the notification bus: a dictionary, with the row as received.
  Value address = where.toDictionary();
  const Value& old = oldOf(row);
  if (!old.is_null()) address["data"] = old;
  return address;
}

void ListView::openWorkflowRow(const Value& row) {
  const std::string id = str(row, "id");
  platform::Window::Ptr window = appWindow();
  std::shared_ptr<services::ProcessScreen> screen;
  if (id != "-1") {
    screen = platform::ClassRegistry::shared().create<services::ProcessScreen>(services::classname::kParentViewController);
    if (!screen) return;  // no workflow subsystem: the row opens nothing
  }
  detail_ = id;
  subject_ = str(row, "subject");
  const Value address = addressOfRow(row);
  if (!window) return;

  auto push = platform::Transition::make(platform::TransitionType::Push, platform::TransitionSubtype::FromRight);
  push->duration = kAnimation;
  push->timing = platform::MediaTiming::EaseInEaseOut;
  platform::LayerAnimations::add(window, push);

  if (id == "-1") {
    // A link row opens its address in a page of its own.
    closeLinkPage();
    linkPage_ = createWebViewWithURL(str(row, "url"));
    window->addSubview(linkPage_->view());
    return;
  }
  screen->setDictionary(address);
  auto controller = screen->viewController();
  window->addSubview(controller->view());
  MobileData::sharedInstance().parentVCArr.push_back(controller);
  // Voice clips and drawings made now belong to the process screen.
  (void)platform::UserDefaults::standardUserDefaults().setString("1", kStyleDefaultsKey);
}

void ListView::openPersonCard(const Value& row) {
  if (!userVC_)
    userVC_ = platform::ClassRegistry::shared().create<services::PersonCard>(services::classname::kUserViewController);
  if (!userVC_) return;  // no contacts subsystem: the row opens nothing
  detail_ = str(row, "id");
  subject_ = str(row, "subject");
  userVC_->setDictionary(addressOfRow(row));
  userVC_->getUserInfomation();
  auto main = mainVC_.lock();
  auto navigation = main ? main->navigationController() : nullptr;
  if (navigation) navigation->pushViewController(userVC_->viewController(), true);
}

void ListView::refreshViewByList(const IndexPath& path) {
  if (path.row >= static_cast<int>(data_.size())) return;
  const Value& row = data_[static_cast<size_t>(path.row)];
  const std::string id = str(row, "id");
  // The row shown in the item page already: nothing to open.
  if (id == detail() && intValue(detail()) != 0) return;
  detail_ = id;
  subject_ = str(row, "subject");
  platform::NotificationCenter::defaultCenter().post(services::notification::kRefreshViewByList, this,
                                                     addressOfRow(row));
}

// ---------------------------------------------------------------------------
// Link page

platform::ViewController::Ptr ListView::createWebViewWithURL(const std::string& url) {
  const double width = platform::Screen::width();
  const double height = platform::Screen::height();
  auto page = std::make_shared<platform::ViewController>();
  auto root = page->view();
  root->setFrame(platform::Screen::bounds());
  root->setBackgroundColor(Color::white());

  const double top = platform::Screen::systemMajorVersion() < 7 ? 0 : barlook::kStatusStripHeight;
  if (top > 0) {
    // The status bar sits on the bar's blue, as on every titled screen.
    auto strip = std::make_shared<platform::View>(Rect(0, 0, width, top));
    strip->setBackgroundColor(barlook::barBlue());
    root->addSubview(strip);
  }
  auto bar = std::make_shared<platform::View>(Rect(0, top, width, 44));
  bar->setBackgroundColor(barlook::barBlue());
  auto title = std::make_shared<platform::Label>(Rect(56, 0, width - 112, 44));
  title->setText(platform::localizedString(kProcessFormText));
  title->setTextAlignment(platform::TextAlignment::Center);
  title->setTextColor(Color::white());
  title->setFont(Font::named(kFontName, 15));
  title->setBackgroundColor(Color::clear());
  bar->addSubview(title);
  auto back = std::make_shared<MyBackButton>(Rect(0, 0, 54, 44));
  std::weak_ptr<ListView> weak = self();
  linkBack_ = back->addTarget(
      [weak](platform::Control&) {
        if (auto list = weak.lock()) list->titleBackBtnPressed();
      },
      platform::ControlEvent::TouchUpInside);
  bar->addSubview(back);
  root->addSubview(bar);

  auto web = std::make_shared<platform::WebView>(Rect(0, 64, width, height - 64));
  web->setTag(kLinkWebViewTag);
  web->setDelegate(std::weak_ptr<platform::WebViewDelegate>(self()));
  root->addSubview(web);
  HUD_ = std::make_shared<platform::ProgressHUD>(web);
  web->addSubview(HUD_);
  linkWebView_ = web;
  web->loadURL(url);
  return page;
}

void ListView::titleBackBtnPressed() {
  if (!linkWebView_) return;
  const std::string answer = linkWebView_->stringByEvaluatingJavaScript("doLeftButton();");
  if (answer == "BACK" || answer.empty()) {
    closeLinkPage();
  } else {
    linkWebView_->goBack();
  }
}

void ListView::closeLinkPage() {
  // Only the link page goes: whatever else lies on the window stays.
  if (linkPage_ && linkPage_->isViewLoaded()) linkPage_->view()->removeFromSuperview();
  if (linkWebView_) linkWebView_->stopLoading();
  // The page is let go at the next turn of the loop: its back button may be
  // the control whose action is running now.
  auto back = std::make_shared<platform::Subscription>(std::move(linkBack_));
  platform::dispatchMain([page = std::move(linkPage_), web = std::move(linkWebView_), back] {});
  linkPage_.reset();
  linkWebView_.reset();
  HUD_.reset();
}

void ListView::didStartLoad(platform::WebView&) {
  if (HUD_) HUD_->show(true);
}

void ListView::didFinishLoad(platform::WebView&) {
  if (HUD_) HUD_->hide(true);
}

void ListView::didFailLoad(platform::WebView&, int, const std::string&) {
  if (HUD_) HUD_->hide(true);
}

}  // namespace nimbra
