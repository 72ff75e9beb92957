#pragma once
// The server's page of where a micro-blog entry was written ("MapView"),
// which the main screen shows for a page's position link: a web view on
// "blog/showLocation.jsp" with the entry's discussion id, and a loading
// overlay over it while a load runs. All map drawing is the server page's.
//
// The overlay goes when a load ends either way; a failed load is said in
// words over the page.
//
// Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "home/services/MicroBlog.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"

namespace nimbra::microblog {

class MapView : public platform::ViewController,
                public services::MicroBlogLocationPage,
                public platform::WebViewDelegate {
 public:
  static void registerClass();
  std::string className() const override { return "MapView"; }

  // The page's address on the server `protocol`://`host`[:`port`][/`context`]
  // with `discussid` escaped once as a value; none without an id or a host.
  static std::optional<std::string> locationAddress(const std::string& protocol, const std::string& host,
                                                    const std::string& port, const std::string& context,
                                                    const std::string& discussid);

  // services::MicroBlogLocationPage
  std::shared_ptr<platform::ViewController> viewController() override { return shared_from_this(); }
  void setMapDetail(const std::string& discussid) override { mapDetail = discussid; }
  // Lays the web view and the overlay out to the page's size; with `load`
  // (stopping a load that runs) loads the active server's page.
  void showView(bool load) override;

  // WebViewDelegate: the overlay follows the loads.
  void didStartLoad(platform::WebView& web) override;
  void didFinishLoad(platform::WebView& web) override;
  void didFailLoad(platform::WebView& web, int code, const std::string& message) override;

  std::string mapDetail;
  std::shared_ptr<platform::WebView> mapView;
  std::shared_ptr<platform::View> loadingView;

 private:
  void buildOverlay(double w, double h);
};

}  // namespace nimbra::microblog
