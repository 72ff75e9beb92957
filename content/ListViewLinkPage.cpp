// The list's link page: a workflow module's link row (id "-1") opens its
// address in a page of its own over the window, under a title bar whose
// back button asks the page first ("doLeftButton();": "BACK" or nothing
// closes it, anything else goes back in the page).
#include "content/ListView.h"

#include "platform/base/Localization.h"
#include "platform/base/RunLoop.h"
#include "platform/graphics/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Screen.h"
#include "widgets/BarLook.h"
#include "widgets/MyBackButton.h"

namespace nimbra {

platform::ViewController::Ptr ListView::createWebViewWithURL(const std::string& url) {
  const double width = platform::Screen::width();
  const double height = platform::Screen::height();
  auto page = std::make_shared<platform::ViewController>();
  auto root = page->view();
  root->setFrame(platform::Screen::bounds());
  root->setBackgroundColor(platform::Color::white());

  const double top = platform::Screen::systemMajorVersion() < 7 ? 0 : barlook::kStatusStripHeight;
  if (top > 0) {
    // The status bar sits on the bar's blue, as on every titled screen.
    auto strip = std::make_shared<platform::View>(platform::Rect(0, 0, width, top));
    strip->setBackgroundColor(barlook::barBlue());
    root->addSubview(strip);
  }
  auto bar = std::make_shared<platform::View>(platform::Rect(0, top, width, 44));
  bar->setBackgroundColor(barlook::barBlue());
  auto title = std::make_shared<platform::Label>(platform::Rect(56, 0, width - 112, 44));
  title->setText(platform::localizedString("Process Form"));
  title->setTextAlignment(platform::TextAlignment::Center);
  title->setTextColor(platform::Color::white());
  title->setFont(platform::Font::named("MicrosoftYaHei", 15));
  title->setBackgroundColor(platform::Color::clear());
  bar->addSubview(title);
  auto back = std::make_shared<MyBackButton>(platform::Rect(0, 0, 54, 44));
  std::weak_ptr<ListView> weak = self();
  linkBack_ = back->addTarget(
      [weak](platform::Control&) {
        if (auto list = weak.lock()) list->titleBackBtnPressed();
      },
      platform::ControlEvent::TouchUpInside);
  bar->addSubview(back);
  root->addSubview(bar);

  auto web = std::make_shared<platform::WebView>(platform::Rect(0, 64, width, height - 64));
  web->setTag(kLinkWebViewTag);
  web->setDelegate(std::weak_ptr<platform::WebViewDelegate>(self()));
  root->addSubview(web);
  HUD_ = std::make_shared<platform::ProgressHUD>(web);
  web->addSubview(HUD_);
  linkWebView_ = web;
  web->loadURL(url);
  return page;
}

void ListView::titleBackBtnPressed() {
  if (!linkWebView_) return;
  const std::string answer = linkWebView_->stringByEvaluatingJavaScript("doLeftButton();");
  if (answer == "BACK" || answer.empty()) {
    closeLinkPage();
  } else {
    linkWebView_->goBack();
  }
}

void ListView::closeLinkPage() {
  // Only the link page goes: whatever else lies on the window stays.
  if (linkPage_ && linkPage_->isViewLoaded()) linkPage_->view()->removeFromSuperview();
  if (linkWebView_) linkWebView_->stopLoading();
  // The page is let go at the next turn of the loop: its back button may be
  // the control whose action is running now.
  auto back = std::make_shared<platform::Subscription>(std::move(linkBack_));
  platform::dispatchMain([page = std::move(linkPage_), web = std::move(linkWebView_), back] {});
  linkPage_.reset();
  linkWebView_.reset();
  HUD_.reset();
}

void ListView::didStartLoad(platform::WebView&) {
  if (HUD_) HUD_->show(true);
}

void ListView::didFinishLoad(platform::WebView&) {
  if (HUD_) HUD_->hide(true);
}

void ListView::didFailLoad(platform::WebView&, int, const std::string&) {
  if (HUD_) HUD_->hide(true);
}

}  // namespace nimbra
