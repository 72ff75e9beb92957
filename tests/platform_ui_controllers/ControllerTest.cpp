// Appearance callbacks of controllers in windows, navigation stacks, modal
// presentation and containment.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/base/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Control.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

using namespace platform;

namespace {

// Writes every callback into a shared log as "<name>.<event>".
class Logged : public ViewController {
 public:
  // The log is taken by reference and shared, so entries from several controllers land in one
  // sequence in the order they happen. That interleaving is what the tests compare.
  Logged(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
  void viewDidLoad() override { log_.push_back(name_ + ".load"); }
  void viewWillAppear(bool) override { log_.push_back(name_ + ".willAppear"); }
  void viewDidAppear(bool) override { log_.push_back(name_ + ".didAppear"); }
  void viewWillDisappear(bool) override { log_.push_back(name_ + ".willDisappear"); }
  void viewDidDisappear(bool) override { log_.push_back(name_ + ".didDisappear"); }
  // The parent pointer is used just to tell joining from leaving: a null parent is logged as
  // "ToNull". The parent itself is not recorded, so a test that cares which parent it was must ask
  // parentViewController().
  void willMoveToParentViewController(ViewController* p) override {
    log_.push_back(name_ + (p ? ".willMoveTo" : ".willMoveToNull"));
  }
  void didMoveToParentViewController(ViewController* p) override {
    log_.push_back(name_ + (p ? ".didMoveTo" : ".didMoveToNull"));
  }

 private:
  std::string name_;
  // Because this is a reference, log.clear() in a test empties the log for the controllers already
  // made as well, and later events start from an empty list.
  std::vector<std::string>& log_;
};

using Log = std::vector<std::string>;

// Only the appearance events, in order.
Log appearance(const Log& log) {
  Log out;
  for (auto& e : log) {
    // The search is case sensitive, so "Appear" does not match "willDisappear", where the a is
    // small. Both searches are needed. From "second.willMoveTo", "root.willDisappear",
    // "second.load" and "second.willAppear" the second and fourth remain.
    if (e.find("Appear") != std::string::npos || e.find("Disappear") != std::string::npos) out.push_back(e);
  }
  return out;
}

// GoogleTest builds a new fixture for each test, so every test starts with an empty log. The log
// is a fixture member and therefore outlives controllers held by a test's local variables, which
// may still write to it while they are torn down.
class ControllerTest : public ::testing::Test {
 protected:
  Log log;
  std::shared_ptr<Logged> make(const std::string& name) { return std::make_shared<Logged>(name, log); }
};

TEST_F(ControllerTest, ViewLoadsLazilyOnce) {
  auto a = make("a");
  // This has to be asked before the first view() call, and asking must not itself create the view;
  // the empty log on the next line confirms that.
  EXPECT_FALSE(a->isViewLoaded());
  EXPECT_TRUE(log.empty());
  auto v = a->view();
  // The second view() call must hand back the same object. The single "a.load" checked next shows
  // that it did not run the loading step again.
  EXPECT_EQ(a->view(), v);
  EXPECT_EQ(log, (Log{"a.load"}));
  // The way back from a view to its controller goes through a static lookup on the raw view
  // pointer.
  EXPECT_EQ(ViewController::controllerOfView(v.get()), a);
  // The controller sits in the responder chain between its view and the superview.
  EXPECT_EQ(v->nextResponder(), a);
}

TEST_F(ControllerTest, WindowRootAppearsWhenShownAndSwapsInOrder) {
  auto window = Window::make();
  auto a = make("a");
  // The root is set while the window is still hidden, so its callbacks are held until
  // makeKeyAndVisible().
  window->setRootViewController(a);
  EXPECT_TRUE(appearance(log).empty()) << "a hidden window shows nothing";
  window->makeKeyAndVisible();
  EXPECT_EQ(appearance(log), (Log{"a.willAppear", "a.didAppear"}));
  EXPECT_EQ(Window::keyWindow(), window);
  // The controller's view was given no frame here; the window sizes it to fill its bounds.
  EXPECT_EQ(a->view()->frame(), window->bounds());

  log.clear();
  auto b = make("b");
  window->setRootViewController(b);
  // The two sets of callbacks interleave: both will- events come before either did- event, with
  // the leaving controller first in each pair. Code that does its clean-up in viewDidDisappear can
  // therefore run after the next screen's viewWillAppear.
  EXPECT_EQ(appearance(log), (Log{"a.willDisappear", "b.willAppear", "a.didDisappear", "b.didAppear"}));
  EXPECT_EQ(a->view()->superview(), nullptr);
}

TEST_F(ControllerTest, PushAndPopRunCallbacksInOrder) {
  auto window = Window::make();
  auto root = make("root");
  auto nav = NavigationController::withRoot(root);
  window->setRootViewController(nav);
  window->makeKeyAndVisible();
  // The navigation controller is a plain one that logs nothing, so these two lines show that it
  // passes the window's appearance on to its top screen.
  EXPECT_EQ(appearance(log), (Log{"root.willAppear", "root.didAppear"}));

  log.clear();
  auto second = make("second");
  nav->pushViewController(second, false);
  // This compares the full log, not just the appearance events, to fix where loading and parenting
  // fall. The parent link is announced first, the view loads after the old screen was told it will
  // leave, and didMoveTo closes the sequence. As the push is not animated, all seven entries are
  // there when it returns.
  EXPECT_EQ(log, (Log{"second.willMoveTo", "root.willDisappear", "second.load", "second.willAppear",
                      "root.didDisappear", "second.didAppear", "second.didMoveTo"}));
  EXPECT_EQ(nav->topViewController(), second);
  EXPECT_EQ(second->navigationController(), nav);
  EXPECT_EQ(root->view()->superview(), nullptr) << "the covered screen leaves the window";

  // Animated: the did- callbacks wait for the clock.
  log.clear();
  auto third = make("third");
  nav->pushViewController(third, true);
  EXPECT_EQ(appearance(log), (Log{"second.willDisappear", "third.willAppear"}));
  // Transitions run on the test clock, so nothing finishes until the test moves it. Advancing by
  // exactly the transition's length must be enough to deliver both did- events.
  Clock::advance(NavigationController::kTransitionDuration);
  EXPECT_EQ(appearance(log), (Log{"second.willDisappear", "third.willAppear", "second.didDisappear",
                                  "third.didAppear"}));

  log.clear();
  // The popped controller is returned at once, although its did- events are still waiting for the
  // animation to end.
  auto popped = nav->popViewController(true);
  EXPECT_EQ(popped, third);
  EXPECT_EQ(appearance(log), (Log{"third.willDisappear", "second.willAppear"}));
  Clock::advance(NavigationController::kTransitionDuration);
  EXPECT_EQ(appearance(log), (Log{"third.willDisappear", "second.willAppear", "third.didDisappear",
                                  "second.didAppear"}));
  // The links to the stack are checked after the clock has run, when the pop is complete.
  EXPECT_EQ(third->parentViewController(), nullptr);
  EXPECT_EQ(third->navigationController(), nullptr);

  // Popping to the root skips the callbacks of screens never shown again.
  nav->pushViewController(make("x"), false);
  nav->pushViewController(make("y"), false);
  log.clear();
  auto gone = nav->popToRootViewController(false);
  // The three removed are second, x and y. Of these just y was on screen, so second and x, already
  // told that they had disappeared, add nothing to the log.
  EXPECT_EQ(gone.size(), 3u);
  EXPECT_EQ(appearance(log), (Log{"y.willDisappear", "root.willAppear", "y.didDisappear", "root.didAppear"}));
  EXPECT_EQ(nav->viewControllers().size(), 1u);
  // Popping with one controller left returns null and leaves the stack as it is, so a caller must
  // be ready for a null result.
  EXPECT_EQ(nav->popViewController(false), nullptr) << "the root stays";
}

TEST_F(ControllerTest, NavigationRefusesControllersAlreadyInAStack) {
  auto a = make("a");
  auto nav = NavigationController::withRoot(a);
  auto other = NavigationController::withRoot(make("b"));
  // The controller still belongs to the first stack. The push is dropped without an error, so the
  // size is the way to see the refusal.
  other->pushViewController(a, false);
  EXPECT_EQ(other->viewControllers().size(), 1u);
  // The same rule holds within one stack: pushing the controller that is already in it does not
  // add a second entry.
  nav->pushViewController(a, false);
  EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(ControllerTest, NavigationBarShowsTitleAndBackButton) {
  auto window = Window::make();
  auto root = make("root");
  root->setTitle("Inbox");
  auto nav = NavigationController::withRoot(root);
  window->setRootViewController(nav);
  window->makeKeyAndVisible();
  auto detail = make("detail");
  detail->setTitle("Message");
  nav->pushViewController(detail, false);
  auto bar = nav->navigationBar();
  EXPECT_EQ(bar->titleLabel()->text(), "Message");
  // The back title is the title of the screen beneath the top one, while the title label shows
  // that of the top screen itself.
  EXPECT_EQ(bar->backTitle(), "Inbox");
  ASSERT_TRUE(bar->leftView());
  // The back button pops.
  auto* back = dynamic_cast<Control*>(bar->leftView().get());
  ASSERT_TRUE(back);
  back->simulateTap();
  // The test does not choose whether a pop started by the button is animated, so the clock is run
  // on before the result is read.
  Clock::advance(1);
  EXPECT_EQ(nav->topViewController(), root);
  EXPECT_EQ(bar->titleLabel()->text(), "Inbox");
  EXPECT_EQ(bar->backTitle(), "");
}

TEST_F(ControllerTest, NavigationBarTitleViewLeavesWithItsScreen) {
  auto window = Window::make();
  auto root = make("root");
  auto switcher = std::make_shared<View>(Rect(0, 0, 120, 30));
  // The title view is put on the navigation item before the stack exists; the bar must pick it up
  // from there when it first shows the root.
  root->navigationItem().titleView = switcher;
  auto nav = NavigationController::withRoot(root);
  window->setRootViewController(nav);
  window->makeKeyAndVisible();
  auto bar = nav->navigationBar();
  EXPECT_EQ(switcher->superview(), bar);

  auto detail = make("detail");
  detail->setTitle("Message");
  nav->pushViewController(detail, false);
  EXPECT_EQ(switcher->superview(), nullptr) << "the root's title view must not cover the pushed screen's title";
  // Removing the custom view is half of the change. The label, which has to give way to a title
  // view, must also be visible again for "Message" to be seen.
  EXPECT_FALSE(bar->titleLabel()->isHidden());

  nav->popViewController(false);
  Clock::advance(1);
  EXPECT_EQ(switcher->superview(), bar);
  // The superview check alone would pass if the bar held the view twice, so the entries are
  // counted as well. Going back must not add a second one.
  EXPECT_EQ(std::count(bar->subviews().begin(), bar->subviews().end(), switcher), 1);
}

TEST_F(ControllerTest, ModalPresentAndDismissInOrderWithCompletion) {
  auto window = Window::make();
  auto root = make("root");
  auto nav = NavigationController::withRoot(root);
  window->setRootViewController(nav);
  window->makeKeyAndVisible();
  // The events of the first showing are dropped, so the comparisons below start from the
  // presentation.
  log.clear();

  auto modal = make("modal");
  bool presented = false;
  // The result tells whether the presentation was accepted. The completion is not run here, since
  // the animation has yet to play; it writes to a local by reference, so the clock is advanced
  // within this test.
  ASSERT_TRUE(root->presentViewController(modal, true, [&] { presented = true; }));
  EXPECT_EQ(appearance(log), (Log{"root.willDisappear", "modal.willAppear"}));
  EXPECT_FALSE(presented);
  Clock::advance(0.4);
  EXPECT_TRUE(presented);
  EXPECT_EQ(appearance(log), (Log{"root.willDisappear", "modal.willAppear", "root.didDisappear",
                                  "modal.didAppear"}));
  // The presentation belongs to the outermost container.
  EXPECT_EQ(nav->presentedViewController(), modal);
  // Although root made the call, its container nav is the one recorded as presenting. Asking root
  // still gives the modal, because the question is passed up to the container; the modal's own
  // presentingViewController() names nav, not root.
  EXPECT_EQ(root->presentedViewController(), modal);
  EXPECT_EQ(modal->presentingViewController(), nav);
  EXPECT_EQ(window->topViewController(), modal);
  EXPECT_EQ(modal->view()->frame(), window->bounds());
  // A second presentation from the same controller is refused.
  EXPECT_FALSE(root->presentViewController(make("again"), false));

  log.clear();
  bool dismissed = false;
  // The presented controller is asked to dismiss itself. Without animation the completion and all
  // four callbacks have run by the time the call returns.
  modal->dismissViewController(false, [&] { dismissed = true; });
  EXPECT_TRUE(dismissed);
  EXPECT_EQ(appearance(log), (Log{"modal.willDisappear", "root.willAppear", "modal.didDisappear",
                                  "root.didAppear"}));
  EXPECT_EQ(nav->presentedViewController(), nullptr);
  // Once dismissed, the modal's view must be out of the window, or it would go on covering the
  // screen below.
  EXPECT_EQ(modal->view()->superview(), nullptr);
  EXPECT_EQ(nav->view()->superview(), window) << "the covered screen is back";
}

TEST_F(ControllerTest, OverTheFullScreenTheCoveredScreenStaysShown) {
  auto window = Window::make();
  auto root = make("root");
  window->setRootViewController(root);
  window->makeKeyAndVisible();
  log.clear();
  auto sheet = make("sheet");
  // The style is read when presenting, so it has to be set first. It decides whether the covered
  // view is taken out of the window.
  sheet->modalPresentationStyle = ModalPresentationStyle::OverFullScreen;
  ASSERT_TRUE(root->presentViewController(sheet, true));
  Clock::advance(0.4);
  // The root is absent from this list: it stays visible beneath the sheet, so neither its
  // disappearance nor, on dismissal, its appearance is reported.
  EXPECT_EQ(appearance(log), (Log{"sheet.willAppear", "sheet.didAppear"}));
  EXPECT_EQ(root->view()->superview(), window) << "under the sheet";
  // Later subviews lie in front, so the sheet being last means it is drawn over the root's view.
  EXPECT_EQ(window->subviews().back(), sheet->view());
  EXPECT_EQ(root->appearanceState(), AppearanceState::Appeared);

  log.clear();
  sheet->dismissViewController(false);
  EXPECT_EQ(appearance(log), (Log{"sheet.willDisappear", "sheet.didDisappear"}));
  EXPECT_EQ(sheet->view()->superview(), nullptr);
  EXPECT_EQ(root->view()->superview(), window);
  // One subview left means that the dismissal leaves nothing behind besides the root's view.
  EXPECT_EQ(window->subviews().size(), 1u);
}

TEST_F(ControllerTest, DismissTakesAwayEverythingPresentedAbove) {
  auto window = Window::make();
  auto root = make("root");
  window->setRootViewController(root);
  window->makeKeyAndVisible();
  auto first = make("first");
  auto second = make("second");
  // The two presentations form a chain, root to first to second. When second covers first, first
  // is told it disappears, and those events are cleared before the dismissal is measured.
  root->presentViewController(first, false);
  first->presentViewController(second, false);
  log.clear();
  // Called on the controller at the bottom of the chain, dismissal removes all that lies above it,
  // not just the screen it presented itself.
  root->dismissViewController(false);
  // The middle screen was already covered: it hears nothing.
  EXPECT_EQ(appearance(log), (Log{"second.willDisappear", "root.willAppear", "second.didDisappear",
                                  "root.didAppear"}));
  EXPECT_EQ(first->appearanceState(), AppearanceState::Disappeared);
  EXPECT_EQ(root->presentedViewController(), nullptr);
  // Each link of the chain must be undone. A link left on first would make it look as if it still
  // presented second.
  EXPECT_EQ(first->presentedViewController(), nullptr);
  EXPECT_EQ(window->subviews().size(), 1u);
}

TEST_F(ControllerTest, ChildControllersFollowTheirViewsAndParents) {
  auto window = Window::make();
  auto parent = make("parent");
  window->setRootViewController(parent);
  window->makeKeyAndVisible();
  log.clear();

  // A child added to a visible parent appears when its view goes in.
  auto child = make("child");
  // Adding a child sends willMoveToParentViewController by itself, but the matching did- call is
  // left to the caller, who makes it once the view is in place.
  parent->addChildViewController(child);
  // The argument child->view() is what loads the child's view, so "child.load" comes before the
  // insertion and its two appearance events.
  parent->view()->addSubview(child->view());
  child->didMoveToParentViewController(parent.get());
  EXPECT_EQ(log, (Log{"child.willMoveTo", "child.load", "child.willAppear", "child.didAppear", "child.didMoveTo"}));
  EXPECT_EQ(parent->childViewControllers().size(), 1u);

  // The parent's own transitions reach the child, parent first.
  log.clear();
  window->setRootViewController(make("other"));
  // The child's events come from its parent, since its own view is not touched by the swap. Within
  // each phase the parent is told first and the child directly after it.
  EXPECT_EQ(appearance(log), (Log{"parent.willDisappear", "child.willDisappear", "other.willAppear",
                                  "parent.didDisappear", "child.didDisappear", "other.didAppear"}));

  // Removing a child from a parent that is not shown says nothing more.
  log.clear();
  // Leaving mirrors joining: here the caller sends the will- call with null, and
  // removeFromParentViewController() sends the did- call.
  child->willMoveToParentViewController(nullptr);
  child->view()->removeFromSuperview();
  child->removeFromParentViewController();
  EXPECT_EQ(log, (Log{"child.willMoveToNull", "child.didMoveToNull"}));
  EXPECT_EQ(child->parentViewController(), nullptr);
}

TEST_F(ControllerTest, ChildLeavingAVisibleParentDisappears) {
  auto window = Window::make();
  auto parent = make("parent");
  window->setRootViewController(parent);
  window->makeKeyAndVisible();
  auto child = make("child");
  parent->addChildViewController(child);
  parent->view()->addSubview(child->view());
  log.clear();
  // The child is still registered with its parent here. Taking its view out of the window is
  // enough to send both events, without any change of containment.
  child->view()->removeFromSuperview();
  EXPECT_EQ(appearance(log), (Log{"child.willDisappear", "child.didDisappear"}));
  // Moving a view inside the same window changes nothing.
  parent->view()->addSubview(child->view());
  log.clear();
  auto holder = std::make_shared<View>(Rect(0, 0, 10, 10));
  parent->view()->addSubview(holder);
  // The view is added to its new superview without being removed first. Its window is the same
  // before and after, so no pair of disappear and appear events may be sent.
  holder->addSubview(child->view());
  EXPECT_TRUE(appearance(log).empty());
}

TEST_F(ControllerTest, NavigationDelegateAndWholeStackReplacement) {
  // This delegate records events by controller title, so the controllers need titles. The animated
  // flag is kept for the will- event alone.
  struct Shown : NavigationControllerDelegate {
    std::vector<std::string> events;
    void willShowViewController(NavigationController&, ViewController& c, bool animated) override {
      events.push_back("will " + c.title() + (animated ? " animated" : ""));
    }
    void didShowViewController(NavigationController&, ViewController& c, bool) override {
      events.push_back("did " + c.title());
    }
  };
  auto window = Window::make();
  auto root = make("root");
  root->setTitle("root");
  auto nav = NavigationController::withRoot(root);
  auto shown = std::make_shared<Shown>();
  nav->setDelegate(shown);
  window->setRootViewController(nav);
  window->makeKeyAndVisible();
  auto a = make("a");
  a->setTitle("a");
  nav->pushViewController(a, true);
  // The list is compared whole. The delegate was set before the window showed the root, so this
  // also shows that the first showing of the root is not reported to it.
  EXPECT_EQ(shown->events, (std::vector<std::string>{"will a animated"}));
  EXPECT_TRUE(nav->isTransitioning());
  Clock::advance(1);
  EXPECT_EQ(shown->events.back(), "did a");
  EXPECT_FALSE(nav->isTransitioning());

  // The whole stack at once: only the old and the new top hear of it.
  auto b = make("b");
  b->setTitle("b");
  auto c = make("c");
  c->setTitle("c");
  log.clear();
  // The stack goes from root, a to root, b, c. The old top a and the new top c exchange places
  // without a clock step, while b slips in beneath, unseen.
  nav->setViewControllers({root, b, c});
  EXPECT_EQ(nav->viewControllers().size(), 3u);
  EXPECT_EQ(appearance(log), (Log{"a.willDisappear", "c.willAppear", "a.didDisappear", "c.didAppear"}));
  EXPECT_EQ(a->parentViewController(), nullptr);
  EXPECT_EQ(b->navigationController(), nav);
  EXPECT_FALSE(b->isViewLoaded()) << "a screen never shown loads nothing";
  // The back title comes from b's title alone, so the bar can show it although b's view has not
  // been loaded.
  EXPECT_EQ(nav->navigationBar()->backTitle(), "b");

  // A hidden bar leaves the whole view to the screen.
  nav->setNavigationBarHidden(true);
  EXPECT_TRUE(nav->navigationBar()->isHidden());
  // With the bar hidden, c's view takes the full bounds of the navigation view, including the
  // strip the bar had used.
  EXPECT_EQ(c->view()->frame(), nav->view()->bounds());
  // The controllers above the target are removed and returned, here just c. The target itself
  // stays and becomes the top.
  EXPECT_EQ(nav->popToViewController(b, false).size(), 1u);
  EXPECT_EQ(nav->topViewController(), b);
}

TEST_F(ControllerTest, AViewBuiltInTheConstructorStillTakesPart) {
  // Screens that build their view while being created.
  struct Eager : ViewController {
    std::vector<std::string>& log;
    // No shared_ptr owns the object while its constructor runs, so an owning link from the view
    // back to its controller cannot be made at this moment. The log reference is bound in the
    // initialiser list, before view() is called.
    explicit Eager(std::vector<std::string>& l) : log(l) { view()->setTag(9); }
    void viewWillAppear(bool) override { log.push_back("eager.willAppear"); }
  };
  auto eager = std::make_shared<Eager>(log);
  // After make_shared returns the owner exists, and both ways from the view to the controller must
  // work even though the view is older than that ownership.
  EXPECT_EQ(ViewController::controllerOfView(eager->view().get()), eager);
  EXPECT_EQ(eager->view()->nextResponder(), eager);
  auto window = Window::make();
  window->setRootViewController(eager);
  window->makeKeyAndVisible();
  EXPECT_EQ(log, (Log{"eager.willAppear"}));
}

TEST_F(ControllerTest, AScreenInsideAPresentedStackDismissesTheStack) {
  auto window = Window::make();
  auto root = make("root");
  window->setRootViewController(root);
  window->makeKeyAndVisible();
  auto inner = make("inner");
  auto modalNav = NavigationController::withRoot(make("first"));
  root->presentViewController(modalNav, false);
  modalNav->pushViewController(inner, false);
  // The presented controller is modalNav, not inner. A screen inside the stack finds the presenter
  // by way of its container.
  EXPECT_EQ(inner->presentingViewController(), root);
  log.clear();
  bool done = false;
  // The call is made on a screen within the stack, yet it takes down modalNav as a whole. It does
  // not merely pop inner, which is why "first" does not show up in the events.
  inner->dismissViewController(true, [&] { done = true; });
  EXPECT_EQ(appearance(log), (Log{"inner.willDisappear", "root.willAppear"}));
  Clock::advance(0.4);
  EXPECT_TRUE(done);
  EXPECT_EQ(appearance(log), (Log{"inner.willDisappear", "root.willAppear", "inner.didDisappear", "root.didAppear"}));
  EXPECT_EQ(root->presentedViewController(), nullptr);
  // The container's view leaves the window, and with it the screens it held.
  EXPECT_EQ(modalNav->view()->superview(), nullptr);
}

}  // namespace
