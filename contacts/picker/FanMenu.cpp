/*
 * Builds a corner button with a set of items that fly out of it, and reports which item was
 * tapped. A touch on the button reaches the menu through the item delegate and turns steps_ round;
 * a repeating timer then asks steps_ which item moves next, and flyOut() or flyHome() moves it.
 * The item's tag ties the parts together: it picks the look, finds the view for a step and gives
 * the index told to the owner. A tap on an item bypasses the timer sequence and sends all items
 * home in one go.
 */
#include "contacts/picker/FanMenu.h"

#include <cmath>
#include <numbers>

#include "platform/base/Localization.h"
#include "platform/ui/Screen.h"

namespace nimbra::contacts {

using platform::AffineTransform;
using platform::Color;
using platform::Font;
using platform::Image;
using platform::Point;
using platform::Rect;

namespace {

struct TabLook {
  const char* icon;
  const char* key;
  double labelOffset;  // the tab item's label x from its content's centre
};
// Tab items by tag: the look is fixed by the tag, not by the images given.
const TabLook kTabItems[] = {
    {"bg_group_expand1.png", "Peoples", -20},
    {"bg_group_expand2.png", "Organization", -28},
    {"bg_group_expand3.png", "Common Groups", -20},
};

// labelX counts from the content view's left edge, unlike TabLook's labelOffset, which counts from
// its centre.
struct CornerLook {
  const char* tab;
  const char* icon;
  const char* key;
  double labelX;
};
// change() searches this table by tab name, not by position: the groups tab is second here but
// third in kTabItems, so an index into one does not fit the other.
const CornerLook kCornerLooks[] = {
    {kPeopleTab, "bg_group1.png", "Peoples", 14},
    {kGroupsTab, "bg_group2.png", "Common Groups", 12},
    {kOrgTab, "bg_group3.png", "Organization", 7},
};

// A missing image counts as 0 by 0. The corner button relies on this, since make() gives it no
// content image.
platform::Size sizeOf(const Image::Ptr& image) { return image ? image->size() : platform::Size(0, 0); }

}  // namespace

// ---- FanMenuItem -----------------------------------------------------------

FanMenuItem::FanMenuItem(Image::Ptr image, Image::Ptr highlightedImage, Image::Ptr contentImage,
                         Image::Ptr highlightedContentImage, std::string fromCtrl)
    : fromCtrl(std::move(fromCtrl)) {
  setImage(std::move(image));
  setHighlightedImage(std::move(highlightedImage));
  setUserInteractionEnabled(true);
  // The parameter `image` has been moved from by now and hides the method of the same name, so the
  // size is read back through this->image().
  const platform::Size size = sizeOf(this->image());
  setBounds(Rect(0, 0, size.width, size.height));
  contentImageView = std::make_shared<platform::ImageView>(Rect());
  contentImageView->setImage(std::move(contentImage));
  contentImageView->setHighlightedImage(std::move(highlightedContentImage));
  addSubview(contentImageView);
}

void FanMenuItem::setItemHighlighted(bool on) {
  setHighlighted(on);
  contentImageView->setHighlighted(on);
}

// Each pass sizes the item to its image and places the content anew, but the inner icon and label
// are created only on the first pass. The tag decides which of the two looks is built, so it has
// to be set before the first layout; placeItems() sets it before adding the item to the menu.
void FanMenuItem::layoutSubviews() {
  const platform::Size size = sizeOf(image());
  setBounds(Rect(0, 0, size.width, size.height));
  const platform::Size content = sizeOf(contentImageView->image());
  const float cw = static_cast<float>(content.width), ch = static_cast<float>(content.height);
  contentImageView->setFrame(Rect(0, 0, cw, ch));
  contentImageView->setCenter(Point(size.width / 2, size.height / 2));
  const int64_t t = tag();
  // kTabItems has three entries, so only the offsets 0, 1 and 2 from kFanItemTag may index it. The
  // corner button, to which make() gives no tag, goes on to the second half.
  if (t >= kFanItemTag && t < kFanItemTag + 3) {
    const TabLook& look = kTabItems[t - kFanItemTag];
    const Point centre(cw / 2.0, ch / 2.0);
    if (!tabIcon_) {
      tabIcon_ = std::make_shared<platform::ImageView>(Rect(5, 0, 35, 32));
      tabIcon_->setContentMode(platform::ContentMode::ScaleToFill);
      tabIcon_->setImage(Image::named(look.icon));
      tabLabel_ = std::make_shared<platform::Label>(Rect());
      tabLabel_->setBackgroundColor(Color::clear());
      tabLabel_->setTextColor(Color::white());
      tabLabel_->setFont(Font::boldSystemFont(14));
      tabLabel_->setText(platform::localizedString(look.key));
      contentImageView->addSubview(tabIcon_);
      contentImageView->addSubview(tabLabel_);
    }
    // The icon is 32 high, so with its centre 15 above the content's centre its bottom edge lies
    // at centre.y - 15 + 16 = centre.y + 1, and the label, one point higher, starts exactly at
    // centre.y.
    tabIcon_->setCenter(Point(centre.x, centre.y - 15));
    tabLabel_->setFrame(Rect(centre.x + look.labelOffset, tabIcon_->frame().maxY() - 1, 70, 20));
    return;
  }
  // Takes back the centring above. The corner button's icon and label are placed from its top-left
  // corner (label y = 10 + 43 - 1 = 52), and an empty content view left in the centre would shift
  // both by half the button's size.
  contentImageView->setFrame(Rect(0, 0, cw, ch));
  if (!bg_group1) {
    bg_group1 = std::make_shared<platform::ImageView>(Rect(10, 10, 55, 43));
    bg_group1->setContentMode(platform::ContentMode::ScaleToFill);
    label1 = std::make_shared<platform::Label>(Rect(12, bg_group1->frame().maxY() - 1, 70, 20));
    label1->setBackgroundColor(Color::clear());
    label1->setTextColor(Color(9 / 255.0, 120 / 255.0, 236 / 255.0, 1));
    label1->setFont(Font::boldSystemFont(16));
    contentImageView->addSubview(bg_group1);
    contentImageView->addSubview(label1);
    // Both views exist now, so this draws the tab instead of taking change()'s early return.
    change(fromCtrl);
  }
}

// Before the first layout a known name is only stored, and layoutSubviews() passes it back here,
// so the last one stored wins. A name that is not in kCornerLooks runs out of the loop and leaves
// the present picture.
void FanMenuItem::change(const std::string& name) {
  for (const auto& look : kCornerLooks) {
    if (name != look.tab) continue;
    if (!bg_group1 || !label1) {
      // Not laid out yet: the first layout draws this tab.
      fromCtrl = name;
      return;
    }
    bg_group1->setImage(Image::named(look.icon));
    label1->setFrame(Rect(look.labelX, bg_group1->frame().maxY() - 1, 70, 20));
    label1->setText(platform::localizedString(look.key));
    return;
  }
}

// Bounds of 60 by 40 at the origin give x from -30 to 90 and y from -20 to 60.
Rect FanMenuItem::touchArea() const {
  const Rect b = bounds();
  return Rect(b.x() - b.width() / 2, b.y() - b.height() / 2, b.width() * 2, b.height() * 2);
}

void FanMenuItem::touchesBegan(const platform::Touches&) {
  setItemHighlighted(true);
  if (auto d = delegate.lock()) d->fanMenuItemTouchesBegan(*this);
}

// Leaving the area only drops the highlight, and coming back does not restore it. The tap is not
// lost by that: touchesEnded() looks only at where the finger is lifted.
void FanMenuItem::touchesMoved(const platform::Touches& touches) {
  if (touches.empty()) return;
  if (!touchArea().contains(touches.front().locationIn(this))) setItemHighlighted(false);
}

// The highlight goes off before the checks, so a finger lifted outside the area does not leave the
// item lit.
void FanMenuItem::touchesEnded(const platform::Touches& touches) {
  setItemHighlighted(false);
  if (touches.empty() || !touchArea().contains(touches.front().locationIn(this))) return;
  if (auto d = delegate.lock()) d->fanMenuItemTouchesEnd(*this);
}

void FanMenuItem::touchesCancelled(const platform::Touches&) { setItemHighlighted(false); }

// ---- FanMenu ---------------------------------------------------------------

FanMenu::FanMenu(const Rect& frame) : View(frame) { setBackgroundColor(Color::clear()); }

// The menu must be owned by a shared pointer before placeItems() runs, because that calls
// shared_from_this(). addButton_ is still null at that point, so the items are simply added, and
// the button, added last, lies over them. On a screen 568 high the button starts at y = 568 - 94 =
// 474.
FanMenu::Ptr FanMenu::make(const Rect& frame, const std::vector<FanMenuItem::Ptr>& menus, const std::string& fromCtrl) {
  auto menu = std::make_shared<FanMenu>(frame);
  menu->placeItems(menus);
  const double h = platform::Screen::height();
  menu->addButton_ = std::make_shared<FanMenuItem>(Image::named("bottom_thumb"), nullptr, nullptr, nullptr, fromCtrl);
  menu->addButton_->delegate = menu;
  menu->addButton_->setFrame(Rect(0, h - 94, 95, 94));
  menu->addSubview(menu->addButton_);
  return menu;
}

// Tags follow the order of `menus`, because the owner later receives tag - kFanItemTag as the
// chosen index. Items are put at their start points, the place they have in a folded menu.
void FanMenu::placeItems(const std::vector<FanMenuItem::Ptr>& menus) {
  menusArray_ = menus;
  const int n = static_cast<int>(menus.size());
  const double h = platform::Screen::height();
  auto self = std::static_pointer_cast<FanMenu>(shared_from_this());
  for (int i = 0; i < n; ++i) {
    const auto& item = menus[static_cast<size_t>(i)];
    const FanItemPoints points = fanItemPoints(n, i, h);
    item->setTag(kFanItemTag + i);
    item->startPoint = points.start;
    item->endPoint = points.end;
    item->nearPoint = points.near;
    item->farPoint = points.far;
    item->setCenter(points.start);
    item->delegate = self;
    // Items rest under the corner button, so a touch there always reaches
    // the button, also after the items were replaced.
    if (addButton_)
      insertSubviewBelow(item, addButton_);
    else
      addSubview(item);
  }
}

void FanMenu::setMenusArray(const std::vector<FanMenuItem::Ptr>& menus) {
  // This compares pointers, not what the items show: the same objects in the same order change
  // nothing.
  if (menus == menusArray_) return;
  // The loop runs over a copy because removing a view alters the list of subviews. The tag test
  // picks out the fan items and leaves the corner button in place.
  for (const auto& view : std::vector<platform::View::Ptr>(subviews()))
    if (view->tag() > 999) view->removeFromSuperview();
  placeItems(menus);
}

void FanMenu::change(const std::string& name) {
  if (addButton_) addButton_->change(name);
}

void FanMenu::setExpanding(bool expanding) {
  if (!steps_.setExpanding(expanding)) return;
  // The menu's owner (its superview) keeps it while it moves; a menu let go
  // mid-sequence stops with its timer instead of keeping itself alive.
  std::weak_ptr<FanMenu> weak = std::static_pointer_cast<FanMenu>(shared_from_this());
  // A change of direction in mid-sequence must not leave two timers running, or the steps would
  // come twice as fast.
  if (timer_) timer_->invalidate();
  timer_ = platform::Timer::scheduled(static_cast<float>(kStep), true, [weak](platform::Timer&) {
    if (auto menu = weak.lock()) menu->step();
  });
}

FanMenu::~FanMenu() {
  if (timer_) timer_->invalidate();
}

// One tick of the timer. At the end the timer is dropped, which also makes isStepping() false. A
// step with no tag, or with a tag that no item carries, moves nothing, and the timer goes on to
// the next tick.
void FanMenu::step() {
  const auto next = steps_.step();
  if (next.finished) {
    if (timer_) timer_->invalidate();
    timer_.reset();
    return;
  }
  auto item = std::dynamic_pointer_cast<FanMenuItem>(next.tag ? viewWithTag(*next.tag) : nullptr);
  if (!item) return;
  if (next.direction == FanMenuSteps::Direction::Expand)
    flyOut(*item);
  else
    flyHome(*item);
}

// The item passes farPoint and nearPoint before it settles at endPoint. A flight lasts 0.5 s while
// ticks come every 0.026 s, so the flights of neighbouring items overlap for nearly their whole
// length.
void FanMenu::flyOut(FanMenuItem& item) {
  auto rotation = platform::KeyframeAnimation::make("transform.rotation.z");
  rotation->values = {std::numbers::pi, 0.0};
  rotation->keyTimes = {0.3, 0.4};
  rotation->duration = 0.5;
  auto flight = platform::KeyframeAnimation::make("position");
  platform::Path path;
  path.moveTo(item.startPoint);
  path.lineTo(item.farPoint);
  path.lineTo(item.nearPoint);
  path.lineTo(item.endPoint);
  flight->path = path;
  flight->duration = 0.5;
  auto group = platform::AnimationGroup::make();
  group->animations = {flight, rotation};
  group->duration = 0.5;
  group->fillMode = platform::FillMode::Forwards;
  group->timing = platform::MediaTiming::EaseIn;
  auto view = std::static_pointer_cast<platform::View>(item.shared_from_this());
  platform::LayerAnimations::add(view, group, "Expand");
  // The animation describes only the way; this line sets where the item rests.
  // fanMenuItemTouchesEnd() reads the centre, so it gets the end point even if the item is still
  // in flight.
  item.setCenter(item.endPoint);
}

void FanMenu::flyHome(FanMenuItem& item) {
  auto rotation = platform::KeyframeAnimation::make("transform.rotation.z");
  // A full turn at 0.4 looks the same as no turn, and the last value, 0, leaves the item upright
  // on arrival.
  rotation->values = {0.0, 2 * std::numbers::pi, 0.0};
  rotation->keyTimes = {0, 0.4, 0.5};
  rotation->duration = 0.5;
  auto flight = platform::KeyframeAnimation::make("position");
  platform::Path path;
  path.moveTo(item.endPoint);
  path.lineTo(item.farPoint);
  path.lineTo(item.startPoint);
  flight->path = path;
  flight->duration = 0.5;
  auto group = platform::AnimationGroup::make();
  group->animations = {flight, rotation};
  group->duration = 0.5;
  group->fillMode = platform::FillMode::Forwards;
  group->timing = platform::MediaTiming::EaseIn;
  auto view = std::static_pointer_cast<platform::View>(item.shared_from_this());
  platform::LayerAnimations::add(view, group, "Close");
  item.setCenter(item.startPoint);
}

// While expanded the whole view takes touches, so one beside the items reaches touchesBegan() and
// folds the menu. addButton_ is checked because it is null until make() has created it.
bool FanMenu::pointInside(Point point) const {
  if (!View::pointInside(point)) return false;
  if (isExpanding()) return true;
  return addButton_ && addButton_->frame().contains(point);
}

void FanMenu::touchesBegan(const platform::Touches&) { setExpanding(!isExpanding()); }

// The button acts when the finger comes down and the items when it is lifted. Each of the two
// callbacks therefore ignores the other kind; otherwise a single tap on the button would toggle
// the menu and then count as a choice.
void FanMenu::fanMenuItemTouchesBegan(FanMenuItem& item) {
  if (&item == addButton_.get()) setExpanding(!isExpanding());
}

void FanMenu::fanMenuItemTouchesEnd(FanMenuItem& item) {
  if (&item == addButton_.get()) return;
  auto chosen = std::static_pointer_cast<platform::View>(item.shared_from_this());
  // The animation has to take the centre before the next line moves the item home, so that it
  // plays where the item stood. The loop below keeps the same order for the others.
  platform::LayerAnimations::add(chosen, fanBlowupAnimation(item.center()), "blowup");
  item.setCenter(item.startPoint);
  for (const auto& other : menusArray_) {
    if (other->tag() == item.tag()) continue;
    platform::LayerAnimations::add(other, fanShrinkAnimation(other->center()), "shrink");
    other->setCenter(other->startPoint);
  }
  steps_.foldAtOnce();
  // Read after the fold, so the button turns to the state the menu has now: upright when folded,
  // an eighth of a turn when expanded.
  const bool expanding = isExpanding();
  auto button = addButton_;
  platform::Animation::animate(0.2, [button, expanding] {
    button->setTransform(expanding ? AffineTransform::rotation(-std::numbers::pi / 4) : AffineTransform());
  });
  // The owner is told last, when the items and steps_ have already been reset. Tag kFanItemTag + 2
  // gives index 2.
  if (auto d = delegate.lock()) d->fanMenu(*this, static_cast<int>(item.tag() - kFanItemTag));
}

namespace {
// The single position key holds the drawing at `at` while the item's real centre is moved to its
// start point by the caller; without it the item would grow or shrink at the start point instead.
platform::LayerAnimation::Ptr popAnimation(Point at, double scale) {
  auto position = platform::KeyframeAnimation::make("position");
  position->values = {at};
  position->keyTimes = {0.3};
  auto grow = platform::BasicAnimation::make("transform");
  grow->toValue = AffineTransform::scale(scale, scale);
  auto fade = platform::BasicAnimation::make("opacity");
  fade->toValue = 0.0;
  auto group = platform::AnimationGroup::make();
  group->animations = {position, grow, fade};
  group->duration = static_cast<float>(0.3);
  group->fillMode = platform::FillMode::Forwards;
  return group;
}
}  // namespace

platform::LayerAnimation::Ptr fanBlowupAnimation(Point at) { return popAnimation(at, 3); }
platform::LayerAnimation::Ptr fanShrinkAnimation(Point at) { return popAnimation(at, 0.01); }

}  // namespace nimbra::contacts
