/*
 * Builds three navigation stacks under one dock and moves the dock between the container and a
 * tab's first view. Each stack reports to this controller before and after it shows a screen. The
 * "will show" call handles leaving the first screen: the stack grows and the dock goes into the
 * first view. The "did show" call handles the return and undoes both steps.
 */
#include "microblog/tabs/BlogTabs.h"

#include "microblog/timeline/HomeViewController.h"
#include "platform/base/ClassRegistry.h"
#include "platform/graphics/Color.h"
#include "platform/ui/ScrollView.h"

namespace nimbra::microblog {

using platform::Rect;

namespace {

// The item pictures: normal and selected, in the dock's order.
constexpr const char* kItems[][2] = {
    {"微博主页-1.png", "微博主页.png"}, {"我的微博.png", "我的微博-2.png"}, {"评论我的.png", "评论我的-2.png"}};

// Tries the registry first; a name that makes nothing yields a plain white controller, so the
// number of tabs and their indexes stay the same.
platform::ViewController::Ptr rootByName(const char* name) {
  if (auto made = platform::ClassRegistry::shared().create<platform::ViewController>(name)) return made;
  auto empty = std::make_shared<platform::ViewController>();
  empty->view()->setBackgroundColor(platform::Color::white());
  return empty;
}

}  // namespace

void WeiboViewController::registerClass() {
  platform::ClassRegistry::shared().registerFactory<services::MicroBlogScreen>(
      services::classname::kWeiboViewController, [] { return std::make_shared<WeiboViewController>(); });
}

void WeiboViewController::viewDidLoad() {
  DockController::viewDidLoad();
  addDock();
  auto self = std::dynamic_pointer_cast<WeiboViewController>(shared_from_this());
  // This order must match kItems, and it is also the order tab() reads back from the child
  // controllers. Index 1 is the user's own blog, which the home screen relies on when it clicks
  // the second dock item.
  const platform::ViewController::Ptr roots[] = {std::make_shared<HomeViewController>(), rootByName(kMeViewController),
                                                 rootByName(kCommentViewController)};
  for (const auto& root : roots) {
    auto nav = platform::NavigationController::withRoot(root);
    nav->setNavigationBarHidden(true);
    nav->setDelegate(std::weak_ptr<platform::NavigationControllerDelegate>(self));
    addChildViewController(nav);
  }
  for (size_t i = 0; i < 3; ++i) dock()->addItemWithIcon(kItems[i][0], kItems[i][1], "", static_cast<int>(i) + 1);
}

std::shared_ptr<platform::NavigationController> WeiboViewController::tab(size_t index) const {
  const auto& children = childViewControllers();
  return index < children.size() ? std::dynamic_pointer_cast<platform::NavigationController>(children[index])
                                 : nullptr;
}

void WeiboViewController::willShowViewController(platform::NavigationController& nav,
                                                 platform::ViewController& controller, bool) {
  const auto& stack = nav.viewControllers();
  // Showing the first screen itself changes nothing here; the way back waits for
  // didShowViewController, so the dock stays in the first view during the slide.
  if (stack.empty() || stack.front().get() == &controller || !dock()) return;
  // Another screen comes over the first: the stack takes the whole
  // height and the dock rides at the bottom of the first screen.
  Rect frame = nav.view()->frame();
  nav.view()->setFrame(Rect(frame.x(), frame.y(), frame.width(), view()->bounds().height()));
  auto rootView = stack.front()->view();
  double y = rootView->bounds().height() - kDockItemsHeight;
  // A scroll view places its subviews in content coordinates, so the offset is added to keep the
  // dock at the visible bottom: bounds 460 high, scrolled by 200, give 460 - 45 + 200 = 615.
  if (auto scroll = std::dynamic_pointer_cast<platform::ScrollView>(rootView)) y += scroll->contentOffset().y;
  dock()->removeFromSuperview();
  Rect dockFrame = dock()->frame();
  dock()->setFrame(Rect(dockFrame.x(), y, dockFrame.width(), dockFrame.height()));
  rootView->addSubview(dock());
}

void WeiboViewController::didShowViewController(platform::NavigationController& nav,
                                                platform::ViewController& controller, bool) {
  const auto& stack = nav.viewControllers();
  if (stack.empty() || stack.front().get() != &controller || !dock()) return;
  const Rect b = view()->bounds();
  Rect frame = nav.view()->frame();
  nav.view()->setFrame(Rect(frame.x(), frame.y(), frame.width(), b.height() - kDockHeight));
  // The dock is already in place, as when a tab first appears. The stack's height is set before
  // this test, so it is corrected in that case too.
  if (dock()->superview() == view()) return;
  dock()->removeFromSuperview();
  Rect dockFrame = dock()->frame();
  dock()->setFrame(Rect(dockFrame.x(), b.height() - kDockHeight, dockFrame.width(), dockFrame.height()));
  view()->addSubview(dock());
}

}  // namespace nimbra::microblog
