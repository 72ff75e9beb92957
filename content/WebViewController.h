#pragma once
// A page of the server in a web view, under the title bar its opener gives
// it: the work centre's home page, the page of a server-page module, and
// (from the personal centre) the user-centre and quick-create pages.
//
// Besides showing the page it does three things: every menu press stops
// its loading ("webviewstoploading"); after each load it asks the page for
// its menus ("getMenus()", JSON) and hands them to the personal centre; and
// a link to an attachment ("download.do") opens the document viewer over
// it instead of loading in the page. The page's other commands are left to
// the item page's bridge; this page loads no "nimbra:" link.
//
// While the page loads a busy box lies over it; a load that fails says why
// in a note over the top of the page, which keeps what it showed, and a tap
// on the note loads the page again.
//
// Main thread only.
#include <memory>
#include <string>

#include "home/services/Content.h"
#include "platform/base/Subscription.h"
#include "platform/base/Value.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"

namespace platform {
class Button;
}

namespace nimbra {

class LoadingIndicator;

class WebViewController : public platform::ViewController,
                          public services::ServerPage,
                          public platform::WebViewDelegate {
 public:
  // The page lies below the 64-point title bar area.
  static constexpr double kTop = 64;

  WebViewController();
  ~WebViewController() override;
  std::string className() const override { return "WebViewController"; }

  // ---- services::ServerPage -------------------------------------------------
  std::shared_ptr<platform::ViewController> viewController() override { return shared_from_this(); }
  void setUrl(std::string url) override { url_ = std::move(url); }
  const std::string& url() const override { return url_; }
  void setModuleconfig(platform::Value moduleconfig) override { moduleconfig_ = std::move(moduleconfig); }
  const platform::Value& moduleconfig() const override { return moduleconfig_; }
  void setMyNavBar(std::shared_ptr<MyNavBar> bar) override { myNavBar_ = std::move(bar); }
  std::shared_ptr<MyNavBar> myNavBar() const override { return myNavBar_; }
  std::shared_ptr<platform::WebView> webView() const override { return webView_; }

  void viewDidLoad() override;

  // "webviewstoploading": the page stops loading.
  void webViewStopLoading();

  // ---- platform::WebViewDelegate --------------------------------------------
  bool shouldStartLoad(platform::WebView& web, const platform::WebNavigation& navigation) override;
  void didStartLoad(platform::WebView& web) override;
  void didFinishLoad(platform::WebView& web) override;
  void didFailLoad(platform::WebView& web, int code, const std::string& message) override;

  // The busy box over the page (null before the view loads).
  const std::shared_ptr<LoadingIndicator>& loadingIndicator() const { return loading_; }
  // The note of the last failed load, hidden while none failed (null until
  // a load fails); a tap on it loads the page again.
  const std::shared_ptr<platform::Button>& failureNote() const { return failureNote_; }

  // Whether a load of this page has handed in menus (never reset).
  bool hasMenu() const { return hasMenu_; }

 private:
  void openAttachment(const std::string& url);
  void showFailure(const std::string& words);
  void loadAgain();

  std::string url_;
  platform::Value moduleconfig_;
  std::shared_ptr<MyNavBar> myNavBar_;
  std::shared_ptr<platform::WebView> webView_;
  bool hasMenu_ = false;
  platform::Subscription stopLoading_;
  std::shared_ptr<LoadingIndicator> loading_;
  std::shared_ptr<platform::Button> failureNote_;
  platform::Subscription failureTap_;
};

}  // namespace nimbra
