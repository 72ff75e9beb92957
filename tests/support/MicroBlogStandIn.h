#pragma once
// Stands in for the micro-blog's tab container ("WeiboViewController")
// while it is not built: the module container makes it for the menu's
// micro-blog entry, hands the entry to the registered module holder and
// shows the personal centre's micro-blog area, and a person gets from it
// to the side panels by the drawer bar it shows, as on any centre screen.
#include <memory>
#include <string>

#include "home/services/MicroBlog.h"
#include "platform/base/ClassRegistry.h"
#include "platform/ui/ViewController.h"
#include "widgets/MyNavBar.h"

namespace nimbra::test {

class MicroBlogStandIn : public platform::ViewController, public services::MicroBlogScreen {
 public:
  std::string className() const override { return "MicroBlogStandIn"; }
  std::shared_ptr<platform::ViewController> viewController() override { return shared_from_this(); }
  void viewDidLoad() override {
    view()->setBackgroundColor(platform::Color::white());
    bar = MyNavBar::initWithFrame(platform::Rect(0, 20, 320, 44), "工作微博");
    view()->addSubview(bar);
  }

  std::shared_ptr<MyNavBar> bar;
  // The one made last.
  static inline std::weak_ptr<MicroBlogStandIn> last;

  static void registerAs() {
    platform::ClassRegistry::shared().registerFactory<services::MicroBlogScreen>(
        services::classname::kWeiboViewController, [] {
          auto made = std::make_shared<MicroBlogStandIn>();
          last = made;
          return made;
        });
  }
  static void unregister() {
    platform::ClassRegistry::shared().unregister(services::classname::kWeiboViewController);
  }
};

}  // namespace nimbra::test
