/*
 * Shows a location page from the server in a web view under a dimming overlay with a spinner.
 * showView creates both views on its first call and afterwards only resizes them, and starts a
 * load when asked to. The web view then reports back through the delegate methods, which show the
 * overlay at the start of a load and hide it when the load finishes or fails.
 */
#include "microblog/location/MapView.h"

#include "core/Session.h"
#include "core/ServerUrl.h"
#include "microblog/models/HttpTool.h"
#include "platform/base/ClassRegistry.h"
#include "platform/base/Localization.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "widgets/AlertView.h"

namespace nimbra::microblog {

using platform::Color;
using platform::Rect;

void MapView::registerClass() {
  // The factory hands out a shared pointer, which showView relies on when it calls
  // shared_from_this.
  platform::ClassRegistry::shared().registerFactory<services::MicroBlogLocationPage>(
      services::classname::kMicroBlogMapView, [] { return std::make_shared<MapView>(); });
}

std::optional<std::string> MapView::locationAddress(const std::string& protocol, const std::string& host,
                                                    const std::string& port, const std::string& context,
                                                    const std::string& discussid) {
  // Without an id or a host there is no usable address. The caller gets nothing and skips the
  // load.
  if (discussid.empty() || host.empty()) return std::nullopt;
  ServerUrl url(HttpTool::baseURLString(protocol, host, port, context) + "/blog/showLocation.jsp");
  url.add("discussid", discussid);
  return url.render("");
}

void MapView::showView(bool load) {
  const double w = view()->bounds().width(), h = view()->bounds().height();
  if (mapView) {
    mapView->setFrame(Rect(0, 0, w, h));
  } else {
    mapView = std::make_shared<platform::WebView>(Rect(0, 0, w, h));
    mapView->setBackgroundColor(Color::clear());
    mapView->setOpaque(false);
    mapView->scalesPageToFit = false;
    // Held weakly: the page owns the web view, and a strong pointer back would keep both alive for
    // good.
    mapView->setDelegate(std::weak_ptr<platform::WebViewDelegate>(
        std::static_pointer_cast<MapView>(shared_from_this())));
    view()->addSubview(mapView);
  }
  // Built after the web view was added, so the overlay lies on top of it.
  if (loadingView) loadingView->setFrame(Rect(0, 0, w, h));
  else buildOverlay(w, h);
  // With `load` false the call only fits the views to the current bounds and leaves a running load
  // alone.
  if (!load) return;
  // Comes before the address check, so an earlier load ends even when there is no new address to
  // open.
  if (mapView->isLoading()) mapView->stopLoading();
  const auto& settings = Session::current().settings();
  const auto address = locationAddress(settings.serverProtocol(), settings.serverIP(), settings.serverPort(),
                                       settings.serverContext(), mapDetail);
  if (!address) return;  // nothing to show: the page stays empty
  mapView->loadURL(*address);
}

void MapView::buildOverlay(double w, double h) {
  loadingView = std::make_shared<platform::View>(Rect(0, 0, w, h));
  loadingView->setBackgroundColor(Color::rgba(0, 0, 0, 0.15));
  // Centred by hand once: in a 320 by 460 page the box starts at (35, 197.5). The flexible margins
  // set below keep it centred when showView later resizes the overlay.
  auto box = std::make_shared<platform::ImageView>(Rect((w - 250) / 2, (h - 65) / 2, 250, 65));
  box->setImage(platform::Image::named("loading_bg"));
  box->setAutoresizingMask(platform::Autoresizing::FlexibleLeftMargin | platform::Autoresizing::FlexibleRightMargin |
                           platform::Autoresizing::FlexibleTopMargin | platform::Autoresizing::FlexibleBottomMargin);
  loadingView->addSubview(box);
  auto label = std::make_shared<platform::Label>(Rect(30, 0, 220, 60));
  label->setText(platform::localizedString("Loading"));
  label->setFont(platform::Font::named("Helvetica-Bold", 14));
  label->setTextColor(Color::black());
  label->setTextAlignment(platform::TextAlignment::Center);
  label->setBackgroundColor(Color::clear());
  box->addSubview(label);
  auto spinner = std::make_shared<platform::ActivityIndicator>(platform::ActivityIndicatorStyle::Gray);
  spinner->setFrame(Rect(26, 18, 24, 24));
  spinner->startAnimating();
  box->addSubview(spinner);
  // Starts hidden and is shown only by didStartLoad, so a page without an address never displays
  // the spinner.
  loadingView->setHidden(true);
  view()->addSubview(loadingView);
}

void MapView::didStartLoad(platform::WebView&) {
  if (loadingView) loadingView->setHidden(false);
}

void MapView::didFinishLoad(platform::WebView&) {
  if (loadingView) loadingView->setHidden(true);
}

void MapView::didFailLoad(platform::WebView&, int code, const std::string& message) {
  // The overlay goes either way: it would hide the page for good.
  if (loadingView) loadingView->setHidden(true);
  if (code == -999) return;  // stopped for a newer load
  // A failure without its own text falls back to the localized connection message, so the alert is
  // not blank.
  AlertView::alertHUDWithMessage(message.empty() ? platform::localizedString("CheckConnection") : message, view());
}

}  // namespace nimbra::microblog
