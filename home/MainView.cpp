// The screen's start-up and its native services.
#include "home/MainView.h"

#include <utility>

#include "core/Session.h"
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
  session_ = hub ? &hub->session() : nullptr;
  if (hub) hub->showPagesIn(std::static_pointer_cast<hub::PageHost>(self()));
}

Session& MainView::session() const { return session_ ? *session_ : Session::current(); }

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
  std::weak_ptr<platform::ViewController> weak = weak_from_this();
  auto screen = [weak] { return std::static_pointer_cast<MainView>(weak.lock()); };
  titleBar_ = std::make_shared<ModulePagesTitleBar>(
      view(), ModulePagesTitleBar::Actions{[screen](platform::Control& sender) {
                                      if (auto me = screen()) me->leftButtonPressed(sender);
                                    },
                                    [screen](platform::Control& sender) {
                                      if (auto me = screen()) me->rightButtonPressed(sender);
                                    },
                                    [screen] {
                                      if (auto me = screen()) me->searchViewSearchBtnPressed();
                                    }});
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
