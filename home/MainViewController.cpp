/*
 * Puts one child screen at a time into the container for a module entry. A tap enters at
 * moduleClick, which looks for a stored screen in controllersDict_, builds one by component if
 * there is none, swaps it in for currentController_ and then informs the personal centre. The chat
 * and the schedule reach the dictionary by another path, prepareModules and initSomeModule, so
 * moduleClick runs prepareModules before its lookup. Server pages are held in wvc_ alone, so the
 * next one can find and detach its predecessor.
 */
#include "home/MainViewController.h"

#include "core/Session.h"
#include "core/Registry.h"
#include "core/Services.h"
#include "home/services/Chat.h"
#include "home/services/Content.h"
#include "home/services/Home.h"
#include "home/services/MicroBlog.h"
#include "home/services/Schedule.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Strings.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "widgets/MyNavBar.h"

namespace nimbra {

using platform::Rect;
using platform::Value;

int componentOf(const Value& entry) { return platform::intValue(platform::stringOf(entry, "component")); }

// Components 1 to 12 and 14 to 16 give false, so 16 is no server page while 17, 0 and -2 are. Of
// those left over, moduleClick builds a screen only for 11.
bool isServerPageComponent(int component) { return component == 13 || component < 1 || component > 16; }

namespace {

// Null when no side drawer is registered; the drawer is looked up at each call, so no reference to
// it is kept here.
std::shared_ptr<services::PersonalCentre> personalCentre() {
  auto drawer = services::Registry::get<services::SideDrawer>();
  return drawer ? drawer->personalCentre() : nullptr;
}

// Callers must test the result: null means no screen could be made under that name.
template <typename Interface>
std::shared_ptr<Interface> createByName(const char* name) {
  return platform::ClassRegistry::shared().create<Interface>(name);
}

}  // namespace

MainViewController::MainViewController() = default;
MainViewController::~MainViewController() = default;

void MainViewController::viewDidLoad() {
  controllersDict_.clear();
  // The container loads inside the login's hand-over, with the rest of the
  // home, and none of its screens shows yet: its long-lived screens are
  // made in a main-loop item of their own right after, so the hand-over
  // stays within a frame.
  modulesPending_ = true;
  // The posted item holds only a weak pointer, so a container released before the main loop
  // reaches it is not kept alive, and the item then does nothing.
  std::weak_ptr<MainViewController> weak = std::static_pointer_cast<MainViewController>(shared_from_this());
  platform::MainLoop::shared().post([weak] {
    if (auto self = weak.lock()) self->prepareModules();
  });
}

void MainViewController::prepareModules() {
  // Both the posted item and a tap come here, and the flag lets only the first one through. It is
  // cleared before the work starts, so a login without a module array is not tried again until the
  // view loads anew.
  if (!modulesPending_) return;
  modulesPending_ = false;
  const Value modules = Session::current().login().resultServerModules();
  if (!modules.is_array()) return;
  for (const Value& entry : modules) initSomeModule(entry);
}

void MainViewController::initSomeModule(const Value& entry) {
  const std::string m = platform::stringOf(entry, "module");
  const std::string s = platform::stringOf(entry, "scope");
  const int code = platform::intValue(m);
  // The test on perListVC_ makes the first entry win: a second module "12" leaves the existing
  // screen and its dictionary slot alone. If creation fails the member stays null, so a later
  // entry of that module tries again.
  if (code == 12 && !perListVC_) {
    perListVC_ = createByName<services::ChatHome>(services::classname::kPersonListViewController);
    if (!perListVC_) return;  // no chat subsystem: the chat module has no screen
    auto home = perListVC_->viewController();
    auto nav = platform::NavigationController::withRoot(home);
    // Stored under the module text alone, without group or scope; moduleClick must build the same
    // key for module 12 and 4 or it would miss this screen.
    controllersDict_[m] = nav;
    setVIewFrame(nav, 12);
    // Must follow setVIewFrame, which may have shortened the navigation view by 20. Bounds are
    // used, not the frame, because the frame's y of 20 would push the chat view down a second
    // time.
    home->view()->setFrame(nav->view()->bounds());
  } else if (code == 4 && !scheduleView_) {
    scheduleView_ = createByName<services::ScheduleScreen>(services::classname::kScheduleView);
    if (!scheduleView_) return;
    scheduleView_->setModuleInfo(Value{{"scope", s}, {"module", m}});
    auto schedule = scheduleView_->viewController();
    auto nav = platform::NavigationController::withRoot(schedule);
    controllersDict_[m] = nav;
    setVIewFrame(nav, 4);
  }
}

void MainViewController::setVIewFrame(const std::shared_ptr<platform::NavigationController>& nav, int module) {
  if (!nav || (module != 4 && module != 12) || platform::Screen::systemMajorVersion() < 7) return;
  const double width = platform::Screen::width(), height = platform::Screen::height();
  auto v = nav->view();
  // The strip's y counts from the navigation view, which is placed at y 20 below: 20 - 20 = 0, the
  // top of the screen. With a height of 568 the strip covers 0 to 20 and the navigation view 20 to
  // 568.
  auto strip = std::make_shared<platform::View>(Rect(0, -20, width, 20));
  strip->setBackgroundColor(platform::Color::rgb255(1, 122, 253));
  v->addSubview(strip);
  v->setFrame(Rect(0, 20, width, height - 20));
  // The strip lies above the controller's view: its first subview draws
  // outside its bounds.
  if (!v->subviews().empty()) v->subviews().front()->setClipsToBounds(false);
  // Comes after the clipping change on purpose: once the strip is at the back it is the first
  // subview itself, and front() would no longer return the one that was there before.
  v->sendSubviewToBack(strip);
}

bool MainViewController::hasScreenFor(const Value& entry) {
  const int c = componentOf(entry);
  const char* screen = c == 12   ? services::classname::kPersonListViewController
                       : c == 4  ? services::classname::kScheduleView
                       : c == 11 ? services::classname::kWeiboViewController
                       : isServerPageComponent(c) ? services::classname::kWebViewController
                                                  : nullptr;
  // A component with no class to ask about, such as 5, counts as having its screen; only a named
  // class missing from the registry gives false.
  return !screen || platform::ClassRegistry::shared().has(screen);
}

void MainViewController::moduleClick(const Value& entry) {
  prepareModules();  // a tap in the same turn as the load finds them too
  const std::string m = platform::stringOf(entry, "module");
  const std::string s = platform::stringOf(entry, "scope");
  const std::string g = platform::stringOf(entry, "group");
  const int code = platform::intValue(m);
  const int c = componentOf(entry);
  // Group "2", module "30" and scope "1" give "2_30_1", so the same module under another scope
  // gets a screen of its own. A stored screen is used whatever the entry's component says.
  const std::string key = code == 12 || code == 4 ? m : g + "_" + m + "_" + s;

  std::shared_ptr<platform::ViewController> screen;
  if (auto it = controllersDict_.find(key); it != controllersDict_.end()) screen = it->second;
  if (!screen) {
    if (isServerPageComponent(c)) {
      // A server page is built anew at every visit: the last one goes.
      if (wvc_) {
        // The old page is detached in full here because the swap further down removes only a view
        // and leaves its controller a child. The isViewLoaded test avoids asking for a view that
        // was never made.
        auto old = wvc_->viewController();
        old->willMoveToParentViewController(nullptr);
        if (old->isViewLoaded()) old->view()->removeFromSuperview();
        old->removeFromParentViewController();
        wvc_.reset();
      }
      wvc_ = createByName<services::ServerPage>(services::classname::kWebViewController);
      if (wvc_) {
        const Session& data = Session::current();
        wvc_->setUrl(ServerUrl(data.getBaseServerURL() + "client.do")
                         .add("method", "getpage")
                         .addSessionKey()
                         .add("module", m)
                         .add("scope", s)
                         .add("detailid", "0")
                         .render(data.login().resultServerSessionKey()));
        wvc_->setModuleconfig(entry);
        auto bar = MyNavBar::initWithFrame(Rect(0, 0, platform::Screen::width(), 44),
                                           platform::stringOf(entry, "label"));
        wvc_->setMyNavBar(bar);
        auto page = wvc_->viewController();
        // By now the page has its address, its entry and its bar, all set before its view is first
        // asked for here.
        page->view()->addSubview(bar);
        page->view()->setFrame(view()->bounds());
        screen = page;
      }
    } else if (c == 11) {
      auto blog = createByName<services::MicroBlogScreen>(services::classname::kWeiboViewController);
      if (blog) {
        // The shared micro-blog module gets the entry before the screen's controller and view are
        // asked for.
        if (auto shared = services::Registry::get<services::MicroBlogModule>()) shared->setModuleconfig(entry);
        screen = blog->viewController();
        screen->view()->setFrame(view()->bounds());
        controllersDict_[key] = screen;
      }
    }
  }

  // A tap on the screen already shown skips the swap, so it is not added as a child twice; with no
  // screen, the current one stays in place.
  if (screen && screen != currentController_) {
    // The container holds one screen's view, so the first subview is the outgoing one. There may
    // be none: on the first visit, or when the server page just detached was the one on show.
    if (!view()->subviews().empty()) view()->subviews().front()->removeFromSuperview();
    addChildViewController(screen);
    view()->addSubview(screen->view());
    screen->didMoveToParentViewController(this);
    currentController_ = screen;
  }

  // Runs even when nothing was swapped, so the centre also hears of a repeated tap or of a module
  // without a screen.
  auto centre = personalCentre();
  if (!centre) return;
  if (code == 12) {
    // Passes the chat's own controller, not the navigation controller stored in the dictionary; it
    // is null when the chat could not be made.
    centre->displayFunctionViewWithModule(entry, {perListVC_ ? perListVC_->viewController() : nullptr, {}, {}});
  } else if (code == 4) {
    centre->displayFunctionViewWithModule(entry,
                                          {scheduleView_ ? scheduleView_->viewController() : nullptr, {}, {}});
  } else if (code == 11) {
    centre->displayFunctionViewWithModule(entry, {});
  } else if (isServerPageComponent(c)) {
    centre->addLodingviewOnfunctionView();
  }
}

}  // namespace nimbra
