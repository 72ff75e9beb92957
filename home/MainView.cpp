// The screen's start-up and its native services.
#include "home/MainView.h"

#include <utility>

#include "home/HubDrawing.h"
#include "home/hub/LoginHub.h"
#include "platform/base/UserDefaults.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

namespace nimbra {

using platform::Value;

MainView::MainView() = default;

// Its services stop with it (hub::PageServices).
MainView::~MainView() = default;

void MainView::showPagesOf(const std::shared_ptr<hub::LoginHub>& hub) {
  loginHub_ = hub;
  if (hub) hub->showPagesIn(std::static_pointer_cast<hub::PageHost>(self()));
}

void MainView::viewDidLoad() {
  ViewController::viewDidLoad();
  initView();
  // The palette starts with nothing kept.
  pageServices().palette().emptyKeptState();
  showView(router_.current(), Value());

  view()->setBackgroundColor(platform::Color::clear());
  if (auto nav = navigationController()) nav->setNavigationBarHidden(true, false);
  navigationItem().rightBarButtonItem = nullptr;
}

void MainView::viewWillAppear(bool animated) {
  ViewController::viewWillAppear(animated);
  auto& defaults = platform::UserDefaults::standardUserDefaults();
  // The session holds in memory when the file cannot be written.
  (void)defaults.setString("NO", "isloginview");
  defaults.synchronize();
}

void MainView::initView() {
  if (auto nav = navigationController()) nav->setNavigationBarHidden(true, false);
  containerView_ = std::make_shared<platform::View>(
      platform::Rect(0, 0, platform::Screen::width(), platform::Screen::height() * 2));
  containerView_->setTag(kContainerViewTag);
  view()->addSubview(containerView_);
}

hub::PageServices& MainView::pageServices() {
  if (!pageServices_) pageServices_ = std::make_unique<hub::PageServices>(weak_from_this(), hubDrawing());
  return *pageServices_;
}

void MainView::serve(const std::string& name, const Value& userInfo) {
  pageServices().serve(hub::PageRequest{name, userInfo, detailView_});
}

void MainView::openPhotoInMain(const std::string& source) {
  pageServices().serve(hub::PageRequest{hub::PhotoService::kOpenPhoto, Value{{"source", source}}, detailView_});
}

}  // namespace nimbra
