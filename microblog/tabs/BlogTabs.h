#pragma once
// The micro-blog module: three tabs, each a navigation stack of its own —
// the home timeline, the user's own blog and the comments addressed to the
// user — switched by the dock along the bottom. The module container makes
// it by class name for the menu's micro-blog entry and keeps it for the
// login; it comes back as it was left.
//
// The dock stays under each tab's first screen: while another screen is
// pushed in a tab the dock moves into that tab's first view (it leaves
// with it, sliding) and comes back into the container when the stack is
// back at its first screen. A container made later takes the dock over
// (TimelineDock): badges and tab switches from other screens act on it.
//
// The own blog and the comments are created by class name
// ("MeViewController", "CommentViewController"); one not registered is an
// empty page under the dock.
//
// Main thread only.
#include <memory>
#include <string>

#include "home/services/MicroBlog.h"
#include "microblog/Classes.h"
#include "microblog/parts/Dock.h"
#include "platform/ui/NavigationController.h"

namespace nimbra::microblog {

class WeiboViewController : public DockController,
                            public services::MicroBlogScreen,
                            public platform::NavigationControllerDelegate {
 public:
  static constexpr double kDockItemsHeight = 45;

  static void registerClass();

  std::string className() const override { return services::classname::kWeiboViewController; }
  std::shared_ptr<platform::ViewController> viewController() override { return shared_from_this(); }
  void viewDidLoad() override;

  // The tabs' stacks, in the dock's order.
  std::shared_ptr<platform::NavigationController> tab(size_t index) const;

  // NavigationControllerDelegate: the dock follows the tab's first screen.
  void willShowViewController(platform::NavigationController& nav, platform::ViewController& controller,
                              bool animated) override;
  void didShowViewController(platform::NavigationController& nav, platform::ViewController& controller,
                             bool animated) override;
};

}  // namespace nimbra::microblog
