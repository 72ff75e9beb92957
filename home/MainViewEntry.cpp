// Where modules enter the screen: an entry of the left menu, the item
// page's way back to its list, the embedded schedule and its entry form.
#include "home/MainView.h"
#include "home/services/Home.h"
#include "home/services/Schedule.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Localization.h"
#include "platform/base/Strings.h"
#include "platform/base/UserDefaults.h"
#include "platform/ui/Animation.h"

namespace nimbra {

using platform::Rect;
using platform::Value;
using Text = std::optional<std::string>;

namespace {

// Keeps a missing value apart from an empty one: "" stays "", while an absent key, a null, a
// boolean or a nested value gives nullopt. A number is accepted as text, so {"module": 12} reads
// "12".
Text member(const Value& dict, const char* key) {
  if (!dict.is_object()) return std::nullopt;
  auto it = dict.find(key);
  if (it == dict.end() || !(it->is_string() || it->is_number())) return std::nullopt;
  return platform::textOf(*it);
}

}  // namespace

void MainView::navigationItemPressed(const Value& entry) {
  const Text group = member(entry, "group"), module = member(entry, "module"), scope = member(entry, "scope");
  const int code = module ? platform::intValue(*module) : 0;
  // These modules open on a page of their own rather than a list.
  const bool page = code == 11 || code == 4 || code == 5 || code == -2 || code == -3;
  // Only module 4 with this setting at "1" takes the embedded path; otherwise the schedule goes on
  // to showView like the rest, as a page.
  if (code == 4 && platform::UserDefaults::standardUserDefaults().stringForKey("newschedule") == "1") {
    showEmbeddedSchedule(module, scope);
    return;
  }
  // Type "2" asks for a page and "1" for a list: module "5" goes out with "2", module "7" or a
  // missing module with "1". Detail "0" and an empty subject go with both.
  showView(group, module, scope, std::string("0"), std::string(page ? "2" : "1"), std::string(), Value());
}

// The item page's back: the router shows its list again.
void MainView::refreshViewByDetail(const Value& userInfo) {
  const ModuleAddress address = ModuleAddress::fromDictionary(userInfo);
  showView(address.group, address.module, address.scope, address.detail, address.type, address.subject, Value());
}

// The schedule slides in from the left over the main screen, inside the
// content holder, and slides out to the right through its back button.
// Without the schedule subsystem nothing opens.
void MainView::showEmbeddedSchedule(const Text& module, const Text& scope) {
  auto schedule = platform::ClassRegistry::shared().create<services::ScheduleScreen>(
      services::classname::kScheduleView);
  if (!schedule) return;
  const double w = view()->bounds().width(), h = view()->bounds().height();
  // Resets x to 0, since removeScheduleView leaves the holder at x = w; without this a second
  // opening would slide in beyond the right edge.
  containerView_->setFrame(Rect(0, 0, w, 2 * h));
  scheduleView_ = schedule;
  // The back link is optional: a schedule screen that does not implement EmbeddedSchedule is still
  // shown, just without the hub as its delegate.
  if (auto embedded = std::dynamic_pointer_cast<services::EmbeddedSchedule>(schedule))
    embedded->setMainDelegate(std::static_pointer_cast<services::MainViewDelegate>(self()));
  schedule->setModuleInfo(Value{{"scope", scope.value_or("")}, {"module", module.value_or("")}});

  auto controller = schedule->viewController();
  addChildViewController(controller);
  auto scheduleView = controller->view();
  // Starts one full width to the left: with w = 320 the view goes from x -320 to 0 in the
  // animation below.
  scheduleView->setFrame(Rect(-w, 0, w, h));
  containerView_->addSubview(scheduleView);
  // The appearance calls come as a complete, unanimated pair before the slide, so the schedule
  // counts as shown when it starts to move.
  controller->beginAppearanceTransition(true, false);
  controller->endAppearanceTransition();
  controller->didMoveToParentViewController(this);
  scheduleView->sizeToFit();
  view()->bringSubviewToFront(containerView_);
  platform::Animation::animate(0.3, 0, platform::AnimationCurve::EaseInOut,
                               [scheduleView, w, h] { scheduleView->setFrame(Rect(0, 0, w, h)); });
}

void MainView::removeScheduleView() {
  if (!scheduleView_) return;
  const double w = view()->bounds().width(), h = view()->bounds().height();
  auto controller = scheduleView_->viewController();
  // Container and view are captured as shared pointers, so the animation has its targets even if
  // the hub goes away meanwhile.
  auto container = containerView_;
  auto scheduleView = controller->view();
  std::weak_ptr<platform::ViewController> weak = weak_from_this();
  platform::Animation::animate(
      0.3, 0, platform::AnimationCurve::EaseOut,
      [container, scheduleView, w, h] {
        // Both frames move, and the schedule lies inside the holder, so the shifts add up: with w
        // = 320 it ends at 320 + 320 = 640 in the hub's view. The holder stays there until the
        // next opening resets it.
        container->setFrame(Rect(w, 0, w, 2 * h));
        scheduleView->setFrame(Rect(w, 0, w, h));
      },
      [weak, controller](bool) {
        // The controller is held by the closure itself, so it is detached properly even when the
        // hub is gone or scheduleView_ already names another schedule.
        controller->willMoveToParentViewController(nullptr);
        controller->beginAppearanceTransition(false, false);
        controller->view()->removeFromSuperview();
        controller->removeFromParentViewController();
        controller->endAppearanceTransition();
        // The lock gives null if the hub was released during the 0.3 seconds; the cast passes that
        // null on to the test below.
        auto me = std::static_pointer_cast<MainView>(weak.lock());
        // A later schedule may have replaced this one meanwhile.
        if (me && me->scheduleView_ && me->scheduleView_->viewController() == controller) me->scheduleView_.reset();
      });
}

// The hub's own form over its whole view, kept from one opening to the next.
void MainView::gotoNewScheduleView(const Value& entry, const Value& moduleInfo) {
  // Taken before creation, since afterwards the member is set in either case and could not tell a
  // first opening from a later one.
  const bool kept = newScheduleView_ != nullptr;
  if (!kept) {
    newScheduleView_ = platform::ClassRegistry::shared().create<services::ScheduleEntryForm>(
        services::classname::kScheduleNewView);
    if (!newScheduleView_) return;
  }
  auto form = newScheduleView_;
  // Set at every opening, not just the first: the entry differs from one to the next, and the
  // schedule behind the form may have been replaced or closed, in which case the page is null.
  form->setScheduleEntry(entry);
  form->setModuleInfo(moduleInfo);
  form->setMainDelegate(std::static_pointer_cast<services::MainViewDelegate>(self()));
  form->setSchedulePage(scheduleView_ ? scheduleView_->viewController() : nullptr);
  const double w = view()->bounds().width(), h = view()->bounds().height();
  auto controller = form->viewController();
  if (kept) {
    form->showView();
  } else {
    addChildViewController(controller);
    // A new form is parked just below the visible area, at y = h. A kept one is already there,
    // because removeNewScheduleView slid it to that place, so both come up from the bottom edge.
    controller->view()->setFrame(Rect(0, h, w, h));
    controller->didMoveToParentViewController(this);
  }
  auto formView = controller->view();
  // A form closed before stays a child; its view comes back on top.
  view()->addSubview(formView);
  platform::Animation::animate(0.3, 0, platform::AnimationCurve::EaseInOut,
                               [formView, w, h] { formView->setFrame(Rect(0, 0, w, h)); });
}

// Only moves the form out of sight: its view stays in the hub, its controller stays a child and
// newScheduleView_ stays set, which gotoNewScheduleView relies on to reuse it.
void MainView::removeNewScheduleView() {
  if (!newScheduleView_) return;
  const double w = view()->bounds().width(), h = view()->bounds().height();
  auto formView = newScheduleView_->viewController()->view();
  // Null when no schedule is open or when it is not an EmbeddedSchedule; the form then closes
  // without a day being reselected.
  auto page = std::dynamic_pointer_cast<services::EmbeddedSchedule>(scheduleView_);
  platform::Animation::animate(0.3, 0, platform::AnimationCurve::EaseInOut, [formView, page, w, h] {
    formView->setFrame(Rect(0, h, w, h));
    if (page) page->reselectCurrentDay();
  });
}

// Acts on code 9 alone and ignores other codes. It shows the schedule at once, without a slide,
// and reuses the one already open if there is one.
void MainView::showContentView(int code, const Value& parameters) {
  if (code != 9) return;
  if (!scheduleView_) {
    scheduleView_ = platform::ClassRegistry::shared().create<services::ScheduleScreen>(
        services::classname::kScheduleView);
    if (!scheduleView_) return;
  }
  auto embedded = std::dynamic_pointer_cast<services::EmbeddedSchedule>(scheduleView_);
  if (embedded) embedded->setMainDelegate(std::static_pointer_cast<services::MainViewDelegate>(self()));
  auto controller = scheduleView_->viewController();
  // A reused schedule may already be a child of the hub; the parent test keeps it from being added
  // a second time.
  if (controller->parentViewController().get() != this) {
    addChildViewController(controller);
    controller->didMoveToParentViewController(this);
  }
  const double w = view()->bounds().width(), h = view()->bounds().height();
  // Needed here too, as an earlier removal may have left the holder off to the right.
  containerView_->setFrame(Rect(0, 0, w, 2 * h));
  controller->view()->setFrame(Rect(0, 0, w, h));
  containerView_->addSubview(controller->view());
  view()->bringSubviewToFront(containerView_);
  // Comes last, when the schedule has its delegate, its parent and its place on screen; the
  // parameters go in through this call only, so a screen without the interface is shown without
  // them.
  if (embedded) embedded->initData(parameters);
}

}  // namespace nimbra
