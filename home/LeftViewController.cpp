#include "home/LeftViewController.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>

#include "core/Session.h"
#include "core/NetAccess.h"
#include "core/Registry.h"
#include "core/Services.h"
#include "home/services/Chat.h"
#include "home/services/Home.h"
#include "home/MainViewController.h"
#include "home/ModulePages.h"
#include "home/WorkCenterViewController.h"
#include "platform/base/Localization.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/Strings.h"
#include "platform/graphics/Font.h"
#include "platform/ui/BadgeView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ShapeLayer.h"
#include "widgets/AlertView.h"
#include "widgets/ServerImage.h"
#include "core/text/WorkCenterUtility.h"

namespace nimbra {

using platform::Button;
using platform::Color;
using platform::Rect;
using platform::Value;
using platform::View;

namespace {

const Color kListChosen = Color::rgba(0.04, 0.28, 0.31, 0.55);
const Color kBadgeColour = Color::rgba(0.19, 0.42, 0.5, 0.8);
const Color kCircle = Color::rgba(35 / 255.0, 242 / 255.0, 1, 0.3);
const Color kCircleHighlighted = Color::rgba(35 / 255.0, 242 / 255.0, 1, 0.6);
const Color kCircleChosen = Color::rgba(123 / 255.0, 1, 173 / 255.0, 0.3);
const Color kCount = Color::rgba(151 / 255.0, 1, 0.8, 1);
const Color kBottomBar = Color::rgba(0.15, 0.33, 0.42, 0.3);

constexpr const char* kFont = "MicrosoftYaHei";

bool systemFrom7() { return platform::Screen::systemMajorVersion() >= 7; }

// A count as its badge writes it: "99+" from 100, none without a count.
std::string countText(std::optional<long long> count) {
  if (!count) return "";
  return *count >= 100 ? "99+" : std::to_string(*count);
}

std::shared_ptr<services::PersonalCentre> personalCentre() {
  auto drawer = services::Registry::get<services::SideDrawer>();
  return drawer ? drawer->personalCentre() : nullptr;
}

// The chat engine's total, or nothing without an engine.
std::string chatUnreadTotal() {
  auto chat = services::Registry::get<services::ChatEngine>();
  return chat ? chat->checkAllunreadCount() : std::string();
}

// The chat's own menu entry: the chat module opened as the chat. A login may
// list the module again with another component (conversations the OA server
// keeps), which has a screen and a count of its own.
bool isChatEntry(const Value& entry) { return ModulePages::isChatEntry(entry); }

bool chatAllowed() {
  return Session::current().config().orginOrlithServer().find("|true") != std::string::npos;
}

std::shared_ptr<platform::Label> makeLabel(const Rect& frame, const platform::Font& font, const Color& colour,
                                           platform::TextAlignment alignment) {
  auto label = std::make_shared<platform::Label>(frame);
  label->setFont(font);
  label->setTextColor(colour);
  label->setTextAlignment(alignment);
  label->setBackgroundColor(Color::clear());
  label->setUserInteractionEnabled(false);
  return label;
}

}  // namespace

LeftViewController::LeftViewController() {
  // The model lives and dies with the menu: its callback never outlives it.
  // A count that did not come leaves its badge as it was.
  badges_.onBadge = [this](const Value& module, const platform::Result<std::optional<long long>>& unread) {
    if (unread) showBadge(module, *unread);
  };
}
LeftViewController::~LeftViewController() = default;

bool LeftViewController::isTallScreen() {
  const double scale = platform::Screen::scale();
  return platform::Screen::width() * scale == 640 && platform::Screen::height() * scale == 1136;
}

Value LeftViewController::modules() {
  const Value& list = Session::current().login().resultServerModules();
  return list.is_array() ? list : Value::array();
}

void LeftViewController::viewDidLoad() {
  const Value list = modules();
  moduleCount_ = static_cast<int>(list.size());
  std::weak_ptr<LeftViewController> weak = std::static_pointer_cast<LeftViewController>(shared_from_this());
  badgeObserver_ = platform::NotificationCenter::defaultCenter().observe(
      services::notification::kAddBadgeView, [weak](const platform::Notification&) {
        if (auto self = weak.lock()) self->addBadgeView();
      });
  for (size_t i = 0; i < list.size(); ++i) {
    if (isChatEntry(list[i])) {
      weixinModuleConfig_ = list[i];
      weixinTag_ = kFirstEntryTag + static_cast<int>(i);
      break;
    }
  }
  background_ = std::make_shared<platform::ImageView>(view()->bounds());
  std::static_pointer_cast<platform::ImageView>(background_)->setImage(platform::Image::named("work_center_left_bg"));
  background_->setContentMode(platform::ContentMode::ScaleToFill);
  background_->setAutoresizingMask(platform::Autoresizing::FlexibleWidth | platform::Autoresizing::FlexibleHeight);
  view()->addSubview(background_);

  std::string layout = kMenuTypeList;
  if (auto cache = NetAccess::sharedNetAccess().egoPrivateCache())
    layout = cache->stringForKey(kMenuTypeKey).value_or(layout);
  changeLeftNavViewWithYType(layout == kMenuTypeGrid ? 2 : 1);
}

void LeftViewController::connect(const std::shared_ptr<platform::Control>& control,
                                 void (LeftViewController::*action)(platform::Control&)) {
  std::weak_ptr<LeftViewController> weak = std::static_pointer_cast<LeftViewController>(shared_from_this());
  actions_.push_back(control->addTarget(
      [weak, action](platform::Control& sender) {
        if (auto self = weak.lock()) ((*self).*action)(sender);
      },
      platform::ControlEvent::TouchUpInside));
}

// ---------------------------------------------------------------------------
// Layouts

void LeftViewController::changeLeftNavViewWithYType(int type) {
  type_ = type;
  for (const View::Ptr& v : {View::Ptr(hintButton_), View::Ptr(navScrollView_), View::Ptr(pageControl_), bottomView_})
    if (v) v->removeFromSuperview();
  hintButton_.reset();
  pageControl_.reset();
  entries_.clear();
  actions_.clear();

  if (type == 1) {
    navScrollView_ = loadNavigationListMenuView();
    if (navScrollView_) {
      view()->addSubview(navScrollView_);
      const Rect list = navScrollView_->frame();
      hintButton_ = std::make_shared<Button>(Rect(list.maxX() - 50, list.maxY() + 5, 25, 25));
      hintButton_->setBackgroundImage(platform::Image::named("scrollhintdown"));
      hintButton_->setTag(kHintDownTag);
      connect(hintButton_, &LeftViewController::hintButtonClick);
      hintButton_->setHidden(!(moduleCount_ >= 10 && isTallScreen()));
      view()->addSubview(hintButton_);
    }
  } else {
    navScrollView_ = loadNavigationSudokuMenuView();
    view()->addSubview(navScrollView_);
    const Rect grid = navScrollView_->frame();
    pageControl_ = std::make_shared<platform::PageControl>(Rect(grid.maxX() - 20, grid.maxY() - 33, 25, 25));
    pageControl_->setUserInteractionEnabled(false);
    pageControl_->setHidesForSinglePage(true);
    const int perPage = isTallScreen() ? 12 : 9;
    pageControl_->setNumberOfPages((moduleCount_ + perPage - 1) / perPage);
    // The dots run down the grid's right edge.
    pageControl_->setTransform(platform::AffineTransform::scale(0.6, 0.6).concat(
        platform::AffineTransform::rotation(std::numbers::pi / 2)));
    view()->addSubview(pageControl_);
  }
  bottomView_ = createBottomView();
  view()->addSubview(bottomView_);
  if (currentButton_) changeChoosenStatusWithTag(static_cast<int>(currentButton_->tag()));
}

std::shared_ptr<platform::ScrollView> LeftViewController::loadNavigationListMenuView() {
  const Value list = modules();
  if (list.empty()) return nullptr;
  const double h = isTallScreen() ? 46 : 40;
  auto scroll = std::make_shared<platform::ScrollView>(Rect(0, systemFrom7() ? 60 : 40, 200, 9 * h));
  scroll->setContentSize(platform::Size(200, h * static_cast<double>(list.size())));
  scroll->showsHorizontalScrollIndicator = false;
  scroll->showsVerticalScrollIndicator = false;
  scroll->setBackgroundColor(Color::clear());
  scroll->setTag(kScrollTag);
  scroll->setDelegate(std::static_pointer_cast<LeftViewController>(shared_from_this()));
  for (size_t i = 0; i < list.size(); ++i) {
    const Value& entry = list[i];
    auto row = createListButtonWithFrame(Rect(0, h * static_cast<double>(i), 200, h), platform::stringOf(entry, "label"));
    row->setTag(kFirstEntryTag + static_cast<int>(i));
    setIcon(std::static_pointer_cast<platform::ImageView>(row->viewWithTag(kIconTag)), entry);
    // A line above the first row of each new group.
    if (i > 0 && platform::stringOf(entry, "group") != platform::stringOf(list[i - 1], "group")) {
      auto line = std::make_shared<View>(Rect(0, h * static_cast<double>(i), 200, 0.5));
      line->setBackgroundColor(Color::white(1, 0.8));
      line->setUserInteractionEnabled(false);
      scroll->addSubview(line);
    }
    scroll->addSubview(row);
    entries_.push_back(row);
  }
  return scroll;
}

std::shared_ptr<platform::ScrollView> LeftViewController::loadNavigationSudokuMenuView() {
  const Value list = modules();
  const int n = static_cast<int>(list.size());
  const double d = systemFrom7() ? 20 : 0;
  const int r = isTallScreen() ? 4 : 3;
  const double H = platform::Screen::height() - 40 - d - 60;
  const double e = H / r;
  auto scroll = std::make_shared<platform::ScrollView>(Rect(0, d + 40, 275, H));
  scroll->pagingEnabled = true;
  scroll->showsHorizontalScrollIndicator = false;
  scroll->showsVerticalScrollIndicator = false;
  scroll->setBackgroundColor(Color::clear());
  scroll->setTag(kScrollTag);
  scroll->setDelegate(std::static_pointer_cast<LeftViewController>(shared_from_this()));
  const int rows = ((n - 1) / (3 * r)) * r + r;
  scroll->setContentSize(platform::Size(250, e * rows + 5));
  const double w = 275.0 / 3;
  for (int i = 0; i < n; ++i) {
    const Value& entry = list[static_cast<size_t>(i)];
    auto cell = createSudokuButtonWithFrame(Rect((i % 3) * w, e * (i / 3) + 5, w, e), platform::stringOf(entry, "label"));
    cell->setTag(kFirstEntryTag + i);
    setIcon(std::static_pointer_cast<platform::ImageView>(cell->viewWithTag(kIconTag)), entry);
    scroll->addSubview(cell);
    entries_.push_back(cell);
  }
  return scroll;
}

void LeftViewController::setIcon(const std::shared_ptr<platform::ImageView>& icon, const Value& entry) {
  if (!icon) return;
  std::string component = platform::stringOf(entry, "component");
  if (component.empty()) component = platform::stringOf(entry, "module");
  icon->setImage(platform::Image::named("work-00" + std::to_string(std::abs(platform::intValue(component))) + ".png"));
  const std::string iconname = platform::stringOf(entry, "iconname");
  if (!iconname.empty()) {
    // The server's own icon; the load clears the view first.
    setImageWithURL(icon, Session::current().textOf(WorkCenterUtility::getURLWithNoClientDoString(iconname)),
                    nullptr, false, false);
  }
  if (!icon->image()) icon->setImage(platform::Image::named("work-001.png"));
}

std::shared_ptr<Button> LeftViewController::createListButtonWithFrame(const Rect& frame, const std::string& title) {
  auto row = std::make_shared<Button>(frame);
  row->setBackgroundColor(Color::clear());
  row->addSubview(makeLabel(Rect(65, 10, 100, 25), platform::Font::named(kFont, 15), Color::white(),
                            platform::TextAlignment::Left));
  std::static_pointer_cast<platform::Label>(row->subviews().back())->setText(title);
  auto icon = std::make_shared<platform::ImageView>(Rect(25, (frame.height() - 20) / 2, 20, 20));
  icon->setTag(kIconTag);
  icon->setUserInteractionEnabled(false);
  row->addSubview(icon);
  auto badge = platform::BadgeView::make(platform::Point(135, 10));
  badge->setBadgeColor(kBadgeColour);
  badge->setTextColor(Color::white());
  badge->setTag(kBadgeTag);
  badge->setHidden(true);
  row->addSubview(badge);
  connect(row, &LeftViewController::btnClick);
  return row;
}

std::shared_ptr<Button> LeftViewController::createSudokuButtonWithFrame(const Rect& frame, const std::string& title) {
  auto cell = std::make_shared<Button>(frame);
  cell->setBackgroundColor(Color::clear());
  const double w = frame.width();
  auto circle = std::make_shared<Button>(Rect(15, 0, w - 30, w - 30));
  circle->setTag(kCircleTag);
  circle->setClipsToBounds(true);
  circle->layer().cornerRadius = (w - 30) / 2;
  circle->setBackgroundColor(kCircle);
  circle->setBackgroundImage(platform::Image::withColor(kCircleHighlighted, {1, 1}),
                             platform::ControlState::Highlighted);
  connect(circle, &LeftViewController::roundBtnClick);
  cell->addSubview(circle);
  const Rect c = circle->frame();
  auto icon = std::make_shared<platform::ImageView>(Rect((c.width() - 20) / 2, (c.height() - 20) / 2, 20, 20));
  icon->setTag(kIconTag);
  icon->setUserInteractionEnabled(false);
  circle->addSubview(icon);
  auto count = makeLabel(Rect(0, c.maxY() - 25, w, 31), platform::Font::named(kFont, 12), kCount,
                         platform::TextAlignment::Center);
  count->setTag(kBadgeTag);
  cell->addSubview(count);
  auto name = makeLabel(Rect(0, c.maxY() + 5, w, 25), platform::Font::named(kFont, 12), Color::white(),
                        platform::TextAlignment::Center);
  name->setText(title);
  cell->addSubview(name);
  connect(cell, &LeftViewController::btnClick);
  return cell;
}

View::Ptr LeftViewController::createBottomView() {
  auto bar = std::make_shared<View>(Rect(0, view()->bounds().height() - 60, 320, 60));
  bar->setBackgroundColor(kBottomBar);
  auto home = createBottomButtonWithImageName("home", platform::localizedString("Home"),
                                              type_ == 1 ? Rect(35, 8, 30, 45) : Rect(65, 8, 30, 45));
  home->setTag(moduleCount_ + kFirstEntryTag);
  connect(home, &LeftViewController::btnClick);
  bar->addSubview(home);
  return bar;
}

std::shared_ptr<Button> LeftViewController::createBottomButtonWithImageName(const std::string& imageName,
                                                                            const std::string& title,
                                                                            const Rect& frame) {
  auto button = std::make_shared<Button>(frame);
  auto image = std::make_shared<platform::ImageView>(Rect(0, 0, 30, 30));
  image->setImage(platform::Image::named(imageName));
  image->setUserInteractionEnabled(false);
  button->addSubview(image);
  auto label = makeLabel(Rect(0, 31, 30, 15), platform::Font::boldSystemFont(13), Color::white(),
                         platform::TextAlignment::Center);
  label->setText(title);
  // The button is 30 points wide: a longer title ("Home") shrinks to fit
  // rather than being cut.
  label->setAdjustsFontSizeToFitWidth(true);
  label->setMinimumScaleFactor(0.5);
  button->addSubview(label);
  return button;
}

// ---------------------------------------------------------------------------
// Choosing

std::shared_ptr<Button> LeftViewController::entryButton(int tag) const {
  for (const auto& b : entries_)
    if (b->tag() == tag) return b;
  return nullptr;
}

bool LeftViewController::centreIsWorkCentre() const {
  auto drawer = services::Registry::get<services::SideDrawer>();
  return drawer && drawer->showsWorkCentre();
}

void LeftViewController::markChosen(const std::shared_ptr<Button>& sender) {
  if (type_ == 1) {
    for (const auto& row : entries_) row->setBackgroundColor(Color::clear());
    sender->setBackgroundColor(kListChosen);
  } else {
    resetCurruentMenuItem();
    if (auto circle = sender->viewWithTag(kCircleTag)) circle->setBackgroundColor(kCircleChosen);
    if (auto count = std::dynamic_pointer_cast<platform::Label>(sender->viewWithTag(kBadgeTag)))
      count->setTextColor(Color::white());
  }
  currentButton_ = sender;
}

void LeftViewController::btnClick(platform::Control& control) {
  platform::NotificationCenter::defaultCenter().post(services::notification::kWebViewStopLoading);
  auto drawer = services::Registry::get<services::SideDrawer>();
  const int tag = static_cast<int>(control.tag());
  if (tag == moduleCount_ + kFirstEntryTag) {
    if (drawer) drawer->showContentControllerWithModel(services::classname::kWorkCenterViewController);
    if (auto centre = personalCentre()) centre->displayFunctionViewWithModule(Value{{"module", "home"}}, {});
    resetCurruentMenuItem();
    return;
  }
  auto sender = entryButton(tag);
  const Value list = modules();
  if (!sender || tag < kFirstEntryTag || tag - kFirstEntryTag >= static_cast<int>(list.size())) return;
  const Value entry = list[static_cast<size_t>(tag - kFirstEntryTag)];
  const int c = componentOf(entry);
  if ((c == 4 || c == 11 || c == 12 || isServerPageComponent(c)) && !MainViewController::hasScreenFor(entry)) {
    // A screen this client does not have yet: switching the centre would
    // leave it empty under the open menu. The person stays where they are.
    AlertView::alertWithMessage(platform::stringOf(entry, "label") + ": " + platform::localizedString(kNotBuiltKey));
    return;
  }
  markChosen(sender);

  if (c == 12) {
    if (!chatAllowed()) {
      // The entry stays marked; the centre stays as it is.
      AlertView::alertWithMessage(platform::localizedString(kChatRefusedKey));
      return;
    }
    moduleClick(entry);
    auto pages = services::Registry::get<services::ChatHomePage>();
    if (auto home = pages ? pages->chatHome() : nullptr) home->itemBarlable(0, 0);
    return;
  }
  if (c == 4 || c == 11 || isServerPageComponent(c)) {
    moduleClick(entry);
    return;
  }
  if (!drawer) return;
  drawer->openInHub(entry);
  if (auto centre = personalCentre()) centre->displayFunctionViewWithModule(entry, {});
}

void LeftViewController::moduleClick(const Value& entry) {
  auto drawer = services::Registry::get<services::SideDrawer>();
  if (drawer) drawer->openModule(entry);
}

void LeftViewController::changeChoosenStatusWithTag(int tag) {
  // While the work centre is the centre no entry is chosen.
  if (centreIsWorkCentre()) return;
  if (auto button = entryButton(tag)) markChosen(button);
}

void LeftViewController::resetCurruentMenuItem() {
  if (type_ == 1) {
    if (currentButton_) currentButton_->setBackgroundColor(Color::clear());
    return;
  }
  for (const auto& cell : entries_) {
    if (auto circle = cell->viewWithTag(kCircleTag)) circle->setBackgroundColor(kCircle);
    for (const auto& sub : std::vector<View::Ptr>(cell->subviews())) {
      if (sub->tag() == kDotViewTag || std::dynamic_pointer_cast<platform::ShapeLayer>(sub)) {
        platform::LayerAnimations::removeAll(sub.get());
        sub->removeFromSuperview();
      }
    }
    if (auto count = std::dynamic_pointer_cast<platform::Label>(cell->viewWithTag(kBadgeTag)))
      count->setTextColor(kCount);
  }
}

// ---------------------------------------------------------------------------
// Counts

void LeftViewController::loadAllBadge(bool) { badges_.loadBadges(modules()); }

void LeftViewController::showBadge(const Value& module, std::optional<long long> unread) {
  const Value list = modules();
  moduleCount_ = static_cast<int>(list.size());
  auto found = std::find(list.begin(), list.end(), module);
  if (found == list.end()) return;
  const int tag = kFirstEntryTag + static_cast<int>(found - list.begin());
  // The chat's count is the chat engine's own, whatever the server says;
  // another entry of the chat's module keeps the server's count.
  if (isChatEntry(module)) unread = centre::CentreServer::unreadOf(Value(chatUnreadTotal()));
  const std::string text = countText(unread);
  const bool show = !text.empty();
  auto button = entryButton(tag);
  if (!button) return;
  View::Ptr badge = button->viewWithTag(kBadgeTag);
  if (auto pill = std::dynamic_pointer_cast<platform::BadgeView>(badge)) {
    if (show) pill->setText(text);
    pill->setHidden(!show);
  } else if (auto count = std::dynamic_pointer_cast<platform::Label>(badge)) {
    count->setText(show ? text : "");
    count->setHidden(!show);
  }
}

void LeftViewController::addBadgeView() { showBadge(weixinModuleConfig_, std::nullopt); }

// ---------------------------------------------------------------------------
// Scroll hint, pages and the ring

void LeftViewController::hintButtonClick(platform::Control& sender) {
  if (!navScrollView_) return;
  const double bottom = navScrollView_->contentSize().height - navScrollView_->bounds().height();
  if (sender.tag() == kHintDownTag) navScrollView_->setContentOffset(platform::Point(0, std::max(0.0, bottom)), true);
  else navScrollView_->setContentOffset(platform::Point(0, 0), true);
}

void LeftViewController::scrollViewDidScroll(platform::ScrollView& scrollView) {
  const double y = scrollView.contentOffset().y;
  if (type_ == 2) {
    if (pageControl_ && scrollView.bounds().height() > 0)
      pageControl_->setCurrentPage(static_cast<int>(y / scrollView.bounds().height()));
    return;
  }
  if (!hintButton_) return;
  if (y >= scrollView.contentSize().height - scrollView.bounds().height()) {
    hintButton_->setBackgroundImage(platform::Image::named("scrollhintup"));
    hintButton_->setTag(kHintUpTag);
  } else if (y <= 0) {
    hintButton_->setBackgroundImage(platform::Image::named("scrollhintdown"));
    hintButton_->setTag(kHintDownTag);
  }
}

void LeftViewController::roundBtnClick(platform::Control& sender) {
  // The circle forwards its press to its cell.
  if (auto cell = std::dynamic_pointer_cast<platform::Control>(sender.superview()))
    cell->sendActions(platform::ControlEvent::TouchUpInside);
}

void LeftViewController::beginToRound() {
  if (type_ != 2 || centreIsWorkCentre() || !currentButton_) return;
  addLayerWithButton(currentButton_);
  for (const auto& sub : std::vector<View::Ptr>(currentButton_->subviews()))
    if (auto ring = std::dynamic_pointer_cast<platform::ShapeLayer>(sub)) circleBeginToRoundWithLayer(ring);
}

void LeftViewController::addLayerWithButton(const std::shared_ptr<Button>& button) {
  View::Ptr circle = button->viewWithTag(kCircleTag);
  if (!circle) return;
  const Rect frame = circle->frame();
  auto ring = platform::ShapeLayer::make(frame);
  platform::Path path;
  const double start = 3 * std::numbers::pi / 2;
  path.addArc(platform::Point(frame.width() / 2, frame.height() / 2), frame.width() / 2, start,
              start + 2 * std::numbers::pi, true);
  ring->setPath(path);
  ring->setFillColor(Color::clear());
  ring->setLineWidth(1);
  ring->setStrokeColor(kCount);
  button->addSubview(ring);
  startDotAnim();
}

void LeftViewController::startDotAnim() {
  if (!currentButton_) return;
  View::Ptr circle = currentButton_->viewWithTag(kCircleTag);
  if (!circle) return;
  const Rect frame = circle->frame();
  auto turning = std::make_shared<View>(frame);
  turning->setTag(kDotViewTag);
  turning->setUserInteractionEnabled(false);
  auto dot = std::make_shared<View>(Rect(frame.width() / 2, -2, 4, 4));
  dot->setBackgroundColor(kCount);
  dot->layer().cornerRadius = 2;
  turning->addSubview(dot);
  currentButton_->addSubview(turning);
  auto spin = platform::BasicAnimation::make("transform.rotation");
  spin->fromValue = 0.0;
  spin->toValue = 2 * std::numbers::pi;
  spin->duration = 1.0;
  platform::LayerAnimations::add(turning, spin);
}

void LeftViewController::circleBeginToRoundWithLayer(const std::shared_ptr<platform::ShapeLayer>& layer) {
  auto stroke = platform::BasicAnimation::make("strokeEnd");
  stroke->fromValue = 0.0;
  stroke->toValue = 1.0;
  stroke->duration = 1.0;
  std::weak_ptr<LeftViewController> weak = std::static_pointer_cast<LeftViewController>(shared_from_this());
  stroke->onStop = [weak](platform::LayerAnimation& animation, bool finished) {
    if (auto self = weak.lock()) self->animationDidStop(animation, finished);
  };
  platform::LayerAnimations::add(layer, stroke, "key");
}

void LeftViewController::animationDidStop(platform::LayerAnimation&, bool) {
  if (!currentButton_) return;
  if (auto turning = currentButton_->viewWithTag(kDotViewTag)) turning->removeFromSuperview();
}

}  // namespace nimbra
