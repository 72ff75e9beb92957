#include "home/WorkCenterViewController.h"

#include "platform/base/ClassRegistry.h"
#include "platform/ui/Screen.h"
#include "widgets/MyNavBar.h"
#include "widgets/WorkCenterUtility.h"

namespace nimbra {

WorkCenterViewController::WorkCenterViewController() = default;
WorkCenterViewController::~WorkCenterViewController() = default;

void WorkCenterViewController::viewDidLoad() {
  view()->setBackgroundColor(platform::Color::white());
  workvc_ = platform::ClassRegistry::shared().create<services::ServerPage>(services::classname::kWebViewController);
  if (!workvc_) return;  // no page screen: the work centre stays empty
  workvc_->setUrl(WorkCenterUtility::getURLWithNoClientDoString(kHomePagePath));
  const double barHeight = platform::Screen::systemMajorVersion() >= 7 ? 64 : 44;
  auto bar = MyNavBar::initWithFrame(platform::Rect(0, 0, platform::Screen::width(), barHeight), kTitle);
  workvc_->setMyNavBar(bar);
  auto page = workvc_->viewController();
  page->view()->addSubview(bar);
  addChildViewController(page);
  page->view()->setFrame(view()->bounds());
  view()->addSubview(page->view());
  page->didMoveToParentViewController(this);
  controllersDict_[kHomePageKey] = workvc_;
}

void WorkCenterViewController::bottomBarClick() {
  for (const auto& sub : std::vector<platform::View::Ptr>(view()->subviews())) sub->removeFromSuperview();
  auto it = controllersDict_.find(kHomePageKey);
  if (it != controllersDict_.end()) view()->addSubview(it->second->viewController()->view());
}

}  // namespace nimbra
