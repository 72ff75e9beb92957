/*
 * Assembles a title bar from a small description: each factory fills a Form, and build turns it
 * into views, tags and tap handlers. Taps go to the caller's action or, when connect is given
 * none, to navClick, which drives the drawer found in the service registry. The constructor alone
 * makes a bar without controls. The factories hold the bar in a shared pointer before they call
 * build, because connect needs a weak pointer to it.
 */
#include "widgets/MyNavBar.h"

#include "core/Registry.h"
#include "core/Services.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "widgets/BarLook.h"
#include "widgets/MyBackButton.h"

namespace nimbra {

using platform::Rect;

namespace {

bool systemFrom7() { return platform::Screen::systemMajorVersion() >= 7; }

platform::View::Ptr blueView(const Rect& frame) {
  auto v = std::make_shared<platform::View>(frame);
  v->setBackgroundColor(barlook::barBlue());
  return v;
}

std::shared_ptr<platform::Button> imageButton(const Rect& frame, platform::Image::Ptr image,
                                              const platform::EdgeInsets& insets) {
  auto button = std::make_shared<platform::Button>(frame, platform::ButtonType::Custom);
  button->setImage(std::move(image), platform::ControlState::Normal);
  button->setImageEdgeInsets(insets);
  return button;
}

// Read as top, left, bottom, right: in the 60 × 44 frames of build they leave a 26 × 26 picture
// area.
const platform::EdgeInsets kImageInsets{9, 17, 9, 17};

}  // namespace

MyNavBar::MyNavBar(const Rect& frame) : platform::View(frame) {}

MyNavBar::Ptr MyNavBar::initWithFrame(const Rect& frame, platform::Image::Ptr leftImage,
                                      platform::Image::Ptr rightImage, const std::string& title, Action click) {
  auto bar = std::make_shared<MyNavBar>(frame);
  Form form;
  form.strip = systemFrom7();
  // Tested before the move below, since a moved-from pointer no longer tells whether an image was
  // given.
  form.left = leftImage ? Left::Image : Left::Back;
  form.leftImage = std::move(leftImage);
  form.right = rightImage ? Right::Image : Right::None;
  form.rightImage = std::move(rightImage);
  bar->build(form, title, std::move(click));
  return bar;
}

MyNavBar::Ptr MyNavBar::initWithFrame(const Rect& frame, const std::string& title) {
  auto bar = std::make_shared<MyNavBar>(frame);
  Form form;
  form.strip = systemFrom7();
  form.left = Left::Image;
  form.leftImage = platform::Image::named("leftbar");
  form.right = Right::Image;
  form.rightImage = platform::Image::named("rightbar");
  // The null action makes connect send both buttons to navClick.
  bar->build(form, title, nullptr);
  return bar;
}

// The origin stays and the width becomes the screen's. A second call finds no strip and sets the
// same frames again.
void MyNavBar::dropStatusStrip() {
  if (statusStrip) {
    statusStrip->removeFromSuperview();
    statusStrip.reset();
  }
  const Rect row(0, 0, platform::Screen::width(), barlook::kRowHeight);
  if (rowView) rowView->setFrame(row);
  setFrame(Rect(frame().minX(), frame().minY(), row.width(), row.height()));
}

MyNavBar::Ptr MyNavBar::initWithBackBarFrame(const Rect& frame, const std::string& title, Action click,
                                             bool isHaveRight) {
  auto bar = std::make_shared<MyNavBar>(frame);
  Form form;
  // The rest of the Form keeps its defaults: no strip, so the row lies at y 0, and a back button
  // at the left.
  form.right = isHaveRight ? Right::Confirm : Right::None;
  // The back-bar forms take the action as given: without one their buttons
  // do nothing (no drawer fallback).
  if (!click) click = [](platform::Control&) {};
  bar->build(form, title, std::move(click));
  return bar;
}

MyNavBar::Ptr MyNavBar::initWithBackBarTitle(const std::string& title, Action click, bool isHaveRight) {
  // Without a row view the bar paints its own background; controls at y 20, 44 high, end exactly
  // at 64.
  auto bar = std::make_shared<MyNavBar>(Rect(0, 0, platform::Screen::width(), 64));
  bar->setBackgroundColor(barlook::barBlue());
  Form form;
  form.onRow = false;
  form.right = isHaveRight ? Right::Confirm : Right::None;
  // The picture area stays 26 × 26 but lies 8 points further right than with the default insets.
  form.rightInsets = platform::EdgeInsets(9, 25, 9, 9);
  // A callable that does nothing, because connect would take an empty one as a request for
  // navClick.
  if (!click) click = [](platform::Control&) {};
  bar->build(form, title, std::move(click));
  return bar;
}

MyNavBar::Ptr MyNavBar::initWithLeftImage(platform::Image::Ptr leftImage, platform::Image::Ptr rightImage,
                                          const std::string& title, Action click) {
  auto bar = std::make_shared<MyNavBar>(Rect(0, 0, platform::Screen::width(), 64));
  bar->setBackgroundColor(barlook::barBlue());
  Form form;
  form.onRow = false;
  form.left = leftImage ? Left::Image : Left::Back;
  form.leftImage = std::move(leftImage);
  form.right = rightImage ? Right::Image : Right::None;
  form.rightImage = std::move(rightImage);
  // The action is passed on unchanged, so here a null one ends in navClick.
  bar->build(form, title, std::move(click));
  return bar;
}

// Meant to run once per bar: it adds subviews and overwrites the part pointers without removing
// earlier ones.
void MyNavBar::build(const Form& form, const std::string& title, Action click) {
  double sw = platform::Screen::width();
  if (form.strip) {
    statusStrip = blueView(Rect(0, 0, sw, barlook::kStatusStripHeight));
    addSubview(statusStrip);
  }
  // Controls go either into the row, at its y 0, or straight onto the bar below the strip's
  // height. The raw pointer is enough because rowView keeps the row alive.
  platform::View* holder = this;
  double y = barlook::kStatusStripHeight;
  if (form.onRow) {
    rowView = blueView(Rect(0, form.strip ? barlook::kStatusStripHeight : 0, sw, barlook::kRowHeight));
    addSubview(rowView);
    holder = rowView.get();
    y = 0;
  }

  Rect leftFrame(0, y, 60, barlook::kRowHeight);
  if (form.left == Left::Image) {
    leftControl = imageButton(leftFrame, form.leftImage, kImageInsets);
  } else {
    leftControl = std::make_shared<MyBackButton>(leftFrame);
  }
  leftControl->setTag(kLeftTag);
  holder->addSubview(leftControl);

  if (!title.empty()) {
    // Leaves 56 points free on both sides, with or without a right control, so the text centres on
    // the screen: at width 320 it runs from 56 to 264.
    titleLabel = std::make_shared<platform::Label>(Rect(56, y, sw - 112, barlook::kRowHeight));
    titleLabel->setBackgroundColor(platform::Color::clear());
    titleLabel->setText(title);
    titleLabel->setTag(kTitleTag);
    titleLabel->setTextAlignment(platform::TextAlignment::Center);
    titleLabel->setTextColor(platform::Color::white());
    titleLabel->setFont(barlook::font(barlook::kNavBarTitleSize));
    holder->addSubview(titleLabel);
  }

  if (form.right != Right::None) {
    // Ends 5 points before the screen's edge: at width 320 it covers 255 to 315.
    Rect rightFrame(sw - 65, y, 60, barlook::kRowHeight);
    if (form.right == Right::Image) {
      rightControl = imageButton(rightFrame, form.rightImage, form.rightInsets);
    } else {
      rightControl = imageButton(rightFrame, platform::Image::named("sure_normal"), form.rightInsets);
      rightControl->setImage(platform::Image::named("sure_pressed"), platform::ControlState::Highlighted);
    }
    rightControl->setTag(kRightTag);
    holder->addSubview(rightControl);
  }

  // Both buttons share one action, so the receiver tells them apart by the sender's tag.
  connect(leftControl, click);
  if (rightControl) connect(rightControl, click);
}

// Chooses the receiver of a button's taps once, when the bar is built; the subscriptions are kept
// in actions_ with the bar.
void MyNavBar::connect(const std::shared_ptr<platform::Button>& button, const Action& click) {
  if (click) {
    actions_.push_back(button->addTarget(click, platform::ControlEvent::TouchUpInside));
    return;
  }
  // The bar is the target: it must not keep itself alive through its own
  // buttons.
  std::weak_ptr<platform::View> weak = weak_from_this();
  // A bar that no shared pointer owns would give an empty weak pointer here, and its taps would do
  // nothing.
  actions_.push_back(button->addTarget(
      [weak](platform::Control& sender) {
        // The lock keeps the bar alive while navClick runs. The static cast holds because the
        // pointer was taken from this MyNavBar.
        if (auto self = std::static_pointer_cast<MyNavBar>(weak.lock())) self->navClick(sender);
      },
      platform::ControlEvent::TouchUpInside));
}

// Null means an older system or no view. The strip takes the screen's width, not that of the view.
platform::View::Ptr MyNavBar::createStatusBarForView(const platform::View::Ptr& view) {
  if (!systemFrom7() || !view) return nullptr;
  auto strip = blueView(Rect(0, 0, platform::Screen::width(), barlook::kStatusStripHeight));
  view->addSubview(strip);
  return strip;
}

void MyNavBar::navClick(platform::Control& sender) { navClick(sender.tag()); }

void MyNavBar::navClick(int64_t tag) {
  auto drawer = services::Registry::get<services::SideDrawer>();
  // No drawer yet: the flag reads as closed and the requests go nowhere.
  isNavClick = drawer ? drawer->isNavClick() : false;
  if (!drawer) return;
  // The flag is the state before this tap's request, and nothing here refreshes it afterwards. An
  // open panel is closed whatever the tag; with none open, a tag other than the two opens nothing.
  if (isNavClick) {
    drawer->closeSideBar();
  } else if (tag == kLeftTag) {
    drawer->leftItemClick();
  } else if (tag == kRightTag) {
    drawer->rightItemClick();
  }
  // Runs after each of the branches above, even for an unknown tag, but leaves out a centre screen
  // whose view is not loaded yet.
  if (auto centre = drawer->MainVC(); centre && centre->isViewLoaded()) centre->view()->endEditing(true);
}

}  // namespace nimbra
