/*
 * Builds the fixed view groups of a page and hands them back unattached, so the caller adds them
 * to its own view and keeps them. Where a group has parts that change later, such as a label, a
 * progress bar or optional buttons, the returned struct holds them beside the container. The
 * builders do not depend on one another and keep nothing themselves.
 */
#include "content/PageParts.h"

#include "platform/base/Localization.h"
#include "platform/graphics/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ScrollView.h"

namespace nimbra {

using platform::Color;
using platform::Rect;

platform::WebView::Ptr makePageWebView(const Rect& frame) {
  auto web = std::make_shared<platform::WebView>(frame);
  web->setBackgroundColor(Color::rgba(0.51, 0.84, 1.0, 1.0));
  web->scalesPageToFit = true;
  // The web view's own shadow pictures.
  for (const auto& sub : web->subviews()) {
    // Only direct children that scroll are searched, and only their direct image views are hidden;
    // pictures at other depths stay as they are.
    if (!std::dynamic_pointer_cast<platform::ScrollView>(sub)) continue;
    for (const auto& inner : sub->subviews())
      if (std::dynamic_pointer_cast<platform::ImageView>(inner)) inner->setHidden(true);
  }
  return web;
}

PageLoadingOverlay makePageLoadingOverlay(const Rect& bounds) {
  const double w = bounds.width(), h = bounds.height();
  PageLoadingOverlay overlay;
  overlay.view = std::make_shared<platform::View>(bounds);
  overlay.view->setBackgroundColor(Color::rgba(0, 0, 0, 0.15));
  overlay.view->setAutoresizingMask(platform::Autoresizing::FlexibleWidth | platform::Autoresizing::FlexibleHeight);

  // Centred from the cover's size: in 320 by 480 the box starts at 35, 207.5. The four flexible
  // margins keep it in the middle when the cover is resized.
  auto box = std::make_shared<platform::ImageView>(Rect((w - 250) / 2, (h - 65) / 2, 250, 65));
  box->setImage(platform::Image::named("loading_bg"));
  box->setAutoresizingMask(platform::Autoresizing::FlexibleLeftMargin | platform::Autoresizing::FlexibleRightMargin |
                           platform::Autoresizing::FlexibleTopMargin | platform::Autoresizing::FlexibleBottomMargin);
  overlay.view->addSubview(box);

  // The label's middle is at 140 and the box's at 125, which shifts the text right, away from the
  // spinner.
  overlay.label = std::make_shared<platform::Label>(Rect(30, 0, 220, 60));
  overlay.label->setText(platform::localizedString("Loading"));
  overlay.label->setFont(platform::Font::named("Helvetica-Bold", 14));
  overlay.label->setTextColor(Color::black());
  overlay.label->setTextAlignment(platform::TextAlignment::Center);
  overlay.label->setBackgroundColor(Color::clear());
  box->addSubview(overlay.label);

  auto spinner = std::make_shared<platform::ActivityIndicator>(platform::ActivityIndicatorStyle::Gray);
  spinner->setFrame(Rect(26, 18, 24, 24));
  // The spinner already runs while the cover is hidden, so showing the cover needs no further
  // start.
  spinner->startAnimating();
  box->addSubview(spinner);

  overlay.progress = std::make_shared<platform::ProgressView>(Rect(25, 45, 200, 2));
  overlay.progress->setProgress(0);
  overlay.progress->setHidden(true);
  box->addSubview(overlay.progress);

  // Cover and progress bar are hidden separately: revealing the cover leaves the bar hidden until
  // it is shown too.
  overlay.view->setHidden(true);
  return overlay;
}

Color pageTitleBarColour() { return Color::rgba(1 / 255.0, 122 / 255.0, 253 / 255.0, 1); }

PageTitleBar makePageTitleBar(double w, double top, double height, const std::string& name) {
  PageTitleBar parts;
  parts.bar = std::make_shared<platform::View>(Rect(0, top, w, height));
  parts.bar->setBackgroundColor(pageTitleBarColour());

  // The 56 points at each side clear the 54-point buttons by 2: in a bar 320 wide the title runs
  // from 56 to 264 and the right button starts at 266.
  parts.title = std::make_shared<platform::Label>(Rect(56, 0, w - 112, height));
  parts.title->setText(name);
  parts.title->setTextColor(Color::white());
  parts.title->setTextAlignment(platform::TextAlignment::Center);
  parts.title->setFont(platform::Font::named("MicrosoftYaHei", 19));
  parts.title->setBackgroundColor(Color::clear());
  parts.bar->addSubview(parts.title);

  parts.back = MyBackButton::buttonWithType(platform::ButtonType::Custom);
  parts.back->setFrame(Rect(0, 0, 54, height));
  parts.bar->addSubview(parts.back);

  // Takes the same frame as the back button and is added after it, so once shown it lies on top.
  parts.left = std::make_shared<platform::Button>(Rect(0, 0, 54, height), platform::ButtonType::Custom);
  parts.left->setHidden(true);
  parts.bar->addSubview(parts.left);

  parts.right = std::make_shared<platform::Button>(Rect(w - 54, 0, 54, height), platform::ButtonType::Custom);
  parts.right->setHidden(true);
  parts.bar->addSubview(parts.right);
  return parts;
}

}  // namespace nimbra
